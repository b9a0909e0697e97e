// An index file and its box file from one input: byte 0 picks the kind, bytes 1-2 (little
// endian) the index length, then the index, then the box. Any bytes give short records,
// never a crash or an out-of-bounds read.
#include "Foxmail.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    int kind = data[0] & 1 ? profile::kFoxmailInd : profile::kFoxmailIndx;
    size_t indexLength = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    std::string_view index(reinterpret_cast<const char*>(data) + 3, indexLength);
    std::optional<std::string> box(std::string(reinterpret_cast<const char*>(data) + 3 + indexLength,
        size - 3 - indexLength));
    profile::Records out;
    profile::ParseFoxmailIndex(kind == profile::kFoxmailIndx ? "Address.INDX" : "Send.IND", index, box, kind, out);
    for (const auto& r : out) {
        if (profile::GbkLength(r->strName) > 30 || profile::GbkLength(r->strGroup) > 20
            || profile::GbkLength(r->strNote) > 50)
            std::abort();
    }
    return 0;
}
