// One output of the host. A regular file, or a path that does not exist
// yet, is written beside its target under a temporary name and appears only
// on Commit(); device nodes and FIFOs are written straight into; a symbolic
// link is written through, its target replaced and the link kept. "-" is
// standard output. Unless committed, the temporary file is removed when the
// object goes.
#ifndef MPEGVIDEO_HOST_OUTPUT_OUTPUT_FILE_H
#define MPEGVIDEO_HOST_OUTPUT_OUTPUT_FILE_H

#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with the reason in *error.
    bool Open(const std::string& path, std::string* error);
    bool Write(const void* data, size_t size);
    FILE* Stream() const { return file; }
    // Flushes and closes; false, with the system's reason, when any write failed.
    bool Close(std::string* error);
    // Puts the closed file under its name.
    bool Commit(std::string* error);

private:
    bool Fail(std::string* error, int code);

    std::string path;       // as given
    std::string temporary;  // "" when written in place
    std::string target;     // the file the temporary replaces
    FILE* file = nullptr;
    int writeError = 0;
};

// True where Open(path) writes straight into what is there: standard
// output, a device or a FIFO; what was written there stays when a run fails.
bool WritesInPlace(const std::string& path);

// True when both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);

#endif
