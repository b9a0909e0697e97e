// The generated reading table behind CHZ2PinYin (built from the Unihan readings by
// tools/gen_pinyin.py); private to the library.
#pragma once

#include <cstdint>

namespace kxhelp::pinyin {

constexpr int kLowestCode = 1601;  // zone 16, position 1: the first Chinese character of GB2312
constexpr int kHighestCode = 8794; // zone 87, position 94: the last one
constexpr int kCodeCount = kHighestCode - kLowestCode + 1;

// Index 0 is "no syllable"; 1..kSyllableCount are upper-case syllables in alphabetical order.
extern const char* const kSyllables[];
extern const int kSyllableCount;

// Syllable index of each zone-position code from kLowestCode on (0: none).
extern const uint16_t kSyllableOfCode[kCodeCount];

// Unicode code point -> GB2312 zone-position code, sorted by code point.
struct CharCode {
    uint32_t point;
    uint16_t code;
};
extern const CharCode kCodeOfChar[];
extern const int kCharCount;

} // namespace kxhelp::pinyin
