// A window of the window layer on a real display: a painted button that lights up while
// the pointer is over it, and a clock line that a timer moves on. The program moves the
// pointer onto the button itself, saves a PNG of the window and closes.
//
//   vlmfc_example [out.png]     (examples/mfc_hover/run-xvfb.sh runs it under Xvfb)

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <string>

namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kScriptTimer = 2;
constexpr int kButtonId = 1001;
const COLORREF kFace = RGB(0x2D, 0x6C, 0xDF);
const COLORREF kHoverFace = RGB(0xF0, 0x8C, 0x1E);

// m_hover holds the whole state: the first mouse move sets it, the leave message clears it, and
// both ask for a repaint that picks the colour from it.
class CHoverButton : public CWnd {
public:
    bool m_hover = false;

protected:
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, m_hover ? kHoverFace : kFace);
        CBrush frame(RGB(0x20, 0x20, 0x20));
        dc.FrameRect(&r, &frame);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CString text;
        GetWindowText(text);
        dc.DrawText(text, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    void OnMouseMove(UINT, CPoint)
    {
        // Moves keep arriving while the pointer is inside; those after the first need neither a
        // new leave request nor a repaint.
        if (m_hover)
            return;
        m_hover = true;
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hWnd;
        TrackMouseEvent(&tme);
        // FALSE skips the background erase, as OnPaint fills the whole client area itself and an
        // erase would add flicker.
        Invalidate(FALSE);
    }
    void OnMouseLeave()
    {
        // A leave request is used up by one WM_MOUSELEAVE. Clearing the flag lets the next move
        // light the button and place a new request.
        m_hover = false;
        Invalidate(FALSE);
    }
    void OnLButtonUp(UINT, CPoint)
    {
        // Reports the click as a standard button does: id in the low word, notification code in
        // the high word, window handle in LPARAM.
        GetParent()->SendMessage(WM_COMMAND, MAKEWPARAM(kButtonId, BN_CLICKED), reinterpret_cast<LPARAM>(m_hWnd));
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHoverButton, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

class CMainWindow : public CWnd {
public:
    std::string m_png;
    int m_ticks = 0;
    int m_script = 0;
    CHoverButton m_button;

protected:
    int OnCreate(LPCREATESTRUCT cs)
    {
        if (CWnd::OnCreate(cs) == -1)
            return -1;
        m_button.Create(nullptr, L"悬停按钮 Hover me", WS_VISIBLE, CRect(40, 80, 240, 124), this, kButtonId);
        SetTimer(kTickTimer, 100, nullptr);
        // The script's fourth tick comes after about 1600 ms, so the clock shows at most about 16
        // ticks; timer messages are low priority and may be merged, which makes the count lower.
        SetTimer(kScriptTimer, 400, nullptr);
        return 0;
    }
    void OnPaint()
    {
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, RGB(0xF4, 0xF6, 0xFA));
        CRect band(0, 0, r.Width(), 40);
        dc.FillSolidRect(&band, RGB(0x1F, 0x2A, 0x44));
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        CRect title = band;
        title.DeflateRect(12, 0);
        dc.DrawText(CString(L"Velmor 窗口层示例 — window layer example"), &title, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        CString clock;
        clock.Format(L"timer ticks: %d", m_ticks);
        dc.SetTextColor(RGB(0x30, 0x30, 0x30));
        dc.TextOut(40, 150, clock);
        CPen pen(PS_SOLID, 1, RGB(0xA0, 0xA8, 0xB8));
        CPen* old = dc.SelectObject(&pen);
        dc.MoveTo(12, 56);
        dc.LineTo(r.Width() - 12, 56);
        // The old pen goes back before pen is destroyed at the end of the scope; a GDI object must
        // not be deleted while it is selected.
        dc.SelectObject(old);
    }
    void OnTimer(UINT_PTR id)
    {
        if (id == kTickTimer) {
            ++m_ticks;
            // Covers the strip where OnPaint writes the clock text at (40, 150), so a tick
            // repaints that part and not the whole window.
            CRect line(40, 150, 300, 170);
            InvalidateRect(&line);
            return;
        }
        // Ticks 2 and 3 match no case: they give the pointer move time to reach the button and the
        // button time to repaint before the picture.
        switch (++m_script) {
        case 1: {
            // Onto the button, as a user would move the pointer.
            CRect b;
            // Window rectangles and the cursor position are both in screen coordinates. With the
            // window at (120, 120) the button spans 160 to 360 by 200 to 244, so the pointer goes
            // to (260, 222).
            m_button.GetWindowRect(&b);
            SetCursorPos(b.CenterPoint().x, b.CenterPoint().y);
            break;
        }
        case 4:
            KillTimer(kTickTimer);
            vl::mfc::test::SaveWindowPng(m_hWnd, m_png);
            std::printf("saved %s (button %s, %d ticks)\n", m_png.c_str(), m_button.m_hover ? "lit" : "not lit",
                        m_ticks);
            // Posted, so the window closes after this handler has returned. Script ticks that
            // still arrive count past 4 and do nothing.
            PostMessage(WM_CLOSE);
            break;
        }
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMainWindow, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_WM_TIMER()
END_MESSAGE_MAP()

class CExampleApp : public CWinApp {
public:
    std::string m_png = "vlmfc-example.png";
    CMainWindow m_window;

    BOOL InitInstance() override
    {
        m_window.m_png = m_png;
        LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
        if (!m_window.CreateEx(0, cls, L"Velmor", WS_POPUP | WS_VISIBLE, 120, 120, 360, 200, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = &m_window;
        return TRUE;
    }
};

} // namespace

int main(int argc, char** argv)
{
    CExampleApp app;
    if (argc > 1)
        app.m_png = argv[1];
    return AfxWinMain(argc, argv);
}
