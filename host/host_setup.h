// What the commands share: complaints on standard error, the plug-in and
// its MPEG decoder, the input opened up to its first sequence header.
#ifndef MPEGVIDEO_HOST_HOST_SETUP_H
#define MPEGVIDEO_HOST_HOST_SETUP_H

#include <memory>
#include <string>

#include "host/commands.h"
#include "host/input/sequence_search.h"
#include "host/plugin_library.h"

void Complain(const std::string& message);

struct Setup {
    std::unique_ptr<PluginLibrary> library;
    const DecoderInfo* decoder = nullptr;
    std::unique_ptr<InputReader> reader;
    Lead lead;
};

// 0, or the exit code after saying why not.
int LoadDecoder(const std::string& plugin, Setup* setup);
int OpenAndSearch(const DecodeOptions& options, Setup* setup);

// The plug-in's probe of the bytes up to and with the first sequence header
// (its diagnostic lines go to standard output, flushed).
StreamInfo ProbeLead(const Setup& setup, int32_t* bitRate);

#endif
