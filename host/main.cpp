// mpegvideo-host: runs the plug-in on real files, as a media application
// would. See the usage text below.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "host/commands.h"
#include "host/interruption.h"
#include "host/time_text.h"

namespace {

// The Windows build has no media module: no containers, so no stream to
// choose, and no PNG writers. Its help and its checks leave them out.
#ifdef _WIN32
constexpr bool kMedia = false;
#define MEDIA_ONLY(text) ""
#else
// kUsage is built from adjacent string literals, which join at compile time, so its optional parts
// have to come through a macro that expands to a literal. kMedia serves the tests in Run.
constexpr bool kMedia = true;
#define MEDIA_ONLY(text) text
#endif

// In the shape help2man reads (Usage and or lines, an option table): the
// man page is made from it.
const char kUsage[] =
    "Usage: mpegvideo-host list [--plugin PATH]\n"
    "  or:  mpegvideo-host probe FILE " MEDIA_ONLY("[STREAM] ") "[--plugin PATH]\n"
    "  or:  mpegvideo-host decode FILE " MEDIA_ONLY("[STREAM] ") "[OPTION]...\n"
    "  or:  mpegvideo-host --version [--plugin PATH]\n"
    "Runs the mpegvideo plug-in as a media application does: lists its decoders,\n"
    "probes the video of a file, or decodes it.\n"
    "\n"
#ifdef _WIN32
    "FILE is an MPEG-1/2 video elementary stream (.m1v .m2v .mpv); this build\n"
    "reads no program or transport streams. FILE may be a pipe, and - is\n"
    "standard input. The plug-in defaults to the one beside this program.\n"
#else
    "FILE is an MPEG-1/2 video elementary stream (.m1v .m2v .mpv), or a program\n"
    "or transport stream (.mpg .vob .ts .m2ts), of which libavformat's best\n"
    "MPEG-1/2 video stream is decoded unless STREAM chooses another: --stream N\n"
    "(the stream's index, as probe lists them), --pid PID or --program N\n"
    "(transport streams). FILE may be a pipe or a FIFO, and - is standard input.\n"
    "The plug-in defaults to the one beside this program.\n"
#endif
    "\n"
    "Options:\n"
    "  -o OUT.y4m|-             write Y4M video (- for standard output)\n"
    "  --framemd5               print ffmpeg's framemd5 lines on standard output\n"
    "  --md5                    print one MD5 of all pictures on standard output,\n"
    "                           as dav1d's md5 output\n"
    MEDIA_ONLY("  --png DIR                write one PNG per picture into DIR\n"
               "  --contact-sheet OUT.png  write a sheet of thumbnails with their times\n")
    "  --start TIME             seek to the key frame before TIME (seconds, or\n"
#ifdef _WIN32
    "                           h:mm:ss.mmm, counted from the stream's first\n"
    "                           picture) and write the pictures from\n"
#else
    "                           h:mm:ss.mmm, counted from the container's start\n"
    "                           time as ffmpeg's -ss counts, in a raw stream from\n"
    "                           its first picture) and write the pictures from\n"
#endif
    "                           TIME on; a raw elementary stream's pictures are\n"
    "                           counted from its start to find them; a pipe cannot\n"
    "                           seek\n"
    "  --frames N               stop after N pictures\n"
    "  --sample-size N          push an elementary stream in samples of N bytes\n"
    "                           (default 16384)\n"
    "  -q, --quiet              print nothing on standard error but errors, and set\n"
    "                           the decoder up from the stream's own header, not\n"
    "                           through the plug-in's probe\n"
    "  --plugin PATH            load this plug-in\n"
    "  -h, --help               print this help\n"
    "  --version                print the version, the plug-in's path and\n"
    "                           libmpeg2's version\n";

// One line that names the problem: the whole usage would bury it.
int Usage(const std::string& problem) {
    // The problem often quotes an argument, so it goes through %s: a percent sign in it prints as
    // it stands.
    std::fprintf(stderr, "mpegvideo-host: %s; see mpegvideo-host --help\n", problem.c_str());
    return kExitInput;
}

bool IsHelp(const std::string& argument) {
    return argument == "-h" || argument == "--help" || argument == "help";
}

// A lone - is no option but a name for standard input or output, so it passes as FILE and as the
// value of -o. A negative number such as -5 does count as an option.
bool IsOption(const char* argument) { return argument[0] == '-' && argument[1] != 0; }

// A whole number 0 or more, decimal or 0x hexadecimal.
bool Number(const char* text, long long* value) {
    char* end = nullptr;
    // strtoll reports overflow through errno and leaves it alone on success, so an older value has
    // to be cleared first.
    errno = 0;
    *value = std::strtoll(text, &end, 0);
    // Refuses text without digits, text with something left after them as in 12x, overflow and
    // negative numbers. *value is written even then, so callers may use it only after true.
    return end != text && *end == 0 && errno == 0 && *value >= 0;
}

// Returns the process's exit code. One pass over the arguments fills the options, then come the
// checks that need all of them together, and last the command's own function. A usage error
// therefore returns before any command has touched the plug-in or the input.
int Run(int argc, char** argv) {
    if (argc < 2) return Usage("a command is needed");
    const std::string command = argv[1];
    // Help is looked for in the whole line before anything else is judged, so it is printed even
    // beside an unknown command or a bad option.
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (command != "list" && command != "probe" && command != "decode" && command != "--version") {
        return Usage("unknown command " + command);
    }
    DecodeOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option's value is never the next option: "--png --framemd5"
        // lacks its folder.
        auto value = [&]() -> const char* {
            // Captures i by reference: taking a value also moves the loop past it, so that it is
            // not read again as an option or as FILE. When the value is missing, i stays where it
            // is and the caller gets null.
            return i + 1 < argc && !IsOption(argv[i + 1]) ? argv[++i] : nullptr;
        };
        const char* v = nullptr;
        long long number = 0;
        if (argument == "--plugin") {
            if ((v = value()) == nullptr) return Usage("--plugin needs a path");
            options.plugin = v;
        } else if (argument == "-o") {
            if ((v = value()) == nullptr) return Usage("-o needs a file or -");
            options.y4m = v;
        } else if (argument == "--framemd5") {
            options.frameMd5 = true;
        } else if (argument == "--md5") {
            options.md5 = true;
        } else if (!kMedia && (argument == "--png" || argument == "--contact-sheet")) {
            // The first matching branch wins, so this refusal and the next must stay ahead of the
            // branches that accept the same options. With kMedia true both conditions are false.
            return Usage("this build writes no PNG pictures: " + argument + " is not there");
        } else if (!kMedia &&
                   (argument == "--stream" || argument == "--pid" || argument == "--program")) {
            return Usage("this build reads elementary streams alone: " + argument +
                          " is not there");
        } else if (argument == "--png") {
            if ((v = value()) == nullptr) return Usage("--png needs a folder");
            options.pngDirectory = v;
        } else if (argument == "--contact-sheet") {
            if ((v = value()) == nullptr) return Usage("--contact-sheet needs a file");
            options.contactSheet = v;
        } else if (argument == "--stream" || argument == "--pid" || argument == "--program") {
            // The null test has to come first: Number reads the text it is given.
            if ((v = value()) == nullptr || !Number(v, &number)) {
                return Usage(argument + " needs a number");
            }
            // A PID has 13 bits; stream indices and program numbers 16.
            const long long limit = argument == "--pid" ? 0x1FFF : 65535;
            // Both limits fit an int, which makes the cast below lossless. For --pid, 0x1FFF
            // (8191) is the last value taken and 8192 is refused.
            if (number > limit) {
                return Usage(argument + " " + v + " is out of range (0 to " +
                              std::to_string(limit) + ")");
            }
            // A reference to the one field that the option names, so a single assignment serves
            // all three. The check after the loop takes a field of 0 or more as chosen.
            int& choice = argument == "--stream" ? options.stream.index
                          : argument == "--pid"  ? options.stream.pid
                                                 : options.stream.program;
            choice = int(number);
        } else if (argument == "--start") {
            if ((v = value()) == nullptr || !ParseTime(v, &options.start)) {
                return Usage("--start takes seconds (12.5) or h:mm:ss.mmm (0:00:12.500)");
            }
        } else if (argument == "--frames") {
            if ((v = value()) == nullptr || !Number(v, &number) || number < 1) {
                return Usage("--frames takes a number of pictures, 1 or more");
            }
            options.frames = number;
        } else if (argument == "--sample-size") {
            // The shift binds tighter than the comparison: the bound is 64 << 20 = 67108864, the
            // number in the message, and it fits the int that sampleSize is set from.
            if ((v = value()) == nullptr || !Number(v, &number) || number < 1 || number > 64 << 20) {
                return Usage("--sample-size takes 1 to 67108864 bytes");
            }
            options.sampleSize = int(number);
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else if (IsOption(argv[i])) {
            // Only arguments that no branch above knows get here. This test precedes the one for
            // FILE, so a mistyped option is reported and not opened as a file.
            return Usage("unknown option " + argument);
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            return Usage("one input file only");
        }
    }
    // Each comparison adds 0 or 1, so --pid 256 --program 1 gives 2 and is refused. A choice of 0
    // counts as made. The same option given twice passes, and its last value holds.
    if ((options.stream.index >= 0) + (options.stream.pid >= 0) + (options.stream.program >= 0) > 1) {
        return Usage("choose the stream one way: --stream, --pid or --program");
    }
    // Y4M written to a named file adds 0 here, so -o out.y4m goes together with --md5, while -o -
    // with --md5 adds up to 2.
    if ((options.y4m == "-") + options.frameMd5 + options.md5 > 1) {
        return Usage("-o -, --framemd5 and --md5 all write to standard output: choose one");
    }
    // Known as a command only, in the first place after the program's name; further on, the loop
    // refuses --version as an unknown option.
    if (command == "--version") {
        if (!options.input.empty()) return Usage("--version takes no file");
        return RunVersion(options.plugin);
    }
    if (command == "list") {
        if (!options.input.empty()) return Usage("list takes no file");
        return RunList(options.plugin);
    }
    if (options.input.empty()) return Usage("a FILE is needed");
    if (command == "probe") {
        // A start or a frame count of 0 or more means that the option was given. Probing refuses
        // both by name and does not ignore them.
        if (options.start >= 0) return Usage("--start is for decode");
        if (options.frames >= 0) return Usage("--frames is for decode");
        return RunProbe(options);
    }
    return RunDecode(options);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes Linux writes, framemd5 lines and Y4M alike: no "\r" before "\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Must come before Run: from here on SIGINT and SIGTERM only set a flag, so the work can stop
    // and clean up after itself instead of dying midway.
    CatchInterruptions();
    const int code = Run(argc, argv);
    // Comes after Run has returned, when its local objects are gone. If a signal was caught, the
    // process ends here by that signal, so its parent sees the true cause; otherwise the call does
    // nothing and the code is returned.
    EndByInterruption();
    return code;
}
