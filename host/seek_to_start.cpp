/*
 * Moves the reader, then primes the decoder with sequence headers and resets it, so that decoding
 * can resume at the pictures read next.
 */
#include "host/seek_to_start.h"

#include <cstring>
#include <vector>

namespace {

constexpr size_t kStartCodeSize = 4;

void Push(const DecoderInfo& decoder, DecoderHandle handle, const uint8_t* bytes, size_t size) {
    MediaSample sample;
    std::memset(&sample, 0, sizeof sample);
    sample.data = bytes;
    sample.length = int32_t(size);
    // No time code, as the headers hold no picture to be timed.
    sample.timeCode = -1;
    decoder.putData(handle, &sample);
    // PutData asks for GetFrame until null; the pictures are discarded.
    while (decoder.getFrame(handle) != nullptr) {
    }
}

}  // namespace

bool SeekToStart(const DecoderInfo& decoder, DecoderHandle handle, InputReader& reader, Lead& lead,
                 int64_t time, std::string* error) {
    if (!reader.Seek(time, lead.traits, error)) return false;
    std::vector<uint8_t> headers;
    if (reader.EntryHeaders(&headers)) {
        if (!headers.empty()) Push(decoder, handle, headers.data(), headers.size());
    } else {
        // With the start code after them, which makes libmpeg2 take the
        // sequence in; nothing of a picture.
        const size_t size = lead.traits.headersSize;
        if (size > 0 && size + kStartCodeSize <= lead.bytes.size()) {
            Push(decoder, handle, lead.bytes.data(), size + kStartCodeSize);
        }
    }
    // Only after the headers: the reset keeps the sequence but drops held input and restarts
    // timing.
    decoder.resetDecoder(handle);
    lead.packets.clear();
    return true;
}
