#include "decoder/bands/band_copies.h"

#include <algorithm>
#include <cstring>

#include "syntax/start_codes.h"

namespace {

// Zero bytes before a start code are stuffing (a constant-rate encoder puts
// kilobytes of them after a picture's last slice): a slice ends where its
// data do, plus a few zero bytes, all its bit reader ever looks at. The
// rest would only cost the decoder of that slice the time to copy it.
constexpr ptrdiff_t kStuffingKept = 8;

// Where the bytes of the slice whose start code is at `at` end, before the
// next start code at `next`. Stuffing runs long: it is stepped over a word
// at a time.
const uint8_t* SliceEnd(const uint8_t* at, const uint8_t* next) {
    const uint8_t* data = next;
    uint64_t word;
    while (data - at > 4 + 8 && (std::memcpy(&word, data - 8, 8), word == 0)) data -= 8;
    while (data - at > 4 && data[-1] == 0) --data;
    return std::min(next, data + kStuffingKept);
}

}  // namespace

BandCopies::BandCopies(int decoders, size_t size) : copies(size_t(decoders)) { Reserve(size); }

void BandCopies::Reserve(size_t size) {
    for (auto& copy : copies) {
        if (copy.capacity() < size) copy.reserve(size);
    }
    // A piece per start code at most, and start codes can overlap: one
    // every three bytes at most.
    const size_t most = size / 3 + 2;
    if (pieces.capacity() < most) pieces.reserve(most);
    if (unitEnds.capacity() < most) unitEnds.reserve(most);
}

void BandCopies::Index(const InputSpan& span, uint32_t* sliceBytes) {
    unitEnds.clear();
    for (size_t i = 0; i < span.codeCount; ++i) {
        const uint8_t code = span.Code(i);
        const uint8_t* at = span.CodeAt(i);
        const uint8_t* end = i + 1 < span.codeCount ? span.CodeAt(i + 1) : span.End();
        if (IsSliceCode(code)) {
            end = SliceEnd(at, end);
            sliceBytes[code - 1] += static_cast<uint32_t>(end - at);
        }
        unitEnds.push_back(static_cast<uint32_t>(end - span.bytes));  // within the reserve
    }
}

int32_t BandCopies::LeftOfSpan(int32_t left) const {
    // The first piece of the copy that holds the position.
    const size_t position = copies[0].size() - static_cast<size_t>(left);
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), position,
                                  [](size_t p, const Piece& piece) { return p < piece.copied; });
    if (piece == pieces.begin()) return static_cast<int32_t>(spanSize - position);
    --piece;
    return static_cast<int32_t>(spanSize - (piece->handed + (position - piece->copied)));
}

void BandCopies::Cut(const InputSpan& span, const SliceCodes* codes, int first) {
    for (auto& copy : copies) copy.clear();
    pieces.clear();
    spanSize = static_cast<size_t>(span.size);
    const auto keep = [&](int decoder, const uint8_t* from, const uint8_t* to) {
        std::vector<uint8_t>& copy = copies[size_t(decoder)];
        if (decoder == 0) pieces.push_back(Piece{copy.size(), static_cast<size_t>(from - span.bytes)});
        copy.insert(copy.end(), from, to);  // within the reserve
    };
    // What comes before the first start code goes to every decoder; then
    // each piece runs from a start code to the next.
    const uint8_t* firstCode = span.codeCount == 0 ? span.End() : span.CodeAt(0);
    if (firstCode > span.bytes) {
        for (int decoder = first; decoder < Count(); ++decoder) keep(decoder, span.bytes, firstCode);
    }
    bool runOfSlices = false;
    size_t nextCode[kMaxBands] = {};  // after the last start code each decoder got
    for (size_t i = 0; i < span.codeCount; ++i) {
        const int code = span.Code(i);
        const bool slice = IsSliceCode(uint8_t(code));
        const uint8_t* at = span.CodeAt(i);
        const uint8_t* end = span.bytes + unitEnds[i];
        for (int decoder = first; decoder < Count(); ++decoder) {
            const bool own = code >= codes[decoder].first && code < codes[decoder].last;
            if (slice && runOfSlices && !own) continue;
            keep(decoder, at, slice && !own ? at + 4 : end);
            nextCode[decoder] = i + 1;
        }
        runOfSlices = slice;
    }
    // libmpeg2 decodes a slice once it sees the start code after it. Bytes
    // that end within a run of slices (those held back, parsed before a
    // reset) would leave a decoder's last slice without the code that one
    // decoder sees after it: each decoder gets that code as well.
    for (int decoder = first; decoder < Count(); ++decoder) {
        const size_t next = nextCode[decoder];
        if (next < span.codeCount) keep(decoder, span.CodeAt(next), span.CodeAt(next) + 4);
    }
}
