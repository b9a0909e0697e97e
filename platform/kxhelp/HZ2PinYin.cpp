#include "HZ2PinYin.h"

#include "HZ2PinYinTable.h"

#include <algorithm>

namespace {

std::wstring Convert(std::wstring_view text, bool initialsOnly)
{
    std::wstring out;
    out.reserve(text.size() * (initialsOnly ? 1 : 4));
    for (wchar_t ch : text) {
        if (static_cast<uint32_t>(ch) < 0x80) {
            out += ch;
            continue;
        }
        const char* syllable = CHZ2PinYin::GetSyllable(ch);
        if (!syllable) {
            out += L' ';
            continue;
        }
        for (const char* p = syllable; *p; ++p) {
            out += static_cast<wchar_t>(*p - 'A' + 'a');
            if (initialsOnly)
                break;
        }
    }
    return out;
}

} // namespace

const char* CHZ2PinYin::LookupSyllable(int code)
{
    using namespace kxhelp::pinyin;
    if (code < kLowestCode || code > kHighestCode)
        return nullptr;
    return kSyllables[kSyllableOfCode[code - kLowestCode]];
}

const char* CHZ2PinYin::GetSyllable(wchar_t ch)
{
    using namespace kxhelp::pinyin;
    const uint32_t point = static_cast<uint32_t>(ch);
    const CharCode* end = kCodeOfChar + kCharCount;
    const CharCode* hit = std::lower_bound(kCodeOfChar, end, point,
                                           [](const CharCode& entry, uint32_t p) { return entry.point < p; });
    if (hit == end || hit->point != point)
        return nullptr;
    return LookupSyllable(hit->code);
}

std::wstring CHZ2PinYin::GetFullPinyin(std::wstring_view text)
{
    return Convert(text, false);
}

std::wstring CHZ2PinYin::GetInitials(std::wstring_view text)
{
    return Convert(text, true);
}
