#include "host/input/full_decode_count.h"

#include "host/input/coded_picture.h"

bool FullDecodeCount::Add(const InputPacket& packet, int64_t time) {
    const int64_t begin = feed.Offset();
    feed.Add(packet.bytes.data(), packet.bytes.size());
    const CodedPicture picture = ReadCodedPicture(packet.bytes.data(), packet.bytes.size());
    if (picture.IsAnchor()) lastAnchor = begin;
    if (picture.type == kIPicture && packet.timeCode >= 0) {
        keys.push_back({packet.timeCode, begin, feed.Offset()});
        past = past || packet.timeCode > time;
    }
    // The entries settle in their order: once one after the last I picture
    // up to the time is known, so are those before.
    const std::vector<StreamEntry>& entries = count.Entries();
    return count.Certain() && !(past && !entries.empty() && entries.back().offset >= keys.back().begin);
}

void FullDecodeCount::End() {
    feed.End();
    // The stream's last I or P picture is returned at its end, and what
    // follows it then depends on the picture decoded last, which an entry
    // there lacks where it leaves out the B pictures after it.
    if (!keys.empty() && keys.back().begin == lastAnchor) keys.pop_back();
}

std::vector<KeyCount> FullDecodeCount::Keys() const {
    std::vector<KeyCount> found;
    for (const StreamEntry& entry : count.Entries()) {
        for (const Key& key : keys) {
            if (entry.offset >= key.begin && entry.offset < key.end) {
                found.push_back({key.time, entry.count, entry.keyCount});
            }
        }
    }
    return found;
}
