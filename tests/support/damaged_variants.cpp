/*
 * Builds damaged copies of one MPEG video stream by removing, swapping or cutting off bytes at
 * places found from its start codes. A single scan turns the stream into offsets of sequence
 * headers, GOP headers and pictures with their slices. Pickers that prefer the middle of the
 * stream then choose a place, and small byte helpers make the copy. All offsets refer to the
 * undamaged stream, so each variant starts from it afresh. Nothing is random, so equal input gives
 * equal variants.
 */
#include "tests/support/damaged_variants.h"

#include <algorithm>
#include <functional>

#include "tests/support/start_codes.h"

namespace {

constexpr uint8_t kPictureCode = 0x00;
constexpr uint8_t kUserDataCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kGopCode = 0xB8;

// A slice's code gives its macroblock row, so a whole range of codes means a slice.
bool IsSlice(uint8_t code) { return code >= 0x01 && code <= 0xAF; }

// A header with what belongs to it: from its start code to the next start
// code that is neither an extension nor user data.
struct HeaderBlock {
    size_t begin;
    size_t end;
};

struct CodedPicture {
    char type;  // 'I', 'P', 'B', 'D', or '?'
    size_t header;
    std::vector<size_t> slices;  // where each starts
    size_t end;                  // of its last slice
    // Slices lie back to back, so each ends where the next begins: with slices at 100 and 160 and
    // `end` 200, slice 0 ends at 160 and slice 1 at 200.
    size_t SliceEnd(size_t i) const { return i + 1 < slices.size() ? slices[i + 1] : end; }
};

struct Layout {
    std::vector<HeaderBlock> sequenceHeaders;
    std::vector<HeaderBlock> gopHeaders;
    std::vector<CodedPicture> pictures;
};

Layout LayoutOf(const std::vector<uint8_t>& stream) {
    const std::vector<StartCodeAt> codes = StartCodes(stream);
    // The last code has no successor, so its data runs to the end of the stream.
    const auto offsetAfter = [&](size_t i) {
        return i + 1 < codes.size() ? codes[i + 1].offset : stream.size();
    };
    Layout layout;
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint8_t code = codes[i].code;
        if (code != kPictureCode && code != kSequenceHeaderCode && code != kGopCode) continue;
        size_t last = i;  // the block's last start code
        while (last + 1 < codes.size() &&
               (codes[last + 1].code == kExtensionCode || codes[last + 1].code == kUserDataCode)) {
            ++last;
        }
        const HeaderBlock block{codes[i].offset, offsetAfter(last)};
        if (code == kSequenceHeaderCode) {
            layout.sequenceHeaders.push_back(block);
        } else if (code == kGopCode) {
            layout.gopHeaders.push_back(block);
        } else {
            const size_t at = codes[i].offset;
            // The type sits in bits 5 to 3 of the second byte after the start code, below the last
            // two bits of the temporal reference: 0x50 >> 3 & 7 is 2, a 'P'. A stream that ends
            // before that byte gives 0, hence '?'.
            const int type = at + 5 < stream.size() ? stream[at + 5] >> 3 & 7 : 0;
            CodedPicture picture{type >= 1 && type <= 4 ? "IPBD"[type - 1] : '?', at, {}, block.end};
            // Only slices that follow without a break belong to the picture; with none, `end`
            // stays at the end of its header block.
            while (last + 1 < codes.size() && IsSlice(codes[last + 1].code)) {
                picture.slices.push_back(codes[++last].offset);
                picture.end = offsetAfter(last);
            }
            layout.pictures.push_back(picture);
        }
        // Resumes after the last code taken in, so that no slice or extension is looked at twice.
        i = last;
    }
    return layout;
}

// The first picture that fits from the middle one on, else from the first.
const CodedPicture* Pick(const std::vector<CodedPicture>& pictures,
                         const std::function<bool(const CodedPicture&)>& fits) {
    // With 5 pictures this tries 2, 3, 4 and then 0 to 4. The result points into `pictures`, which
    // must outlive it; null means that none fits.
    for (size_t from : {pictures.size() / 2, size_t{0}}) {
        for (size_t i = from; i < pictures.size(); ++i) {
            if (fits(pictures[i])) return &pictures[i];
        }
    }
    return nullptr;
}

// A header other than the stream's first of its kind, the middle one.
const HeaderBlock* Later(const std::vector<HeaderBlock>& headers) {
    // From two headers on the index is at least 1, so the first is never chosen: 2 or 3 headers
    // give index 1, 5 give index 2.
    return headers.size() >= 2 ? &headers[headers.size() / 2] : nullptr;
}

