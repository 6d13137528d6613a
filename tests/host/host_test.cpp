// mpegvideo-host run as a user runs it, on the project's fixtures.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "decoder/libmpeg2.h"
#include "tests/support/damaged_variants.h"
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

struct Md5Line;

// Hosts started in its scope run on one core (of those this thread may
// use): they hash on the caller instead of beside it.
class OnOneCore {
public:
    OnOneCore() {
        sched_getaffinity(0, sizeof saved, &saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (!CPU_ISSET(core, &saved)) continue;
            CPU_SET(core, &one);
            break;
        }
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OnOneCore() { sched_setaffinity(0, sizeof saved, &saved); }
    OnOneCore(const OnOneCore&) = delete;
    OnOneCore& operator=(const OnOneCore&) = delete;

private:
    cpu_set_t saved;
};

// How near a picture written must be to the one it stands for.
struct Match {
    int64_t tolerance = 0;  // of times and durations, 100 ns units
    bool pixels = true;     // checksums compared
};

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mpegvideo-host-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Standard input is the file input, or a pipe that cat fills with it.
    enum class Stdin { kFile, kPipe };
    // With hostFirst false, arguments is the whole command line.
    HostRun Host(const std::string& arguments, const std::string& input = "/dev/null",
                 Stdin how = Stdin::kFile, bool hostFirst = true) {
        const std::string out = dir + "/stdout", err = dir + "/stderr";
        const std::string host =
            (hostFirst ? std::string("'") + MPEGVIDEO_HOST_PATH + "' " : std::string("(")) +
            arguments + (hostFirst ? "" : ")") + " >'" + out + "' 2>'" + err + "'";
        const std::string command = how == Stdin::kPipe ? "cat '" + input + "' | " + host
                                                        : host + " <'" + input + "'";
        const int status = std::system(command.c_str());
        return HostRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    static std::string FixturePath(const std::string& name) {
        return std::string(MPEGVIDEO_FIXTURES) + "/" + name;
    }
    // Made by tests/host/make-streams before these tests run.
    static std::string Generated(const std::string& name) {
        return std::string(MPEGVIDEO_HOST_STREAMS) + "/" + name;
    }
    static std::string Quoted(const std::string& path) { return "'" + path + "'"; }
    void ExpectFullDecodeFrom(const std::string& file, const char* start, int maxBefore);
    // decode FILE --framemd5 --start START writes the pictures of the full
    // decode `all` from the time `from` on, with their times, durations,
    // sizes and checksums; its standard error goes to *err.
    void ExpectPicturesFrom(const std::string& file, const std::string& start, const std::vector<Md5Line>& all,
                            int64_t from, std::string* err = nullptr, Match match = {});
    void ExpectStartsMatchTheFullDecode(const std::string& file, std::vector<int64_t> times = {},
                                        bool pixels = true);

    std::string dir;
};

struct Md5Line {
    int64_t pts;
    int64_t duration;
    int64_t size;  // bytes of the picture: its width and height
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
            lines.push_back({pts, duration, size, md5});
        }
    }
    return lines;
}

// What a command prints on standard output.
std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// ffmpeg's pictures of a stream of the file, at their container times
// (-copyts) in the host's time base.
std::vector<Md5Line> FfmpegFrameMd5(const std::string& file, int stream) {
    return ParseFrameMd5(CommandOutput("ffmpeg -nostdin -v quiet -copyts -i '" + file + "' -map 0:" +
                                       std::to_string(stream) +
                                       " -fps_mode passthrough -enc_time_base 1:10000000"
                                       " -f framemd5 -"));
}

// The container's start time, 100 ns units, which ffmpeg's -ss counts from.
int64_t ContainerStartTime(const std::string& file) {
    const std::string text = CommandOutput("ffprobe -v quiet -show_entries format=start_time -of csv=p=0 '" +
                                           file + "'");
    return std::llround(std::atof(text.c_str()) * 1e7);
}

// How many pictures ffmpeg decodes of a stream of the file.
size_t FfmpegPictureCount(const std::string& file, int stream) {
    const std::string command = "ffprobe -v quiet -count_frames -select_streams " +
                                std::to_string(stream) +
                                " -show_entries stream=nb_read_frames -of csv=p=0 '" + file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    unsigned long count = 0;
    const int read = std::fscanf(pipe, "%lu", &count);
    pclose(pipe);
    return read == 1 ? count : 0;
}

// What --start says it decoded and did not write; -1 when it says nothing.
int DecodedBeforeStart(const std::string& err) {
    const size_t line = err.find(" decoded from the seek before ");
    if (line == std::string::npos) return -1;
    const size_t from = err.rfind('\n', line);
    return std::atoi(err.c_str() + (from == std::string::npos ? 0 : from + 1));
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
    EXPECT_NE(run.out.find("width:          720\n"), std::string::npos);
    EXPECT_NE(run.out.find("height:         576\n"), std::string::npos);
    EXPECT_NE(run.out.find("frame rate:     25.000 fps\n"), std::string::npos);
    // Every value of the block in one column, after the longest label.
    std::istringstream lines(run.out.substr(run.out.find("file:")));
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find_first_not_of(' ', line.find(':') + 1), 16u) << line;
    }
}

// The framemd5 lines hash the pictures libmpeg2 itself gives for the file,
// whether hashed beside the caller or on it (one core), and the repeats
// counted are the second outputs of the pictures that repeat a field.
TEST_F(HostTest, FrameMd5MatchesLibmpeg2sPictures) {
    PrepareLibmpeg2();
    for (const char* file : {"mpeg2_ipb_360x240.m2v", "mpeg1_ipb_352x240.m1v",
                             "mpeg2enc_pulldown_tff_352x480.m2v", "mpeg2enc_pulldown_bff_352x480.m2v"}) {
        SCOPED_TRACE(file);
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(Fixture(file)));
        const auto repeats = std::count_if(expected.begin(), expected.end(),
                                           [](const Picture& picture) { return picture.repeat; });
        struct Run {
            const char* sampleSize;
            bool oneCore;
        };
        for (const Run r : {Run{"16384", false}, Run{"1000", false}, Run{"16384", true}}) {
            SCOPED_TRACE(std::string(r.sampleSize) + (r.oneCore ? " on one core" : ""));
            std::unique_ptr<OnOneCore> pinned(r.oneCore ? new OnOneCore : nullptr);
            const HostRun run = Host("decode '" + FixturePath(file) + "' --framemd5 --sample-size " +
                                 r.sampleSize);
            ASSERT_EQ(run.code, 0) << run.err;
            const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
            ASSERT_EQ(lines.size(), expected.size());
            for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
            const std::string counted = repeats == 1 ? "1 repeat," : std::to_string(repeats) + " repeats,";
            EXPECT_NE(run.err.find(" (" + counted), std::string::npos) << run.err;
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

// The contact sheet's labels count from the stream's first picture, as a
// player shows times: a transport stream's sheet, its clock 1.44 s in, is
// byte for byte that of its video alone, which starts at 0, after a seek
// too. --tiles sets the most columns and rows (24 pictures thinned to fit),
// --thumbnail-width the thumbnails' width (176x144 pictures, 157 rows at
// the default 192, labels 20 below, 6 between and around).
TEST_F(HostTest, ContactSheetCountsFromTheFirstPictureInItsGrid) {
    const std::string ts = FixturePath("ts_ipb_176x144.ts"), video = dir + "/video.m2v";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + Quoted(ts) + " -c copy -f mpeg2video " +
                           Quoted(video)).c_str()), 0);
    struct Case {
        const char* options;
        uint32_t width, height;
    };
    const Case cases[] = {
        {"", 6 + 6 * 198, 6 + 4 * 183},  // 24 pictures in 6 columns
        {" --start 0.5", 6 + 6 * 198, 6 + 2 * 183},
        {" --tiles 4x2 --thumbnail-width 100", 6 + 4 * 106, 6 + 2 * 107},  // thinned to 6
        {" --tiles=1x1", 6 + 198, 6 + 183},
    };
    auto dimensions = [](const std::string& png) {
        auto word = [&](size_t at) {
            return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                   uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
        };
        return png.size() < 24 ? std::make_pair(0u, 0u) : std::make_pair(word(16), word(20));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string fromTs = dir + "/ts.png", fromVideo = dir + "/video.png";
        ASSERT_EQ(Host("decode " + Quoted(ts) + " -q --contact-sheet " + Quoted(fromTs) + c.options).code, 0);
        ASSERT_EQ(Host("decode " + Quoted(video) + " -q --contact-sheet " + Quoted(fromVideo) + c.options).code, 0);
        const std::string sheet = Slurp(fromTs);
        EXPECT_EQ(dimensions(sheet), std::make_pair(c.width, c.height));
        EXPECT_TRUE(sheet == Slurp(fromVideo));
    }
}

