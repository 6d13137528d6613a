// The CPU time of the calling thread, to tell a band that ran from one kept
// waiting for a core.
#ifndef MPEGVIDEO_DECODER_BANDS_THREAD_CPU_TIME_H
#define MPEGVIDEO_DECODER_BANDS_THREAD_CPU_TIME_H

// Seconds, or a negative number where the platform keeps no clock fine
// enough to time a band with (Windows counts thread time in scheduler ticks).
double ThreadCpuSeconds();

#endif
