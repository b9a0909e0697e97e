#include "com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

// Layout: [uint32 byte length][characters][one zero wchar_t]; the BSTR points at the
// first character. The prefix slot is padded to the character alignment.
namespace {

constexpr size_t kPrefix = alignof(wchar_t) > sizeof(uint32_t) ? alignof(wchar_t) : sizeof(uint32_t);

BSTR AllocBytes(const void* src, size_t bytes)
{
    if (bytes > 0x7ffffff0u)
        return nullptr;
    // Round the character area up so a byte-length text still ends with a whole zero char.
    size_t area = (bytes + sizeof(wchar_t) - 1) / sizeof(wchar_t) * sizeof(wchar_t);
    auto* block = static_cast<char*>(std::malloc(kPrefix + area + sizeof(wchar_t)));
    if (!block)
        return nullptr;
    uint32_t len = uint32_t(bytes);
    std::memcpy(block + kPrefix - sizeof(uint32_t), &len, sizeof len);
    char* chars = block + kPrefix;
    std::memset(chars, 0, area + sizeof(wchar_t));
    if (src && bytes)
        std::memcpy(chars, src, bytes);
    return reinterpret_cast<BSTR>(chars);
}

char* BlockOf(BSTR b)
{
    return reinterpret_cast<char*>(b) - kPrefix;
}

} // namespace

BSTR SysAllocString(const wchar_t* psz)
{
    if (!psz)
        return nullptr;
    return AllocBytes(psz, std::wcslen(psz) * sizeof(wchar_t));
}

BSTR SysAllocStringLen(const wchar_t* pch, UINT cch)
{
    return AllocBytes(pch, size_t(cch) * sizeof(wchar_t));
}

BSTR SysAllocStringByteLen(const char* psz, UINT len)
{
    return AllocBytes(psz, len);
}

void SysFreeString(BSTR bstr)
{
    if (bstr)
        std::free(BlockOf(bstr));
}

UINT SysStringByteLen(BSTR bstr)
{
    if (!bstr)
        return 0;
    uint32_t len;
    std::memcpy(&len, reinterpret_cast<char*>(bstr) - sizeof(uint32_t), sizeof len);
    return len;
}

UINT SysStringLen(BSTR bstr)
{
    return SysStringByteLen(bstr) / sizeof(wchar_t);
}

BOOL SysReAllocString(BSTR* pbstr, const wchar_t* psz)
{
    if (!pbstr)
        return FALSE;
    BSTR fresh = SysAllocString(psz);
    if (psz && !fresh)
        return FALSE;
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}
