// A decoder session driven by the input, through the plug-in's table.
//
// Input: a 16-bit little-endian count K of control bytes, K control bytes,
// then the stream bytes. Each control byte c:
//   c & 3 == 0 or 1: push the next kChunkSizes[(c >> 2) & 15] stream bytes,
//                    with a time code when c & 1;
//   c & 3 == 2:      GetFrame once, or until null when c & 4;
//   c & 3 == 3:      by (c >> 2) & 3: ResetDecoder; DestroyDecoder and a new
//                    decoder configured by c >> 4 (8 times at most: making a
//                    decoder costs far more than the rest); GetFrame until
//                    null (twice).
// Stream bytes left after the controls go in 4096-byte samples, then a
// sequence end code; every picture returned is read in full.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <mpegvideo/decoder_info.h>

namespace {

constexpr size_t kChunkSizes[16] = {1,    2,    3,    7,    16,    64,     188,    500,
                                    1000, 2048, 4096, 8192, 16384, 65536, 200000, 1 << 20};

// Reads every byte a host may read of the picture, row by row; memcpy has
// the sanitizer check each row whole, without a coverage probe per byte.
void ReadPicture(const DecodedFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) __builtin_trap();
    if (frame.widthY != frame.width || frame.widthU != (frame.width + 1) / 2 ||
        frame.widthV != frame.widthU) {
        __builtin_trap();
    }
    static std::vector<uint8_t> row;
    row.resize(size_t(frame.width));
    const int chromaRows = (frame.height + 1) / 2;
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(row.data(), frame.planeY + size_t(y) * frame.widthY, size_t(frame.width));
    }
    for (const uint8_t* plane : {frame.planeU, frame.planeV}) {
        for (int y = 0; y < chromaRows; ++y) {
            std::memcpy(row.data(), plane + size_t(y) * frame.widthU, size_t(frame.widthU));
        }
    }
}

DecoderConfig ConfigFor(int choice) {
    static const double kRates[4] = {25.0, 30000.0 / 1001, 0.0, -1.0};
    DecoderConfig config;
    std::memset(&config, 0, sizeof config);
    config.kind = 2;
    config.videoFormat.width = (choice & 4) ? 720 : 0;
    config.videoFormat.height = (choice & 8) ? 576 : 0;
    config.videoFormat.frameRate = kRates[choice & 3];
    return config;
}

class Session {
public:
    explicit Session(const DecoderInfo& table) : table(table) { Create(0); }
    ~Session() { table.destroyDecoder(decoder); }

    void Create(int choice) {
        table.destroyDecoder(decoder);
        const DecoderConfig config = ConfigFor(choice);
        decoder = table.createDecoder(&config, 0);
    }

    void Push(const uint8_t* bytes, size_t count, int64_t timeCode) {
        // An exact-size copy, so that any read past the host's buffer is caught.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[count == 0 ? 1 : count]);
        if (count > 0) std::memcpy(copy.get(), bytes, count);
        MediaSample sample;
        std::memset(&sample, 0, sizeof sample);
        sample.data = copy.get();
        sample.length = int32_t(count);
        sample.timeCode = timeCode;
        table.putData(decoder, &sample);
    }

    bool TakeOne() {
        const DecodedFrame* frame = table.getFrame(decoder);
        if (frame != nullptr) ReadPicture(*frame);
        return frame != nullptr;
    }
    void TakeAll() {
        while (TakeOne()) {
        }
    }
    void Reset() { table.resetDecoder(decoder); }

private:
    const DecoderInfo& table;
    DecoderHandle decoder = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t controls = data[0] | size_t(data[1]) << 8;
    if (controls > size - 2) controls = size - 2;
    const uint8_t* control = data + 2;
    const uint8_t* stream = control + controls;
    const uint8_t* const end = data + size;

    Session session(GetDecoderInfoArray()[0]);
    int64_t chunk = 0;
    int creations = 0;
    for (size_t i = 0; i < controls; ++i) {
        const uint8_t c = control[i];
        switch (c & 3) {
        case 0:
        case 1: {
            const size_t count = std::min<size_t>(kChunkSizes[(c >> 2) & 15], end - stream);
            session.Push(stream, count, (c & 1) ? chunk * 400000 : -1);
            stream += count;
            ++chunk;
            break;
        }
        case 2:
            if (c & 4) session.TakeAll();
            else session.TakeOne();
            break;
        default:
            switch ((c >> 2) & 3) {
            case 0: session.Reset(); break;
            case 1:
                if (++creations <= 8) session.Create(c >> 4);
                break;
            default: session.TakeAll(); break;
            }
        }
    }
    while (stream < end) {
        const size_t count = std::min<size_t>(4096, end - stream);
        session.Push(stream, count, -1);
        stream += count;
        session.TakeAll();
    }
    static const uint8_t kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};
    session.Push(kSequenceEnd, 4, -1);
    session.TakeAll();
    return 0;
}