// Interlacing from the stream itself: the progressive flag of the sequence,
// else the first picture's structure (a progressive frame, else its field
// order); see also OutputsCarryTheStreamsAspectChromaAndFieldOrder.
TEST_F(HostTest, Y4mInterlacingFollowsTheStream) {
    struct Case {
        const char* file;
        const char* interlacing;
    };
    for (const Case& c : {Case{"mpeg2_interlaced_422_176x144.m2v", " It "},
                          Case{"mpeg2_interlaced_422_bff_80x48.m2v", " Ib "},
                          Case{"mpeg2_field_pictures_64x64.m2v", " It "},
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
        {"decode '" + FixturePath("h264_64x48.ts") + "' -o '" + out + "'", 1, "its video is h264"},
        {"decode " + Quoted(Generated("h264_64x48.h264")) + " -o '" + out + "'", 1,
         "is an H.264 elementary stream"},
        {"decode " + Quoted(Generated("hevc_64x48.hevc")) + " -o '" + out + "'", 1,
         "is an HEVC elementary stream"},
        {"decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " --stream 1 -o '" + out + "'", 1,
         "is an elementary stream"},
        // A Y4M holds one picture size; this stream changes it midway: none
        // of the outputs appears, not even the pictures made before.
        {"decode '" + FixturePath("mpeg2_sizechange.m2v") + "' -o '" + out + "' --png '" + dir +
             "/pictures'",
         1, "size changes"},
        // The sheet's folder is missing: the Y4M does not appear either.
        {"decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " -o '" + out +
             "' --contact-sheet '" + dir + "/missing/sheet.png'",
         1, "sheet.png: No such file or directory"},
        {"decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " -o '" + dir +
             "/missing/out.y4m'",
         1, "out.y4m: No such file or directory"},
        {"frobnicate", 2, "unknown command frobnicate"},
        {"decode '" + FixturePath("tiny_ipb_64x48.m2v") + "' -o '" + out + "' --plugin '" + dir +
             "/none.so'",
         1, "cannot load"},
        {"list --plugin '" + std::string(MPEGVIDEO_NO_EXPORT_PATH) + "'", 1,
         "does not export GetDecoderInfoArray"},
        {"decode", 2, "a FILE is needed"},
        {"decode -", 1, "standard input is neither an MPEG video elementary stream nor a container"},
        {"decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " --start 1:75 -o '" + out + "'", 2,
         "--start takes seconds"},
        {"decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " --start 1:2:3:4 -o '" + out + "'",
         2, "--start takes seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = Host(c.arguments);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n') >= 1, true);
        EXPECT_FALSE(Exists(out));
        EXPECT_FALSE(Exists(out + ".partial"));
        EXPECT_FALSE(Exists(dir + "/pictures"));
    }
}

// --frames N writes the first N pictures of the run and stops there: what
// comes after them (here a size change a Y4M cannot hold) is never reached.
TEST_F(HostTest, FramesStopsAfterNPictures) {
    struct Case {
        const char* fixture;
        std::string options;
        size_t frames;
        const char* summary;  // how standard error counts them
    };
    const std::vector<Case> cases = {
        {"tiny_ipb_64x48.m2v", "", 1, "1 picture (0 repeats, 1 key frame), "},
        {"tiny_ipb_64x48.m2v", "", 5, "5 pictures (1 repeat, 1 key frame), "},
        {"tiny_ipb_64x48.m2v", "", 60, "6 pictures (1 repeat, 1 key frame), "},  // more than there are
        {"mpeg2_sizechange.m2v", "-o '" + dir + "/out.y4m'", 4, "4 pictures ("},
        {"ts_ipb_176x144.ts", "--start 0.3", 3, "3 pictures ("},
    };
    for (const Case& c : cases) {
        const std::string command = "decode " + Quoted(FixturePath(c.fixture)) + " " + c.options;
        SCOPED_TRACE(command);
        const HostRun all = Host(command + " --framemd5");
        const HostRun some = Host(command + " --framemd5 --frames " + std::to_string(c.frames));
        ASSERT_EQ(some.code, 0) << some.err;
        const std::vector<Md5Line> whole = ParseFrameMd5(all.out), first = ParseFrameMd5(some.out);
        ASSERT_EQ(first.size(), std::min(c.frames, whole.size()));
        for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].md5, whole[i].md5);
        EXPECT_NE(some.err.find(c.summary), std::string::npos) << some.err;
    }
}

// A write that fails says the system's reason, whichever output it is.
TEST_F(HostTest, WriteErrorsSayTheSystemsReason) {
    const std::string host = std::string("'") + MPEGVIDEO_HOST_PATH + "' decode " +
                             Quoted(FixturePath("tiny_ipb_64x48.m2v"));
    const std::string pictures = dir + "/pictures";
    ASSERT_EQ(std::system(("mkdir '" + pictures + "' && ln -s /dev/full '" + pictures +
                           "/000002.png'").c_str()), 0);
    struct Case {
        std::string command;
        std::string says;
    };
    const std::vector<Case> cases = {
        {host + " --contact-sheet /dev/full", "cannot encode the contact sheet: "},
        {host + " --png '" + pictures + "'", "cannot encode " + pictures + "/000002.png: "},
        {host + " --framemd5 >/dev/full", "cannot write to standard output: "},
        {host + " --md5 >/dev/full", "cannot write to standard output: "},
        {host + " -o - >/dev/full", "cannot write to standard output: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const HostRun run = Host(c.command, "/dev/null", Stdin::kFile, false);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.says + "No space left on device\n"), std::string::npos) << run.err;
    }
}

// --md5 is the digest of the Y4M's pictures back to back, alone on
// standard output, whether digested beside the caller or on it.
TEST_F(HostTest, Md5IsOneDigestOfEveryPicture) {
    for (const char* fixture : {"tiny_ipb_64x48.m2v", "m2v_721x480.m2v", "ps_ipb_176x144.vob"}) {
        const std::string input = Quoted(FixturePath(fixture));
        SCOPED_TRACE(fixture);
        ASSERT_EQ(Host("decode " + input + " -o '" + dir + "/out.y4m'").code, 0);
        const std::string y4m = Slurp(dir + "/out.y4m");
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(y4m.c_str(), "YUV4MPEG2 W%d H%d", &width, &height), 2);
        const size_t size = size_t(width) * height + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
        std::string pictures;
        for (size_t frame = y4m.find('\n') + 1; frame < y4m.size(); frame += 6 + size) {
            pictures += y4m.substr(frame + 6, size);
        }
        const std::string expected =
            Md5Hex(reinterpret_cast<const uint8_t*>(pictures.data()), pictures.size()) + "\n";
        const HostRun run = Host("decode " + input + " --md5");
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, expected);
        const OnOneCore pinned;
        EXPECT_EQ(Host("decode " + input + " --md5").out, expected);
    }
    const HostRun both = Host("decode " + Quoted(FixturePath("tiny_ipb_64x48.m2v")) + " --md5 --framemd5");
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("choose one"), std::string::npos) << both.err;
}

// decode leaves standard output to the outputs that are written there: the
// plug-in's probe lines are the probe command's alone. -q gives the same
// outputs, with nothing on standard error but errors.
TEST_F(HostTest, QuietRunsSayNothingButErrors) {
    const std::string y4m = " -o '" + dir + "/out.y4m'";
    for (const char* fixture : {"tiny_ipb_64x48.m2v", "mpeg1_ipb_352x240.m1v",
                                "mpeg2_interlaced_422_bff_80x48.m2v", "ts_ipb_176x144.ts",
                                "ps_ipb_176x144.vob"}) {
        const std::string command = "decode " + Quoted(FixturePath(fixture)) + y4m;
        SCOPED_TRACE(command);
        const HostRun plain = Host(command);
        ASSERT_EQ(plain.code, 0) << plain.err;
        EXPECT_EQ(plain.out, "");
        const std::string expected = Slurp(dir + "/out.y4m");
        for (const char* quiet : {" -q", " --quiet"}) {
            const HostRun run = Host(command + quiet);
            EXPECT_EQ(run.code, 0);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(Slurp(dir + "/out.y4m"), expected);
        }
    }
    const HostRun missing = Host("decode -q '" + dir + "/missing.m2v'" + y4m);
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

TEST_F(HostTest, VersionNamesTheProjectThePluginAndLibmpeg2) {
    const std::string plugin = dir + "/none.so";
    struct Case {
        std::string arguments;
        std::string plugin;
    };
    for (const Case& c : {Case{"--version", MPEGVIDEO_PLUGIN_PATH},
                          Case{"--version --plugin '" + plugin + "'", plugin}}) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = Host(c.arguments);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "mpegvideo-host " MPEGVIDEO_PROJECT_VERSION "\nplug-in: " + c.plugin +
                               "\nlibmpeg2 0.5.1\n");
        EXPECT_EQ(run.err, "");
    }
}

