/*
 * Hands the host a constant array of two descriptors that differ only in name and fourCC and share
 * the same entry points.
 */
#include <mpegvideo/decoder_info.h>

#include "plugin/entry_points.h"

namespace {

// The array bound admits four-character literals only; the fifth element, their terminating zero,
// is left out. "MP2V" gives 0x5632504D.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
           uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

// One implementation serves both formats; the all-zero record ends the array.
const DecoderInfo kDecoders[3] = {
    {u"Mpeg2 Video Decoder", FourCC("MP2V"), 2, 3, GetStreamInfo, nullptr, CreateDecoder,
     PutData, GetFrame, ResetDecoder, DestroyDecoder},
    {u"Mpeg1 Video Decoder", FourCC("MP1V"), 2, 3, GetStreamInfo, nullptr, CreateDecoder,
     PutData, GetFrame, ResetDecoder, DestroyDecoder},
    {},
};

}  // namespace

extern "C" const DecoderInfo* MPEGVIDEO_CALL GetDecoderInfoArray(void) { return kDecoders; }
