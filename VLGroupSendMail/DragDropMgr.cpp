/*
 * Turns the mouse messages of registered child windows into a drag that the main window steers.
 * FilterMessage passes the messages of source windows to the handlers, and m_state goes from idle
 * to armed on the press, to dragging once the mouse has moved far enough, and back to idle through
 * ResetTracking. DRAGENTER, DRAGOVER and DRAGDROP carry the address of one shared context, so the
 * main window can read and change it. RegisterWindows has to run first, because it supplies both
 * the roles and the window that is told.
 */
#include "DragDropMgr.h"

#include "Painter.h"

#include "mfc/drag_metrics.h"

#include <cstdlib>

namespace gsm {

// The IDs are handed out at run time, so they cannot be case labels, and an MFC message map needs
// ON_REGISTERED_MESSAGE for them.
const UINT WM_DD_DRAGENTER = ::RegisterWindowMessageW(L"WM_DD_DRAGENTER");
const UINT WM_DD_DRAGOVER = ::RegisterWindowMessageW(L"WM_DD_DRAGOVER");
const UINT WM_DD_DRAGDROP = ::RegisterWindowMessageW(L"WM_DD_DRAGDROP");
const UINT WM_DD_DRAGABORT = ::RegisterWindowMessageW(L"WM_DD_DRAGABORT");

namespace {

// Read once per process and kept.
int DragX()
{
    static const int value = ::GetSystemMetrics(SM_CXDRAG);
    return value;
}

int DragY()
{
    static const int value = ::GetSystemMetrics(SM_CYDRAG);
    return value;
}

CPoint PointOf(LPARAM lParam)
{
    // The casts to short keep the sign. While the capture is held the cursor may be left of or
    // above the window, and 0xFFFB must then read as -5, not 65531.
    return CPoint(short(LOWORD(lParam)), short(HIWORD(lParam)));
}

} // namespace

// ---- The dragged data ----------------------------------------------------------------------

CDragDropData::~CDragDropData() = default;

// Returns a new image list that the caller must delete; for the manager ResetTracking does it.
// rect comes back as (0, 0, width, height), which HandleMouseMove then uses to check the hot spot.
CImageList* CDragDropData::BuildDragImage(CWnd* source, CRect& rect, int width, int height)
{
    const COLORREF mask = ::GetSysColor(COLOR_3DLIGHT);
    CClientDC windowDC(source);
    CDC memDC;
    memDC.CreateCompatibleDC(&windowDC);
    HFONT font = reinterpret_cast<HFONT>(source->SendMessage(WM_GETFONT));
    HGDIOBJ oldFont = font ? memDC.SelectObject(font) : nullptr;
    rect = CRect(0, 0, width, height);
    m_bitmap.DeleteObject();
    m_bitmap.CreateCompatibleBitmap(&windowDC, width, height);
    CBitmap* oldBitmap = memDC.SelectObject(&m_bitmap);
    PaintBackground(&memDC, rect);
    memDC.SetBkMode(TRANSPARENT);
    memDC.SetTextColor(::GetSysColor(COLOR_WINDOWTEXT));
    PaintContent(&memDC, rect);
    // The bitmap has to leave the DC before images->Add, which needs a bitmap that is not selected
    // anywhere.
    memDC.SelectObject(oldBitmap);
    if (oldFont)
        memDC.SelectObject(oldFont);
    auto* images = new CImageList();
    images->Create(width, height, ILC_COLOR24 | ILC_MASK, 0, 1);
    images->Add(&m_bitmap, mask);
    return images;
}

void CDragDropData::PaintBackground(CDC* dc, const CRect& rect)
{
    CBrush white(RGB(255, 255, 255));
    CPen pen(PS_SOLID, 1, RGB(154, 223, 254));
    CBrush* oldBrush = dc->SelectObject(&white);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->FillSolidRect(rect, RGB(255, 255, 255));
    CRgn round;
    round.CreateRoundRectRgn(rect.left, rect.top, rect.right, rect.bottom, 3, 3);
    CBrush light(RGB(200, 239, 254));
    dc->FillRgn(&round, &light);
    CRect inner(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 2);
    CPainter::PaintGradiantRect(dc, inner, RGB(200, 239, 254), RGB(241, 243, 254), 0, 1);
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

CDragDropText::CDragDropText(const std::wstring& text) : m_text(text)
{
    m_font.CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CSize CDragDropText::MeasureContent(CDC* dc)
{
    CRect r;
    dc->DrawText(m_text.c_str(), int(m_text.size()), &r, DT_CALCRECT);
    return CSize(std::min<int>(r.right, 64) - r.left, r.bottom - r.top);
}

void CDragDropText::PaintContent(CDC* dc, const CRect& rect)
{
    CFont* old = dc->SelectObject(&m_font);
    CRect r = rect;
    r.left += 8;
    dc->DrawText(m_text.c_str(), int(m_text.size()), &r, DT_LEFT | 0x8824);
    dc->SelectObject(old);
}

// ---- The manager -------------------------------------------------------------------------------

CDragDropMgr::CDragDropMgr()
{
    m_hArrow = ::LoadCursorW(nullptr, IDC_ARROW);
    m_hNoDrop = ::LoadCursorW(nullptr, IDC_NO);
}

CDragDropMgr::~CDragDropMgr()
{
    // Destroyed mid-drag: nothing of the drag outlives the manager.
    if (m_state != DD_STATE_IDLE)
        ResetTracking();
    DropData();
}

BOOL CDragDropMgr::RegisterWindows(CWnd* mainWnd, const DragDropWindowEntry* entries)
{
    m_pMainWnd = mainWnd;
    for (const DragDropWindowEntry* e = entries; e && e->roles; ++e) {
        if (HWND h = ::GetDlgItem(mainWnd->GetSafeHwnd(), int(e->ctrlId)))
            m_roles[h] = e->roles;
    }
    return TRUE;
}

UINT CDragDropMgr::GetWindowRoles(HWND hwnd) const
{
    auto it = m_roles.find(hwnd);
    return it == m_roles.end() ? 0 : it->second;
}

BOOL CDragDropMgr::FilterMessage(MSG* msg)
{
    if (!msg || !(GetWindowRoles(msg->hwnd) & DD_ROLE_SOURCE))
        return FALSE;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
        return HandleButtonDown(msg);
    case WM_MOUSEMOVE:
        return HandleMouseMove(msg);
    case WM_LBUTTONUP:
        return HandleButtonUp(msg);
    case WM_KEYDOWN:
        if (msg->wParam == VK_ESCAPE && m_state != DD_STATE_IDLE) {
            // The abort goes out before the cleanup, so the main window can still read the context
            // and its data while it handles the message. Esc in the armed state also sends it,
            // although no DRAGENTER went before.
            m_pMainWnd->SendMessage(WM_DD_DRAGABORT, 0, 0);
            ResetTracking();
            DropData();
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// The control gets the press first, by a direct SendMessage, so its own selection and focus
// handling is done before the capture is taken. The press point is kept in client coordinates of
// that control, which the later moves share.
BOOL CDragDropMgr::HandleButtonDown(MSG* msg)
{
    ::SendMessageW(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    m_hTracked = msg->hwnd;
    const CPoint p = PointOf(msg->lParam);
    m_down = {p.x, p.y};
    if (m_state != DD_STATE_ARMED) {
        ::SetCapture(msg->hwnd);
        m_state = DD_STATE_ARMED;
    }
    return TRUE;
}

BOOL CDragDropMgr::HandleMouseMove(MSG* msg)
{
    if (m_state == DD_STATE_IDLE)
        return FALSE;
    const CPoint p = PointOf(msg->lParam);
    if (m_state == DD_STATE_DRAGGING) {
        POINT screen = {p.x, p.y};
        ::ClientToScreen(m_hTracked, &screen);
        ImageList_DragMove(screen.x, screen.y);
        POINT client = screen;
        ::ScreenToClient(m_pMainWnd->GetSafeHwnd(), &client);
        m_context.point = client;
        // Over bare client area this yields the main window itself, and outside it null. Neither
        // has the target role unless it was registered, so the no-drop cursor shows.
        m_context.target = ::ChildWindowFromPoint(m_pMainWnd->GetSafeHwnd(), client);
        m_pMainWnd->SendMessage(WM_DD_DRAGOVER, 0, reinterpret_cast<LPARAM>(&m_context));
        const bool canDrop = m_context.target && (GetWindowRoles(m_context.target) & DD_ROLE_TARGET);
        ::SetCursor(canDrop ? m_hArrow : m_hNoDrop);
        return TRUE;
    }
    const int dx = p.x - m_down.x, dy = p.y - m_down.y;
    // With a drag width and height of 4, a move of 4 pixels sideways starts the drag, while a
    // vertical one needs 5.
    if (!(std::abs(dx) >= DragX() || std::abs(dy) > DragY()))
        return TRUE;
    m_context.source = m_hTracked;
    // The point changes its origin with the message: client coordinates of the source for
    // DRAGENTER, of the main window for DRAGOVER, of the target for DRAGDROP. Image size, hot spot
    // and appValue are not reset here and keep their values from the drag before.
    m_context.point = m_down;
    m_context.target = nullptr;
    m_context.data = nullptr;
    const LRESULT answer = m_pMainWnd->SendMessage(WM_DD_DRAGENTER, WPARAM(::GetDlgCtrlID(m_hTracked)),
                                                    reinterpret_cast<LPARAM>(&m_context));
    if (answer == 0 || !m_context.data) {
        ResetTracking();
        return TRUE;
    }
    if (m_state != DD_STATE_DRAGGING) {
        m_hSavedCursor = ::GetCursor();
        m_state = DD_STATE_DRAGGING;
    }
    // The state is dragging by now, so this call takes the first branch and reports a DRAGOVER for
    // the same mouse position.
    HandleMouseMove(msg);
    POINT screen = {p.x, p.y};
    ::ClientToScreen(m_hTracked, &screen);
    CRect rect;
    m_pDragImage = m_context.data->BuildDragImage(CWnd::FromHandle(m_hTracked), rect, m_context.imageWidth,
                                                   m_context.imageHeight);
    // A hot spot outside the image is replaced by the centre: for a 100 by 20 image, (120, 5)
    // becomes (50, 10).
    CPoint hot(m_context.hotSpot);
    if (!rect.PtInRect(hot))
        hot = CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    if (m_pDragImage) {
        ImageList_BeginDrag(m_pDragImage->GetSafeHandle(), 0, hot.x, hot.y);
        ImageList_DragEnter(nullptr, screen.x, screen.y);
    }
    return TRUE;
}

BOOL CDragDropMgr::HandleButtonUp(MSG* msg)
{
    if (m_state != DD_STATE_DRAGGING) {
        if (m_state == DD_STATE_ARMED)
            ResetTracking();
        return FALSE;
    }
    // The target is the one found by the last move; it is not looked up again on release. Data is
    // deleted after the message, so a receiver must copy what it wants to keep.
    if (m_context.target && (GetWindowRoles(m_context.target) & DD_ROLE_TARGET)) {
        const CPoint p = PointOf(msg->lParam);
        POINT pt = {p.x, p.y};
        ::ClientToScreen(m_context.source, &pt);
        ::ScreenToClient(m_context.target, &pt);
        m_context.point = pt;
        m_pMainWnd->SendMessage(WM_DD_DRAGDROP, WPARAM(::GetDlgCtrlID(m_context.target)),
                                reinterpret_cast<LPARAM>(&m_context));
    } else {
        m_pMainWnd->SendMessage(WM_DD_DRAGABORT, 0, 0);
    }
    DropData();
    if (m_state != DD_STATE_IDLE)
        ResetTracking();
    return TRUE;
}

void CDragDropMgr::ResetTracking()
{
    if (m_state == DD_STATE_IDLE)
        return;
    ::ReleaseCapture();
    if (m_hSavedCursor)
        ::SetCursor(m_hSavedCursor);
    m_hSavedCursor = nullptr;
    if (m_pDragImage) {
        ImageList_EndDrag();
        m_pDragImage->DeleteImageList();
        delete m_pDragImage;
        m_pDragImage = nullptr;
    }
    m_hTracked = nullptr;
    m_state = DD_STATE_IDLE;
}

void CDragDropMgr::DropData()
{
    delete m_context.data;
    m_context.data = nullptr;
}

} // namespace gsm
