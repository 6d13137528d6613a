// mpegvideo-host: runs the plug-in on real files, as a media application
// would. See the usage text below.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/commands.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  mpegvideo-host list [--plugin PATH]\n"
    "  mpegvideo-host probe FILE [--plugin PATH]\n"
    "  mpegvideo-host decode FILE [-o OUT.y4m|-] [--framemd5] [--png DIR]\n"
    "                 [--contact-sheet OUT.png] [--sample-size N] [--plugin PATH]\n"
    "\n"
    "FILE is an MPEG-1/2 video elementary stream (.m1v .m2v .mpv), or a program\n"
    "or transport stream (.mpg .vob .ts .m2ts). The plug-in defaults to the\n"
    "one beside this program.\n";

int Usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "mpegvideo-host: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kExitInput;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    const std::string command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    DecodeOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (argument == "--plugin") {
            if ((v = value()) == nullptr) return Usage("--plugin needs a path");
            options.plugin = v;
        } else if (argument == "-o") {
            if ((v = value()) == nullptr) return Usage("-o needs a file or -");
            options.y4m = v;
        } else if (argument == "--framemd5") {
            options.frameMd5 = true;
        } else if (argument == "--png") {
            if ((v = value()) == nullptr) return Usage("--png needs a folder");
            options.pngDirectory = v;
        } else if (argument == "--contact-sheet") {
            if ((v = value()) == nullptr) return Usage("--contact-sheet needs a file");
            options.contactSheet = v;
        } else if (argument == "--sample-size") {
            if ((v = value()) == nullptr) return Usage("--sample-size needs a number");
            char* end = nullptr;
            const long size = std::strtol(v, &end, 10);
            if (*end != 0 || size < 1 || size > (64 << 20)) {
                return Usage("--sample-size takes 1 to 67108864 bytes");
            }
            options.sampleSize = int(size);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Usage(("unknown option " + argument).c_str());
        } else if (options.input.empty()) {
            options.input = argument;
        } else {
            return Usage("one input file only");
        }
    }
    if (command == "list") {
        if (!options.input.empty()) return Usage("list takes no file");
        return RunList(options.plugin);
    }
    if (options.input.empty()) return Usage("a FILE is needed");
    if (command == "probe") return RunProbe(options.input, options.plugin);
    if (command == "decode") return RunDecode(options);
    return Usage(("unknown command " + command).c_str());
}
