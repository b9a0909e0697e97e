// The tree view ("SysTreeView32") and the tab control ("SysTabControl32") the window layer
// draws itself: their styles, messages, notifications and records with their Windows
// values, and CTreeCtrl and CTabCtrl in front of them.
#pragma once

#include "mfc/afxcmn.h"
#include "mfc/commctrl.h"
#include "mfc/controls.h"
#include "mfc/image.h"
#include "mfc/wnd.h"

// The names without the W suffix are aliases of the wide ones; this header has no ANSI set.
#define WC_TREEVIEWW L"SysTreeView32"
#define WC_TREEVIEW WC_TREEVIEWW
#define WC_TABCONTROLW L"SysTabControl32"
#define WC_TABCONTROL WC_TABCONTROLW

#ifndef ODT_TAB
// The CtlType an owner-drawn tab control reports in its DRAWITEMSTRUCT. The guard lets an earlier
// definition stand.
#define ODT_TAB 101
#endif

// --- tree view -------------------------------------------------------------------------------------

#define TVS_HASBUTTONS 0x0001u
#define TVS_HASLINES 0x0002u
#define TVS_LINESATROOT 0x0004u
#define TVS_EDITLABELS 0x0008u
#define TVS_DISABLEDRAGDROP 0x0010u
#define TVS_SHOWSELALWAYS 0x0020u
#define TVS_RTLREADING 0x0040u
#define TVS_NOTOOLTIPS 0x0080u
#define TVS_CHECKBOXES 0x0100u
#define TVS_TRACKSELECT 0x0200u
#define TVS_SINGLEEXPAND 0x0400u
#define TVS_INFOTIP 0x0800u
#define TVS_FULLROWSELECT 0x1000u
#define TVS_NOSCROLL 0x2000u
#define TVS_NONEVENHEIGHT 0x4000u
#define TVS_NOHSCROLL 0x8000u

