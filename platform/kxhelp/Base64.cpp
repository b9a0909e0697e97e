#include "Base64.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct DecodeContextFree {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};

} // namespace

int Dllbase64_decode(const char* text, unsigned char* buffer, int bufferSize)
{
    if (!text || !buffer || bufferSize < 0)
        return -1;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX / 2))
        return -1;
    std::unique_ptr<EVP_ENCODE_CTX, DecodeContextFree> context(EVP_ENCODE_CTX_new());
    if (!context)
        return -1;
    std::vector<unsigned char> bytes(length / 4 * 3 + 3 + 80);
    int produced = 0;
    int tail = 0;
    EVP_DecodeInit(context.get());
    if (EVP_DecodeUpdate(context.get(), bytes.data(), &produced, reinterpret_cast<const unsigned char*>(text),
                         static_cast<int>(length)) < 0 ||
        EVP_DecodeFinal(context.get(), bytes.data() + produced, &tail) < 0)
        return -1;
    produced += tail;
    if (produced > bufferSize)
        return -1;
    std::memcpy(buffer, bytes.data(), static_cast<size_t>(produced));
    return produced;
}
