// Between the library and its digest plug-in (libkxhelpcrypto.so, beside the layers'
// libraries): the one table of functions the plug-in hands out, so that OpenSSL's libcrypto
// is mapped by the first digest, decode or signature check rather than by every process that
// links the library.
#pragma once

#include <cstddef>

namespace kxhelp::crypto {

struct Functions {
    // False when the digest could not be taken; `out` holds 16 or 32 bytes.
    bool (*md5)(const void* data, size_t size, unsigned char* out);
    bool (*sha256)(const void* data, size_t size, unsigned char* out);
    // Base64 text (line breaks and blanks between groups allowed) into `out`, which has room
    // for length / 4 * 3 + 3 bytes: the number of bytes written, or -1 when it is not Base64.
    int (*decodeBase64)(const char* text, int length, unsigned char* out);
    // Whether `signature` (64 bytes) is the Ed25519 signature of the data under `key` (32 bytes).
    bool (*verifyEd25519)(const unsigned char* key, const unsigned char* signature, const void* data, size_t size);
};

using TableFn = const Functions* (*)();
inline constexpr const char* kPlugin = "libkxhelpcrypto.so";
inline constexpr const char* kTable = "kxhelp_crypto_functions";

} // namespace kxhelp::crypto
