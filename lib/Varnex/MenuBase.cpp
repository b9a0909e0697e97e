/*
 * Keeps a popup menu's items, places its window, paints it and turns mouse and focus events into
 * notifications. An item the mouse is over becomes hot and may open a sub-menu, which the menu
 * tracks as its single open one. A choice travels by posted messages: SendChoice posts to the menu
 * itself or to the parent of a sub-menu, and HandleNotify then posts the command on and closes the
 * menu. Losing the focus closes a top-level menu unless a sub-menu is open, so the open sub-menu
 * is recorded before it is shown. The menu owns its item records and the sub-menus attached to
 * them.
 */
#include "MenuBase.h"
#include "ControlFrame.h"

#include "ButtonBase.h"
#include "VarnexLog.h"

#include "mfc/memdc.h"

#include <new>

IMPLEMENT_DYNAMIC(CMenuBase, CWnd)

BEGIN_MESSAGE_MAP(CMenuBase, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_SIZE()
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

int CMenuBase::s_m_bMenuEnable = 0;
int CMenuBase::s_m_bPlainMenuEnable = 0;

namespace {

constexpr wchar_t kMenuClass[] = L"MENUEX";
constexpr COLORREF kMagenta = RGB(255, 0, 255);

} // namespace

CMenuBase::CMenuBase()
{
    // Both fonts have the same height and face and differ only in weight, so a bold item needs no
    // other row height.
    m_fontNormal.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0x20, L"宋体");
    m_fontBold.CreateFont(12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0x20, L"宋体");
}

CMenuBase::~CMenuBase()
{
    // DestroyWindow runs PostNcDestroy, which releases the items and clears the flag a second
    // time; both steps do no harm when repeated.
    MenuUp() = 0;
    ReleaseAllMenu();
    if (m_hWnd)
        DestroyWindow();
}

// --- creation --------------------------------------------------------------------------------

void CMenuBase::SetFlavour(varnex::Flavour flavour)
{
    // Set the flavour before creating the window: OnCreate raises the flag that MenuUp picks by
    // flavour, and a later change would make the clearing go to the other flag.
    Flavoured::SetFlavour(flavour);
    m_ToolTip.SetFlavour(flavour);
}

BOOL CMenuBase::CreateMenuWindow(HWND owner)
{
    HINSTANCE instance = AfxGetInstanceHandle();
    WNDCLASSW wc{};
    // The class is registered by the first menu only; later ones find it and go straight to
    // CreateEx.
    if (!::GetClassInfoW(instance, kMenuClass, &wc)) {
        wc = WNDCLASSW{};
        wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = instance;
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kMenuClass;
        if (!AfxRegisterClass(&wc)) {
            LogPrint(L"skin: the menu window class could not be registered");
            return FALSE;
        }
    }
    // The window starts at size zero and without WS_VISIBLE, so nothing appears until a placement
    // method calls ShowAt.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, L"开始菜单", WS_POPUP, 0, 0, 0, 0, owner, nullptr);
}

BOOL CMenuBase::CreateMeun(HWND commandWnd, HWND notifyWnd)
{
    const BOOL created = CreateMenuWindow(nullptr);
    m_hCommandWnd = commandWnd;
    // Without a notify window of its own, the command window also hears about the lost focus.
    m_hNotifyWnd = notifyWnd ? notifyWnd : commandWnd;
    return created;
}

BOOL CMenuBase::CreateSubMeun(HWND parent)
{
    // The parent owns the popup, so the system keeps the sub-menu above it and destroys the
    // sub-menu's window along with the parent's.
    const BOOL created = CreateMenuWindow(parent);
    m_hCommandWnd = parent;
    return created;
}

int CMenuBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    if (!m_ToolTip.GetSafeHwnd()) {
        EnableToolTips(TRUE);
        m_ToolTip.Create(this, 0);
        m_ToolTip.Activate(TRUE);
    }
    MenuUp() = 1;
    return 0;
}

