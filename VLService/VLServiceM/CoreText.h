// Text helpers the core's files share: GBK narrow texts of the components, stored
// credential texts and string VARIANTs.
#pragma once

#include "win/codepage.h"

#include "com/variant.h"

#include <string>

namespace vlsm::coretext {

inline std::string Narrow(const wchar_t* s)
{
    return s ? vl::WideToGbk(s) : std::string();
}

// A stored credential text: at most 126 bytes, as the fixed fields kept them.
inline std::string Cut126(std::string s)
{
    if (s.size() > 126)
        s.resize(126);
    return s;
}

inline std::wstring Wide(const std::string& gbk)
{
    return vl::GbkToWide(gbk);
}

inline LPSTR Text(std::string& s)
{
    return s.data();
}

inline VARIANT StringVariant(BSTR s)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}

} // namespace vlsm::coretext