// A usage error or a wrong value is one line that names it, without the
// whole usage, and nothing is made of it.
TEST_F(HostTest, OptionValuesAreCheckedBeforeAnythingRuns) {
    const std::string input = Quoted(FixturePath("tiny_ipb_64x48.m2v"));
    struct Case {
        std::string arguments;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"decode " + input + " --png --framemd5", "--png needs a folder"},
        {"decode " + input + " -o --framemd5", "-o needs a file or -"},
        {"decode " + input + " --sample-size 0", "--sample-size takes 1 to 67108864 bytes"},
        {"decode " + input + " --sample-size x", "--sample-size takes 1 to 67108864 bytes"},
        {"decode " + input + " --pid 99999", "--pid 99999 is out of range (0 to 8191)"},
        {"decode " + input + " --stream 70000", "--stream 70000 is out of range (0 to 65535)"},
        {"decode " + input + " --pid 0x1fff0000000000000000", "--pid needs a number"},
        {"decode " + input + " --program", "--program needs a number"},
        {"decode " + input + " --frames 0", "--frames takes a number of pictures, 1 or more"},
        {"frobnicate", "unknown command frobnicate"},
        {"decode", "a FILE is needed"},
        {"decode " + input + " --frob", "unknown option --frob"},
        {"decode " + input + " " + input, "one input file only"},
        {"decode " + input + " --md5 --framemd5",
         "-o -, --contact-sheet -, --framemd5 and --md5 all write to standard output: choose one"},
        {"decode " + input + " --contact-sheet - -o -",
         "-o -, --contact-sheet -, --framemd5 and --md5 all write to standard output: choose one"},
        {"probe " + input + " --start 1", "--start is for decode"},
        {"probe " + input + " -t 1", "-t is for decode"},
        {"decode " + input + " -t 0", "-t takes a duration above 0: seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
        {"decode " + input + " --to 1:75", "--to takes seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
        {"decode " + input + " -t 1 --to 2", "-t and --to both say where the run ends: choose one"},
        {"decode " + input + " --start 0.5 --to 0.5", "--to must come after --start"},
        {"decode " + input + " -qo", "-o needs a file or -"},
        {"decode " + input + " --start=", "--start takes seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
        {"decode " + input + " --quiet=yes", "--quiet takes no value"},
        {"decode " + input + " --frob=1", "unknown option --frob"},
        {"decode " + input + " -qx", "unknown option -x"},
        {"decode " + input + " --framemd5=sums.txt",
         "--framemd5 writes to standard output: its one output is -"},
        {"decode " + input + " --png -", "--png writes a folder of pictures, not standard output"},
        // After --, an option's name is a FILE.
        {"decode -- " + input + " --framemd5", "one input file only"},
        {"--version list", "--version takes no command or file"},
        {"decode " + input + " --json", "--json is for probe"},
        {"probe " + input + " --json=1", "--json takes no value"},
        {"decode " + input + " --tiles 0x3", "--tiles takes COLSxROWS, each 1 to 20 (6x8)"},
        {"decode " + input + " --tiles=6", "--tiles takes COLSxROWS, each 1 to 20 (6x8)"},
        {"decode " + input + " --tiles 6x8x", "--tiles takes COLSxROWS, each 1 to 20 (6x8)"},
        {"decode " + input + " --thumbnail-width 15", "--thumbnail-width takes 16 to 1600 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const HostRun run = Host("cd '" + dir + "' && '" + MPEGVIDEO_HOST_PATH + "' " + c.arguments,
                                 "/dev/null", Stdin::kFile, false);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.err, "mpegvideo-host: " + std::string(c.says) + "; see mpegvideo-host --help\n");
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(Exists(dir + "/--framemd5"));
    }
}

// Help wins over whatever else the command line holds, and names MXF and
// the exit codes.
TEST_F(HostTest, HelpIsUsageOnStandardOutput) {
    for (const char* arguments : {"--help", "decode --help", "probe -h", "help", "decode -qh",
                                  "decode -o --help", "decode --frob --help"}) {
        SCOPED_TRACE(arguments);
        const HostRun run = Host(arguments);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out.substr(0, 6), "Usage:");
        EXPECT_NE(run.out.find("or MXF file"), std::string::npos);
        EXPECT_NE(run.out.find("Exit status:\n  0 "), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
}

// getopt_long's forms of an option give the run of its plain form: a value
// after "=", bundled short options, "-" as framemd5's and md5's output (and
// as FILE only where no other is given), options after FILE or before it.
TEST_F(HostTest, OptionFormsGiveThePlainFormsRun) {
    const std::string tiny = Quoted(FixturePath("tiny_ipb_64x48.m2v"));
    const std::string ts = Quoted(FixturePath("ts_ipb_176x144.ts"));
    struct Case {
        std::string form;
        std::string plain;
    };
    const std::vector<Case> cases = {
        {"decode --start=0.3 --frames=2 " + ts + " --framemd5",
         "decode " + ts + " --start 0.3 --frames 2 --framemd5"},
        {"decode -qo - " + tiny, "decode " + tiny + " -q -o -"},
        {"decode " + tiny + " -qo-", "decode " + tiny + " -q -o -"},
        {"decode " + tiny + " --framemd5 -", "decode " + tiny + " --framemd5"},
        {"decode " + tiny + " --md5=-", "decode " + tiny + " --md5"},
        {"decode --md5 - " + tiny, "decode " + tiny + " --md5"},
        {"decode --framemd5 -", "decode - --framemd5"},  // standard input is the stream
        {"decode - --framemd5 -", "decode - --framemd5"},
        {"decode --framemd5 -- " + tiny, "decode " + tiny + " --framemd5"},
        {"decode " + tiny + " -q --contact-sheet -",
         "decode " + tiny + " -q --contact-sheet " + Quoted(dir + "/sheet.png") + " && cat " +
             Quoted(dir + "/sheet.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const std::string host = std::string("'") + MPEGVIDEO_HOST_PATH + "' ";
        const HostRun plain = Host(host + c.plain, FixturePath("tiny_ipb_64x48.m2v"), Stdin::kFile, false);
        ASSERT_EQ(plain.code, 0) << plain.err;
        ASSERT_FALSE(plain.out.empty());
        const HostRun form = Host(c.form, FixturePath("tiny_ipb_64x48.m2v"));
        EXPECT_EQ(form.code, 0) << form.err;
        EXPECT_EQ(form.out, plain.out);
    }
}

// -o writes into devices and FIFOs, through symbolic links, never over its input.
TEST_F(HostTest, OutputGoesWhereThePathLeads) {
    const std::string input = FixturePath("tiny_ipb_64x48.m2v");
    const HostRun regular = Host("decode " + Quoted(input) + " -o '" + dir + "/regular.y4m'");
    ASSERT_EQ(regular.code, 0) << regular.err;
    const std::string expected = Slurp(dir + "/regular.y4m");
    ASSERT_FALSE(expected.empty());

    // A symbolic link stays one; its target gets the video.
    ASSERT_EQ(std::system(("echo old > '" + dir + "/target.y4m' && ln -s target.y4m '" + dir +
                           "/link.y4m'").c_str()), 0);
    const HostRun linked = Host("decode " + Quoted(input) + " -o '" + dir + "/link.y4m'");
    ASSERT_EQ(linked.code, 0) << linked.err;
    struct stat status;
    ASSERT_EQ(lstat((dir + "/link.y4m").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Slurp(dir + "/target.y4m"), expected);
    EXPECT_FALSE(Exists(dir + "/target.y4m.partial"));

    // A FIFO's reader gets the video, and the FIFO stays a FIFO.
    const std::string fifo = dir + "/fifo.y4m";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string readBack;
    std::thread reader([&] { readBack = Slurp(fifo); });
    const HostRun piped = Host("decode " + Quoted(input) + " -o '" + fifo + "'");
    reader.join();
    EXPECT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(readBack, expected);
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // A device node of its own (a copy of /dev/null; only root can make one).
    const std::string device = dir + "/null";
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const HostRun run = Host("decode " + Quoted(input) + " -o '" + device + "'");
        EXPECT_EQ(run.code, 0) << run.err;
        ASSERT_EQ(lstat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
    // /dev/full says why, and stays a device.
    const HostRun full = Host("decode " + Quoted(input) + " -o /dev/full");
    EXPECT_EQ(full.code, 1);
    EXPECT_NE(full.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
        << full.err;
    ASSERT_EQ(stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));

    // The input itself, by another name, is refused and left as it was.
    const std::string copy = dir + "/copy.m2v";
    ASSERT_EQ(std::system(("cp '" + input + "' '" + copy + "' && ln -s copy.m2v '" + dir +
                           "/alias.m2v'").c_str()), 0);
    const HostRun self = Host("decode '" + copy + "' -o '" + dir + "/alias.m2v'");
    EXPECT_EQ(self.code, 1);
    EXPECT_NE(self.err.find("it is the input file"), std::string::npos) << self.err;
    EXPECT_EQ(Slurp(copy), Slurp(input));
}

// Every signal that ends the program leaves no partial outputs, and the
// message says what was written: the pictures that went to standard output
// (all of them there, flushed), or nothing. The run is held at a known
// point: its fourth PNG is a FIFO nobody reads, opened after the fourth
// framemd5 line is out. A signal ignored from the start (nohup's SIGHUP)
// stays ignored: that run goes on once the FIFO is read.
TEST_F(HostTest, InterruptedRunsLeaveNoDebris) {
    struct Case {
        int signal;
        bool frameMd5;
        const char* says;  // null: ignored
    };
    const std::vector<Case> cases = {
        {SIGINT, false, "interrupted by SIGINT after 3 pictures; no output written\n"},
        {SIGTERM, true,
         "interrupted by SIGTERM: 4 pictures went to standard output; no other output written\n"},
        {SIGHUP, false, "interrupted by SIGHUP after 3 pictures; no output written\n"},
        {SIGPIPE, true,
         "interrupted by SIGPIPE: 4 pictures went to standard output; no other output written\n"},
        {SIGQUIT, true,
         "interrupted by SIGQUIT: 4 pictures went to standard output; no other output written\n"},
        {SIGHUP, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says != nullptr ? c.says : "ignored");
        const std::string out = dir + "/out.y4m", pictures = dir + "/pictures";
        const std::string stdoutPath = dir + "/stdout", stderrPath = dir + "/stderr";
        ASSERT_EQ(mkdir(pictures.c_str(), 0777), 0);
        ASSERT_EQ(mkfifo((pictures + "/000003.png").c_str(), 0600), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            dup2(open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            dup2(open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            signal(SIGPIPE, SIG_DFL);
            if (c.says == nullptr) signal(c.signal, SIG_IGN);
            const rlimit noCore = {0, 0};  // SIGQUIT dumps none
            setrlimit(RLIMIT_CORE, &noCore);
            execl(MPEGVIDEO_HOST_PATH, MPEGVIDEO_HOST_PATH, "decode",
                  FixturePath("tiny_ipb_64x48.m2v").c_str(), "-o", out.c_str(), "--png",
                  pictures.c_str(), c.frameMd5 ? "--framemd5" : "-q", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int wait = 0; wait < 1000 && !Exists(pictures + "/000002.png.partial"); ++wait) {
            usleep(10000);
        }
        ASSERT_TRUE(Exists(out + ".partial"));
        usleep(50000);  // into the FIFO's open
        kill(child, c.signal);
        int status = 0;
        if (c.says == nullptr) {
            usleep(50000);
            // Still held at the FIFO, which a run that ended never opens.
            ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << status;
            EXPECT_FALSE(Slurp(pictures + "/000003.png").empty());
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(Exists(out));
            EXPECT_EQ(ParseFrameMd5(Slurp(stdoutPath)).size(), 6u);
            ASSERT_EQ(std::system(("rm -rf '" + pictures + "' '" + out + "'").c_str()), 0);
            continue;
        }
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        EXPECT_FALSE(Exists(out + ".partial"));
        EXPECT_FALSE(Exists(out));
        EXPECT_FALSE(Exists(pictures + "/000000.png.partial"));
        EXPECT_FALSE(Exists(pictures + "/000000.png"));
        const std::string err = Slurp(stderrPath);
        EXPECT_EQ(err.substr(err.find("mpegvideo-host: ") + 16), c.says) << err;
        EXPECT_EQ(ParseFrameMd5(Slurp(stdoutPath)).size(), c.frameMd5 ? 4u : 0u);
        ASSERT_EQ(std::system(("rm -rf '" + pictures + "'").c_str()), 0);
    }
}

// A reader of standard output that goes away ends the run by SIGPIPE, as
// in any pipeline, and the outputs written beside it do not appear.
TEST_F(HostTest, AReaderThatGoesAwayLeavesNoDebris) {
    const std::string sheet = dir + "/sheet.png", status = dir + "/status";
    const HostRun run = Host("{ '" + std::string(MPEGVIDEO_HOST_PATH) + "' decode " +
                                 Quoted(FixturePath("demo_352x288.m2v")) + " -o - --contact-sheet " +
                                 Quoted(sheet) + "; echo $? >" + Quoted(status) + "; } | head -c 1",
                             "/dev/null", Stdin::kFile, false);
    EXPECT_EQ(Slurp(status), std::to_string(128 + SIGPIPE) + "\n");
    EXPECT_EQ(run.out, "Y");
    EXPECT_NE(run.err.find("interrupted by SIGPIPE: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" went to standard output; no other output written\n"), std::string::npos);
    EXPECT_FALSE(Exists(sheet));
    EXPECT_FALSE(Exists(sheet + ".partial"));
}

// What a shell command writes on a terminal: its standard error and
// output, unless it sends them elsewhere.
std::string OnATerminal(const std::string& command) {
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string text;
    if (child < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(terminal);
    waitpid(child, nullptr, 0);
    return text;
}

// The progress line on a terminal: the share of the bytes read where the
// input has a size, else no bar and no share; the pictures and the seconds
// of video so far in both; never with -q, nor where standard error is not
// the terminal. A pause in the input lets a line be drawn mid-run.
TEST_F(HostTest, ProgressShowsOnATerminalAsTheInputAllows) {
    const std::string host = std::string("'") + MPEGVIDEO_HOST_PATH + "' decode ";
    const std::string raw = Quoted(FixturePath("mpeg2_ipb_176x144.m2v"));  // 25 fps, no repeats
    const std::string ts = Quoted(FixturePath("ts_ipb_176x144.ts"));
    const std::string paused = "{ head -c 30000; sleep 0.3; cat; } <";
    struct Case {
        std::string command;
        bool bar;
        bool drawn;
    };
    const std::vector<Case> cases = {
        {host + raw + " --sample-size 10000 --framemd5 >/dev/null", true, true},
        {paused + raw + " | " + host + "- --sample-size 1000 --framemd5 >/dev/null", false, true},
        {"cat " + ts + " | " + host + "- --framemd5 >/dev/null", false, true},
        {host + raw + " -q --framemd5 >/dev/null", false, false},
        {host + raw + " --framemd5 >/dev/null 2>" + Quoted(dir + "/err"), false, false},
    };
    const std::regex line("\r(\\[[#.]{30}\\] +([0-9]+)%  )?([0-9]+) pictures?, ([0-9.]+) s of video, "
                          "[0-9]+ pictures/s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string text = OnATerminal(c.command);
        std::vector<std::smatch> drawn;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
             ++it) {
            drawn.push_back(*it);
        }
        EXPECT_EQ(text.find('%') != std::string::npos, c.bar) << text;
        if (!c.drawn) {
            EXPECT_TRUE(drawn.empty()) << text;
            EXPECT_EQ(text.find('\r') == std::string::npos || text.find("\r\n") == text.find('\r'),
                      true);
            continue;
        }
        ASSERT_FALSE(drawn.empty()) << text;
        if (c.bar) {
            // The first sample of 10000 bytes of 60444.
            EXPECT_EQ(drawn.front()[2].str(), "17") << text;
        }
        if (c.command.rfind("{", 0) == 0) {
            // After the pause: pictures decoded, 40 ms of video each.
            const std::smatch& last = drawn.back();
            ASSERT_GT(std::stoi(last[3].str()), 0) << text;
            EXPECT_NEAR(std::stod(last[4].str()), std::stoi(last[3].str()) * 0.04, 1e-9) << text;
        }
    }
}

// A raw stream starts at 0, and its pictures follow one frame apart.
TEST_F(HostTest, RawStreamsGetTimesFromZero) {
    const HostRun run = Host("decode " + Quoted(FixturePath("mpeg2_ipb_360x240.m2v")) + " --framemd5");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
    ASSERT_EQ(lines.size(), 9u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].duration, 333666);
        EXPECT_EQ(lines[i].pts, int64_t(i) * 333666) << i;
    }
}

// Y4M's interlacing, sample aspect and chroma siting, framemd5's #sar line,
// and probe's two aspects, from the stream's own headers.
TEST_F(HostTest, OutputsCarryTheStreamsAspectChromaAndFieldOrder) {
    struct Case {
        std::string file;
        const char* y4m;  // the header after the size and rate
        const char* sar;
        const char* probe;
    };
    const std::vector<Case> cases = {
        {Generated("mpeg1_aspect8_352x288.m1v"), "Ip A178:163 C420jpeg", "178/163",
         "display aspect: 1958:1467\nsample aspect:  178:163\n"},
        {Generated("pal_16x9_720x576.m2v"), "Ip A64:45 C420mpeg2", "64/45",
         "display aspect: 16:9\nsample aspect:  64:45\n"},
        {Generated("interlaced_bff_176x144.m2v"), "Ib A1:1 C420mpeg2", "1/1",
         "sample aspect:  1:1 (square samples)\n"},
        // An interlaced sequence of progressive frames, as ffmpeg tags it.
        {FixturePath("m2v_pulldown32_patched_bff_first.m2v"), "Ip A1:1 C420mpeg2", "1/1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (!Exists(c.file)) continue;  // the shared set's patched streams
        const HostRun y4m = Host("decode " + Quoted(c.file) + " -o -");
        ASSERT_EQ(y4m.code, 0) << y4m.err;
        const std::string header = y4m.out.substr(0, y4m.out.find('\n'));
        EXPECT_EQ(header.substr(header.find(" I")), std::string(" ") + c.y4m);
        const HostRun md5 = Host("decode " + Quoted(c.file) + " --framemd5");
        EXPECT_NE(md5.out.find(std::string("#sar 0: ") + c.sar + "\n"), std::string::npos);
        const HostRun probe = Host("probe " + Quoted(c.file));
        EXPECT_NE(probe.out.find(c.probe), std::string::npos) << probe.out;
    }
    // The contact sheet's thumbnails have the display shape: 192 pixels wide,
    // 108 high at 16:9 (not 153, as square samples would give), in one row of
    // four under a 20-pixel label, with 6-pixel gaps.
    const std::string sheet = dir + "/sheet.png";
    const HostRun run = Host("decode " + Quoted(Generated("pal_16x9_720x576.m2v")) +
                             " --contact-sheet '" + sheet + "'");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string png = Slurp(sheet);
    ASSERT_GE(png.size(), 24u);
    const auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
    };
    EXPECT_EQ(be32(16), 6u + 4 * (192 + 6));  // IHDR width
    EXPECT_EQ(be32(20), 6u + 108 + 20 + 6);   // IHDR height
}

TEST_F(HostTest, ProbeShowsAVariableBitRateAsSuch) {
    const HostRun run = Host("probe " + Quoted(FixturePath("demo_352x288.m2v")));
    EXPECT_NE(run.out.find("bit rate:       variable\n"), std::string::npos) << run.out;
}

// The value after a label of the text probe: "width:          720".
std::string ProbeValue(const std::string& text, const std::string& label) {
    const size_t at = text.find("\n" + label);
    if (at == std::string::npos) return "";
    const size_t from = text.find_first_not_of(' ', at + 1 + label.size());
    return text.substr(from, text.find('\n', from) - from);
}

// probe --json: standard output is one JSON object; the container and each
// of its streams as ffprobe sees them, the stream decoded marked as the text
// probe names it, and the sequence header and the plug-in's probe as the
// text probe gives them.
TEST_F(HostTest, ProbeJsonIsWhatFfprobeAndTheTextProbeSee) {
    using Json = nlohmann::json;
    for (const std::string& file : {FixturePath("demo_352x288.m2v"), FixturePath("ts_ipb_176x144.ts"),
                                    FixturePath("ps_ipb_176x144.vob"), Generated("three_programs.ts"),
                                    Generated("open_gop_176x144.mxf")}) {
        SCOPED_TRACE(file);
        const HostRun run = Host("probe " + Quoted(file) + " --json");
        ASSERT_EQ(run.code, 0) << run.err;
        const Json probe = Json::parse(run.out);
        const Json ffprobe = Json::parse(CommandOutput("ffprobe -v quiet -of json -show_format -show_streams " +
                                                       Quoted(file)));
        const std::string text = Host("probe " + Quoted(file)).out;
        const bool raw = file.find(".m2v") != std::string::npos;

        const Json& container = probe["container"];
        EXPECT_EQ(container["format"], raw ? "elementary" : ffprobe["format"]["format_name"].get<std::string>());
        if (!raw) {
            EXPECT_NEAR(container["start_time"].get<double>(), std::stod(ffprobe["format"]["start_time"].get<std::string>()), 1e-6);
            EXPECT_NEAR(container["duration"].get<double>(), std::stod(ffprobe["format"]["duration"].get<std::string>()), 1e-6);
        }
        const Json& streams = probe["streams"];
        ASSERT_EQ(streams.size(), ffprobe["streams"].size());
        for (size_t i = 0; i < streams.size(); ++i) {
            const Json &line = streams[i], &theirs = ffprobe["streams"][i];
            EXPECT_EQ(line["index"], int(i));
            EXPECT_EQ(line["type"], theirs["codec_type"]);
            EXPECT_EQ(line["codec"], theirs["codec_name"]);
            EXPECT_EQ(line["decoded"], ProbeValue(text, "probed:").rfind("stream " + std::to_string(i), 0) == 0 ||
                                           (raw && i == 0))
                << i;
            if (line["type"] == "video") {
                EXPECT_EQ(line["width"], theirs["width"]) << i;
                EXPECT_EQ(line["height"], theirs["height"]) << i;
                if (theirs["avg_frame_rate"] != "0/0") {
                    EXPECT_EQ(line["frame_rate"], theirs["avg_frame_rate"]) << i;
                }
            }
            if (!raw && theirs.contains("start_time")) {
                EXPECT_NEAR(line["start_time"].get<double>(), std::stod(theirs["start_time"].get<std::string>()), 1e-6) << i;
            }
        }
        const Json &header = probe["sequence_header"], &plugin = probe["plugin_probe"];
        EXPECT_EQ(header["video"], ProbeValue(text, "video:"));
        EXPECT_EQ(header["display_aspect"], ProbeValue(text, "display aspect:"));
        EXPECT_EQ(std::to_string(plugin["width"].get<int>()), ProbeValue(text, "width:"));
        EXPECT_EQ(std::to_string(plugin["height"].get<int>()), ProbeValue(text, "height:"));
        char rate[32];
        std::snprintf(rate, sizeof rate, "%.3f fps", plugin["frame_rate"].get<double>());
        EXPECT_EQ(rate, ProbeValue(text, "frame rate:"));
    }
}

// The first sequence header is searched for as far as it takes: both files
// begin in the middle of a GOP of over 64 KiB, and decode from the next.
// Zero bytes before an elementary stream's first start code are fine too.
TEST_F(HostTest, DecodesFromTheFirstSequenceHeaderWhereverItIs) {
    PrepareLibmpeg2();
    const std::string elementary = Generated("late_header.m2v");
    const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(ReadFile(elementary)));
    ASSERT_EQ(expected.size(), 30u);
    const HostRun raw = Host("decode " + Quoted(elementary) + " --framemd5");
    ASSERT_EQ(raw.code, 0) << raw.err;
    const std::vector<Md5Line> lines = ParseFrameMd5(raw.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].md5, expected[i].md5) << i;

    const HostRun ts = Host("decode " + Quoted(Generated("late_header.ts")) + " --framemd5");
    ASSERT_EQ(ts.code, 0) << ts.err;
    const std::vector<Md5Line> tsLines = ParseFrameMd5(ts.out);
    ASSERT_EQ(tsLines.size(), expected.size());
    for (size_t i = 0; i < tsLines.size(); ++i) EXPECT_EQ(tsLines[i].md5, expected[i].md5) << i;

    const std::string zeros = dir + "/stream";
    ASSERT_EQ(std::system(("head -c 8 /dev/zero > '" + zeros + "' && cat '" +
                           FixturePath("mpeg2_ipb_176x144.m2v") + "' >> '" + zeros + "'").c_str()), 0);
    const HostRun padded = Host("decode " + Quoted(zeros) + " --framemd5");
    ASSERT_EQ(padded.code, 0) << padded.err;
    EXPECT_EQ(ParseFrameMd5(padded.out).size(), 24u);
}

// The input is read once, from its start: a pipe, a FIFO and standard
// input give what the file gives, raw streams and containers alike.
TEST_F(HostTest, PipesFifosAndStandardInputGiveTheFilesPictures) {
    // A host that stops reading early must not end this test by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    for (const char* name : {"demo_352x288.m2v", "ts_ipb_176x144.ts", "ps_ipb_176x144.vob"}) {
        SCOPED_TRACE(name);
        const std::string file = FixturePath(name);
        const HostRun expected = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(expected.code, 0) << expected.err;
        ASSERT_FALSE(ParseFrameMd5(expected.out).empty());

        const std::string fifo = dir + "/fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << Slurp(file); });
        const HostRun fromFifo = Host("decode " + Quoted(fifo) + " --framemd5");
        writer.join();
        ASSERT_EQ(unlink(fifo.c_str()), 0);

        struct Case {
            const char* how;
            HostRun run;
        };
        for (const Case& c : {Case{"a FIFO", fromFifo},
                              Case{"a pipe to -", Host("decode - --framemd5", file, Stdin::kPipe)},
                              Case{"a pipe to /dev/stdin",
                                   Host("decode /dev/stdin --framemd5", file, Stdin::kPipe)},
                              Case{"the file as standard input",
                                   Host("decode - --framemd5", file)}}) {
            SCOPED_TRACE(c.how);
            EXPECT_EQ(c.run.code, 0) << c.run.err;
            EXPECT_EQ(c.run.out, expected.out);
        }
    }
}

// A capture entered mid-GOP gives ffmpeg's pictures, each at ffmpeg's
// container time: without the leading B pictures of an open GOP, which
// refer to the GOP before the cut; with those of a closed one, the first of
// them at its own time, not the I picture's. An MXF file without an index
// gives its I and P pictures no PTS: they are shown as ffprobe shows them,
// at the next I or P picture's DTS. --start, counted from the container's
// start time, writes the whole decode's pictures from the time on, at
// their times there, in the MXF files too.
TEST_F(HostTest, CapturesEnteredMidGopGiveFfmpegsPicturesAtTheirTimes) {
    PrepareLibmpeg2();
    struct Case {
        const char* file;
        size_t pictures;
    };
    const Case cases[] = {{"open_gop_cut.ts", 48},      {"open_gop_cut.vob", 48},
                          {"closed_gop_cut.ts", 50},    {"closed_gop_cut.vob", 50},
                          {"no_index_176x144.mxf", 24}, {"open_gop_176x144.mxf", 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = Generated(c.file);
        const HostRun run = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<Md5Line> all = ParseFrameMd5(run.out);
        const std::vector<Md5Line> ffmpeg = FfmpegFrameMd5(file, 0);
        ASSERT_EQ(all.size(), c.pictures);
        ASSERT_EQ(ffmpeg.size(), c.pictures);
        for (size_t i = 0; i < all.size(); ++i) EXPECT_NEAR(all[i].pts, ffmpeg[i].pts, 10000) << i;

        const std::string video = dir + "/video.m2v";
        ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -i " + Quoted(file) +
                               " -c copy -copyinkf -f mpeg2video " + Quoted(video)).c_str()), 0);
        const std::vector<Picture> libmpeg2 = DecodeWithLibmpeg2(WithSequenceEnd(ReadFile(video)));
        ASSERT_GE(libmpeg2.size(), all.size());
        const size_t left = libmpeg2.size() - all.size();
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].md5, libmpeg2[left + i].md5) << i;

        const int64_t origin = ContainerStartTime(file);
        for (const char* start : {"0", "0.3", "0.5", "0.9"}) {
            SCOPED_TRACE(std::string("--start ") + start);
            ExpectPicturesFrom(file, start, all, origin + std::llround(std::atof(start) * 1e7));
        }
    }
}

// The times the host writes never go back, nor stand still: a damaged MXF
// index gives the packets times out of order, which are left out (the
// pictures are the intact file's, each after the one before); a reserved
// frame rate code, which no container makes up for, is timed at a fallback
// rate that standard error names, with the plug-in's probe or without it.
TEST_F(HostTest, WrittenTimesAlwaysAdvance) {
    const HostRun intact = Host("decode " + Quoted(Generated("open_gop_176x144.mxf")) + " --framemd5");
    const HostRun damaged = Host("decode " + Quoted(Generated("damaged_index_176x144.mxf")) + " --framemd5");
    ASSERT_EQ(damaged.code, 0) << damaged.err;
    const std::vector<Md5Line> expected = ParseFrameMd5(intact.out), lines = ParseFrameMd5(damaged.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
        if (i > 0) {
            EXPECT_GT(lines[i].pts, lines[i - 1].pts) << i;
        }
    }

    const std::string reserved = Quoted(Generated("reserved_rate_360x240.m2v"));
    const std::string y4m = dir + "/out.y4m";
    for (const std::string& output : {std::string("--framemd5"), "-o " + Quoted(y4m)}) {
        SCOPED_TRACE(output);
        const HostRun run = Host("decode " + reserved + " " + output);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("frame rate code is reserved"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("timed at 25 fps"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(", 0.360 s of video"), std::string::npos) << run.err;
    }
    const std::vector<Md5Line> timed = ParseFrameMd5(Host("decode " + reserved + " --framemd5").out);
    ASSERT_EQ(timed.size(), 9u);
    for (size_t i = 0; i < timed.size(); ++i) {
        EXPECT_EQ(timed[i].pts, int64_t(i) * 400000) << i;
        EXPECT_EQ(timed[i].duration, 400000) << i;
    }
}

// --start in a container: the seek goes to the last key frame at or before
// the time, and the pictures written are the full decode's from the time
// on. Both files have 24 pictures, 40 ms apart, key frames at 0, 0.48 and
// 0.92 s; those from the key frame up to the time are decoded, not written.
TEST_F(HostTest, StartSeeksAContainerToTheKeyFrameBeforeIt) {
    struct Case {
        const char* start;
        int64_t time;  // 100 ns units
        int decodedBefore;
    };
    const Case cases[] = {{"0.3", 3000000, 8},  // in the first GOP: from the start
                          {"0.48", 4800000, 0},
                          {"0:00:00.600", 6000000, 3},
                          {"0.9", 9000000, 11}};
    for (const char* name : {"ts_ipb_176x144.ts", "ps_ipb_176x144.vob"}) {
        const std::string file = FixturePath(name);
        const HostRun full = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(full.code, 0) << full.err;
        const std::vector<Md5Line> all = ParseFrameMd5(full.out);
        ASSERT_EQ(all.size(), 24u);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + " --start " + c.start);
            std::string err;
            ExpectPicturesFrom(file, c.start, all, all[0].pts + c.time, &err);
            EXPECT_EQ(DecodedBeforeStart(err), c.decodedBefore) << err;
        }
    }
}

// --start on pictures that repeat a field, in a container whose times run
// by fields, half a frame off the frame grid the plug-in stamps the full
// decode on: at each picture's time, and half a picture before it, the
// pictures written are the full decode's from there on, at its times.
TEST_F(HostTest, StartOnRepeatedFieldsInAContainerGivesTheFullDecodesTimes) {
    std::vector<std::string> files;
    for (const char* name : {"mpeg2enc_pulldown_tff_352x480", "m2v_pulldown32_patched_bff_first"}) {
        for (const char* extension : {".ts", ".vob"}) files.push_back(Generated(name + std::string(extension)));
    }
    const std::string shared = SharedStreamsDir();
    if (!shared.empty()) files.push_back(shared + "/generated/ts_pulldown.ts");
    for (const std::string& file : files) {
        const HostRun full = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(full.code, 0) << full.err;
        const std::vector<Md5Line> all = ParseFrameMd5(full.out);
        ASSERT_GT(all.size(), 8u);
        ASSERT_EQ(full.err.find("(0 repeats"), std::string::npos) << full.err;
        const int64_t origin = ContainerStartTime(file);
        for (const Md5Line& picture : all) {
            for (const int64_t time : {picture.pts - picture.duration / 2, picture.pts}) {
                if (time < origin) continue;
                char start[32];
                std::snprintf(start, sizeof start, "%.7f", double(time - origin) / 1e7);
                SCOPED_TRACE(file + " --start " + start);
                ExpectPicturesFrom(file, start, all, time, nullptr, Match{10000});
            }
        }
    }
}

// --start in a raw stream: the pictures written are the full decode's from
// the time on, with its times and durations, and no more than maxBefore
// are decoded before them (those of a GOP, with the B pictures of the one
// after that are shown before its I picture): the stream is entered at the
// last I picture at or before the time, as the count of its pictures from
// its start gives it.
void HostTest::ExpectFullDecodeFrom(const std::string& file, const char* start, int maxBefore) {
    SCOPED_TRACE(file + " --start " + start);
    const HostRun full = Host("decode " + Quoted(file) + " --framemd5");
    ASSERT_EQ(full.code, 0) << full.err;
    const int64_t time = std::llround(std::strtod(start, nullptr) * 1e7);
    const std::vector<Md5Line> all = ParseFrameMd5(full.out);
    ASSERT_TRUE(std::any_of(all.begin(), all.end(), [&](const Md5Line& line) { return line.pts >= time; }));
    std::string err;
    ExpectPicturesFrom(file, start, all, time, &err);
    EXPECT_LE(DecodedBeforeStart(err), maxBefore) << err;
}

void HostTest::ExpectPicturesFrom(const std::string& file, const std::string& start, const std::vector<Md5Line>& all,
                                  int64_t from, std::string* err, Match match) {
    std::vector<Md5Line> expected;
    std::copy_if(all.begin(), all.end(), std::back_inserter(expected),
                 [&](const Md5Line& line) { return line.pts >= from; });
    const HostRun run = Host("decode " + Quoted(file) + " --framemd5 --start " + start);
    if (err != nullptr) *err = run.err;
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].pts, expected[i].pts, match.tolerance) << i;
        EXPECT_NEAR(lines[i].duration, expected[i].duration, match.tolerance) << i;
        EXPECT_EQ(lines[i].size, expected[i].size) << i;
        if (match.pixels) {
            EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
        }
    }
}

