// The headers of MPEG-1 and MPEG-2 video, read from the bytes after their
// 4-byte start code (body, size). Each reader returns false, and leaves its
// record as it was, when the bytes are too few for its fields; an extension
// reader also when the bytes open another extension. Field names follow the
// syntax's own.
#ifndef MPEGVIDEO_SYNTAX_HEADERS_H
#define MPEGVIDEO_SYNTAX_HEADERS_H

#include <cstddef>
#include <cstdint>

// After kSequenceHeaderCode; needs 7 bytes, the ones up to bitRateValue.
struct SequenceHeader {
    int horizontalSizeValue = 0;
    int verticalSizeValue = 0;
    int aspectRatioInformation = 0;
    int frameRateCode = 0;
    int bitRateValue = 0;  // in units of 400 bit/s
    // The rest is read only when the bytes hold the whole header, its
    // quantiser matrices included; size says so.
    int vbvBufferSizeValue = 0;
    bool constrainedParametersFlag = false;
    bool loadIntraQuantiserMatrix = false;
    bool loadNonIntraQuantiserMatrix = false;
    size_t size = 0;  // the whole header's bytes after its start code (8, 72 or 136), else 0
};
bool ReadSequenceHeader(const uint8_t* body, size_t size, SequenceHeader* header);

// After kExtensionCode, kSequenceExtensionId; needs 6 bytes.
struct SequenceExtension {
    int profileAndLevelIndication = 0;
    bool progressiveSequence = false;
    int chromaFormat = 0;  // 1 4:2:0, 2 4:2:2, 3 4:4:4
    int horizontalSizeExtension = 0;
    int verticalSizeExtension = 0;
    int bitRateExtension = 0;
    int vbvBufferSizeExtension = 0;
    bool lowDelay = false;
    int frameRateExtensionN = 0;
    int frameRateExtensionD = 0;
};
bool ReadSequenceExtension(const uint8_t* body, size_t size, SequenceExtension* extension);

// After kExtensionCode, kSequenceDisplayExtensionId; needs 5 bytes, 8 with
// a colour description.
struct SequenceDisplayExtension {
    int videoFormat = 0;
    bool colourDescription = false;
    int colourPrimaries = 0;  // these three 0 without a colour description
    int transferCharacteristics = 0;
    int matrixCoefficients = 0;
    int displayHorizontalSize = 0;
    int displayVerticalSize = 0;
};
bool ReadSequenceDisplayExtension(const uint8_t* body, size_t size, SequenceDisplayExtension* extension);

// After kGroupCode; needs 4 bytes.
struct GroupHeader {
    bool dropFrameFlag = false;  // the time code's fields
    int timeCodeHours = 0;
    int timeCodeMinutes = 0;
    int timeCodeSeconds = 0;
    int timeCodePictures = 0;
    bool closedGop = false;
    bool brokenLink = false;
};
bool ReadGroupHeader(const uint8_t* body, size_t size, GroupHeader* header);

constexpr int kIPicture = 1;
constexpr int kPPicture = 2;
constexpr int kBPicture = 3;

// After kPictureStartCode; needs 2 bytes.
struct PictureHeader {
    int temporalReference = 0;
    int pictureCodingType = 0;  // kIPicture, kPPicture, kBPicture (MPEG-1 also 4, D pictures)
};
bool ReadPictureHeader(const uint8_t* body, size_t size, PictureHeader* header);

constexpr int kTopField = 1;
constexpr int kBottomField = 2;
constexpr int kFramePicture = 3;

// After kExtensionCode, kPictureCodingExtensionId; needs 5 bytes, the ones
// up to compositeDisplayFlag (whose fields, when set, are not read).
struct PictureCodingExtension {
    int fCode[2][2] = {};  // [forward, backward][horizontal, vertical]
    int intraDcPrecision = 0;
    int pictureStructure = 0;  // kTopField, kBottomField, kFramePicture
    bool topFieldFirst = false;
    bool framePredFrameDct = false;
    bool concealmentMotionVectors = false;
    bool qScaleType = false;
    bool intraVlcFormat = false;
    bool alternateScan = false;
    bool repeatFirstField = false;
    bool chroma420Type = false;
    bool progressiveFrame = false;
    bool compositeDisplayFlag = false;
};
bool ReadPictureCodingExtension(const uint8_t* body, size_t size, PictureCodingExtension* extension);

#endif
