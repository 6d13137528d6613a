// The start codes of MPEG-1 and MPEG-2 video (the xx of 00 00 01 xx) and the
// ids of the extensions that follow an extension start code.
#ifndef MPEGVIDEO_SYNTAX_START_CODES_H
#define MPEGVIDEO_SYNTAX_START_CODES_H

#include <cstdint>

constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kFirstSliceCode = 0x01;
constexpr uint8_t kLastSliceCode = 0xAF;
constexpr uint8_t kUserDataCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kSequenceErrorCode = 0xB4;
constexpr uint8_t kExtensionCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGroupCode = 0xB8;

constexpr bool IsSliceCode(uint8_t code) { return code >= kFirstSliceCode && code <= kLastSliceCode; }

// The four bits that open an extension's bytes.
constexpr int kSequenceExtensionId = 1;
constexpr int kSequenceDisplayExtensionId = 2;
constexpr int kQuantMatrixExtensionId = 3;
constexpr int kCopyrightExtensionId = 4;
constexpr int kSequenceScalableExtensionId = 5;
constexpr int kPictureDisplayExtensionId = 7;
constexpr int kPictureCodingExtensionId = 8;
constexpr int kPictureSpatialScalableExtensionId = 9;
constexpr int kPictureTemporalScalableExtensionId = 10;

#endif
