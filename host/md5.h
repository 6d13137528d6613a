// MD5 of a buffer as 32 lowercase hex digits, from the platform's library:
// libavutil on Linux, the Windows crypto API on Windows.
#ifndef MPEGVIDEO_HOST_MD5_H
#define MPEGVIDEO_HOST_MD5_H

#include <cstddef>
#include <cstdint>
#include <string>

std::string Md5Hex(const uint8_t* data, size_t size);

#endif
