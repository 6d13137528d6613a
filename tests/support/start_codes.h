// The start codes of a stream, found with the one scan of the syntax module: shared
// by the tests and the benchmark.
#ifndef MPEGVIDEO_TESTS_SUPPORT_START_CODES_H
#define MPEGVIDEO_TESTS_SUPPORT_START_CODES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

struct StartCodeAt {
    size_t offset;  // of its first 00 byte
    uint8_t code;   // its xx byte
};

inline std::vector<StartCodeAt> StartCodes(const std::vector<uint8_t>& bytes) {
    std::vector<StartCodeAt> codes;
    const uint8_t* const begin = bytes.data();
    const uint8_t* const end = begin + bytes.size();
    uint32_t state = kFreshScan;
    for (const uint8_t* p = begin; p < end;) {
        p = FindStartCode(p, end, &state);
        if (!StartCodeFound(state)) break;
        codes.push_back(StartCodeAt{static_cast<size_t>(p - begin) - 4, static_cast<uint8_t>(state)});
    }
    return codes;
}

#endif