std::vector<uint8_t> Without(std::vector<uint8_t> bytes, size_t begin, size_t end) {
    bytes.erase(bytes.begin() + begin, bytes.begin() + end);
    return bytes;
}

// [begin, middle) and [middle, end) trade places.
std::vector<uint8_t> Swapped(std::vector<uint8_t> bytes, size_t begin, size_t middle, size_t end) {
    std::rotate(bytes.begin() + begin, bytes.begin() + middle, bytes.begin() + end);
    return bytes;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t end) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + end);
}

}  // namespace

std::vector<StreamVariant> DamagedVariants(const std::vector<uint8_t>& stream) {
    const Layout layout = LayoutOf(stream);
    std::vector<StreamVariant> variants;

    // Remembers the pictures chosen below, so that the combined variant damages the same ones.
    std::vector<const CodedPicture*> firstSlicesLost;
    for (const char type : {'I', 'P', 'B'}) {
        const CodedPicture* picture = Pick(layout.pictures, [type](const CodedPicture& p) {
            return p.type == type && !p.slices.empty();
        });
        if (picture == nullptr) continue;
        variants.push_back({std::string("first_slice_lost_") + char(type - 'A' + 'a'),
                            Without(stream, picture->slices[0], picture->SliceEnd(0))});
        firstSlicesLost.push_back(picture);
    }
    // With a single picture the combined variant would only repeat the one already made.
    if (firstSlicesLost.size() >= 2) {
        // From the last in the stream back, so that the places before stay put.
        std::sort(firstSlicesLost.begin(), firstSlicesLost.end(),
                  [](const CodedPicture* a, const CodedPicture* b) { return a->header > b->header; });
        std::vector<uint8_t> bytes = stream;
        for (const CodedPicture* picture : firstSlicesLost) {
            bytes = Without(std::move(bytes), picture->slices[0], picture->SliceEnd(0));
        }
        variants.push_back({"first_slices_lost", std::move(bytes)});
    }
    if (const CodedPicture* picture = Pick(layout.pictures, [](const CodedPicture& p) {
            return (p.type == 'P' || p.type == 'B') && !p.slices.empty();
        })) {
        // The slices stay, so they now follow directly on whatever came before the lost header.
        variants.push_back({"picture_header_lost", Without(stream, picture->header, picture->slices[0])});
    }
    if (const HeaderBlock* gop = Later(layout.gopHeaders)) {
        variants.push_back({"gop_header_lost", Without(stream, gop->begin, gop->end)});
    }
    if (const HeaderBlock* sequence = Later(layout.sequenceHeaders)) {
        variants.push_back({"sequence_header_lost", Without(stream, sequence->begin, sequence->end)});
    }

    const auto hasSlices = [](const CodedPicture& p) { return !p.slices.empty(); };
    if (const CodedPicture* picture = Pick(layout.pictures, hasSlices)) {
        const size_t slice = picture->slices.size() / 2;
        // A slice of 16 bytes from 1000 to 1016 is cut at 1008, which keeps its 4-byte start code
        // and 4 bytes more. Shorter slices give no variant, and no other picture is tried.
        const size_t begin = picture->slices[slice], end = picture->SliceEnd(slice);
        // Past the slice's start code and first bytes, short of its end.
        if (end - begin >= 16) variants.push_back({"truncated_mid_slice", Prefix(stream, (begin + end) / 2)});
    }
    if (const CodedPicture* picture = Pick(layout.pictures, [](const CodedPicture&) { return true; })) {
        // Its start code and part of its temporal reference, not its coding type.
        variants.push_back({"truncated_mid_picture_header", Prefix(stream, picture->header + 5)});
    }
    if (const HeaderBlock* sequence = Later(layout.sequenceHeaders)) {
        // Its start code and size, not its rates and quantiser matrices.
        variants.push_back({"truncated_mid_sequence_header", Prefix(stream, sequence->begin + 7)});
    }
    if (const CodedPicture* picture = Pick(layout.pictures, hasSlices)) {
        variants.push_back({"truncated_after_picture_header", Prefix(stream, picture->slices[0])});
    }
    // Swaps slices 0 and 1, then 1 and 2. The second swap needs three slices, so it may fall on
    // another picture than the first.
    for (const size_t first : {0, 1}) {
        if (const CodedPicture* picture = Pick(layout.pictures, [first](const CodedPicture& p) {
                return p.slices.size() >= first + 2;
            })) {
            variants.push_back({first == 0 ? "first_two_slices_swapped" : "slices_swapped",
                                Swapped(stream, picture->slices[first], picture->slices[first + 1],
                                        picture->SliceEnd(first + 1))});
        }
    }
    return variants;
}
