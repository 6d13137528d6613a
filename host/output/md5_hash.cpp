/*
 * Keeps a running MD5 in a State that hides the platform's types from the header. Add may be
 * called any number of times; Hex ends the digest and readies the state for the next one, so one
 * object can serve many messages in turn.
 */
#include "host/output/md5_hash.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <sys/types.h>
#include <md5.h>
#endif

namespace {

std::string HexOf(const uint8_t* digest, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 15];
    }
    return text;
}

}  // namespace

#ifdef _WIN32

struct Md5Hash::State {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // Serves the constructor and Hex alike. A CryptoAPI hash takes no more data once its value has
    // been read, so it is replaced by a new one.
    void Start() {
        if (hash != 0) CryptDestroyHash(hash);
        hash = 0;
        if (provider != 0) CryptCreateHash(provider, CALG_MD5, 0, 0, &hash);
    }
};

Md5Hash::Md5Hash() : state(new State) {
    CryptAcquireContextA(&state->provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT);
    state->Start();
}

Md5Hash::~Md5Hash() {
    // The hash goes first, as it belongs to the provider.
    if (state->hash != 0) CryptDestroyHash(state->hash);
    if (state->provider != 0) CryptReleaseContext(state->provider, 0);
}

void Md5Hash::Add(const uint8_t* data, size_t size) {
    if (state->hash != 0) CryptHashData(state->hash, data, DWORD(size), 0);
}

std::string Md5Hash::Hex() {
    uint8_t digest[16] = {};
    DWORD length = sizeof digest;
    if (state->hash != 0) CryptGetHashParam(state->hash, HP_HASHVAL, digest, &length, 0);
    state->Start();
    return HexOf(digest, sizeof digest);
}

#else

struct Md5Hash::State {
    MD5_CTX context;
};

Md5Hash::Md5Hash() : state(new State) { MD5Init(&state->context); }

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
Md5Hash::~Md5Hash() = default;

void Md5Hash::Add(const uint8_t* data, size_t size) { MD5Update(&state->context, data, size); }

std::string Md5Hash::Hex() {
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &state->context);
    // MD5Final ends the context, so it must be set up again before the next Add.
    MD5Init(&state->context);
    return HexOf(digest, sizeof digest);
}

#endif

std::string Md5Hex(const uint8_t* data, size_t size) {
    Md5Hash hash;
    hash.Add(data, size);
    return hash.Hex();
}