void CMenuBase::PostNcDestroy()
{
    ReleaseAllMenu();
    MenuUp() = 0;
    CWnd::PostNcDestroy();
}

// --- items -----------------------------------------------------------------------------------

BOOL CMenuBase::AddItem(tagMenuItemBase* item, CString text, UINT id, eMenuItemType type, DWORD state,
                        WORD modifiers, WORD key, CString toolTip, int image)
{
    // A null record is how a failed allocation in NewItem arrives here. Otherwise the list owns
    // the record from push_back on. Ids are not checked for duplicates, and the lookups return the
    // first match.
    if (!item)
        return FALSE;
    item->strText = text;
    item->nID = id;
    item->eType = type;
    item->dwState = state;
    item->wModifiers = modifiers;
    item->wKey = key;
    item->strToolTip = toolTip;
    item->nImage = image;
    m_ItemList.push_back(item);
    return TRUE;
}

BOOL CMenuBase::AppendMenuItem(CString text, UINT id, eMenuItemType type, DWORD state, WORD modifiers, WORD key,
                               CString toolTip, int image)
{
    return AddItem(NewItem(), text, id, type, state, modifiers, key, toolTip, image);
}

tagMenuItemBase* CMenuBase::NewItem()
{
    // Overrides can return a larger row type, because AddItem fills only the common fields and
    // records are deleted through the virtual destructor.
    return new (std::nothrow) tagMenuItemBase;
}

void CMenuBase::ReleaseAllMenu()
{
    std::vector<tagMenuItemBase*> items;
    // The list is emptied before anything is deleted, so messages handled while a sub-menu's
    // window goes down, or a second call, find no half-deleted items.
    items.swap(m_ItemList);
    for (tagMenuItemBase* item : items) {
        // A sub-menu still attached when the items go would be lost otherwise.
        if (item->pSubMenu) {
            if (item->pSubMenu == m_pOpenSubMenu)
                m_pOpenSubMenu = nullptr;
            delete item->pSubMenu;
        }
        delete item;
    }
}

tagMenuItemBase* CMenuBase::FindItem(UINT id)
{
    // Id 0 counts as no id here, whereas FirstWithId does match it, so the setters below can reach
    // an item whose id is 0.
    if (id == 0)
        return nullptr;
    for (tagMenuItemBase* item : m_ItemList)
        if (item->nID == id)
            return item;
    return nullptr;
}

namespace {

tagMenuItemBase* FirstWithId(const std::vector<tagMenuItemBase*>& items, UINT id)
{
    for (tagMenuItemBase* item : items)
        if (item->nID == id)
            return item;
    return nullptr;
}

} // namespace

bool CMenuBase::SetMenuItemChecked(UINT id, bool checked)
{
    tagMenuItemBase* item = FirstWithId(m_ItemList, id);
    if (!item)
        return false;
    // Only the record changes; a menu already on screen shows the new mark at its next paint.
    if (checked)
        item->dwState |= kMenuItemChecked;
    else
        item->dwState &= ~kMenuItemChecked;
    return true;
}

bool CMenuBase::SetMenuItemTextBlod(UINT id, bool bold)
{
    tagMenuItemBase* item = FirstWithId(m_ItemList, id);
    if (!item)
        return false;
    item->bBold = bold;
    return true;
}

bool CMenuBase::SetMenuItemData(UINT id, LONGLONG data)
{
    tagMenuItemBase* item = FirstWithId(m_ItemList, id);
    if (!item)
        return false;
    item->llData = data;
    return true;
}

bool CMenuBase::GetMenuItemData(UINT id, LONGLONG& data)
{
    tagMenuItemBase* item = FirstWithId(m_ItemList, id);
    if (!item)
        return false;
    data = item->llData;
    return true;
}

void CMenuBase::SetImageList(UINT bitmapId, int, int, COLORREF)
{
    // The old bitmap goes first, so id 0 simply leaves the menu without images. The other
    // arguments have no effect.
    m_bmpImage.DeleteObject();
    if (bitmapId)
        m_bmpImage.LoadBitmapEx(bitmapId);
}

