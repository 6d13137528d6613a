/*
 * Writes to standard output or to a ".partial" file beside the target, which Commit() closes and
 * renames. A failed Write() sets a flag that blocks further writes and makes Commit() fail, so an
 * incomplete file does not replace the target. Commit() also sets the file pointer to null, which
 * marks the object as done for later calls and for the destructor.
 */
#include "host/output_file.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// rename() on Windows does not replace an existing file.
bool Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

}  // namespace

bool OutputFile::Open(const std::string& target, std::string* error) {
    path = target;
    if (path == "-") {
        file = stdout;
#ifdef _WIN32
        _setmode(_fileno(stdout), _O_BINARY);  // no "\r" added to the pictures
#endif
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
        // The flush brings out errors of bytes still buffered; the stream itself stays open for
        // the process.
        if (std::fflush(stdout) != 0 || failed) {
            *error = "cannot write to standard output";
            return false;
        }
        return true;
    }
    // Closing comes before the rename: it writes the last buffered bytes, and Windows does not
    // move a file that is still open this way.
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    if (!closed || failed || !Replace(temporary, path)) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

OutputFile::~OutputFile() {
    // Null after Commit(), which has already renamed or removed the temporary.
    if (file == nullptr || file == stdout) return;
    std::fclose(file);
    std::remove(temporary.c_str());
}
