// The ISO conformance streams and libmpeg2's torture streams, checked
// against the md5 lists of libmpeg2's reference tool: c.md5 with the plain C
// routines, or, built with MPEGVIDEO_CONFORMANCE_SIMD, mmx.md5 with the
// routines libmpeg2 detects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "decoder/mpeg_decoder.h"
#include "tests/support/pictures.h"
#include "tests/support/push_decoder.h"
#include "tests/support/stream_files.h"

namespace {

// Streams whose reference md5 is known to differ from libmpeg2 0.5.1.
const std::set<std::string> kKnownDifferent = {"Tek9-422-uniformVLC", "tcela-11v2",
                                               "mpeg1_slice", "mpeg1_start_slice"};

#ifdef MPEGVIDEO_CONFORMANCE_SIMD
constexpr char kMd5List[] = "mmx.md5";
constexpr uint32_t kAcceleration = MPEG2_ACCEL_DETECT;
#else
constexpr char kMd5List[] = "c.md5";
constexpr uint32_t kAcceleration = 0;
#endif

// A directory that cannot be opened gives no entries instead of an exception, because the iterator
// is built with an error code. The result is sorted since directory order is unspecified, which
// keeps the order of the tests stable.
void FindStreams(const std::string& dir, std::vector<std::string>* out) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, error)) {
        if (entry.path().filename() == "stream") {
            // The generic form has forward slashes on Windows too; the test and its name generator
            // cut the last component at '/'.
            out->push_back(entry.path().parent_path().generic_string());
        }
    }
    std::sort(out->begin(), out->end());
}

std::vector<std::string> ConformanceStreams() {
    std::vector<std::string> dirs;
    const std::string shared = SharedStreamsDir();
    if (!shared.empty()) FindStreams(shared + "/conformance", &dirs);
    return dirs;
}

// Each entry is two words, the md5 and a name that is dropped. A file that cannot be opened gives
// an empty list, and a comparable stream then fails on the count of compared pictures.
std::vector<std::string> ReadMd5List(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> md5s;
    std::string md5, name;
    while (in >> md5 >> name) md5s.push_back(md5);
    return md5s;
}

// The first sequence of a stream as libmpeg2 sees it.
bool FirstSequence(std::vector<uint8_t> bytes, mpeg2_sequence_t* sequence) {
    mpeg2dec_t* decoder = mpeg2_init();
    // The whole stream is handed over at once. libmpeg2 keeps the pointers rather than a copy, so
    // bytes has to live until the decoder is closed.
    mpeg2_buffer(decoder, bytes.data(), bytes.data() + bytes.size());
    bool found = false;
    for (;;) {
        const mpeg2_state_t state = mpeg2_parse(decoder);
        // With no more input to give, a request for more means that the stream has no sequence.
        if (state == STATE_BUFFER) break;
        if (state == STATE_SEQUENCE) {
            *sequence = *mpeg2_info(decoder)->sequence;
            found = true;
            break;
        }
    }
    // The sequence belongs to the decoder, so it was copied out before this call frees it.
    mpeg2_close(decoder);
    return found;
}

// libmpeg2's PGM form of a picture: luma rows, then U and V rows side by side.
std::string PgmMd5(const DecodedFrame& frame) {
    const int chromaWidth = frame.widthU;
    const int chromaHeight = (frame.height + 1) / 2;
    char header[64];
    // The height counts the chroma rows below the luma: 176x144 gives a header of 176 by 216.
    const int length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", 2 * chromaWidth,
                                     frame.height + chromaHeight);
    std::vector<uint8_t> pgm(header, header + length);
    for (int row = 0; row < frame.height; ++row) {
        const uint8_t* line = frame.planeY + size_t(row) * frame.widthY;
        pgm.insert(pgm.end(), line, line + frame.width);
        // Luma rows are padded to the width of the two chroma rows beside each other: width 175
        // with widthU 88 gets one zero. widthU must be at least half the width, or the unsigned
        // count becomes huge.
        pgm.insert(pgm.end(), size_t(2 * chromaWidth - frame.width), 0);
    }
    for (int row = 0; row < chromaHeight; ++row) {
        const uint8_t* u = frame.planeU + size_t(row) * frame.widthU;
        const uint8_t* v = frame.planeV + size_t(row) * frame.widthV;
        pgm.insert(pgm.end(), u, u + chromaWidth);
        pgm.insert(pgm.end(), v, v + chromaWidth);
    }
    return Md5Hex(pgm.data(), pgm.size());
}