CString CMenuBase::GetItemText(tagMenuItemBase* item)
{
    if (!item)
        return CString();
    CString keyName;
    const UINT key = item->wKey;
    // Digits and capital letters have virtual-key codes equal to their characters. The number pad
    // starts at 96 and the function keys at 112, so 98 gives "NUM2" and 116 gives "F5".
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        keyName = CString(wchar_t(key));
    else if (key >= 96 && key <= 105)
        keyName.Format(L"NUM%d", int(key - 96));
    else if (key >= 112 && key <= 123)
        keyName.Format(L"F%d", int(key - 111));
    if (item->wModifiers == 0 && keyName.IsEmpty())
        return item->strText;
    // The modifiers appear in the fixed order Ctrl, Alt, Shift: text "Save" with modifiers 3 and
    // key 'S' gives "Save(Ctrl+Shift+S)".
    CString text = item->strText + L"(";
    if (item->wModifiers & 2)
        text += L"Ctrl+";
    if (item->wModifiers & 4)
        text += L"Alt+";
    if (item->wModifiers & 1)
        text += L"Shift+";
    return text + keyName + L")";
}

void CMenuBase::GetStringRect(CDC* dc, const wchar_t* text, CSize& size)
{
    size = CSize(0, 0);
    if (!text)
        return;
    // A given DC measures in the font selected into it, so the caller selects the font first.
    // Without one, the window's DC is borrowed and has to be released again.
    if (dc) {
        size = dc->GetTextExtent(text, int(wcslen(text)));
        return;
    }
    HDC hdc = ::GetDC(m_hWnd);
    if (!hdc)
        return;
    size = CDC::FromHandle(hdc)->GetTextExtent(text, int(wcslen(text)));
    ::ReleaseDC(m_hWnd, hdc);
}

void CMenuBase::DrawCheckMark(CDC* dc, int x, int y, COLORREF color, int thin)
{
    if (!dc)
        return;
    static constexpr int a[7] = {2, 3, 4, 3, 2, 1, 0};
    static constexpr int b[7] = {5, 6, 7, 6, 5, 4, 3};
    const int t = thin ? 1 : 0;
    CPen pen(PS_SOLID, 1, color);
    CPen* old = dc->SelectObject(&pen);
    // The mark is seven vertical strokes side by side. LineTo leaves out its end point, so a
    // stroke is three pixels high, or two when thin: column 0 covers rows 2 to 4, or 2 and 3.
    for (int i = 0; i < 7; ++i) {
        dc->MoveTo(x + i, y + a[i]);
        dc->LineTo(x + i, y + b[i] - t);
    }
    dc->SelectObject(old);
}

BOOL CMenuBase::DrawXPCheckmark(CDC*, const CRect&, HBITMAP, COLORREF&, int)
{
    return TRUE;
}

// --- sizes and placement ----------------------------------------------------------------------

int CMenuBase::ConfigureMenuHeight()
{
    // Three items and one separator give 6 + 3 * 22 + 1 = 73 pixels.
    int h = 6;
    for (tagMenuItemBase* item : m_ItemList)
        h += item->eType == eMenuItemType_Separator ? 1 : kItemHeight;
    return h;
}

int CMenuBase::ConfigureMenuItemWidth()
{
    int widest = 0;
    bool subMenu = false;
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_SubMenu)
            subMenu = true;
        if (item->eType == eMenuItemType_Separator || item->strText.IsEmpty())
            continue;
        CSize size;
        GetStringRect(nullptr, item->strText.GetString(), size);
        widest = std::max(widest, int(size.cx));
    }
    // Text narrower than 100 pixels still gets 100, and a single sub-menu item widens the whole
    // menu by 10 for its arrow: a widest text of 80 gives 122 without one and 132 with one.
    return std::max(widest, 100) + (subMenu ? 32 : 22);
}

