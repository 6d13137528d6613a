/*
 * Table tests for the readers of MPEG-2 sequence, group and picture headers and their extensions.
 * Each row hands a reader the bytes that follow a start code, and the record it fills is flattened
 * to text by the matching Fields overload and compared with the row's text. ExpectTable drives the
 * rows and starts each of them from the record of the table's first row, so row order matters: the
 * first must be one the reader takes. The byte arrays are packed by hand, so changing one byte can
 * move several fields.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "syntax/headers.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The left operand is taken by value, so a named array such as the seven-byte prefix stays
// unchanged when longer bodies are built from it.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Parentheses select the count-and-value constructor; braces would ask for a list of two elements.
Bytes Filled(size_t size, uint8_t byte) { return Bytes(size, byte); }

// Each record as one line, every field in the order of the syntax, so that
// a table row states all of them and a failure shows which.
std::string Fields(const SequenceHeader& h) {
    std::ostringstream out;
    // The two matrix flags print side by side, intra first, so "matrices 10" means an intra matrix
    // alone.
    out << h.horizontalSizeValue << "x" << h.verticalSizeValue << " aspect " << h.aspectRatioInformation
        << " rate " << h.frameRateCode << " bits " << h.bitRateValue << " vbv " << h.vbvBufferSizeValue
        << " constrained " << h.constrainedParametersFlag << " matrices " << h.loadIntraQuantiserMatrix
        << h.loadNonIntraQuantiserMatrix << " size " << h.size;
    return out.str();
}

std::string Fields(const SequenceExtension& e) {
    std::ostringstream out;
    out << "profile " << e.profileAndLevelIndication << " progressive " << e.progressiveSequence << " chroma "
        << e.chromaFormat << " size ext " << e.horizontalSizeExtension << "," << e.verticalSizeExtension
        << " bits ext " << e.bitRateExtension << " vbv ext " << e.vbvBufferSizeExtension << " low delay "
        << e.lowDelay << " rate ext " << e.frameRateExtensionN << "/" << e.frameRateExtensionD;
    return out.str();
}

std::string Fields(const SequenceDisplayExtension& e) {
    std::ostringstream out;
    out << "format " << e.videoFormat << " colour " << e.colourDescription << " " << e.colourPrimaries << ","
        << e.transferCharacteristics << "," << e.matrixCoefficients << " display " << e.displayHorizontalSize
        << "x" << e.displayVerticalSize;
    return out.str();
}

std::string Fields(const GroupHeader& g) {
    std::ostringstream out;
    out << "drop " << g.dropFrameFlag << " " << g.timeCodeHours << ":" << g.timeCodeMinutes << ":"
        << g.timeCodeSeconds << "." << g.timeCodePictures << " closed " << g.closedGop << " broken "
        << g.brokenLink;
    return out.str();
}

std::string Fields(const PictureHeader& p) {
    std::ostringstream out;
    out << "temporal " << p.temporalReference << " type " << p.pictureCodingType;
    return out.str();
}

std::string Fields(const PictureCodingExtension& e) {
    std::ostringstream out;
    // The four f_codes print without separators, so four values of 15 read "15151515". The ten
    // flags run together in the same way.
    out << "f " << e.fCode[0][0] << e.fCode[0][1] << e.fCode[1][0] << e.fCode[1][1] << " dc "
        << e.intraDcPrecision << " structure " << e.pictureStructure << " flags " << e.topFieldFirst
        << e.framePredFrameDct << e.concealmentMotionVectors << e.qScaleType << e.intraVlcFormat
        << e.alternateScan << e.repeatFirstField << e.chroma420Type << e.progressiveFrame
        << e.compositeDisplayFlag;
    return out.str();
}

struct Case {
    const char* name;
    Bytes body;          // the bytes after the start code
    const char* fields;  // nullptr: the reader refuses the bytes
};

// Every case of a reader's table. A refused case must leave the record as
// the table's first case (one the reader takes) wrote it.
template <typename Record>
void ExpectTable(bool (*read)(const uint8_t*, size_t, Record*), const std::vector<Case>& cases) {
    Record first;
    // The fatal assertion leaves the function if the first row is refused, so an unfilled record
    // is never compared. The table must not be empty.
    ASSERT_TRUE(read(cases[0].body.data(), cases[0].body.size(), &first));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a filled record exposes fields the reader forgets to write: the seven-byte
        // sequence header must turn the vbv value 112 back into 0.
        Record record = first;
        const bool read_ = read(c.body.data(), c.body.size(), &record);
        EXPECT_EQ(read_, c.fields != nullptr);
        // The null text is never made into a string, since only the chosen branch is evaluated.
        // This check also runs when the one above fails.
        EXPECT_EQ(Fields(record), c.fields != nullptr ? c.fields : Fields(first));
    }
}

// Through bit_rate_value, the marker bit, vbv_buffer_size_value 112, the
// constrained flag and two clear matrix flags.
const Bytes kSequenceHeaderBody = {0x2D, 0x02, 0x40, 0x23, 0x13, 0x88, 0x23, 0x84};

TEST(ReadSequenceHeader, Table) {
    // Seven bytes are the least the reader takes. They end inside vbv_buffer_size_value, so that
    // field, the flags and the size are expected as 0.
    const Bytes seven(kSequenceHeaderBody.begin(), kSequenceHeaderBody.begin() + 7);
    // The matrix flags: intra in byte 7's bit 1; non-intra in bit 0 of byte
    // 7, or of byte 71 after an intra matrix.
    const Bytes intra = seven + Bytes{0x86} + Filled(63, 0x10) + Bytes{0x10};
    // The intra matrix starts at bit 0 of byte 7, so its 64 values straddle byte boundaries and
    // end at bit 1 of byte 71. The 1 in 0x11 is then the non-intra flag, and the total is 8 + 64 +
    // 64 = 136 bytes.
    const Bytes both = seven + Bytes{0x86} + Filled(63, 0x10) + Bytes{0x11} + Filled(64, 0x10);
    // 0x85 clears the intra flag and sets the non-intra one, so this matrix begins on a byte
    // boundary and the header is 8 + 64 = 72 bytes.
    const Bytes nonIntra = seven + Bytes{0x85} + Filled(64, 0x10);
    // A header cut inside a matrix is still taken, but only up to the bit rate: with 71 of 72
    // bytes even the vbv value that was present reads 0, and so does the size.
    ExpectTable(ReadSequenceHeader, {
        {"WholeHeader", kSequenceHeaderBody,
         "720x576 aspect 2 rate 3 bits 20000 vbv 112 constrained 1 matrices 00 size 8"},
        {"SevenBytesReadUpToTheBitRate", seven,
         "720x576 aspect 2 rate 3 bits 20000 vbv 0 constrained 0 matrices 00 size 0"},
        {"SixBytes", Bytes(seven.begin(), seven.end() - 1), nullptr},
        {"None", {}, nullptr},
        {"EveryBitSet", Filled(7, 0xFF),
         "4095x4095 aspect 15 rate 15 bits 262143 vbv 0 constrained 0 matrices 00 size 0"},
        {"TrailingBytesAreNotRead", kSequenceHeaderBody + Filled(9, 0xFF),
         "720x576 aspect 2 rate 3 bits 20000 vbv 112 constrained 1 matrices 00 size 8"},
        {"IntraMatrix", intra,
         "720x576 aspect 2 rate 3 bits 20000 vbv 112 constrained 1 matrices 10 size 72"},
        {"IntraMatrixCut", Bytes(intra.begin(), intra.end() - 1),
         "720x576 aspect 2 rate 3 bits 20000 vbv 0 constrained 0 matrices 00 size 0"},
        {"BothMatrices", both,
         "720x576 aspect 2 rate 3 bits 20000 vbv 112 constrained 1 matrices 11 size 136"},
        {"BothMatricesCut", Bytes(both.begin(), both.end() - 1),
         "720x576 aspect 2 rate 3 bits 20000 vbv 0 constrained 0 matrices 00 size 0"},
        {"NonIntraMatrix", nonIntra,
         "720x576 aspect 2 rate 3 bits 20000 vbv 112 constrained 1 matrices 01 size 72"},
        {"NonIntraMatrixCut", Bytes(nonIntra.begin(), nonIntra.end() - 1),
         "720x576 aspect 2 rate 3 bits 20000 vbv 0 constrained 0 matrices 00 size 0"},
    });
}

TEST(ReadSequenceExtension, Table) {
    // The high four bits of 0x14 are the extension id 1. The profile takes the next eight bits
    // across two bytes, 4 and 8, giving 0x48 = 72.
    const Bytes extension = {0x14, 0x8A, 0xC2, 0x47, 0x05, 0xC3};
    ExpectTable(ReadSequenceExtension, {
        {"Fields", extension,
         "profile 72 progressive 1 chroma 1 size ext 1,2 bits ext 291 vbv ext 5 low delay 1 rate ext 2/3"},
        {"EveryBitSet", Bytes{0x1F} + Filled(5, 0xFF),
         "profile 255 progressive 1 chroma 3 size ext 3,3 bits ext 4095 vbv ext 255 low delay 1 rate ext 3/31"},
        {"AllClear", Bytes{0x10} + Filled(5, 0x00),
         "profile 0 progressive 0 chroma 0 size ext 0,0 bits ext 0 vbv ext 0 low delay 0 rate ext 0/0"},
        {"FiveBytes", Bytes(extension.begin(), extension.end() - 1), nullptr},
        {"DisplayExtensionId", Bytes{0x24} + Filled(5, 0xFF), nullptr},
        {"PictureCodingExtensionId", Bytes{0x84} + Filled(5, 0xFF), nullptr},
    });
}

TEST(ReadSequenceDisplayExtension, Table) {
    // 0x25 is id 2, format 2 and a set colour flag, so three colour bytes come before the sizes. A
    // marker bit separates the two 14-bit sizes.
    const Bytes colour = {0x25, 0x01, 0x06, 0x05, 0x0B, 0x42, 0x12, 0x00};
    // With the colour flag clear the sizes follow at once. The vertical size has its top bit
    // clear, hence 8191 beside 16383, and the colour fields must become 0.
    const Bytes plain = {0x2A, 0xFF, 0xFE, 0xFF, 0xF8};
    ExpectTable(ReadSequenceDisplayExtension, {
        {"ColourDescription", colour, "format 2 colour 1 1,6,5 display 720x576"},
        {"NoColourDescription", plain, "format 5 colour 0 0,0,0 display 16383x8191"},
        {"ColourDescriptionCut", Bytes(colour.begin(), colour.end() - 1), nullptr},
        // Five bytes are enough only without the colour description.
        {"ColourDescriptionInFiveBytes", Bytes(colour.begin(), colour.begin() + 5), nullptr},
        {"NoColourDescriptionCut", Bytes(plain.begin(), plain.end() - 1), nullptr},
        {"SequenceExtensionId", Bytes{0x1A} + Filled(7, 0xFF), nullptr},
    });
}

TEST(ReadGroupHeader, Table) {
    // The fields cross bytes: the last two bits of 0xDF and the first four of 0xBF form 111011, 59
    // minutes. A marker bit follows before the seconds.
    const Bytes group = {0xDF, 0xBF, 0x4E, 0xC0};
    ExpectTable(ReadGroupHeader, {
        {"Fields", group, "drop 1 23:59:58.29 closed 1 broken 0"},
        {"BrokenLinkOnly", {0x00, 0x08, 0x00, 0x20}, "drop 0 0:0:0.0 closed 0 broken 1"},
        {"ThreeBytes", Bytes(group.begin(), group.end() - 1), nullptr},
    });
}

TEST(ReadPictureHeader, Table) {
    // Ten bits of temporal reference and three of type need only two bytes: 0x80 0x48 gives
    // 1000000001 = 513, then 001.
    ExpectTable(ReadPictureHeader, {
        {"BPicture", {0xFF, 0xDF, 0xFF, 0xF8}, "temporal 1023 type 3"},
        {"IPictureInTwoBytes", {0x80, 0x48}, "temporal 513 type 1"},
        {"OneByte", {0x80}, nullptr},
    });
}

TEST(ReadPictureCodingExtension, Table) {
    // The last two bytes give flags that alternate from 0, and TheOtherFlags inverts them, so each
    // flag is seen both set and clear.
    const Bytes extension = {0x81, 0x23, 0x49, 0x55, 0x40};
    ExpectTable(ReadPictureCodingExtension, {
        {"Fields", extension, "f 1234 dc 2 structure 1 flags 0101010101"},
        {"TheOtherFlags", {0x8F, 0xFF, 0xFF, 0xAA, 0x80}, "f 15151515 dc 3 structure 3 flags 1010101010"},
        {"FourBytes", Bytes(extension.begin(), extension.end() - 1), nullptr},
        {"SequenceExtensionId", {0x11, 0x23, 0x49, 0x55, 0x40}, nullptr},
    });
}

}  // namespace
