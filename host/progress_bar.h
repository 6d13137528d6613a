// A one-line progress bar on standard error, drawn only when it is a
// terminal (and wanted) and at most ten times a second.
#ifndef MPEGVIDEO_HOST_PROGRESS_BAR_H
#define MPEGVIDEO_HOST_PROGRESS_BAR_H

#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    explicit ProgressBar(bool wanted);
    void Update(int64_t pictures, double fraction);
    void Finish();

private:
    bool enabled;
    bool drawn = false;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
};

#endif
