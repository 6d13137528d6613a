// The host's side of the media module: loads it, and forwards to it (the
// module's own functions are in host/media_entry.h).
#include "host/media_module.h"

#include "host/plugin_library.h"

#ifdef _WIN32

// The Windows host has no media module: raw streams, Y4M and framemd5 only.
const HostMedia* LoadHostMedia(std::string* error) {
    error->clear();
    return nullptr;
}

#else

#include <dlfcn.h>

// The first call does the loading and the two statics keep its outcome. A failed load is not tried
// again: later calls return null with the same text. After a success *error is empty.
const HostMedia* LoadHostMedia(std::string* error) {
    static const HostMedia* media = nullptr;
    static std::string failure;
    if (media == nullptr && failure.empty()) {
        const std::string path = BesideOrInstalled("mpegvideo-host-media.so");
        // Kept loaded to the end of the process.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        using Entry = const HostMedia* (*)();
        Entry entry = module ? reinterpret_cast<Entry>(dlsym(module, "MpegvideoHostMedia")) : nullptr;
        if (entry != nullptr) {
            media = entry();
        } else {
            // dlerror clears its message when read, so it is called once and kept. It tells of
            // dlopen or dlsym, whichever failed, and may be null, hence the fallback text.
            const char* reason = dlerror();
            failure = "cannot load " + path + ": " + (reason ? reason : "no MpegvideoHostMedia");
        }
    }
    *error = failure;
    return media;
}

#endif

std::unique_ptr<InputReader> OpenContainer(std::unique_ptr<InputFile> input,
                                           const StreamChoice& choice, std::string* error) {
    const HostMedia* media = LoadHostMedia(error);
    // Without the module, *error already holds the reason from LoadHostMedia, and the input, owned
    // by this call, is destroyed unused.
    return media ? media->openContainer(std::move(input), choice, error) : nullptr;
}

std::unique_ptr<PictureSink> MakePngSink(const std::string& directory, std::string* error) {
    const HostMedia* media = LoadHostMedia(error);
    return media ? media->makePngSink(directory, error) : nullptr;
}

std::unique_ptr<PictureSink> MakeContactSheetSink(const std::string& path, const PictureFormat& format,
                                                  const SheetLayout& layout, std::string* error) {
    const HostMedia* media = LoadHostMedia(error);
    return media ? media->makeContactSheetSink(path, format, layout, error) : nullptr;
}
