/*
 * Locates the plug-in, loads it and gives access to the decoder table it returns. Load() resolves
 * the one export, calls it once and stores the table pointer, which Find() then walks. The
 * destructor unloads the library, so records taken from the table should not be used after the
 * PluginLibrary is gone.
 */
#include "host/plugin_library.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kPluginFile = "mpegvideo.dll";
constexpr char kSeparator = '\\';  // as the folder's own path has it
#else
constexpr const char* kPluginFile = "mpegvideo.so";
constexpr char kSeparator = '/';
#endif

}  // namespace

std::string ProgramDirectory() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path, length);
    const size_t slash = full.find_last_of("\\/");
#else
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() adds no terminating zero, so its result bounds the string. A failure gives an
    // empty string and so "." below.
    std::string full(path, length > 0 ? size_t(length) : 0);
    const size_t slash = full.rfind('/');
#endif
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

std::string BesideOrInstalled(const std::string& file) {
    const std::string beside = ProgramDirectory() + kSeparator + file;
#ifndef _WIN32
    // Installed: the host in bin/, the plug-in and the media module in the
    // folder the build installs them in (MPEGVIDEO_PLUGIN_DIR, under the prefix).
    const std::string installed = ProgramDirectory() + "/../" MPEGVIDEO_PLUGIN_DIR "/" + file;
    // The installed copy is taken only when nothing lies beside the program, so a build folder
    // uses its own plug-in.
    if (access(beside.c_str(), F_OK) != 0 && access(installed.c_str(), F_OK) == 0) return installed;
#endif
    return beside;
}

std::string PluginLibrary::DefaultPath() { return BesideOrInstalled(kPluginFile); }

std::unique_ptr<PluginLibrary> PluginLibrary::Load(const std::string& path, std::string* error) {
    // Owned from the start, so each early return below unloads through the destructor whatever has
    // been loaded by then.
    std::unique_ptr<PluginLibrary> library(new PluginLibrary);
#ifdef _WIN32
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    library->handle = module;
    auto getArray = reinterpret_cast<GetDecoderInfoArrayFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetDecoderInfoArray")));
    // The export is also reachable by its ordinal; both must name it.
    auto byOrdinal = reinterpret_cast<GetDecoderInfoArrayFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))));
    // A missing ordinal gives null and so differs too; the check below then reports it like a
    // missing export.
    if (getArray != nullptr && byOrdinal != getArray) getArray = nullptr;
#else
    // RTLD_NOW makes an unresolved function fail the load here rather than a later call;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookups of libraries loaded later.
    library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        *error = std::string("cannot load ") + dlerror();
        return nullptr;
    }
    auto getArray = reinterpret_cast<GetDecoderInfoArrayFunction>(
        dlsym(library->handle, "GetDecoderInfoArray"));
#endif
    if (getArray == nullptr) {
        *error = path + " does not export GetDecoderInfoArray";
        return nullptr;
    }
    library->decoders = getArray();
    if (library->decoders == nullptr) {
        *error = path + ": GetDecoderInfoArray returned no table";
        return nullptr;
    }
    return library;
}

PluginLibrary::~PluginLibrary() {
    if (handle == nullptr) return;
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

const DecoderInfo* PluginLibrary::Find(const char* fourCC) const {
    for (const DecoderInfo* info = decoders; info->fourCC != 0; ++info) {
        // Compares the bytes as they lie in memory, so "MP2V" matches a record whose first byte is
        // 'M', whatever the machine's byte order.
        if (std::memcmp(&info->fourCC, fourCC, 4) == 0) return info;
    }
    return nullptr;
}

std::string DecoderName(const DecoderInfo& info) {
    std::string name;
    // The limit lets a name of all 128 units do without a terminating zero.
    for (size_t i = 0; i < 128 && info.name[i] != 0; ++i) {
        // A unit of 0x80 or more becomes '?': 0x41 gives 'A', 0xE9 gives '?'.
        name += info.name[i] < 0x80 ? char(info.name[i]) : '?';
    }
    return name;
}

std::string FourCCText(const DecoderInfo& info) {
    // The four bytes carry no terminating zero, so the length is given.
    return std::string(reinterpret_cast<const char*>(&info.fourCC), 4);
}
