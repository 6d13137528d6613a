/*
 * Hashes one whole buffer in a single call to the platform's library and turns the 16 digest bytes
 * into text. On Windows the hash is destroyed before the provider it was made from is released.
 */
#include "host/md5.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
extern "C" {
#include <libavutil/md5.h>
}
#endif

namespace {

std::string Hex(const uint8_t* digest, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // The high four bits come first: the byte 0x3f gives 3 and then f.
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

}  // namespace

std::string Md5Hex(const uint8_t* data, size_t size) {
    uint8_t digest[16] = {};
#ifdef _WIN32
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD length = sizeof digest;
    if (CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
            CryptHashData(hash, data, DWORD(size), 0);
            CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0);
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
#else
    av_md5_sum(digest, data, size);
#endif
    return Hex(digest, sizeof digest);
}