CSize CMenuBase::PlacementSize()
{
    // The measured width is kept, so items added after the first placement don't widen the menu
    // until SetMenuWidth(0) forces a new measurement. The height is worked out each time.
    if (m_nMenuWidth <= 0)
        m_nMenuWidth = ConfigureMenuItemWidth();
    return CSize(m_nMenuWidth, ConfigureMenuHeight());
}

void CMenuBase::ShowAt(int x, int y, int w, int h)
{
    if (!m_hWnd)
        return;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, w, h, SWP_SHOWWINDOW);
    ShowWindow(SW_SHOW);
    // Holding the focus is what lets the menu close itself: OnKillFocus fires once the user goes
    // elsewhere.
    SetForegroundWindow();
    SetFocus();
}

void CMenuBase::MoveToFitPosition(int x, int y)
{
    const CSize size = PlacementSize();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN);
    // The menu opens above the point and drops below it only when the top would leave the screen:
    // with height 73, y = 500 gives 427, but y = 50 gives -23 and so 50.
    int top = y - size.cy;
    if (x + size.cx > sw)
        x -= size.cx;
    if (top < 0)
        top = y;
    ShowAt(x, top, size.cx, size.cy);
}

void CMenuBase::MoveToFitPosition1(int x, int y)
{
    const CSize size = PlacementSize();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN);
    const int sh = ::GetSystemMetrics(SM_CYSCREEN);
    // This variant opens below and to the right when there is room. Too close to the right edge it
    // opens to the left and prefers the space above; otherwise it goes above only when the bottom
    // would not fit.
    if (x + size.cx > sw)
        ShowAt(x - size.cx, y - size.cy < 0 ? y : y - size.cy, size.cx, size.cy);
    else
        ShowAt(x, y + size.cy > sh ? y - size.cy : y, size.cx, size.cy);
}

void CMenuBase::MoveSubMenuToFitPosition(CPoint point, int parentWidth)
{
    const CSize size = PlacementSize();
    const int sw = ::GetSystemMetrics(SM_CXSCREEN);
    const int sh = ::GetSystemMetrics(SM_CYSCREEN);
    if (m_hWnd)
        SetWindowRgn(::CreateRoundRectRgn(0, 0, size.cx, size.cy, 5, 5), TRUE);
    // Below the point when it fits, else with its bottom one item below the point; the same
    // rule on either side of the parent.
    int y = point.y + size.cy < sh ? point.y : point.y - size.cy + kItemHeight;
    int x = point.x;
    if (point.x + size.cx > sw) {
        // Going left has to clear the parent as well as the sub-menu's own width: at x = 1850 on a
        // 1920 screen, a parent of 130 and a sub-menu of 122 give 1598, so the sub-menu ends at
        // 1720.
        x = point.x - parentWidth - size.cx;
        y = std::max(0, std::min(y, sh - size.cy));
    }
    ShowAt(x, y, size.cx, size.cy);
}

// --- painting and the window -------------------------------------------------------------------

void CMenuBase::PaintMenu(bool imageColumn)
{
    // The paint DC is made before the empty check because its construction validates the update
    // region; without it WM_PAINT would keep coming. mem is declared later and so is destroyed
    // first, while dc still exists.
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);

    // Without a menu record the background is white and the frame takes the default colour.
    tagMeunResource* record = m_nResourceType == eSRT_Menu ? m_pMenuResource : nullptr;
    mem.FillSolidRect(&rc, record ? record->crBkgndInUse : RGB(255, 255, 255));
    if (imageColumn)
        mem.FillSolidRect(rc.left, rc.top, kImageColumn, rc.Height(), kImageColumnColor);
    CRect wr;
    GetWindowRect(&wr);
    CRgn frame;
    // The corners match the window region set in OnSize, so the one-pixel frame follows the
    // visible edge.
    frame.CreateRoundRectRgn(0, 0, wr.Width(), wr.Height(), 2, 2);
    CBrush border;
    if (IsPlain()) {
        // Plain menus: white, in a grey frame, whatever menu record is installed.
        mem.FillSolidRect(&rc, RGB(255, 255, 255));
        if (imageColumn)
            mem.FillSolidRect(rc.left, rc.top, kImageColumn, rc.Height(), kImageColumnColor);
        border.CreateSolidBrush(kPlainFrameColor);
    } else {
        border.CreateSolidBrush(record ? record->crFrameInUse : kDefaultFrameColor);
    }
    mem.FrameRgn(&frame, &border, 1, 1);
    DrawMenu(&mem);
}

