// Menus: HMENU and its items, menus from resource templates, pop-up menus tracked with
// TrackPopupMenu(Ex), the system menu, and CMenu in front of them.
//
// An HMENU is an opaque, generation-counted id (IsMenu answers false once it is
// destroyed). A shown menu is drawn by the layer in pop-up windows of class "#32768",
// created through the window table: thread hooks see their WM_CREATE and a subclass of
// one gets its WM_NCPAINT, WM_PRINT and WM_PAINT. TrackPopupMenu runs a modal menu loop
// on the calling UI thread (its fiber waits; on the GUI thread's own stack a nested loop
// runs) while the other UI threads go on.
//
// Menu calls belong on the GUI thread, as the windows do.
#pragma once

#include "mfc/cstring.h"
#include "mfc/msgmap.h"
#include "mfc/object.h"
#include "mfc/winuser.h"
#include "mfc/wingdi.h"

// --- item flags (AppendMenu, InsertMenu, ModifyMenu, GetMenuState) ---------------------------

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_USECHECKBITMAPS 0x00000200u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_UNHILITE 0x00000000u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MF_END 0x00000080u

#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_MENUBARBREAK MF_MENUBARBREAK
#define MFT_MENUBREAK MF_MENUBREAK
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200u
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_RIGHTORDER 0x00002000u
#define MFT_RIGHTJUSTIFY MF_RIGHTJUSTIFY

#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_UNHILITE MF_UNHILITE
#define MFS_DEFAULT MF_DEFAULT

#define MIIM_STATE 0x00000001u
#define MIIM_ID 0x00000002u
#define MIIM_SUBMENU 0x00000004u
#define MIIM_CHECKMARKS 0x00000008u
#define MIIM_TYPE 0x00000010u
#define MIIM_DATA 0x00000020u
#define MIIM_STRING 0x00000040u
#define MIIM_BITMAP 0x00000080u
#define MIIM_FTYPE 0x00000100u

#define MIM_MAXHEIGHT 0x00000001u
#define MIM_BACKGROUND 0x00000002u
#define MIM_HELPID 0x00000004u
#define MIM_MENUDATA 0x00000008u
#define MIM_STYLE 0x00000010u
#define MIM_APPLYTOSUBMENUS 0x80000000u
#define MNS_NOCHECK 0x80000000u
#define MNS_MODELESS 0x40000000u
#define MNS_DRAGDROP 0x20000000u
#define MNS_AUTODISMISS 0x10000000u
#define MNS_NOTIFYBYPOS 0x08000000u
#define MNS_CHECKORBMP 0x04000000u

// GetMenuDefaultItem
#define GMDI_USEDISABLED 0x0001u
#define GMDI_GOINTOPOPUPS 0x0002u

// --- TrackPopupMenu(Ex) ------------------------------------------------------------------------

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_HORIZONTAL 0x0000u
#define TPM_VERTICAL 0x0040u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u
#define TPM_RECURSE 0x0001u
#define TPM_HORPOSANIMATION 0x0400u
#define TPM_HORNEGANIMATION 0x0800u
#define TPM_VERPOSANIMATION 0x1000u
#define TPM_VERNEGANIMATION 0x2000u
#define TPM_NOANIMATION 0x4000u
#define TPM_LAYOUTRTL 0x8000u
#define TPM_WORKAREA 0x10000u

// WM_MENUCHAR answers (high word); the low word is the item's position.
#define MNC_IGNORE 0
#define MNC_CLOSE 1
#define MNC_EXECUTE 2
#define MNC_SELECT 3

// Messages of the "#32768" menu windows.
#define MN_GETHMENU 0x01E1
#define MN_SIZEWINDOW 0x01E2

// WM_PRINT / WM_PRINTCLIENT drawing options.
#ifndef PRF_CHECKVISIBLE
#define PRF_CHECKVISIBLE 0x00000001u
#define PRF_NONCLIENT 0x00000002u
#define PRF_CLIENT 0x00000004u
#define PRF_ERASEBKGND 0x00000008u
#define PRF_CHILDREN 0x00000010u
#define PRF_OWNED 0x00000020u
#endif

// The menu window's class.
#define WC_MENUW L"#32768"

// System-menu commands not in winuser.h.
#define SC_ARRANGE 0xF110
#define SC_DEFAULT 0xF160
#define SC_MONITORPOWER 0xF170
#define SC_CONTEXTHELP 0xF180
#define SC_SEPARATOR 0xF00F
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

#ifndef ERROR_INVALID_MENU_HANDLE
#define ERROR_INVALID_MENU_HANDLE 1401L
#endif
#ifndef ERROR_MENU_ITEM_NOT_FOUND
#define ERROR_MENU_ITEM_NOT_FOUND 1456L
#endif
#ifndef ERROR_POPUP_ALREADY_ACTIVE
#define ERROR_POPUP_ALREADY_ACTIVE 1446L
#endif

// --- records ---------------------------------------------------------------------------------------

