// Where an elementary stream splits into one coded picture per piece, as a
// demuxer hands pictures over: before each picture start code, with the
// sequence and GOP headers going with the picture after them. Shared by the
// tests and the benchmark.
#ifndef MPEGVIDEO_TESTS_SUPPORT_PICTURE_CUTS_H
#define MPEGVIDEO_TESTS_SUPPORT_PICTURE_CUTS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tests/support/start_codes.h"

// The start offset of each piece; the first is 0, each runs to the next.
inline std::vector<size_t> PictureCuts(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> cuts{0};
    bool pictureSeen = false;
    bool inHeaders = false;
    size_t headerStart = 0;  // first header after the last picture's data
    for (const StartCodeAt& at : StartCodes(bytes)) {
        const size_t i = at.offset;
        const uint8_t code = at.code;
        if (code == kPictureStartCode) {
            const size_t cut = inHeaders ? headerStart : i;
            if (pictureSeen && cut > cuts.back()) cuts.push_back(cut);
            pictureSeen = true;
            inHeaders = false;
        } else if (!inHeaders && (code == kSequenceHeaderCode || code == kGroupCode)) {
            inHeaders = true;
            headerStart = i;
        }
    }
    return cuts;
}

#endif
