// What the media module's table (HostMedia) holds: its readers and writers,
// each defined once, in the module. The host reaches them only through that
// table, by OpenContainer, MakePngSink and MakeContactSheetSink.
#ifndef MPEGVIDEO_HOST_MEDIA_ENTRY_H
#define MPEGVIDEO_HOST_MEDIA_ENTRY_H

#include <memory>
#include <string>

#include "host/input/input_reader.h"
#include "host/output/picture_sink.h"

// Each null with the reason in *error.
std::unique_ptr<InputReader> MediaOpenContainer(std::unique_ptr<InputFile> input,
                                                const StreamChoice& choice, std::string* error);
std::unique_ptr<PictureSink> MediaMakePngSink(const std::string& directory, std::string* error);
std::unique_ptr<PictureSink> MediaMakeContactSheetSink(const std::string& path,
                                                       const PictureFormat& format,
                                                       const SheetLayout& layout, std::string* error);

#endif
