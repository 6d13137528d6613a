// mpegvideo-host run as a user runs it, on the project's fixtures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decoder/libmpeg2.h"
#include "tests/support/pictures.h"
#include "tests/support/stream_files.h"

namespace {

struct HostRun {
    int code;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mpegvideo-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    HostRun Host(const std::string& arguments) {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const std::string command = std::string("'") + MPEGVIDEO_HOST_PATH + "' " + arguments +
                                    " >'" + out + "' 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    static std::string FixturePath(const std::string& name) {
        return std::string(MPEGVIDEO_FIXTURES) + "/" + name;
    }

    std::string dir;
};

struct Md5Line {
    int64_t pts;
    int64_t duration;
    std::string md5;
};

std::vector<Md5Line> ParseFrameMd5(const std::string& text) {
    std::vector<Md5Line> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        long long stream, dts, pts, duration, size;
        char md5[64];
        if (std::sscanf(line.c_str(), "%lld, %lld, %lld, %lld, %lld, %63s", &stream, &dts, &pts,
                        &duration, &size, md5) == 6) {
            lines.push_back({pts, duration, md5});
        }
    }
    return lines;
}

TEST_F(HostTest, ListsTheDecoders) {
    const HostRun run = Host("list");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Mpeg2 Video Decoder      MP2V\nMpeg1 Video Decoder      MP1V\n");
}

TEST_F(HostTest, ProbePrintsThePluginsLinesAndABlock) {
    const HostRun run = Host("probe '" + FixturePath("mpeg2_bigsize_720x576.m2v") + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("SEQ_START_CODE 720x576, 25.00, 104857 kbps\r\n"), std::string::npos);
    EXPECT_NE(run.out.find("width:         720\n"), std::string::npos);
    EXPECT_NE(run.out.find("height:        576\n"), std::string::npos);
    EXPECT_NE(run.out.find("frame rate:    25.000 fps\n"), std::string::npos);
}

// The framemd5 lines hash the pictures libmpeg2 itself gives for the file.
TEST_F(HostTest, FrameMd5MatchesLibmpeg2sPictures) {
    PrepareLibmpeg2();
    for (const char* file : {"mpeg2_ipb_360x240.m2v", "mpeg1_ipb_352x240.m1v",
                             "mpeg2enc_pulldown_tff_352x480.m2v"}) {
        SCOPED_TRACE(file);
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(Fixture(file)));
        for (const char* sampleSize : {"16384", "1000"}) {
            const HostRun run = Host("decode '" + FixturePath(file) + "' --framemd5 --sample-size " +
                                 sampleSize);
            ASSERT_EQ(run.code, 0) << run.err;
            const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
            ASSERT_EQ(lines.size(), expected.size());
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
        }
    }
}

// Packets of a program or transport stream carry their own times, in coded
// order; the pictures come out in display order, one frame apart.
TEST_F(HostTest, DemuxedStreamsGiveDisplayOrderTimes) {
    for (const char* file : {"ts_ipb_176x144.ts", "ps_ipb_176x144.vob"}) {
        SCOPED_TRACE(file);
        const HostRun run = Host("decode '" + FixturePath(file) + "' --framemd5");
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_GE(lines[0].pts, 0);
        for (size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].pts - lines[i - 1].pts, 400000) << i;
            EXPECT_EQ(lines[i].duration, 400000);
        }
    }
}

