// Loads the plug-in as a media application does: by path, one export.
#ifndef MPEGVIDEO_HOST_PLUGIN_LIBRARY_H
#define MPEGVIDEO_HOST_PLUGIN_LIBRARY_H

#include <memory>
#include <string>

#include <mpegvideo/decoder_info.h>

class PluginLibrary {
public:
    // Null with a reason in *error when the library does not load or lacks
    // GetDecoderInfoArray.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The descriptor array, ended by an all-zero record.
    const DecoderInfo* Decoders() const { return decoders; }

    // The decoder for a FourCC such as "MP2V", or null.
    const DecoderInfo* Find(const char* fourCC) const;

    // The plug-in beside this program (or where the package installs it).
    static std::string DefaultPath();

private:
    PluginLibrary() = default;
    void* handle = nullptr;
    const DecoderInfo* decoders = nullptr;
};

// The folder of this program.
std::string ProgramDirectory();
// A file beside this program, else where an installation puts the plug-in
// and the host's media module (../lib/TRIPLET/mpegvideo/); the first when
// neither exists.
std::string BesideOrInstalled(const std::string& file);

// A decoder name as UTF-8 (the names are ASCII).
std::string DecoderName(const DecoderInfo& info);
std::string FourCCText(const DecoderInfo& info);

#endif
