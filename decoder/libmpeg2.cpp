#include "decoder/libmpeg2.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::uintptr_t kAlignment = 64;

#ifdef MPEGVIDEO_LIBMPEG2_C_ROUTINES
constexpr uint32_t kAcceleration = 0;
#else
constexpr uint32_t kAcceleration = MPEG2_ACCEL_DETECT;
#endif

// Allocations that failed, in the whole process. (Not a thread-local flag:
// thread-local storage in a library that hosts load and unload trips up
// leak checkers.) A failure on another thread at the same moment only makes
// mpeg2_init count as failed too, which under exhaustion it nearly is.
std::atomic<unsigned> failedAllocations{0};

void* AllocateZeroed(unsigned size, mpeg2_alloc_t) {
    if (size == 0) return nullptr;
    void* block = AllocateZeroedBlock(size);
    if (block == nullptr) ++failedAllocations;
    return block;
}

}  // namespace

// libmpeg2 frees every block, hooked or not, with free() on the pointer
// stored just below the block. calloc rather than malloc and memset: large
// blocks come zeroed from the system and take memory only where pictures are
// actually decoded.
void* AllocateZeroedBlock(size_t size) {
    void* raw = std::calloc(1, size + kAlignment - 1 + sizeof(void*));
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

void PrepareLibmpeg2() {
    static std::once_flag once;
    std::call_once(once, [] {
        mpeg2_malloc_hooks(AllocateZeroed, nullptr);
        mpeg2_accel(kAcceleration);
    });
}

mpeg2dec_t* OpenLibmpeg2() {
    PrepareLibmpeg2();
    const unsigned failuresBefore = failedAllocations.load();
    mpeg2dec_t* decoder = mpeg2_init();
    if (decoder != nullptr && failedAllocations.load() == failuresBefore) return decoder;
    // mpeg2_close frees whatever mpeg2_init did get.
    if (decoder != nullptr) mpeg2_close(decoder);
    throw std::bad_alloc();
}
