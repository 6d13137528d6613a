// The host's command line, read with getopt_long: long options with their
// value after a space or "=", bundled short options ("-qo -"), options and
// operands in any order, "--" before operands that begin with "-".
#ifndef MPEGVIDEO_HOST_COMMAND_LINE_H
#define MPEGVIDEO_HOST_COMMAND_LINE_H

#include <string>

#include "host/commands.h"

struct CommandLine {
    std::string command;  // "list", "probe", "decode", "version" or "help"
    DecodeOptions options;
};

// The first usage error, in one line, else "". A help option or a help
// command makes the command "help" whatever else is wrong.
std::string ParseCommandLine(int argc, char** argv, CommandLine* line);

#endif
