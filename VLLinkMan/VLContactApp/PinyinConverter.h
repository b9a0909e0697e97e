// The pinyin search text of contact names: the full form (syllables run together) and the
// initials, made from a name's GB2312 double-byte text. The syllables come from the project's
// one reading table (KXHelp's CHZ2PinYin).
#pragma once

#include <string>
#include <string_view>

class PinyinConverter {
public:
    PinyinConverter() = default;

    // Lower-case syllables run together ("张三" -> "zhangsan"). Returns 0 and leaves `out`
    // untouched when the text is empty, else non-zero with the result in `out`.
    int GetFullPinyin(std::string_view gbText, std::string* out);
    // The same cut to each syllable's first letter ("张三" -> "zs").
    int GetInitials(std::string_view gbText, std::string* out);
    // Both forms from one walk of the text, each as the call of its own would give it; the
    // case flags are neither read nor changed.
    static int GetFullPinyinAndInitials(std::string_view gbText, std::string* full, std::string* initials);

    // The conversion under the current flags. ASCII bytes are copied as they are; a byte of
    // 0x80 or more that does not start a pair of two bytes from 0xA1 up is skipped alone; a
    // pair gives its syllable, or one space when it has none.
    void Convert(std::string_view gbText, std::string* out) const;

    // Upper-case syllable of a GB2312 zone-position code (zone * 100 + position), or null.
    static const char* LookupSyllable(int code);

    int bUpperFirst = 1;   // keep the first letter of a syllable in upper case
    int bUpperRest = 1;    // keep the other letters in upper case
    int bInitialsOnly = 0; // keep only the first letter of each syllable

private:
    // Both entry points: lower case, whole syllables or initials.
    int ConvertLowered(bool initialsOnly, std::string_view gbText, std::string* out);
};

namespace vl::contacts {

// The stored search text of a name: "<full>|<initials>|" ("张三" -> "zhangsan|zs|"); two bars
// alone for an empty or missing name. Names are converted to GBK first, as the table reads.
std::string NamePinyinText(const wchar_t* name);
std::string NamePinyinTextUtf8(std::string_view utf8Name);
// The same into `out`, whose storage is reused.
void NamePinyinTextUtf8(std::string_view utf8Name, std::string* out);

} // namespace vl::contacts
