// Copies of wide texts for records that cross into COM or C code.
#pragma once

#include "win/types.h"

#include <deque>
#include <string>

class CTString {
public:
    // A heap copy the caller releases with free(); null for null.
    static wchar_t* AllocAndCopy(const wchar_t* text);
    // A task-allocator copy the caller releases with CoTaskMemFree; null for null.
    static wchar_t* CoAllocAndCopy(const wchar_t* text);
};

// Keeps every copy it hands out until it is destroyed, so a record can point at texts
// without owning them.
class CStrAutoFree {
public:
    CStrAutoFree();
    ~CStrAutoFree();
    CStrAutoFree(const CStrAutoFree&) = delete;
    CStrAutoFree& operator=(const CStrAutoFree&) = delete;

    // Null for null.
    wchar_t* Copy(const wchar_t* text);

private:
    std::deque<std::wstring> m_copies; // a deque never moves what it already holds
};
