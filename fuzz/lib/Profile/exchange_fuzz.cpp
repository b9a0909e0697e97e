// Any bytes as a contact exchange file: records and problems, never a crash or an
// out-of-bounds read; every kept field fits the reader's limits.
#include "ExchangeFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    profile::ExchangeRead read = profile::ParseExchangeFile(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& r : read.records) {
        if (profile::GbkLength(r->strGroup) >= 255 || profile::GbkLength(r->strNote) > 255)
            std::abort();
    }
    return 0;
}
