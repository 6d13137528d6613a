// The media module's one export: its readers and writers, for the host.
#include "host/media_entry.h"

#include "host/media_module.h"

extern "C" __attribute__((visibility("default"))) const HostMedia* MpegvideoHostMedia() {
    static const HostMedia media = {MediaOpenContainer, MediaMakePngSink, MediaMakeContactSheetSink};
    return &media;
}
