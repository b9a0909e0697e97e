// The window-drawn popup menus: CMenuBase, a hidden top-most tool window of class "MENUEX"
// whose items are records in a list. It sizes and places itself on the screen, paints its
// background, image column and border, follows the mouse, closes on losing the focus and
// tells its owner what was chosen with WM_MENUEX_NOTIFY and WM_COMMAND. The concrete menus
// lay out, draw and hit-test the items.
#pragma once

#include "BitmapEx.h"
#include "Flavour.h"
#include "SkinResourceManager.h"
#include "ToolTipEx.h"

#include <vector>

// The menus' private messages. WM_MENUEX_NOTIFY: wParam 16 with lParam = command id (an item
// was chosen), or 0 and 0 (the menu lost the focus).
constexpr UINT WM_MENUEX_NOTIFY = 0x800;
// To a CSetPhoneMenu from its owner: lParam 0 forbids selection, 1 allows it.
constexpr UINT WM_MENUEX_ENABLE = 0x80A;
// To the command window: a row's button was clicked (wParam button command, lParam row id).
constexpr UINT WM_MENUEX_ITEMBUTTON = 0x8D0;
// To the command window: a receive-message box was checked (wParam row id, lParam 1).
constexpr UINT WM_MENUEX_SMSCHECK = 0x982;
constexpr WPARAM kMenuExChosen = 16;

enum eMenuItemType {
    eMenuItemType_Item = 0,
    eMenuItemType_Separator = 1,
    eMenuItemType_SubMenu = 2,
};

// Item state bits.
constexpr DWORD kMenuItemHot = 0x1;
constexpr DWORD kMenuItemDisabled = 0x4;
constexpr DWORD kMenuItemChecked = 0x8;

class CMenuBase;

// One menu item. The phone menus derive larger rows from it; every record is deleted
// through this type.
struct VL_EXPORT tagMenuItemBase {
    virtual ~tagMenuItemBase() = default;

    UINT nID = 0;
    eMenuItemType eType = eMenuItemType_Item;
    CRect rcItem;
    DWORD dwState = 0;
    CString strText;
    CRect rcText;
    BOOL bBold = FALSE;
    int nImage = -1;
    CRect rcImage;
    WORD wModifiers = 0;  // 1 Shift, 2 Ctrl, 4 Alt
    WORD wKey = 0;        // virtual-key code, 0 = none
    CString strToolTip;
    CMenuBase* pSubMenu = nullptr;
    CRect rcArrow;
    LONGLONG llData = 0;
};

class VL_EXPORT CMenuBase : public CWnd, public CSkinResourceBase, public varnex::Flavoured {
    DECLARE_DYNAMIC(CMenuBase)
public:
    // 1 while a menu window exists; other windows leave their hover and focus handling alone
    // while it is set. Plain menus have a flag of their own, so that the skinned windows and
    // a client of plain menus do not hold back each other's handling.
    static int s_m_bMenuEnable;
    static int s_m_bPlainMenuEnable;

    static constexpr int kItemHeight = 22;
    static constexpr int kImageColumn = 22;
    static constexpr COLORREF kImageColumnColor = RGB(0xED, 0xED, 0xED);
    static constexpr COLORREF kDefaultFrameColor = 0xD5B171;
    static constexpr COLORREF kPlainFrameColor = RGB(181, 181, 181);
    static constexpr COLORREF kHotColor = 0xC28003;
    static constexpr COLORREF kDisabledTextColor = RGB(0x9E, 0x9E, 0x9E);

    CMenuBase();
    ~CMenuBase() override;

    // The tip takes the flavour too, and so do the sub-menus made after it.
    void SetFlavour(varnex::Flavour flavour);

    BOOL CreateMeun(HWND commandWnd, HWND notifyWnd);
    BOOL CreateSubMeun(HWND parent);

    BOOL AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers, WORD key,
                        CString toolTip, int image);
    void ReleaseAllMenu();
    tagMenuItemBase* FindItem(UINT id);
    bool SetMenuItemChecked(UINT id, bool checked);
    bool SetMenuItemTextBlod(UINT id, bool bold);
    bool SetMenuItemData(UINT id, LONGLONG data);
    bool GetMenuItemData(UINT id, LONGLONG& data);
    void SetImageList(UINT bitmapId, int count, int unused, COLORREF mask);
    void SetBkgndColor(COLORREF color) { m_crBkgnd = color; }
    void SetMenuWidth(int width) { m_nMenuWidth = width; }
    CString GetItemText(tagMenuItemBase* item);
    void GetStringRect(CDC* dc, const wchar_t* text, CSize& size);
    static void DrawCheckMark(CDC* dc, int x, int y, COLORREF color, int thin);
    BOOL DrawXPCheckmark(CDC* dc, const CRect& rect, HBITMAP bitmap, COLORREF& color, int unused);

    void MoveToFitPosition(CPoint point) { MoveToFitPosition(point.x, point.y); }
    void MoveToFitPosition(int x, int y);
    void MoveToFitPosition1(CPoint point) { MoveToFitPosition1(point.x, point.y); }
    void MoveToFitPosition1(int x, int y);
    void MoveSubMenuToFitPosition(CPoint point, int parentWidth);

    virtual void DrawMenu(CDC* dc) {}
    virtual void DrawHeaderItem(CDC* dc, void* item) {}
    virtual void DrawItem(CDC* dc, void* item) {}
    virtual void DrawSeparateItem(CDC* dc, void* item) {}
    virtual void ReConfigureAllItemRect() {}
    virtual CMenuBase* GetSubMenu(UINT id) { return nullptr; }
    virtual int ConfigureMenuHeight();
    virtual int ConfigureMenuItemWidth();

    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    HWND GetCommandWnd() const { return m_hCommandWnd; }
    HWND GetNotifyWnd() const { return m_hNotifyWnd; }
    BOOL IsSubMenu() const { return m_bSubMenu; }
    int GetMenuWidth() const { return m_nMenuWidth; }
    CMenuBase* GetOpenSubMenu() const { return m_pOpenSubMenu; }
    const std::vector<tagMenuItemBase*>& Items() const { return m_ItemList; }
    CToolTipCtrlEx& GetToolTip() { return m_ToolTip; }
    const CString& GetLastToolTipText() const { return m_strLastToolTip; }

