/*
 * Provides two tab strips that switch between panel windows. The first has no window: it draws
 * into a device context handed to it, learns of clicks through RelayEvent and invalidates its
 * owner's window. The second is a window with icon headers that posts WM_LMTAB_NOTIFY when a
 * header or arrow is clicked. Both keep heap-allocated page records in m_pages, and the selection
 * lives in those records. Layout stores rectangles in them for drawing and hit tests, so it has to
 * come first; PlacePanels shows the selected panel and hides the others.
 */
#include "MultiCallTabCtrl.h"

#include "SCallSessionList.h" // PlexonLoadBitmap
#include "kxhelp/paint/Painter.h"
#include "win/module.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// A caption longer than the record holds is cut to fit.
void CopyCaption(WCHAR (&dst)[128], LPCWSTR text)
{
    // The zero fill supplies the terminator: wcsncpy adds none when the text is at least as long
    // as the limit.
    std::wmemset(dst, 0, 128);
    if (!text || !*text) {
        std::wcscpy(dst, L"未命名");
        return;
    }
    std::wcsncpy(dst, text, CVLMultiCallTabCtrl::kCaptionLimit);
}

// Tries the module that holds PlexonLoadBitmap first and the MFC resource lookup second, which
// matters when another module has an icon under the same id. The result is null if neither has it.
HICON LoadOwnIcon(UINT id)
{
    const HMODULE own = vl::ModuleOfAddress(reinterpret_cast<const void*>(&PlexonLoadBitmap));
    if (HICON icon = own ? ::LoadIconW(own, MAKEINTRESOURCEW(id)) : nullptr)
        return icon;
    return ::LoadIconW(AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON), MAKEINTRESOURCEW(id));
}

// A panel is moved before it is shown, so it does not appear at its old place first, and hidden
// before it is shrunk to nothing. A handle whose window is already destroyed is skipped.
void ShowPanel(HWND panel, bool selected, const CRect& where)
{
    if (!panel || !::IsWindow(panel))
        return;
    if (selected) {
        ::MoveWindow(panel, where.left, where.top, where.Width(), where.Height(), TRUE);
        ::ShowWindow(panel, SW_SHOW);
    } else {
        ::ShowWindow(panel, SW_HIDE);
        ::MoveWindow(panel, 0, 0, 0, 0, FALSE);
    }
}

} // namespace

// ---- CVLMultiCallTabCtrl --------------------------------------------------------------------------

CVLMultiCallTabCtrl::CVLMultiCallTabCtrl()
{
    PlexonLoadBitmap(m_bmpTab, 1009);
    LOGFONTW lf{};
    // A positive height asks GDI for a cell height of 12; a negative one would mean character
    // height.
    lf.lfHeight = 12;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wcscpy(lf.lfFaceName, L"宋体");
    m_font.CreateFontIndirect(&lf);
}

CVLMultiCallTabCtrl::~CVLMultiCallTabCtrl()
{
    for (auto* page : m_pages)
        delete page;
}

// Appends the page and returns its position. The state is taken as given: passing kSelected does
// not clear a page already selected, and GetCurSel then reports the lower index. The panel is not
// shown or hidden until the next PlacePanels.
int CVLMultiCallTabCtrl::InsertItem(LPCWSTR caption, DWORD ownerValue, UINT state, HWND panel)
{
    auto* page = new tagVLMultiCallTabItem;
    page->nIndex = int(m_pages.size());
    page->uState = state;
    page->dwOwnerValue = ownerValue;
    page->hPanel = panel;
    CopyCaption(page->szCaption, caption);
    m_pages.push_back(page);
    Layout();
    return page->nIndex;
}

// Takes the caption, owner value, state and panel from the record; its index and rectangles are
// ignored, since the other overload works them out.
int CVLMultiCallTabCtrl::InsertItem(const tagVLMultiCallTabItem* item)
{
    if (!item)
        return -1;
    // The record's caption may lack its terminator: read no further than the field.
    WCHAR caption[128]{};
    std::wcsncpy(caption, item->szCaption, kCaptionLimit);
    return InsertItem(caption, item->dwOwnerValue, item->uState, item->hPanel);
}

