#include "decoder/frame_buffers.h"

#include <cstdlib>
#include <new>

namespace {

// libmpeg2's SIMD routines read whole aligned 16-byte words.
constexpr size_t kAlignment = 64;

// calloc rather than malloc and memset: large blocks come zeroed from the
// system and take memory only where pictures are actually decoded. The
// block's own address is kept just below the aligned one.
uint8_t* AllocateZeroed(size_t size) {
    void* raw = std::calloc(1, size + kAlignment - 1 + sizeof(void*));
    if (raw == nullptr) throw std::bad_alloc();
    auto address = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlignment - 1;
    address &= ~std::uintptr_t{kAlignment - 1};
    auto* block = reinterpret_cast<uint8_t*>(address);
    reinterpret_cast<void**>(block)[-1] = raw;
    return block;
}

}  // namespace

void FrameBuffers::Free::operator()(void* block) const {
    if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}

void FrameBuffers::Allocate(const mpeg2_sequence_t& sequence) {
    Release();
    const size_t luma = size_t{sequence.width} * sequence.height;
    const size_t chroma = size_t{sequence.chroma_width} * sequence.chroma_height;
    try {
        for (int frame = 0; frame < kFrames; ++frame) {
            for (int plane = 0; plane < 3; ++plane) {
                blocks[frame][plane].reset(AllocateZeroed(plane == 0 ? luma : chroma));
                planes[frame][plane] = blocks[frame][plane].get();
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
            blocks[frame][plane].reset();
            planes[frame][plane] = nullptr;
        }
    }
}
