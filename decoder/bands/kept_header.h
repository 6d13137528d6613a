// The last sequence header handed over, from its start code up to the start
// code that follows its extensions and user data: decoders made for a new
// sequence join the stream with it. It is found in each span handed over:
// one decoder looks only for the header's 0xB3 byte (memchr, at memory
// speed, where a scan for every start code would cost it a share of a
// percent).
#ifndef MPEGVIDEO_DECODER_BANDS_KEPT_HEADER_H
#define MPEGVIDEO_DECODER_BANDS_KEPT_HEADER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/input_span.h"

class KeptHeader {
public:
    // A sequence header with its extensions and user data is a few hundred
    // bytes; one that runs on longer is not kept, and its sequence keeps the
    // decoders it has.
    static constexpr size_t kMaxBytes = 65536;

    void Note(const InputSpan& span);
    // The decoders dropped what they held of a header.
    void Forget();
    // The header's bytes from its start code to `position` in the stream,
    // when it was kept whole up to there; false otherwise.
    bool UpTo(int64_t position, const uint8_t** bytes, size_t* size) const;

private:
    std::vector<uint8_t> header;
    int64_t start = -1;  // its position in the stream; -1 when none is kept
    bool open = false;   // the start code after it is still to come
};

#endif
