#include "decoder/library_setup.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "decoder/libmpeg2.h"

namespace {

constexpr std::uintptr_t kAlignment = 64;

// libmpeg2 frees every block, hooked or not, with free() on the pointer
// stored just below the block, so a hooked block is laid out the same way.
void* AllocateZeroedPictureBuffer(unsigned size, mpeg2_alloc_t reason) {
    if (reason != MPEG2_ALLOC_YUV || size == 0) return nullptr;
    void* raw = std::malloc(size_t{size} + kAlignment - 1 + sizeof(void*));
    if (raw == nullptr) return nullptr;
    auto address = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + kAlignment - 1;
    address &= ~(kAlignment - 1);
    void* block = reinterpret_cast<void*>(address);
    static_cast<void**>(block)[-1] = raw;
    std::memset(block, 0, size);
    return block;
}

}  // namespace

void PrepareLibmpeg2() {
    static std::once_flag once;
    std::call_once(once, [] {
        mpeg2_malloc_hooks(AllocateZeroedPictureBuffer, nullptr);
        mpeg2_accel(MPEG2_ACCEL_DETECT);
    });
}
