// BSTR: a wide string with its byte length stored in the 32 bits before the first
// character and a terminating zero after the last. A null BSTR is a valid empty text.
#pragma once

#include "win/types.h"

#include <string>
#include <memory>
#include <string_view>

using BSTR = wchar_t*;

// Measures up to the first zero, so text with embedded zeros needs SysAllocStringLen.
BSTR SysAllocString(const wchar_t* psz);
// A null pch yields cch zeroed characters for the caller to fill in.
BSTR SysAllocStringLen(const wchar_t* pch, UINT cch);
// len counts bytes and is stored unrounded: with a 2-byte wchar_t, 5 bytes take 6 plus the
// terminator, and SysStringLen reports 2.
BSTR SysAllocStringByteLen(const char* psz, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);
// Allocates before freeing, so psz may point into *pbstr and a failed allocation keeps the old
// text. A null psz stores null and returns TRUE.
BOOL SysReAllocString(BSTR* pbstr, const wchar_t* psz);

namespace vl::com {
inline BSTR AllocBstr(std::wstring_view s)
{
    return SysAllocStringLen(s.data(), UINT(s.size()));
}
inline std::wstring BstrToWString(BSTR b)
{
    return b ? std::wstring(b, SysStringLen(b)) : std::wstring();
}
} // namespace vl::com

// Owning wrapper (ATL's CComBSTR).
class CComBSTR {
public:
    BSTR m_str = nullptr;

    CComBSTR() = default;
    CComBSTR(const wchar_t* s) : m_str(s ? SysAllocString(s) : nullptr) {}
    // An empty view still allocates, giving a non-null zero-length BSTR, whereas a null pointer
    // gives null.
    CComBSTR(std::wstring_view s) : m_str(vl::com::AllocBstr(s)) {}
    CComBSTR(const CComBSTR& o) : m_str(o.m_str ? SysAllocStringLen(o.m_str, o.Length()) : nullptr) {}
    CComBSTR(CComBSTR&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }
    CComBSTR& operator=(const CComBSTR& o)
    {
        // std::addressof is required because operator& is overloaded below and returns the address
        // of m_str.
        if (this != std::addressof(o)) {
            SysFreeString(m_str);
            m_str = o.m_str ? SysAllocStringLen(o.m_str, o.Length()) : nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& o) noexcept
    {
        if (this != std::addressof(o)) {
            SysFreeString(m_str);
            m_str = o.m_str;
            o.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR& operator=(const wchar_t* s)
    {
        SysFreeString(m_str);
        m_str = s ? SysAllocString(s) : nullptr;
        return *this;
    }

    // Lends the pointer; the wrapper still frees it.
    operator BSTR() const { return m_str; }
    // Exposes the slot without freeing it; call Empty first if the callee will overwrite a held
    // string.
    BSTR* operator&() { return &m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    bool IsEmpty() const { return Length() == 0; }
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, Length()) : nullptr; }
    // The caller must free the returned string with SysFreeString.
    BSTR Detach()
    {
        BSTR b = m_str;
        m_str = nullptr;
        return b;
    }
    // Takes ownership without copying, so b must not be freed elsewhere.
    void Attach(BSTR b)
    {
        SysFreeString(m_str);
        m_str = b;
    }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    std::wstring str() const { return vl::com::BstrToWString(m_str); }
};

// The #import wrapper's name for the same thing.
using _bstr_t = CComBSTR;
