#include "host/input/entry_search.h"

#include <memory>

#include "host/input/start_code_feed.h"

namespace {

constexpr size_t kChunk = size_t{1} << 20;

}  // namespace

bool FindEntry(InputFile& input, int64_t time, int64_t frameDuration, StreamEntry* found) {
    if (!input.Seek(0)) return false;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
    PictureCount count;
    StartCodeFeed feed(count);
    size_t looked = 0;  // of count.Entries()
    bool any = false;
    for (;;) {
        const size_t size = input.Read(buffer.get(), kChunk);
        if (input.ReadError() != 0) return false;
        const bool ended = size < kChunk;
        feed.Add(buffer.get(), size);
        if (ended) feed.End();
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
    }
}
