// Percent-encoding ("%XX", upper-case hexadecimal) of query values, form bodies and mail
// addresses. One encoder; what stays as it is is the caller's choice of keep set.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace vl {

// The bytes a text keeps as they are; a zero byte is never kept.
class PercentKeep {
public:
    // Letters, digits and the bytes of `extra` (by default RFC 3986's other unreserved ones).
    static PercentKeep Unreserved(std::string_view extra = "-._~");
    // No byte at all: every byte is written, letters and digits too.
    static PercentKeep Nothing();
    // Every byte but those of `escaped`, bytes of non-ASCII characters included.
    static PercentKeep AllBut(std::string_view escaped);

    bool Keeps(unsigned char byte) const { return m_keep[byte]; }

private:
    std::bitset<256> m_keep;
};

std::string PercentEncode(std::string_view bytes, const PercentKeep& keep);
// Letters, digits and the bytes of `keep` stay.
inline std::string PercentEncode(std::string_view bytes, std::string_view keep = "-._~")
{
    return PercentEncode(bytes, PercentKeep::Unreserved(keep));
}
// The UTF-8 bytes of a wide text, encoded and read back as wide text (kept non-ASCII
// characters come back whole).
std::wstring PercentEncodeUtf8(std::wstring_view text, const PercentKeep& keep);

} // namespace vl
