#include "host/input/entry_search.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "syntax/start_code_scan.h"
#include "syntax/start_codes.h"

namespace {

constexpr size_t kChunk = size_t{1} << 20;

constexpr uint8_t kSequenceEnd[] = {0x00, 0x00, 0x01, kSequenceEndCode};

}  // namespace

bool FindEntry(InputFile& input, int64_t time, int64_t frameDuration, StreamEntry* found) {
    if (!input.Seek(0)) return false;
    constexpr size_t kHeaderBytes = PictureCount::kHeaderBytes;
    // Room for the sequence end code the host gives the decoder after the
    // input's last byte.
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk + sizeof kSequenceEnd]);
    PictureCount count;
    size_t looked = 0;  // of count.Entries()
    bool any = false;
    int64_t base = 0;   // the offset of buffer[0]
    size_t held = 0;    // bytes at buffer's start kept from the last round
    for (;;) {
        size_t size = held + input.Read(buffer.get() + held, kChunk - held);
        if (input.ReadError() != 0) return false;
        const bool ended = size < kChunk;
        if (ended) {
            std::memcpy(buffer.get() + size, kSequenceEnd, sizeof kSequenceEnd);
            size += sizeof kSequenceEnd;
        }
        const uint8_t* const begin = buffer.get();
        const uint8_t* const end = begin + size;
        // Where the next round starts: a start code's prefix may begin in
        // the last 3 bytes, and a start code needs its header bytes.
        size_t next = size > 3 ? size - 3 : 0;
        for (const uint8_t* p = begin;;) {
            uint32_t state = kFreshScan;
            p = FindStartCode(p, end, &state);
            if (!StartCodeFound(state)) break;
            const size_t after = size_t(p - begin);
            if (!ended && size - after < kHeaderBytes) {
                next = after - 4;
                break;
            }
            count.StartCode(base + int64_t(after) - 4, uint8_t(state), p,
                            std::min(kHeaderBytes, size - after));
        }
        if (ended) count.End();
        for (; looked < count.Entries().size(); ++looked) {
            const StreamEntry& entry = count.Entries()[looked];
            if (any && entry.keyCount * frameDuration > time) return true;
            *found = entry;
            any = true;
        }
        // Past what the count can follow, the last entry before it is
        // entered: the decoder makes the pictures up to the time, and the
        // host drops them.
        if (ended || !count.Certain()) return any;
        std::memmove(buffer.get(), buffer.get() + next, size - next);
        held = size - next;
        base += int64_t(next);
    }
}
