/*
 * Turns argv into a CommandLine and the first usage error. One table, kOptions, supplies both the
 * short and long option lists for getopt_long and the wording of the errors. Parser::Run() loops
 * over the words: each option goes through Take(), which stores its value in the caller's options,
 * while operands are gathered and interpreted only after the last option. Value() and
 * ToStandardOutput() read and move getopt's globals optarg and optind, so they must run before the
 * next getopt_long call. Errors do not stop the loop, so a later help option is still seen.
 */
#include "host/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/time_text.h"

namespace {

// The Windows build has no media module: no containers, so no stream to
// choose, and no PNG writers.
#ifdef _WIN32
constexpr bool kMedia = false;
#else
constexpr bool kMedia = true;
#endif
// These complete the sentence that Take() begins with "this build", as in "this build writes no
// PNG pictures: --png is not there".
constexpr const char* kNoPictures = "writes no PNG pictures";
constexpr const char* kNoContainers = "reads elementary streams alone";

// Options without a short name have ids from 256, past every character.
enum Id : int {
    kOutput = 'o',
    kDuration = 't',
    kQuiet = 'q',
    kHelp = 'h',
    // The ids after this one count up from it, and Run() puts only ids below 256 in the short
    // option string.
    kPlugin = 256,
    kFrameMd5,
    kMd5,
    kPng,
    kContactSheet,
    kStream,
    kPid,
    kProgram,
    kStart,
    kTo,
    kFrames,
    kSampleSize,
    kVersion,
    kJson,
    kTiles,
    kThumbnailWidth,
};

struct OptionEntry {
    const char* name;    // the long name, else null
    int id;              // the short name where there is one
    int argument;        // no_argument, required_argument or optional_argument
    // Appended to the option's name, as in "--pid needs a number". It may be null only with
    // no_argument, where Refused() says "takes no value" instead.
    const char* value;   // what a missing or wrong value is told
    const char* absent = nullptr;  // why a build without the media module lacks it
};

// Adding an option is a line here and its case in Take() below.
const OptionEntry kOptions[] = {
    {nullptr, kOutput, required_argument, "needs a file or -"},
    {"framemd5", kFrameMd5, optional_argument, "writes to standard output: its one output is -"},
    {"md5", kMd5, optional_argument, "writes to standard output: its one output is -"},
    {"png", kPng, required_argument, "needs a folder", kNoPictures},
    {"contact-sheet", kContactSheet, required_argument, "needs a file or -", kNoPictures},
    {"tiles", kTiles, required_argument, "takes COLSxROWS, each 1 to 20 (6x8)", kNoPictures},
    {"thumbnail-width", kThumbnailWidth, required_argument, "takes 16 to 1600 pixels", kNoPictures},
    {"stream", kStream, required_argument, "needs a number", kNoContainers},
    {"pid", kPid, required_argument, "needs a number", kNoContainers},
    {"program", kProgram, required_argument, "needs a number", kNoContainers},
    {"start", kStart, required_argument, "takes seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
    {nullptr, kDuration, required_argument,
     "takes a duration above 0: seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
    {"to", kTo, required_argument, "takes seconds (12.5) or h:mm:ss.mmm (0:00:12.500)"},
    {"frames", kFrames, required_argument, "takes a number of pictures, 1 or more"},
    {"sample-size", kSampleSize, required_argument, "takes 1 to 67108864 bytes"},
    {"quiet", kQuiet, no_argument, nullptr},
    {"plugin", kPlugin, required_argument, "needs a path"},
    {"help", kHelp, no_argument, nullptr},
    {"version", kVersion, no_argument, nullptr},
    {"json", kJson, no_argument, nullptr},
};

// Null for an id outside the table, which Refused() relies on. Run() needs no such check for
// Take(), since the other codes getopt_long returns all come from this table.
const OptionEntry* Find(int id) {
    for (const OptionEntry& entry : kOptions) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

// The long name wins even when the short one was typed: "-q" is reported as "--quiet". An entry
// without a long name must have a character as its id.
std::string NameOf(const OptionEntry& entry) {
    return entry.name != nullptr ? std::string("--") + entry.name : std::string("-") + char(entry.id);
}

// A whole number 0 or more, decimal or 0x hexadecimal.
bool Number(const char* text, long long* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(text, &end, 0);
    // Refuses an empty text, trailing characters ("12abc"), a value too large for long long (errno
    // is ERANGE) and a negative one. *value is written even then.
    return end != text && *end == 0 && errno == 0 && *value >= 0;
}

// COLSxROWS, each 1 to 20.
bool Tiles(const char* text, SheetLayout* sheet) {
    int columns = 0, rows = 0, end = 0;
    // %2d reads two characters at most, and %n, which the result does not count, tells where
    // reading stopped. "6x8" ends at 3, on the terminator; "6x200" reads 6 and 20, stops before
    // the last 0 and is refused.
    if (std::sscanf(text, "%2dx%2d%n", &columns, &rows, &end) != 2 || text[end] != 0) return false;
    if (columns < 1 || columns > 20 || rows < 1 || rows > 20) return false;
    // Stored only once both numbers hold, so a refused text leaves the layout as it was.
    sheet->columns = columns;
    sheet->rows = rows;
    return true;
}

// Holds the state of one parse. Run() is meant to be called once, because getopt's position in
// argv is global and is not reset here.
class Parser {
public:
    Parser(int argc, char** argv, CommandLine* line) : argc(argc), argv(argv), line(line) {}

    std::string Run() {
        std::string shorts = "-:";  // operands in order; ':' for a missing value
        std::vector<option> longs;
        // One colon after a letter asks for a value and two make it optional; with the present
        // table the string becomes "-:o:t:qh". The null third field of a long option makes
        // getopt_long return the entry's id, so long and short forms reach the same case.
        for (const OptionEntry& entry : kOptions) {
            if (entry.id < 256) {
                shorts += char(entry.id);
                if (entry.argument != no_argument) shorts += ':';
                if (entry.argument == optional_argument) shorts += ':';
            }
            if (entry.name != nullptr) longs.push_back({entry.name, entry.argument, nullptr, entry.id});
        }
        // getopt_long finds the end of the array by this all-zero entry.
        longs.push_back({nullptr, 0, nullptr, 0});
        // Keeps getopt from printing messages of its own; Refused() words them instead.
        opterr = 0;
        for (int c; (c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1;) {
            // The leading "-" in shorts makes getopt_long return each operand as code 1, in its
            // place among the options.
            if (c == 1) {
                operands.push_back(optarg);
            } else if (c == ':' || c == '?') {
                Refused();
            } else {
                Take(*Find(c));
            }
        }
        for (int i = optind; i < argc; ++i) operands.push_back(argv[i]);  // after "--"
        // Must follow the loop: --version or a "-" after --framemd5 may come later than the
        // command and decides how the operands are read.
        Operands();
        // Set after Operands(), which may have stored another command, and any problem is dropped:
        // "--help" alone also notes that a command is needed.
        if (help) line->command = "help";
        return help ? std::string() : problem;
    }

private:
    // Keeps the first error only. Options are noted in the order they are read, and errors about
    // operands come after them.
    void Note(const std::string& text) {
        if (problem.empty()) problem = text;
    }

    // An unknown option, a value missing, or one given to an option that
    // takes none (which glibc returns as '?', mingw-w64 as ':').
    void Refused() {
        // Used only for an unknown long option, where optopt is 0: "--foo=1" is reported as
        // "--foo". Within bundled short options optind may not have moved past the word yet, but
        // there optopt gives the letter.
        const std::string word = argv[optind - 1];
        if (const OptionEntry* entry = Find(optopt); entry != nullptr) {
            Note(NameOf(*entry) + " " +
                 (entry->argument == no_argument ? "takes no value" : entry->value));
        } else if (optopt != 0) {
            Note(std::string("unknown option -") + char(optopt));
        } else {
            Note("unknown option " + word.substr(0, word.find('=')));
        }
    }

    // The option's value; null where it lacks one. A value of its own
    // word is never an option ("--png --framemd5" lacks its folder): that
    // word is read again as the option it is.
    const char* Value(const OptionEntry& entry) {
        // Compares pointers, not text: a value after "=" points into the middle of its word, so
        // "--png=-x" is accepted as a value. A lone "-" passes too, as the name of standard output
        // or input.
        const bool ownWord = optarg == argv[optind - 1];
        if (optarg != nullptr && ownWord && optarg[0] == '-' && optarg[1] != 0) {
            --optind;
            optarg = nullptr;
        }
        if (optarg == nullptr) Note(NameOf(entry) + " " + entry.value);
        return optarg;
    }

    // "--framemd5 -" and "--framemd5=-": its output, standard output, and
    // no other. A "-" after it names standard input only when no other
    // FILE is given.
    bool ToStandardOutput(const OptionEntry& entry) {
        if (optarg != nullptr) {
            if (std::strcmp(optarg, "-") != 0) Note(NameOf(entry) + " " + entry.value);
        } else if (optind < argc && std::strcmp(argv[optind], "-") == 0) {
            // getopt_long takes an optional value only after "=", so a separate "-" is still the
            // next word. Stepping over it keeps it out of the operands, and dashTaken lets
            // Operands() use it as the input.
            ++optind;
            dashTaken = true;
        }
        return true;
    }

    void Take(const OptionEntry& entry) {
        if (!kMedia && entry.absent != nullptr) {
            Note(std::string("this build ") + entry.absent + ": " + NameOf(entry) + " is not there");
            // Steps back so that the value's word is read again: in "--png --help" the help option
            // still counts.
            if (entry.argument == required_argument && optarg == argv[optind - 1]) --optind;
            return;
        }
        DecodeOptions& options = line->options;
        const char* v = nullptr;
        long long number = 0;
        switch (entry.id) {
        case kOutput:
            if ((v = Value(entry)) != nullptr) options.y4m = v;
            break;
        case kFrameMd5:
            options.frameMd5 = ToStandardOutput(entry);
            break;
        case kMd5:
            options.md5 = ToStandardOutput(entry);
            break;
        case kPng:
            if ((v = Value(entry)) == nullptr) break;
            // Value() lets a lone "-" through, so it has to be refused here.
            if (std::strcmp(v, "-") == 0) {
                Note("--png writes a folder of pictures, not standard output");
            }
            options.pngDirectory = v;
            break;
        case kContactSheet:
            if ((v = Value(entry)) != nullptr) options.contactSheet = v;
            break;
        case kTiles:
            if ((v = Value(entry)) != nullptr && !Tiles(v, &options.sheet)) Note(NameOf(entry) + " " + entry.value);
            break;
        case kThumbnailWidth:
            if ((v = Value(entry)) == nullptr) break;
            if (!Number(v, &number) || number < 16 || number > 1600) {
                Note(NameOf(entry) + " " + entry.value);
            } else {
                options.sheet.thumbnailWidth = int(number);
            }
            break;
        case kStream:
        case kPid:
        case kProgram: {
            if ((v = Value(entry)) == nullptr) break;
            if (!Number(v, &number)) {
                Note(NameOf(entry) + " " + entry.value);
                break;
            }
            // A PID has 13 bits; stream indices and program numbers 16.
            const long long limit = entry.id == kPid ? 0x1FFF : 65535;
            // The limit is checked before the narrowing to int. "--pid 0x2000" is 8192, above
            // 8191, and the message repeats the value as it was typed.
            if (number > limit) {
                Note(NameOf(entry) + " " + v + " is out of range (0 to " + std::to_string(limit) +
                     ")");
            }
            int& choice = entry.id == kStream ? options.stream.index
                          : entry.id == kPid  ? options.stream.pid
                                             : options.stream.program;
            choice = int(number);
            break;
        }
        case kStart:
            if ((v = Value(entry)) != nullptr && !ParseTime(v, &options.start)) {
                Note(NameOf(entry) + " " + entry.value);
            }
            break;
        case kDuration:
            // Unlike --start and --to, a time that parses but is not above 0 is refused.
            if ((v = Value(entry)) != nullptr &&
                (!ParseTime(v, &options.duration) || options.duration <= 0)) {
                Note(NameOf(entry) + " " + entry.value);
            }
            break;
        case kTo:
            if ((v = Value(entry)) != nullptr && !ParseTime(v, &options.to)) {
                Note(NameOf(entry) + " " + entry.value);
            }
            break;
        case kFrames:
            if ((v = Value(entry)) != nullptr && (!Number(v, &number) || number < 1)) {
                Note(NameOf(entry) + " " + entry.value);
            }
            // Stored even after an error, when the noted problem already makes the command line
            // unusable. Without the option the default of -1, for all pictures, remains.
            options.frames = number;
            break;
        case kSampleSize:
            // 64 << 20 is the 67108864 named in the option's error text, so the two must change
            // together. It also fits an int.
            if ((v = Value(entry)) != nullptr &&
                (!Number(v, &number) || number < 1 || number > 64 << 20)) {
                Note(NameOf(entry) + " " + entry.value);
            }
            options.sampleSize = int(number);
            break;
        case kQuiet:
            options.quiet = true;
            break;
        case kPlugin:
            if ((v = Value(entry)) != nullptr) options.plugin = v;
            break;
        case kHelp:
            help = true;
            break;
        case kVersion:
            version = true;
            break;
        case kJson:
            options.json = true;
            break;
        }
    }

    // COMMAND FILE, or no operand after --version.
    void Operands() {
        // Only the first operand counts as the help command; in "decode help" the second word is a
        // file name.
        if (!operands.empty() && operands[0] == "help") help = true;
        if (version) {
            line->command = "version";
            if (!operands.empty()) Note("--version takes no command or file");
            return;
        }
        if (operands.empty()) return Note("a command is needed");
        line->command = operands[0];
        if (line->command != "list" && line->command != "probe" && line->command != "decode") {
            return Note("unknown command " + line->command);
        }
        // The command itself is one of the operands, so two means a command and one file.
        if (operands.size() > 2) return Note("one input file only");
        if (operands.size() == 2) line->options.input = operands[1];
        // A named file wins: "decode a.mpg --framemd5 -" reads a.mpg, while "decode --framemd5 -"
        // reads standard input. With neither, the input stays empty and no error is noted.
        if (line->options.input.empty() && dashTaken) line->options.input = "-";
    }

    int argc;
    char** argv;
    CommandLine* line;
    std::vector<std::string> operands;
    std::string problem;
    bool help = false;
    bool version = false;
    bool dashTaken = false;  // a "-" after --framemd5 or --md5
};

}  // namespace

// *line may be partly filled when an error is returned, so its options count only if the result is
// empty and the command is not "help".
std::string ParseCommandLine(int argc, char** argv, CommandLine* line) {
    return Parser(argc, argv, line).Run();
}