BOOL CVLMultiCallTabCtrl::DeleteItem(int index)
{
    if (index < 0 || index >= int(m_pages.size()))
        return FALSE;
    delete m_pages[size_t(index)];
    m_pages.erase(m_pages.begin() + index);
    return TRUE;
}

BOOL CVLMultiCallTabCtrl::DeleteAllItems()
{
    for (auto* page : m_pages)
        delete page;
    m_pages.clear();
    return TRUE;
}

BOOL CVLMultiCallTabCtrl::GetItem(int index, tagVLMultiCallTabItem* item) const
{
    if (!item || index < 0 || index >= int(m_pages.size()))
        return FALSE;
    *item = *m_pages[size_t(index)];
    return TRUE;
}

// Replaces the whole record, including nIndex and the rectangles that Layout and DrawTab use, so
// start from a copy filled by GetItem. Nothing is laid out or repainted here.
BOOL CVLMultiCallTabCtrl::SetItem(int index, const tagVLMultiCallTabItem* item)
{
    if (!item || index < 0 || index >= int(m_pages.size()))
        return FALSE;
    *m_pages[size_t(index)] = *item;
    // DrawTab passes the caption to DrawText with length -1, which reads up to the terminator, so
    // one is forced in.
    m_pages[size_t(index)]->szCaption[kCaptionLimit] = 0;
    return TRUE;
}

// Compares the whole state with kSelected instead of testing a bit, so a state with extra bits
// does not count. Returns the first match, or -1 if there is none.
int CVLMultiCallTabCtrl::GetCurSel() const
{
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i]->uState == kSelected)
            return int(i);
    return -1;
}

int CVLMultiCallTabCtrl::SetCurSel(int index)
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        tagVLMultiCallTabItem* page = m_pages[i];
        if (int(i) == index) {
            page->uState = kSelected;
            Repaint(page->rcItem);
            return index;
        }
        if (page->uState == kSelected) {
            page->uState = 0;
            Repaint(page->rcItem);
        }
    }
    return -1;
}

BOOL CVLMultiCallTabCtrl::AttachItemPanel(int index, HWND panel)
{
    if (index < 0 || index >= int(m_pages.size()))
        return FALSE;
    m_pages[size_t(index)]->hPanel = panel;
    PlacePanels();
    return TRUE;
}

void CVLMultiCallTabCtrl::Move(const CRect& area)
{
    if (area == m_rcArea)
        return;
    m_rcArea = area;
    if (area.IsRectEmpty())
        m_rcArea.SetRectEmpty();
    else
        Layout();
    PlacePanels();
}

BOOL CVLMultiCallTabCtrl::SetItemText(int index, LPCWSTR text)
{
    if (index < 0 || index >= int(m_pages.size()))
        return FALSE;
    CopyCaption(m_pages[size_t(index)]->szCaption, text);
    Repaint(m_pages[size_t(index)]->rcText);
    return TRUE;
}

// The tabs are laid out with the new metrics, but the panels are not moved and the owner is not
// invalidated.
void CVLMultiCallTabCtrl::SetPageProperty(int stripHeight, int tabWidth, int tabHeight, int leftMargin,
                                          int rightMargin, int gap)
{
    m_nStripHeight = stripHeight;
    m_nTabWidth = tabWidth;
    m_nTabHeight = tabHeight;
    m_nLeftMargin = leftMargin;
    m_nRightMargin = rightMargin;
    m_nGap = gap;
    Layout();
}

BOOL CVLMultiCallTabCtrl::SetPageBkgndImage(UINT bitmapId)
{
    return PlexonLoadBitmap(m_bmpTab, bitmapId);
}

BOOL CVLMultiCallTabCtrl::SetPageBkgndImage(LPCWSTR path)
{
    return path && m_bmpTab.LoadBitmapEx(path);
}

