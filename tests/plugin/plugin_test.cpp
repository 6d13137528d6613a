// The built plug-in as a host sees it: loaded by path, one export, the
// descriptor table byte by byte, and decoding through the table.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <mpegvideo/decoder_info.h>

#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

#if defined(__i386__)
// The last test passes arguments as 32-bit words, reads the callee's return value through result
// and expects 0 back from each call.
extern "C" int32_t CallAndMeasureStack(const void* function, const uint32_t* args, int32_t count,
                                       uint32_t* result);
#endif

namespace {

// Loads the plug-in once for the suite, and the tests share the handle and the table. Nothing here
// closes the library, so the code behind the table's function pointers stays mapped while the
// tests run.
class Plugin : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves every undefined symbol at load, so a plug-in that lacks one fails here
        // with dlerror's text and not at some later call. RTLD_LOCAL keeps its symbols out of the
        // lookup for libraries loaded afterwards.
        library = dlopen(MPEGVIDEO_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        getArray = reinterpret_cast<GetDecoderInfoArrayFunction>(
            dlsym(library, "GetDecoderInfoArray"));
        ASSERT_NE(getArray, nullptr);
        table = getArray();
    }

    static void* library;
    static GetDecoderInfoArrayFunction getArray;
    static const DecoderInfo* table;
};

void* Plugin::library = nullptr;
GetDecoderInfoArrayFunction Plugin::getArray = nullptr;
const DecoderInfo* Plugin::table = nullptr;

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

