#include "decoder/frame_buffers.h"

#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif
#ifndef VALGRIND_MAKE_MEM_NOACCESS
#define VALGRIND_MAKE_MEM_NOACCESS(address, size) ((void)(address), (void)(size))
#define VALGRIND_MAKE_MEM_DEFINED(address, size) ((void)(address), (void)(size))
#endif

namespace {

// Before and after each plane: a row of macroblocks and a little more, zeroed.
// Should libmpeg2 ever reach a little beyond a plane, it meets bytes of the
// plane's own block, not the heap's bookkeeping. AddressSanitizer and
// valgrind are told the margins are not to be touched, so that they still
// report any access to them where it happens.
size_t MarginFor(size_t width) { return ((16 * width + 64) + 63) & ~size_t{63}; }

void Forbid(uint8_t* bytes, size_t size) {
    ASAN_POISON_MEMORY_REGION(bytes, size);
    VALGRIND_MAKE_MEM_NOACCESS(bytes, size);
}

void Allow(uint8_t* bytes, size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(bytes, size);
    VALGRIND_MAKE_MEM_DEFINED(bytes, size);
}

}  // namespace

void FrameBuffers::Free::operator()(void* block) const { FreeZeroedBlock(block); }

uint64_t FrameBuffers::BytesFor(const mpeg2_sequence_t& sequence) {
    const uint64_t luma = uint64_t{sequence.width} * sequence.height;
    const uint64_t chroma = uint64_t{sequence.chroma_width} * sequence.chroma_height;
    return kFrames * (luma + 2 * chroma);
}

void FrameBuffers::Allocate(const mpeg2_sequence_t& sequence) {
    Release();
    const size_t widths[3] = {sequence.width, sequence.chroma_width, sequence.chroma_width};
    const size_t heights[3] = {sequence.height, sequence.chroma_height, sequence.chroma_height};
    try {
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int plane = 0; plane < 3; ++plane) {
                Block& block = blocks[frame][plane];
                const size_t margin = MarginFor(widths[plane]);
                const size_t bytes = widths[plane] * heights[plane];
                block.bytes = margin + bytes + margin;
                block.memory.reset(static_cast<uint8_t*>(AllocateZeroedBlock(block.bytes)));
                if (!block.memory) throw std::bad_alloc();
                uint8_t* start = block.memory.get();
                Forbid(start, margin);
                Forbid(start + margin + bytes, margin);
                planes[frame][plane] = start + margin;
            }
        }
    } catch (...) {
        Release();
        throw;
    }
}

void FrameBuffers::Release() {
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int plane = 0; plane < 3; ++plane) {
            Block& block = blocks[frame][plane];
            if (block.memory) Allow(block.memory.get(), block.bytes);
            block.memory.reset();
            planes[frame][plane] = nullptr;
        }
    }
}