TEST_F(HostTest, StartEntersARawStreamWhereItsPicturesCountTo) {
    struct Case {
        std::string file;
        const char* start;
        int maxBefore;
    };
    const std::vector<Case> cases = {
        // Open GOPs of 12, their first B pictures decoded from the GOP
        // before the I picture entered at.
        {Generated("cbr_176x144.m2v"), "2", 13},
        {Generated("cbr_176x144.m2v"), "3.9", 13},
        // A sequence header at the file's start alone.
        {Generated("cbr_one_sequence_header_176x144.m2v"), "2", 13},
        // Its header says the bit rate is variable.
        {FixturePath("demo_352x288.m2v"), "1.3", 26},
        {FixturePath("mpeg2_opengop_176x144.m2v"), "0.5", 8},
        // Pictures that repeat a field, with either field first: a second
        // output of some, one frame later.
        {FixturePath("m2v_pulldown32_patched_bff_first.m2v"), "0.5", 18},
        {FixturePath("m2v_pulldown32_patched_bff_first.m2v"), "0.75", 18},
        {FixturePath("mpeg2_field_pictures_64x64.m2v"), "0.15", 1},
        {FixturePath("m2v_lowdelay.m2v"), "0.2", 5},
        // A new picture size ends the first sequence.
        {FixturePath("mpeg2_sizechange.m2v"), "0.2", 1},
        {FixturePath("mpeg1_ipb_352x240.m1v"), "0.3", 5},
        // A reserved frame rate code, timed and sought at 25 fps.
        {Generated("reserved_rate_360x240.m2v"), "0.2", 8},
    };
    for (const Case& c : cases) ExpectFullDecodeFrom(c.file, c.start, c.maxBefore);
}

