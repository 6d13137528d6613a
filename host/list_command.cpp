/*
 * Loads the plug-in and prints one line per decoder, name then FourCC, until the entry whose
 * fourCC is 0.
 */
#include <cstdio>

#include "host/host_setup.h"

int RunList(const std::string& plugin) {
    Setup setup;
    if (const int code = LoadDecoder(plugin, &setup); code != 0) return code;
    for (const DecoderInfo* info = setup.library->Decoders(); info->fourCC != 0; ++info) {
        std::printf("%-24s %s\n", DecoderName(*info).c_str(), FourCCText(*info).c_str());
    }
    return 0;
}
