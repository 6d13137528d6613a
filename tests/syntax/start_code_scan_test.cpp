#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "syntax/start_code_scan.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(FindStartCode, FindsCodesAndCarriesStateAcrossCalls) {
    const Bytes bytes = {0x00, 0x00, 0x01, 0xB3, 0x11, 0x22, 0x00, 0x00, 0x00, 0x01, 0xB8, 0x00, 0x00};
    uint32_t state = kFreshScan;
    const uint8_t* end = bytes.data() + bytes.size();
    const uint8_t* p = FindStartCode(bytes.data(), end, &state);
    EXPECT_EQ(p - bytes.data(), 4);
    EXPECT_EQ(state, 0x1B3u);
    p = FindStartCode(p, end, &state);
    EXPECT_EQ(p - bytes.data(), 11);
    EXPECT_EQ(state, 0x1B8u);
    p = FindStartCode(p, end, &state);
    EXPECT_EQ(p, end);
    EXPECT_FALSE(StartCodeFound(state));

    // A prefix split over two calls is completed by the state.
    const Bytes tail = {0x01, 0xB5, 0x77};
    state = 0xFFFF0000;  // the previous call ended on 00 00
    p = FindStartCode(tail.data(), tail.data() + tail.size(), &state);
    EXPECT_EQ(p - tail.data(), 2);
    EXPECT_EQ(state, 0x1B5u);
}

// Every start code of random bytes rich in 00 and 01, cut into pieces of
// every size, is found where a byte-by-byte reading finds it.
TEST(FindStartCode, FindsWhatAByteByByteReadingFinds) {
    std::mt19937 random(7);
    Bytes bytes(5000);
    for (uint8_t& byte : bytes) {
        const unsigned r = random() % 8;
        byte = r < 4 ? 0 : r < 6 ? 1 : uint8_t(random());
    }
    std::vector<size_t> expected;  // offsets just behind each code's xx byte
    uint32_t window = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if ((window & 0xFFFFFF) == 0x000001) expected.push_back(i + 1);
        window = window << 8 | bytes[i];
    }
    for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{19}, size_t{64}, bytes.size()}) {
        std::vector<size_t> found;
        uint32_t state = kFreshScan;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const uint8_t* begin = bytes.data() + at;
            const uint8_t* end = bytes.data() + std::min(bytes.size(), at + piece);
            for (const uint8_t* p = begin; p < end;) {
                p = FindStartCode(p, end, &state);
                if (StartCodeFound(state)) found.push_back(size_t(p - bytes.data()));
            }
        }
        EXPECT_EQ(found, expected) << "pieces of " << piece;
    }
}

}  // namespace
