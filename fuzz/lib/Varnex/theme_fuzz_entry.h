// The theme reader's fuzz body is a plain function, so the seed replay test runs the same
// code under g++ and the sanitizers; libFuzzer's entry point wraps it when fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef VARNEX_FUZZ_REPLAY
#define VARNEX_FUZZ_TARGET(fn)
#else
#define VARNEX_FUZZ_TARGET(fn)                                               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)  \
    {                                                                        \
        return fn(data, size);                                               \
    }
#endif

namespace varnexfuzz {
// The bytes as theme.xml in a folder with a few images (s.bmp, a 4-frame strip; g.bmp, a
// grid; b.bmp, the scroll-bar grid; i.ico, an icon), applied with the loaded look and then
// tinted and untinted.
int FuzzTheme(const uint8_t* data, size_t size);
} // namespace varnexfuzz
