/*
 * Runs a small tip window through two timers. The owner creates it, registers windows, switches it
 * on with Activate and relays mouse messages; RelayEvent looks up the window under the pointer and
 * calls Show, which starts the delay. OnTimer then displays the tip and counts its time on screen
 * until Pop takes it down. m_bPopped is what the timers go by: once it is set, the next tick stops
 * its timer and does nothing more. CNorToolTip and CXInfoTip differ in delay, height margin and
 * what happens when the pointer leaves a registered window.
 */
#include "NorToolTip.h"

#include "mfc/memdc.h"

BEGIN_MESSAGE_MAP(CTipWndCore, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kTipFill = RGB(255, 255, 225);
constexpr COLORREF kTipFrame = RGB(0, 0, 0);

} // namespace

CFont* CTipWndCore::StockGuiFont()
{
    // A lasting wrapper: a temporary one from FromHandle goes when the loop is idle.
    static CFont* font = [] {
        auto* f = new CFont;
        f->Attach(static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)));
        return f;
    }();
    return font;
}

CTipWndCore::CTipWndCore(UINT showDelayMs, int heightMargin, bool hideOffTool)
    : m_nShowDelay(showDelayMs), m_nHeightMargin(heightMargin), m_bHideOffTool(hideOffTool)
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"新宋体");
}

CTipWndCore::~CTipWndCore()
{
    // Destroying the window here, while the object is still a CTipWndCore, lets OnDestroy of this
    // class run and stop the timer.
    if (m_hWnd)
        DestroyWindow();
}

BOOL CTipWndCore::Create(CWnd* parent)
{
    // Create resets the font choice, so SetFont takes effect only when called after it.
    m_pFont = StockGuiFont();
    m_bOwnerFont = false;
    if (!parent)
        return FALSE;
    m_hParent = parent->GetSafeHwnd();
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE));
    if (!cls)
        return FALSE;
    // The window starts hidden and its size is provisional; DisplayWindow sets the real one. It
    // gets no owner window: the parent serves just as the area the pointer has to be in.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, L"", WS_POPUP, 0, 0, 130, 21, nullptr, nullptr);
}

int CTipWndCore::OnCreate(LPCREATESTRUCT cs)
{
    return CWnd::OnCreate(cs) == -1 ? -1 : 0;
}

void CTipWndCore::OnDestroy()
{
    KillTimer(m_nTimer);
    CWnd::OnDestroy();
}

void CTipWndCore::AddTool(CWnd* wnd, LPCWSTR text, HICON icon)
{
    if (!wnd || !wnd->GetSafeHwnd())
        return;
    // The text is copied but the icon is kept as a bare handle that this class does not destroy,
    // so the caller must keep it alive.
    m_tools[wnd->GetSafeHwnd()] = TipToolInfo{CString(text ? text : L""), icon};
}

// The handle is the key, so this has to be called while the window still has one.
void CTipWndCore::RemoveTool(CWnd* wnd)
{
    if (wnd)
        m_tools.erase(wnd->GetSafeHwnd());
}

const CTipWndCore::TipToolInfo* CTipWndCore::FindTool(HWND hwnd) const
{
    auto it = m_tools.find(hwnd);
    return it == m_tools.end() ? nullptr : &it->second;
}

void CTipWndCore::RelayEvent(MSG* msg)
{
    if (!msg)
        return;
    switch (msg->message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSELEAVE:
        // Works even when the tip is not active. Clearing m_bTracking makes the next move count as
        // a fresh entry.
        Pop();
        m_bTracking = FALSE;
        return;
    case WM_MOUSEMOVE:
        break;
    default:
        return;
    }
    if (!m_bActive)
        return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (!m_bTracking) {
        // The first move only marks where the pointer came in.
        m_ptLast = cursor;
        m_bTracking = TRUE;
    }
    // Windows also sends WM_MOUSEMOVE when the pointer has not moved, for instance after a window
    // appears beneath it. Without this test such a message would restart the delay and hide the
    // tip.
    if (cursor == m_ptLast)
        return;
    // Each real move over a tool hides the tip and starts the delay again, so the tip shows only
    // once the pointer rests. Setting m_ptLast here also keeps the off-tool test below from
    // firing.
    if (const TipToolInfo* tool = FindTool(::WindowFromPoint(cursor))) {
        m_ptLast = cursor;
        const TipToolInfo copy = *tool;
        SetIcon(copy.icon);
        Show(copy.text, &cursor);
    }
    // Off every tool: the sibling tip (and any plain one) goes at once, its timers left
    // running.
    if ((m_bHideOffTool || IsPlain()) && cursor != m_ptLast)
        HideTip();
}

void CTipWndCore::Show(CString text, CPoint* point)
{
    KillTimer(kCheckTimer);
    KillTimer(kShowTimer);
    Pop();
    m_nElapsed = 0;
    // Has to follow Pop, which sets the flag; left set, it would make OnTimer drop the tip instead
    // of showing it.
    m_bPopped = FALSE;
    if (point) {
        m_ptLast = *point;
    } else {
        POINT p{};
        ::GetCursorPos(&p);
        m_ptLast = p;
    }
    m_strText = text;
    if (m_hWnd)
        m_nTimer = SetTimer(kShowTimer, m_nShowDelay, nullptr);
}

// Unlike Pop this leaves m_bPopped alone, so a running timer carries on.
void CTipWndCore::HideTip()
{
    if (m_hWnd)
        ShowWindow(SW_HIDE);
}

void CTipWndCore::Pop()
{
    HideTip();
    m_bPopped = TRUE;
}

