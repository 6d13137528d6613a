// The cores this process may run on (its CPU affinity), at least 1: work
// beside the decoder's pays only where there are cores for it.
#ifndef MPEGVIDEO_HOST_USABLE_CORES_H
#define MPEGVIDEO_HOST_USABLE_CORES_H

int UsableCores();

#endif
