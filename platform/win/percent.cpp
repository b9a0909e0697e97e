/*
 * Turns bytes into "%XX" text by asking a 256-entry table, filled by one of the factories, whether
 * a byte stays. Wide text goes through UTF-8 on the way in and is widened again afterwards.
 */
#include "win/percent.h"

#include "win/codepage.h"

namespace vl {

PercentKeep PercentKeep::Unreserved(std::string_view extra)
{
    PercentKeep k;
    // Plain ASCII ranges, so the locale has no say in what counts as a letter.
    for (int c = 0; c < 256; ++c)
        k.m_keep[size_t(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    // The cast keeps a byte above 0x7F from becoming a negative index where char is signed.
    for (char c : extra)
        k.m_keep[static_cast<unsigned char>(c)] = true;
    // Cleared last, so that a zero byte inside `extra` cannot turn it on.
    k.m_keep[0] = false;
    return k;
}

PercentKeep PercentKeep::Nothing()
{
    return PercentKeep();
}

PercentKeep PercentKeep::AllBut(std::string_view escaped)
{
    PercentKeep k;
    k.m_keep.set();
    for (char c : escaped)
        k.m_keep[static_cast<unsigned char>(c)] = false;
    k.m_keep[0] = false;
    return k;
}

std::string PercentEncode(std::string_view bytes, const PercentKeep& keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The worst case: three characters for one byte.
    out.reserve(bytes.size() * 3);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (keep.Keeps(c)) {
            out += ch;
        } else {
            out += '%';
            // The byte 0x2F gives digits 2 and F, hence "%2F".
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::wstring PercentEncodeUtf8(std::wstring_view text, const PercentKeep& keep)
{
    return Utf8ToWide(PercentEncode(WideToUtf8(text), keep));
}

} // namespace vl
