// libmpeg2's header, which needs <inttypes.h> first and has no C++ guard.
#ifndef MPEGVIDEO_DECODER_LIBMPEG2_H
#define MPEGVIDEO_DECODER_LIBMPEG2_H

#include <inttypes.h>

extern "C" {
#include <mpeg2.h>
}

#endif
