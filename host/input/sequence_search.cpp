#include "host/input/sequence_search.h"

namespace {

// The traits need the headers up to the first picture's data; a stream
// that has none this far after its sequence header is decoded on what is
// known.
constexpr size_t kTraitBytes = 65536;
constexpr size_t kRescanBytes = 4096;

}  // namespace

bool FindFirstSequence(InputReader& reader, Lead* lead) {
    // The bytes of lead->packets, from the first one on.
    std::vector<uint8_t> held;
    size_t header = 0;  // its offset in held, once found
    bool found = false;
    size_t scanned = 0;
    InputPacket packet;
    while (reader.Next(&packet)) {
        held.insert(held.end(), packet.bytes.begin(), packet.bytes.end());
        lead->packets.push_back(std::move(packet));
        if (!found) {
            // A start code can straddle packets: look again at the last 3 bytes.
            const size_t from = scanned > 3 ? scanned - 3 : 0;
            header = FindSequenceHeader(held.data(), held.size(), from);
            found = header < held.size();
            scanned = held.size();
            // Drop the packets that end before the header (or before the last 3 bytes).
            const size_t keepFrom = found ? header : (held.size() > 3 ? held.size() - 3 : 0);
            size_t dropped = 0;
            while (!lead->packets.empty() && dropped + lead->packets.front().bytes.size() <= keepFrom) {
                dropped += lead->packets.front().bytes.size();
                lead->packets.pop_front();
            }
            held.erase(held.begin(), held.begin() + dropped);
            header -= found ? dropped : 0;
            scanned -= dropped;
            if (!found) continue;
            scanned = 0;
        }
        if (held.size() - header < scanned + kRescanBytes && held.size() - header < kTraitBytes) {
            continue;
        }
        scanned = held.size() - header;
        lead->traits = ScanSequence(held.data() + header, held.size() - header);
        if (lead->traits.complete || scanned >= kTraitBytes) break;
    }
    if (!found) return false;
    lead->bytes.assign(held.begin() + header, held.end());
    lead->traits = ScanSequence(lead->bytes.data(), lead->bytes.size());
    return true;
}