void CMenuBase::OnPaint()
{
    PaintMenu(true);
}

void CMenuBase::OnMouseMove(UINT flags, CPoint point)
{
    // A leave request is used up once it has fired, so one is made per visit and LeaveMenu re-arms
    // it by clearing the flag. HandleNotify reads the same flag to tell whether the mouse is over
    // the menu.
    if (!m_bTracking) {
        TRACKMOUSEEVENT tme;
        TrackMouseLeave(m_hWnd, tme);
        m_bTracking = TRUE;
    }
    CWnd::OnMouseMove(flags, point);
}

void CMenuBase::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ReConfigureAllItemRect();
    CRect wr;
    GetWindowRect(&wr);
    // The system owns the region after this call, so it must not be deleted here.
    SetWindowRgn(::CreateRoundRectRgn(0, 0, wr.Width(), wr.Height(), 2, 2), TRUE);
}

void CMenuBase::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    if (m_bSubMenu) {
        // The parent decides whether the whole menu closes.
        if (m_hCommandWnd)
            ::PostMessageW(m_hCommandWnd, WM_MENUEX_NOTIFY, 0, 0);
        return;
    }
    // When a sub-menu has taken the focus this menu has to stay. Otherwise it is only hidden, and
    // window and items remain for the next showing.
    if (m_pOpenSubMenu || !m_hWnd)
        return;
    if (m_hNotifyWnd)
        ::PostMessageW(m_hNotifyWnd, WM_MENUEX_NOTIFY, 0, 0);
    ShowWindow(SW_HIDE);
}

