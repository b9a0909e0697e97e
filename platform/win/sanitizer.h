// Whether this build runs under AddressSanitizer: GCC says so by a macro, Clang by a feature.
// VL_ADDRESS_SANITIZER is 1 or 0, for `#if`.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define VL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef VL_ADDRESS_SANITIZER
#define VL_ADDRESS_SANITIZER 0
#endif
