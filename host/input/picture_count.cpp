#include "host/input/picture_count.h"

#include <algorithm>
#include <cstring>

#include "syntax/headers.h"
#include "syntax/start_codes.h"

namespace {

// ext_state's bits: 1 << the extension's id.
constexpr int kSequenceExtension = 1 << kSequenceExtensionId;
constexpr int kSequenceDisplayExtension = 1 << kSequenceDisplayExtensionId;
constexpr int kQuantMatrixExtension = 1 << kQuantMatrixExtensionId;
constexpr int kCopyrightExtension = 1 << kCopyrightExtensionId;
constexpr int kPictureDisplayExtension = 1 << kPictureDisplayExtensionId;
constexpr int kPictureCodingExtension = 1 << kPictureCodingExtensionId;

// libmpeg2 copies a run of headers into a chunk buffer of 1194 KiB and
// gives up on the run (its bytes skipped) when it does not fit; runs that
// come near are left to the decoder.
constexpr int64_t kLongestRun = 1000000;

uint32_t Word(const uint8_t* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// The plug-in's second output of a picture returned: when the picture
// decoded then repeats its top field (RepeatsTopFieldFirst).
bool RepeatsTopField(int fields, bool topFirst) { return (fields == 3 && topFirst) || fields == 6; }

}  // namespace

// libmpeg2 restarts (mpeg2_header_sequence_finalize) only where the coded
// size, the chroma planes' size or low_delay change: other fields of repeated
// sequence headers differ in real streams.
bool PictureCount::Sequence::operator!=(const Sequence& other) const {
    return width != other.width || height != other.height || chromaWidth != other.chromaWidth ||
           chromaHeight != other.chromaHeight || lowDelay != other.lowDelay;
}

void PictureCount::StartCode(int64_t offset, uint8_t code, const uint8_t* after, size_t size) {
    if (!certain) return;
    if (code == kSequenceHeaderCode && !started) {
        // Before it libmpeg2 skips everything: entering there is decoding
        // the stream.
        started = true;
        StreamEntry start;
        start.offset = offset;
        entries.push_back(start);
    }
    // An entry starts with the headers after a run of slices: from there an
    // entered decoder reads the same bytes as one that decoded the stream.
    if (IsSliceCode(code)) {
        unitOpen = false;
    } else if (!unitOpen) {
        unitOpen = true;
        unitStart = offset;
        unitInForceOffset = inForceOffset;
        unitInForceSize = inForceSize;
    }
    Handle(offset, code);
    if (code == kSequenceEndCode) unitOpen = false;
    if (certain && mode == Mode::kHeaders) {
        // The code starts the header that the next start code ends.
        headerCode = code;
        headerOffset = offset;
        headerSize = std::min(size, kHeaderBytes);
        std::memcpy(header, after, headerSize);
    }
}

void PictureCount::End() {
    CheckLoneField();
    ended = true;
    Settle();
    for (; settled < candidates.size(); ++settled) candidates[settled].usable = false;
}

// One start code, as libmpeg2 meets it in mpeg2_parse.
void PictureCount::Handle(int64_t offset, uint8_t code) {
    switch (mode) {
    case Mode::kSlices:
        if (IsSliceCode(code)) return;
        // Any other code is skipped, and slices after it are decoded into
        // the same picture.
        if (code != kPictureStartCode && code != kSequenceHeaderCode && code != kSequenceEndCode && code != kGroupCode) {
            return;
        }
        FinishSlices();
        if (!certain) return;
        mode = Mode::kSeek;
        break;
    case Mode::kHeaders: {
        if (offset - runStart > kLongestRun) return Uncertain();
        const bool read = ParseHeader(offset);
        if (!certain) return;
        mode = Mode::kSeek;
        if (!read) break;  // the header is rejected: libmpeg2 seeks the next one
        // The state transitions mpeg2_parse_header allows; any other code
        // ends the run there, and libmpeg2 seeks the next header from it.
        const bool inPicture = state == State::kPicture || state == State::kPicture2nd;
        if ((code == kPictureStartCode || code == kGroupCode) && state == State::kSequence) {
            FinishSequence(offset);
            if (!certain) return;
        } else if (code == kPictureStartCode && state == State::kGop) {
            ResetInfo();
        } else if (code == kFirstSliceCode && inPicture) {
            // A picture is decoded only from its first slice on: where that
            // is lost, or another code comes first, it is dropped whole.
            FinishPicture();
            mode = Mode::kSlices;
            return;
        } else if ((code == kUserDataCode && (state == State::kSequence || state == State::kGop || inPicture)) ||
                   (code == kExtensionCode && (state == State::kSequence || inPicture))) {
            mode = Mode::kHeaders;
            return;
        }
        break;
    }
    case Mode::kSeek:
        break;
    }
    // mpeg2_seek_header: a sequence header, or, within a sequence, a group,
    // a picture or the sequence's end; other codes are skipped.
    if (code == kSequenceHeaderCode ||
        (haveSequence && (code == kSequenceEndCode || code == kGroupCode || code == kPictureStartCode))) {
        if (code == kSequenceEndCode) {
            ShowAtEnd();
            // seek_sequence: the decoder waits for a sequence header.
            ResetInfo();
            InitState();
            haveSequence = false;
            inForceOffset = inForceSize = 0;
            return;
        }
        mode = Mode::kHeaders;
        runStart = offset;
    }
}

// Whether libmpeg2's chunk holds header[0, bytes): the header's own bytes
// and the next start code's 00 00 01. What lies beyond is left over from
// earlier headers.
bool PictureCount::Known(size_t bytes) {
    if (bytes <= headerKnown) return true;
    Uncertain();
    return false;
}

// The header just ended by the start code at nextOffset, read as
// mpeg2_parse_header's process_header does; false where libmpeg2 rejects it.
bool PictureCount::ParseHeader(int64_t nextOffset) {
    const int64_t body = nextOffset - (headerOffset + 4);
    headerKnown = size_t(std::min<int64_t>(int64_t(headerSize), body + 3));
    const uint8_t* const b = header;
    switch (headerCode) {
    case kPictureStartCode: {
        // A picture header after the first field of a field picture is
        // its second field's.
        state = state != State::kSlice1st ? State::kPicture : State::kPicture2nd;
        extensions = kPictureCodingExtension;
        if (!Known(2)) return false;
        PictureHeader picture;
        ReadPictureHeader(b, headerKnown, &picture);
        newPicture = PictureSlot();
        newPicture.type = picture.pictureCodingType;
        newMatrices = 0;
        return true;
    }
    case kExtensionCode:
        return ParseExtension(b);
    case kSequenceHeaderCode:
        return ParseSequenceHeader(b);
    case kGroupCode:
        if (!Known(2)) return false;
        if ((b[1] & 8) == 0) return false;  // the marker bit in the time code
        state = State::kGop;
        return true;
    default:  // user data
        return true;
    }
}

bool PictureCount::ParseSequenceHeader(const uint8_t* b) {
    if (!Known(7)) return false;
    SequenceHeader header;
    ReadSequenceHeader(b, headerKnown, &header);
    if ((b[6] & 0x20) == 0) return false;  // the marker bit after the bit rate
    Sequence& s = newSequence;
    s.pictureWidth = uint32_t(header.horizontalSizeValue);
    s.pictureHeight = uint32_t(header.verticalSizeValue);
    if (s.pictureWidth == 0 || s.pictureHeight == 0) return false;
    s.width = (s.pictureWidth + 15) & ~15u;
    s.height = (s.pictureHeight + 15) & ~15u;
    s.chromaWidth = s.width >> 1;
    s.chromaHeight = s.height >> 1;
    s.lowDelay = false;
    s.progressive = true;
    newSequenceOffset = headerOffset;
    extensions = kSequenceExtension;
    state = State::kSequence;
    return true;
}

// mpeg2_header_extension: an extension libmpeg2 does not expect where it
// comes is ignored.
bool PictureCount::ParseExtension(const uint8_t* b) {
    if (!Known(1)) return false;
    const int bit = 1 << (b[0] >> 4);
    if ((extensions & bit) == 0) return true;
    extensions &= ~bit;
    switch (bit) {
    case kSequenceExtension: {
        if (!Known(6)) return false;
        SequenceExtension extension;
        ReadSequenceExtension(b, headerKnown, &extension);
        if ((b[3] & 1) == 0) return false;  // the marker bit after the bit rate extension
        Sequence& s = newSequence;
        s.pictureWidth += uint32_t(extension.horizontalSizeExtension) << 12;
        s.pictureHeight += uint32_t(extension.verticalSizeExtension) << 12;
        s.width = (s.pictureWidth + 15) & ~15u;
        s.height = (s.pictureHeight + 15) & ~15u;
        s.progressive = extension.progressiveSequence;
        // An interlaced sequence's frames hold whole field macroblock rows.
        if (!s.progressive) s.height = (s.height + 31) & ~31u;
        s.lowDelay = extension.lowDelay;
        s.chromaWidth = s.width;
        s.chromaHeight = s.height;
        switch (extension.chromaFormat) {
        case 1:  // 4:2:0
            s.chromaHeight >>= 1;
            s.chromaWidth >>= 1;
            break;
        case 2:  // 4:2:2
            s.chromaWidth >>= 1;
            break;
        case 3:  // 4:4:4
            break;
        default:  // reserved
            return false;
        }
        extensions = kSequenceDisplayExtension;
        return true;
    }
    case kSequenceDisplayExtension: {
        SequenceDisplayExtension extension;
        if (!ReadSequenceDisplayExtension(b, headerKnown, &extension)) {
            Uncertain();
            return false;
        }
        // A colour description moves the marker bit by 3 bytes.
        const size_t marker = extension.colourDescription ? 5 : 2;
        return (b[marker] & 2) != 0;
    }
    case kQuantMatrixExtension:
        newMatrices |= b[0] & 0x0F;
        return true;
    case kCopyrightExtension:
        return true;
    case kPictureDisplayExtension: {
        // One offset per field shown (per frame shown, in a progressive
        // sequence), each x and y with a marker bit after it.
        int offsets = newPicture.fields;
        if (sequence.progressive) offsets >>= 1;
        if (offsets == 0) return true;
        if (!Known(size_t(4 * offsets + 2))) return false;
        for (int i = 0; i < offsets; ++i) {
            const uint32_t x = Word(b + 4 * i) >> (11 - 2 * i);
            const uint32_t y = Word(b + 4 * i + 2) >> (10 - 2 * i);
            if ((x & y & 1) == 0) return false;
        }
        return true;
    }
    case kPictureCodingExtension: {
        if (!Known(5)) return false;
        PictureCodingExtension extension;
        ReadPictureCodingExtension(b, headerKnown, &extension);
        const int structure = extension.pictureStructure;
        const bool repeatFirst = extension.repeatFirstField;
        const bool topFirst = extension.topFieldFirst;
        if (structure == 0) return false;  // reserved
        newPicture.topFirst = structure == kTopField;
        if (structure != kFramePicture) {
            newPicture.fields = 1;
        } else if (!sequence.progressive) {
            newPicture.fields = repeatFirst ? 3 : 2;
            newPicture.topFirst = topFirst;
        } else {
            // A progressive sequence's frame shown two or three times.
            newPicture.fields = repeatFirst ? (topFirst ? 6 : 4) : 2;
        }
        extensions = kPictureDisplayExtension | kCopyrightExtension | kQuantMatrixExtension;
        return true;
    }
    default:
        return true;
    }
}

// mpeg2_header_sequence_finalize, at the picture or group after the
// sequence header.
void PictureCount::FinishSequence(int64_t nextOffset) {
    // The header's quantiser matrices replace all four.
    matricesFromPictures = false;
    const bool restart = haveSequence && newSequence != sequence;
    if (restart) {
        // STATE_INVALID_END, then (invalid_end_action) STATE_SEQUENCE.
        ShowAtEnd();
        InitState();
    }
    const bool fresh = restart || !haveSequence;
    sequence = newSequence;
    haveSequence = true;
    ResetInfo();
    inForceOffset = newSequenceOffset;
    inForceSize = nextOffset + 4 - newSequenceOffset;
    if (!fresh) return;
    // The plug-in at STATE_SEQUENCE: new frame buffers, or the sequence
    // skipped where they would be too large (a full reset: libmpeg2 then
    // waits for the next sequence header).
    const uint64_t bytes = 3 * (uint64_t{sequence.width} * sequence.height +
                                2 * uint64_t{sequence.chromaWidth} * sequence.chromaHeight);
    if (bytes > frameBufferCap) {
        InitState();
        haveSequence = false;
        state = State::kInvalid;
        pictureSinceEnd = false;
        inForceOffset = inForceSize = 0;
    }
    // Both decoders get new frame buffers.
    for (int64_t& picture : contents) picture = -1;
    for (size_t i = settled; i < candidates.size(); ++i) {
        if (!candidates[i].shown) candidates[i].usable = false;
        candidates[i].clean = 7;
    }
    Settle();
}

// mpeg2_header_picture_finalize at a picture's first slice, then
// mpeg2_header_slice_start.
void PictureCount::FinishPicture() {
    const bool matricesBefore = matricesFromPictures;
    if (newMatrices != 0) matricesFromPictures = true;
    const bool oldB = codingType == kBPicture;
    codingType = newPicture.type;
    if (state == State::kPicture) {
        CheckLoneField();
        // The picture goes into the pair of slots other than the last
        // reference picture's, which it shows (a reference picture) unless
        // it is the sequence's first.
        int picture = 0, other = 0;
        if (oldB != (slot < 2)) {
            picture = 2;
        } else {
            other = 2;
        }
        slot = picture;
        newPicture.id = nextPicture++;
        slots[slot] = newPicture;
        if (!oldB) {
            frameBuffers[2] = frameBuffers[1];
            frameBuffers[1] = frameBuffers[0];
        }
        frameBuffers[0] = -1;
        ResetInfo();
        displaySlot = slot;
        bool showsOther = false;
        if (codingType != kBPicture && !sequence.lowDelay) {
            if (first) {
                displaySlot = -1;
                first = false;
            } else {
                displaySlot = other;
                displayBuffer = frameBuffers[1];
                showsOther = true;
            }
        }
        SetFrameBuffer(codingType == kBPicture);
        if (codingType == kIPicture) {
            Candidate candidate;
            candidate.entry.offset = unitStart;
            candidate.entry.count = returned;
            candidate.entry.headersOffset = unitInForceOffset;
            candidate.entry.headersSize = unitInForceSize;
            candidate.picture = newPicture.id;
            // An entered decoder would lack matrices that earlier pictures
            // loaded.
            candidate.usable = !matricesBefore;
            candidate.whole = newPicture.fields > 1;
            candidates.push_back(candidate);
            // It would not show the reference picture this one shows.
            if (showsOther) skipOwner = int(candidates.size()) - 1;
        }
        if (newPicture.fields > 1) {
            Written(frameBuffers[0], true);
            state = State::kSlice;
        } else {
            loneField = frameBuffers[0];
            state = State::kSlice1st;
        }
    } else {
        // The second field: the picture's second slot. Where it has the
        // first one's parity, the other rows stay as the buffer held them.
        newPicture.id = slots[slot].id;
        const bool whole = newPicture.fields > 1 || newPicture.topFirst != slots[slot].topFirst;
        if (whole && !candidates.empty() && candidates.back().picture == newPicture.id) {
            candidates.back().whole = true;
        }
        slot += 1;
        slots[slot] = newPicture;
        state = State::kSlice;
        loneField = -1;
        Written(frameBuffers[0], whole);
    }
}

// mpeg2_set_fbuf: the frame buffer that is neither reference; a B picture,
// or any in a low-delay sequence, is shown from it at once.
void PictureCount::SetFrameBuffer(bool bType) {
    for (int i = 0; i < 3; ++i) {
        if (frameBuffers[1] == i || frameBuffers[2] == i) continue;
        frameBuffers[0] = i;
        if (bType || sequence.lowDelay) displayBuffer = i;
        for (size_t c = settled; c < candidates.size(); ++c) {
            if (candidates[c].picture == contents[i] && !candidates[c].shown) candidates[c].usable = false;
        }
        contents[i] = slots[slot].id;
        return;
    }
}

// The picture's slices end: libmpeg2 reports STATE_SLICE where the picture
// is whole (a frame, or a second field), where it ends at a picture, a
// sequence header, a group or a sequence end; a first field ended by any
// of these but a picture is reported as STATE_INVALID.
void PictureCount::FinishSlices() {
    if (state != State::kSlice) return;
    const PictureSlot& decoded = slots[slot];
    repeatTest = RepeatsTopField(decoded.fields, decoded.topFirst);
    pictureSinceEnd = true;
    for (size_t i = settled; i < candidates.size(); ++i) candidates[i].reported = true;
    if (displayBuffer >= 0) Return(displaySlot, displayBuffer);
}

// mpeg2_header_end (a sequence end, or a sequence of another size): the
// last reference picture is shown, unless the sequence is low-delay; the
// plug-in returns it when a picture was decoded since the last end.
void PictureCount::ShowAtEnd() {
    const bool bType = codingType == kBPicture;
    const int shown = (slot >= 2) != bType ? 2 : 0;
    ResetInfo();
    if (!sequence.lowDelay) {
        displaySlot = shown;
        displayBuffer = frameBuffers[bType ? 1 : 0];
    }
    CheckLoneField();
    if (pictureSinceEnd) {
        // A decoder entered at an I picture not yet reported has decoded
        // nothing, and would return nothing here.
        for (size_t i = settled; i < candidates.size(); ++i) {
            if (!candidates[i].reported) candidates[i].usable = false;
        }
        if (displayBuffer >= 0) Return(displaySlot, displayBuffer);
    }
    pictureSinceEnd = false;
}

// mpeg2_header_state_init, as far as the count goes.
void PictureCount::InitState() {
    sequenceStart = nextPicture;
    codingType = kIPicture;
    slot = 0;
    frameBuffers[0] = 0;
    frameBuffers[1] = 1;
    frameBuffers[2] = 2;
    first = true;
}

// mpeg2_reset_info: what was to be shown is forgotten.
void PictureCount::ResetInfo() {
    displaySlot = -1;
    displayBuffer = -1;
    skipOwner = -1;
}

// The plug-in returns the picture in the frame buffer, as the picture of
// the slot (its key frame mark), and a second output when repeatTest.
void PictureCount::Return(int shownSlot, int buffer) {
    if (!certain) return;
    const int64_t picture = contents[buffer];
    const bool key = shownSlot >= 0 && slots[shownSlot].type == kIPicture;
    // A slot written before the sequence began, or before an entry's I
    // picture, holds another picture's record in a decoder entered there
    // (the end of a sequence that decoded B pictures alone, a second field
    // of another type than its first): its key mark is that record's.
    const int64_t writer = shownSlot >= 0 ? slots[shownSlot].id : -1;
    const bool stale = writer < sequenceStart;
    if (settledPicture >= 0 && (stale || writer < settledPicture)) return Uncertain();
    for (size_t i = settled; i < candidates.size(); ++i) {
        // Not the picture that a decoder entered at the candidate lacks.
        if (int(i) == skipOwner) continue;
        if (stale || writer < candidates[i].picture) candidates[i].usable = false;
    }
    for (size_t i = settled; i < candidates.size(); ++i) {
        Candidate& candidate = candidates[i];
        if (candidate.picture != picture || candidate.shown) continue;
        candidate.entry.keyCount = returned;
        candidate.shown = true;
        if (!key) candidate.usable = false;
    }
    returned += 1 + (repeatTest ? 1 : 0);
    if (skipOwner >= 0) candidates[size_t(skipOwner)].entry.count = returned;
    skipOwner = -1;
    Settle();
}

// A picture decoded into the frame buffer: where it is a lone field, the
// other field's rows keep what the buffer held, which is the same in an
// entered decoder only where a whole picture was decoded into it since the
// entry.
void PictureCount::Written(int buffer, bool whole) {
    for (size_t i = settled; i < candidates.size(); ++i) {
        Candidate& candidate = candidates[i];
        if (whole) {
            candidate.clean |= 1 << buffer;
        } else if ((candidate.clean & (1 << buffer)) == 0) {
            candidate.usable = false;
        }
    }
    Settle();
}

// A first field that no second field followed.
void PictureCount::CheckLoneField() {
    if (loneField >= 0) Written(loneField, false);
    loneField = -1;
}

void PictureCount::Settle() {
    for (; settled < candidates.size(); ++settled) {
        const Candidate& candidate = candidates[settled];
        if (!candidate.usable) continue;
        if (!candidate.shown || (candidate.clean != 7 && !ended)) return;
        // A lone field leaves the other field's rows as the frame buffer
        // held them, which an entered decoder holds otherwise.
        if (!candidate.whole) continue;
        entries.push_back(candidate.entry);
        settledPicture = candidate.picture;
    }
}

// What follows depends on what the count does not see: it stops here (the
// pictures returned so far are Returned()), and entries whose count is
// still open are dropped.
void PictureCount::Uncertain() {
    certain = false;
    End();
}