// Lines the tabs up along the bottom of the strip. With a strip starting at 10, tab width 80 and
// gap 2, they start at 10, 92 and 174. Pages before m_nFirstVisible are passed over and keep the
// rectangle they had.
void CVLMultiCallTabCtrl::Layout()
{
    const CRect& a = m_rcArea;
    m_rcStrip.SetRect(a.left + m_nLeftMargin, a.top, a.right - m_nRightMargin, a.top + m_nStripHeight);
    m_rcClient.SetRect(a.left, a.top + m_nStripHeight, a.right, a.bottom);
    // One past the last index, which DrawTab reads as no upper limit; it is replaced only if the
    // strip runs out of room.
    m_nLastVisible = int(m_pages.size());
    int x = m_rcStrip.left;
    for (tagVLMultiCallTabItem* page : m_pages) {
        if (page->nIndex < m_nFirstVisible)
            continue;
        // The test looks at where the tab starts. With the strip's right edge at 200 and gap 2, a
        // start of 198 is accepted and 199 ends the loop; if that was page 3, m_nLastVisible
        // becomes 2.
        if (m_rcStrip.right < x + m_nGap) {
            m_nLastVisible = std::max(0, page->nIndex - 1);
            break;
        }
        page->rcItem = CRect(x, m_rcStrip.bottom - m_nTabHeight, x + m_nTabWidth, m_rcStrip.bottom);
        page->rcText = page->rcItem;
        // The same 5 pixels as the end caps in DrawTab, so the caption stays on the stretched
        // middle part.
        page->rcText.left += 5;
        page->rcText.right -= 5;
        x += m_nTabWidth + m_nGap;
    }
}

void CVLMultiCallTabCtrl::PlacePanels()
{
    for (tagVLMultiCallTabItem* page : m_pages)
        ShowPanel(page->hPanel, page->uState == kSelected, m_rcClient);
}

// The tab rectangles are in the owner's client coordinates, so they can be passed on unchanged.
void CVLMultiCallTabCtrl::Repaint(const RECT& rect)
{
    if (m_hOwner && ::IsWindow(m_hOwner))
        ::InvalidateRect(m_hOwner, &rect, FALSE);
}

// Takes the messages the owner forwards. A switch made by a click is not announced, so the owner
// has to look at GetCurSel to learn of it.
void CVLMultiCallTabCtrl::RelayEvent(const MSG* msg)
{
    if (!msg)
        return;
    // Works from the stored area, not from the size in the message; a new area has to come through
    // Move.
    if (msg->message == WM_SIZE) {
        Layout();
        return;
    }
    if (msg->message != WM_LBUTTONDOWN || m_pages.empty())
        return;
    POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
    // A message sent to another window carries that window's coordinates and must be converted
    // before the hit test.
    if (msg->hwnd && m_hOwner && msg->hwnd != m_hOwner)
        ::MapWindowPoints(msg->hwnd, m_hOwner, &pt, 1);
    const int sel = GetCurSel();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        tagVLMultiCallTabItem* page = m_pages[i];
        if (int(i) == sel || !::PtInRect(&page->rcItem, pt))
            continue;
        // The old tab must be cleared before the new one is marked. Going from tab 2 to tab 0 the
        // other way round, GetCurSel would find tab 0 first, so the new selection would be wiped
        // and tab 2 would stay set.
        if (const int cur = GetCurSel(); cur >= 0) {
            m_pages[size_t(cur)]->uState = 0;
            Repaint(m_pages[size_t(cur)]->rcItem);
        }
        page->uState = kSelected;
        Repaint(page->rcItem);
        PlacePanels();
    }
}