// The streams the times were wrong on when the header's bit rate gave
// them, and a closed GOP whose first B pictures are shown before its I
// picture, with quantiser matrices in the pictures.
TEST_F(HostTest, StartEntersRealRawStreamsWhereTheirPicturesCountTo) {
    const std::string shared = SharedStreamsDir();
    if (shared.empty()) GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent";
    struct Case {
        const char* file;
        const char* start;
        int maxBefore;
    };
    const Case cases[] = {
        {"real/cinecutie_720x576.m2v", "0.5", 44},  // I and P pictures, in GOPs of 45
        {"real/cinecutie_720x576.m2v", "5", 44},
        {"real/cinecutie_720x576.m2v", "20", 44},
        {"real/mediainfojs_320x240.m1v", "10", 19},
        {"conformance/sony/sony-ct1/stream", "0.5", 8},
    };
    for (const Case& c : cases) ExpectFullDecodeFrom(shared + "/" + c.file, c.start, c.maxBefore);
}

// --start at each of the times on the stream writes the full decode's
// pictures from the time on, each within 1 ms of its time there, at its
// size (and checksum, unless `pixels` is false); from past the last picture
// it writes none and says so. The times, when not given: the start; a
// quarter, half and three quarters in, on a picture and half a picture
// before it; the last picture; and past it.
void HostTest::ExpectStartsMatchTheFullDecode(const std::string& file, std::vector<int64_t> times,
                                              bool pixels) {
    const HostRun full = Host("decode " + Quoted(file) + " --framemd5");
    ASSERT_EQ(full.code, 0) << full.err;
    const std::vector<Md5Line> all = ParseFrameMd5(full.out);
    ASSERT_FALSE(all.empty());
    const Md5Line& last = *std::max_element(all.begin(), all.end(), [](const Md5Line& a, const Md5Line& b) {
        return a.pts < b.pts;
    });
    if (times.empty()) {
        times.push_back(0);
        for (size_t quarter : {1, 2, 3}) {
            const Md5Line& line = all[all.size() * quarter / 4];
            times.push_back(std::max<int64_t>(0, line.pts - line.duration / 2));
            times.push_back(line.pts);
        }
        times.push_back(last.pts);
        times.push_back(last.pts + 2 * last.duration);
    }
    for (const int64_t time : times) {
        char start[32];
        std::snprintf(start, sizeof start, "%.7f", double(time) / 1e7);
        SCOPED_TRACE(file + " --start " + start);
        if (time <= last.pts) {
            ExpectPicturesFrom(file, start, all, time, nullptr, Match{10000, pixels});
        } else {
            const HostRun run = Host("decode " + Quoted(file) + " --framemd5 --start " + start);
            EXPECT_EQ(run.code, 1);
            EXPECT_NE(run.err.find("has no pictures from"), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
        }
    }
}

// The --start checks of damaged streams and of streams whose size or rate
// changes: run them alone with --gtest_filter='StartCheck.*' (ctest -R
// StartCheck).
class StartCheck : public HostTest {
protected:
    std::string Written(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = dir + "/" + name;
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return file;
    }
    // The host's full decode of the file, which holds the bytes, gives
    // libmpeg2's pictures of them: the --start checks hold to that decode.
    void ExpectLibmpeg2sPictures(const std::string& file, const std::vector<uint8_t>& bytes) {
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(bytes));
        const HostRun run = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].size, int64_t(expected[i].width) * expected[i].height * 3 / 2) << i;
            EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
        }
    }
    // The stream as it is, then each of its damaged variants.
    void ExpectStartsOnDamagedVariants(const std::string& path) {
        const std::vector<uint8_t> stream = ReadFile(path);
        std::vector<StreamVariant> variants = DamagedVariants(stream);
        variants.insert(variants.begin(), StreamVariant{"intact", stream});
        const std::string extension = std::filesystem::path(path).extension().string();
        for (const StreamVariant& variant : variants) {
            SCOPED_TRACE(path + ", " + variant.name);
            const std::string file = Written(variant.name + extension, variant.bytes);
            ExpectLibmpeg2sPictures(file, variant.bytes);
            // libmpeg2 leaves the rows of a picture it did not reach as its
            // buffer held them, from whatever was decoded there before.
            ExpectStartsMatchTheFullDecode(file, {}, variant.name != "truncated_mid_slice");
        }
    }
};

