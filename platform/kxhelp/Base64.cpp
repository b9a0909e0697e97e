#include "Base64.h"

#include "Crypto.h"

#include <cstdint>
#include <cstring>
#include <vector>

int Dllbase64_decode(const char* text, unsigned char* buffer, int bufferSize)
{
    if (!text || !buffer || bufferSize < 0)
        return -1;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX / 2))
        return -1;
    std::vector<unsigned char> bytes(kxhelp::crypto::DecodedRoom(length) + 80);
    const int produced = kxhelp::crypto::DecodeBase64(text, static_cast<int>(length), bytes.data());
    if (produced < 0 || produced > bufferSize)
        return -1;
    std::memcpy(buffer, bytes.data(), static_cast<size_t>(produced));
    return produced;
}