BOOL CMenuBase::PreTranslateMessage(MSG* msg)
{
    // The tip sees the message before it is dispatched, and relaying does not consume it.
    if (m_ToolTip.GetSafeHwnd())
        m_ToolTip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// --- helpers of the concrete menus ----------------------------------------------------------

void CMenuBase::CloseOpenSubMenu()
{
    if (m_pOpenSubMenu) {
        // The sub-menu is hidden, not deleted; its item keeps the pointer and can open it again.
        if (m_pOpenSubMenu->GetSafeHwnd())
            m_pOpenSubMenu->ShowWindow(SW_HIDE);
        m_pOpenSubMenu = nullptr;
    }
    // This runs on mouse moves over ordinary items too, so the focus is taken only when it is
    // elsewhere.
    if (m_hWnd && CWnd::GetFocus() != this) {
        SetForegroundWindow();
        SetFocus();
    }
}

void CMenuBase::ShowItemToolTip(const CString& text)
{
    if (!m_ToolTip.GetSafeHwnd())
        return;
    // The remembered text survives the removal, so coming back to an item with the same tip only
    // adds the tool again.
    if (text.IsEmpty()) {
        m_ToolTip.DelTool(this, 0);
        return;
    }
    if (text != m_strLastToolTip) {
        m_ToolTip.DelTool(this, 0);
        m_ToolTip.Pop();
        m_strLastToolTip = text;
    }
    m_ToolTip.AddTool(this, text.GetString());
}

void CMenuBase::HideToolTip()
{
    if (!m_ToolTip.GetSafeHwnd())
        return;
    m_ToolTip.Pop();
    m_ToolTip.DelTool(this, 0);
}

void CMenuBase::DrawStripCell(CDC* dc, CBitmapEx& strip, int index, int cellWidth, int x, int y)
{
    // A negative index means no image, which is the default of an item. Cell 3 of a strip with
    // 16-pixel cells starts at x = 48; the index is not compared with the strip's width.
    if (!dc || index < 0 || !strip.GetSafeHandle())
        return;
    strip.DrawTransparent(dc, x, y, index * cellWidth, 0, cellWidth, strip.Height(), kMagenta);
}

void CMenuBase::DrawHotFrame(CDC* dc, const CRect& item, int left, int top, int right, int bottom)
{
    CPen pen(PS_SOLID, 1, kHotColor);
    CBrush brush;
    brush.CreateSolidBrush(kHotColor);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->RoundRect(item.left + left, item.top + top, item.right - right, item.bottom - bottom, 2, 2);
    // The old objects go back before pen and brush are destroyed, since GDI does not delete an
    // object that is still selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CMenuBase::DrawSubMenuArrow(CDC* dc, tagMenuItemBase* item)
{
    if (item->eType != eMenuItemType_SubMenu || !item->pSubMenu)
        return;
    const CRect& a = item->rcArrow;
    // The rectangle's top serves as the arrow's centre line, not its upper edge: with top 11 and
    // height 8 the corners lie at 7 and 15 and the tip at 11. Layout code has to set rcArrow
    // accordingly.
    const int half = a.Height() / 2;
    const POINT corners[3] = {{a.left, a.top - half}, {a.left, a.top + half}, {a.right, a.top}};
    const COLORREF colour = item->pSubMenu == m_pOpenSubMenu ? RGB(255, 255, 255) : RGB(0, 0, 0);
    CPen pen(PS_SOLID, 1, colour);
    CBrush brush;
    brush.CreateSolidBrush(colour);
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Polygon(corners, 3);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

void CMenuBase::SetupDC(CDC* dc, tagMenuItemBase* item, COLORREF textColor)
{
    // The font stays selected on return; it is a member of the menu, so it outlives the paint.
    dc->SelectObject(item->bBold ? &m_fontBold : &m_fontNormal);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(textColor);
}

tagMenuItemBase* CMenuBase::ItemAt(CPoint point) const
{
    for (tagMenuItemBase* item : m_ItemList)
        if (item->rcItem.PtInRect(point))
            return item;
    return nullptr;
}

void CMenuBase::MoveHot(tagMenuItemBase*& hot, tagMenuItemBase* item, bool highlight)
{
    // A null item just releases the old hot one. An item that is already hot stays hot even when
    // highlight is off.
    if (hot && hot != item) {
        hot->dwState &= ~kMenuItemHot;
        InvalidateRect(&hot->rcItem, FALSE);
        hot = nullptr;
    }
    if (item != hot && highlight) {
        hot = item;
        item->dwState |= kMenuItemHot;
        InvalidateRect(&item->rcItem, FALSE);
    }
}

void CMenuBase::HoverItem(tagMenuItemBase*& hot, tagMenuItemBase* item)
{
    // The item must not be null. A separator leaves highlight and tip alone, yet still closes an
    // open sub-menu.
    if (item->eType != eMenuItemType_Separator) {
        // A disabled sub-menu item is highlighted all the same.
        MoveHot(hot, item, item->eType == eMenuItemType_SubMenu || !(item->dwState & kMenuItemDisabled));
        ShowItemToolTip(item->strToolTip);
    }
    if (item->eType == eMenuItemType_SubMenu)
        FollowSubMenuItem(item);
    else
        CloseOpenSubMenu();
}

void CMenuBase::FollowSubMenuItem(tagMenuItemBase* item)
{
    CMenuBase* sub = item->pSubMenu;
    if (!sub) {
        CloseOpenSubMenu();
        return;
    }
    if (sub == m_pOpenSubMenu)
        return;
    CRect wr;
    GetWindowRect(&wr);
    CPoint corner(item->rcItem.right, item->rcItem.top);
    if (m_pOpenSubMenu) {
        if (m_pOpenSubMenu->GetSafeHwnd())
            m_pOpenSubMenu->ShowWindow(SW_HIDE);
        corner.y = item->rcItem.bottom;
    }
    // Open before it is shown: the focus it takes must not close this menu.
    m_pOpenSubMenu = sub;
    InvalidateRect(&item->rcItem, FALSE);
    // Item rectangles are in client coordinates, while the placement works in screen coordinates.
    ClientToScreen(&corner);
    sub->MoveSubMenuToFitPosition(corner, wr.Width());
}

void CMenuBase::LeaveMenu(tagMenuItemBase*& hot)
{
    if (!m_bTracking)
        return;
    if (hot && !m_pOpenSubMenu) {
        hot->dwState &= ~kMenuItemHot;
        InvalidateRect(&hot->rcItem, FALSE);
        hot = nullptr;
    }
    // Cleared even when the highlight stays for an open sub-menu, so that the next mouse move asks
    // for a leave message again.
    m_bTracking = FALSE;
}

void CMenuBase::SendChoice(UINT id)
{
    if (!m_bSubMenu) {
        // Posted rather than sent, because handling the choice deletes the sub-menus, and the one
        // reporting it may still be running this method.
        PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(id));
    } else if (m_hCommandWnd) {
        ::PostMessageW(m_hCommandWnd, WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(id));
        // Forgetting the parent makes the choice final: a second one, or the loss of focus that
        // follows, posts nothing more.
        m_hCommandWnd = nullptr;
    }
}

LRESULT CMenuBase::HandleNotify(WPARAM wParam, LPARAM lParam)
{
    // The id goes out as a menu command, with lParam 0. Being posted, it is handled after this
    // method has closed the menu; an id of 0 is not passed on.
    if (lParam && m_hCommandWnd)
        ::PostMessageW(m_hCommandWnd, WM_COMMAND, WPARAM(lParam), 0);
    // A choice closes everything, and so does a sub-menu's lost focus (0, 0) while the mouse is
    // outside this menu. With the mouse inside, only the sub-menu closes and this menu takes the
    // focus back.
    if (wParam == kMenuExChosen || !m_bTracking) {
        if (m_hWnd) {
            ReleaseSubMenus();
            ShowWindow(SW_HIDE);
        }
    } else if (m_hWnd) {
        CloseOpenSubMenu();
    }
    return 0;
}

void CMenuBase::ReleaseSubMenus()
{
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_SubMenu && item->pSubMenu) {
            delete item->pSubMenu;
            // The item stays in the list without its sub-menu, so FollowSubMenuItem opens nothing
            // for it until a new one is attached.
            item->pSubMenu = nullptr;
        }
    }
    m_pOpenSubMenu = nullptr;
}

