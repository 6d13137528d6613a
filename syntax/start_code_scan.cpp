#include "syntax/start_code_scan.h"

#include <emmintrin.h>

namespace {

// Where the first 00 00 01 in [from, end) begins, or end. Sixteen places are
// looked at a time: in coded data 00 00 01 is only ever a start code, and
// the slices between them run for hundreds of bytes and more, with 01 bytes
// all over them (memchr, called from one 01 byte to the next, took three
// times as long).
const uint8_t* FindPrefix(const uint8_t* from, const uint8_t* end) {
    const auto load = [](const uint8_t* bytes) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)); };
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    const uint8_t* at = from;
    for (; end - at >= 18; at += 16) {
        const __m128i zeros = _mm_cmpeq_epi8(_mm_or_si128(load(at), load(at + 1)), zero);
        const int hits = _mm_movemask_epi8(_mm_and_si128(zeros, _mm_cmpeq_epi8(load(at + 2), one)));
        if (hits != 0) return at + __builtin_ctz(static_cast<unsigned>(hits));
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
