// mpegvideo-host: runs the plug-in on real files, as a media application
// would. See the usage text below.
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "host/command_line.h"
#include "host/interruption.h"

namespace {

// The Windows build has no media module: no containers, so no stream to
// choose, and no PNG writers. Its help leaves them out.
#ifdef _WIN32
#define MEDIA_ONLY(text) ""
#else
// The argument must be string literals with no comma between them: they join the neighbouring
// literals of kUsage. The other branch gives an empty literal, so the same joins hold there.
#define MEDIA_ONLY(text) text
#endif

// In the shape help2man reads (Usage and or lines, an option table): the
// man page is made from it.
const char kUsage[] =
    "Usage: mpegvideo-host list [--plugin PATH]\n"
    "  or:  mpegvideo-host probe FILE " MEDIA_ONLY("[STREAM] ") "[--json] [--plugin PATH]\n"
    "  or:  mpegvideo-host decode FILE " MEDIA_ONLY("[STREAM] ") "[OPTION]...\n"
    "  or:  mpegvideo-host --version [--plugin PATH]\n"
    "Runs the mpegvideo plug-in as a media application does: lists its decoders,\n"
    "probes the video of a file, or decodes it.\n"
    "\n"
#ifdef _WIN32
    "FILE is an MPEG-1/2 video elementary stream (.m1v .m2v .mpv); this build\n"
    "reads no program streams, transport streams or MXF files. FILE may be a\n"
    "pipe, and - is standard input. The plug-in defaults to the one beside this\n"
    "program.\n"
#else
    "FILE is an MPEG-1/2 video elementary stream (.m1v .m2v .mpv), or a program\n"
    "stream, transport stream or MXF file (.mpg .vob .ts .m2ts .mxf), of which\n"
    "libavformat's best MPEG-1/2 video stream is decoded unless STREAM chooses\n"
    "another: --stream N (the stream's index, as probe lists them), --pid PID or\n"
    "--program N (transport streams). FILE may be a pipe or a FIFO, and - is\n"
    "standard input. The plug-in defaults to the one beside this program.\n"
#endif
    "\n"
    "Options and FILE come in any order; -- ends the options. A long option takes\n"
    "its value as --start 12 or --start=12; short options bundle (-qo -).\n"
    "\n"
    "Options:\n"
    "  --json                   probe: print the file, its streams, the first\n"
    "                           sequence header and the plug-in's probe as one JSON\n"
    "                           object, and nothing else, on standard output\n"
    "  -o OUT.y4m|-             write Y4M video (- for standard output)\n"
    "  --framemd5 [-]           print ffmpeg's framemd5 lines on standard output\n"
    "  --md5 [-]                print one MD5 of all pictures on standard output,\n"
    "                           as dav1d's md5 output; the - after either is that\n"
    "                           output, not FILE, unless no other FILE is given\n"
    MEDIA_ONLY("  --png DIR                write one PNG per picture into DIR\n"
               "  --contact-sheet OUT.png|-\n"
               "                           write a sheet of thumbnails with their times,\n"
               "                           counted from the stream's first picture\n"
               "  --tiles COLSxROWS        the sheet's most columns and rows (each 1 to 20;\n"
               "                           default 6x8); a longer run is thinned to fit\n"
               "  --thumbnail-width N      the thumbnails' width in pixels (16 to 1600;\n"
               "                           default 192)\n")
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
    "                           counted from its start to find them; an input that\n"
    "                           cannot seek (a pipe) is decoded from its start, and\n"
    "                           the pictures before TIME are not written\n"
    "  --to TIME                write no picture from TIME on (counted as --start\n"
    "                           counts), as ffmpeg's -to\n"
    "  -t DURATION              write no picture from DURATION after --start on\n"
    "                           (else after the time --start counts from), as\n"
    "                           ffmpeg's -t\n"
    "  --frames N               stop after N pictures\n"
    "  --sample-size N          push an elementary stream in samples of N bytes\n"
    "                           (default 16384)\n"
    "  -q, --quiet              print nothing on standard error but errors, and set\n"
    "                           the decoder up from the stream's own header, not\n"
    "                           through the plug-in's probe\n"
    "  --plugin PATH            load this plug-in\n"
    "  -h, --help               print this help\n"
    "  --version                print the version, the plug-in's path and\n"
    "                           libmpeg2's version\n"
    "\n"
    "Exit status:\n"
    "  0  the run succeeded\n"
    "  1  the run failed: a missing or unreadable file, no video, video that is not\n"
    "     MPEG-1/2, a --start the input cannot seek to, an output that cannot be\n"
    "     written, a plug-in that does not load or lacks its export\n"
    "  2  a command line the host does not take (nothing is run)\n";

// One line that names the problem: the whole usage would bury it.
int Usage(const std::string& problem) {
    // The problem is an argument, not the format, so a percent sign in it prints as it stands.
    // Standard error keeps the line out of whatever reads standard output.
    std::fprintf(stderr, "mpegvideo-host: %s; see mpegvideo-host --help\n", problem.c_str());
    return kExitUsage;
}

// Settles the command line before any work: parsing, help, options that contradict each other,
// then the command itself. Each refusal returns through Usage before a command function is called,
// so a refused line starts no command. The result is the process's exit status.
int Run(int argc, char** argv) {
    CommandLine line;
    if (const std::string problem = ParseCommandLine(argc, argv, &line); !problem.empty()) {
        return Usage(problem);
    }
    // Answered before the checks below, so help prints even beside options that contradict each
    // other.
    if (line.command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const DecodeOptions& options = line.options;
    // A negative value means not given, so index 0 is a choice. Each comparison adds 0 or 1:
    // stream 0 with pid 256 gives 1 + 1 + 0 = 2 and is refused, while one alone gives 1.
    if ((options.stream.index >= 0) + (options.stream.pid >= 0) + (options.stream.program >= 0) > 1) {
        return Usage("choose the stream one way: --stream, --pid or --program");
    }
    // Counts the outputs bound for standard output, where two would mix. A Y4M file with --md5
    // counts 1 and passes; -o - with --md5 counts 2.
    if ((options.y4m == "-") + (options.contactSheet == "-") + options.frameMd5 + options.md5 > 1) {
        return Usage("-o -, --contact-sheet -, --framemd5 and --md5 all write to standard output: "
                     "choose one");
    }
    if (options.duration >= 0 && options.to >= 0) {
        return Usage("-t and --to both say where the run ends: choose one");
    }
    // Equal times are refused too: no picture lies from 12 on and before 12. With only one of the
    // two given there is nothing to compare.
    if (options.start >= 0 && options.to >= 0 && options.to <= options.start) {
        return Usage("--to must come after --start");
    }
    // Needs no FILE, so it comes before the test for one, as list does.
    if (line.command == "version") return RunVersion(options.plugin);
    if (line.command == "list") {
        if (!options.input.empty()) return Usage("list takes no file");
        return RunList(options.plugin);
    }
    // Both remaining commands read a file. Standard input passes, its name being - and not empty.
    if (options.input.empty()) return Usage("a FILE is needed");
    if (line.command == "probe") {
        // In these four checks 0 counts as given, so probe refuses a start of 0 as well.
        if (options.start >= 0) return Usage("--start is for decode");
        if (options.frames >= 0) return Usage("--frames is for decode");
        if (options.duration >= 0) return Usage("-t is for decode");
        if (options.to >= 0) return Usage("--to is for decode");
        return RunProbe(options);
    }
    // A command not handled above ends up here: the name decode itself is not compared.
    if (options.json) return Usage("--json is for probe");
    return RunDecode(options);
}

}  // namespace

// The order matters: standard output is switched to binary before anything is printed, signals are
// caught before Run starts a command, and a caught signal ends the process only after Run has
// returned.
int main(int argc, char** argv) {
#ifdef _WIN32
    // The bytes Linux writes, framemd5 lines and Y4M alike: no "\r" before "\n".
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // From here on a caught signal is only noted, so work under Run has to ask Interruption in
    // order to stop early.
    CatchInterruptions();
    const int code = Run(argc, argv);
    // Does nothing when no signal was caught. Otherwise it restores the default action and raises
    // the signal again, so the process ends there and a POSIX shell reports 130 for SIGINT (128 +
    // 2). It has to follow Run, since ending this way runs no destructors of objects still on the
    // stack.
    EndByInterruption();
    return code;
}
