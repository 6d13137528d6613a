// A stream counted as the host counts it when it has it all at once: every
// start code of the bytes and the end code the host pushes after them.
#ifndef MPEGVIDEO_TESTS_HOST_INPUT_WHOLE_STREAM_COUNT_H
#define MPEGVIDEO_TESTS_HOST_INPUT_WHOLE_STREAM_COUNT_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/input/picture_count.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

inline PictureCount CountWholeStream(const std::vector<uint8_t>& stream,
                                     uint64_t frameBufferCap = PictureCount::kPluginFrameBufferCap) {
    const std::vector<uint8_t> bytes = WithSequenceEnd(stream);
    PictureCount count(frameBufferCap);
    for (const StartCodeAt& code : StartCodes(bytes)) {
        const size_t after = code.offset + 4;
        count.StartCode(int64_t(code.offset), code.code, bytes.data() + after,
                        std::min(PictureCount::kHeaderBytes, bytes.size() - after));
    }
    count.End();
    return count;
}

#endif
