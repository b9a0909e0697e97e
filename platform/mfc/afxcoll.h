// MFC's lists of strings and of untyped pointers: sequences walked with POSITION values. A
// position stays valid while the list is not changed.
#pragma once

#include "mfc/commdlg.h"
#include "mfc/cstring.h"

#include <cstdint>
#include <vector>

namespace vl::mfc {

// What MFC's lists share: a sequence walked with POSITION values, a position being the item's
// index plus one so that no item has the null position.
template <class T>
class PositionList {
public:
    explicit PositionList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }

    INT_PTR GetCount() const { return INT_PTR(m_items.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_items.empty(); }

    POSITION AddTail(const T& item)
    {
        m_items.push_back(item);
        return Pos(m_items.size() - 1);
    }
    POSITION AddHead(const T& item)
    {
        m_items.insert(m_items.begin(), item);
        return Pos(0);
    }
    void RemoveAll() { m_items.clear(); }

    POSITION GetHeadPosition() const { return m_items.empty() ? nullptr : Pos(0); }
    T& GetNext(POSITION& pos) { return m_items[Step(pos)]; }
    const T& GetNext(POSITION& pos) const { return m_items[Step(pos)]; }
    T& GetAt(POSITION pos) { return m_items[Index(pos)]; }
    const T& GetAt(POSITION pos) const { return m_items[Index(pos)]; }
    T& GetHead() { return m_items.front(); }
    const T& GetHead() const { return m_items.front(); }
    T& GetTail() { return m_items.back(); }
    const T& GetTail() const { return m_items.back(); }
    POSITION FindIndex(INT_PTR i) const
    {
        return i >= 0 && size_t(i) < m_items.size() ? Pos(size_t(i)) : nullptr;
    }
    POSITION Find(const T& value, POSITION after = nullptr) const
    {
        for (size_t i = after ? Index(after) + 1 : 0; i < m_items.size(); ++i)
            if (m_items[i] == value)
                return Pos(i);
        return nullptr;
    }

protected:
    static POSITION Pos(size_t i) { return reinterpret_cast<POSITION>(uintptr_t(i + 1)); }
    static size_t Index(POSITION p) { return size_t(reinterpret_cast<uintptr_t>(p)) - 1; }
    size_t Step(POSITION& pos) const
    {
        const size_t i = Index(pos);
        pos = i + 1 < m_items.size() ? Pos(i + 1) : nullptr;
        return i;
    }
    std::vector<T> m_items;
};

} // namespace vl::mfc

class CStringList : public vl::mfc::PositionList<CString> {
public:
    using PositionList::PositionList;
    using PositionList::AddTail;
    void AddTail(const CStringList* other)
    {
        if (other && other != this)
            m_items.insert(m_items.end(), other->m_items.begin(), other->m_items.end());
    }
};

// MFC's list of untyped pointers.
class CPtrList : public vl::mfc::PositionList<void*> {
public:
    using PositionList::PositionList;
};
