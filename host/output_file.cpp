#include "host/output_file.h"

#include <cerrno>
#include <cstring>

bool OutputFile::Open(const std::string& target, std::string* error) {
    path = target;
    if (path == "-") {
        file = stdout;
        return true;
    }
    temporary = path + ".partial";
    file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (file == nullptr || failed) return false;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) failed = true;
    return !failed;
}

bool OutputFile::Commit(std::string* error) {
    if (file == nullptr) return true;
    if (file == stdout) {
        file = nullptr;
        if (std::fflush(stdout) != 0 || failed) {
            *error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!closed || failed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

OutputFile::~OutputFile() {
    if (file == nullptr || file == stdout) return;
    std::fclose(file);
    std::remove(temporary.c_str());
}
