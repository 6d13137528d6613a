// Builds without libswscale, libpng and cairo write no pictures.
#include "host/output/picture_sink.h"

std::unique_ptr<PictureSink> MakePngSink(const std::string&, std::string*) { return nullptr; }
std::unique_ptr<PictureSink> MakeContactSheetSink(const std::string&, const PictureFormat&,
                                                  std::string*) {
    return nullptr;
}