// Only declared here, so an HTREEITEM is an opaque handle, yet the compiler still keeps it apart
// from other handle types.
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// Markers, not addresses, so they must never be dereferenced. The negative number is sign-extended
// to pointer width: TVI_ROOT is 0xFFFFFFFFFFFF0000 in a 64-bit build.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(ULONG_PTR(-0x10000)))
// This one and the next two are values for hInsertAfter, used in place of a sibling's handle.
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(ULONG_PTR(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(ULONG_PTR(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(ULONG_PTR(-0x0FFFD)))

// Each bit names a field of TVITEMW that the caller has filled in or wants back.
#define TVIF_TEXT 0x0001u
#define TVIF_IMAGE 0x0002u
#define TVIF_PARAM 0x0004u
#define TVIF_STATE 0x0008u
#define TVIF_HANDLE 0x0010u
#define TVIF_SELECTEDIMAGE 0x0020u
#define TVIF_CHILDREN 0x0040u
// Goes with iIntegral, which only TVITEMEXW has.
#define TVIF_INTEGRAL 0x0080u
// In Windows, a handler of TVN_GETDISPINFO adds this bit to have the control keep the answer
// instead of asking again.
#define TVIF_DI_SETITEM 0x1000u

#define TVIS_SELECTED 0x0002u
#define TVIS_CUT 0x0004u
#define TVIS_DROPHILITED 0x0008u
#define TVIS_BOLD 0x0010u
#define TVIS_EXPANDED 0x0020u
#define TVIS_EXPANDEDONCE 0x0040u
#define TVIS_EXPANDPARTIAL 0x0080u
// Besides the flags, the state word holds two four-bit numbers: the overlay image in bits 8 to 11
// and the state image in bits 12 to 15.
#define TVIS_OVERLAYMASK 0x0F00u
#define TVIS_STATEIMAGEMASK 0xF000u
// The same bits as TVIS_STATEIMAGEMASK, so a caller's own state and state images cannot be used
// side by side.
#define TVIS_USERMASK 0xF000u

#ifndef INDEXTOSTATEIMAGEMASK
// Index 2 gives 0x2000. State images count from 1, as 0 means none, and an index above 15 would
// spill out of TVIS_STATEIMAGEMASK.
#define INDEXTOSTATEIMAGEMASK(i) (UINT(i) << 12)
#endif
#ifndef INDEXTOOVERLAYMASK
// Index 3 gives 0x0300; TVIS_OVERLAYMASK has room for 1 to 15, with 0 for no overlay.
#define INDEXTOOVERLAYMASK(i) (UINT(i) << 8)
#endif

// Put in cChildren, it makes the control ask the parent through TVN_GETDISPINFO whether the item
// has children.
#define I_CHILDRENCALLBACK (-1)
#ifndef I_IMAGECALLBACK
// Both names hang on one guard, so a header that defines I_IMAGECALLBACK earlier has to supply
// I_IMAGENONE too.
#define I_IMAGECALLBACK (-1)
#define I_IMAGENONE (-2)
#endif

#define TVE_COLLAPSE 0x0001u
#define TVE_EXPAND 0x0002u
// Equal to TVE_COLLAPSE | TVE_EXPAND, so compare the low bits as a number; testing for TVE_EXPAND
// alone also matches a toggle.
#define TVE_TOGGLE 0x0003u
// This and TVE_COLLAPSERESET are modifiers, added to TVE_EXPAND and TVE_COLLAPSE respectively. A
// collapse with reset also removes the child items.
#define TVE_EXPANDPARTIAL 0x4000u
#define TVE_COLLAPSERESET 0x8000u

#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// Relations for TVM_GETNEXTITEM. TVGN_CARET, TVGN_DROPHILITE and TVGN_FIRSTVISIBLE also serve
// TVM_SELECTITEM, where they say what the item is to become.
#define TVGN_ROOT 0x0000u
#define TVGN_NEXT 0x0001u
#define TVGN_PREVIOUS 0x0002u
#define TVGN_PARENT 0x0003u
#define TVGN_CHILD 0x0004u
#define TVGN_FIRSTVISIBLE 0x0005u
#define TVGN_NEXTVISIBLE 0x0006u
#define TVGN_PREVIOUSVISIBLE 0x0007u
#define TVGN_DROPHILITE 0x0008u
#define TVGN_CARET 0x0009u
#define TVGN_LASTVISIBLE 0x000Au

// These share numbers with the TVE_ codes (1 is both TVC_BYMOUSE and TVE_COLLAPSE), so look at the
// notification code before reading NMTREEVIEWW::action.
#define TVC_UNKNOWN 0x0000u
#define TVC_BYMOUSE 0x0001u
#define TVC_BYKEYBOARD 0x0002u

#define TVHT_NOWHERE 0x0001u
#define TVHT_ONITEMICON 0x0002u
#define TVHT_ONITEMLABEL 0x0004u
#define TVHT_ONITEMINDENT 0x0008u
#define TVHT_ONITEMBUTTON 0x0010u
#define TVHT_ONITEMRIGHT 0x0020u
#define TVHT_ONITEMSTATEICON 0x0040u
// Leaves out the indent, the expand button and the space right of the label, so a click there does
// not count as on the item.
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ABOVE 0x0100u
#define TVHT_BELOW 0x0200u
#define TVHT_TORIGHT 0x0400u
#define TVHT_TOLEFT 0x0800u

// The offsets are decimal on a hexadecimal base: TVM_INSERTITEMW is 0x1100 + 50 = 0x1132.
#define TV_FIRST 0x1100
#define TVM_DELETEITEM (TV_FIRST + 1)
#define TVM_EXPAND (TV_FIRST + 2)
#define TVM_GETITEMRECT (TV_FIRST + 4)
#define TVM_GETCOUNT (TV_FIRST + 5)
#define TVM_GETINDENT (TV_FIRST + 6)
#define TVM_SETINDENT (TV_FIRST + 7)
#define TVM_GETIMAGELIST (TV_FIRST + 8)
#define TVM_SETIMAGELIST (TV_FIRST + 9)
#define TVM_GETNEXTITEM (TV_FIRST + 10)
#define TVM_SELECTITEM (TV_FIRST + 11)
#define TVM_GETEDITCONTROL (TV_FIRST + 15)
#define TVM_GETVISIBLECOUNT (TV_FIRST + 16)
#define TVM_HITTEST (TV_FIRST + 17)
#define TVM_CREATEDRAGIMAGE (TV_FIRST + 18)
#define TVM_SORTCHILDREN (TV_FIRST + 19)
#define TVM_ENSUREVISIBLE (TV_FIRST + 20)
#define TVM_SORTCHILDRENCB (TV_FIRST + 21)
#define TVM_ENDEDITLABELNOW (TV_FIRST + 22)
#define TVM_SETTOOLTIPS (TV_FIRST + 24)
#define TVM_GETTOOLTIPS (TV_FIRST + 25)
#define TVM_SETINSERTMARK (TV_FIRST + 26)
#define TVM_SETITEMHEIGHT (TV_FIRST + 27)
#define TVM_GETITEMHEIGHT (TV_FIRST + 28)
#define TVM_SETBKCOLOR (TV_FIRST + 29)
#define TVM_SETTEXTCOLOR (TV_FIRST + 30)
#define TVM_GETBKCOLOR (TV_FIRST + 31)
#define TVM_GETTEXTCOLOR (TV_FIRST + 32)
#define TVM_SETSCROLLTIME (TV_FIRST + 33)
#define TVM_GETSCROLLTIME (TV_FIRST + 34)
#define TVM_SETINSERTMARKCOLOR (TV_FIRST + 37)
#define TVM_GETINSERTMARKCOLOR (TV_FIRST + 38)
#define TVM_GETITEMSTATE (TV_FIRST + 39)
#define TVM_SETLINECOLOR (TV_FIRST + 40)
#define TVM_GETLINECOLOR (TV_FIRST + 41)
#define TVM_SETEXTENDEDSTYLE (TV_FIRST + 44)
#define TVM_GETEXTENDEDSTYLE (TV_FIRST + 45)
#define TVM_INSERTITEMW (TV_FIRST + 50)
#define TVM_GETITEMW (TV_FIRST + 62)
#define TVM_SETITEMW (TV_FIRST + 63)
#define TVM_EDITLABELW (TV_FIRST + 65)
#define TVM_INSERTITEM TVM_INSERTITEMW
#define TVM_GETITEM TVM_GETITEMW
#define TVM_SETITEM TVM_SETITEMW
#define TVM_EDITLABEL TVM_EDITLABELW

// Unsigned subtraction wraps on purpose, which matches the unsigned code field of NMHDR:
// TVN_SELCHANGEDW is -451, stored as 0xFFFFFE3D.
#define TVN_FIRST (0U - 400U)
#define TVN_SELCHANGINGW (TVN_FIRST - 50)
#define TVN_SELCHANGEDW (TVN_FIRST - 51)
#define TVN_GETDISPINFOW (TVN_FIRST - 52)
#define TVN_SETDISPINFOW (TVN_FIRST - 53)
#define TVN_ITEMEXPANDINGW (TVN_FIRST - 54)
#define TVN_ITEMEXPANDEDW (TVN_FIRST - 55)
#define TVN_BEGINDRAGW (TVN_FIRST - 56)
#define TVN_BEGINRDRAGW (TVN_FIRST - 57)
#define TVN_DELETEITEMW (TVN_FIRST - 58)
#define TVN_BEGINLABELEDITW (TVN_FIRST - 59)
#define TVN_ENDLABELEDITW (TVN_FIRST - 60)
#define TVN_KEYDOWN (TVN_FIRST - 12)
#define TVN_GETINFOTIPW (TVN_FIRST - 14)
#define TVN_SINGLEEXPAND (TVN_FIRST - 15)
#define TVN_SELCHANGING TVN_SELCHANGINGW
#define TVN_SELCHANGED TVN_SELCHANGEDW
#define TVN_GETDISPINFO TVN_GETDISPINFOW
#define TVN_SETDISPINFO TVN_SETDISPINFOW
#define TVN_ITEMEXPANDING TVN_ITEMEXPANDINGW
#define TVN_ITEMEXPANDED TVN_ITEMEXPANDEDW
#define TVN_BEGINDRAG TVN_BEGINDRAGW
#define TVN_BEGINRDRAG TVN_BEGINRDRAGW
#define TVN_DELETEITEM TVN_DELETEITEMW
#define TVN_BEGINLABELEDIT TVN_BEGINLABELEDITW
#define TVN_ENDLABELEDIT TVN_ENDLABELEDITW
#define TVN_GETINFOTIP TVN_GETINFOTIPW

// Plain records, as callers fill only the fields their mask names.
struct TVITEMW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    // Picks the bits of state that count; bits outside it are left as they are when an item is
    // set.
    UINT stateMask;
    LPWSTR pszText;
    // The size of the pszText buffer in characters when text is read; setting text does not use
    // it.
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    // Zero for none and 1 for some, which decides whether an expand button shows, or
    // I_CHILDRENCALLBACK; it is not a count.
    int cChildren;
    LPARAM lParam;
};
// Repeats the fields of TVITEMW in the same order and adds one at the end. TVINSERTSTRUCTW
// overlays the two, so a field inserted in the middle of one would break the other.
struct TVITEMEXW {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
    // The item's height as a multiple of the normal item height, read only with TVIF_INTEGRAL in
    // mask.
    int iIntegral;
};
using TVITEM = TVITEMW;
using TV_ITEM = TVITEMW;
using TVITEMEX = TVITEMEXW;
using LPTVITEMW = TVITEMW*;
using LPTVITEM = TVITEMW*;

struct TVINSERTSTRUCTW {
    HTREEITEM hParent;
    // An existing child of hParent, or one of TVI_FIRST, TVI_LAST and TVI_SORT.
    HTREEITEM hInsertAfter;
    // Both members begin with the same fields, so mask can be read through either; iIntegral
    // exists only through itemex.
    union {
        TVITEMEXW itemex;
        TVITEMW item;
    };
};
using TVINSERTSTRUCT = TVINSERTSTRUCTW;
using TV_INSERTSTRUCT = TVINSERTSTRUCTW;
using LPTVINSERTSTRUCTW = TVINSERTSTRUCTW*;
using LPTVINSERTSTRUCT = TVINSERTSTRUCTW*;

struct NMTREEVIEWW {
    // The header comes first in each notification record, so the NMHDR pointer that WM_NOTIFY
    // carries can be cast to the full record once code is known.
    NMHDR hdr;
    UINT action;  // TVC_* for selection, TVE_* for expansion
    // In Windows it is meaningful for selection changes (the item losing the selection) and for
    // TVN_DELETEITEM; expansion and drag notifications use itemNew.
    TVITEMW itemOld;
    TVITEMW itemNew;
    // The pointer position in client coordinates, for the two begin-drag notifications.
    POINT ptDrag;
};
using NMTREEVIEW = NMTREEVIEWW;
using NM_TREEVIEW = NMTREEVIEWW;
using LPNMTREEVIEWW = NMTREEVIEWW*;
using LPNMTREEVIEW = NMTREEVIEWW*;

struct NMTVDISPINFOW {
    NMHDR hdr;
    // For TVN_GETDISPINFO the mask says what the control wants, and the handler writes the answer
    // into the same record.
    TVITEMW item;
};
using NMTVDISPINFO = NMTVDISPINFOW;
using TV_DISPINFO = NMTVDISPINFOW;
using LPNMTVDISPINFOW = NMTVDISPINFOW*;
using LPNMTVDISPINFO = NMTVDISPINFOW*;

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using TV_KEYDOWN = NMTVKEYDOWN;
using LPNMTVKEYDOWN = NMTVKEYDOWN*;

struct NMTVGETINFOTIPW {
    NMHDR hdr;
    // The control's buffer: the handler copies its text in, at most cchTextMax characters with the
    // terminator.
    LPWSTR pszText;
    int cchTextMax;
    HTREEITEM hItem;
    LPARAM lParam;
};
using NMTVGETINFOTIP = NMTVGETINFOTIPW;
using LPNMTVGETINFOTIPW = NMTVGETINFOTIPW*;
using LPNMTVGETINFOTIP = NMTVGETINFOTIPW*;

struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    // A handler may change both colours at the item's prepaint stage to recolour that one item.
    COLORREF clrText;
    COLORREF clrTextBk;
    // The item's depth, 0 for a top-level item.
    int iLevel;
};
using LPNMTVCUSTOMDRAW = NMTVCUSTOMDRAW*;

struct TVHITTESTINFO {
    // The caller fills in the point, in client coordinates; flags and hItem are the answer.
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};
using TV_HITTESTINFO = TVHITTESTINFO;
using LPTVHITTESTINFO = TVHITTESTINFO*;

using PFNTVCOMPARE = int(CALLBACK*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
// The callback gets the lParam of two items, not their handles, so each item's lParam must be
// enough to order it. A negative result puts the first item ahead; lParam here arrives as
// lParamSort.
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};
using LPTVSORTCB = TVSORTCB*;

// The tree view's image lists, by TVSIL_*.
inline HIMAGELIST TreeView_SetImageList(HWND hwnd, HIMAGELIST himl, int which)
{
    // Returns the list that was set before. It takes a bare window handle, so no CTreeCtrl is
    // needed.
    return reinterpret_cast<HIMAGELIST>(SendMessageW(hwnd, TVM_SETIMAGELIST, WPARAM(which), reinterpret_cast<LPARAM>(himl)));
}

// --- tab control -------------------------------------------------------------------------------------

#define TCS_SCROLLOPPOSITE 0x0001u
#define TCS_BOTTOM 0x0002u
// Shares its bit with TCS_BOTTOM; TCS_VERTICAL decides which of the two is meant.
#define TCS_RIGHT 0x0002u
#define TCS_MULTISELECT 0x0004u
#define TCS_FLATBUTTONS 0x0008u
#define TCS_FORCEICONLEFT 0x0010u
#define TCS_FORCELABELLEFT 0x0020u
#define TCS_HOTTRACK 0x0040u
#define TCS_VERTICAL 0x0080u
// Zero, like TCS_SINGLELINE and TCS_RIGHTJUSTIFY, so it cannot be tested with '&'; it holds when
// TCS_BUTTONS is absent.
#define TCS_TABS 0x0000u
#define TCS_BUTTONS 0x0100u
#define TCS_SINGLELINE 0x0000u
#define TCS_MULTILINE 0x0200u
#define TCS_RIGHTJUSTIFY 0x0000u
#define TCS_FIXEDWIDTH 0x0400u
#define TCS_RAGGEDRIGHT 0x0800u
#define TCS_FOCUSONBUTTONDOWN 0x1000u
#define TCS_OWNERDRAWFIXED 0x2000u
#define TCS_TOOLTIPS 0x4000u
#define TCS_FOCUSNEVER 0x8000u

// Not interchangeable with the TVIF_ bits: TCIF_PARAM is 0x0008, which in a tree item's mask means
// TVIF_STATE.
#define TCIF_TEXT 0x0001u
#define TCIF_IMAGE 0x0002u
#define TCIF_RTLREADING 0x0004u
#define TCIF_PARAM 0x0008u
#define TCIF_STATE 0x0010u

#define TCIS_BUTTONPRESSED 0x0001u
#define TCIS_HIGHLIGHTED 0x0002u

#define TCHT_NOWHERE 0x0001u
#define TCHT_ONITEMICON 0x0002u
#define TCHT_ONITEMLABEL 0x0004u
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

// Decimal offsets again: TCM_INSERTITEMW is 0x1300 + 62 = 0x133E.
#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_REMOVEIMAGE (TCM_FIRST + 42)
#define TCM_SETPADDING (TCM_FIRST + 43)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETTOOLTIPS (TCM_FIRST + 45)
#define TCM_SETTOOLTIPS (TCM_FIRST + 46)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_SETMINTABWIDTH (TCM_FIRST + 49)
#define TCM_DESELECTALL (TCM_FIRST + 50)
#define TCM_HIGHLIGHTITEM (TCM_FIRST + 51)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW

// Wraps like TVN_FIRST: TCN_SELCHANGE is -551, stored as 0xFFFFFDD9.
#define TCN_FIRST (0U - 550U)
#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
#define TCN_SELCHANGING (TCN_FIRST - 2)
#define TCN_FOCUSCHANGE (TCN_FIRST - 4)

// It has no field for the tab itself, because tabs are addressed by index, which travels in the
// message's wParam.
struct TCITEMW {
    UINT mask;
    DWORD dwState;
    // Selects the TCIS_ bits of dwState that count, when mask has TCIF_STATE.
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};
using TCITEM = TCITEMW;
using TC_ITEM = TCITEMW;
using LPTCITEMW = TCITEMW*;
using LPTCITEM = TCITEMW*;

// Unlike the tree's record it has no field for the item hit; the index comes back as the message's
// result.
struct TCHITTESTINFO {
    POINT pt;
    UINT flags;
};
using TC_HITTESTINFO = TCHITTESTINFO;
using LPTCHITTESTINFO = TCHITTESTINFO*;

struct NMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};
using TC_KEYDOWN = NMTCKEYDOWN;

