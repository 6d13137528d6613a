// The host's readers and writers that need libavformat, libswscale,
// libpng or cairo live in a module of their own, mpegvideo-host-media.so
// beside the program, loaded only when a container or a picture output
// needs it: a raw stream decoded to Y4M or framemd5 loads none of those
// libraries, so it starts fast and stays small.
#ifndef MPEGVIDEO_HOST_MEDIA_MODULE_H
#define MPEGVIDEO_HOST_MEDIA_MODULE_H

#include <memory>
#include <string>

#include "host/input/input_reader.h"
#include "host/output/picture_sink.h"

struct HostMedia {
    std::unique_ptr<InputReader> (*openContainer)(std::unique_ptr<InputFile> input,
                                                  const StreamChoice& choice, std::string* error);
    std::unique_ptr<PictureSink> (*makePngSink)(const std::string& directory, std::string* error);
    std::unique_ptr<PictureSink> (*makeContactSheetSink)(const std::string& path,
                                                         const PictureFormat& format,
                                                         const SheetLayout& layout, std::string* error);
};

// The module's one export.
extern "C" const HostMedia* MpegvideoHostMedia();

// The module, loaded on first use; null with the reason when it cannot be.
const HostMedia* LoadHostMedia(std::string* error);

#endif
