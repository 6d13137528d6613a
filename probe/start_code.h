// The start code scan lives in the syntax module; the picture count's entry
// search still includes it from here until it moves onto that module's
// readers, and this header goes with it.
#ifndef MPEGVIDEO_PROBE_START_CODE_H
#define MPEGVIDEO_PROBE_START_CODE_H

#include "syntax/start_code_scan.h"

#endif
