// An output file that appears under its name only when complete: written
// beside it under a temporary name and renamed by Commit(); removed when
// abandoned. "-" is standard output.
#ifndef MPEGVIDEO_HOST_OUTPUT_FILE_H
#define MPEGVIDEO_HOST_OUTPUT_FILE_H

#include <cstdio>
#include <string>

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string* error);
    bool Write(const void* data, size_t size);
    bool Commit(std::string* error);

    FILE* Stream() const { return file; }
    bool IsOpen() const { return file != nullptr; }

private:
    std::string path;
    std::string temporary;
    FILE* file = nullptr;
    bool failed = false;
};

#endif