struct MENUITEMINFOW {
    UINT cbSize = sizeof(MENUITEMINFOW);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    HBITMAP hbmpChecked = nullptr;
    HBITMAP hbmpUnchecked = nullptr;
    ULONG_PTR dwItemData = 0;
    LPWSTR dwTypeData = nullptr;
    UINT cch = 0;
    HBITMAP hbmpItem = nullptr;
};
using MENUITEMINFO = MENUITEMINFOW;
using LPMENUITEMINFOW = MENUITEMINFOW*;
using LPMENUITEMINFO = MENUITEMINFOW*;
using LPCMENUITEMINFOW = const MENUITEMINFOW*;
using LPCMENUITEMINFO = const MENUITEMINFOW*;

struct MENUINFO {
    DWORD cbSize = sizeof(MENUINFO);
    DWORD fMask = 0;
    DWORD dwStyle = 0;
    UINT cyMax = 0;
    HBRUSH hbrBack = nullptr;
    DWORD dwContextHelpID = 0;
    ULONG_PTR dwMenuData = 0;
};
using LPMENUINFO = MENUINFO*;
using LPCMENUINFO = const MENUINFO*;

struct TPMPARAMS {
    UINT cbSize = sizeof(TPMPARAMS);
    RECT rcExclude{};
};
using LPTPMPARAMS = TPMPARAMS*;

// --- calls ---------------------------------------------------------------------------------------------

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and, recursively, the menus of its pop-up items.
BOOL DestroyMenu(HMENU hMenu);
BOOL IsMenu(HMENU hMenu);

BOOL AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL InsertMenuW(HMENU hMenu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
BOOL ModifyMenuW(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCWSTR lpNewItem);
// Takes the item out; a pop-up item's menu stays (the caller owns it again).
BOOL RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
// Takes the item out and destroys its pop-up menu.
BOOL DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags);
inline BOOL AppendMenu(HMENU m, UINT f, UINT_PTR id, LPCWSTR s) { return AppendMenuW(m, f, id, s); }
inline BOOL InsertMenu(HMENU m, UINT p, UINT f, UINT_PTR id, LPCWSTR s) { return InsertMenuW(m, p, f, id, s); }
inline BOOL ModifyMenu(HMENU m, UINT p, UINT f, UINT_PTR id, LPCWSTR s) { return ModifyMenuW(m, p, f, id, s); }

// The previous MF_CHECKED state, or (DWORD)-1 when there is no such item.
DWORD CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck);
// The previous MF_GRAYED / MF_DISABLED state, or -1 when there is no such item.
BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);
BOOL CheckMenuRadioItem(HMENU hmenu, UINT first, UINT last, UINT check, UINT flags);
BOOL HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT uIDHiliteItem, UINT uHilite);
BOOL SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos);
UINT GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags);
BOOL SetMenuItemBitmaps(HMENU hMenu, UINT uPosition, UINT uFlags, HBITMAP hBitmapUnchecked, HBITMAP hBitmapChecked);

HMENU GetSubMenu(HMENU hMenu, int nPos);
int GetMenuItemCount(HMENU hMenu);
// The command id; (UINT)-1 for a pop-up item or a position out of range.
UINT GetMenuItemID(HMENU hMenu, int nPos);
// MF_ flags of the item; for a pop-up item the count of its items in the high byte.
UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags);
int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT flags);
inline int GetMenuString(HMENU m, UINT id, LPWSTR s, int n, UINT f) { return GetMenuStringW(m, id, s, n, f); }
BOOL GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPosition, LPMENUITEMINFOW lpmii);
BOOL SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL fByPositon, LPCMENUITEMINFOW lpmii);
BOOL InsertMenuItemW(HMENU hmenu, UINT item, BOOL fByPosition, LPCMENUITEMINFOW lpmi);
inline BOOL GetMenuItemInfo(HMENU m, UINT i, BOOL p, LPMENUITEMINFOW x) { return GetMenuItemInfoW(m, i, p, x); }
inline BOOL SetMenuItemInfo(HMENU m, UINT i, BOOL p, LPCMENUITEMINFOW x) { return SetMenuItemInfoW(m, i, p, x); }
inline BOOL InsertMenuItem(HMENU m, UINT i, BOOL p, LPCMENUITEMINFOW x) { return InsertMenuItemW(m, i, p, x); }
BOOL GetMenuInfo(HMENU hmenu, LPMENUINFO lpcmi);
BOOL SetMenuInfo(HMENU hmenu, LPCMENUINFO lpcmi);
// The item's rectangle on the screen while its menu shows (hWnd may be null).
BOOL GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem);
// The position of the item under a screen point of the shown menu, or -1.
int MenuItemFromPoint(HWND hWnd, HMENU hMenu, POINT ptScreen);
DWORD GetMenuCheckMarkDimensions();

