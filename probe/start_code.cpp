#include "probe/start_code.h"

#include <cstddef>
#include <cstring>

namespace {

using Block = uint8_t __attribute__((vector_size(16)));
using Lanes = uint64_t __attribute__((vector_size(16)));
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a lane is its lowest");

// Where the first 00 00 01 in [from, end) begins, or end. Sixteen places are
// looked at a time: in coded data 00 00 01 is only ever a start code, and
// the slices between them run for hundreds of bytes and more.
const uint8_t* FindPrefix(const uint8_t* from, const uint8_t* end) {
    const uint8_t* at = from;
    for (; end - at >= 18; at += 16) {
        Block first, second, third;
        std::memcpy(&first, at, 16);
        std::memcpy(&second, at + 1, 16);
        std::memcpy(&third, at + 2, 16);
        const auto hits = reinterpret_cast<Lanes>((first == 0) & (second == 0) & (third == 1));
        // A hit is a byte of ones, the first place the lowest one.
        if (hits[0] != 0) return at + __builtin_ctzll(hits[0]) / 8;
        if (hits[1] != 0) return at + 8 + __builtin_ctzll(hits[1]) / 8;
    }
    for (; end - at >= 3; ++at) {
        if (at[0] == 0 && at[1] == 0 && at[2] == 1) return at;
    }
    return end;
}

}  // namespace

const uint8_t* FindStartCode(const uint8_t* p, const uint8_t* end, uint32_t* state) {
    if (p >= end) return end;
    const uint8_t* const start = p;

    // The first bytes may complete a start code begun in earlier bytes.
    for (int i = 0; i < 3; ++i) {
        const uint32_t shifted = *state << 8;
        *state = shifted + *p++;
        if (shifted == 0x100 || p == end) return p;
    }

    // Then a start code wholly in these bytes.
    const uint8_t* prefix = FindPrefix(start, end);
    if (prefix + 3 < end) {
        *state = 0x100u | prefix[3];
        return prefix + 4;
    }
    // None, or one whose xx byte is in the next bytes.
    *state = uint32_t{end[-4]} << 24 | uint32_t{end[-3]} << 16 | uint32_t{end[-2]} << 8 | end[-1];
    return end;
}
