// The host's commands. Each returns the process exit code: 0, or 1 when
// the run fails (an input, an output or the plug-in); a command line the
// host does not take exits 2 before any command runs.
#ifndef MPEGVIDEO_HOST_COMMANDS_H
#define MPEGVIDEO_HOST_COMMANDS_H

#include <cstdint>
#include <string>

#include "host/input/input_reader.h"
#include "host/output/picture_sink.h"

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct DecodeOptions {
    std::string input;
    StreamChoice stream;
    std::string y4m;           // "" for none, "-" for standard output
    bool frameMd5 = false;
    bool md5 = false;          // one MD5 of all pictures
    std::string pngDirectory;  // "" for none
    std::string contactSheet;  // "" for none
    SheetLayout sheet;         // its grid and thumbnail width; the origin is the stream's
    int sampleSize = 16384;
    int64_t frames = -1;       // --frames: how many pictures are written; -1 for all
    int64_t start = -1;        // --start, 100 ns units from the input's start; -1 for none
    int64_t to = -1;           // --to, as --start counts; -1 for none
    int64_t duration = -1;     // -t, 100 ns units after --start, else the input's start; -1: none
    std::string plugin;
    bool quiet = false;        // nothing on standard error but errors, and no probe
    bool json = false;         // probe --json
};

int RunList(const std::string& plugin);
int RunVersion(const std::string& plugin);
int RunProbe(const DecodeOptions& options);
int RunDecode(const DecodeOptions& options);

#endif
