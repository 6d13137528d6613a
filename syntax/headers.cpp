/*
 * Turns the bytes behind a start code into records by shifting and masking, the highest bit of a
 * byte being the first in the stream. Each reader tests the size, and an extension reader the
 * opening id, before it writes to the caller's record, so a caller can try one and go on scanning
 * when it returns false. Nothing is kept between calls: joining a sequence header with its
 * extension is left to the caller. Marker bits are skipped, not checked.
 */
#include "syntax/headers.h"

#include "syntax/start_codes.h"

namespace {

constexpr size_t kMatrixBytes = 64;

// Reads a byte, so callers test the size first, on the left of their ||.
int ExtensionId(const uint8_t* body) { return body[0] >> 4; }

bool Bit(uint8_t byte, int bit) { return ((byte >> bit) & 1) != 0; }

}  // namespace

bool ReadSequenceHeader(const uint8_t* body, size_t size, SequenceHeader* header) {
    if (size < 7) return false;
    const uint8_t* b = body;
    // Starts from the defaults, so a reused record keeps nothing of an earlier header when the
    // later fields cannot be read.
    SequenceHeader read;
    // Two 12-bit sizes share three bytes: 2D 02 40 gives 0x2D0 = 720 and 0x240 = 576.
    read.horizontalSizeValue = (b[0] << 4) | (b[1] >> 4);
    read.verticalSizeValue = ((b[1] & 0x0F) << 8) | b[2];
    read.aspectRatioInformation = b[3] >> 4;
    read.frameRateCode = b[3] & 0x0F;
    read.bitRateValue = (b[4] << 10) | (b[5] << 2) | (b[6] >> 6);
    // A marker bit, then the rest; an intra matrix, when loaded, puts the
    // non-intra flag 64 bytes on.
    const bool intra = size >= 8 && Bit(b[7], 1);
    // The intra matrix starts at bit 0 of b[7], so its coefficients straddle bytes and it ends at
    // bit 1 of b[71], leaving bit 0 there for the flag.
    const size_t nonIntraFlagAt = intra ? 7 + kMatrixBytes : 7;
    if (size > nonIntraFlagAt) {
        const bool nonIntra = Bit(b[nonIntraFlagAt], 0);
        // With both matrices this is 71 + 1 + 64 = 136; with either one alone, 72.
        const size_t whole = nonIntraFlagAt + 1 + (nonIntra ? kMatrixBytes : 0);
        if (size >= whole) {
            read.vbvBufferSizeValue = ((b[6] & 0x1F) << 5) | (b[7] >> 3);
            read.constrainedParametersFlag = Bit(b[7], 2);
            read.loadIntraQuantiserMatrix = intra;
            read.loadNonIntraQuantiserMatrix = nonIntra;
            read.size = whole;
        }
    }
    *header = read;
    // True even when the matrices are cut off; a size of 0 in the record tells the caller so.
    return true;
}

bool ReadSequenceExtension(const uint8_t* body, size_t size, SequenceExtension* extension) {
    if (size < 6 || ExtensionId(body) != kSequenceExtensionId) return false;
    const uint8_t* b = body;
    extension->profileAndLevelIndication = ((b[0] & 0x0F) << 4) | (b[1] >> 4);
    extension->progressiveSequence = Bit(b[1], 3);
    extension->chromaFormat = (b[1] >> 1) & 3;
    extension->horizontalSizeExtension = ((b[1] & 1) << 1) | (b[2] >> 7);
    extension->verticalSizeExtension = (b[2] >> 5) & 3;
    // Twelve bits, the upper part of the bit rate; the lowest bit of b[3] is a marker and is
    // shifted out.
    extension->bitRateExtension = ((b[2] & 0x1F) << 7) | (b[3] >> 1);
    extension->vbvBufferSizeExtension = b[4];
    extension->lowDelay = Bit(b[5], 7);
    extension->frameRateExtensionN = (b[5] >> 5) & 3;
    extension->frameRateExtensionD = b[5] & 0x1F;
    return true;
}

