// The memory libmpeg2 takes while a decoder runs, made ready by the plug-in's
// own code, where running out ends in std::bad_alloc. libmpeg2 itself cannot
// survive a failed allocation: it decodes into the missing frame buffer.
#ifndef MPEGVIDEO_DECODER_LIBMPEG2_MEMORY_H
#define MPEGVIDEO_DECODER_LIBMPEG2_MEMORY_H

#include <array>

#include "decoder/libmpeg2.h"

// One per decoder: the frame buffers libmpeg2 will allocate for the current
// sequence, allocated ahead, zero-filled. libmpeg2 allocates them at the first
// picture of every sequence (and frees them itself at the sequence's end),
// so they are reserved when the sequence is announced.
class Libmpeg2Memory {
public:
    Libmpeg2Memory() = default;
    ~Libmpeg2Memory();
    Libmpeg2Memory(const Libmpeg2Memory&) = delete;
    Libmpeg2Memory& operator=(const Libmpeg2Memory&) = delete;

    // Makes ready the nine blocks (three frame buffers of Y, U and V) that
    // libmpeg2 allocates for `sequence`, unless they are ready already.
    // Throws std::bad_alloc, holding none, when they cannot all be had.
    void ReserveFrameBuffers(const mpeg2_sequence_t& sequence);

    // Frees the blocks libmpeg2 has not taken.
    void Release();

    // While it lives, libmpeg2's allocations on this thread are served from
    // `memory`, and a failed one (only libmpeg2's decoder and its chunk
    // buffer come straight from the heap) is recorded.
    class Use {
    public:
        explicit Use(Libmpeg2Memory& memory);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        bool AllocationFailed() const { return memory.allocationFailed; }

    private:
        Libmpeg2Memory& memory;
        Libmpeg2Memory* outer;
    };

    // libmpeg2's allocation hook for the whole process: a reserved block of
    // the decoder in use on this thread, else a zero-filled block from the
    // heap (libmpeg2 driven directly, as the tests do, gets only those).
    static void* Allocate(unsigned size, mpeg2_alloc_t reason);

private:
    struct Block {
        void* address = nullptr;
        unsigned size = 0;
    };

    void* Take(unsigned size);

    std::array<Block, 9> reserved{};
    bool allocationFailed = false;
};

#endif