// --- CTreeCtrl ---------------------------------------------------------------------------------------

class CTreeCtrl : public CWnd {
    // Needs the matching IMPLEMENT_DYNAMIC in one source file.
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    ~CTreeCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // The inline members only pack their arguments into a message and cast the result. They keep
    // no copy of the control's state, so they need an attached window.
    UINT GetCount() const { return UINT(SendMessage(TVM_GETCOUNT)); }
    UINT GetIndent() const { return UINT(SendMessage(TVM_GETINDENT)); }
    void SetIndent(UINT nIndent) { SendMessage(TVM_SETINDENT, nIndent); }
    CImageList* GetImageList(int nImageList) const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);

    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const
    {
        // The relation goes in wParam and the starting item in lParam. Relations that concern the
        // whole tree, such as TVGN_CARET, need no starting item, so their wrappers pass null.
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
    }
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
    HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
    HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
    HTREEITEM GetLastVisibleItem() const { return GetNextItem(nullptr, TVGN_LASTVISIBLE); }
    HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
    HTREEITEM GetDropHilightItem() const { return GetNextItem(nullptr, TVGN_DROPHILITE); }
    // The first top-level item. A walk over the whole tree starts here and goes on with
    // GetChildItem and GetNextSiblingItem until they return null.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }

    // The caller sets mask and hItem first, and for text also pszText and cchTextMax.
    BOOL GetItem(TVITEMW* pItem) const { return BOOL(SendMessage(TVM_GETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    BOOL SetItem(TVITEMW* pItem) { return BOOL(SendMessage(TVM_SETITEM, 0, reinterpret_cast<LPARAM>(pItem))); }
    // The nMask bits decide which of the other arguments are used.
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCWSTR lpszItem);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    // The whole row, or with bTextOnly the label only, in client coordinates; FALSE when the
    // item is hidden under a collapsed parent.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    CEdit* GetEditControl() const;
    UINT GetVisibleCount() const { return UINT(SendMessage(TVM_GETVISIBLECOUNT)); }
    CToolTipCtrl* GetToolTips() const;
    CToolTipCtrl* SetToolTips(CToolTipCtrl* pWndTip);
    COLORREF GetBkColor() const { return COLORREF(SendMessage(TVM_GETBKCOLOR)); }
    COLORREF SetBkColor(COLORREF clr) { return COLORREF(SendMessage(TVM_SETBKCOLOR, 0, LPARAM(clr))); }
    SHORT GetItemHeight() const { return SHORT(SendMessage(TVM_GETITEMHEIGHT)); }
    // The cast sign-extends, so -1 stays -1 in wParam, which in Windows restores the default
    // height.
    SHORT SetItemHeight(SHORT cyHeight) { return SHORT(SendMessage(TVM_SETITEMHEIGHT, WPARAM(cyHeight))); }
    COLORREF GetTextColor() const { return COLORREF(SendMessage(TVM_GETTEXTCOLOR)); }
    COLORREF SetTextColor(COLORREF clr) { return COLORREF(SendMessage(TVM_SETTEXTCOLOR, 0, LPARAM(clr))); }
    COLORREF GetLineColor() const { return COLORREF(SendMessage(TVM_GETLINECOLOR)); }
    COLORREF SetLineColor(COLORREF clr = CLR_DEFAULT) { return COLORREF(SendMessage(TVM_SETLINECOLOR, 0, LPARAM(clr))); }
    // The check box of TVS_CHECKBOXES: state image 2 is checked, 1 unchecked.
    BOOL GetCheck(HTREEITEM hItem) const;
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);

    HTREEITEM InsertItem(LPTVINSERTSTRUCTW lpInsertStruct);
    HTREEITEM InsertItem(UINT nMask, LPCWSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                         LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCWSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    // A call with two literal zeros after the text lands here and not in the overload above,
    // because 0 matches int exactly and would need a conversion to HTREEITEM.
    HTREEITEM InsertItem(LPCWSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    // The item's children go with it, so handles kept to any of them are invalid afterwards.
    BOOL DeleteItem(HTREEITEM hItem) { return BOOL(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(hItem))); }
    // TVI_ROOT stands for the parent of the top-level items, so deleting it empties the tree.
    BOOL DeleteAllItems() { return DeleteItem(TVI_ROOT); }
    BOOL Expand(HTREEITEM hItem, UINT nCode)
    {
        // nCode is one of the TVE_ actions, with a modifier if wanted.
        return BOOL(SendMessage(TVM_EXPAND, nCode, reinterpret_cast<LPARAM>(hItem)));
    }
    BOOL Select(HTREEITEM hItem, UINT nCode)
    {
        // Here nCode is a TVGN_ value naming the role the item gets; the three wrappers below
        // supply it.
        return BOOL(SendMessage(TVM_SELECTITEM, nCode, reinterpret_cast<LPARAM>(hItem)));
    }
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
    CEdit* EditLabel(HTREEITEM hItem);
    BOOL EndEditLabelNow(BOOL fCancelWithoutSave)
    {
        // TRUE drops what was typed and FALSE keeps it.
        return BOOL(SendMessage(TVM_ENDEDITLABELNOW, WPARAM(fCancelWithoutSave)));
    }
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const
    {
        // The item is returned and also stored in the record, next to the flags that tell which
        // part was hit.
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    // The item's picture and label in a new image list the caller deletes.
    CImageList* CreateDragImage(HTREEITEM hItem);
    BOOL SortChildren(HTREEITEM hItem) { return BOOL(SendMessage(TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(hItem))); }
    BOOL SortChildrenCB(LPTVSORTCB pSort)
    {
        // SendMessage returns only after the sort is done, so the record may live on the caller's
        // stack.
        return BOOL(SendMessage(TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(pSort)));
    }
    BOOL EnsureVisible(HTREEITEM hItem)
    {
        // In Windows this expands collapsed parents and scrolls as needed, so it can trigger
        // expansion notifications.
        return BOOL(SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(hItem)));
    }

private:
    // What GetImageList, GetEditControl and GetToolTips hand out, attached to the
    // control's own handles (never destroyed through these).
    mutable CImageList m_normal, m_state;
    // Mutable because the getters that hand it out are const. Callers get a pointer to this
    // member, so it must not outlive the CTreeCtrl.
    mutable CEdit m_edit;
    mutable CToolTipCtrl m_tips;
};

// --- CTabCtrl ----------------------------------------------------------------------------------------

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    ~CTabCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    CImageList* GetImageList() const;
    CImageList* SetImageList(CImageList* pImageList);
    int GetItemCount() const { return int(SendMessage(TCM_GETITEMCOUNT)); }
    BOOL GetItem(int nItem, TCITEMW* pTabCtrlItem) const
    {
        // The index goes in wParam and the record in lParam; its mask must be set first, even for
        // reading.
        return BOOL(SendMessage(TCM_GETITEM, WPARAM(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    BOOL SetItem(int nItem, TCITEMW* pTabCtrlItem)
    {
        return BOOL(SendMessage(TCM_SETITEM, WPARAM(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    BOOL GetItemRect(int nItem, LPRECT lpRect) const
    {
        return BOOL(SendMessage(TCM_GETITEMRECT, WPARAM(nItem), reinterpret_cast<LPARAM>(lpRect)));
    }
    int GetCurSel() const { return int(SendMessage(TCM_GETCURSEL)); }
    // Returns the index selected before, or -1. In Windows the parent gets no TCN_SELCHANGE for
    // it, so the caller switches pages itself.
    int SetCurSel(int nItem) { return int(SendMessage(TCM_SETCURSEL, WPARAM(nItem))); }
    int GetCurFocus() const { return int(SendMessage(TCM_GETCURFOCUS)); }
    void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, WPARAM(nItem)); }
    CSize SetItemSize(CSize size);
    // Packs both numbers into 16 bits each, the width in the low word: 6 by 3 becomes 0x00030006.
    void SetPadding(CSize size) { SendMessage(TCM_SETPADDING, 0, MAKELPARAM(size.cx, size.cy)); }
    int GetRowCount() const { return int(SendMessage(TCM_GETROWCOUNT)); }
    int SetMinTabWidth(int cx) { return int(SendMessage(TCM_SETMINTABWIDTH, 0, LPARAM(cx))); }
    BOOL HighlightItem(int idItem, BOOL fHighlight = TRUE)
    {
        // The flag travels in the low word of lParam.
        return BOOL(SendMessage(TCM_HIGHLIGHTITEM, WPARAM(idItem), MAKELPARAM(fHighlight, 0)));
    }

    LONG InsertItem(int nItem, TCITEMW* pTabCtrlItem)
    {
        // Returns the index the new tab got, or -1 on failure; tabs from that position on move up
        // by one.
        return LONG(SendMessage(TCM_INSERTITEM, WPARAM(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
    }
    LONG InsertItem(int nItem, LPCWSTR lpszItem);
    LONG InsertItem(int nItem, LPCWSTR lpszItem, int nImage);
    // The mask comes first here, ahead of the index, unlike in the other overloads.
    LONG InsertItem(UINT nMask, int nItem, LPCWSTR lpszItem, int nImage, LPARAM lParam);
    // Later tabs move down by one, so a loop that deletes several should run from the highest
    // index.
    BOOL DeleteItem(int nItem) { return BOOL(SendMessage(TCM_DELETEITEM, WPARAM(nItem))); }
    BOOL DeleteAllItems() { return BOOL(SendMessage(TCM_DELETEALLITEMS)); }
    // bLarger: the window rectangle for a display area of lpRect; otherwise the display
    // area inside a window of lpRect.
    void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, WPARAM(bLarger), reinterpret_cast<LPARAM>(lpRect)); }
    void RemoveImage(int nImage) { SendMessage(TCM_REMOVEIMAGE, WPARAM(nImage)); }
    int HitTest(TCHITTESTINFO* pHitTestInfo) const
    {
        // Returns the tab's index, or -1 when the point is on none.
        return int(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
    }
    void DeselectAll(BOOL fExcludeFocus) { SendMessage(TCM_DESELECTALL, WPARAM(fExcludeFocus)); }

    // TCS_OWNERDRAWFIXED, reflected from the parent; no default.
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    // Receives the messages the parent reflects back to the control; in MFC this is how
    // WM_DRAWITEM reaches DrawItem.
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    mutable CImageList m_images;  // attached to the control's list, never destroyed here
};
