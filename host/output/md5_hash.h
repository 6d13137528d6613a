// MD5 over pieces, as 32 lowercase hex digits, from the platform's
// library: libmd on Linux, the Windows crypto API on Windows.
#ifndef MPEGVIDEO_HOST_OUTPUT_MD5_HASH_H
#define MPEGVIDEO_HOST_OUTPUT_MD5_HASH_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Md5Hash {
public:
    Md5Hash();
    ~Md5Hash();
    Md5Hash(const Md5Hash&) = delete;
    Md5Hash& operator=(const Md5Hash&) = delete;

    void Add(const uint8_t* data, size_t size);
    // The digest of what was added; starts over.
    std::string Hex();

private:
    struct State;
    std::unique_ptr<State> state;
};

// The digest of one buffer.
std::string Md5Hex(const uint8_t* data, size_t size);

#endif
