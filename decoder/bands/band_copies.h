// Each band decoder's copy of the bytes handed over: without the slices of
// other bands, which it would only skip, but for the start code of the first
// slice of each run, which moves libmpeg2 on from the picture's headers (a
// slice skipped is only read up to the next code). Every decoder parses
// every header, so all reach the same states.
#ifndef MPEGVIDEO_DECODER_BANDS_BAND_COPIES_H
#define MPEGVIDEO_DECODER_BANDS_BAND_COPIES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decoder/bands/band_plan.h"
#include "decoder/input_span.h"

class BandCopies {
public:
    BandCopies() = default;
    // Room for `decoders` copies of `size` bytes each, so that cutting them
    // cannot fail. Throws std::bad_alloc.
    BandCopies(int decoders, size_t size);

    // Makes room for copies of `size` bytes. Throws std::bad_alloc.
    void Reserve(size_t size);

    // Finds where the bytes of each start code in `span` worth passing on
    // end, and adds the bytes of each row's slices to sliceBytes.
    void Index(const InputSpan& span, uint32_t* sliceBytes);
    // Cuts `span`, as indexed last, into copies for decoders [first,
    // Count()), decoder i keeping the slices of codes[i].
    void Cut(const InputSpan& span, const SliceCodes* codes, int first);

    int Count() const { return static_cast<int>(copies.size()); }
    const std::vector<uint8_t>& Copy(int decoder) const { return copies[size_t(decoder)]; }
    // How many bytes of the span the first decoder has yet to parse, when
    // `left` bytes of its copy are (it was given a copy by the last Cut).
    int32_t LeftOfSpan(int32_t left) const;

private:
    std::vector<std::vector<uint8_t>> copies;
    // The first decoder's copy, piece by piece: where each piece starts in
    // the copy and in the span, which its position is told in.
    struct Piece {
        size_t copied;
        size_t handed;
    };
    std::vector<Piece> pieces;
    size_t spanSize = 0;
    // By Index: where the bytes of start code i worth passing on end, in
    // the span.
    std::vector<uint32_t> unitEnds;
};

#endif