void CVLMultiCallTabCtrl::DrawTab(CDC* dc)
{
    if (!dc)
        return;
    const int w = m_bmpTab.Width(), h = m_bmpTab.Height();
    CFont* oldFont = dc->SelectObject(&m_font);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(RGB(242, 127, 3));
    for (tagVLMultiCallTabItem* page : m_pages) {
        if (page->nIndex < m_nFirstVisible || page->nIndex > m_nLastVisible)
            continue;
        const CRect r(page->rcItem);
        // Two 5-pixel caps need more than 10 pixels in both bitmap and tab, or no middle is left.
        // With a bitmap 30 wide and a tab 80 wide, the 20 columns from 5 on are stretched over 70
        // pixels.
        if (m_bmpTab.GetSafeHandle() && w > 10 && r.Width() > 10) {
            m_bmpTab.DrawTransparent(dc, r.left, r.top, 0, 0, 5, std::min(h, r.Height()), kKey);
            m_bmpTab.DrawTransparent(dc, r.right - 5, r.top, w - 5, 0, 5, std::min(h, r.Height()), kKey);
            CRect mid(r.left + 5, r.top, r.right - 5, r.bottom);
            CRect src(5, 0, w - 5, h);
            m_bmpTab.DrawStrtchBkgnd(dc, mid, src);
        }
        CRect text(page->rcText);
        dc->DrawText(page->szCaption, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
    CPainter::PaintGradiantRect(dc, m_rcClient, RGB(226, 240, 248), RGB(213, 231, 241), FALSE, TRUE);
    if (const int sel = GetCurSel(); sel >= 0) {
        const CRect tab(m_pages[size_t(sel)]->rcItem);
        CPen pen(PS_SOLID, 1, RGB(91, 125, 151));
        CPen* oldPen = dc->SelectObject(&pen);
        // The last row above the client area. The line is drawn in two parts that stop at the
        // selected tab, so the tab looks open towards its page.
        const int y = m_rcClient.top - 1;
        dc->MoveTo(m_rcClient.left, y);
        dc->LineTo(tab.left, y);
        dc->MoveTo(tab.right, y);
        dc->LineTo(m_rcClient.right, y);
        dc->SelectObject(oldPen);
    }
}

// ---- CMulitCallLMTabCtrl ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMulitCallLMTabCtrl, CWnd)

BEGIN_MESSAGE_MAP(CMulitCallLMTabCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMulitCallLMTabCtrl::CMulitCallLMTabCtrl() = default;

CMulitCallLMTabCtrl::~CMulitCallLMTabCtrl()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    // Has to happen here, while the object is still of this class, so that OnDestroy is reached
    // through its message map.
    if (GetSafeHwnd())
        DestroyWindow();
    // Serves a control whose window was never created; after OnDestroy the list is already empty.
    FreePages();
}

BOOL CMulitCallLMTabCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CreateEx(0, AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW), L"", style, rect, parent, id);
}

void CMulitCallLMTabCtrl::FreePages()
{
    for (auto* page : m_pages) {
        if (page->hIcon1)
            ::DestroyIcon(page->hIcon1);
        if (page->hIcon2)
            ::DestroyIcon(page->hIcon2);
        delete page;
    }
    m_pages.clear();
}

void CMulitCallLMTabCtrl::OnDestroy()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    FreePages();
    CWnd::OnDestroy();
}

tagMultiCallLMTabPageItem* CMulitCallLMTabCtrl::GetPage(int i) const
{
    return i >= 0 && i < int(m_pages.size()) ? m_pages[size_t(i)] : nullptr;
}

// If a page that is not excluded already has the key, it stays as it is and the new caption, flags
// and arrow are ignored, still with TRUE. An excluded page does not block its key, so a key can
// occur twice.
BOOL CMulitCallLMTabCtrl::AddPage(UINT key, UINT flags, LPCWSTR caption, BOOL arrow)
{
    for (auto* page : m_pages)
        if (page->uKey == key && !(page->uFlags & eLMTabExcluded))
            return TRUE;
    auto* page = new tagMultiCallLMTabPageItem;
    page->strCaption = caption ? caption : L"";
    page->uKey = key;
    page->uFlags = flags | eLMTabMade;
    page->bArrow = arrow;
    UINT first = 0, second = 0;
    // OnPaint uses the first icon for the normal look and the second for a selected or hovered
    // header. Pages with other keys get no icons.
    if (key == 1) {
        first = 1030;
        second = 1029;
    } else if (key == 2 || key == 3) {
        first = 1028;
        second = 1027;
    }
    if (first) {
        if ((page->hIcon1 = LoadOwnIcon(first)) != nullptr)
            page->cxIcon1 = page->cyIcon1 = 24;
        if ((page->hIcon2 = LoadOwnIcon(second)) != nullptr)
            page->cxIcon2 = page->cyIcon2 = 24;
    }
    m_pages.push_back(page);
    // Zero sizes do no harm to the layout, because LayoutHeaders asks the window for its client
    // area.
    if (GetSafeHwnd())
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    return TRUE;
}

