// Version texts as numbers, for the update check: "4.1.0" -> 4001000.
#pragma once

#include <cstdint>
#include <string>

namespace shell {

// Splits at every '.' (empty parts skipped); part k from the last weighs 1000^k. The sum is
// kept to its low 32 bits after each part, so "5.0.0.0" gives 705032704. A part that is no
// number reads as 0. `parts` receives the number of parts.
uint32_t VersionTextToNumber(const std::wstring& text, int& parts);
// The number above as decimal text.
std::wstring FormatVersionNumber(const std::wstring& text, int& parts);

} // namespace shell
