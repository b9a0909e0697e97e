#include "win/codepage.h"
#include "win/gbk_cut.h"

#include "win/error.h"
#include "win/kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <optional>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalarValue(uint32_t c)
{
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Every byte or unit is looked at, with no early exit: the loop then has no branch and is
// done many at a time, which costs less than stopping at the first non-ASCII one.
bool IsAscii(std::string_view s)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    unsigned char seen = 0;
    for (size_t i = 0, n = s.size(); i < n; ++i)
        seen |= bytes[i];
    return seen < 0x80;
}

bool IsAscii(std::wstring_view s)
{
    const wchar_t* const units = s.data();
    uint32_t seen = 0;
    for (size_t i = 0, n = s.size(); i < n; ++i)
        seen |= static_cast<uint32_t>(units[i]);
    return seen < 0x80;
}

// Decodes UTF-8; malformed bytes become U+FFFD one byte at a time, or, when strict, make
// the whole conversion fail. The output is sized once (never more units than bytes) and
// written through a pointer: growing it a unit at a time cost more than the decoding.
std::optional<std::wstring> DecodeUtf8(std::string_view in, bool strict)
{
    std::wstring out(in.size(), L'\0');
    wchar_t* const begin = out.data();
    // Most text is ASCII: copied in one pass that notes whether any byte was not.
    const auto* bytes = reinterpret_cast<const unsigned char*>(in.data());
    unsigned char seen = 0;
    for (size_t i = 0, n = in.size(); i < n; ++i) {
        seen |= bytes[i];
        begin[i] = bytes[i];
    }
    if (seen < 0x80)
        return out;
    wchar_t* at = begin;
    size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            *at++ = b;
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t c = 0, min = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, c = b & 0x07, min = 0x10000;
        }
        bool valid = extra > 0 && i + static_cast<size_t>(extra) < in.size();
        for (int k = 1; valid && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (cb & 0x3F);
        }
        if (valid && c >= min && IsScalarValue(c)) {
            *at++ = static_cast<wchar_t>(c);
            i += 1 + extra;
        } else {
            if (strict)
                return std::nullopt;
            *at++ = kReplacement;
            ++i;
        }
    }
    out.resize(static_cast<size_t>(at - begin));
    return out;
}