// Unlike a click, this posts no notice. A key that no page has clears the selection of the pages
// that are not excluded.
void CMulitCallLMTabCtrl::SelPage(UINT key)
{
    for (auto* page : m_pages) {
        if (page->uFlags & eLMTabExcluded)
            continue;
        const UINT before = page->uFlags;
        if (page->uKey == key)
            page->uFlags |= eLMTabSelected;
        else
            page->uFlags &= ~UINT(eLMTabSelected);
        if (before != page->uFlags)
            RepaintHeader(*page, TRUE);
    }
    PlacePanels();
}

UINT CMulitCallLMTabCtrl::GetSelPage() const
{
    for (auto* page : m_pages)
        if (page->uFlags & eLMTabSelected)
            return page->uKey;
    return 0;
}

BOOL CMulitCallLMTabCtrl::AttachItemPanel(UINT key, HWND panel)
{
    if (tagMultiCallLMTabPageItem* page = FindPageByType(key))
        page->hPanel = panel;
    PlacePanels();
    return TRUE;
}

// Lets go of the pressed arrow. Until eLMTabArrowDown is cleared, OnMouseMove leaves the hover
// looks as they are, so the owner has to call this once it is done with the arrow's menu.
void CMulitCallLMTabCtrl::ResetMenuItemState()
{
    for (auto* page : m_pages) {
        const UINT before = page->uFlags;
        if (page->uFlags & eLMTabSelected) {
            if (page->uFlags & eLMTabArrowDown)
                page->uFlags &= ~UINT(eLMTabArrowDown | eLMTabFlag20);
        } else {
            page->uFlags &= ~UINT(eLMTabHover);
        }
        if (before != page->uFlags)
            RepaintHeader(*page);
    }
}

// Changes the order, not the selection: with key 3, pages 1, 2, 3 become 3, 1, 2.
void CMulitCallLMTabCtrl::SetCurrentFirstPage(UINT key)
{
    auto it = std::find_if(m_pages.begin(), m_pages.end(), [key](auto* p) { return p->uKey == key; });
    if (it == m_pages.end() || it == m_pages.begin())
        return;
    tagMultiCallLMTabPageItem* page = *it;
    m_pages.erase(it);
    m_pages.insert(m_pages.begin(), page);
    if (GetSafeHwnd()) {
        // Windows delivers WM_PAINT only when no posted messages are waiting, so the headers get
        // their new places before they are painted.
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
        Invalidate(FALSE);
    }
}

tagMultiCallLMTabPageItem* CMulitCallLMTabCtrl::FindPageByType(UINT key) const
{
    for (auto* page : m_pages)
        if (page->uKey == key)
            return page;
    return nullptr;
}

tagMultiCallLMTabPageItem* CMulitCallLMTabCtrl::FindPageByState(UINT mask) const
{
    for (auto* page : m_pages)
        if (page->uFlags & mask)
            return page;
    return nullptr;
}

void CMulitCallLMTabCtrl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    LayoutHeaders();
    PlacePanels();
}

