// Menus as data: the HMENU table, items by position or command, their states, menu
// templates, the system menu and CMenu. Showing menus is menu_track.cpp's.

#include "mfc/menu.h"

#include "mfc/core/core.h"
#include "mfc/dc.h"
#include "mfc/menu/menu_core.h"
#include "mfc/resource.h"
#include "mfc/wnd.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

// Keeps menus as entries in one process-wide table from HMENU to a shared Menu record, and answers
// the Win32 menu calls from it. A call resolves a handle with Find, or a handle and an item with
// Locate, then reads or edits the Item it gets and reports an edit through MenuChanged. The
// template readers and the system menu build their menus through those same calls. CMenu forwards
// to them with its m_hMenu, while the Menu record points back at its CMenu objects, so both ends
// of that link must change together. The table's lock covers the map, not the records, so edits
// rely on callers staying on the GUI thread.
IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace vl::mfc::menu {

namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<UINT_PTR, MenuPtr> menus;
    // Handles are never handed out twice, so a stale one stays invalid.
    UINT_PTR next = 0x10010;
};

Table& TheTable()
{
    // Allocated once and not freed, so a CMenu with static lifetime can still look up its handle
    // while the program shuts down.
    static auto* t = new Table;
    return *t;
}

// Looks a handle up without touching the last error, for probing; Find is the variant that reports
// a bad handle. The returned shared pointer keeps the record alive even if the menu is destroyed
// meanwhile. Null is not in the table, so it gives a null result.
MenuPtr Peek(HMENU h)
{
    auto& t = TheTable();
    std::lock_guard lock(t.lock);
    auto it = t.menus.find(reinterpret_cast<UINT_PTR>(h));
    return it == t.menus.end() ? nullptr : it->second;
}

HMENU Add(bool popup)
{
    // The record is built before the lock is taken; only picking the id and entering it in the map
    // need the lock.
    auto m = std::make_shared<Menu>();
    m->popup = popup;
    auto& t = TheTable();
    std::lock_guard lock(t.lock);
    UINT_PTR id = t.next;
    t.next += 4;
    m->handle = reinterpret_cast<HMENU>(id);
    t.menus.emplace(id, m);
    return m->handle;
}

// Depth-first search by command id: the item itself, or inside its pop-up.
Where FindCommand(const MenuPtr& m, UINT id, int depth)
{
    // The depth limit ends the search if menus are nested in a circle.
    if (!m || depth > 32)
        return {};
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (it.sub) {
            // The pop-up's contents are searched before the pop-up item itself and before later
            // items, so with duplicate ids the first match in this order wins. The result then
            // names the nested menu, not the one the search began in.
            if (Where w = FindCommand(Peek(it.sub), id, depth + 1); w.menu)
                return w;
            // A pop-up item has no command id to match, so it is found by the value of its submenu
            // handle.
            if (reinterpret_cast<UINT_PTR>(it.sub) == id)
                return {m, int(i)};
        } else if (it.id == id && !IsSeparator(it)) {
            // Separators are skipped above because theirs is usually id 0, and a search for
            // command 0 must not land on one.
            return {m, int(i)};
        }
    }
    return {};
}

// Cuts the links from a dying menu to its CMenu objects. The attached object belongs to the caller
// and just loses its handle; the temporary wrapper belongs to the menu and is deleted, so pointers
// obtained from FromHandle end here.
void DeleteWrappers(Menu& m)
{
    if (m.permanent)
        m.permanent->m_hMenu = nullptr;
    m.permanent = nullptr;
    if (m.temporary) {
        // Cleared before the delete because ~CMenu calls DestroyMenu on whatever handle it still
        // holds.
        m.temporary->m_hMenu = nullptr;
        delete m.temporary;
        m.temporary = nullptr;
    }
}

// The item's MF_* flags as GetMenuState and WM_MENUSELECT give them.
UINT FlagsOf(const Item& it)
{
    UINT f = (it.type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR | MFT_MENUBREAK | MFT_MENUBARBREAK |
                         MFT_RADIOCHECK | MFT_RIGHTJUSTIFY)) |
             (it.state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT));
    if (it.sub)
        f |= MF_POPUP;
    return f;
}

// Fills an item from the flags of AppendMenu / InsertMenu / ModifyMenu.
bool FromFlags(Item& it, UINT flags, UINT_PTR idNew, LPCWSTR content)
{
    // The submenu handle is checked before any field is written, so a failure leaves the item as
    // it came. With MF_POPUP the id argument carries that handle.
    if ((flags & MF_POPUP) && !Peek(reinterpret_cast<HMENU>(idNew))) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return false;
    }
    // Kind bits are left out here and set by the chain below, which lets just one kind win:
    // separator, then owner-drawn, then bitmap, then text.
    it.type = flags & (MFT_MENUBREAK | MFT_MENUBARBREAK | MFT_RIGHTJUSTIFY);
    it.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT);
    it.sub = nullptr;
    it.id = 0;
    it.text.clear();
    it.picture = nullptr;
    it.data = 0;
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idNew);
        // A menu made by CreateMenu becomes a pop-up once it hangs under an item.
        if (auto sub = Peek(it.sub))
            sub->popup = true;
    } else {
        it.id = UINT(idNew);
    }
    if (flags & MF_SEPARATOR) {
        it.type |= MFT_SEPARATOR;
    } else if (flags & MF_OWNERDRAW) {
        it.type |= MFT_OWNERDRAW;
        // For owner-drawn items the text argument is an opaque value for the owner, so it is
        // stored and not read as a string.
        it.data = reinterpret_cast<ULONG_PTR>(content);
    } else if (flags & MF_BITMAP) {
        it.type |= MFT_BITMAP;
        it.picture = reinterpret_cast<HBITMAP>(const_cast<wchar_t*>(content));
    } else if (content) {
        it.text = content;
    } else if (!(flags & MF_POPUP) && idNew == 0) {
        it.type |= MFT_SEPARATOR;  // no text and no command: a separator, as templates write it
    }
    return true;
}

