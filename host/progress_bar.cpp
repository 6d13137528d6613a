/*
 * Redraws one line on standard error by returning to its first column and overwriting it. Update
 * limits its own rate and remembers the width it has covered, which Finish needs to blank the
 * line.
 */
#include "host/progress_bar.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "host/count_text.h"

ProgressBar::ProgressBar(bool wanted)
    : enabled(wanted && isatty(fileno(stderr)) != 0),
      start(std::chrono::steady_clock::now()),
      last(start) {}

void ProgressBar::Update(int64_t pictures, int64_t covered, double fraction) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once, since drawn is still 0.
    if (drawn > 0 && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    std::string line;
    if (fraction >= 0) {
        if (fraction > 1) fraction = 1;
        constexpr int kWidth = 30;
        // Rounded to the nearest cell: 0.5 fills 15 of 30.
        const int filled = int(fraction * kWidth + 0.5);
        line = "[" + std::string(size_t(filled), '#') + std::string(size_t(kWidth - filled), '.') +
               "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%  ", int(fraction * 100 + 0.5));
        line += percent;
    }
    const double seconds = std::chrono::duration<double>(now - start).count();
    char rest[96];
    std::snprintf(rest, sizeof rest, ", %.3f s of video, %.0f pictures/s", covered / 1e7,
                  seconds > 0 ? pictures / seconds : 0.0);
    line += CountText(pictures, "picture") + rest;
    // Spaces over what a longer line before left.
    const int length = int(line.size());
    // Pads to the widest line so far: after 70 characters, a line of 65 gets 5 spaces.
    std::fprintf(stderr, "\r%s%*s", line.c_str(), drawn > length ? drawn - length : 0, "");
    std::fflush(stderr);
    drawn = length > drawn ? length : drawn;
}

void ProgressBar::Finish() {
    if (drawn > 0) std::fprintf(stderr, "\r%*s\r", drawn, "");
}