void CMulitCallLMTabCtrl::LayoutHeaders()
{
    if (!GetSafeHwnd())
        return;
    CRect c;
    CWnd::GetClientRect(&c);
    m_rcHeader.SetRect(c.left, c.top, c.right, c.top + kHeaderHeight);
    // One row is left free below the headers; OnPaint draws the line under the tabs there.
    m_rcPanel.SetRect(c.left, c.top + kHeaderHeight + 1, c.right, c.bottom);
    const int n = int(m_pages.size());
    if (n == 0)
        return;
    const int w = c.Width() / n;
    for (int i = 0; i < n; ++i) {
        tagMultiCallLMTabPageItem* page = m_pages[size_t(i)];
        // The last header takes the remainder of the division: 200 pixels for three pages give 0
        // to 66, 66 to 132 and 132 to 200.
        const int right = i == n - 1 ? c.right : c.left + (i + 1) * w;
        page->rcHeader.SetRect(c.left + i * w, c.top, right, c.top + kHeaderHeight);
        // The arrow zone takes about two fifths of the header at its right end; for w = 66 it is 2
        // * 13 = 26 pixels wide.
        page->rcArrow.SetRect(right - 2 * (w / 5), c.top + 2, right, c.top + kHeaderHeight);
        if (page->hIcon1) {
            const int x = page->rcHeader.left + (page->rcHeader.Width() - page->cxIcon1) / 2;
            const int y = c.top + 2 + (kHeaderHeight - page->cyIcon1) / 2;
            page->rcIcon.SetRect(x, y, x + page->cxIcon1, y + page->cyIcon1);
        } else {
            const int x = page->rcHeader.left + (w - 16) / 2;
            page->rcIcon.SetRect(x, c.top + 11, x + 16, c.top + 27);
        }
    }
}

void CMulitCallLMTabCtrl::PlacePanels()
{
    for (auto* page : m_pages)
        ShowPanel(page->hPanel, (page->uFlags & eLMTabSelected) != 0, m_rcPanel);
}

void CMulitCallLMTabCtrl::RepaintHeader(const tagMultiCallLMTabPageItem& page, BOOL erase)
{
    if (!GetSafeHwnd())
        return;
    CRect r(page.rcHeader);
    r.bottom += 2;
    InvalidateRect(&r, erase);
}

// The notice is posted, so a receiver on this thread handles it after the click handler has
// finished. It carries the page record itself, which this control still owns and which is valid
// only as long as the page exists.
void CMulitCallLMTabCtrl::Post(WPARAM code, tagMultiCallLMTabPageItem* page)
{
    if (m_hNotify && ::IsWindow(m_hNotify))
        ::PostMessageW(m_hNotify, WM_LMTAB_NOTIFY, code, reinterpret_cast<LPARAM>(page));
}

void CMulitCallLMTabCtrl::DrawArrow(CDC* dc, const tagMultiCallLMTabPageItem& page)
{
    const CRect& a = page.rcArrow;
    int x = a.left + (a.Width() - 7) / 2, y = a.top + (a.Height() - 4) / 2;
    if (page.uFlags & eLMTabArrowDown) {
        x += 2;
        y += 2;
    }
    // Each row is two pixels shorter and starts one pixel further right, which gives a centred
    // triangle pointing down.
    static const int widths[] = {7, 5, 3, 1};
    for (int i = 0; i < 4; ++i)
        dc->FillSolidRect(x + i, y + i, widths[i], 1, RGB(25, 85, 95));
}

void CMulitCallLMTabCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect c;
    CWnd::GetClientRect(&c);
    CMemDC mem(&paint, c);
    mem.FillSolidRect(&c, m_crBkgnd);
    // Drawn before the headers, so that the selected header's box covers its part of the line and
    // joins the panel.
    if (auto* sel = FindPageByState(eLMTabSelected))
        mem.FillSolidRect(c.left, sel->rcHeader.bottom, c.Width(), 1, RGB(103, 201, 245));
    for (auto* page : m_pages) {
        const bool selected = (page->uFlags & eLMTabSelected) != 0;
        const bool hover = (page->uFlags & eLMTabHover) != 0;
        const CRect& h = page->rcHeader;
        if (selected || hover) {
            CPen pen(PS_SOLID, 1, RGB(103, 201, 245));
            CBrush brush(RGB(199, 239, 253));
            CPen* op = mem.SelectObject(&pen);
            CBrush* ob = mem.SelectObject(&brush);
            mem.RoundRect(h.left + 5, h.top + 2, h.right - 5, h.bottom + 3, 5, 5);
            mem.SelectObject(op);
            mem.SelectObject(ob);
        } else {
            mem.FillSolidRect(&h, m_crBkgnd);
        }
        if (selected && page->bArrow)
            DrawArrow(&mem, *page);
        const bool second = selected || hover;
        HICON icon = second ? page->hIcon2 : page->hIcon1;
        const int cx = second ? page->cxIcon2 : page->cxIcon1, cy = second ? page->cyIcon2 : page->cyIcon1;
        if (icon)
            ::DrawIconEx(mem.GetSafeHdc(), page->rcIcon.left, page->rcIcon.top, icon, cx, cy, 0, nullptr, DI_NORMAL);
    }
    // Comes last because the header boxes reach below the headers; this fill covers their bottom
    // edge.
    mem.FillSolidRect(&m_rcPanel, RGB(255, 255, 255));
}

