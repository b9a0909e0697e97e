/*
 * Draws a row of page buttons and turns clicks on them into notices posted to an owner window.
 * AddPage and SetCurrentFirstPage change the list and post WM_SIZE, whose handler gives the pages
 * their rectangles; painting and hit testing read those rectangles. The mouse handlers, the
 * selection methods and DrawPage share the state flags of each page, so a handler that changes
 * flags also invalidates the page. Notices carry raw page pointers, so queued ones are withdrawn
 * before the pages are freed when the window goes.
 */
#include "HMenuPageControl.h"
#include "ControlFrame.h"

#include "StaticEx.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CHMenuPageControl, CWnd)

BEGIN_MESSAGE_MAP(CHMenuPageControl, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kBarFill = RGB(159, 225, 255);
constexpr COLORREF kPlateFill = RGB(199, 239, 253);
constexpr COLORREF kArrowColour = RGB(25, 85, 95);

} // namespace

CHMenuPageControl::CHMenuPageControl() = default;

CHMenuPageControl::~CHMenuPageControl()
{
    delete m_pTrack;
}

// The cast holds only for a record of this control's own type, so any other type gives null.
// Callers treat null as "no skin": smaller icon boxes and no icons.
tagHMenuPageControlResource* CHMenuPageControl::Record() const
{
    return m_nResourceType == eSRT_HMenuPageControl ? static_cast<tagHMenuPageControlResource*>(m_pResource)
                                                     : nullptr;
}

void CHMenuPageControl::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CWnd::PreSubclassWindow();
}

int CHMenuPageControl::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

// The notices have to be dropped while m_pages is still filled, because they are recognised by the
// addresses of its pages. Setting m_pTrack to null keeps the destructor from freeing it a second
// time.
void CHMenuPageControl::PostNcDestroy()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    DropPendingNotices();
    m_pages.clear();
    CWnd::PostNcDestroy();
}

BOOL CHMenuPageControl::PreTranslateMessage(MSG* msg)
{
    // The tip window learns of the mouse only through messages passed on here; it does not exist
    // until OnMouseMove first needs it.
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CWnd::PreTranslateMessage(msg);
}

// The pointer stays good when the bar is reordered, since that moves the owning pointers and not
// the pages themselves.
tagHMenuPageControlPage* CHMenuPageControl::FindPageByType(DWORD type) const
{
    for (const auto& page : m_pages)
        if (page->dwType == type)
            return page.get();
    return nullptr;
}

tagHMenuPageControlPage* CHMenuPageControl::FindPageByState(DWORD mask) const
{
    for (const auto& page : m_pages)
        if (page->dwState & mask)
            return page.get();
    return nullptr;
}

void CHMenuPageControl::InvalidatePage(const tagHMenuPageControlPage* page)
{
    if (!m_hWnd || !page)
        return;
    CRect rc = page->rcPage;
    // The plate in DrawPage reaches below rcPage, so the strip under the page has to be repainted
    // with it.
    rc.bottom += 2;
    InvalidateRect(&rc, TRUE);
}

// A notice still queued names a page that goes with the bar: it is taken back before the
// pages are freed (another bar's notices to the same owner are queued again).
void CHMenuPageControl::DropPendingNotices()
{
    if (!::IsWindow(m_hNotifyWnd))
        return;
    // Foreign notices are collected first and posted again after the loop, in their old order.
    // Posting them inside the loop would let PeekMessage find them again without end.
    std::vector<MSG> others;
    MSG msg;
    while (::PeekMessageW(&msg, m_hNotifyWnd, WM_HMENUPAGE_NOTIFY, WM_HMENUPAGE_NOTIFY, PM_REMOVE)) {
        const bool ours = std::any_of(m_pages.begin(), m_pages.end(),
            [&](const auto& page) { return reinterpret_cast<LPARAM>(page.get()) == msg.lParam; });
        if (!ours)
            others.push_back(msg);
    }
    for (const MSG& m : others)
        ::PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
}

// Posted rather than sent, so the owner acts after the mouse handler has returned and cannot
// change the page list in the middle of its loop.
void CHMenuPageControl::PostNotify(WPARAM code, tagHMenuPageControlPage* page)
{
    ::PostMessageW(m_hNotifyWnd, WM_HMENUPAGE_NOTIFY, code, reinterpret_cast<LPARAM>(page));
}

BOOL CHMenuPageControl::AddPage(DWORD type, DWORD state, CString caption, int hasMenu)
{
    if (FindPageByType(type))
        return TRUE;
    auto page = std::make_unique<tagHMenuPageControlPage>();
    page->strCaption = caption;
    page->dwType = type;
    page->dwState = state | eHMPageNormal;
    page->bHasMenu = hasMenu;
    m_pages.push_back(std::move(page));
    // The zero sizes do no harm, as the layout reads the client area itself. Without a window
    // there is nothing to lay out yet.
    if (m_hWnd)
        PostMessage(WM_SIZE, 0, 0);
    return TRUE;
}

