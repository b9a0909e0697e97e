// MFC's list of untyped pointers, walked with POSITION values like CStringList. A position
// stays valid while the list is not changed.
#pragma once

#include "mfc/afxcoll.h"

#include <cstdint>
#include <vector>

// Stores the pointers in a vector and encodes a POSITION as index plus one, leaving null free to
// mean the end or not found. A walk starts at GetHeadPosition and calls GetNext until the position
// becomes null. The list does not delete what its items point to.
class CPtrList {
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) { (void)nBlockSize; }

    INT_PTR GetCount() const { return INT_PTR(m_items.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_items.empty(); }

    POSITION AddTail(void* p)
    {
        m_items.push_back(p);
        return Pos(m_items.size() - 1);
    }
    POSITION AddHead(void* p)
    {
        // Shifts every item up by one, so an old position now names the item before.
        m_items.insert(m_items.begin(), p);
        return Pos(0);
    }
    void RemoveAll() { m_items.clear(); }

    POSITION GetHeadPosition() const { return m_items.empty() ? nullptr : Pos(0); }
    // Returns the item at pos, then advances pos, which must not be null. With two items, pos goes
    // from 1 to 2 to null.
    void*& GetNext(POSITION& pos) { return m_items[Step(pos)]; }
    void* GetNext(POSITION& pos) const { return m_items[Step(pos)]; }
    void*& GetAt(POSITION pos) { return m_items[Index(pos)]; }
    // The list must not be empty.
    void* GetHead() const { return m_items.front(); }
    void* GetTail() const { return m_items.back(); }
    POSITION Find(void* value, POSITION after = nullptr) const
    {
        // Starts past the given position, so passing back the last result finds the next
        // duplicate.
        for (size_t i = after ? Index(after) + 1 : 0; i < m_items.size(); ++i)
            if (m_items[i] == value)
                return Pos(i);
        return nullptr;
    }

private:
    static POSITION Pos(size_t i) { return reinterpret_cast<POSITION>(uintptr_t(i + 1)); }
    static size_t Index(POSITION p) { return size_t(reinterpret_cast<uintptr_t>(p)) - 1; }
    size_t Step(POSITION& pos) const
    {
        const size_t i = Index(pos);
        pos = i + 1 < m_items.size() ? Pos(i + 1) : nullptr;
        return i;
    }
    std::vector<void*> m_items;
};
