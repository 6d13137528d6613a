// The times a user gives on the command line.
#ifndef MPEGVIDEO_HOST_TIME_TEXT_H
#define MPEGVIDEO_HOST_TIME_TEXT_H

#include <cstdint>
#include <string>

// Seconds ("75", "75.5"), or minutes and seconds ("1:15.5"), or hours,
// minutes and seconds ("0:01:15.500"), as ffmpeg takes them, in 100 ns
// units (digits beyond those dropped); false for anything else.
bool ParseTime(const std::string& text, int64_t* units);

#endif
