/*
 * Draws a progress line over itself on standard error: every redraw starts with a carriage return,
 * and Finish blanks the line if one was drawn.
 */
#include "host/progress_bar.h"

#include <cstdio>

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

void ProgressBar::Update(int64_t pictures, double fraction) {
    if (!enabled) return;
    const auto now = std::chrono::steady_clock::now();
    // The first enabled call draws at once; later ones wait until 100 ms have passed since the
    // last drawing.
    if (drawn && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    drawn = true;
    const double seconds = std::chrono::duration<double>(now - start).count();
    constexpr int kWidth = 30;
    // Rounded to the nearest cell: 0.25 gives int(8.0) = 8 marks of 30.
    const int filled = int(fraction * kWidth + 0.5);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    std::fprintf(stderr, "\r[%s] %3d%%  %s  %.0f pictures/s ", bar, int(fraction * 100 + 0.5),
                 CountText(pictures, "picture").c_str(), seconds > 0 ? pictures / seconds : 0.0);
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (drawn) std::fprintf(stderr, "\r%70s\r", "");
}
