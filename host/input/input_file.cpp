/*
 * Wraps one C stdio stream so that its first bytes can be looked at and then read again. Peek
 * fills head from the file; Read hands out head's bytes before it goes on to the file, so position
 * counts bytes given, not bytes fetched. Seek drops head and moves the file itself, with offsets
 * counted from base.
 */
#include "host/input/input_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define fileno _fileno
#endif

std::string InputName(const std::string& path) { return path == "-" ? "standard input" : path; }

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* error) {
    if (path == "-") {
#ifdef _WIN32
        // The Windows C library reads standard input as text unless told.
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return std::unique_ptr<InputFile>(new InputFile(stdin, false, InputName(path)));
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<InputFile>(new InputFile(file, true, path));
}

InputFile::InputFile(FILE* file, bool owned, std::string name)
    : file(file), owned(owned), name(std::move(name)) {
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        // Standard input may be a file read partly before the host started.
        base = ftello(file);
        seekable = base >= 0;
        // A 1000-byte file already read up to 200 has base 200 and size 800; the max keeps a place
        // past the end from giving a negative size.
        size = seekable ? std::max<int64_t>(0, int64_t(status.st_size) - base) : -1;
    }
}

InputFile::~InputFile() {
    if (owned) std::fclose(file);
}

const std::vector<uint8_t>& InputFile::Peek(size_t count) {
    if (head.empty() && position == 0) {
        head.resize(count);
        // Cuts head to the bytes that came, so a short input leaves no zero padding for Read to
        // hand out.
        head.resize(std::fread(head.data(), 1, count, file));
        if (std::ferror(file)) readError = errno;
    }
    return head;
}

size_t InputFile::Read(uint8_t* bytes, size_t count) {
    size_t got = std::min(count, head.size() - headRead);
    if (got > 0) std::memcpy(bytes, head.data() + headRead, got);
    headRead += got;
    if (got < count) {
        got += std::fread(bytes + got, 1, count - got, file);
        if (std::ferror(file)) readError = errno;
    }
    position += int64_t(got);
    return got;
}

bool InputFile::Seek(int64_t offset) {
    if (!seekable || offset < 0 || fseeko(file, base + offset, SEEK_SET) != 0) return false;
    head.clear();
    headRead = 0;
    position = offset;
    return true;
}
