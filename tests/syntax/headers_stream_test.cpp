// The readers against libmpeg2's own reading of the same streams: every
// sequence (header and extensions), GOP and picture header of every test
// stream, in order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "syntax/headers.h"
#include "syntax/start_codes.h"
#include "tests/support/start_codes.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One text per header, in stream order within each kind; how the kinds interleave is not kept.
struct Headers {
    std::vector<std::string> sequences, gops, pictures;
};

// What both readings are put as, in libmpeg2's units.
struct SequenceLine {
    int width = 0, height = 0, displayWidth = 0, displayHeight = 0;
    int64_t byteRate = 0, vbvBytes = 0;
    bool mpeg2 = false, progressive = true, lowDelay = false, constrained = false, colour = false;
    int videoFormat = 5;  // unspecified, where no display extension says
    int profileAndLevel = 0x80;
    int colourPrimaries = 0, transferCharacteristics = 0, matrixCoefficients = 0;

    // Both readings go through the same text, so equal strings mean equal fields, and a failed
    // comparison shows every value by name.
    std::string Text() const {
        std::ostringstream out;
        out << width << "x" << height << " display " << displayWidth << "x" << displayHeight << " bytes/s "
            << byteRate << " vbv " << vbvBytes << " mpeg2 " << mpeg2 << " progressive " << progressive
            << " low delay " << lowDelay << " constrained " << constrained << " profile " << profileAndLevel
            << " format " << videoFormat << " colour " << colour << " " << colourPrimaries << ","
            << transferCharacteristics << "," << matrixCoefficients;
        return out.str();
    }
};

std::string GopText(int hours, int minutes, int seconds, int pictures, bool drop, bool closed, bool broken) {
    std::ostringstream out;
    out << hours << ":" << minutes << ":" << seconds << "." << pictures << " drop " << drop << " closed "
        << closed << " broken " << broken;
    return out.str();
}

std::string PictureText(int temporalReference, int type, int fields, bool topFieldFirst, bool progressive) {
    std::ostringstream out;
    out << "temporal " << temporalReference << " type " << type << " fields " << fields << " tff "
        << topFieldFirst << " progressive " << progressive;
    return out.str();
}

Headers ReadWithLibmpeg2(const Bytes& stream) {
    Headers headers;
    mpeg2dec_t* decoder = OpenLibmpeg2();
    mpeg2_skip(decoder, 1);  // the headers are all this reads
    const mpeg2_info_t* info = mpeg2_info(decoder);
    // The whole stream is handed over at once, so the first STATE_BUFFER, the call for more data,
    // means that it is used up. The casts are there because the interface takes non-const
    // pointers, so `stream` must outlive the loop.
    mpeg2_buffer(decoder, const_cast<uint8_t*>(stream.data()), const_cast<uint8_t*>(stream.data() + stream.size()));
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder);
        if (state == STATE_BUFFER) break;
        // A repeated sequence header has a state of its own and must count too, since the readers'
        // side writes a line for every sequence header.
        if (state == STATE_SEQUENCE || state == STATE_SEQUENCE_REPEATED || state == STATE_SEQUENCE_MODIFIED) {
            const mpeg2_sequence_t& s = *info->sequence;
            SequenceLine line;
            line.width = int(s.picture_width);
            line.height = int(s.picture_height);
            line.displayWidth = int(s.display_width);
            line.displayHeight = int(s.display_height);
            line.byteRate = s.byte_rate;
            line.vbvBytes = s.vbv_buffer_size;
            line.mpeg2 = (s.flags & SEQ_FLAG_MPEG2) != 0;
            line.progressive = (s.flags & SEQ_FLAG_PROGRESSIVE_SEQUENCE) != 0;
            line.lowDelay = (s.flags & SEQ_FLAG_LOW_DELAY) != 0;
            line.constrained = (s.flags & SEQ_FLAG_CONSTRAINED_PARAMETERS) != 0;
            line.colour = (s.flags & SEQ_FLAG_COLOUR_DESCRIPTION) != 0;
            // The format is kept in the flags' bits 7 to 5: 0xA0 >> 5 is 5, unspecified, the
            // default of SequenceLine.
            line.videoFormat = int(s.flags & SEQ_MASK_VIDEO_FORMAT) >> 5;
            line.profileAndLevel = int(s.profile_level_id);
            line.colourPrimaries = s.colour_primaries;
            line.transferCharacteristics = s.transfer_characteristics;
            line.matrixCoefficients = s.matrix_coefficients;
            headers.sequences.push_back(line.Text());
        } else if (state == STATE_GOP) {
            const mpeg2_gop_t& g = *info->gop;
            headers.gops.push_back(GopText(g.hours, g.minutes, g.seconds, g.pictures,
                                           (g.flags & GOP_FLAG_DROP_FRAME) != 0, (g.flags & GOP_FLAG_CLOSED_GOP) != 0,
                                           (g.flags & GOP_FLAG_BROKEN_LINK) != 0));
        } else if (state == STATE_PICTURE || state == STATE_PICTURE_2ND) {
            // The second field of a frame has its own picture header, and so its own line in the
            // same list.
            const mpeg2_picture_t& p = state == STATE_PICTURE ? *info->current_picture : *info->current_picture_2nd;
            headers.pictures.push_back(PictureText(int(p.temporal_reference), int(p.flags & PIC_MASK_CODING_TYPE),
                                                   int(p.nb_fields), (p.flags & PIC_FLAG_TOP_FIELD_FIRST) != 0,
                                                   (p.flags & PIC_FLAG_PROGRESSIVE_FRAME) != 0));
        }
    }
    mpeg2_close(decoder);
    return headers;
}

