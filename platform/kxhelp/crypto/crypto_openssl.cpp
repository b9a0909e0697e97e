// The digest plug-in over OpenSSL's libcrypto (see crypto_plugin.h).
#include "crypto_plugin.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace {

using kxhelp::crypto::Functions;

// The digest's length is not passed back, so the caller's buffer must fit the kind chosen.
bool Digest(const EVP_MD* kind, const void* data, size_t size, unsigned char* out)
{
    unsigned int length = 0;
    return EVP_Digest(data, size, out, &length, kind, nullptr) == 1;
}

bool Md5(const void* data, size_t size, unsigned char* out)
{
    return Digest(EVP_md5(), data, size, out);
}

bool Sha256(const void* data, size_t size, unsigned char* out)
{
    return Digest(EVP_sha256(), data, size, out);
}

struct EncodeContextFree {
    void operator()(EVP_ENCODE_CTX* context) const { EVP_ENCODE_CTX_free(context); }
};

// Padding adds no bytes to the count: "TWFu" gives 3 and "TQ==" gives 1.
int DecodeBase64(const char* text, int length, unsigned char* out)
{
    std::unique_ptr<EVP_ENCODE_CTX, EncodeContextFree> context(EVP_ENCODE_CTX_new());
    if (!context || length < 0)
        return -1;
    int produced = 0;
    int tail = 0;
    EVP_DecodeInit(context.get());
    // Zero is no error here, as it marks the end of the Base64 data; only negative results fail.
    // The final call writes after the bytes already produced.
    if (EVP_DecodeUpdate(context.get(), out, &produced, reinterpret_cast<const unsigned char*>(text), length) < 0 ||
        EVP_DecodeFinal(context.get(), out + produced, &tail) < 0)
        return -1;
    return produced + tail;
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool VerifyEd25519(const unsigned char* key, const unsigned char* signature, const void* data, size_t size)
{
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key, 32));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing, and the data goes in
    // with one call. Errors may come back as negative numbers, so only 1 counts as a match.
    return publicKey && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1
        && EVP_DigestVerify(context.get(), signature, 64, static_cast<const unsigned char*>(data), size) == 1;
}

// The order must follow the fields of Functions; the two digests share a signature, so swapping
// them would still compile.
constexpr Functions kFunctions {Md5, Sha256, DecodeBase64, VerifyEd25519};

} // namespace

// C linkage keeps the symbol's name equal to kTable, by which it can be looked up.
extern "C" __attribute__((visibility("default"))) const Functions* kxhelp_crypto_functions()
{
    return &kFunctions;
}
