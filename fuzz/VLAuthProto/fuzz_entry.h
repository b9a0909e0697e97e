// Each target's body is a plain function, so the seed replay test can run the same code
// under g++ and the sanitizers; libFuzzer's entry point wraps it when fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef VLAP_FUZZ_REPLAY
#define VLAP_FUZZ_TARGET(fn)
#else
#define VLAP_FUZZ_TARGET(fn)                                                   \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)    \
    {                                                                          \
        return fn(data, size);                                                 \
    }
#endif

namespace vlapfuzz {
// Whole received data: cut into chunks, put together, decoded, matched with a request.
int FuzzReceive(const uint8_t* data, size_t size);
// One packet body for a command chosen by the first two bytes, through every decoder.
int FuzzDecoder(const uint8_t* data, size_t size);
// One item value for a codec chosen by the first byte: the item walks, and a re-encode.
int FuzzItems(const uint8_t* data, size_t size);
} // namespace vlapfuzz
