/*
 * Gives the system menus of one thread a rounded one-pixel outline. WindowHook sees messages
 * before their window does; for a menu window it creates a CMenuWndHook, saves the old procedure
 * as a window property and puts CoolMenuProc in its place. CoolMenuProc then finds the object
 * through WndMenuMap and hands it the frame messages. The object deletes itself when the menu is
 * hidden or destroyed, and its destructor undoes the subclassing.
 */
#include "MenuWndHook.h"

#include <cwchar>

namespace {

constexpr wchar_t kOldProc[] = L"CoolMenu_oldProc";
constexpr wchar_t kMenuClass[] = L"#32768";
constexpr UINT kMenuCreated = 0x1E2;
constexpr int kCorner = 5;

// The region is in window coordinates, with its origin at the window's own corner. The caller owns
// the handle.
HRGN FrameRegion(HWND hwnd)
{
    RECT r{};
    GetWindowRect(hwnd, &r);
    return CreateRoundRectRgn(0, 0, r.right - r.left, r.bottom - r.top, kCorner, kCorner);
}

void Outline(HWND hwnd, HDC dc, COLORREF colour)
{
    HRGN rgn = FrameRegion(hwnd);
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRgn(dc, rgn, brush, 1, 1);
    DeleteObject(brush);
    DeleteObject(rgn);
}

} // namespace

HHOOK CMenuWndHook::m_hMenuHook = nullptr;

std::unordered_map<HWND, CMenuWndHook*>& CMenuWndHook::WndMenuMap()
{
    // Allocated once and not freed, so a hook destroyed late in process exit still finds the map.
    static auto* map = new std::unordered_map<HWND, CMenuWndHook*>();
    return *map;
}

CMenuWndHook::CMenuWndHook(HWND hWnd) : m_hWnd(hWnd) {}

CMenuWndHook::~CMenuWndHook()
{
    if (auto old = reinterpret_cast<LONG_PTR>(GetPropW(m_hWnd, kOldProc))) {
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, old);
        RemovePropW(m_hWnd, kOldProc);
    }
    auto it = WndMenuMap().find(m_hWnd);
    // The entry is erased only if it points to this object; a hook constructed directly for the
    // same window must not remove the registered one.
    if (it != WndMenuMap().end() && it->second == this)
        WndMenuMap().erase(it);
}

void CMenuWndHook::InstallHook()
{
    if (!m_hMenuHook)
        m_hMenuHook = SetWindowsHookExW(WH_CALLWNDPROC, &WindowHook, AfxGetInstanceHandle(), GetCurrentThreadId());
}

void CMenuWndHook::UnInstallHook()
{
    // Each delete erases its own entry through the destructor, which is what ends the loop; an
    // iterator kept across the delete would be invalid.
    while (!WndMenuMap().empty())
        delete WndMenuMap().begin()->second;
    if (m_hMenuHook)
        UnhookWindowsHookEx(m_hMenuHook);
    m_hMenuHook = nullptr;
}

CMenuWndHook* CMenuWndHook::GetWndHook(HWND hWnd)
{
    auto it = WndMenuMap().find(hWnd);
    return it == WndMenuMap().end() ? nullptr : it->second;
}

CMenuWndHook* CMenuWndHook::AddWndHook(HWND hWnd)
{
    if (CMenuWndHook* hook = GetWndHook(hWnd))
        return hook;
    auto* hook = new CMenuWndHook(hWnd);
    WndMenuMap()[hWnd] = hook;
    return hook;
}

LRESULT CALLBACK CMenuWndHook::WindowHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && lParam) {
        const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (cwp->message == WM_CREATE || cwp->message == kMenuCreated) {
            const HWND hwnd = cwp->hwnd;
            // Nine characters and the terminator: a longer class name is cut, but still cannot
            // equal the six characters of kMenuClass.
            wchar_t name[10] = {};
            GetClassNameW(hwnd, name, 10);
            // The property marks a window already subclassed. Without this test a second message
            // would save CoolMenuProc as its own predecessor, and it would call itself without
            // end.
            if (std::wcscmp(name, kMenuClass) == 0 && !GetPropW(hwnd, kOldProc)) {
                AddWndHook(hwnd);
                const LONG_PTR old = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
                // The property is set before the procedure is switched, so the first message to
                // reach CoolMenuProc already finds the old one.
                if (old && SetPropW(hwnd, kOldProc, reinterpret_cast<HANDLE>(old))) {
                    if (!SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CoolMenuProc)))
                        RemovePropW(hwnd, kOldProc);
                }
            }
        }
    }
    return CallNextHookEx(m_hMenuHook, code, wParam, lParam);
}

LRESULT CALLBACK CMenuWndHook::CoolMenuProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Read before the switch: OnShowWindow and OnNcDestroy may delete the hook, whose destructor
    // removes this property, and callPrev still needs the value afterwards.
    const auto prev = reinterpret_cast<WNDPROC>(GetPropW(hWnd, kOldProc));
    auto callPrev = [&] {
        return prev ? CallWindowProcW(prev, hWnd, msg, wParam, lParam) : DefWindowProcW(hWnd, msg, wParam, lParam);
    };
    CMenuWndHook* hook = GetWndHook(hWnd);
    switch (msg) {
    case WM_SIZE:
        if (hook)
            hook->OnSize();
        return callPrev();
    case WM_SHOWWINDOW:
        if (hook)
            hook->OnShowWindow(wParam != 0);
        return callPrev();
    case WM_WINDOWPOSCHANGING:
        if (hook)
            hook->OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
        return callPrev();
    case WM_NCDESTROY:
        if (hook)
            hook->OnNcDestroy();
        return callPrev();
    case WM_NCCALCSIZE: {
        const LRESULT r = callPrev();
        if (hook)
            hook->OnNcCalcsize(reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam));
        return r;
    }
    case WM_NCPAINT:
        if (!hook)
            return callPrev();
        // The previous procedure is not called here, so the system's own frame is not painted over
        // the outline.
        hook->OnNcPaint();
        return 0;
    case WM_PRINT: {
        const LRESULT r = callPrev();
        if (hook)
            hook->OnPrint(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
        return r;
    }
    }
    return callPrev();
}

void CMenuWndHook::OnNcPaint()
{
    HDC dc = GetWindowDC(m_hWnd);
    if (!dc)
        return;
    Outline(m_hWnd, dc, RGB(113, 177, 213));
    ReleaseDC(m_hWnd, dc);
}

void CMenuWndHook::OnPrint(CDC* pDC)
{
    if (pDC && pDC->GetSafeHdc())
        Outline(m_hWnd, pDC->GetSafeHdc(), RGB(113, 186, 229));
}

void CMenuWndHook::OnSize()
{
    HRGN rgn = FrameRegion(m_hWnd);
    // On success the system owns the region and it must not be deleted; only a failed call leaves
    // it to us.
    if (!SetWindowRgn(m_hWnd, rgn, TRUE))
        DeleteObject(rgn);
}

void CMenuWndHook::OnShowWindow(BOOL bShow)
{
    // The object is gone after this call, so the caller must not touch it again.
    if (!bShow)
        delete this;
}

void CMenuWndHook::OnNcDestroy()
{
    delete this;
}

void CMenuWndHook::OnWindowPosChanging(WINDOWPOS*) {}

void CMenuWndHook::OnNcCalcsize(NCCALCSIZE_PARAMS*) {}