// Reads four bytes, lowest first, whatever the alignment. The top byte is widened to unsigned
// before the shift, since a value of 0x80 or more would otherwise move into the sign bit of an
// int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Copies the pointer out of the raw record, which avoids reading bytes through a pointer of
// another type. It takes 4 or 8 bytes, as wide as a pointer in this build.
const void* PointerAt(const uint8_t* p) {
    const void* value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

TEST(PluginExports, ExactlyGetDecoderInfoArray) {
    // -D reads the dynamic symbol table and --defined-only leaves out imports, so what remains is
    // what the library exports. The quotes keep a path with spaces whole for the shell.
    FILE* nm = popen("nm -D --defined-only '" MPEGVIDEO_PLUGIN_PATH "'", "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char address[64], type[8], name[400];
        // A defined symbol's line has an address, a type letter and a name. Each width is one less
        // than its buffer, to leave room for the terminating zero.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) symbols.insert(name);
    }
    ASSERT_EQ(pclose(nm), 0);
    EXPECT_EQ(symbols, std::set<std::string>{"GetDecoderInfoArray"});
}

TEST_F(Plugin, TableIsStaticAndLaidOutForTheHost) {
    EXPECT_EQ(getArray(), table);
    EXPECT_EQ(getArray(), table);
    // The name takes 256 bytes, the three 32-bit fields after it end at 268, and seven pointers
    // follow. With 4-byte pointers that is 268 + 28 = 296; with 8-byte ones the slots are aligned
    // to 272, which gives 272 + 56 = 328.
    const size_t recordSize = sizeof(void*) == 4 ? 296 : 328;
    ASSERT_EQ(sizeof(DecoderInfo), recordSize);
    const size_t slot0 = sizeof(void*) == 4 ? 268 : 272;
    const char* names[] = {"Mpeg2 Video Decoder", "Mpeg1 Video Decoder"};
    const char* fourCCs[] = {"MP2V", "MP1V"};
    for (int index = 0; index < 2; ++index) {
        SCOPED_TRACE(names[index]);
        const uint8_t* record = Bytes(table) + index * recordSize;
        const size_t length = std::strlen(names[index]);
        // The name is 128 two-byte units, low byte first. For the 19 letters of the first name,
        // units 19 to 127 must be zero too, so the whole field is checked and not just the text up
        // to its end.
        for (size_t i = 0; i < 128; ++i) {
            const uint8_t expected = i < length ? uint8_t(names[index][i]) : 0;
            ASSERT_EQ(record[2 * i], expected) << "code unit " << i;
            ASSERT_EQ(record[2 * i + 1], 0) << "code unit " << i;
        }
        EXPECT_EQ(std::memcmp(record + 256, fourCCs[index], 4), 0);
        EXPECT_EQ(Le32(record + 260), 2u);
        EXPECT_EQ(Le32(record + 264), 3u);
        for (int slot = 0; slot < 7; ++slot) {
            const void* entry = PointerAt(record + slot0 + slot * sizeof(void*));
            // Slot 1 is the one entry that must be null; a host has to find the other six filled.
            if (slot == 1) {
                EXPECT_EQ(entry, nullptr);
            } else {
                EXPECT_NE(entry, nullptr) << "slot " << slot;
            }
            // Both decoders share one implementation.
            EXPECT_EQ(entry, PointerAt(Bytes(table) + slot0 + slot * sizeof(void*)));
        }
    }
    // The record after the two decoders is all zero. A host that walks the table until fourCC is
    // 0, as c_host.c does, stops there.
    const uint8_t* terminator = Bytes(table) + 2 * recordSize;
    for (size_t i = 0; i < recordSize; ++i) ASSERT_EQ(terminator[i], 0) << "byte " << i;
}

// The sample only points at the bytes, so the vector must outlive it. Length covers the whole
// vector; a test that sets an offset afterwards leaves length as it is.
MediaSample SampleOf(const std::vector<uint8_t>& bytes, int64_t timeCode = -1) {
    MediaSample sample{};
    sample.data = bytes.data();
    sample.length = int32_t(bytes.size());
    sample.offset = 0;
    sample.timeCode = timeCode;
    return sample;
}

TEST_F(Plugin, NullArgumentsGiveQuietResults) {
    const DecoderInfo& decoder = table[0];
    const std::vector<uint8_t> header = Fixture("tiny_ipb_64x48.m2v");
    const MediaSample sample = SampleOf(header);
    StreamInfo info;
    // A fill that no real result would match: if a call with a null argument writes even one
    // field, the comparison with the copy shows it.
    std::memset(&info, 0xAB, sizeof info);
    const StreamInfo untouched = info;
    int32_t bitRate = 12345;

    // The probe prints a line for each header it reads, so empty output shows that neither call
    // got as far as reading one.
    testing::internal::CaptureStdout();
    decoder.getStreamInfo(nullptr, 0, &info, &bitRate, 0);
    decoder.getStreamInfo(&sample, 0, nullptr, &bitRate, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0);
    EXPECT_EQ(bitRate, 12345);

    EXPECT_EQ(decoder.createDecoder(nullptr, 0), nullptr);
    const DecoderConfig config = MakeConfig(64, 48, 25);
    DecoderHandle handle = decoder.createDecoder(&config, 0);
    ASSERT_NE(handle, nullptr);
    // A null handle and a null sample both give 0, the same answer as an accepted payload. The
    // reset and destroy calls return nothing, so for them the check is that they come back.
    EXPECT_EQ(decoder.putData(nullptr, &sample), 0);
    EXPECT_EQ(decoder.putData(handle, nullptr), 0);
    EXPECT_EQ(decoder.getFrame(nullptr), nullptr);
    decoder.resetDecoder(nullptr);
    decoder.destroyDecoder(nullptr);
    decoder.destroyDecoder(handle);
}

// Samples that describe no payload (or bytes outside the host's buffer)
// append nothing: the first picture still gets the first real sample's time.
TEST_F(Plugin, PutDataAnswersAndAppendsOnlyRealPayloads) {
    const DecoderInfo& decoder = table[0];
    const DecoderConfig config = MakeConfig(64, 48, 25);
    DecoderHandle handle = decoder.createDecoder(&config, 0);
    const std::vector<uint8_t> stream = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));

    struct Case {
        int32_t length;
        int32_t offset;
        bool nullData;
        int32_t result;
    };
    const std::vector<uint8_t> junk(64, 0);
    // Length 0 answers 1 whatever the offset, even a negative one. The other cases answer 0:
    // offsets 64, 65 and -1 lie outside the 64 bytes, and the last has no data.
    for (const Case& c : {Case{0, 0, false, 1}, Case{0, 5, false, 1}, Case{0, -3, false, 1},
                          Case{64, 64, false, 0}, Case{64, -1, false, 0},
                          Case{64, 65, false, 0}, Case{64, 0, true, 0}}) {
        // Time 999 marks the junk: had any of these samples been appended with its time, the first
        // picture below could carry 999 in place of 5000000.
        MediaSample sample = SampleOf(junk, 999);
        sample.length = c.length;
        sample.offset = c.offset;
        if (c.nullData) sample.data = nullptr;
        EXPECT_EQ(decoder.putData(handle, &sample), c.result) << c.length << " " << c.offset;
        EXPECT_EQ(decoder.getFrame(handle), nullptr);
    }
    // A payload that starts at an offset: only the bytes from there count.
    std::vector<uint8_t> shifted(7 + stream.size(), 0xFF);
    std::copy(stream.begin(), stream.end(), shifted.begin() + 7);
    // Length counts from data and not from offset: it is 7 + stream.size(), of which the decoder
    // is to take the part after the first 7 bytes.
    MediaSample sample = SampleOf(shifted, 5000000);
    sample.offset = 7;
    EXPECT_EQ(decoder.putData(handle, &sample), 0);
    std::vector<Picture> pictures;
    while (const DecodedFrame* frame = decoder.getFrame(handle)) pictures.push_back(ReadRecord(*frame));
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(pictures[0].time, 5000000);
    decoder.destroyDecoder(handle);
}