// Sized in one pass and written through a pointer in the next: growing the string a byte at
// a time cost several times the encoding, and every path, element name and attribute the
// layer hands on goes through here.
std::optional<std::string> EncodeUtf8(std::wstring_view in, bool strict)
{
    {
        // Most text is ASCII: copied in one pass that notes whether any unit was not.
        std::string out(in.size(), '\0');
        char* const at = out.data();
        const wchar_t* const units = in.data();
        uint32_t seen = 0;
        for (size_t i = 0, n = in.size(); i < n; ++i) {
            seen |= static_cast<uint32_t>(units[i]);
            at[i] = static_cast<char>(units[i]);
        }
        if (seen < 0x80)
            return out;
    }
    auto scalar = [](wchar_t wc) {
        const auto c = static_cast<uint32_t>(wc);
        return IsScalarValue(c) ? c : static_cast<uint32_t>(kReplacement);
    };
    size_t length = 0;
    for (const wchar_t wc : in) {
        if (strict && !IsScalarValue(static_cast<uint32_t>(wc)))
            return std::nullopt;
        const uint32_t c = scalar(wc);
        length += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    std::string out(length, '\0');
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    for (wchar_t wc : in) {
        const uint32_t c = scalar(wc);
        if (c < 0x80) {
            *at++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *at++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *at++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *at++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *at++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *at++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *at++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *at++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// One set of iconv descriptors per thread: a descriptor carries state and must not be
// shared between threads.
class GbkConverters {
public:
    ~GbkConverters()
    {
        for (iconv_t cd : {m_toWide, m_fromWide, m_toUtf8})
            if (cd != kNone)
                iconv_close(cd);
    }

    iconv_t ToWide() { return Open(m_toWide, "WCHAR_T", true); }
    iconv_t FromWide() { return Open(m_fromWide, "WCHAR_T", false); }
    iconv_t ToUtf8() { return Open(m_toUtf8, "UTF-8", true); }

private:
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

    static iconv_t Open(iconv_t& slot, const char* wide, bool toWide)
    {
        if (slot == kNone) {
            // CP936 is Windows' table (0x80 is the euro sign); plain GBK where it is missing.
            for (const char* gbk : {"CP936", "GBK"}) {
                slot = toWide ? iconv_open(wide, gbk) : iconv_open(gbk, wide);
                if (slot != kNone)
                    break;
            }
        }
        iconv(slot, nullptr, nullptr, nullptr, nullptr);
        return slot;
    }

    iconv_t m_toWide = kNone;
    iconv_t m_fromWide = kNone;
    iconv_t m_toUtf8 = kNone;
};

GbkConverters& Converters()
{
    thread_local GbkConverters converters;
    return converters;
}

struct GbkResult {
    bool ok = true;          // false: strict and something did not convert
    bool usedDefault = false;
};

// Runs iconv over the whole input. An input unit that does not convert (EILSEQ), or one
// cut off at the end (EINVAL), becomes `replacement` and the conversion goes on after it;
// when strict it fails the whole conversion instead. The output starts with `room` units and
// grows when they run out.
template <typename OutCh, typename InCh>
std::basic_string<OutCh> ConvertAll(iconv_t cd, std::basic_string_view<InCh> in, size_t room, OutCh replacement,
                                    bool strict, GbkResult& result)
{
    std::basic_string<OutCh> out;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        result.ok = false;
        return out;
    }
    out.resize(room + 4);
    char* src = reinterpret_cast<char*>(const_cast<InCh*>(in.data()));
    size_t srcLeft = in.size() * sizeof(InCh);
    size_t produced = 0;
    while (srcLeft > 0) {
        char* dst = reinterpret_cast<char*>(out.data() + produced);
        size_t dstLeft = (out.size() - produced) * sizeof(OutCh);
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        produced = out.size() - dstLeft / sizeof(OutCh);
        if (rc != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        if (strict) {
            result.ok = false;
            return {};
        }
        if (produced == out.size())
            out.resize(out.size() * 2);
        out[produced++] = replacement;
        result.usedDefault = true;
        src += sizeof(InCh);
        srcLeft -= sizeof(InCh);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(produced);
    return out;
}

std::wstring DecodeGbk(std::string_view in, bool strict, GbkResult& result)
{
    if (IsAscii(in))
        return std::wstring(in.begin(), in.end());
    return ConvertAll<wchar_t>(Converters().ToWide(), in, in.size(), L'?', strict, result);
}

std::string EncodeGbk(std::wstring_view in, char defaultChar, bool strict, GbkResult& result)
{
    if (IsAscii(in))
        return std::string(in.begin(), in.end());
    // No character takes more than two bytes.
    return ConvertAll<char>(Converters().FromWide(), in, in.size() * 2, defaultChar, strict, result);
}

// The Windows ending of both conversions: a size of 0 asks for the count needed.
template <typename Ch>
int CopyOut(const std::basic_string<Ch>& out, Ch* buffer, int capacity)
{
    if (capacity == 0)
        return static_cast<int>(out.size());
    if (out.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, out.data(), out.size() * sizeof(Ch));
    return static_cast<int>(out.size());
}

bool IsGbkCodePage(UINT cp)
{
    return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == 936;
}

} // namespace

namespace vl {

std::wstring Utf8ToWide(std::string_view utf8)
{
    return *DecodeUtf8(utf8, false);
}

std::string WideToUtf8(std::wstring_view wide)
{
    return *EncodeUtf8(wide, false);
}

std::wstring GbkToWide(std::string_view gbk)
{
    GbkResult r;
    return DecodeGbk(gbk, false, r);
}

std::string WideToGbk(std::wstring_view wide)
{
    GbkResult r;
    return EncodeGbk(wide, '?', false, r);
}

// In one pass: through wide text it took two conversions and a second copy of the text, which
// for a GBK theme or settings file was most of reading it. GBK has no character UTF-8 cannot
// hold, so the bytes that do not convert are the same ones, and become the same '?'.
std::string GbkToUtf8(std::string_view gbk)
{
    if (IsAscii(gbk))
        return std::string(gbk);
    // A two-byte character takes three; only the one-byte euro sign takes more.
    GbkResult r;
    return ConvertAll<char>(Converters().ToUtf8(), gbk, gbk.size() / 2 * 3 + 2, '?', false, r);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    return WideToGbk(Utf8ToWide(utf8));
}

size_t GbkCharLength(std::string_view gbk, size_t i)
{
    if (i >= gbk.size())
        return 0;
    const auto lead = static_cast<unsigned char>(gbk[i]);
    return lead >= 0x81 && lead <= 0xFE && i + 1 < gbk.size() ? 2 : 1;
}

size_t GbkFit(std::string_view gbk, size_t maxBytes)
{
    size_t end = 0;
    while (end < gbk.size()) {
        const size_t next = end + GbkCharLength(gbk, end);
        if (next > maxBytes)
            break;
        end = next;
    }
    return end;
}

size_t GbkWidth(wchar_t c)
{
    if (static_cast<uint32_t>(c) < 0x80)
        return 1;
    return std::max<size_t>(WideToGbk(std::wstring_view(&c, 1)).size(), 1);
}

std::wstring CutToGbkWidth(std::wstring_view text, size_t maxBytes)
{
    size_t bytes = 0, n = 0;
    for (; n < text.size(); ++n) {
        const size_t w = GbkWidth(text[n]);
        if (bytes + w > maxBytes)
            break;
        bytes += w;
    }
    return std::wstring(text.substr(0, n));
}

std::string CutUtf8ToGbkWidth(std::string_view utf8, size_t maxBytes)
{
    if (IsAscii(utf8))
        return std::string(utf8.substr(0, maxBytes));
    return WideToUtf8(CutToGbkWidth(Utf8ToWide(utf8), maxBytes));
}

std::wstring Utf16ToWide(const uint16_t* units, size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(kReplacement);
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view utf16)
{
    return Utf16ToWide(reinterpret_cast<const uint16_t*>(utf16.data()), utf16.size());
}

std::u16string WideToUtf16(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        auto c = static_cast<uint32_t>(wc);
        if (!IsScalarValue(c))
            c = kReplacement;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace vl

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar)
{
    if (!lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    std::string_view in(lpMultiByteStr, cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte));
    std::wstring out;
    if (CodePage == CP_UTF8) {
        auto decoded = DecodeUtf8(in, strict);
        if (!decoded) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        out = std::move(*decoded);
    } else if (IsGbkCodePage(CodePage)) {
        GbkResult r;
        out = DecodeGbk(in, strict, r);
        if (!r.ok) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(out, lpWideCharStr, cchWideChar);
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar)
{
    if (!lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool strict = (dwFlags & WC_ERR_INVALID_CHARS) != 0;
    std::wstring_view in(lpWideCharStr, cchWideChar < 0 ? std::wcslen(lpWideCharStr) + 1 : size_t(cchWideChar));
    std::string out;
    if (CodePage == CP_UTF8) {
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        auto encoded = EncodeUtf8(in, strict);
        if (!encoded) {
            SetLastError(ERROR_NO_UNICODE_TRANSLATION);
            return 0;
        }
        out = std::move(*encoded);
    } else if (IsGbkCodePage(CodePage)) {
        GbkResult r;
        out = EncodeGbk(in, lpDefaultChar ? *lpDefaultChar : '?', false, r);
        if (lpUsedDefaultChar)
            *lpUsedDefaultChar = r.usedDefault ? TRUE : FALSE;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return CopyOut(out, lpMultiByteStr, cbMultiByte);
}