// Selects one page and clears the others without posting a notice. A type that is not in the bar
// leaves no page selected, and GetPage then returns 0.
void CHMenuPageControl::SelPage(DWORD type)
{
    for (auto& page : m_pages) {
        if (page->dwType == type) {
            if (!(page->dwState & eHMPageSelected)) {
                page->dwState |= eHMPageSelected;
                InvalidatePage(page.get());
            }
        } else if (page->dwState & eHMPageSelected) {
            page->dwState &= ~DWORD(eHMPageSelected);
            InvalidatePage(page.get());
        }
    }
}

int CHMenuPageControl::GetPage() const
{
    const tagHMenuPageControlPage* page = FindPageByState(eHMPageSelected);
    return page ? int(page->dwType) : 0;
}

// Ends the pressed look of the selected page's arrow and the hover look of the other pages. Until
// the pressed flag is gone, OnMouseMove does not update any hover state.
void CHMenuPageControl::ResetMenuItemState()
{
    for (auto& page : m_pages) {
        if (page->dwState & eHMPageSelected) {
            if (page->dwState & eHMPageArrowPressed) {
                page->dwState &= ~DWORD(eHMPage20 | eHMPageArrowPressed);
                InvalidatePage(page.get());
            }
        } else if (page->dwState & eHMPageHover) {
            page->dwState &= ~DWORD(eHMPageHover);
            InvalidatePage(page.get());
        }
    }
}

void CHMenuPageControl::SetCurrentFirstPage(DWORD type)
{
    if (m_pages.empty() || m_pages.front()->dwType == type)
        return;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i]->dwType != type)
            continue;
        // Taken out before the erase, which would otherwise destroy the page. The others keep
        // their order: types 1, 2, 3 with 3 requested become 3, 1, 2.
        auto page = std::move(m_pages[i]);
        m_pages.erase(m_pages.begin() + long(i));
        m_pages.insert(m_pages.begin(), std::move(page));
        break;
    }
    if (m_hWnd) {
        PostMessage(WM_SIZE, 0, 0);
        Invalidate(FALSE);
    }
}

void CHMenuPageControl::ReConfigureAllItem()
{
    if (!m_hWnd || m_pages.empty())
        return;
    CRect area;
    GetClientRect(&area);
    // Leaves the bottom pixel row out of the pages; OnPaint shows the background colour there.
    area.bottom -= 1;
    const int n = int(m_pages.size());
    // Whole-number division leaves a remainder, which the last page takes. A width of 200 with
    // three pages gives w = 66: the pages start at 0, 66 and 132, and the last one is 68 wide. Its
    // arrow area is 2 * (66 / 5) = 26 wide.
    const int w = area.Width() / n;
    const int a = w / 5;
    const int s = Record() ? 24 : 16;
    for (int i = 0; i < n; ++i) {
        tagHMenuPageControlPage& page = *m_pages[size_t(i)];
        const int left = area.left + w * i;
        page.rcPage = CRect(left, area.top, i == n - 1 ? area.right : left + w, area.bottom);
        page.rcArrow = CRect(page.rcPage.right - 2 * a, area.top + 2, page.rcPage.right, area.bottom);
        const int x = page.rcPage.left + (page.rcPage.Width() - s) / 2;
        const int y = page.rcPage.top + (page.rcPage.Height() - s) / 2 + 2;
        page.rcIcon = CRect(x, y, x + s, y + s);
    }
}

void CHMenuPageControl::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ReConfigureAllItem();
}

void CHMenuPageControl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, m_crBkgnd);
    CRect inner = rc;
    inner.bottom -= 1;
    mem.FillSolidRect(&inner, kBarFill);
    for (auto& page : m_pages)
        DrawPage(&mem, page.get());
}

void CHMenuPageControl::DrawArrow(CDC* dc, CRect rect, int look)
{
    // The pressed arrow moves 2 pixels right and down; the other looks are drawn alike.
    if (look == eArrowDownPlatePressed)
        rect.OffsetRect(2, 2);
    CStaticEx::DrawArrow(dc, rect, eArrowDown, kArrowColour, m_nArrowRowLen);
}

