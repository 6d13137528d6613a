#include "probe/start_code.h"

const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end, uint32_t* state) {
    if (p >= end) return end;

    // The first bytes may complete a start code begun in earlier bytes.
    for (int i = 0; i < 3; ++i) {
        const uint32_t shifted = *state << 8;
        *state = shifted + *p++;
        if (shifted == 0x100 || p == end) return p;
    }

    // Skip ahead by what the last three bytes rule out.
    while (p < end) {
        if (p[-1] > 1) {
            p += 3;
        } else if (p[-2] != 0) {
            p += 2;
        } else if (p[-3] != 0 || p[-1] != 1) {
            p += 1;
        } else {
            ++p;
            break;
        }
    }
    if (p > end) p = end;
    *state = uint32_t{p[-4]} << 24 | uint32_t{p[-3]} << 16 | uint32_t{p[-2]} << 8 | p[-1];
    return p;
}