// Fixtures with I, P and B pictures, open GOPs, MPEG-1, field pictures.
TEST_F(StartCheck, DamagedFixtures) {
    PrepareLibmpeg2();
    for (const char* name : {"demo_352x288.m2v", "mpeg2_opengop_176x144.m2v", "mpeg1_ipb_352x240.m1v",
                             "mpeg2_field_pictures_64x64.m2v"}) {
        ExpectStartsOnDamagedVariants(FixturePath(name));
    }
}

// MPEG-1 in GOPs of 12; field pictures with repeated fields and a sequence
// header in every GOP; field pictures in long GOPs of B pictures; quantiser
// matrices in two sequences.
TEST_F(StartCheck, DamagedConformanceStreams) {
    const std::string shared = SharedStreamsDir();
    if (shared.empty()) GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent";
    PrepareLibmpeg2();
    for (const char* name : {"mei/MEI.stream16.long", "sony/sony-ct1", "tcela/tcela-10-killer",
                             "tcela/tcela-16-matrices"}) {
        ExpectStartsOnDamagedVariants(shared + "/conformance/" + name + "/stream");
    }
}

// The picture size or rate changes 2 s in, where a sequence header of the
// second part's own is the only one of it; with a sequence end there too.
TEST_F(StartCheck, StreamsThatChangeSizeOrRate) {
    PrepareLibmpeg2();
    const std::vector<int64_t> times = {5000000,  15000000, 19000000, 19600000, 20000000,
                                        20100000, 21000000, 25000000, 35000000, 39000000};
    for (const std::string parts : {"sd cif", "cif hd", "25fps 30fps"}) {
        for (const char* end : {"_then_", "_end_then_"}) {
            const std::string name = parts.substr(0, parts.find(' ')) + end + parts.substr(parts.find(' ') + 1);
            SCOPED_TRACE(name);
            const std::string file = Generated(name + ".m2v");
            ExpectLibmpeg2sPictures(file, ReadFile(file));
            ExpectStartsMatchTheFullDecode(file, times);
        }
    }
}

