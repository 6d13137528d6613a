#include "decoder/frame_buffers.h"

#include <new>

namespace {

uint8_t* AllocateZeroed(size_t size) {
    void* block = AllocateZeroedBlock(size);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<uint8_t*>(block);
}

}  // namespace

void FrameBuffers::Free::operator()(void* block) const { FreeZeroedBlock(block); }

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
