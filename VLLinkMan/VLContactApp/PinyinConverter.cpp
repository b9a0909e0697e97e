#include "PinyinConverter.h"

#include "kxhelp/HZ2PinYin.h"

#include "win/codepage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kFirstDoubleByte = 0xA1;

// Raising a letter by 0x20 lowers it; an empty syllable then becomes a single space.
constexpr char kLowerStep = 0x20;

// Walks a GB2312 text: ascii(byte) for each byte below 0x80, pair(code) with the zone-position
// code of each pair of two bytes from 0xA1 up; any other byte of 0x80 or more is skipped alone.
template <class Ascii, class Pair>
void WalkGbText(std::string_view gbText, Ascii&& ascii, Pair&& pair)
{
    size_t i = 0;
    while (i < gbText.size()) {
        const auto lead = static_cast<unsigned char>(gbText[i]);
        if (lead < 0x80) {
            ascii(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The byte after the last one reads as the terminator, which is below 0xA1.
        const auto trail = i + 1 < gbText.size() ? static_cast<unsigned char>(gbText[i + 1]) : 0;
        if (lead < kFirstDoubleByte || trail < kFirstDoubleByte) {
            ++i;
            continue;
        }
        pair((lead - 0xA0) * 100 + (trail - 0xA0));
        i += 2;
    }
}

} // namespace

const char* PinyinConverter::LookupSyllable(int code)
{
    const char* syllable = CHZ2PinYin::LookupSyllable(code);
    return (syllable && *syllable) ? syllable : nullptr;
}

void PinyinConverter::Convert(std::string_view gbText, std::string* out) const
{
    std::string result;
    result.reserve(gbText.size() * 3);
    WalkGbText(gbText, [&](char c) { result += c; }, [&](int code) {
        // The longest syllable has six letters ("ZHUANG").
        char syllable[8] = {};
        size_t n = 0;
        if (const char* s = LookupSyllable(code)) {
            n = std::min(std::strlen(s), sizeof syllable - 1);
            std::memcpy(syllable, s, n);
        }
        if (bInitialsOnly && n > 0)
            n = 1;
        if (!bUpperFirst) {
            if (n == 0)
                n = 1; // the empty syllable raised by 0x20 is one space
            syllable[0] = static_cast<char>(syllable[0] + kLowerStep);
        }
        if (!bUpperRest) {
            for (size_t k = 1; k < n; ++k)
                syllable[k] = static_cast<char>(syllable[k] + kLowerStep);
        }
        result.append(syllable, n);
    });
    *out = std::move(result);
}

int PinyinConverter::ConvertLowered(bool initialsOnly, std::string_view gbText, std::string* out)
{
    if (gbText.empty() || !out)
        return 0;
    bUpperFirst = 0;
    bUpperRest = 0;
    bInitialsOnly = initialsOnly ? 1 : 0;
    Convert(gbText, out);
    return 1;
}

int PinyinConverter::GetFullPinyin(std::string_view gbText, std::string* out)
{
    return ConvertLowered(false, gbText, out);
}

int PinyinConverter::GetInitials(std::string_view gbText, std::string* out)
{
    return ConvertLowered(true, gbText, out);
}

int PinyinConverter::GetFullPinyinAndInitials(std::string_view gbText, std::string* full, std::string* initials)
{
    if (gbText.empty() || !full || !initials)
        return 0;
    std::string whole;
    std::string first;
    whole.reserve(gbText.size() * 3);
    first.reserve(gbText.size());
    WalkGbText(
        gbText,
        [&](char c) {
            whole += c;
            first += c;
        },
        [&](int code) {
            const char* s = LookupSyllable(code);
            if (!s) {
                // The empty syllable lowered is one space, in both forms.
                whole += ' ';
                first += ' ';
                return;
            }
            const size_t n = std::min<size_t>(std::strlen(s), 7);
            for (size_t k = 0; k < n; ++k)
                whole += static_cast<char>(s[k] + kLowerStep);
            first += static_cast<char>(s[0] + kLowerStep);
        });
    *full = std::move(whole);
    *initials = std::move(first);
    return 1;
}

namespace vl::contacts {

namespace {

std::string PinyinTextOfGbk(const std::string& gbk)
{
    std::string full;
    std::string initials;
    PinyinConverter::GetFullPinyinAndInitials(gbk, &full, &initials);
    std::string text;
    text.reserve(full.size() + initials.size() + 2);
    text.append(full).append(1, '|').append(initials).append(1, '|');
    return text;
}

} // namespace

std::string NamePinyinText(const wchar_t* name)
{
    return PinyinTextOfGbk(name ? vl::WideToGbk(name) : std::string());
}

std::string NamePinyinTextUtf8(std::string_view utf8Name)
{
    return PinyinTextOfGbk(vl::Utf8ToGbk(utf8Name));
}

} // namespace vl::contacts