// Puts a finished item in front of the addressed one. By position, anything past the end appends;
// by command, -1 appends and an unknown id fails.
bool InsertAt(HMENU h, UINT position, UINT flags, Item item)
{
    MenuPtr m;
    size_t at;
    if (flags & MF_BYPOSITION) {
        m = Find(h);
        if (!m)
            return false;
        at = position >= m->items.size() ? m->items.size() : size_t(position);
    } else if (position == UINT(-1)) {
        m = Find(h);
        if (!m)
            return false;
        at = m->items.size();
    } else {
        Where w = Locate(h, position, false);
        if (!w.menu)
            return false;
        // The command may have been found inside a nested pop-up, and the new item then goes into
        // that menu, not into h.
        m = w.menu;
        at = size_t(w.index);
    }
    m->items.insert(m->items.begin() + std::ptrdiff_t(at), std::move(item));
    MenuChanged(m->handle);
    return true;
}

// Copies text with cch as both input and output: the buffer size in characters going in, the
// length without the terminator coming out. Without a buffer it gives the full length. For
// "Restore" and cch 5 it writes "Rest" plus the terminator and sets cch to 4.
void CopyText(const std::wstring& text, LPWSTR out, UINT& cch)
{
    if (!out || cch == 0) {
        cch = UINT(text.size());
        return;
    }
    size_t n = std::min<size_t>(text.size(), cch - 1);
    std::wmemcpy(out, text.data(), n);
    out[n] = L'\0';
    cch = UINT(n);
}

} // namespace

MenuPtr Find(HMENU h)
{
    auto m = Peek(h);
    if (!m)
        SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// Turns a menu and an item number into the menu that holds the item and its index there. By
// position it looks at this menu alone; by command it also searches the pop-ups below. Callers
// must therefore continue with the returned menu rather than the handle they passed in. Failure
// sets the last error and returns an empty Where.
Where Locate(HMENU h, UINT item, bool byPosition)
{
    auto m = Find(h);
    if (!m)
        return {};
    if (byPosition) {
        if (item >= m->items.size()) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return {};
        }
        return {m, int(item)};
    }
    Where w = FindCommand(m, item, 0);
    if (!w.menu)
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return w;
}

bool IsSeparator(const Item& it)
{
    return (it.type & MFT_SEPARATOR) != 0;
}

bool IsDisabled(const Item& it)
{
    // MFS_GRAYED is 3, the grayed and disabled bits together, so either one alone makes the item
    // disabled.
    return (it.state & MFS_GRAYED) != 0;
}

UINT StateFlags(const Item& it)
{
    return FlagsOf(it);
}

} // namespace vl::mfc::menu

using namespace vl::mfc::menu;

// --- creating and destroying -----------------------------------------------------------------------

HMENU CreateMenu()
{
    return Add(false);
}

HMENU CreatePopupMenu()
{
    return Add(true);
}

BOOL DestroyMenu(HMENU hMenu)
{
    MenuPtr m;
    {
        // The lock is limited to this block because the recursion below takes it again and
        // std::mutex is not recursive.
        auto& t = TheTable();
        std::lock_guard lock(t.lock);
        auto it = t.menus.find(reinterpret_cast<UINT_PTR>(hMenu));
        if (it == t.menus.end()) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        m = it->second;
        // Leaving the table first makes the handle invalid before anything else happens, so a menu
        // reached a second time through its own submenus stops at the lookup. The local m keeps
        // the record alive for the rest.
        t.menus.erase(it);
    }
    DeleteWrappers(*m);
    for (Item& it : m->items)
        if (it.sub)
            DestroyMenu(it.sub);
    m->items.clear();
    return TRUE;
}

BOOL IsMenu(HMENU hMenu)
{
    return Peek(hMenu) ? TRUE : FALSE;
}

// --- items ---------------------------------------------------------------------------------------------

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    auto m = Find(hMenu);
    if (!m)
        return FALSE;
    // The item is filled completely before it joins the menu, so a bad submenu handle adds
    // nothing.
    Item it;
    if (!FromFlags(it, uFlags, uIDNewItem, lpNewItem))
        return FALSE;
    m->items.push_back(std::move(it));
    MenuChanged(hMenu);
    return TRUE;
}

BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    Item it;
    if (!Find(hMenu) || !FromFlags(it, uFlags, uIDNewItem, lpNewItem))
        return FALSE;
    return InsertAt(hMenu, uPosition, uFlags, std::move(it)) ? TRUE : FALSE;
}

BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem)
{
    Where w = Locate(hMnu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    Item* it = w.item();
    if (!it)
        return FALSE;
    // Works on a copy, so a rejected change leaves the shown item intact.
    Item changed = *it;
    if (!FromFlags(changed, uFlags, uIDNewItem, lpNewItem))
        return FALSE;
    // The item's own pictures and data stay unless the new kind replaces them.
    changed.checked = it->checked;
    changed.unchecked = it->unchecked;
    changed.bmpItem = it->bmpItem;
    // FromFlags resets the data value; it is put back here unless the new kind is owner-drawn,
    // where the text argument has just supplied a new one.
    if (!(uFlags & MF_OWNERDRAW))
        changed.data = it->data;
    // A submenu that is being replaced dies with the old item. Passing the same handle again keeps
    // it, which allows renaming a pop-up item without losing its menu.
    if (it->sub && it->sub != changed.sub)
        DestroyMenu(it->sub);
    *it = std::move(changed);
    MenuChanged(w.menu->handle);
    return TRUE;
}

// Erasing the item leaves its submenu in the table, so that handle stays valid and has to be
// attached elsewhere or destroyed by the caller.
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    Where w = Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (!w.menu)
        return FALSE;
    w.menu->items.erase(w.menu->items.begin() + w.index);
    MenuChanged(w.menu->handle);
    return TRUE;
}

BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags)
{
    Where w = Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    if (!w.menu)
        return FALSE;
    // Read before the erase, which invalidates the item.
    HMENU sub = w.item()->sub;
    w.menu->items.erase(w.menu->items.begin() + w.index);
    if (sub)
        DestroyMenu(sub);
    MenuChanged(w.menu->handle);
    return TRUE;
}

DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    Where w = Locate(hMenu, uIDCheckItem, (uCheck & MF_BYPOSITION) != 0);
    Item* it = w.item();
    // Failure is -1 because 0 is a valid answer: it means the item was unchecked.
    if (!it)
        return DWORD(-1);
    DWORD before = it->state & MF_CHECKED;
    it->state = (it->state & ~UINT(MF_CHECKED)) | (uCheck & MF_CHECKED);
    MenuChanged(w.menu->handle);
    return before;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    Where w = Locate(hMenu, uIDEnableItem, (uEnable & MF_BYPOSITION) != 0);
    Item* it = w.item();
    if (!it)
        return -1;
    // Both disabling bits are replaced as a unit and other state is kept. A state of 0x0B
    // (checked, grayed, disabled) with MF_GRAYED returns 3 and becomes 0x09; MF_ENABLED is 0 and
    // so just clears the bits.
    BOOL before = BOOL(it->state & MFS_GRAYED);
    it->state &= ~UINT(MFS_GRAYED);
    it->state |= uEnable & (MF_GRAYED | MF_DISABLED);
    MenuChanged(w.menu->handle);
    return before;
}

// Checks one item of a range and unchecks the rest. With ids 10 to 12 and check 11, item 11 gets
// the check and the radio mark, while 10 and 12 lose their check but keep their type.
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags)
{
    bool byPos = (flags & MF_BYPOSITION) != 0;
    Where target = Locate(hmenu, check, byPos);
    if (!target.menu)
        return FALSE;
    // By command, the group is taken from the menu where the item to check was found, which may be
    // a nested pop-up; the range ends are then looked up from there.
    MenuPtr m = target.menu;
    int from = byPos ? int(first) : Locate(m->handle, first, false).index;
    int to = byPos ? int(last) : Locate(m->handle, last, false).index;
    // The whole range is validated before the first item changes. A position too large for int
    // turns negative in the cast and is refused here as well.
    if (from < 0 || to < 0 || from > to || to >= int(m->items.size()) || target.index < from ||
        target.index > to) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    for (int i = from; i <= to; ++i) {
        Item& it = m->items[size_t(i)];
        if (i == target.index) {
            it.state |= MFS_CHECKED;
            it.type |= MFT_RADIOCHECK;
        } else {
            it.state &= ~UINT(MFS_CHECKED);
        }
    }
    MenuChanged(m->handle);
    return TRUE;
}

BOOL HiliteMenuItem(HWND, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite)
{
    Where w = Locate(hMenu, uIDHiliteItem, (uHilite & MF_BYPOSITION) != 0);
    Item* it = w.item();
    if (!it)
        return FALSE;
    it->state = (it->state & ~UINT(MFS_HILITE)) | (uHilite & MF_HILITE);
    MenuChanged(w.menu->handle);
    return TRUE;
}

// Makes one item the default and clears the mark on the others, so a menu has at most one after
// this call. Item -1 leaves index at -1, which matches nothing and clears them all.
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos)
{
    auto m = Find(hMenu);
    if (!m)
        return FALSE;
    int index = -1;
    if (uItem != UINT(-1)) {
        if (fByPos) {
            if (uItem >= m->items.size()) {
                SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
                return FALSE;
            }
            index = int(uItem);
        } else {
            // Only this menu's own items, not those of its pop-ups.
            for (size_t i = 0; i < m->items.size(); ++i)
                if (!m->items[i].sub && m->items[i].id == uItem && !IsSeparator(m->items[i])) {
                    index = int(i);
                    break;
                }
            if (index < 0) {
                SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
                return FALSE;
            }
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i)
        m->items[i].state = int(i) == index ? (m->items[i].state | MFS_DEFAULT) : (m->items[i].state & ~UINT(MFS_DEFAULT));
    MenuChanged(hMenu);
    return TRUE;
}

// Finds the default item, descending through default pop-ups when GMDI_GOINTOPOPUPS is given. A
// position in the answer counts within the last menu entered. The result is -1 when there is no
// default or it is disabled and GMDI_USEDISABLED is not given.
UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags)
{
    auto m = Find(hMenu);
    for (int depth = 0; m && depth < 32; ++depth) {
        auto it = std::find_if(m->items.begin(), m->items.end(),
                               [](const Item& i) { return (i.state & MFS_DEFAULT) != 0; });
        if (it == m->items.end())
            break;
        if (IsDisabled(*it) && !(gmdiFlags & GMDI_USEDISABLED))
            break;
        if (it->sub && (gmdiFlags & GMDI_GOINTOPOPUPS)) {
            // Descends only if the submenu has a default of its own; otherwise the pop-up item
            // itself is the answer, which by command is -1.
            if (auto sub = Peek(it->sub); sub && std::any_of(sub->items.begin(), sub->items.end(), [](const Item& i) {
                    return (i.state & MFS_DEFAULT) != 0;
                })) {
                m = sub;
                continue;
            }
        }
        return fByPos ? UINT(it - m->items.begin()) : (it->sub ? UINT(-1) : it->id);
    }
    return UINT(-1);
}