// An input that cannot seek is decoded from its start and the pictures
// before --start left out, as ffmpeg does: the full decode's pictures from
// the time on, times and repeats included, and standard error counts those
// left out. -t and --to end the run where ffmpeg's do: the pictures written
// are the full decode's in [start, end), piped or not, with --frames
// beside them.
TEST_F(HostTest, StartOnAPipeAndTheEndsAreTheFullDecodesPictures) {
    struct Case {
        std::string file;
        Stdin how;
        std::string options;
        int64_t from;  // 100 ns units after the container's start
        int64_t to;
        size_t most = SIZE_MAX;
    };
    const std::string raw = FixturePath("mpeg2_ipb_176x144.m2v");
    const std::string pulldown = FixturePath("m2v_pulldown32_patched_bff_first.m2v");
    const std::string ts = FixturePath("ts_ipb_176x144.ts");
    const std::vector<Case> cases = {
        {Generated("cbr_176x144.m2v"), Stdin::kPipe, "--start 2", 20000000, INT64_MAX},
        {pulldown, Stdin::kPipe, "--start 0.5", 5000000, INT64_MAX},
        {ts, Stdin::kPipe, "--start 0.6", 6000000, INT64_MAX},
        {raw, Stdin::kFile, "--to 0.5", INT64_MIN, 5000000},
        {raw, Stdin::kFile, "--start 0.3 -t 0.2", 3000000, 5000000},
        {raw, Stdin::kPipe, "--start=0.3 --to=0.5", 3000000, 5000000},
        {pulldown, Stdin::kFile, "-t 0.5", INT64_MIN, 5000000},
        {ts, Stdin::kFile, "-t 0.4", INT64_MIN, 4000000},
        {ts, Stdin::kFile, "--start 0.3 --to 0.6", 3000000, 6000000},
        {ts, Stdin::kPipe, "--start 0.3 -t 0.4 --frames 3", 3000000, 7000000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.options + (c.how == Stdin::kPipe ? " piped" : ""));
        const HostRun full = Host("decode " + Quoted(c.file) + " --framemd5");
        ASSERT_EQ(full.code, 0) << full.err;
        const int64_t origin = c.file == ts ? ContainerStartTime(c.file) : 0;
        std::vector<Md5Line> expected;
        size_t before = 0;
        for (const Md5Line& line : ParseFrameMd5(full.out)) {
            if (line.pts - origin < c.from) ++before;
            if (line.pts - origin >= c.from && line.pts - origin < c.to && expected.size() < c.most) {
                expected.push_back(line);
            }
        }
        ASSERT_FALSE(expected.empty());
        const HostRun run =
            Host("decode " + (c.how == Stdin::kPipe ? std::string("-") : Quoted(c.file)) +
                     " --framemd5 " + c.options,
                 c.file, c.how);
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].pts, expected[i].pts) << i;
            EXPECT_EQ(lines[i].duration, expected[i].duration) << i;
            EXPECT_EQ(lines[i].md5, expected[i].md5) << i;
        }
        if (c.how == Stdin::kPipe && c.from != INT64_MIN) {
            EXPECT_NE(run.err.find(std::to_string(before) + " pictures decoded before "),
                      std::string::npos) << run.err;
        }
    }
}

