// The picture fuzz body, a plain function like the theme's (see theme_fuzz_entry.h), so the
// seed replay test runs it under g++ and the sanitizers.
#pragma once

#include "theme_fuzz_entry.h"

namespace varnexfuzz {
// The bytes walked as a GIF (every frame cut out), loaded by the GIF player, by the picture
// reader from memory and as Base64 text.
int FuzzPicture(const uint8_t* data, size_t size);
} // namespace varnexfuzz
