#include "mfc/cstring.h"

#include "com/bstr.h"
#include "win/codepage.h"
#include "win/format.h"

#include <cwctype>

namespace vl::mfc {

namespace {

wchar_t Upper(wchar_t c)
{
    return wchar_t(std::towupper(wint_t(c)));
}
wchar_t Lower(wchar_t c)
{
    return wchar_t(std::towlower(wint_t(c)));
}
// Narrow text is UTF-8: only ASCII letters change case byte by byte.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

template <typename Ch>
int CStringT<Ch>::CompareNoCase(PCXSTR s) const
{
    if (!s)
        s = Empty_();
    size_t i = 0;
    for (;; ++i) {
        Ch a = i < m_s.size() ? Lower(m_s[i]) : Ch(0);
        Ch b = Lower(s[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == 0)
            return i < m_s.size() ? 1 : 0;
    }
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeUpper()
{
    for (auto& c : m_s)
        c = Upper(c);
    return *this;
}

template <typename Ch>
CStringT<Ch>& CStringT<Ch>::MakeLower()
{
    for (auto& c : m_s)
        c = Lower(c);
    return *this;
}

template <>
void CStringT<wchar_t>::FormatV(PCXSTR fmt, va_list args)
{
    m_s = fmt ? vl::VFormatW(fmt, args) : String();
}

template <>
void CStringT<char>::FormatV(PCXSTR fmt, va_list args)
{
    m_s = fmt ? vl::VFormatA(fmt, args) : String();
}

template <>
std::wstring CStringT<wchar_t>::Convert(std::string_view utf8)
{
    return vl::Utf8ToWide(utf8);
}

template <>
std::string CStringT<char>::Convert(std::wstring_view wide)
{
    return vl::WideToUtf8(wide);
}

template <>
BSTR CStringT<wchar_t>::AllocSysString() const
{
    return SysAllocStringLen(m_s.data(), UINT(m_s.size()));
}

template <>
BSTR CStringT<char>::AllocSysString() const
{
    std::wstring wide = vl::Utf8ToWide(m_s);
    return SysAllocStringLen(wide.data(), UINT(wide.size()));
}

template class CStringT<wchar_t>;
template class CStringT<char>;

} // namespace vl::mfc
