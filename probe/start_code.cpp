#include "probe/start_code.h"

#include <cstring>

const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end, uint32_t* state) {
    if (p >= end) return end;
    const uint8_t* const start = p;

    // The first bytes may complete a start code begun in earlier bytes.
    for (int i = 0; i < 3; ++i) {
        const uint32_t shifted = *state << 8;
        *state = shifted + *p++;
        if (shifted == 0x100 || p == end) return p;
    }

    // Then from one 01 byte to the next (memchr skips the rest, zero
    // stuffing included, many bytes at a time): a start code is 00 00 01 xx.
    for (const uint8_t* one = p - 1; one < end;) {
        one = static_cast<const uint8_t*>(std::memchr(one, 0x01, static_cast<size_t>(end - one)));
        if (one == nullptr) break;
        if (one - start >= 2 && one[-1] == 0 && one[-2] == 0) {
            if (one + 1 == end) break;  // its xx byte is in the next bytes
            *state = 0x100u | one[1];
            return one + 2;
        }
        ++one;
    }
    *state = uint32_t{end[-4]} << 24 | uint32_t{end[-3]} << 16 | uint32_t{end[-2]} << 8 | end[-1];
    return end;
}
