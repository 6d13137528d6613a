/*
 * Joins the thread clock's seconds and nanoseconds into one double; failure gives -1.
 */
#include "decoder/bands/thread_cpu_time.h"

#ifndef _WIN32
#include <time.h>
#endif

double ThreadCpuSeconds() {
#ifdef _WIN32
    return -1;
#else
    timespec now;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
#endif
}
