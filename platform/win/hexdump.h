// The hex dump the logs show of packets, and the masking that keeps secrets out of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

// Per byte "XX " (upper-case); each full row of 16 is followed by 14 blanks, its bytes as
// characters (letters and digits as they are, anything else '.') and `rowEnd`; a last,
// shorter row is padded to the same width and ends with `lastRowEnd`. Nothing for no bytes.
std::string HexDump(const uint8_t* data, size_t len, std::string_view rowEnd = "\n",
    std::string_view lastRowEnd = "\n");

// Replaces the bytes from `from` up to `to` (both clipped to `len`) with '*', so a dump shows
// a secret's length and nothing of its value. With keepZeros the zero bytes that pad a text
// field stay as they are.
void MaskSecret(uint8_t* data, size_t len, size_t from, size_t to, bool keepZeros = false);

} // namespace vl
