/*
 * Runs a fixed-size dialog that paints its whole client area, title band and close button
 * included, and so has to imitate a caption itself. OnInitDialog loads the pictures, sets the
 * size, centres the box and shapes the window. From then on the mouse handlers keep m_nCloseState,
 * which DrawBackground uses as the cell to draw. LayoutRects derives the button's place from the
 * client width, and drawing and hit tests call it first so that they agree.
 */
#include "BaseMsgBox.h"

#include "Painter.h"
#include "PlexonDefs.h"
#include "win/module.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CBaseMsgBox, CDialog)

BEGIN_MESSAGE_MAP(CBaseMsgBox, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

// The box's pictures: the program's own when it has them, else this library's, and only then
// another library's. The skin library loads before this one and holds other pictures under
// the same ids, so the plain resource chain would find those first.
HINSTANCE FindBoxResource(UINT id, LPCWSTR type)
{
    for (HINSTANCE module : {AfxGetResourceHandle(),
             static_cast<HINSTANCE>(vl::ModuleOfAddress(reinterpret_cast<const void*>(&FindBoxResource)))})
        if (module && ::FindResourceW(module, MAKEINTRESOURCEW(id), type))
            return module;
    return AfxFindResourceHandle(MAKEINTRESOURCEW(id), type);
}

HBITMAP LoadLibraryBitmap(UINT id)
{
    HINSTANCE module = FindBoxResource(id, RT_BITMAP);
    return module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(id)) : nullptr;
}

} // namespace

CBaseMsgBox::CBaseMsgBox(enumMsgBoxType type, UINT templateId, CWnd* parent)
    : CDialog(templateId, parent), m_eType(type)
{
    // A positive lfHeight is the height of the character cell, 15 pixels here, not of the letters
    // alone.
    LOGFONTW lf{};
    lf.lfHeight = 15;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = ANSI_CHARSET;
    wcscpy(lf.lfFaceName, L"Arial");
    m_fontCaption.CreateFontIndirect(&lf);
}

CBaseMsgBox::~CBaseMsgBox()
{
    if (m_hTypeIcon)
        ::DestroyIcon(m_hTypeIcon);
    if (m_ilClose.GetSafeHandle())
        m_ilClose.DeleteImageList();
}

void CBaseMsgBox::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
}

void CBaseMsgBox::LoadTypeIcon()
{
    if (m_hTypeIcon)
        ::DestroyIcon(m_hTypeIcon);
    m_hTypeIcon = nullptr;
    // All types but the warning load the information icon, eMsgBoxNone too; DrawBackground leaves
    // it out for that type.
    const UINT id = m_eType == eMsgBoxWarning ? IDI_PX_BOX_WARNING : IDI_PX_BOX_INFORMATION;
    HINSTANCE module = FindBoxResource(id, RT_GROUP_ICON);
    // Loaded without LR_SHARED, so the box owns the icon and must destroy it, here before a reload
    // and in the destructor.
    if (module)
        m_hTypeIcon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
}

void CBaseMsgBox::SeteType(enumMsgBoxType type)
{
    m_eType = type;
    LoadTypeIcon();
}

BOOL CBaseMsgBox::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_bmpTitle.DeleteObject();
    if (HBITMAP title = LoadLibraryBitmap(IDB_PX_BOX_TITLE))
        m_bmpTitle.Attach(title);
    // The image list is built once, while the title bitmap is dropped and loaded again on each
    // call. The strip must hold three cells in the order of CloseState.
    if (!m_ilClose.GetSafeHandle()) {
        m_ilClose.Create(28, 17, ILC_COLOR32 | ILC_MASK, 3, 0);
        CBitmap strip;
        if (HBITMAP close = LoadLibraryBitmap(IDB_PX_BOX_CLOSE)) {
            strip.Attach(close);
            m_ilClose.Add(&strip, RGB(255, 0, 255));
        }
    }
    LoadTypeIcon();
    SetWindowText(m_strCaption);
    // The size is the box's own; the place is its owner's to choose, centred by default.
    SetWindowPos(nullptr, 0, 0, m_nBoxWidth, m_nBoxHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Centring comes after the sizing, because it works from the window's current size.
    if (m_bCentre)
        CenterWindow();
    UpdateRgn();
    return TRUE;
}

