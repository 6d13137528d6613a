// Scanning for MPEG start codes (00 00 01 xx).
#ifndef MPEGVIDEO_PROBE_START_CODE_H
#define MPEGVIDEO_PROBE_START_CODE_H

#include <cstdint>

// Scans [p, end) for a start code. When one lies in the bytes scanned, the
// result points just behind its xx byte and *state is 0x000001xx. Otherwise
// the result is end and *state holds the last bytes scanned. *state carries
// bytes over between calls: pass 0xFFFFFFFF to start afresh.
const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end, uint32_t* state);

#endif
