// Inside the window layer: the menu records behind HMENU, shared by the menu calls
// (menu.cpp) and the menu loop with its windows (menu_track.cpp).
#pragma once

#include "mfc/menu.h"

#include <memory>
#include <string>
#include <vector>

namespace vl::mfc::menu {

struct Item {
    UINT type = 0;   // MFT_*
    UINT state = 0;  // MFS_*
    UINT id = 0;
    HMENU sub = nullptr;
    std::wstring text;
    ULONG_PTR data = 0;
    HBITMAP picture = nullptr;  // the item itself is a bitmap (MFT_BITMAP)
    HBITMAP bmpItem = nullptr;  // a bitmap beside the text (MIIM_BITMAP)
    HBITMAP checked = nullptr;
    HBITMAP unchecked = nullptr;
};

struct Menu {
    HMENU handle = nullptr;
    bool popup = false;
    bool system = false;
    std::vector<Item> items;
    DWORD style = 0;
    UINT cyMax = 0;
    HBRUSH background = nullptr;
    DWORD helpId = 0;
    ULONG_PTR menuData = 0;
    // The wrapper attached with CMenu::Attach, and the one FromHandle hands out otherwise.
    CMenu* permanent = nullptr;
    CMenu* temporary = nullptr;
};
using MenuPtr = std::shared_ptr<Menu>;

// The live menu, or null with ERROR_INVALID_MENU_HANDLE set.
MenuPtr Find(HMENU h);

// An item found by position or (searching pop-ups depth first) by command id.
struct Where {
    MenuPtr menu;
    int index = -1;
    Item* item() const { return menu && index >= 0 ? &menu->items[size_t(index)] : nullptr; }
};
// Sets ERROR_MENU_ITEM_NOT_FOUND (or the handle's error) when there is none.
Where Locate(HMENU h, UINT item, bool byPosition);

bool IsSeparator(const Item& it);
bool IsDisabled(const Item& it);
// The item's MF_* flags as GetMenuState and WM_MENUSELECT give them.
UINT StateFlags(const Item& it);

// The system menu's standard commands follow the window's styles and state.
void RefreshSystemMenu(HWND hwnd, HMENU m);
bool IsSystemMenu(HMENU h);

// DefWindowProc's system menu (Alt+Space, a right click on the caption): shows the
// window's system menu at a screen point and posts the chosen WM_SYSCOMMAND. Opened from
// the keyboard, its first item is selected.
void TrackSystemMenu(HWND hwnd, POINT at, bool keyboard);

// The menu loop (menu_track.cpp): the menu shown now changed and should repaint.
void MenuChanged(HMENU h);
// The window that shows the menu now, or null.
HWND WindowOfMenu(HMENU h);

} // namespace vl::mfc::menu
