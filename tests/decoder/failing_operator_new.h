// operator new, replaced for the whole test program so that a test can make
// one allocation fail.
#ifndef MPEGVIDEO_TESTS_DECODER_FAILING_OPERATOR_NEW_H
#define MPEGVIDEO_TESTS_DECODER_FAILING_OPERATOR_NEW_H

// The next operator new throws std::bad_alloc after this many further
// allocations have succeeded, once; -1: none fails.
extern long allocationsBeforeFailure;

#endif
