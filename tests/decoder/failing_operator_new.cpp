/*
 * Global operator new runs on malloc and counts allocations down to the one that throws; the count
 * then stands at -1, disarmed.
 */
#include "tests/decoder/failing_operator_new.h"

#include <cstdlib>
#include <new>

long allocationsBeforeFailure = -1;

void* operator new(size_t size) {
    if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, size_t) noexcept { std::free(block); }