protected:
    // A new record of the menu's own row type, with its defaults; null when out of memory.
    virtual tagMenuItemBase* NewItem();
    // Adds a record made by a derived menu (owned from then on).
    BOOL AddItem(tagMenuItemBase* item, CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers,
                 WORD key, CString toolTip, int image);
    // The placement operations' common end: top-most, shown, foreground, focus.
    void ShowAt(int x, int y, int w, int h);
    // Width and height the placement uses.
    CSize PlacementSize();
    // The frame of every menu: background, the image column when asked, border, items; into a
    // memory bitmap, copied in one block.
    void PaintMenu(bool imageColumn);
    // Hides and forgets the open sub-menu, then takes the foreground and the focus back.
    void CloseOpenSubMenu();
    // The tooltip shows `text` for the whole window (an empty text removes the tool).
    void ShowItemToolTip(const CString& text);
    void HideToolTip();
    // Over a row's button: the tip becomes `text` when the row has a tip of its own.
    void ShowButtonToolTip(const CString& rowTip, const wchar_t* text);
    // Draws every item: separators and the others.
    void DrawAllItems(CDC* dc);
    // Draws cell `index` of a strip of `cellWidth`-pixel cells, magenta transparent.
    void DrawStripCell(CDC* dc, CBitmapEx& strip, int index, int cellWidth, int x, int y);
    // The hot highlight over an item rectangle shrunk by the given insets.
    static void DrawHotFrame(CDC* dc, const CRect& item, int left, int top, int right, int bottom);
    // The sub-menu arrow of an item, filled white when its sub-menu is the open one.
    void DrawSubMenuArrow(CDC* dc, tagMenuItemBase* item);
    void SetupDC(CDC* dc, tagMenuItemBase* item, COLORREF textColor);

    // What every menu shares of the general menu's behaviour.
    // The first item whose rectangle holds the point, or null.
    tagMenuItemBase* ItemAt(CPoint point) const;
    // The hot change: the previous hot item lets go; `item` becomes hot when `highlight`.
    void MoveHot(tagMenuItemBase*& hot, tagMenuItemBase* item, bool highlight);
    // The mouse over an item of the general menu: highlight, tip, sub-menu opened or closed.
    void HoverItem(tagMenuItemBase*& hot, tagMenuItemBase* item);
    // Opens, switches or keeps the sub-menu of a sub-menu item the mouse is over.
    void FollowSubMenuItem(tagMenuItemBase* item);
    // The mouse left: the highlight goes unless the hot item's sub-menu is open.
    void LeaveMenu(tagMenuItemBase*& hot);
    // A chosen item: a top-level menu tells itself, a sub-menu its parent, once.
    void SendChoice(UINT id);
    // WM_MENUEX_NOTIFY: the command passed on, then the menu closed or the focus taken back.
    LRESULT HandleNotify(WPARAM wParam, LPARAM lParam);
    // Deletes the sub-menus of the sub-menu items and forgets the open one.
    void ReleaseSubMenus();
    // The library's hand cursor (the system's when the resource is missing).
    static HCURSOR HandCursor();

    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    void OnKillFocus(CWnd* newWnd);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

protected:
    HWND m_hNotifyWnd = nullptr;
    BOOL m_bSubMenu = FALSE;
    HWND m_hCommandWnd = nullptr;
    std::vector<tagMenuItemBase*> m_ItemList;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crSeparator = kImageColumnColor;
    CFont m_fontNormal;
    CFont m_fontBold;
    CBitmapEx m_bmpImage;
    CString m_strLastToolTip;
    CToolTipCtrlEx m_ToolTip;
    BOOL m_bTracking = FALSE;
    int m_nMenuWidth = 0;
    CMenuBase* m_pOpenSubMenu = nullptr;

private:
    BOOL CreateMenuWindow(HWND owner);
    int& MenuUp() { return IsPlain() ? s_m_bPlainMenuEnable : s_m_bMenuEnable; }
};
