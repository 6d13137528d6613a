#include "decoder/libmpeg2_memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t kAlignment = 64;

// Every block libmpeg2 gets starts zeroed: the frame buffers, which pictures
// that refer to missing ones are predicted from, and the buffer a slice is
// copied into, which the bit reader of a truncated slice reads beyond the
// copied bytes. Either would otherwise put old heap contents into pictures.
//
// libmpeg2 frees every block, hooked or not, with free() on the pointer
// stored just below the block, so a block is laid out the same way. calloc
// rather than malloc and memset: large blocks come zeroed from the system and
// take memory only where pictures are actually decoded.
void* AllocateZeroedBlock(unsigned size) {
    if (size == 0) return nullptr;
    void* raw = std::calloc(1, size_t{size} + kAlignment - 1 + sizeof(void*));
    if (raw == nullptr) return nullptr;
    auto address = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlignment - 1;
    address &= ~(kAlignment - 1);
    void* block = reinterpret_cast<void*>(address);
    static_cast<void**>(block)[-1] = raw;
    return block;
}

void FreeZeroedBlock(void* block) {
    if (block != nullptr) std::free(static_cast<void**>(block)[-1]);
}

thread_local Libmpeg2Memory* inUse = nullptr;

}  // namespace

Libmpeg2Memory::~Libmpeg2Memory() { Release(); }

void Libmpeg2Memory::Release() {
    for (Block& block : reserved) {
        FreeZeroedBlock(block.address);
        block = Block{};
    }
}

void Libmpeg2Memory::ReserveFrameBuffers(const mpeg2_sequence_t& sequence) {
    const unsigned luma = sequence.width * sequence.height;
    const unsigned chroma = sequence.chroma_width * sequence.chroma_height;
    const unsigned sizes[3] = {luma, chroma, chroma};
    bool ready = true;
    for (size_t i = 0; i < reserved.size(); ++i) {
        ready = ready && reserved[i].address != nullptr && reserved[i].size == sizes[i % 3];
    }
    if (ready) return;

    Release();
    for (size_t i = 0; i < reserved.size(); ++i) {
        reserved[i] = Block{AllocateZeroedBlock(sizes[i % 3]), sizes[i % 3]};
        if (reserved[i].address == nullptr) {
            Release();
            throw std::bad_alloc();
        }
    }
}

void* Libmpeg2Memory::Take(unsigned size) {
    for (Block& block : reserved) {
        if (block.address != nullptr && block.size == size) {
            void* taken = block.address;
            block = Block{};
            return taken;
        }
    }
    return nullptr;
}

Libmpeg2Memory::Use::Use(Libmpeg2Memory& memory) : memory(memory), outer(inUse) {
    memory.allocationFailed = false;
    inUse = &memory;
}

Libmpeg2Memory::Use::~Use() { inUse = outer; }

void* Libmpeg2Memory::Allocate(unsigned size, mpeg2_alloc_t reason) {
    Libmpeg2Memory* memory = inUse;
    if (memory != nullptr && reason == MPEG2_ALLOC_YUV) {
        if (void* block = memory->Take(size)) return block;
    }
    void* block = AllocateZeroedBlock(size);
    if (block == nullptr && size != 0 && memory != nullptr) memory->allocationFailed = true;
    return block;
}
