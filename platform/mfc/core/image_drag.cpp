// The image lists' drag image: a copy of one image in a click-through, top-most window of
// its own that follows the pointer. The pictures give the copy and its shape; showing it is
// the windows' business.

#include "mfc/core/core.h"
#include "mfc/image/image_object.h"
#include "mfc/wnd.h"

#include <utility>

namespace vl::mfc::core {

namespace {

// One drag at a time, as on Windows: a copy of the image, its hot spot and where it is.
struct DragState {
    // Owned by the drag: ImageList_BeginDrag puts it here and ImageList_EndDrag destroys it. Null
    // means that no drag is running.
    HIMAGELIST list = nullptr;  // the copy, a list of its own
    // The point within the image that stays under the pointer.
    POINT hot{0, 0};
    // Null when positions are given in screen coordinates.
    HWND lock = nullptr;
    POINT at{0, 0};  // relative to the lock window, or on the screen
    // The image is visible only while `entered` and `shown` both hold. DragEnter sets both,
    // DragLeave clears the first and DragShowNolock changes the second.
    bool entered = false;
    bool shown = false;
    // Created the first time the image has to be visible, then only hidden and shown until the
    // drag ends.
    HWND window = nullptr;
};

// Allocated once and never deleted, so no destructor runs for it at program exit.
DragState& Drag()
{
    static auto* d = new DragState();
    return *d;
}

constexpr wchar_t kDragClass[] = L"VlDragImage";

LRESULT CALLBACK DragProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (LRESULT answer = 0; vl::mfc::core::PassThroughPopUpAnswer(msg, answer))
        return answer;
    switch (msg) {
    // BeginPaint and EndPaint run even without a list, so the update region is cleared. The copy
    // holds a single image, hence index 0.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        if (hdc && Drag().list)
            ImageList_Draw(Drag().list, 0, hdc, 0, 0, ILD_TRANSPARENT);
        EndPaint(hwnd, &ps);
        return 0;
    }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterDragClass()
{
    // Registration is tried once; a failure is remembered as well and not tried again.
    static const bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DragProc;
        wc.lpszClassName = kDragClass;
        return RegisterClassW(&wc) != 0;
    }();
    return done;
}

// Top-left corner of the image on the screen. With `at` (50,40), `hot` (8,8) and a lock window at
// (100,200) it is (142,232). The offset is the window's outer rectangle, not its client area.
POINT ScreenPoint(const DragState& d)
{
    POINT p{d.at.x - d.hot.x, d.at.y - d.hot.y};
    if (d.lock) {
        RECT r;
        if (GetWindowRect(d.lock, &r)) {
            p.x += r.left;
            p.y += r.top;
        }
    }
    return p;
}

// Brings the window in line with the state. Every change of position or visibility ends here, so
// callers set the fields first.
void Place(DragState& d)
{
    const bool visible = d.entered && d.shown && d.list;
    if (!visible) {
        if (d.window)
            ShowWindow(d.window, SW_HIDE);
        return;
    }
    POINT p = ScreenPoint(d);
    if (!d.window) {
        int cx = 0, cy = 0;
        if (!ImageList_GetIconSize(d.list, &cx, &cy) || !RegisterDragClass())
            return;
        d.window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                                   kDragClass, L"", WS_POPUP, p.x, p.y, cx, cy, nullptr, nullptr, nullptr, nullptr);
        if (!d.window)
            return;
        SetLayeredWindowAttributes(d.window, 0, 255, LWA_ALPHA);
        // After SetWindowRgn the region belongs to the window, so it is not deleted here.
        if (HRGN shape = image::ShowingShape(d.list))
            SetWindowRgn(d.window, shape, FALSE);
    }
    // SWP_NOSIZE makes the two zeros ignored; the size stays the one given at creation.
    SetWindowPos(d.window, HWND_TOPMOST, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (!IsWindowVisible(d.window))
        ShowWindow(d.window, SW_SHOWNOACTIVATE);
}

} // namespace

} // namespace vl::mfc::core

