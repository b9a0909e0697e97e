// Digests, Base64 and signature checks through the library's digest plug-in, which the first
// call loads: a process that never hashes, decodes or checks anything never maps libcrypto.
// When the plug-in cannot be loaded every call fails (a check never passes) and the reason is
// logged once and kept for Available.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kxhelp::crypto {

// Loads the plug-in if it is not loaded yet; false, with the reason, when it cannot be.
bool Available(std::string* error = nullptr);

// 16 bytes into `out`; false when nothing was written.
bool Md5(std::string_view bytes, unsigned char* out);
// 32 bytes into `out`; false when nothing was written.
bool Sha256(std::string_view bytes, unsigned char* out);
// Base64 text into `out`, which has room for DecodedRoom(length) bytes: the number of bytes
// written, or -1 when the text is not Base64 or the plug-in is missing.
int DecodeBase64(const char* text, int length, unsigned char* out);
constexpr size_t DecodedRoom(size_t length)
{
    return length / 4 * 3 + 3;
}
// Whether the 64-byte signature is the Ed25519 signature of `data` under the 32-byte key;
// false for keys or signatures of other sizes and without the plug-in.
bool VerifyEd25519(std::string_view key, std::string_view signature, std::string_view data);

} // namespace kxhelp::crypto
