// The target's body is a plain function, so the seed replay test can run the same code under
// g++ and the sanitizers; libFuzzer's entry point wraps it when fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef VLCONTACT_FUZZ_REPLAY
#define VLCONTACT_FUZZ_TARGET(fn)
#else
#define VLCONTACT_FUZZ_TARGET(fn)                                              \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)    \
    {                                                                          \
        return fn(data, size);                                                 \
    }
#endif

namespace vlcontactfuzz {
// One packet as the access link delivers it, through the protocol library's receiver to the
// contacts application's answer handling.
int FuzzContactPacket(const uint8_t* data, size_t size);
} // namespace vlcontactfuzz
