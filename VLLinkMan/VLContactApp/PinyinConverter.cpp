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

// Walks the two lower-case forms of a GB2312 text at once: full(c) with each byte of the whole
// syllables, initial(c) with each byte of the initials. An empty syllable lowered is one space,
// in both forms.
template <class Full, class Initial>
void WalkLoweredForms(std::string_view gbText, Full&& full, Initial&& initial)
{
    WalkGbText(
        gbText,
        [&](char c) {
            full(c);
            initial(c);
        },
        [&](int code) {
            const char* s = PinyinConverter::LookupSyllable(code);
            if (!s) {
                full(' ');
                initial(' ');
                return;
            }
            const size_t n = std::min<size_t>(std::strlen(s), 7);
            for (size_t k = 0; k < n; ++k)
                full(static_cast<char>(s[k] + kLowerStep));
            initial(static_cast<char>(s[0] + kLowerStep));
        });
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
    WalkLoweredForms(gbText, [&](char c) { whole += c; }, [&](char c) { first += c; });
    *full = std::move(whole);
    *initials = std::move(first);
    return 1;
}

namespace vl::contacts {

namespace {

// Two walks, the full form and then the initials, straight into `out`: a writer of many rows
// makes every row's text in one buffer.
void PinyinTextOfGbk(std::string_view gbk, std::string* out)
{
    out->clear();
    WalkLoweredForms(gbk, [&](char c) { out->push_back(c); }, [](char) {});
    out->push_back('|');
    WalkLoweredForms(gbk, [](char) {}, [&](char c) { out->push_back(c); });
    out->push_back('|');
}

} // namespace

std::string NamePinyinText(const wchar_t* name)
{
    std::string text;
    PinyinTextOfGbk(name ? vl::WideToGbk(name) : std::string(), &text);
    return text;
}

std::string NamePinyinTextUtf8(std::string_view utf8Name)
{
    std::string text;
    NamePinyinTextUtf8(utf8Name, &text);
    return text;
}

void NamePinyinTextUtf8(std::string_view utf8Name, std::string* out)
{
    PinyinTextOfGbk(vl::Utf8ToGbk(utf8Name), out);
}

} // namespace vl::contacts
