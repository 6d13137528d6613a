// Scanning for MPEG start codes (00 00 01 xx).
#ifndef MPEGVIDEO_SYNTAX_START_CODE_SCAN_H
#define MPEGVIDEO_SYNTAX_START_CODE_SCAN_H

#include <cstdint>

// The state of a scan that has seen no bytes yet.
constexpr uint32_t kFreshScan = 0xFFFFFFFF;

// Scans [p, end) for a start code. When one lies in the bytes scanned, the
// result points just behind its xx byte and *state is 0x000001xx. Otherwise
// the result is end and *state holds the last bytes scanned. *state carries
// bytes over between calls: pass kFreshScan to start afresh.
const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end, uint32_t* state);

// Whether the FindStartCode call that left state found a start code.
constexpr bool StartCodeFound(uint32_t state) { return (state & 0xFFFFFF00) == 0x100; }

#endif