TEST_F(HostTest, StartSaysWhyItCannotStart) {
    struct Case {
        std::string file;
        Stdin how;
        const char* start;
        const char* says;
    };
    const std::vector<Case> cases = {
        {FixturePath("ts_ipb_176x144.ts"), Stdin::kFile, "5", "has no pictures from 5.000 s on"},
        {FixturePath("ts_ipb_176x144.ts"), Stdin::kPipe, "5", "has no pictures from 5.000 s on"},
        // Between two pictures 40 ms apart.
        {FixturePath("mpeg2_ipb_176x144.m2v"), Stdin::kFile, "0.31 --to 0.315",
         "has no pictures from 0.310 s to 0.315 s\n"},
        {FixturePath("mpeg2_ipb_176x144.m2v"), Stdin::kFile, "0.31 -t 0.005",
         "has no pictures from 0.310 s to 0.315 s\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " --start " + c.start);
        const HostRun run =
            Host(std::string("decode - --framemd5 --start ") + c.start, c.file, c.how);
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The first MPEG-1/2 video stream unless the user picks one; standard error
// says which was decoded.
TEST_F(HostTest, ChoosesTheMpegVideoStream) {
    struct Case {
        std::string file;
        const char* choice;
        int code;
        const char* says;
    };
    const std::string mixed = Generated("h264_then_mpeg2.ts"), programs = Generated("three_programs.ts"),
                      others = Generated("tv_hevc_radio.ts");
    const std::vector<Case> cases = {
        {mixed, "", 0, "decoding stream 1 (PID 0x101, program 1): MPEG-2 176x144, 25.000 fps\n"},
        {mixed, "--stream 0", 1, "stream 0 (PID 0x100, program 1): video, h264 64x48"},
        {programs, "", 0, "decoding stream 1 (PID 0x101, program 2): MPEG-2 176x144"},
        {programs, "--program 3", 0, "decoding stream 2 (PID 0x102, program 3): MPEG-2 352x288"},
        {programs, "--pid 0x102", 0, "decoding stream 2 (PID 0x102, program 3): MPEG-2 352x288"},
        {programs, "--stream 2", 0, "decoding stream 2 (PID 0x102, program 3): MPEG-2 352x288"},
        {programs, "--program 1", 1, "program 1 has no MPEG-1/2 video; its video is hevc"},
        {programs, "--program 9", 1, "has no program 9"},
        {programs, "--pid 0x200", 1, "has no stream with PID 512"},
        {programs, "--stream 3", 1, "has 3 streams"},
        {others, "--program 2", 1, "program 2 has no MPEG-1/2 video; its video is hevc"},
        {others, "--program 3", 1, "program 3 has no video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.choice);
        const HostRun run = Host("decode " + Quoted(c.file) + " " + c.choice + " --framemd5");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        if (c.code == 0) {
            EXPECT_EQ(ParseFrameMd5(run.out).size(), 10u);
        }
    }
    const HostRun probe = Host("probe " + Quoted(programs) + " --program 3");
    EXPECT_NE(probe.out.find("stream:         stream 0 (PID 0x100, program 1): video, hevc 64x48"),
              std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("probed:         stream 2 (PID 0x102, program 3)\nvideo:          MPEG-2\nwidth:          352\n"),
              std::string::npos) << probe.out;
}

// Every real file gives as many pictures as ffmpeg decodes of the stream,
// and they are libmpeg2's pictures of the video bytes the host decodes: the
// file itself for an elementary stream, for a container the elementary
// stream of the stream the host says it chose, as ffmpeg copies it out.
// libmpeg2 decodes that from its first sequence header on, an open GOP's
// first B pictures included, which refer to a picture before it; the host,
// as ffmpeg, leaves those out, so its pictures are libmpeg2's last ones.
TEST_F(HostTest, RealStreamsGiveLibmpeg2sPictures) {
    const std::string shared = SharedStreamsDir();
    if (shared.empty()) GTEST_SKIP() << "the shared stream collection (../shared/streams) is absent";
    PrepareLibmpeg2();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(shared + "/real")) {
        if (entry.path().extension() != ".txt") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const HostRun run = Host("decode " + Quoted(file) + " --framemd5");
        ASSERT_EQ(run.code, 0) << run.err;
        std::string video = file;
        int stream = -1;
        const size_t says = run.err.find("decoding stream ");
        if (says != std::string::npos &&
            std::sscanf(run.err.c_str() + says, "decoding stream %d", &stream) == 1) {
            video = dir + "/video.m2v";
            const std::string extract = "ffmpeg -nostdin -v error -y -i " + Quoted(file) +
                                        " -map 0:" + std::to_string(stream) +
                                        " -c copy -copyinkf -f mpeg2video " + Quoted(video);
            ASSERT_EQ(std::system(extract.c_str()), 0) << extract;
        }
        const std::vector<Picture> expected = DecodeWithLibmpeg2(WithSequenceEnd(ReadFile(video)));
        const std::vector<Md5Line> lines = ParseFrameMd5(run.out);
        EXPECT_EQ(lines.size(), FfmpegPictureCount(file, stream < 0 ? 0 : stream));
        ASSERT_GT(lines.size(), 0u);
        ASSERT_LE(lines.size(), expected.size());
        const size_t left = expected.size() - lines.size();
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].md5, expected[left + i].md5) << i;
    }
}

}  // namespace