void CMulitCallLMTabCtrl::OnMouseMove(UINT flags, CPoint point)
{
    // Leave tracking ends once WM_MOUSELEAVE has been sent. A non-null m_pTrack means it is armed;
    // OnMouseLeave clears it so that the next move arms it again.
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), 0};
        ::TrackMouseEvent(m_pTrack);
    }
    // While the arrow's menu is open the headers keep their looks.
    if (FindPageByState(eLMTabArrowDown))
        return;
    for (auto* page : m_pages) {
        if (page->uFlags & eLMTabExcluded)
            continue;
        const UINT before = page->uFlags;
        if (page->rcHeader.PtInRect(point))
            page->uFlags |= eLMTabHover;
        else
            page->uFlags &= ~UINT(eLMTabHover);
        if (before != page->uFlags)
            RepaintHeader(*page);
    }
    CWnd::OnMouseMove(flags, point);
}

void CMulitCallLMTabCtrl::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    for (auto* page : m_pages) {
        const UINT before = page->uFlags;
        if (page->uFlags & eLMTabSelected)
            page->uFlags &= ~UINT(eLMTabFlag20 | eLMTabHover);
        else
            page->uFlags &= ~UINT(eLMTabHover);
        if (before != page->uFlags)
            RepaintHeader(*page);
    }
}

void CMulitCallLMTabCtrl::OnLButtonDown(UINT flags, CPoint point)
{
    // Checked before anything is changed, so that a click on an excluded header leaves the
    // selection as it is.
    for (auto* page : m_pages)
        if ((page->uFlags & eLMTabExcluded) && page->rcHeader.PtInRect(point)) {
            CWnd::OnLButtonDown(flags, point);
            return;
        }
    // One pass clears the old page and marks the new one, whichever comes first. Clicking page 0
    // while page 2 is selected marks 0, then clears 2 when the loop gets there.
    for (auto* page : m_pages) {
        if (page->uFlags & eLMTabExcluded)
            continue;
        const bool inHeader = page->rcHeader.PtInRect(point) != FALSE;
        if (page->uFlags & eLMTabSelected) {
            if (!inHeader) {
                // Overwriting the whole flag word also drops hover and a pressed arrow, so
                // OnMouseMove can update the hover looks again.
                page->uFlags = eLMTabMade;
                RepaintHeader(*page);
            } else if (page->rcArrow.PtInRect(point)) {
                // The arrow keeps its pressed look even when it opens nothing, until the
                // owner resets it or another page is clicked.
                page->uFlags = (page->uFlags | eLMTabArrowDown) & ~UINT(eLMTabFlag10 | eLMTabFlag20);
                RepaintHeader(*page);
                if (page->bArrow)
                    Post(1, page);
            } else {
                // A click on the header already selected is reported too, with the same code 0 as
                // a new selection; code 1 is for the arrow.
                Post(0, page);
            }
        } else if (inHeader) {
            page->uFlags = eLMTabSelected;
            RepaintHeader(*page);
            Post(0, page);
        }
    }
    PlacePanels();
    CWnd::OnLButtonDown(flags, point);
}
