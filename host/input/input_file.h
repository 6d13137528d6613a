// The host's one input: a regular file, a FIFO, a pipe or standard input
// ("-"), opened once. Its first bytes can be looked at before it is read:
// they are kept and read again, since a pipe gives its bytes only once. A
// regular file (standard input too, when it is one) can also be sought in.
#ifndef MPEGVIDEO_HOST_INPUT_INPUT_FILE_H
#define MPEGVIDEO_HOST_INPUT_INPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class InputFile {
public:
    // Null, with the system's reason in *error, when path cannot be opened.
    static std::unique_ptr<InputFile> Open(const std::string& path, std::string* error);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // For the user: the path, or "standard input".
    const std::string& Name() const { return name; }

    // Up to size bytes from the start, read now and read again by Read();
    // only before the first Read() or Seek().
    const std::vector<uint8_t>& Peek(size_t size);

    // Fills bytes[0, size) unless the input ends or fails first; the count.
    size_t Read(uint8_t* bytes, size_t size);
    // The system's reason (an errno value) when a read failed, else 0.
    int ReadError() const { return readError; }

    bool CanSeek() const { return seekable; }
    // To offset bytes from the start; false when the input cannot seek.
    bool Seek(int64_t offset);
    // Bytes from the start to the next one Read() gives.
    int64_t Position() const { return position; }
    // Its size in bytes; -1 when it has none (a pipe).
    int64_t Size() const { return size; }

private:
    InputFile(FILE* file, bool owned, std::string name);

    FILE* file;
    bool owned;  // standard input is not closed
    std::string name;
    std::vector<uint8_t> head;  // the bytes peeked at
    size_t headRead = 0;        // of them, those Read() has given
    int64_t base = 0;           // where the input starts in the file
    int64_t position = 0;
    int64_t size = -1;
    bool seekable = false;
    int readError = 0;
};

// How the user calls path: "standard input" for "-".
std::string InputName(const std::string& path);

#endif