void CHMenuPageControl::DrawPage(CDC* dc, tagHMenuPageControlPage* page)
{
    if (!dc || !page)
        return;
    // Without a record, or for a page type outside the three cases, both icon pointers stay null
    // and the icon step draws nothing.
    tagHMenuPageControlResource* record = Record();
    const bool skinImage = record && record->ItemBkImageInUse.GetSafeHandle();
    CIconEx* normal = nullptr;
    CIconEx* highlighted = nullptr;
    if (record) {
        switch (page->dwType) {
        case eHMPagePersonal:
            normal = &record->PersonalLinkManIconNormal;
            highlighted = &record->PersonalLinkManIconDown;
            break;
        case eHMPageEnterprise:
            normal = &record->EnterpriseLinkManIconNormal;
            highlighted = &record->EnterpriseLinkManIconDown;
            break;
        case eHMPageRecent:
            normal = &record->RecentlyLinkManIconNormal;
            highlighted = &record->RecentlyLinkManIconDown;
            break;
        default:
            break;
        }
    }
    auto plate = [&] {
        CRect r = page->rcPage;
        r.left += 5;
        r.right -= 5;
        r.top += 2;
        // Pushes the lower edge out of view: in a client area 40 high, rcPage ends at 39 and the
        // plate at 42, so its bottom line is cut off and the plate seems to stand on the bar's
        // edge.
        r.bottom += 3;
        CPen pen(PS_SOLID, 1, RGB(103, 201, 245));
        CBrush brush(kPlateFill);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        dc->RoundRect(r.left, r.top, r.right, r.bottom, 5, 5);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
    };
    auto icon = [&](CIconEx* which) {
        if (which && which->GetSafeHandle())
            which->DrawPosIcon(dc, page->rcIcon.left, page->rcIcon.top);
    };
    // Selection wins over hover. With a background image in the record, a selected page gets
    // neither plate nor arrow, just its highlighted icon.
    if (page->dwState & eHMPageSelected) {
        if (!skinImage) {
            plate();
            if (page->bHasMenu) {
                const int look = (page->dwState & eHMPageArrowPressed) ? eArrowDownPlatePressed
                                 : (page->dwState & eHMPageHover)      ? eArrowDownPlate
                                                                       : eArrowDown;
                DrawArrow(dc, page->rcArrow, look);
            }
        }
        icon(highlighted);
    } else if (page->dwState & eHMPageHover) {
        plate();
        if (normal && normal->GetSafeHandle())
            icon(highlighted);
    } else {
        if (!skinImage)
            dc->FillSolidRect(&page->rcPage, kBarFill);
        icon(normal);
    }
}

void CHMenuPageControl::OnMouseMove(UINT flags, CPoint point)
{
    // A leave message comes once per request, so m_pTrack marks a request as pending until
    // OnMouseLeave frees it.
    if (!m_pTrack) {
        m_pTrack = TrackMouseLeave(m_hWnd);
    }
    // While an arrow is pressed the hover flags stay frozen, so moving the mouse towards the page
    // menu does not light up other pages.
    if (!FindPageByState(eHMPageArrowPressed)) {
        tagHMenuPageControlPage* entered = nullptr;
        for (auto& page : m_pages) {
            const bool under = page->rcPage.PtInRect(point) != FALSE;
            if (under && !(page->dwState & eHMPageHover)) {
                page->dwState |= eHMPageHover;
                InvalidatePage(page.get());
                entered = page.get();
            } else if (!under && (page->dwState & eHMPageHover)) {
                page->dwState &= ~DWORD(eHMPageHover);
                InvalidatePage(page.get());
            }
        }
        if (m_bToolTipEnabled && entered) {
            if (!m_tip.GetSafeHwnd()) {
                EnableToolTips(TRUE);
                m_tip.Create(this);
                m_tip.Activate(TRUE);
            }
            // The bar is a single tool for the tip window, so its text is replaced each time the
            // mouse enters another page.
            m_tip.DelTool(this);
            m_tip.AddTool(this, entered->strCaption.GetString());
        }
    }
    CWnd::OnMouseMove(flags, point);
}

void CHMenuPageControl::OnLButtonDown(UINT flags, CPoint point)
{
    // Every page is visited, because one click can clear the old selection and set the new one.
    // Going from the first page to the second leaves states 0x1 and 0x4 and posts one Chosen
    // notice for the second. Clicking the selected page outside its arrow posts Chosen again.
    for (auto& owned : m_pages) {
        tagHMenuPageControlPage* page = owned.get();
        const bool onPage = page->rcPage.PtInRect(point) != FALSE;
        if (page->dwState & eHMPageSelected) {
            if (!onPage) {
                page->dwState = eHMPageNormal;
                InvalidatePage(page);
            } else if (page->rcArrow.PtInRect(point)) {
                page->dwState &= ~DWORD(eHMPage10 | eHMPage20);
                page->dwState |= eHMPageArrowPressed;
                InvalidatePage(page);
                if (page->bHasMenu)
                    PostNotify(eHMPageNotice_Menu, page);
            } else {
                PostNotify(eHMPageNotice_Chosen, page);
            }
        } else if (onPage) {
            page->dwState = eHMPageSelected;
            InvalidatePage(page);
            PostNotify(eHMPageNotice_Chosen, page);
        }
    }
    CWnd::OnLButtonDown(flags, point);
}

void CHMenuPageControl::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    for (auto& page : m_pages) {
        // A pressed arrow survives the mouse leaving; ResetMenuItemState or a click elsewhere
        // clears it.
        if (page->dwState & eHMPageSelected) {
            if (page->dwState & (eHMPageHover | eHMPage20)) {
                page->dwState &= ~DWORD(eHMPageHover | eHMPage20);
                InvalidatePage(page.get());
            }
        } else if (page->dwState & eHMPageHover) {
            page->dwState &= ~DWORD(eHMPageHover);
            InvalidatePage(page.get());
        }
    }
}
