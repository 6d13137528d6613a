// A one-line progress bar on standard error, drawn only when it is a
// terminal (and wanted) and at most ten times a second: the share of the
// input's bytes read, where its size is known, then the pictures written
// and the seconds of video they cover.
#ifndef MPEGVIDEO_HOST_PROGRESS_BAR_H
#define MPEGVIDEO_HOST_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    explicit ProgressBar(bool wanted);
    // fraction: of the input read, 0 to 1; below 0 where its size is not
    // known (a pipe), which has no bar. covered: 100 ns units.
    void Update(int64_t pictures, int64_t covered, double fraction);
    // Clears the line.
    void Finish();

private:
    bool enabled;
    int drawn = 0;  // the characters of the line drawn last
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};

#endif
