// Where an elementary stream splits into one coded picture per piece, as a
// demuxer hands pictures over: before each picture start code, with the
// sequence and GOP headers going with the picture after them. Shared by the
// tests and the benchmark; needs nothing but the bytes.
#ifndef MPEGVIDEO_TESTS_SUPPORT_PICTURE_CUTS_H
#define MPEGVIDEO_TESTS_SUPPORT_PICTURE_CUTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// The start offset of each piece; the first is 0, each runs to the next.
inline std::vector<size_t> PictureCuts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> cuts{0};
    bool pictureSeen = false;
    bool inHeaders = false;
    size_t headerStart = 0;  // first header after the last picture's data
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        const uint8_t code = bytes[i + 3];
        if (code == 0x00) {
            const size_t cut = inHeaders ? headerStart : i;
            if (pictureSeen && cut > cuts.back()) cuts.push_back(cut);
            pictureSeen = true;
            inHeaders = false;
        } else if (!inHeaders && (code == 0xB3 || code == 0xB8)) {
            inHeaders = true;
            headerStart = i;
        }
    }
    return cuts;
}

#endif
