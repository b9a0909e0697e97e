// CStringArray: the growable array of CStrings that owners hand to controls (the report
// lists' drop-down entries), with the MFC calls they make.
#pragma once

#include "mfc/cstring.h"

#include <vector>

class CStringArray {
public:
    CStringArray() = default;
    virtual ~CStringArray() = default;
    CStringArray(const CStringArray&) = default;
    CStringArray& operator=(const CStringArray&) = default;

    INT_PTR GetSize() const { return INT_PTR(m_items.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_items.empty(); }
    // A negative size empties the array; growing appends empty strings, and shrinking drops those
    // at the end.
    void SetSize(INT_PTR size) { m_items.resize(size_t(size > 0 ? size : 0)); }
    void RemoveAll() { m_items.clear(); }

    // The index is not checked here or in the other element accessors: it must lie between 0 and
    // GetUpperBound(), which is -1 for an empty array.
    const CString& GetAt(INT_PTR i) const { return m_items[size_t(i)]; }
    CString& ElementAt(INT_PTR i) { return m_items[size_t(i)]; }
    void SetAt(INT_PTR i, LPCWSTR text) { m_items[size_t(i)] = text; }
    const CString& operator[](INT_PTR i) const { return m_items[size_t(i)]; }
    CString& operator[](INT_PTR i) { return m_items[size_t(i)]; }

    INT_PTR Add(LPCWSTR text)
    {
        m_items.emplace_back(text);
        return GetSize() - 1;
    }
    INT_PTR Add(const CString& text)
    {
        m_items.push_back(text);
        return GetSize() - 1;
    }
    void InsertAt(INT_PTR i, LPCWSTR text, INT_PTR count = 1)
    {
        // An index past the end first fills the gap with empty strings: with 2 items, inserting
        // one at 5 grows the array to 5 and then leaves 6. Neither i nor count may be negative.
        if (i > GetSize())
            SetSize(i);
        m_items.insert(m_items.begin() + i, size_t(count), CString(text));
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1)
    {
        // The whole range must lie inside the array; count is not cut to what remains.
        m_items.erase(m_items.begin() + i, m_items.begin() + i + count);
    }

private:
    std::vector<CString> m_items;
};