// The same from the readers, with libmpeg2's rules for what it derives:
// sizes and rates in its units, the field count of a frame.
Headers ReadWithTheReaders(const Bytes& stream) {
    // Walks the start codes with at most one header open, a sequence or a picture. Extensions fill
    // in the open header, and the next code that is neither an extension nor user data closes it
    // and writes its line. Writing has to wait that long because extensions change values already
    // read.
    Headers headers;
    bool sequenceOpen = false, pictureOpen = false;
    SequenceLine sequence;
    bool progressiveSequence = true;
    PictureHeader picture;
    PictureCodingExtension coding;
    // `coding` is not cleared between pictures, so without this flag a picture lacking the
    // extension would be described by an earlier one's.
    bool coded = false;  // picture has a coding extension
    const auto closePicture = [&] {
        if (!pictureOpen) return;
        pictureOpen = false;
        if (!coded) {  // MPEG-1: a progressive frame, two fields
            headers.pictures.push_back(
                PictureText(picture.temporalReference, picture.pictureCodingType, 2, false, true));
            return;
        }
        const int structure = coding.pictureStructure;
        const bool rff = coding.repeatFirstField;
        // A field picture counts 1. In an interlaced sequence a frame counts 2, or 3 with its
        // first field repeated. In a progressive one the whole frame is repeated: 4 fields for
        // twice, 6 for three times when topFieldFirst is set too.
        const int fields = structure != kFramePicture ? 1
                           : !progressiveSequence     ? (rff ? 3 : 2)
                                                      : (rff ? (coding.topFieldFirst ? 6 : 4) : 2);
        // In a progressive sequence the flag only tells how often the frame repeats, so it is no
        // field order there and the result is false.
        const bool topFieldFirst = structure == kTopField || (structure == kFramePicture && !progressiveSequence &&
                                                              coding.topFieldFirst);
        headers.pictures.push_back(PictureText(picture.temporalReference, picture.pictureCodingType, fields,
                                               topFieldFirst, coding.progressiveFrame));
    };
    for (const StartCodeAt& at : StartCodes(stream)) {
        const uint8_t* body = stream.data() + at.offset + 4;
        const size_t size = stream.size() - at.offset - 4;
        const uint8_t code = at.code;
        if (code == kExtensionCode) {
            SequenceExtension extension;
            SequenceDisplayExtension display;
            if (sequenceOpen && ReadSequenceExtension(body, size, &extension)) {
                // The extension's bits go above the header's 12: an extension of 1 and a value of
                // 16 make 4096 + 16 = 4112.
                sequence.width |= extension.horizontalSizeExtension << 12;
                sequence.height |= extension.verticalSizeExtension << 12;
                // The display size was copied from the header before the upper bits were known, so
                // it is set again; a display extension after this one can still replace it.
                sequence.displayWidth = sequence.width;
                sequence.displayHeight = sequence.height;
                // The header holds the low 18 bits of the rate, so an extension of 1 adds 262144 *
                // 50 = 13107200 bytes/s. The 64-bit type is needed, as the largest 12-bit
                // extension would overflow 32 bits.
                sequence.byteRate += (int64_t{extension.bitRateExtension} << 18) * 50;
                // The header's 10 bits count units of 2^11 bytes, so the extension's bits start at
                // 10 + 11 = 21.
                sequence.vbvBytes += int64_t{extension.vbvBufferSizeExtension} << 21;
                sequence.mpeg2 = true;
                sequence.progressive = extension.progressiveSequence;
                sequence.lowDelay = extension.lowDelay;
                sequence.profileAndLevel = extension.profileAndLevelIndication;
            } else if (sequenceOpen && ReadSequenceDisplayExtension(body, size, &display)) {
                sequence.videoFormat = display.videoFormat;
                sequence.colour = display.colourDescription;
                sequence.colourPrimaries = display.colourPrimaries;
                sequence.transferCharacteristics = display.transferCharacteristics;
                sequence.matrixCoefficients = display.matrixCoefficients;
                // A zero size leaves the coded size in place, each direction by itself.
                if (display.displayHorizontalSize != 0) sequence.displayWidth = display.displayHorizontalSize;
                if (display.displayVerticalSize != 0) sequence.displayHeight = display.displayVerticalSize;
            } else if (pictureOpen && ReadPictureCodingExtension(body, size, &coding)) {
                coded = true;
            }
            continue;
        }
        // User data closes nothing, so an extension after it still reaches the open header.
        if (code == kUserDataCode) continue;
        // Must come before the reads below, which overwrite `picture`.
        closePicture();
        if (sequenceOpen) {
            sequenceOpen = false;
            // Taken over only now, when the extensions have been read; pictures from here on are
            // counted by it until the next sequence closes.
            progressiveSequence = sequence.progressive;
            // All ones: MPEG-1's variable rate, which libmpeg2 reports as 0.
            if (!sequence.mpeg2 && sequence.byteRate == 50 * 0x3FFFF) sequence.byteRate = 0;
            headers.sequences.push_back(sequence.Text());
        }
        SequenceHeader header;
        GroupHeader group;
        if (code == kSequenceHeaderCode && ReadSequenceHeader(body, size, &header)) {
            EXPECT_NE(header.size, 0u) << "a whole sequence header at " << at.offset;
            sequenceOpen = true;
            // Starts from the defaults, so that nothing of the sequence before, such as its mpeg2
            // mark or colour description, carries over.
            sequence = SequenceLine();
            sequence.width = sequence.displayWidth = header.horizontalSizeValue;
            sequence.height = sequence.displayHeight = header.verticalSizeValue;
            // The rate is in units of 400 bits/s, or 50 bytes/s: 10000 means 500000 bytes/s.
            sequence.byteRate = int64_t{header.bitRateValue} * 50;
            // In units of 16 Kibit, or 2048 bytes: 112 means 229376 bytes.
            sequence.vbvBytes = int64_t{header.vbvBufferSizeValue} << 11;
            sequence.constrained = header.constrainedParametersFlag;
        } else if (code == kGroupCode && ReadGroupHeader(body, size, &group)) {
            headers.gops.push_back(GopText(group.timeCodeHours, group.timeCodeMinutes, group.timeCodeSeconds,
                                           group.timeCodePictures, group.dropFrameFlag, group.closedGop,
                                           group.brokenLink));
        } else if (code == kPictureStartCode && ReadPictureHeader(body, size, &picture)) {
            pictureOpen = true;
            coded = false;
        }
    }
    // A picture header with no closing code after it is still open here; its line is written now.
    closePicture();
    return headers;
}

TEST(Headers, ReadAsLibmpeg2ReadsThemInEveryTestStream) {
    PrepareLibmpeg2();
    for (const std::string& path : ElementaryStreams()) {
        SCOPED_TRACE(path);
        const Bytes stream = ReadFile(path);
        const Headers expected = ReadWithLibmpeg2(stream);
        const Headers read = ReadWithTheReaders(stream);
        // Two empty readings would agree with each other, so at least one picture is demanded of
        // every stream.
        EXPECT_FALSE(expected.pictures.empty());
        EXPECT_EQ(read.sequences, expected.sequences);
        EXPECT_EQ(read.gops, expected.gops);
        EXPECT_EQ(read.pictures, expected.pictures);
    }
}

}  // namespace
