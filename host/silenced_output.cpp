#include "host/silenced_output.h"

#include <fcntl.h>

#include <cstdio>

#ifdef _WIN32
#include <io.h>
constexpr const char* kNullDevice = "NUL";
#else
#include <unistd.h>
constexpr const char* kNullDevice = "/dev/null";
#endif

// The plug-in shares this program's C library, and with it its buffer and
// its descriptor 1: both are flushed, and the descriptor pointed elsewhere.
SilencedOutput::SilencedOutput() {
    std::fflush(stdout);
    const int null = open(kNullDevice, O_WRONLY);
    if (null < 0) return;
    saved = dup(fileno(stdout));
    if (saved >= 0) dup2(null, fileno(stdout));
    close(null);
}

SilencedOutput::~SilencedOutput() {
    if (saved < 0) return;
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
}
