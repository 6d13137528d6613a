/*
 * Turns decoded output into Picture values that can be compared by md5. ReadRecord hashes a frame
 * handed out by the decoder under test, while DecodeWithLibmpeg2 runs libmpeg2 over a whole stream
 * and hashes what it displays through Pack. Both append luma, then U, then V, so the same visible
 * pixels give the same md5 on either path. ExpectSamePictures then checks two such lists position
 * by position.
 */
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace {

// Source rows lie pitch bytes apart, but only the first width bytes of each are copied, so padding
// beyond width stays out of the md5.
void AppendRows(std::vector<uint8_t>* out, const uint8_t* plane, int pitch, int width,
                int rows) {
    for (int row = 0; row < rows; ++row) {
        out->insert(out->end(), plane + size_t(row) * pitch, plane + size_t(row) * pitch + width);
    }
}

// Halves round up: 10 and 13 give (23 + 1) >> 1 = 12.
int Mean(int a, int b) { return (a + b + 1) >> 1; }

// One 4:2:0 chroma sample at (x, y) from libmpeg2's chroma plane.
int ChromaSample(const uint8_t* plane, const mpeg2_sequence_t& sequence, bool interlaced,
                 int x, int y) {
    const int pitch = sequence.chroma_width;
    const int rows = sequence.chroma_height;
    const bool fullWidth = sequence.chroma_width == sequence.width;
    const bool fullHeight = sequence.chroma_height == sequence.height;
    // When the plane already has half height, top and bottom stay equal and the vertical average
    // is skipped.
    int top = y;
    int bottom = y;
    if (fullHeight) {
        // Rows 2y and 2y+1 of the picture; of its field when interlaced.
        top = interlaced ? 2 * y - (y % 2) : 2 * y;
        // Interlaced rows pair within one field: y = 2 reads rows 4 and 6, y = 3 reads rows 5 and
        // 7. Progressive y = 3 reads rows 6 and 7. bottom is derived before top is clamped, and
        // both stop at the last chroma row.
        bottom = std::min(top + (interlaced ? 2 : 1), rows - 1);
        top = std::min(top, rows - 1);
    }
    auto across = [&](int row) {
        const uint8_t* line = plane + size_t(row) * pitch;
        if (!fullWidth) return int(line[x]);
        // The clamp keeps the second sample inside the row; at an odd last column the sample is
        // averaged with itself.
        return Mean(line[2 * x], line[std::min(2 * x + 1, pitch - 1)]);
    };
    if (top == bottom) return across(top);
    return Mean(across(top), across(bottom));
}

Picture Pack(const mpeg2_info_t& info) {
    const mpeg2_sequence_t& sequence = *info.sequence;
    const uint8_t* const* planes = info.display_fbuf->buf;
    // The picture size is the visible area; width and height of the sequence describe the stored
    // planes, which are padded to whole macroblocks.
    const int width = sequence.picture_width;
    const int height = sequence.picture_height;
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    // Without a display picture the flags are 0, so the frame is treated as interlaced and not as
    // a key frame.
    const uint32_t flags = info.display_picture ? info.display_picture->flags : 0;
    const bool interlaced = !(flags & PIC_FLAG_PROGRESSIVE_FRAME);

    std::vector<uint8_t> packed;
    AppendRows(&packed, planes[0], sequence.width, width, height);
    for (int plane = 1; plane <= 2; ++plane) {
        for (int y = 0; y < chromaHeight; ++y) {
            for (int x = 0; x < chromaWidth; ++x) {
                packed.push_back(uint8_t(ChromaSample(planes[plane], sequence, interlaced, x, y)));
            }
        }
    }
    Picture picture;
    picture.md5 = Md5Hex(packed.data(), packed.size());
    picture.width = width;
    picture.height = height;
    picture.keyFrame = (flags & PIC_MASK_CODING_TYPE) == PIC_FLAG_CODING_TYPE_I;
    return picture;
}

}  // namespace

