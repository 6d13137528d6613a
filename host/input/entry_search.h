// Where a raw elementary stream is entered for --start: its start codes are
// scanned from its start at memory speed, the pictures the plug-in would
// return counted (host/input/picture_count.h), and nothing decoded.
#ifndef MPEGVIDEO_HOST_INPUT_ENTRY_SEARCH_H
#define MPEGVIDEO_HOST_INPUT_ENTRY_SEARCH_H

#include <cstdint>

#include "host/input/input_file.h"
#include "host/input/picture_count.h"

// The last entry whose I picture's time (its keyCount times frameDuration,
// both in 100 ns units) is at or before time, else the first sequence
// header; the scan stops at the first entry after it, or where the count
// stops being certain. False when the input cannot be read from its start,
// or has no sequence header.
bool FindEntry(InputFile& input, int64_t time, int64_t frameDuration, StreamEntry* found);

#endif