TEST_F(Plugin, DecodesAStreamThroughTheTable) {
    for (int index = 0; index < 2; ++index) {
        const DecoderInfo& decoder = table[index];
        const char* file = index == 0 ? "mpeg2_ipb_176x144.m2v" : "mpeg1_ipb_352x240.m1v";
        SCOPED_TRACE(file);
        const std::vector<uint8_t> stream = WithSequenceEnd(Fixture(file));
        // The expected pictures come from libmpeg2 decoding the same bytes, end code included, so
        // counts, checksums and key frame flags can be compared one to one.
        const std::vector<Picture> expected = DecodeWithLibmpeg2(stream);
        const DecoderConfig config = index == 0 ? MakeConfig(176, 144, 25)
                                                : MakeConfig(352, 240, 30000.0 / 1001);
        DecoderHandle handle = decoder.createDecoder(&config, 0);
        ASSERT_NE(handle, nullptr);
        std::vector<Picture> pictures;
        const DecodedFrame* record = nullptr;
        bool first = true;
        for (const Sample& piece : Split(stream, 4096)) {
            // Only the first piece carries a time, 0. The later ones pass -1, so the decoder has
            // to work out the times of all further pictures itself.
            MediaSample sample = SampleOf(piece.bytes, first ? 0 : -1);
            first = false;
            ASSERT_EQ(decoder.putData(handle, &sample), 0);
            while (const DecodedFrame* frame = decoder.getFrame(handle)) {
                // Each call hands back the same record, refilled. Its contents must therefore be
                // read before the next getFrame, which is why ReadRecord runs inside the loop.
                if (record != nullptr) {
                    EXPECT_EQ(frame, record);
                }
                record = frame;
                pictures.push_back(ReadRecord(*frame));
            }
        }
        ASSERT_EQ(pictures.size(), expected.size());
        const int64_t duration = pictures[0].duration;
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i].md5, expected[i].md5) << i;
            EXPECT_EQ(pictures[i].keyFrame, expected[i].keyFrame) << i;
            // Times start at 0 and advance by one duration per picture in output order: the
            // picture at index 3 is due at 3 * duration.
            EXPECT_EQ(pictures[i].time, int64_t(i) * duration) << i;
        }
        decoder.resetDecoder(handle);
        EXPECT_EQ(decoder.getFrame(handle), nullptr);
        decoder.destroyDecoder(handle);
    }
}

#if defined(__i386__)
TEST_F(Plugin, EntryPointsRemoveTheirOwnArguments) {
    const DecoderInfo& decoder = table[0];
    const std::vector<uint8_t> stream = WithSequenceEnd(Fixture("tiny_ipb_64x48.m2v"));
    const MediaSample sample = SampleOf(stream);
    const DecoderConfig config = MakeConfig(64, 48, 25);
    StreamInfo info{};
    int32_t bitRate = 0;
    // Pointers are 32 bits wide in this build, so the cast loses nothing and each argument fills
    // exactly one word.
    auto word = [](const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); };
    auto call = [](const void* function, std::vector<uint32_t> args, uint32_t* result) {
        return CallAndMeasureStack(function, args.data(), int32_t(args.size()), result);
    };
    uint32_t result = 0;

    EXPECT_EQ(call(reinterpret_cast<const void*>(getArray), {}, &result), 0);
    EXPECT_EQ(result, word(table));
    // The probe prints what it finds; the capture keeps that out of the test's own output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.getStreamInfo),
                   {word(&sample), 0, word(&info), word(&bitRate), 0}, &result),
              0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.width, 64);

    EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.createDecoder), {word(&config), 0}, &result), 0);
    // The next call overwrites result, so the handle is kept apart.
    const uint32_t handle = result;
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.putData), {handle, word(&sample)}, &result), 0);
    EXPECT_EQ(result, 0u);
    int pictures = 0;
    // The loop has to call before it tests: result still holds the 0 that putData returned, and a
    // loop testing first would never start.
    do {
        EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.getFrame), {handle}, &result), 0);
        pictures += result != 0;
    } while (result != 0);
    EXPECT_EQ(pictures, 6);
    EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.resetDecoder), {handle}, &result), 0);
    EXPECT_EQ(call(reinterpret_cast<const void*>(decoder.destroyDecoder), {handle}, &result), 0);
}
#endif

}  // namespace