bool ReadSequenceDisplayExtension(const uint8_t* body, size_t size, SequenceDisplayExtension* extension) {
    if (size < 5 || ExtensionId(body) != kSequenceDisplayExtensionId) return false;
    const bool colour = Bit(body[0], 0);
    // The colour description adds three bytes to the five tested above; without this test the
    // reads through d could pass the end.
    if (colour && size < 8) return false;
    SequenceDisplayExtension read;
    read.videoFormat = (body[0] >> 1) & 7;
    read.colourDescription = colour;
    if (colour) {
        read.colourPrimaries = body[1];
        read.transferCharacteristics = body[2];
        read.matrixCoefficients = body[3];
    }
    // From here the layout is the same in both cases, only shifted by the three colour bytes.
    const uint8_t* d = colour ? body + 4 : body + 1;
    read.displayHorizontalSize = (d[0] << 6) | (d[1] >> 2);
    // Fourteen bits as 1 + 8 + 5, after the marker in bit 1 of d[1]: with that low bit 0, d[2] =
    // 18 and d[3] = 0, the result is 576.
    read.displayVerticalSize = ((d[1] & 0x01) << 13) | (d[2] << 5) | (d[3] >> 3);
    *extension = read;
    return true;
}

bool ReadGroupHeader(const uint8_t* body, size_t size, GroupHeader* header) {
    if (size < 4) return false;
    const uint8_t* b = body;
    header->dropFrameFlag = Bit(b[0], 7);
    header->timeCodeHours = (b[0] >> 2) & 0x1F;
    header->timeCodeMinutes = ((b[0] & 3) << 4) | (b[1] >> 4);
    // Bit 3 of b[1] is a marker between minutes and seconds, so the mask is 7.
    header->timeCodeSeconds = ((b[1] & 7) << 3) | (b[2] >> 5);
    header->timeCodePictures = ((b[2] & 0x1F) << 1) | (b[3] >> 7);
    header->closedGop = Bit(b[3], 6);
    header->brokenLink = Bit(b[3], 5);
    return true;
}

bool ReadPictureHeader(const uint8_t* body, size_t size, PictureHeader* header) {
    if (size < 2) return false;
    header->temporalReference = (body[0] << 2) | (body[1] >> 6);
    // The three bits are passed on unchecked, so callers can meet values from 0 to 7, not just the
    // named picture types.
    header->pictureCodingType = (body[1] >> 3) & 7;
    return true;
}

bool ReadPictureCodingExtension(const uint8_t* body, size_t size, PictureCodingExtension* extension) {
    if (size < 5 || ExtensionId(body) != kPictureCodingExtensionId) return false;
    const uint8_t* b = body;
    // The four codes follow the id as consecutive half bytes, which puts the first in the low half
    // of b[0] and the last in the high half of b[2].
    extension->fCode[0][0] = b[0] & 0x0F;
    extension->fCode[0][1] = b[1] >> 4;
    extension->fCode[1][0] = b[1] & 0x0F;
    extension->fCode[1][1] = b[2] >> 4;
    extension->intraDcPrecision = (b[2] >> 2) & 3;
    extension->pictureStructure = b[2] & 3;
    extension->topFieldFirst = Bit(b[3], 7);
    extension->framePredFrameDct = Bit(b[3], 6);
    extension->concealmentMotionVectors = Bit(b[3], 5);
    extension->qScaleType = Bit(b[3], 4);
    extension->intraVlcFormat = Bit(b[3], 3);
    extension->alternateScan = Bit(b[3], 2);
    extension->repeatFirstField = Bit(b[3], 1);
    extension->chroma420Type = Bit(b[3], 0);
    extension->progressiveFrame = Bit(b[4], 7);
    extension->compositeDisplayFlag = Bit(b[4], 6);
    return true;
}