BOOL SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked, HBITMAP hBitmapChecked)
{
    Where w = Locate(hMenu, uPosition, (uFlags & MF_BYPOSITION) != 0);
    Item* it = w.item();
    if (!it)
        return FALSE;
    it->unchecked = hBitmapUnchecked;
    it->checked = hBitmapChecked;
    MenuChanged(w.menu->handle);
    return TRUE;
}

// --- queries ---------------------------------------------------------------------------------------------

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    auto m = Find(hMenu);
    if (!m || nPos < 0 || size_t(nPos) >= m->items.size())
        return nullptr;
    // Null for an item without a pop-up, the same answer as for a bad position.
    return m->items[size_t(nPos)].sub;
}

int GetMenuItemCount(HMENU hMenu)
{
    auto m = Find(hMenu);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    auto m = Find(hMenu);
    if (!m || nPos < 0 || size_t(nPos) >= m->items.size())
        return UINT(-1);
    const Item& it = m->items[size_t(nPos)];
    return it.sub ? UINT(-1) : it.id;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    Where w = Locate(hMenu, uId, (uFlags & MF_BYPOSITION) != 0);
    const Item* it = w.item();
    if (!it)
        return UINT(-1);
    UINT f = FlagsOf(*it);
    if (it->sub) {
        auto sub = Peek(it->sub);
        // The flags are cut to the low byte to make room for the item count, which is capped at
        // 255. A checked pop-up item with 3 entries gives 0x10 | 0x08 | (3 << 8) = 0x0318.
        f = (f & 0xFFu) | (UINT(sub ? std::min<size_t>(sub->items.size(), 0xFF) : 0) << 8);
    }
    return f;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags)
{
    Where w = Locate(hMenu, uIDItem, (flags & MF_BYPOSITION) != 0);
    const Item* it = w.item();
    if (!it) {
        if (lpString && cchMax > 0)
            lpString[0] = L'\0';
        return 0;
    }
    // These kinds have no text to give, so the buffer is emptied and a stale string in it cannot
    // be mistaken for an answer.
    if ((it->type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) != 0) {
        if (lpString && cchMax > 0)
            lpString[0] = L'\0';
        return 0;
    }
    // A missing buffer or a size of zero or less becomes 0, which makes CopyText return the length
    // needed without the terminator.
    UINT cch = lpString && cchMax > 0 ? UINT(cchMax) : 0;
    CopyText(it->text, lpString, cch);
    return int(cch);
}

BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW mii)
{
    // Accepts a structure that ends before hbmpItem, the shorter form of the record; that last
    // field is written further down only when cbSize covers it.
    if (!mii || mii->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Where w = Locate(hmenu, item, fByPosition != FALSE);
    const Item* it = w.item();
    if (!it)
        return FALSE;
    if (mii->fMask & (MIIM_TYPE | MIIM_FTYPE))
        mii->fType = it->type;
    if (mii->fMask & MIIM_STATE)
        mii->fState = it->state;
    // A pop-up item reports its submenu handle as its id, the same value FindCommand accepts.
    // GetMenuItemID answers -1 for such an item instead.
    if (mii->fMask & MIIM_ID)
        mii->wID = it->sub ? UINT(reinterpret_cast<UINT_PTR>(it->sub)) : it->id;
    if (mii->fMask & MIIM_SUBMENU)
        mii->hSubMenu = it->sub;
    if (mii->fMask & MIIM_CHECKMARKS) {
        mii->hbmpChecked = it->checked;
        mii->hbmpUnchecked = it->unchecked;
    }
    if (mii->fMask & MIIM_DATA)
        mii->dwItemData = it->data;
    if (mii->fMask & MIIM_BITMAP && mii->cbSize >= sizeof(MENUITEMINFOW))
        mii->hbmpItem = it->bmpItem;
    // Under MIIM_TYPE the dwTypeData field holds the bitmap handle of a bitmap item, not a pointer
    // to a text buffer.
    if ((mii->fMask & MIIM_TYPE) && (it->type & MFT_BITMAP)) {
        mii->dwTypeData = reinterpret_cast<LPWSTR>(it->picture);
    } else if (mii->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (it->type & (MFT_OWNERDRAW | MFT_SEPARATOR | MFT_BITMAP)) {
            if (mii->dwTypeData && mii->cch)
                mii->dwTypeData[0] = L'\0';
            mii->cch = 0;
        } else {
            // With a null dwTypeData this yields the length, so a caller can ask first and then
            // pass a buffer with cch set to that length plus 1.
            CopyText(it->text, mii->dwTypeData, mii->cch);
        }
    }
    return TRUE;
}

namespace {

// Writes the fields selected by fMask into an item and leaves the others alone. The callers pass a
// copy or a new item, so the menu is untouched when the submenu handle is refused.
bool ApplyInfo(Item& it, LPCMENUITEMINFOW mii)
{
    if (mii->fMask & MIIM_SUBMENU) {
        if (mii->hSubMenu && !Peek(mii->hSubMenu)) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return false;
        }
        it.sub = mii->hSubMenu;
        if (auto sub = Peek(it.sub))
            sub->popup = true;
    }
    if (mii->fMask & MIIM_TYPE) {
        it.type = mii->fType;
        it.picture = nullptr;
        it.text.clear();
        if (mii->fType & MFT_BITMAP)
            it.picture = reinterpret_cast<HBITMAP>(mii->dwTypeData);
        else if (!(mii->fType & (MFT_SEPARATOR | MFT_OWNERDRAW)) && mii->dwTypeData)
            it.text = mii->dwTypeData;
    }
    // MIIM_FTYPE comes without a picture, so it can neither set nor clear the bitmap kind; that
    // bit is carried over from the item.
    if (mii->fMask & MIIM_FTYPE)
        it.type = (it.type & MFT_BITMAP) | (mii->fType & ~UINT(MFT_BITMAP));
    if (mii->fMask & MIIM_STRING) {
        it.text = mii->dwTypeData ? mii->dwTypeData : L"";
        // Applied after the type fields on purpose: giving an item text turns a separator or
        // bitmap into a text item.
        it.type &= ~UINT(MFT_SEPARATOR | MFT_BITMAP);
    }
    // Bits outside these four states are dropped, so other bits passed in fState do not reach the
    // item.
    if (mii->fMask & MIIM_STATE)
        it.state = mii->fState & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
    if (mii->fMask & MIIM_ID)
        it.id = mii->wID;
    if (mii->fMask & MIIM_CHECKMARKS) {
        it.checked = mii->hbmpChecked;
        it.unchecked = mii->hbmpUnchecked;
    }
    if (mii->fMask & MIIM_DATA)
        it.data = mii->dwItemData;
    if ((mii->fMask & MIIM_BITMAP) && mii->cbSize >= sizeof(MENUITEMINFOW))
        it.bmpItem = mii->hbmpItem;
    return true;
}

bool ValidInfo(LPCMENUITEMINFOW mii)
{
    if (!mii || mii->cbSize < offsetof(MENUITEMINFOW, hbmpItem)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

// Changes the item through a copy and commits it in one step. Unlike ModifyMenuW, a submenu that
// gets replaced is not destroyed and remains the caller's to release.
BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW mii)
{
    if (!ValidInfo(mii))
        return FALSE;
    Where w = Locate(hmenu, item, fByPosition != FALSE);
    Item* it = w.item();
    if (!it)
        return FALSE;
    Item changed = *it;
    if (!ApplyInfo(changed, mii))
        return FALSE;
    *it = std::move(changed);
    MenuChanged(w.menu->handle);
    return TRUE;
}

BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW mii)
{
    if (!ValidInfo(mii) || !Find(hmenu))
        return FALSE;
    Item it;
    if (!ApplyInfo(it, mii))
        return FALSE;
    // Without fByPosition, item is a command id to insert in front of, and -1 appends.
    return InsertAt(hmenu, item, fByPosition ? MF_BYPOSITION : MF_BYCOMMAND, std::move(it)) ? TRUE : FALSE;
}

BOOL GetMenuInfo(HMENU hmenu, LPMENUINFO mi)
{
    // The size must match exactly here, unlike MENUITEMINFOW, which has an accepted shorter form.
    if (!mi || mi->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto m = Find(hmenu);
    if (!m)
        return FALSE;
    if (mi->fMask & MIM_STYLE)
        mi->dwStyle = m->style;
    if (mi->fMask & MIM_MAXHEIGHT)
        mi->cyMax = m->cyMax;
    if (mi->fMask & MIM_BACKGROUND)
        mi->hbrBack = m->background;
    if (mi->fMask & MIM_HELPID)
        mi->dwContextHelpID = m->helpId;
    if (mi->fMask & MIM_MENUDATA)
        mi->dwMenuData = m->menuData;
    return TRUE;
}

namespace {

void ApplyMenuInfo(const MenuPtr& m, LPCMENUINFO mi, int depth)
{
    if (mi->fMask & MIM_STYLE)
        m->style = mi->dwStyle;
    if (mi->fMask & MIM_MAXHEIGHT)
        m->cyMax = mi->cyMax;
    if (mi->fMask & MIM_BACKGROUND)
        m->background = mi->hbrBack;
    if (mi->fMask & MIM_HELPID)
        m->helpId = mi->dwContextHelpID;
    if (mi->fMask & MIM_MENUDATA)
        m->menuData = mi->dwMenuData;
    MenuChanged(m->handle);
    // The same mask is passed down, so the selected fields reach the pop-ups at each level; the
    // depth limit ends the walk if menus are nested in a circle.
    if ((mi->fMask & MIM_APPLYTOSUBMENUS) && depth < 32)
        for (const Item& it : m->items)
            if (auto sub = Peek(it.sub))
                ApplyMenuInfo(sub, mi, depth + 1);
}

} // namespace

BOOL SetMenuInfo(HMENU hmenu, LPCMENUINFO mi)
{
    if (!mi || mi->cbSize != sizeof(MENUINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto m = Find(hmenu);
    if (!m)
        return FALSE;
    ApplyMenuInfo(m, mi, 0);
    return TRUE;
}

DWORD GetMenuCheckMarkDimensions()
{
    // Width in the low word and height in the high word, giving 0x000D000D.
    return MAKELONG(13, 13);
}

// --- templates ----------------------------------------------------------------------------------------------

namespace vl::mfc {

namespace {

// Reads a template the resource compiler wrote. Templates come from the program's own
// resource tables; the reader still stops at absurd nesting or sizes.
class TemplateReader {
public:
    explicit TemplateReader(const unsigned char* p) : m_start(p), m_p(p) {}

    // Copies bytes instead of casting the pointer, because template fields need not be aligned for
    // their type.
    WORD Word()
    {
        WORD v;
        std::memcpy(&v, m_p, 2);
        m_p += 2;
        return v;
    }
    DWORD Dword()
    {
        DWORD v;
        std::memcpy(&v, m_p, 4);
        m_p += 4;
        return v;
    }
    std::wstring Text()
    {
        std::wstring s;
        // Characters are 16-bit units and are widened one by one, so this also works where wchar_t
        // is larger. The terminating zero is consumed too, leaving the reader on the next field.
        for (WORD c; (c = Word()) != 0 && s.size() < 4096;)
            s.push_back(wchar_t(c));
        return s;
    }
    void Align4()
    {
        // Padding is measured from the start of the template, not from the memory address: after
        // 10 bytes it skips 2, to offset 12.
        while ((m_p - m_start) % 4)
            ++m_p;
    }
    void Skip(size_t n) { m_p += n; }
    // The limit is 1 MiB (1 << 20 bytes) and is tested before each item.
    bool TooLong() const { return m_p - m_start > (1 << 20); }

private:
    const unsigned char* m_start;
    const unsigned char* m_p;
};

// Reads one level of a version 0 template, calling itself for pop-ups, until an item carries
// MF_END. Each item is a flags word, an id word unless it is a pop-up, and its text; a pop-up's
// children follow directly. Too much depth, length or too many items gives false.
bool ReadItems(TemplateReader& r, HMENU into, int depth)
{
    if (depth > 16)
        return false;
    for (int n = 0; n < 4096 && !r.TooLong(); ++n) {
        WORD flags = r.Word();
        UINT id = 0;
        if (!(flags & MF_POPUP))
            id = r.Word();
        std::wstring text = r.Text();
        // MF_END has the same bit as MF_HILITE (0x80), so leaving it in would make the last item
        // of each level appear highlighted.
        UINT itemFlags = flags & ~UINT(MF_END | MF_POPUP);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!ReadItems(r, sub, depth + 1)) {
                // The submenu is not attached to anything yet and must be destroyed here; what was
                // already added to into is released by the caller.
                DestroyMenu(sub);
                return false;
            }
            AppendMenuW(into, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), text.c_str());
        } else if (id == 0 && text.empty() && !(flags & (MF_OWNERDRAW | MF_BITMAP))) {
            AppendMenuW(into, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(into, itemFlags, id, text.c_str());
        }
        if (flags & MF_END)
            return true;
    }
    return false;
}

// The version 1 counterpart of ReadItems: items start on 4-byte boundaries and hold type, state
// and id as DWORDs, then an info word and the text. In the info word 0x01 announces a submenu and
// 0x80 ends the level.
bool ReadItemsEx(TemplateReader& r, HMENU into, int depth)
{
    if (depth > 16)
        return false;
    for (int n = 0; n < 4096 && !r.TooLong(); ++n) {
        r.Align4();
        MENUITEMINFOW mii;
        mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        mii.fType = r.Dword();
        mii.fState = r.Dword();
        mii.wID = r.Dword();
        WORD info = r.Word();
        std::wstring text = r.Text();
        // Text is passed on for text items alone, because MIIM_STRING would turn a separator into
        // an ordinary item in ApplyInfo.
        if (!(mii.fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW))) {
            mii.fMask |= MIIM_STRING;
            // Points into the local string, which lives until InsertMenuItemW has copied it.
            mii.dwTypeData = text.data();
        }
        if (info & 0x01) {
            r.Align4();
            r.Dword();  // help id
            HMENU sub = CreatePopupMenu();
            if (!ReadItemsEx(r, sub, depth + 1)) {
                DestroyMenu(sub);
                return false;
            }
            mii.fMask |= MIIM_SUBMENU;
            mii.hSubMenu = sub;
        }
        // Position -1 is past any end, so the item is appended.
        InsertMenuItemW(into, UINT(-1), TRUE, &mii);
        if (info & 0x80)
            return true;
    }
    return false;
}

} // namespace

HMENU MenuFromTemplate(const void* menuTemplate)
{
    if (!menuTemplate) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TemplateReader r(static_cast<const unsigned char*>(menuTemplate));
    WORD version = r.Word();
    // Counts the bytes between this word and the first item. An offset of 4 puts the first item at
    // byte 8 of the template.
    WORD offset = r.Word();
    HMENU menu = CreateMenu();
    bool ok = false;
    if (version == 0) {
        r.Skip(offset);
        ok = ReadItems(r, menu, 0);
    } else if (version == 1) {
        r.Skip(offset);
        ok = ReadItemsEx(r, menu, 0);
    }
    if (!ok) {
        // Also destroys the pop-ups already attached. The last error is set afterwards so that
        // nothing in the clean-up can overwrite it; an unknown version ends here too.
        DestroyMenu(menu);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return menu;
}

namespace {

// Menu templates are read by the layer's own reader unless a caller replaces it.
std::atomic<MenuTemplateLoader> g_menuLoader {&MenuFromTemplate};

} // namespace

// Returns the previous loader, so a caller can restore it later. Null is accepted and switches
// template loading off.
MenuTemplateLoader SetMenuTemplateLoader(MenuTemplateLoader loader)
{
    return g_menuLoader.exchange(loader);
}

} // namespace vl::mfc

HMENU LoadMenuIndirectW(const void* lpMenuTemplate)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the loader in between.
    auto loader = vl::mfc::g_menuLoader.load();
    if (!lpMenuTemplate || !loader) {
        SetLastError(lpMenuTemplate ? ERROR_CALL_NOT_IMPLEMENTED : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loader(lpMenuTemplate);
}

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName)
{
    const void* t = vl::mfc::ResourceBytes(hInstance, lpMenuName, RT_MENU);
    return t ? LoadMenuIndirectW(t) : nullptr;
}

// --- the system menu -------------------------------------------------------------------------------------

namespace vl::mfc::menu {

namespace {

// Holds the system menu made for each window. Nothing removes an entry when its window goes away;
// GetSystemMenu does that on its next call.
std::map<HWND, HMENU>& SystemMenus()
{
    static auto* menus = new std::map<HWND, HMENU>();
    return *menus;
}

HMENU MakeSystemMenu()
{
    HMENU m = CreatePopupMenu();
    AppendMenuW(m, MF_STRING, SC_RESTORE, L"还原(&R)");
    AppendMenuW(m, MF_STRING, SC_MOVE, L"移动(&M)");
    AppendMenuW(m, MF_STRING, SC_SIZE, L"大小(&S)");
    AppendMenuW(m, MF_STRING, SC_MINIMIZE, L"最小化(&N)");
    AppendMenuW(m, MF_STRING, SC_MAXIMIZE, L"最大化(&X)");
    AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
    // The tab divides the label from the shortcut text, and the ampersand marks the mnemonic
    // letter.
    AppendMenuW(m, MF_STRING, SC_CLOSE, L"关闭(&C)\tAlt+F4");
    SetMenuDefaultItem(m, SC_CLOSE, FALSE);
    // This mark is how IsSystemMenu tells such a menu from ordinary pop-ups.
    if (auto p = Peek(m))
        p->system = true;
    return m;
}

} // namespace

// The standard commands follow the window's styles and state, as before each showing.
void RefreshSystemMenu(HWND hwnd, HMENU m)
{
    LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    bool zoomed = IsZoomed(hwnd), iconic = IsIconic(hwnd);
    // A command the program has deleted from the menu is simply not found, and the -1 is ignored.
    // SC_CLOSE is not refreshed, so a program that grays it keeps that state, while changes to the
    // five commands below are overwritten.
    auto set = [m](UINT cmd, bool on) { EnableMenuItem(m, cmd, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(SC_RESTORE, zoomed || iconic);
    set(SC_MOVE, !zoomed);
    set(SC_SIZE, (style & WS_THICKFRAME) && !zoomed && !iconic);
    set(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !iconic);
    set(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !zoomed);
}

bool IsSystemMenu(HMENU h)
{
    auto m = Peek(h);
    return m && m->system;
}

} // namespace vl::mfc::menu

HMENU GetMenu(HWND hWnd)
{
    // The answer is null either way; the last error is what tells a bad window from one without a
    // menu bar.
    if (!IsWindow(hWnd))
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto& menus = SystemMenus();
    // Menus of windows gone since go with them.
    for (auto it = menus.begin(); it != menus.end();) {
        if (!IsWindow(it->first)) {
            DestroyMenu(it->second);
            it = menus.erase(it);
        } else {
            ++it;
        }
    }
    auto it = menus.find(hWnd);
    if (bRevert) {
        // Dropping the entry is enough to revert: the next call without bRevert builds a fresh
        // standard menu.
        if (it != menus.end()) {
            DestroyMenu(it->second);
            menus.erase(it);
        }
        return nullptr;
    }
    // The program may have destroyed the menu through its handle, so a stored handle is tested and
    // replaced when dead.
    if (it == menus.end() || !IsMenu(it->second))
        it = menus.insert_or_assign(hWnd, MakeSystemMenu()).first;
    RefreshSystemMenu(hWnd, it->second);
    return it->second;
}

// --- CMenu --------------------------------------------------------------------------------------------------

CMenu::~CMenu()
{
    if (m_hMenu) {
        HMENU h = m_hMenu;
        // Both directions of the link are cut before the destroy, so DeleteWrappers does not write
        // to this object while it is being destroyed.
        m_hMenu = nullptr;
        if (auto m = Peek(h); m && m->permanent == this)
            m->permanent = nullptr;
        ::DestroyMenu(h);
    }
}

CMenu* CMenu::FromHandlePermanent(HMENU hMenu)
{
    auto m = Peek(hMenu);
    return m ? m->permanent : nullptr;
}

// Prefers the attached object and otherwise creates one wrapper per menu, returning the same
// pointer on later calls. An unknown or null handle gives null.
CMenu* CMenu::FromHandle(HMENU hMenu)
{
    auto m = Peek(hMenu);
    if (!m)
        return nullptr;
    if (m->permanent)
        return m->permanent;
    if (!m->temporary) {
        m->temporary = new CMenu;
        // Set directly instead of through Attach, so the menu still counts as unattached and a
        // real CMenu can attach to it later.
        m->temporary->m_hMenu = hMenu;
    }
    return m->temporary;
}

// Links object and menu one to one. It refuses when this object already holds a menu or another
// object is attached to that one. From here on the destructor destroys the menu.
BOOL CMenu::Attach(HMENU hMenu)
{
    auto m = Find(hMenu);
    if (!m || m_hMenu || (m->permanent && m->permanent != this))
        return FALSE;
    m_hMenu = hMenu;
    m->permanent = this;
    return TRUE;
}

// Gives the handle back without destroying the menu, which the caller then owns; use it when the
// menu must outlive the object.
HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    if (auto m = Peek(h); m && m->permanent == this)
        m->permanent = nullptr;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::CreateMenu()
{
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu()
{
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(LPCWSTR lpszResourceName)
{
    HINSTANCE inst = AfxFindResourceHandle(lpszResourceName, RT_MENU);
    HMENU h = inst ? ::LoadMenuW(inst, lpszResourceName) : nullptr;
    return h ? Attach(h) : FALSE;
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    // The number travels inside the pointer argument, so it must not be used as a string.
    return LoadMenu(MAKEINTRESOURCEW(nIDResource));
}

BOOL CMenu::LoadMenuIndirect(const void* lpMenuTemplate)
{
    HMENU h = ::LoadMenuIndirectW(lpMenuTemplate);
    return h ? Attach(h) : FALSE;
}

BOOL CMenu::DestroyMenu()
{
    // Detaching first leaves the object empty and ready for another menu whatever the destroy
    // returns.
    HMENU h = Detach();
    return h ? ::DestroyMenu(h) : FALSE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return ::AppendMenuW(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return ::InsertMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCWSTR lpszNewItem)
{
    return ::ModifyMenuW(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags)
{
    return ::RemoveMenu(m_hMenu, nPosition, nFlags);
}

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags)
{
    return ::DeleteMenu(m_hMenu, nPosition, nFlags);
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    return UINT(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    return UINT(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos)
{
    return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos);
}

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos)
{
    // The argument order differs between the two: flags come first here and second in the global
    // call.
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked, const CBitmap* pBmpChecked)
{
    return ::SetMenuItemBitmaps(m_hMenu, nPosition, nFlags,
                                pBmpUnchecked ? static_cast<HBITMAP>(pBmpUnchecked->m_hObject) : nullptr,
                                pBmpChecked ? static_cast<HBITMAP>(pBmpChecked->m_hObject) : nullptr);
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    // An item without a pop-up gives a null handle, which FromHandle turns into a null pointer.
    // The wrapper returned for a submenu belongs to that submenu and must not be deleted.
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

UINT CMenu::GetMenuItemCount() const
{
    // An invalid menu's -1 becomes 0xFFFFFFFF here, so compare it as int before using it as a loop
    // bound.
    return UINT(::GetMenuItemCount(m_hMenu));
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    return ::GetMenuItemID(m_hMenu, nPos);
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    return ::GetMenuState(m_hMenu, nID, nFlags);
}

int CMenu::GetMenuString(UINT nIDItem, LPWSTR lpString, int nMaxCount, UINT nFlags) const
{
    return ::GetMenuStringW(m_hMenu, nIDItem, lpString, nMaxCount, nFlags);
}

// Reads the item's text directly, so no buffer size is needed and long text is not cut off. Items
// without text empty the string and return 0.
int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const
{
    Where w = Locate(m_hMenu, nIDItem, (nFlags & MF_BYPOSITION) != 0);
    const Item* it = w.item();
    if (!it || (it->type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR))) {
        rString.Empty();
        return 0;
    }
    rString = it->text.c_str();
    return int(it->text.size());
}

BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos)
{
    return ::GetMenuItemInfoW(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos)
{
    return ::SetMenuItemInfoW(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::InsertMenuItem(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos)
{
    return ::InsertMenuItemW(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::GetMenuInfo(LPMENUINFO lpcmi) const
{
    return ::GetMenuInfo(m_hMenu, lpcmi);
}

BOOL CMenu::SetMenuInfo(LPCMENUINFO lpcmi)
{
    return ::SetMenuInfo(m_hMenu, lpcmi);
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect)
{
    // Without a window the null handle leaves nobody to receive the command, so such callers need
    // TPM_RETURNCMD to learn the choice.
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, pWnd ? pWnd->GetSafeHwnd() : nullptr, lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm)
{
    return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, pWnd ? pWnd->GetSafeHwnd() : nullptr, lptpm);
}

// Empty by default; a class with owner-drawn items overrides this and DrawItem.
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}

// --- CWnd's menu members -------------------------------------------------------------------------------------

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    // With bRevert TRUE the global call answers null, so this returns null too, and the wrapper of
    // the old menu is gone.
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

// These handlers ignore their arguments and pass the current message on through Default, so a
// class overrides just the ones it needs.
void CWnd::OnInitMenu(CMenu*) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnUnInitMenuPopup(CMenu*, UINT) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
LRESULT CWnd::OnMenuChar(UINT, UINT, CMenu*) { return Default(); }
void CWnd::OnEnterMenuLoop(BOOL) { Default(); }
void CWnd::OnExitMenuLoop(BOOL) { Default(); }