TEST_F(HostTest, WritesY4mPngsAndAContactSheet) {
    const std::string y4m = dir + "/out.y4m", sheet = dir + "/sheet.png", pngs = dir + "/pictures";
    const HostRun run = Host("decode '" + FixturePath("mpeg2_ipb_360x240.m2v") + "' -o '" + y4m +
                         "' --png '" + pngs + "' --contact-sheet '" + sheet + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string video = Slurp(y4m);
    EXPECT_EQ(video.substr(0, video.find('\n')), "YUV4MPEG2 W360 H240 F30000:1001 Ip A1:1 C420mpeg2");
    const size_t frame = std::string("FRAME\n").size() + 360 * 240 + 2 * 180 * 120;
    EXPECT_EQ(video.size(), video.find('\n') + 1 + 9 * frame);
    EXPECT_TRUE(Exists(pngs + "/000000.png"));
    EXPECT_TRUE(Exists(pngs + "/000008.png"));
    EXPECT_FALSE(Exists(pngs + "/000009.png"));
    EXPECT_EQ(Slurp(sheet).substr(1, 3), "PNG");
    EXPECT_NE(run.err.find("9 pictures (0 repeats, 2 key frames)"), std::string::npos) << run.err;
}

// Interlacing from the stream itself: the progressive flag of the sequence,
// else the first picture's field order.
TEST_F(HostTest, Y4mInterlacingFollowsTheStream) {
    struct Case {
        const char* file;
        const char* interlacing;
    };
    for (const Case& c : {Case{"mpeg2_interlaced_422_176x144.m2v", " It "},
                          Case{"m2v_pulldown32_patched_bff_first.m2v", " Ib "},
                          Case{"mpeg1_ipb_352x240.m1v", " Ip "}, Case{"tiny_ipb_64x48.m2v", " Ip "}}) {
        SCOPED_TRACE(c.file);
        const HostRun run = Host("decode '" + FixturePath(c.file) + "' -o -");
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.substr(0, run.out.find('\n')).find(c.interlacing), std::string::npos);
    }
}

TEST_F(HostTest, Y4mOnStandardOutputIsAllThatIsThere) {
    const HostRun run = Host("decode '" + FixturePath("tiny_ipb_64x48.m2v") + "' -o -");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 10), "YUV4MPEG2 ");
    EXPECT_EQ(run.out.size(), run.out.find('\n') + 1 + 6 * (6 + 64 * 48 * 3 / 2));
}

TEST_F(HostTest, ErrorsExitWithTheirCodeAndLeaveNoOutput) {
    const std::string out = dir + "/out.y4m";
    struct Case {
        std::string arguments;
        int code;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"decode '" + dir + "/missing.m2v' -o '" + out + "'", 1, "cannot open"},
        {"decode '" + FixturePath("audio_only.ts") + "' -o '" + out + "'", 1, "no video stream"},
        {"decode '" + FixturePath("h264_64x48.ts") + "' -o '" + out + "'", 1, "h264"},
        // A Y4M holds one picture size; this stream changes it midway.
        {"decode '" + FixturePath("mpeg2_sizechange.m2v") + "' -o '" + out + "'", 1, "size changes"},
        {"decode '" + FixturePath("tiny_ipb_64x48.m2v") + "' -o '" + out + "' --plugin '" + dir +
             "/none.so'",
         2, "cannot load"},
        {"list --plugin '" + std::string(MPEGVIDEO_NO_EXPORT_PATH) + "'", 2,
         "does not export GetDecoderInfoArray"},
        {"decode", 1, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = Host(c.arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') >= 1, true);
        EXPECT_FALSE(Exists(out));
        EXPECT_FALSE(Exists(out + ".partial"));
    }
}

TEST_F(HostTest, RealStreamsGiveLibmpeg2sPictureCounts) {
    const std::string shared = SharedStreamsDir();
    if (shared.empty()) GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent";
    struct Case {
        const char* file;
        int pictures;
    };
    for (const Case& c : {Case{"cinecutie_720x576.m2v", 533}, Case{"imagemagick_input.mpg", 6},
                          Case{"imagemagick_input.m2v", 6},
                          Case{"bt601-525_480_interlaced_tff.ts", 300},
                          Case{"bt601-525_480_telecined_hard.ts", 300},
                          Case{"mediainfojs_320x240.m1v", 420}}) {
        SCOPED_TRACE(c.file);
        const HostRun run = Host("decode '" + shared + "/real/" + c.file + "'");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(std::to_string(c.pictures) + " pictures ("), std::string::npos)
            << run.err;
    }
}

}  // namespace
