/*
 * Copies zero-terminated wide texts under three kinds of ownership: malloc, the task allocator, or
 * the CStrAutoFree object itself.
 */
#include "TString.h"

#include "com/runtime.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

wchar_t* CTString::AllocAndCopy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(std::malloc(bytes));
    if (copy)
        std::memcpy(copy, text, bytes);
    return copy;
}

wchar_t* CTString::CoAllocAndCopy(const wchar_t* text)
{
    return text ? vl::com::TaskStrDup(text) : nullptr;
}

CStrAutoFree::CStrAutoFree() = default;
CStrAutoFree::~CStrAutoFree() = default;

wchar_t* CStrAutoFree::Copy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    // The pointer leads into the stored string, so it dies with this object and must not be freed.
    return m_copies.emplace_back(text).data();
}