Picture ReadRecord(const DecodedFrame& frame) {
    std::vector<uint8_t> packed;
    const int chromaHeight = (frame.height + 1) / 2;
    AppendRows(&packed, frame.planeY, frame.widthY, frame.width, frame.height);
    // Chroma uses its width as both pitch and row length, so the md5 can match Pack's only if
    // widthU and widthV equal (width + 1) / 2.
    AppendRows(&packed, frame.planeU, frame.widthU, frame.widthU, chromaHeight);
    AppendRows(&packed, frame.planeV, frame.widthV, frame.widthV, chromaHeight);
    Picture picture;
    picture.md5 = Md5Hex(packed.data(), packed.size());
    picture.width = frame.width;
    picture.height = frame.height;
    picture.keyFrame = frame.keyFrame;
    picture.time = frame.presentationTime;
    picture.duration = frame.duration;
    return picture;
}

std::vector<Picture> DecodeWithLibmpeg2(const std::vector<uint8_t>& bytes) {
    // libmpeg2 takes a non-const pointer and reads from the buffer while parsing, so this copy has
    // to live until the loop ends.
    std::vector<uint8_t> copy = bytes;
    // The routines the decoder under test uses, when this runs first.
    PrepareLibmpeg2();
    mpeg2dec_t* decoder = mpeg2_init();
    const mpeg2_info_t* info = mpeg2_info(decoder);
    mpeg2_buffer(decoder, copy.data(), copy.data() + copy.size());
    std::vector<Picture> pictures;
    // Kept across iterations, because a picture released at a sequence end uses the value set by
    // the last STATE_SLICE.
    bool repeats = false;
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder);
        if (state == STATE_BUFFER) break;
        if (state == STATE_SLICE) {
            // For a frame coded as two field pictures, the second field's entry is the latest one
            // decoded.
            const mpeg2_picture_t* decoded =
                info->current_picture_2nd ? info->current_picture_2nd : info->current_picture;
            repeats = decoded && ((decoded->nb_fields == 3 &&
                                   (decoded->flags & PIC_FLAG_TOP_FIELD_FIRST)) ||
                                  decoded->nb_fields == 6);
        }
        // These states can come without a picture to show, for instance before the first reference
        // is released, hence the display_fbuf checks.
        if ((state == STATE_SLICE || state == STATE_END || state == STATE_INVALID_END) &&
            info->display_fbuf && info->display_fbuf->buf[0]) {
            pictures.push_back(Pack(*info));
            // mpeg2_getpos gives the bytes not yet consumed, so with 1000 bytes in all and 300
            // left, released is 700.
            pictures.back().released = copy.size() - static_cast<size_t>(mpeg2_getpos(decoder));
            if (repeats) {
                pictures.push_back(pictures.back());
                pictures.back().repeat = true;
            }
        }
    }
    mpeg2_close(decoder);
    return pictures;
}

void ExpectSamePictures(const std::vector<Picture>& actual, const std::vector<Picture>& expected,
                        Compared compared) {
    // A count mismatch leaves the function here, which keeps expected[i] in range below.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i));
        if (compared == kWithoutTimes || compared == kWithTimes) {
            EXPECT_EQ(actual[i].md5, expected[i].md5);
        }
        EXPECT_EQ(actual[i].width, expected[i].width);
        EXPECT_EQ(actual[i].height, expected[i].height);
        EXPECT_EQ(actual[i].keyFrame, expected[i].keyFrame);
        EXPECT_EQ(actual[i].repeat, expected[i].repeat);
        if (compared == kWithTimes || compared == kTimesNotPixels) {
            EXPECT_EQ(actual[i].time, expected[i].time);
            EXPECT_EQ(actual[i].duration, expected[i].duration);
        }
    }
}

std::vector<std::string> Md5sOf(const std::vector<Picture>& pictures) {
    std::vector<std::string> md5s;
    for (const Picture& picture : pictures) md5s.push_back(picture.md5);
    return md5s;
}