class ConformanceTest : public testing::TestWithParam<std::string> {};

// Reads the sequence once with libmpeg2 to learn the size for the configuration and whether the
// md5s can be compared, then decodes the stream in 4096-byte samples. The number of pictures is
// checked for every stream, their content only for comparable ones.
TEST_P(ConformanceTest, DecodesLikeTheReferenceTool) {
    const std::string dir = GetParam();
    const std::string name = dir.substr(dir.rfind('/') + 1);
    const std::vector<uint8_t> bytes = ReadFile(dir + "/stream");
    const std::vector<std::string> reference = ReadMd5List(dir + "/" + kMd5List);

    mpeg2_sequence_t sequence{};
    ASSERT_TRUE(FirstSequence(bytes, &sequence));
    // The reference md5 covers the coded picture; the record only the
    // visible one. They agree where the two are the same, in 4:2:0.
    const bool comparable = sequence.picture_width == sequence.width &&
                            sequence.picture_height == sequence.height &&
                            2 * sequence.chroma_width == sequence.width &&
                            2 * sequence.chroma_height == sequence.height &&
                            !kKnownDifferent.count(name);

    MpegDecoder decoder(MakeConfig(int(sequence.picture_width), int(sequence.picture_height), 25));
    std::vector<std::string> md5s;
    // Once a picture differs in size from the first sequence this stays false, so no later picture
    // is hashed.
    bool sameSize = true;
    // Set from RepeatPending after each frame: the next frame is then a repeat of that one and
    // gets no entry, as the list would otherwise shift against the reference.
    bool repeat = false;
    for (const Sample& sample : Split(bytes, 4096)) {
        decoder.AddData(sample.bytes.data(), int32_t(sample.bytes.size()), -1);
        while (const DecodedFrame* frame = decoder.GetNextFrame()) {
            if (!repeat) {
                sameSize &= frame->width == int(sequence.width) &&
                            frame->height == int(sequence.height);
                if (comparable && sameSize) md5s.push_back(PgmMd5(*frame));
                else md5s.push_back("");
            }
            repeat = decoder.RepeatPending();
        }
    }
    EXPECT_GE(md5s.size(), reference.size()) << "pictures returned";
    if (!comparable) return;
    size_t compared = 0;
    for (size_t i = 0; i < std::min(md5s.size(), reference.size()); ++i) {
        // An empty entry marks a picture that was not hashed. The entries after it are empty as
        // well, since sameSize does not recover.
        if (md5s[i].empty()) break;
        EXPECT_EQ(md5s[i], reference[i]) << "picture " << i;
        ++compared;
    }
    // Without this a stream whose very first picture has another size would pass with nothing
    // compared.
    EXPECT_GT(compared, 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, ConformanceTest, testing::ValuesIn(ConformanceStreams()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // GoogleTest accepts only letters, digits and underscores here:
                             // Tek9-422-uniformVLC becomes Tek9_422_uniformVLC. Names must also
                             // stay unique, so two stream directories may not end in the same
                             // name.
                             std::string name = info.param.substr(info.param.rfind('/') + 1);
                             for (char& c : name) {
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });
// Without the shared collection the list of streams is empty, which GoogleTest would otherwise
// report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConformanceTest);

// Tells an absent collection, which is skipped with a message, from one that is there but holds no
// conformance stream, which fails.
TEST(Conformance, StreamsArePresent) {
    if (SharedStreamsDir().empty()) {
        GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent; "
                        "the conformance streams are not checked";
    }
    EXPECT_FALSE(ConformanceStreams().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Before any decoder of this process: libmpeg2 keeps its first choice.
    mpeg2_accel(kAcceleration);
    PrepareLibmpeg2();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
