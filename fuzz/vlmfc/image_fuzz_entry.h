// The picture loaders' fuzz body is a plain function, so the seed replay test runs the same
// code under g++ and the sanitizers; libFuzzer's entry point wraps it when fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef VLMFC_FUZZ_REPLAY
#define VLMFC_FUZZ_TARGET(fn)
#else
#define VLMFC_FUZZ_TARGET(fn)                                                \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)  \
    {                                                                        \
        return fn(data, size);                                               \
    }
#endif

namespace vlmfcfuzz {
// One file of any kind (BMP, GIF, ICO, CUR, TGA, PNG...) through the layer's loader, at the
// default icon size and at one the input chooses; the same bytes as a packed DIB, plain and
// as an icon image.
int FuzzPicture(const uint8_t* data, size_t size);
} // namespace vlmfcfuzz
