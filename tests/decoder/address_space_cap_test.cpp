// Running out of memory anywhere in a decoder's life ends in std::bad_alloc
// from the decoder, which stays consistent and destroyable; libmpeg2 never
// sees a failed allocation. Each case runs in a child process whose address
// space is capped (Linux only).
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The heap in use, large blocks included.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t AddressSpaceInUse() {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    if (statm != nullptr) std::fclose(statm);
    return size_t(pages) * 4096;
}

void CapAddressSpace(rlim_t bytes) {
    const struct rlimit limit = {bytes, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::abort();
}

// Runs in a child process. Decoders are made and fed `stream`, one after
// the other and all kept, until one of them throws std::bad_alloc; then all
// are destroyed, and every byte they took must be back. Repeated with the
// cap a little higher each time, so that the failure lands on each of the
// decoder's allocations in turn: its buffers, libmpeg2's decoder, its chunk
// buffer, the frame buffers.
void ExhaustWithDecoders(const Bytes& stream, int width, int height, size_t headroom) {
    const size_t heapBefore = HeapInUse();
    const rlim_t base = AddressSpaceInUse() + headroom;
    size_t lastCount = 0;
    for (rlim_t step = 0; step < 24; ++step) {
        CapAddressSpace(base + step * (128 << 10));
        std::vector<std::unique_ptr<MpegDecoder>> decoders;
        decoders.reserve(4096);
        bool exhausted = false;
        while (!exhausted && decoders.size() < 4096) {
            try {
                decoders.push_back(std::make_unique<MpegDecoder>(MakeConfig(width, height, 25)));
                MpegDecoder& decoder = *decoders.back();
                decoder.AddData(stream.data(), int32_t(stream.size()), 0);
                while (decoder.GetNextFrame() != nullptr) {
                }
            } catch (const std::bad_alloc&) {
                exhausted = true;
            }
        }
        if (!exhausted) std::_Exit(2);
        lastCount = decoders.size();
        decoders.clear();
        CapAddressSpace(RLIM_INFINITY);
        malloc_trim(0);
        if (HeapInUse() > heapBefore + (256 << 10)) {
            std::fprintf(stderr, "leaked %zu bytes\n", HeapInUse() - heapBefore);
            std::_Exit(3);
        }
    }
    std::fprintf(stderr, "std::bad_alloc after %zu decoders of %dx%d\n", lastCount, width, height);
    std::_Exit(0);
}

class AddressSpaceCap : public testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no cap fits";
#endif
        PrepareLibmpeg2();
        testing::FLAGS_gtest_death_test_style = "threadsafe";
    }
};

TEST_F(AddressSpaceCap, ManyIdleDecoders) {
    EXPECT_EXIT(ExhaustWithDecoders(Bytes{}, 720, 576, 64 << 20), testing::ExitedWithCode(0),
                "std::bad_alloc after [0-9]+ decoders");
}

TEST_F(AddressSpaceCap, ManyHdDecoders) {
    const Bytes hd = WithSequenceSize(Fixture("tiny_ipb_64x48.m2v"), 1920, 1088);
    EXPECT_EXIT(ExhaustWithDecoders(hd, 1920, 1088, 128 << 20), testing::ExitedWithCode(0),
                "std::bad_alloc after [0-9]+ decoders of 1920x1088");
}

// One decoder, a sequence whose frame buffers (72 MiB) do not fit: the
// GetFrame that meets its header throws, and so does every later one; once
// memory is back, decoding goes on where it stopped, with every picture.
void HugeSequenceThenMemoryBack() {
    const Bytes tiny = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    const Bytes huge = WithSequenceSize(tiny, 4080, 4080);
    const size_t heapBefore = HeapInUse();
    {
        MpegDecoder decoder(MakeConfig(4080, 4080, 25));
        decoder.AddData(huge.data(), int32_t(huge.size()), 0);
        CapAddressSpace(AddressSpaceInUse() + (32 << 20));
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                decoder.GetNextFrame();
                std::_Exit(2);
            } catch (const std::bad_alloc&) {
            }
        }
        CapAddressSpace(RLIM_INFINITY);
        std::vector<Picture> pictures;
        Drain(decoder, &pictures);
        if (pictures.size() != DecodeWithLibmpeg2(tiny).size()) std::_Exit(4);
        for (const Picture& picture : pictures) {
            if (picture.width != 4080 || picture.height != 4080) std::_Exit(5);
        }
    }
    malloc_trim(0);
    if (HeapInUse() > heapBefore + (256 << 10)) std::_Exit(3);
    std::fprintf(stderr, "std::bad_alloc until memory was back\n");
    std::_Exit(0);
}

TEST_F(AddressSpaceCap, HugeSequence) {
    EXPECT_EXIT(HugeSequenceThenMemoryBack(), testing::ExitedWithCode(0),
                "std::bad_alloc until memory was back");
}

}  // namespace