void CBaseMsgBox::LayoutRects()
{
    CRect client;
    GetClientRect(&client);
    m_rcTitle.SetRect(0, 0, client.Width(), kBandHeight);
    // The rectangle has the size of a close picture, 28 by 17. In a box 340 wide it runs from 311
    // to 339, one pixel short of the right edge.
    m_rcClose.SetRect(client.Width() - 29, 1, client.Width() - 1, 18);
}

void CBaseMsgBox::DrawBackground(CDC* dc)
{
    if (!dc)
        return;
    CRect client;
    GetClientRect(&client);
    LayoutRects();
    const int w = client.Width(), h = client.Height();
    // The picture is put together in memory and reaches the screen in one step, which avoids
    // flicker.
    CMemDC mem(dc, client);

    CRect band(0, 0, w, kBandHeight);
    CPainter::PaintGradiantRect(&mem, &band, RGB(119, 205, 250), RGB(11, 139, 206), FALSE, TRUE);
    CRect body(0, kBandHeight, w, h);
    CPainter::PaintGradiantRect(&mem, &body, RGB(212, 252, 252), RGB(255, 255, 255), FALSE, TRUE);
    CPen border(PS_SOLID, 1, RGB(14, 146, 204));
    CPen* oldPen = mem.SelectObject(&border);
    mem.MoveTo(0, kBandHeight);
    mem.LineTo(0, h);
    mem.MoveTo(w - 1, kBandHeight);
    mem.LineTo(w - 1, h);
    mem.MoveTo(0, h - 1);
    mem.LineTo(w, h - 1);
    mem.SelectObject(oldPen);
    if (m_ilClose.GetSafeHandle())
        m_ilClose.Draw(&mem, m_nCloseState, m_rcClose.TopLeft(), ILD_TRANSPARENT);
    if (m_bmpTitle.GetSafeHandle()) {
        CDC source;
        source.CreateCompatibleDC(&mem);
        CBitmap* oldTitle = source.SelectObject(&m_bmpTitle);
        BITMAP bm{};
        m_bmpTitle.GetObject(sizeof(bm), &bm);
        // Magenta pixels of the title image are left out, so the gradient shows through.
        mem.TransparentBlt(8, 5, bm.bmWidth, bm.bmHeight, &source, 0, 0, bm.bmWidth, bm.bmHeight, RGB(255, 0, 255));
        source.SelectObject(oldTitle);
    }
    CFont* oldFont = mem.SelectObject(&m_fontCaption);
    mem.SetTextColor(RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);
    TEXTMETRICW tm{};
    mem.GetTextMetrics(&tm);
    // The caption ends where the close button starts, at 311 in a box 340 wide; DT_END_ELLIPSIS
    // shortens a longer text.
    CRect caption(35, 8, m_rcClose.left, tm.tmHeight + 8);
    mem.DrawText(m_strCaption, &caption, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    mem.SelectObject(oldFont);
    if (m_eType != eMsgBoxNone && m_hTypeIcon)
        ::DrawIconEx(mem.GetSafeHdc(), 35, 48, m_hTypeIcon, 16, 16, 0, nullptr, DI_NORMAL);
    // Two halves make the separator one pixel high, fading from white to grey and back to white.
    // At a height of 170 it lies at y = 133.
    CRect left(1, h - 37, w / 2, h - 36), right(w / 2, h - 37, w - 2, h - 36);
    CPainter::PaintGradiantRect(&mem, &left, RGB(255, 255, 255), RGB(180, 200, 211), TRUE, TRUE);
    CPainter::PaintGradiantRect(&mem, &right, RGB(180, 200, 211), RGB(255, 255, 255), TRUE, TRUE);
}

void CBaseMsgBox::UpdateRgn()
{
    if (!GetSafeHwnd())
        return;
    // A maximized window, or one with a menu, goes back to the plain rectangular shape.
    if (IsZoomed() || ::GetMenu(GetSafeHwnd())) {
        SetWindowRgn(nullptr, TRUE);
        return;
    }
    CRect rc;
    GetWindowRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    CRgn shape;
    shape.CreateRectRgn(0, 0, w, h);
    CRgn corner;
    // Rounds the two top corners by taking three pixels from each: two in the first row and one in
    // the second. The bottom corners stay square.
    for (const CRect& cut : {CRect(0, 0, 2, 1), CRect(w - 2, 0, w, 1), CRect(0, 1, 1, 2), CRect(w - 1, 1, w, 2)}) {
        corner.DeleteObject();
        corner.CreateRectRgnIndirect(&cut);
        shape.CombineRgn(&shape, &corner, RGN_DIFF);
    }
    // The system owns the region once it is set, so the handle is detached; otherwise the CRgn
    // would delete a region still in use.
    SetWindowRgn(static_cast<HRGN>(shape.Detach()), TRUE);
}

BOOL CBaseMsgBox::OnEraseBkgnd(CDC*)
{
    // Reports the background as done, since OnPaint covers the whole client area; erasing first
    // would only flicker.
    return TRUE;
}

void CBaseMsgBox::OnPaint()
{
    CPaintDC dc(this);
    DrawBackground(&dc);
}

void CBaseMsgBox::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    CRect rc;
    GetWindowRect(&rc);
    // Any other size is put back at once. SetWindowPos sends WM_SIZE again, and that nested call
    // finds the size right and goes no further. A minimized window is left alone, or it could not
    // stay minimized.
    if (type != SIZE_MINIMIZED && (rc.Width() != m_nBoxWidth || rc.Height() != m_nBoxHeight))
        SetWindowPos(nullptr, 0, 0, m_nBoxWidth, m_nBoxHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateRgn();
}

void CBaseMsgBox::RedrawClose()
{
    LayoutRects();
    InvalidateRect(&m_rcClose, FALSE);
}

void CBaseMsgBox::OnLButtonDown(UINT flags, CPoint point)
{
    LayoutRects();
    const bool inside = m_rcClose.PtInRect(point) != FALSE;
    if (!inside) {
        CPoint screen = point;
        ClientToScreen(&screen);
        // A press outside the close button is passed on as a press on a caption, so the system
        // moves the box by its whole surface. Non-client messages carry screen coordinates, hence
        // the conversion.
        PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    m_nCloseState = inside ? eClosePressed : eCloseNormal;
    RedrawClose();
    CDialog::OnLButtonDown(flags, point);
}

void CBaseMsgBox::OnLButtonUp(UINT flags, CPoint point)
{
    LayoutRects();
    // Posting lets this handler finish its redraw before the box closes.
    if (m_rcClose.PtInRect(point))
        PostMessage(WM_CLOSE);
    m_nCloseState = eCloseNormal;
    RedrawClose();
    CDialog::OnLButtonUp(flags, point);
}

void CBaseMsgBox::OnMouseMove(UINT flags, CPoint point)
{
    // One request lasts until the pointer leaves; OnMouseLeave clears the flag so that the next
    // move asks again.
    if (!m_bTracking) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, GetSafeHwnd(), HOVER_DEFAULT};
        m_bTracking = ::TrackMouseEvent(&track);
    }
    LayoutRects();
    // A pressed button stays pressed while the pointer moves inside it. Once the pointer has left,
    // the state is normal, and coming back gives hover, not pressed.
    const int state = !m_rcClose.PtInRect(point) ? eCloseNormal
        : m_nCloseState == eClosePressed          ? eClosePressed
                                                  : eCloseHover;
    // Repainting only on a change keeps plain mouse moves from redrawing the button.
    if (state != m_nCloseState) {
        m_nCloseState = state;
        RedrawClose();
    }
    CDialog::OnMouseMove(flags, point);
}

void CBaseMsgBox::OnMouseLeave()
{
    m_nCloseState = eCloseNormal;
    RedrawClose();
    m_bTracking = FALSE;
}
