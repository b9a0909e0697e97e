// MFC's list of strings: a sequence walked with POSITION values. A position stays valid while
// the list is not changed.
#pragma once

#include "mfc/commdlg.h"
#include "mfc/cstring.h"

#include <cstdint>
#include <vector>

class CStringList {
public:
    explicit CStringList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    CStringList(const CStringList&) = default;
    CStringList& operator=(const CStringList&) = default;

    INT_PTR GetCount() const { return INT_PTR(m_items.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_items.empty(); }

    POSITION AddTail(const CString& s)
    {
        m_items.push_back(s);
        return Pos(m_items.size() - 1);
    }
    void AddTail(const CStringList* other)
    {
        if (other && other != this)
            m_items.insert(m_items.end(), other->m_items.begin(), other->m_items.end());
    }
    POSITION AddHead(const CString& s)
    {
        m_items.insert(m_items.begin(), s);
        return Pos(0);
    }
    void RemoveAll() { m_items.clear(); }

    POSITION GetHeadPosition() const { return m_items.empty() ? nullptr : Pos(0); }
    CString& GetNext(POSITION& pos) { return m_items[Step(pos)]; }
    const CString& GetNext(POSITION& pos) const { return m_items[Step(pos)]; }
    CString& GetAt(POSITION pos) { return m_items[Index(pos)]; }
    const CString& GetAt(POSITION pos) const { return m_items[Index(pos)]; }
    CString& GetHead() { return m_items.front(); }
    CString& GetTail() { return m_items.back(); }
    POSITION FindIndex(INT_PTR i) const
    {
        return i >= 0 && size_t(i) < m_items.size() ? Pos(size_t(i)) : nullptr;
    }
    POSITION Find(LPCWSTR value, POSITION after = nullptr) const
    {
        for (size_t i = after ? Index(after) + 1 : 0; i < m_items.size(); ++i)
            if (m_items[i] == value)
                return Pos(i);
        return nullptr;
    }

private:
    // A position is the item's index plus one, so that no item has the null position.
    static POSITION Pos(size_t i) { return reinterpret_cast<POSITION>(uintptr_t(i + 1)); }
    static size_t Index(POSITION p) { return size_t(reinterpret_cast<uintptr_t>(p)) - 1; }
    size_t Step(POSITION& pos) const
    {
        const size_t i = Index(pos);
        pos = i + 1 < m_items.size() ? Pos(i + 1) : nullptr;
        return i;
    }
    std::vector<CString> m_items;
};