HWND vl::mfc::DragImageWindow()
{
    auto& d = vl::mfc::core::Drag();
    return d.window && IsWindowVisible(d.window) ? d.window : nullptr;
}

BOOL ImageList_BeginDrag(HIMAGELIST himlTrack, int iTrack, int dxHotspot, int dyHotspot)
{
    // The copy is made before the running drag is ended, so a bad list or index leaves that drag
    // as it was. Nothing shows until ImageList_DragEnter.
    HIMAGELIST copy = vl::mfc::image::SingleImageCopy(himlTrack, iTrack);
    if (!copy)
        return FALSE;
    ImageList_EndDrag();
    auto& d = vl::mfc::core::Drag();
    d.list = copy;
    d.hot = POINT{dxHotspot, dyHotspot};
    return TRUE;
}

void ImageList_EndDrag()
{
    auto& d = vl::mfc::core::Drag();
    // The state is emptied before the window is destroyed, so a message arriving during
    // DestroyWindow finds no list to draw. Without a drag this does nothing.
    HWND window = std::exchange(d.window, nullptr);
    HIMAGELIST list = std::exchange(d.list, nullptr);
    d = vl::mfc::core::DragState{};
    if (window)
        DestroyWindow(window);
    if (list)
        ImageList_Destroy(list);
}

BOOL ImageList_DragEnter(HWND hwndLock, int x, int y)
{
    auto& d = vl::mfc::core::Drag();
    if (!d.list)
        return FALSE;
    d.lock = hwndLock;
    d.at = POINT{x, y};
    d.entered = true;
    d.shown = true;
    vl::mfc::core::Place(d);
    return TRUE;
}

// The window argument is not needed, since there is only one drag. The list and the hidden window
// stay for a later DragEnter.
BOOL ImageList_DragLeave(HWND)
{
    auto& d = vl::mfc::core::Drag();
    if (!d.list)
        return FALSE;
    d.entered = false;
    vl::mfc::core::Place(d);
    return TRUE;
}

// The position is relative to the lock window of the last DragEnter. It is stored even while the
// image is hidden.
BOOL ImageList_DragMove(int x, int y)
{
    auto& d = vl::mfc::core::Drag();
    if (!d.list)
        return FALSE;
    d.at = POINT{x, y};
    vl::mfc::core::Place(d);
    return TRUE;
}

BOOL ImageList_DragShowNolock(BOOL fShow)
{
    auto& d = vl::mfc::core::Drag();
    if (!d.list)
        return FALSE;
    d.shown = fShow != FALSE;
    vl::mfc::core::Place(d);
    return TRUE;
}

// Either pointer may be null. The list still belongs to the drag and is gone after
// ImageList_EndDrag, so the caller must not destroy it.
HIMAGELIST ImageList_GetDragImage(POINT* ppt, POINT* pptHotspot)
{
    auto& d = vl::mfc::core::Drag();
    if (!d.list)
        return nullptr;
    if (ppt)
        *ppt = d.at;
    if (pptHotspot)
        *pptHotspot = d.hot;
    return d.list;
}

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot)
{
    return ImageList_BeginDrag(m_hImageList, nImage, ptHotSpot.x, ptHotSpot.y);
}

void CImageList::EndDrag()
{
    ImageList_EndDrag();
}

BOOL CImageList::DragMove(CPoint pt)
{
    return ImageList_DragMove(pt.x, pt.y);
}

BOOL CImageList::DragShowNolock(BOOL bShow)
{
    return ImageList_DragShowNolock(bShow);
}

BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point)
{
    return ImageList_DragEnter(pWndLock ? pWndLock->m_hWnd : nullptr, point.x, point.y);
}

BOOL CImageList::DragLeave(CWnd* pWndLock)
{
    return ImageList_DragLeave(pWndLock ? pWndLock->m_hWnd : nullptr);
}
