// Field pictures that libmpeg2 cannot place inside its frame buffers.
#ifndef MPEGVIDEO_DECODER_FIELD_PICTURE_GUARD_H
#define MPEGVIDEO_DECODER_FIELD_PICTURE_GUARD_H

#include "decoder/libmpeg2.h"

// libmpeg2 decodes a field picture into every other row of its frame buffers
// and takes for granted that a field holds at least one row of macroblocks.
// In a frame of 16 coded rows (an MPEG-2 progressive sequence or an MPEG-1
// sequence of at most 16 lines; neither may carry field pictures, yet both
// parse them) its row and motion-vector limits wrap around and its slices
// write and read far beyond the frame buffers. Such a picture must reach
// libmpeg2 with its slices skipped.
inline bool OverrunsFrameBuffers(const mpeg2_sequence_t& sequence, const mpeg2_picture_t& picture) {
    const bool fieldPicture = picture.nb_fields == 1;
    return fieldPicture && sequence.height < 32;
}

#endif