// Runs the menu loop. With TPM_RETURNCMD it answers the chosen command (0 when none was
// chosen); without, the choice is posted to hWnd as WM_COMMAND and it answers TRUE once
// the menu has shown. FALSE (and the last error) when the menu cannot show.
BOOL TrackPopupMenu(HMENU hMenu, UINT uFlags, int x, int y, int nReserved, HWND hWnd, const RECT* prcRect);
BOOL TrackPopupMenuEx(HMENU hMenu, UINT uFlags, int x, int y, HWND hwnd, LPTPMPARAMS lptpm);
// Ends the menu loop running now, as a click outside would.
BOOL EndMenu();

// Menus from templates: LoadMenuIndirectW hands the template to the creator set with
// vl::mfc::SetMenuTemplateLoader — the layer's own reader (vl::mfc::MenuFromTemplate) unless
// replaced — and fails with ERROR_CALL_NOT_IMPLEMENTED when none is set. LoadMenuW finds the
// template among the module's resources (mfc/resource.h).
HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName);
HMENU LoadMenuIndirectW(const void* lpMenuTemplate);
inline HMENU LoadMenu(HINSTANCE h, LPCWSTR name)
{
    return LoadMenuW(h, name);
}
inline HMENU LoadMenuIndirect(const void* t)
{
    return LoadMenuIndirectW(t);
}

// The window's menu bar: null, as no window of the layer has one (pop-up menus only).
HMENU GetMenu(HWND hWnd);

// The window's system menu (made on first use); bRevert TRUE puts back the standard one
// and answers null.
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);

// --- CMenu ----------------------------------------------------------------------------------------

struct MEASUREITEMSTRUCT;
struct DRAWITEMSTRUCT;
class CWnd;

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    // Destroys the menu it holds.
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    bool operator==(const CMenu& other) const { return other.m_hMenu == m_hMenu; }
    bool operator!=(const CMenu& other) const { return other.m_hMenu != m_hMenu; }

    // The attached object, or a wrapper that owns nothing and lives as long as the menu.
    static CMenu* FromHandle(HMENU hMenu);
    static CMenu* FromHandlePermanent(HMENU hMenu);
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(LPCWSTR lpszResourceName);
    BOOL LoadMenu(UINT nIDResource);
    BOOL LoadMenuIndirect(const void* lpMenuTemplate);
    BOOL DestroyMenu();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCWSTR lpszNewItem = nullptr);
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE);
    BOOL SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const class CBitmap* pBmpUnchecked,
                            const class CBitmap* pBmpChecked);

    CMenu* GetSubMenu(int nPos) const;
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, LPWSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
    BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL InsertMenuItem(UINT uItem, LPMENUITEMINFOW lpMenuItemInfo, BOOL fByPos = FALSE);
    BOOL GetMenuInfo(LPMENUINFO lpcmi) const;
    BOOL SetMenuInfo(LPCMENUINFO lpcmi);

    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);
    BOOL TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm);

    // Owner-drawn items of an attached menu whose owner window leaves WM_MEASUREITEM /
    // WM_DRAWITEM unanswered come here.
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
};

// Message-map entries of the menu messages (CWnd has the default handlers).
#define ON_WM_INITMENU() VL_WM(WM_INITMENU, v_M, void (CWnd::*)(CMenu*), &ThisClass::OnInitMenu)
#define ON_WM_INITMENUPOPUP() \
    VL_WM(WM_INITMENUPOPUP, v_M_u_b, void (CWnd::*)(CMenu*, UINT, BOOL), &ThisClass::OnInitMenuPopup)
#define ON_WM_UNINITMENUPOPUP() \
    VL_WM(WM_UNINITMENUPOPUP, v_M_u, void (CWnd::*)(CMenu*, UINT), &ThisClass::OnUnInitMenuPopup)
#define ON_WM_MENUSELECT() \
    VL_WM(WM_MENUSELECT, v_u_u_hm, void (CWnd::*)(UINT, UINT, HMENU), &ThisClass::OnMenuSelect)
#define ON_WM_MENUCHAR() \
    VL_WM(WM_MENUCHAR, l_u_u_M, LRESULT (CWnd::*)(UINT, UINT, CMenu*), &ThisClass::OnMenuChar)
#define ON_WM_ENTERMENULOOP() VL_WM(WM_ENTERMENULOOP, v_b, void (CWnd::*)(BOOL), &ThisClass::OnEnterMenuLoop)
#define ON_WM_EXITMENULOOP() VL_WM(WM_EXITMENULOOP, v_b, void (CWnd::*)(BOOL), &ThisClass::OnExitMenuLoop)

namespace vl::mfc {

// The layer's own reader of MENU (version 0) and MENUEX (version 1) templates; the
// resource code hands templates to it unless another creator was set.
HMENU MenuFromTemplate(const void* menuTemplate);

using MenuTemplateLoader = HMENU (*)(const void* menuTemplate);
MenuTemplateLoader SetMenuTemplateLoader(MenuTemplateLoader loader);

} // namespace vl::mfc
