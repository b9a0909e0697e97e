/*
 * Checks e-mail addresses by their form alone and maps kind names to codes and back. In both name
 * tables the position is the code, so KindOf returns the index it found and NameOf reads the table
 * at that index; the public kind methods choose the table. IsEmail splits the text at its one '@',
 * has IsDotted test both halves, then walks the domain label by label.
 */
#include "ContactOPT.h"

#include <cwctype>
#include <span>

namespace {

// The order in both tables is fixed by the kind codes: moving a name changes its code.
const wchar_t* const kEmailKinds[] = {L"常用邮箱", L"其他邮箱"};
const wchar_t* const kMessengerKinds[] = {L"QQ", L"MSN", L"SKYPE", L"FETION"};

bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    }
    return true;
}

int KindOf(std::span<const wchar_t* const> names, std::wstring_view name)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (EqualNoCase(names[i], name))
            return static_cast<int>(i);
    }
    return -1;
}

std::wstring NameOf(std::span<const wchar_t* const> names, int kind)
{
    return kind >= 0 && static_cast<size_t>(kind) < names.size() ? names[kind] : L"";
}

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

bool IsAsciiDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

bool IsLocalPartChar(wchar_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || std::wstring_view(L"!#$%&'*+-/=?^_`{|}~").find(c) != std::wstring_view::npos;
}

// Runs of allowed characters separated by single dots.
bool IsDotted(std::wstring_view text, bool (*allowed)(wchar_t), size_t& runs)
{
    // Counts the finished runs, so "a.b.cn" gives 3. The count is complete only when the result is
    // true.
    runs = 0;
    size_t runLength = 0;
    for (wchar_t c : text) {
        if (c == L'.') {
            // An empty run here means a leading dot or two dots in a row; the same test after the
            // loop catches a trailing dot and an empty text.
            if (runLength == 0)
                return false;
            ++runs;
            runLength = 0;
        } else if (allowed(c)) {
            ++runLength;
        } else {
            return false;
        }
    }
    if (runLength == 0)
        return false;
    ++runs;
    return true;
}

bool IsDomainChar(wchar_t c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == L'-';
}

} // namespace

BOOL CEmailOPT::IsEmail(std::wstring_view text)
{
    const size_t at = text.find(L'@');
    if (at == std::wstring_view::npos || text.find(L'@', at + 1) != std::wstring_view::npos)
        return FALSE;
    const std::wstring_view local = text.substr(0, at);
    const std::wstring_view domain = text.substr(at + 1);
    size_t runs = 0;
    // Both IsDotted calls write runs. The domain is tested second, so the last condition judges
    // the domain: "a@b" leaves 1 and is refused.
    if (local.size() > 64 || domain.size() > 253 || !IsDotted(local, IsLocalPartChar, runs) ||
        !IsDotted(domain, IsDomainChar, runs) || runs < 2)
        return FALSE;
    size_t start = 0;
    while (start <= domain.size()) {
        size_t end = domain.find(L'.', start);
        if (end == std::wstring_view::npos)
            end = domain.size();
        const std::wstring_view label = domain.substr(start, end - start);
        // IsDotted has already refused empty labels, so front and back have a character to read.
        if (label.front() == L'-' || label.back() == L'-' || label.size() > 63)
            return FALSE;
        // The last label needs at least two letters and nothing else: "b.cn" passes, "b.c" and
        // "b.c1" do not.
        if (end == domain.size()) {
            for (wchar_t c : label) {
                if (!IsAsciiLetter(c))
                    return FALSE;
            }
            return label.size() >= 2 ? TRUE : FALSE;
        }
        start = end + 1;
    }
    return FALSE;
}

int CEmailOPT::GetEmailType(std::wstring_view name, int)
{
    return KindOf(kEmailKinds, name);
}

BOOL CEmailOPT::IsEmailType(std::wstring_view name, int)
{
    return KindOf(kEmailKinds, name) >= 0 ? TRUE : FALSE;
}

std::wstring CEmailOPT::GetEmailDescriptionByType(int type, int)
{
    return NameOf(kEmailKinds, type);
}

int CIMOPT::GetIMType(std::wstring_view name)
{
    return KindOf(kMessengerKinds, name);
}

BOOL CIMOPT::IsIMType(std::wstring_view name)
{
    return KindOf(kMessengerKinds, name) >= 0 ? TRUE : FALSE;
}

std::wstring CIMOPT::GetIMDescriptionByType(int type)
{
    return NameOf(kMessengerKinds, type);
}
