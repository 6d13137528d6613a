/*
 * Carries one output from opening to its final name. Open() picks standard output, the target
 * itself or a ".partial" file beside it; Write() and Close() keep the first error in writeError;
 * Commit() renames. A non-empty temporary marks a file not yet committed, and the destructor
 * removes it. Close() comes before Commit(), so that the bytes are flushed and their errors known
 * before the old file is replaced.
 */
#include "host/output/output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// rename() on Windows does not replace an existing file.
bool Replace(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    // MoveFileExA does not report through errno, which Commit() reads for its message.
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// The file a chain of symbolic links ends at (which need not exist).
std::string FollowLinks(std::string path) {
#ifndef _WIN32
    // The limit ends a loop of links, which would otherwise be followed forever.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        char link[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
        if (length <= 0) break;
        const std::string next(link, size_t(length));
        const size_t slash = path.rfind('/');
        // A relative link counts from the link's own folder: "out/a" linking to "b" gives "out/b",
        // while "/tmp/b" replaces the whole path.
        path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
#endif
    return path;
}

}  // namespace

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path(std::move(other.path)),
      temporary(std::move(other.temporary)),
      target(std::move(other.target)),
      file(std::exchange(other.file, nullptr)),
      writeError(other.writeError) {
    // A moved-from string may keep its text, and the other object's destructor would then remove
    // the file this one now owns.
    other.temporary.clear();
}

bool OutputFile::Open(const std::string& name, std::string* error) {
    path = name;
    if (path == "-") {
        file = stdout;
        return true;
    }
    target = FollowLinks(path);
    if (WritesInPlace(target)) {
        file = std::fopen(target.c_str(), "wb");
        if (file == nullptr) return Fail(error, errno);
        return true;
    }
    temporary = target + ".partial";
    file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        const int code = errno;
        // Cleared so that the destructor does not remove a file this object never opened; errno is
        // saved first for the message.
        temporary.clear();
        return Fail(error, code);
    }
#ifndef _WIN32
    struct stat status;  // of the file replaced, whose permissions it keeps
    // The mask drops the file type bits: 0100640 becomes 0640.
    if (stat(target.c_str(), &status) == 0) fchmod(fileno(file), status.st_mode & 07777);
#endif
    return true;
}

bool OutputFile::Write(const void* data, size_t size) {
    if (file == nullptr || writeError != 0) return false;
    if (size > 0 && std::fwrite(data, 1, size, file) != size) writeError = errno ? errno : EIO;
    return writeError == 0;
}

bool OutputFile::Close(std::string* error) {
    if (file == nullptr) return writeError == 0 || Fail(error, writeError);
    if (std::fflush(file) != 0 && writeError == 0) writeError = errno;
    // fclose runs even after an earlier error, so the stream is released either way; standard
    // output is only flushed.
    if (file != stdout && std::fclose(file) != 0 && writeError == 0) writeError = errno;
    file = nullptr;
    return writeError == 0 || Fail(error, writeError);
}

bool OutputFile::Commit(std::string* error) {
    if (temporary.empty()) return true;
    // On failure temporary stays set, so the destructor still removes the file.
    if (!Replace(temporary, target)) return Fail(error, errno);
    temporary.clear();
    return true;
}

bool OutputFile::Fail(std::string* error, int code) {
    *error = (path == "-" ? std::string("cannot write to standard output")
                          : "cannot write " + path) +
             ": " + std::strerror(code);
    return false;
}

OutputFile::~OutputFile() {
    if (file != nullptr && file != stdout) std::fclose(file);
    if (!temporary.empty()) std::remove(temporary.c_str());
}

bool WritesInPlace(const std::string& path) {
    if (path == "-") return true;
    // A device or a FIFO: its reader wants the bytes, not a new file.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
#ifdef _WIN32
    return a == b;  // no inode numbers
#else
    // Device and inode together identify a file, so hard links and different spellings of a path
    // match.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}
