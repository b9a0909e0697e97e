// Helpers the table routines share: argument tests, task-allocator blocks and row readers.
#pragma once

#include "DataBase_i.h"
#include "sqlite_store.h"

#include "com/runtime.h"

#include <cstring>
#include <cwctype>
#include <string>
#include <string_view>

namespace vl::database {

inline bool IsEmpty(const wchar_t* text)
{
    return !text || !*text;
}

inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(wint_t(a[i])) != std::towlower(wint_t(b[i])))
            return false;
    return true;
}

// A zero-filled block of n records from the task allocator (null when it failed or n < 1).
template <class T>
T* AllocRecords(int32_t n)
{
    if (n < 1)
        return nullptr;
    auto* p = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * size_t(n)));
    if (p)
        std::memset(static_cast<void*>(p), 0, sizeof(T) * size_t(n));
    return p;
}

// Shrinks a block to its first n records; keeps the larger block when that fails.
template <class T>
T* ShrinkRecords(T* block, int32_t n)
{
    if (!block || n < 1)
        return block;
    auto* p = static_cast<T*>(CoTaskMemRealloc(block, sizeof(T) * size_t(n)));
    return p ? p : block;
}

// Appends one zero-filled record to a uSize-counted array (the block grows by one record);
// null when the block cannot grow or the count is full.
template <class T>
T* AppendRecord(USHORT& size, T*& array)
{
    if (size == 0xFFFF)
        return nullptr;
    size_t bytes = sizeof(T) * (size_t(size) + 1);
    auto* p = static_cast<T*>(array ? CoTaskMemRealloc(array, bytes) : CoTaskMemAlloc(bytes));
    if (!p)
        return nullptr;
    array = p;
    T* rec = &array[size++];
    std::memset(static_cast<void*>(rec), 0, sizeof(T));
    return rec;
}

inline void FreeStrArray(tagStrArray& a)
{
    for (int32_t i = 0; i < a.nCount && a.pstrArray; ++i)
        CoTaskMemFree(a.pstrArray[i]);
    CoTaskMemFree(a.pstrArray);
    a.pstrArray = nullptr;
    a.nCount = 0;
}

inline void SetOut(LONG* out, LONG value)
{
    if (out)
        *out = value;
}

// A method's truth value (1 or 0), written on every path; returns ok.
inline bool Report(LONG* bSuccess, bool ok)
{
    SetOut(bSuccess, ok ? 1 : 0);
    return ok;
}

// A row of every column of TSMESSAGE, by position 0 to 13, into a message record; the
// fields the table does not store keep their values.
void ReadSMessageRow(const Statement& st, tagComSMessage& m);
// A row of every column of TXRT_RECORD, by position 0 to 19, into a call record.
void ReadCommRecordRow(const Statement& st, tagCommRecord& r);

// The short-message number as it is stored: without one leading "0", then without a
// leading "86" (so "013800138000" and "8613800138000" both become "13800138000").
std::wstring NormaliseSMessageNumber(std::wstring_view number);

} // namespace vl::database
