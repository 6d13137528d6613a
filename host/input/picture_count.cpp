#include "host/input/picture_count.h"

namespace {

constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr int kSequenceExtension = 1;
constexpr int kPictureCodingExtension = 8;
constexpr int kIType = 1;
constexpr int kBType = 3;

bool IsSlice(uint8_t code) { return code >= 0x01 && code <= 0xAF; }

}  // namespace

void PictureCount::StartCode(int64_t offset, uint8_t code, const uint8_t* after, size_t size) {
    if (waiting && code != kSequenceHeader) return;
    if (IsSlice(code)) {
        if (reading) picture.sliced = true;
        unitOpen = false;
        return;
    }
    if (!unitOpen) {
        unitOpen = true;
        unitStart = offset;
    }
    // A second field's picture header belongs to the picture of the first.
    const bool secondField =
        code == kPicture && reading && picture.field && !picture.paired && picture.sliced;
    if (reading && picture.sliced && !secondField && (!picture.field || picture.paired)) {
        Decoded();
    }
    // Extensions can still change the pending size and low-delay flag, so these are compared with
    // the old ones only when another code comes. Decoded must run first, as the finished picture
    // belongs to the old sequence.
    if (code != kExtension && code != kUserData) FinishSequence();

    if (code == kSequenceHeader && size >= 3) {
        if (keyFrames.empty()) {
            KeyFrame start;
            start.entry.offset = offset;
            start.leading = false;
            keyFrames.push_back(start);
            Release(0);
        }
        waiting = false;
        // Twelve bits each: 2D 01 E0 gives 0x2D0 = 720 by 0x1E0 = 480.
        newWidth = (after[0] << 4) | (after[1] >> 4);
        newHeight = ((after[1] & 0x0F) << 8) | after[2];
        newLowDelay = false;
        sequencePending = true;
    } else if (code == kExtension && size >= 1) {
        const int id = after[0] >> 4;
        if (id == kSequenceExtension && sequencePending && size >= 6) {
            newWidth |= (((after[1] & 1) << 1) | (after[2] >> 7)) << 12;
            newHeight |= ((after[2] >> 5) & 3) << 12;
            newLowDelay = (after[5] & 0x80) != 0;
        } else if (id == kPictureCodingExtension && reading && !picture.paired && size >= 4) {
            picture.field = (after[2] & 0x03) != 0x03;
            picture.repeat = !picture.field && (after[3] & 0x02) != 0 && (after[3] & 0x80) != 0;
        }
    } else if (code == kPicture && secondField) {
        picture.paired = true;
        picture.sliced = false;
    } else if (code == kPicture && size >= 2) {
        picture = Picture();
        picture.start = unitStart;
        picture.type = (after[1] >> 3) & 0x07;
        reading = true;
        // The newest key frame is still an earlier one here, since Decoded adds this picture
        // later; a picture other than a B ends its run of leading B pictures.
        if (picture.type != kBType && !keyFrames.empty()) keyFrames.back().leading = false;
    } else if (code == kSequenceEnd) {
        EndSequence();
        unitOpen = false;
        waiting = true;
    }
}

void PictureCount::End() {
    if (waiting) return;
    if (reading && picture.sliced) Decoded();
    FinishSequence();
    EndSequence();
}

// libmpeg2 ends a sequence where the next one has another picture size or
// low-delay flag, as at a sequence end code.
void PictureCount::FinishSequence() {
    if (!sequencePending) return;
    sequencePending = false;
    if (width >= 0 && (newWidth != width || newHeight != height || newLowDelay != lowDelay)) {
        EndSequence();
    }
    width = newWidth;
    height = newHeight;
    lowDelay = newLowDelay;
}

void PictureCount::Decoded() {
    reading = false;
    const bool reference = picture.type != kBType;
    int keyFrame = -1;
    if (picture.type == kIType) {
        KeyFrame frame;
        frame.entry.offset = picture.start;
        keyFrames.push_back(frame);
        keyFrame = int(keyFrames.size()) - 1;
    }
    if (!reference && !keyFrames.empty()) {
        KeyFrame& last = keyFrames.back();
        if (last.leading && !last.hasLeading) {
            last.hasLeading = true;
            last.entry.count = returned;
        }
    }
    lastRepeat = picture.repeat;
    if (lowDelay || !reference) {
        Release(keyFrame);
        returned += 1 + picture.repeat;
        return;
    }
    if (holding) {
        Release(held);
        returned += 1 + picture.repeat;
    }
    holding = true;
    held = keyFrame;
}

// The picture of keyFrames[keyFrame] (or of none, for -1) is returned next.
void PictureCount::Release(int keyFrame) {
    if (keyFrame >= 0) {
        KeyFrame& frame = keyFrames[size_t(keyFrame)];
        frame.entry.keyCount = returned;
        if (!frame.hasLeading) frame.entry.count = returned;
        frame.leading = false;
        frame.counted = true;
    }
    // The size of entries is the index of the next key frame to move, which keeps entries in input
    // order.
    while (entries.size() < keyFrames.size() && keyFrames[entries.size()].counted) {
        entries.push_back(keyFrames[entries.size()].entry);
    }
}

void PictureCount::EndSequence() {
    if (!keyFrames.empty()) keyFrames.back().leading = false;
    if (holding) {
        Release(held);
        returned += 1 + lastRepeat;
    }
    holding = false;
    held = -1;
    // A negative width tells FinishSequence that no sequence is open, so the next header does not
    // end one again.
    width = -1;
}