void CTipWndCore::SetIcon(HICON icon)
{
    m_hIcon = icon;
    if (!icon) {
        m_sizeIcon = CSize(0, 0);
        return;
    }
    ICONINFO info{};
    if (::GetIconInfo(icon, &info)) {
        // Twice the hot spot, each kept to a byte: a centred hot spot gives the icon's size.
        m_sizeIcon = CSize(int(BYTE(info.xHotspot * 2)), int(BYTE(info.yHotspot * 2)));
        // GetIconInfo hands over copies of both bitmaps, which the caller has to delete.
        if (info.hbmMask)
            ::DeleteObject(info.hbmMask);
        if (info.hbmColor)
            ::DeleteObject(info.hbmColor);
    }
    if (m_hWnd)
        Invalidate();
}

// m_pFont alone does not decide: after Create it holds the stock GUI font while the text still
// uses m_font.
CFont* CTipWndCore::TextFont()
{
    return (m_bOwnerFont && m_pFont) ? m_pFont : &m_font;
}

void CTipWndCore::GetStringRect(CDC* dc, LPCWSTR text, CSize* size)
{
    if (!size)
        return;
    *size = CSize(0, 0);
    if (!text)
        return;
    const int len = int(wcslen(text));
    if (dc) {
        *size = dc->GetTextExtent(text, len);
        return;
    }
    if (!m_hWnd)
        return;
    CDC* own = GetDC();
    if (!own)
        return;
    CFont* old = own->SelectObject(TextFont());
    *size = own->GetTextExtent(text, len);
    own->SelectObject(old);
    ReleaseDC(own);
}

BOOL CTipWndCore::IsVisibleTip() const
{
    return m_hWnd && (GetStyle() & WS_VISIBLE) ? TRUE : FALSE;
}

// Tests the parent's window rectangle, not the tip's own, and fails once the tip is popped or the
// parent is gone.
BOOL CTipWndCore::IsCursorInToolTip() const
{
    if (m_bPopped || !::IsWindow(m_hParent))
        return FALSE;
    POINT p{};
    ::GetCursorPos(&p);
    CRect rc;
    ::GetWindowRect(m_hParent, &rc);
    return rc.PtInRect(p);
}

CWnd* CTipWndCore::GetChildWindowFromPoint(CPoint point) const
{
    if (!::IsWindow(m_hParent))
        return nullptr;
    // The point is in the parent's client coordinates. If another window lies on top there, that
    // one is returned, whether or not it is a child.
    CPoint screen = point;
    ::ClientToScreen(m_hParent, &screen);
    HWND hit = ::WindowFromPoint(screen);
    if (!hit)
        return nullptr;
    if (hit != m_hParent)
        return CWnd::FromHandle(hit);
    // With CWP_ALL this also finds hidden and disabled children, which WindowFromPoint passes
    // over. Getting the parent itself back means no child is there.
    HWND child = ::ChildWindowFromPointEx(hit, point, CWP_ALL);
    return (child && child != hit) ? CWnd::FromHandle(child) : nullptr;
}

void CTipWndCore::DisplayWindow()
{
    CSize size;
    // A text of 60 by 12 with a height margin of 4 gives a tip of 70 by 16.
    GetStringRect(nullptr, m_strText, &size);
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, cursor.x, cursor.y + 20, size.cx + 10, size.cy + m_nHeightMargin,
                   SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CTipWndCore::OnTimer(UINT_PTR id)
{
    if (m_bPopped) {
        KillTimer(id);
        Pop();
        return;
    }
    if (id == kShowTimer) {
        // SetTimer repeats, so the show delay is stopped at its first tick.
        KillTimer(m_nTimer);
        if (IsCursorInToolTip()) {
            DisplayWindow();
            m_nTimer = SetTimer(kCheckTimer, m_nCheckInterval, nullptr);
        }
    } else if (id == kCheckTimer) {
        m_nElapsed += m_nCheckInterval;
        // With ticks of 500 ms and a limit of 4300, eight ticks make 4000 and the ninth makes
        // 4500, so the tip goes after about four and a half seconds.
        if (m_nElapsed >= m_nDisplayLimit) {
            KillTimer(kCheckTimer);
            Pop();
        }
    }
    CWnd::OnTimer(id);
}

void CTipWndCore::OnPaint()
{
    CPaintDC dc(this);
    DrawWindow(&dc);
}

void CTipWndCore::DrawWindow(CDC* dc)
{
    if (!dc)
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(dc, rc);
    mem.FillSolidRect(&rc, kTipFill);
    CBrush frame(kTipFrame);
    mem.FrameRect(&rc, &frame);
    const int mode = mem.SetBkMode(TRANSPARENT);
    CFont* oldFont = mem.SelectObject(TextFont());
    CRect text = rc;
    mem.DrawText(m_strText, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | varnex::PrefixFlag(m_flavour));
    mem.SelectObject(oldFont);
    mem.SetBkMode(mode);
}

// --- CNorToolTip ---------------------------------------------------------------------------------

CNorToolTip::CNorToolTip() : CTipWndCore(800, 4, false) {}

CNorToolTip::~CNorToolTip() = default;

void CNorToolTip::DelTool(CWnd* wnd)
{
    // The core does not record which tool the text came from, so the tip is hidden whichever tool
    // is removed.
    HideTip();
    RemoveTool(wnd);
}

void CNorToolTip::Hide()
{
    HideTip();
}

// Keeps the pointer only, so the font must outlive its use here; null goes back to the tip font. A
// tip already on screen is redrawn but gets a new size only at its next display.
void CNorToolTip::SetFont(CFont* font)
{
    m_pFont = font;
    m_bOwnerFont = font != nullptr;
    if (m_hWnd)
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// --- CXInfoTip -----------------------------------------------------------------------------------

CXInfoTip::CXInfoTip() : CTipWndCore(1200, 5, true) {}

CXInfoTip::~CXInfoTip() = default;
