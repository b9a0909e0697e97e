/*
 * Forwards digest, decoding and signature calls to a function table that Plugin fetches from the
 * plug-in on first use. The forwarding functions test the table pointer before they call through
 * it, which turns a failed load into false or -1.
 */
#include "Crypto.h"

#include "Log.h"
#include "crypto/crypto_plugin.h"

#include "win/layer_plugin.h"

namespace kxhelp::crypto {

namespace {

struct Loaded {
    const Functions* functions = nullptr;
    std::string error;
};

const Loaded& Plugin()
{
    // A static local is initialised once, even when several threads arrive together, so a failed
    // load is remembered and not tried again.
    static const Loaded loaded = [] {
        Loaded l;
        if (auto table = reinterpret_cast<TableFn>(vl::LayerPluginSymbol(kPlugin, kTable, &l.error)))
            l.functions = table();
        if (!l.functions) {
            // Supplies a reason when the lookup left none, as when the table function itself
            // returns null.
            if (l.error.empty())
                l.error = std::string(kPlugin) + ": no functions";
            // Every digest, decode and signature check fails from now on.
            Log("the digest plug-in cannot be loaded, digests and signature checks are refused: %s",
                l.error.c_str());
        }
        return l;
    }();
    return loaded;
}

} // namespace

bool Available(std::string* error)
{
    const Loaded& p = Plugin();
    if (error)
        *error = p.error;
    return p.functions != nullptr;
}

bool Md5(std::string_view bytes, unsigned char* out)
{
    const Functions* f = Plugin().functions;
    return f && f->md5(bytes.data(), bytes.size(), out);
}

bool Sha256(std::string_view bytes, unsigned char* out)
{
    const Functions* f = Plugin().functions;
    return f && f->sha256(bytes.data(), bytes.size(), out);
}

int DecodeBase64(const char* text, int length, unsigned char* out)
{
    const Functions* f = Plugin().functions;
    return f && text && out && length >= 0 ? f->decodeBase64(text, length, out) : -1;
}

bool VerifyEd25519(std::string_view key, std::string_view signature, std::string_view data)
{
    const Functions* f = Plugin().functions;
    // Key and signature are passed on as bare pointers without a length, so their sizes must be
    // checked before the call.
    return f && key.size() == 32 && signature.size() == 64
        && f->verifyEd25519(reinterpret_cast<const unsigned char*>(key.data()),
            reinterpret_cast<const unsigned char*>(signature.data()), data.data(), data.size());
}

} // namespace kxhelp::crypto
