#include <cstdio>

#include "host/commands.h"
#include "host/plugin_library.h"

// The plug-in is named, not loaded: a version is wanted most when it does
// not load.
int RunVersion(const std::string& plugin) {
    std::printf("mpegvideo-host %s\nplug-in: %s\nlibmpeg2 %s\n", MPEGVIDEO_VERSION,
                (plugin.empty() ? PluginLibrary::DefaultPath() : plugin).c_str(),
                MPEGVIDEO_LIBMPEG2_VERSION);
    return 0;
}