HCURSOR CMenuBase::HandCursor()
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDC_VARNEX_HAND), RT_GROUP_CURSOR);
    // LoadCursorW returns a shared cursor, so callers must not destroy it.
    HCURSOR cursor = module ? ::LoadCursorW(module, MAKEINTRESOURCEW(IDC_VARNEX_HAND)) : nullptr;
    return cursor ? cursor : ::LoadCursorW(nullptr, IDC_HAND);
}

void CMenuBase::ShowButtonToolTip(const CString& rowTip, const wchar_t* text)
{
    if (!m_ToolTip.GetSafeHwnd() || rowTip.IsEmpty())
        return;
    // The row's tip is remembered, not the button's text, so moving between a row and its button
    // swaps the text without popping the tip; only another row's tip does that.
    if (rowTip != m_strLastToolTip) {
        m_ToolTip.DelTool(this, 0);
        m_ToolTip.Pop();
        m_strLastToolTip = rowTip;
    }
    m_ToolTip.AddTool(this, text);
}

void CMenuBase::DrawAllItems(CDC* dc)
{
    // The drawing methods receive the record as void*, converted from tagMenuItemBase*, so an
    // override casts back to that type before going on to its own row type.
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator)
            DrawSeparateItem(dc, item);
        else
            DrawItem(dc, item);
    }
}
