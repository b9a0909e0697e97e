/*
 * Paints push buttons from a strip of state images and tracks the mouse so the face can follow
 * hover, press and disabling. CutStrip divides a loaded strip into cells, and the cell for
 * m_eState is looked up at paint time. DrawItem and the mouse handlers set m_eState and then call
 * the virtual DrawButton, which goes through PaintFace to PaintFaceFrom, where the layers are put
 * together off screen. CButtonEx enters the same path with its skin record and falls back on the
 * own strip without one. Setters such as SetBkgndColor and SetBkgndImage only store values, so
 * their effect shows at the next paint.
 */
#include "ButtonBase.h"
#include "ControlFrame.h"

#include "mfc/memdc.h"

#include <algorithm>

// With width 83, count 4 and separator 1, each cell is (83 - 3) / 4 = 20 wide and the cells start
// at 0, 21, 42 and 63, so the last ends exactly at 83.
int CutStrip(int width, int height, int count, int separator, CRect* cells, int max)
{
    if (count < 1 || width <= 0 || height <= 0)
        return 0;
    // Counts beyond the cells the caller keeps are clamped; the cut width still follows the
    // count asked for, so the cells sit where the strip's author put them.
    const int w = (width - (count - 1)) / count;
    // A strip with fewer pixels than cells ends here: width 3 for 5 cells gives (3 - 4) / 5, which
    // truncates to 0.
    if (w <= 0)
        return 0;
    const int n = std::min(count, max);
    for (int i = 0; i < n; ++i) {
        const int left = i * w + i * separator;
        cells[i] = CRect(left, 0, left + w, height);
    }
    return n;
}

namespace {

// A missing library cursor falls back on the system hand. Both come from LoadCursorW, which
// returns shared cursors, so the caller must not destroy the result.
HCURSOR HandCursor()
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(IDC_VARNEX_HAND), RT_GROUP_CURSOR);
    HCURSOR cursor = module ? ::LoadCursorW(module, MAKEINTRESOURCEW(IDC_VARNEX_HAND)) : nullptr;
    return cursor ? cursor : ::LoadCursorW(nullptr, IDC_HAND);
}

// Draws `src` of `image` over `dst`: nine-grid stretched or at its own size, magenta clear.
void DrawStateImage(CDC* dc, CBitmapEx& image, CRect src, const CRect& dst, BOOL stretch)
{
    if (!image.GetSafeHandle() || src.IsRectEmpty())
        return;
    // Never read outside the bitmap, whatever the rectangle says.
    src.IntersectRect(&src, CRect(0, 0, image.Width(), image.Height()));
    // A cell lying wholly outside the bitmap is empty after the clipping, and there is nothing to
    // draw.
    if (src.IsRectEmpty())
        return;
    CRect d = dst;
    if (stretch)
        image.DrawStrtchTranparentBkgnd(dc, &d, &src, kStripKey);
    else
        image.DrawTransparent(dc, &d, src.left, src.top, src.Width(), src.Height(), kStripKey);
}

} // namespace

IMPLEMENT_DYNAMIC(CButtonBase, CButton)

BEGIN_MESSAGE_MAP(CButtonBase, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CButtonBase::CButtonBase()
{
    // This font serves until SetOwnerFont replaces it.
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CButtonBase::~CButtonBase()
{
    delete m_pTrack;
    m_pTrack = nullptr;
}

CIconEx* CButtonBase::NeedIcon()
{
    // Only hover has an icon of its own; the pressed and disabled states show the normal one.
    return m_eState == eBtnHover ? &m_iconHover : &m_iconNormal;
}

// The state's number is the index of its cell. A state beyond the cells that were cut falls back
// on cell 0, so with a two-cell strip a state of value 3 shows the first image. With no cells the
// rectangle is empty, and DrawStateImage then draws nothing.
CRect CButtonBase::NeedDrawSurImageRect(EBTNSTATUS state)
{
    if (m_nImageCount <= 0)
        return CRect();
    const int s = int(state);
    return (s >= 0 && s < std::min(m_nImageCount, kMaxImages)) ? m_rcState[s] : m_rcState[0];
}

void CButtonBase::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    if (dis->itemState & ODS_FOCUS)
        m_eState = (dis->itemState & ODS_SELECTED) ? eBtnPressed : (m_bHovering ? eBtnHover : eBtnNormal);
    else
        m_eState = eBtnNormal;
    // Tested last so that disabled overrides whatever focus, selection and hover have chosen.
    if (dis->itemState & ODS_DISABLED)
        m_eState = eBtnDisabled;
    DrawButton();
}

BOOL CButtonBase::PreTranslateMessage(MSG* msg)
{
    // The tip window is created on the first hover, so before that there is nothing to relay to.
    // The tip learns of mouse movement over the button through this relay.
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

void CButtonBase::FillBackground(CDC* dc, const CRect& rect)
{
    // The captured background is used only once OnEraseBkgnd has taken one; until then a
    // transparent button is filled with m_crBkgnd too.
    if (m_bTransparent && m_bCaptured && m_capture.Saved())
        m_capture.Paint(dc, rect.Size());
    else
        dc->FillSolidRect(&rect, m_crBkgnd);
}

void CButtonBase::PaintFace(tagButtonResource* rec)
{
    // The clamp keeps the index within the record's cells 0 to 3, so a higher state value would
    // show cell 3. A record without a bitmap is treated like no record, and the own strip is used.
    if (rec && rec->BkImageInUse.GetSafeHandle())
        PaintFaceFrom(&rec->BkImageInUse, rec->rcState[std::clamp(int(NeedCurrentState()), 0, 3)]);
    else
        PaintFaceFrom(nullptr, CRect());
}

void CButtonBase::PaintFaceFrom(CBitmapEx* image, const CRect& cell)
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CClientDC client(this);
    // Declared after the client DC and so destroyed before it: the DC this one was built on is
    // still open when it ends.
    CMemDC mem(&client, rc);

    // The order of the calls is the stacking order: background, state image, icon, frame, caption.
    // Each layer covers those before it, so the background must come first and the caption stays
    // readable over the icon.
    FillBackground(&mem, rc);
    if (image)
        DrawStateImage(&mem, *image, cell, rc, m_bStretch);
    else
        DrawBkgndWithInternalImage(&mem, &rc);
    DrawIcon(&mem, NeedIcon(), FALSE);
    DrawOtherEffet(&mem);
    if (m_bDrawText)
        DrawButtonText(&mem, &rc);
}

void CButtonBase::DrawButton()
{
    PaintFace(nullptr);
}

void CButtonBase::DrawBkgndWithInternalImage(CDC* dc, CRect* rect)
{
    // The bitmap, the state and the cell come from virtual methods, so a derived class can change
    // the image without replacing the painting. Without a bitmap the filled background stays
    // visible.
    CBitmapEx* bmp = NeedBitmap();
    if (!dc || !rect || !bmp || !bmp->GetSafeHandle())
        return;
    DrawStateImage(dc, *bmp, NeedDrawSurImageRect(NeedCurrentState()), *rect, m_bStretch);
}

// Centring halves the space left over: a 16 by 16 icon in a 100 by 30 client area goes to x = 42,
// y = 7. An icon larger than the client area gets a negative offset and is cut on both sides.
void CButtonBase::DrawIcon(CDC* dc, HICON icon, CSize* size, BOOL pressed)
{
    if (!dc || !icon || !size || !GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    const int W = rc.Width(), H = rc.Height(), w = size->cx, h = size->cy;
    int x = 0, y = 0;
    switch (m_eIconPos) {
    case eIconCenter: x = (W - w) / 2; y = (H - h) / 2; break;
    case eIconLeft: x = 0; y = (H - h) / 2; break;
    case eIconRight: x = W - w; y = (H - h) / 2; break;
    case eIconAtPoint: x = m_ptIcon.x; y = m_ptIcon.y; break;
    default: return;
    }
    // The pressed icon moves one pixel right and down, and only when the owner has enabled the
    // icon action.
    if (pressed && m_bIconAction) {
        ++x;
        ++y;
    }
    ::DrawIconEx(dc->GetSafeHdc(), x, y, icon, w, h, 0, nullptr, DI_NORMAL);
}

void CButtonBase::DrawIcon(CDC* dc, CIconEx* icon, BOOL pressed)
{
    if (!icon || !icon->GetSafeHandle())
        return;
    CSize size(icon->Width(), icon->Height());
    DrawIcon(dc, icon->GetSafeHandle(), &size, pressed);
}

void CButtonBase::DrawButtonText(CDC* dc, CRect* rect)
{
    if (!dc || !rect || !GetSafeHwnd())
        return;
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    dc->SetTextColor(m_eState == eBtnDisabled ? RGB(158, 158, 158) : m_crText);
    // Stays null when there is no own font, in which case the DC's current font is used and
    // nothing is put back at the end.
    CFont* oldFont = m_font.GetSafeHandle() ? dc->SelectObject(&m_font) : nullptr;
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    switch (m_eTextPos) {
    case eTextCenter: dc->DrawText(text, rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE); break;
    case eTextLeft: dc->DrawText(text, rect, DT_LEFT | DT_VCENTER | DT_SINGLELINE); break;
    case eTextRight: dc->DrawText(text, rect, DT_RIGHT | DT_VCENTER | DT_SINGLELINE); break;
    // The point is in client coordinates, and the rectangle plays no part here.
    case eTextAtPoint: dc->TextOut(m_ptText.x, m_ptText.y, text); break;
    default: break;
    }
    // The DC belongs to the caller, so mode and font are restored; m_font must also not stay
    // selected, since SetOwnerFont may delete it later.
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

void CButtonBase::DrawOtherEffet(CDC* dc)
{
    if (!dc || !m_bDrawFrame || !GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    CBrush brush(m_crFrame);
    dc->FrameRect(&rc, &brush);
}

// Without a strip the size is left untouched, so the caller should give it a starting value.
void CButtonBase::BkgndImageSize(CSize& size)
{
    if (m_bmpStrip.GetSafeHandle())
        size = CSize(m_nImageWidth, m_nImageHeight);
}

void CButtonBase::SetOwnerDraw(bool on)
{
    if (!GetSafeHwnd())
        return;
    const LONG style = ::GetWindowLongW(m_hWnd, GWL_STYLE);
    ::SetWindowLongW(m_hWnd, GWL_STYLE, on ? (style | BS_OWNERDRAW) : (style & ~LONG(BS_OWNERDRAW)));
    Invalidate(TRUE);
}

void CButtonBase::SetBkgndColor(COLORREF color)
{
    // COLORREF(-1) means no colour given, and the call then changes nothing, transparency
    // included. A real colour also turns transparency off, or FillBackground could go on painting
    // the captured background over it.
    if (color == COLORREF(-1))
        return;
    m_crBkgnd = color;
    m_bTransparent = FALSE;
}

void CButtonBase::SetTextColor(COLORREF color)
{
    if (color != COLORREF(-1))
        m_crText = color;
}

void CButtonBase::SetDrawFrameColor(COLORREF color)
{
    if (color != COLORREF(-1))
        m_crFrame = color;
}

void CButtonBase::SetTextPos(BDRAWTEXTPOS pos, int x, int y)
{
    m_eTextPos = pos;
    m_ptText = CPoint(x, y);
}

void CButtonBase::SetTextPos(BDRAWTEXTPOS pos, CPoint* point)
{
    m_eTextPos = pos;
    // The stored point changes only for eTextAtPoint with a point given; otherwise the former one
    // is kept.
    if (pos == eTextAtPoint && point)
        m_ptText = *point;
}

void CButtonBase::SetOwnerFont(LOGFONTW font)
{
    // The CFont must be empty before a new font is created in it. If the creation fails, m_font
    // has no handle and DrawButtonText uses the DC's font.
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&font);
}

void CButtonBase::SetIconPos(BDRAWICONPOS pos, CPoint point)
{
    m_eIconPos = pos;
    if (pos == eIconAtPoint)
        m_ptIcon = point;
}

void CButtonBase::EnableWindowEx(int on)
{
    if (!GetSafeHwnd())
        return;
    EnableWindow(on);
    Invalidate(FALSE);
}

// Expects the bitmap to be loaded and FinishStrip to have run. If no cell can be cut, the strip
// stays marked as not loaded. The cells are all of one size, so the first gives the image size.
void CButtonBase::CutLoadedStrip(int count, int separator)
{
    if (!m_bmpStrip.GetSafeHandle() || count < 1)
        return;
    m_nImageCount = CutStrip(m_bmpStrip.Width(), m_bmpStrip.Height(), count, separator, m_rcState, kMaxImages);
    if (m_nImageCount < 1)
        return;
    m_bStripLoaded = TRUE;
    m_nImageWidth = m_rcState[0].Width();
    m_nImageHeight = m_rcState[0].Height();
}

// Clears the cells but not the bitmap itself. Callers run it before loading, so after a failed
// load the image count is 0 and no stale cell can be drawn.
void CButtonBase::FinishStrip()
{
    m_bStripLoaded = FALSE;
    m_nImageCount = 0;
    for (CRect& r : m_rcState)
        r.SetRectEmpty();
    m_nImageWidth = m_nImageHeight = 0;
}

void CButtonBase::SetBkgndImage(UINT id, int count, int separator)
{
    FinishStrip();
    if (!m_bmpStrip.LoadBitmapEx(id))
        return;
    CutLoadedStrip(count, separator);
}

void CButtonBase::SetBkgndImage(CString path, int count, int separator)
{
    FinishStrip();
    // A file that is not there must not leave the previous strip in place.
    m_bmpStrip.DeleteObject();
    if (!m_bmpStrip.LoadBitmapEx(path.GetString()))
        return;
    CutLoadedStrip(count, separator);
}

void CButtonBase::SetIcon(UINT hoverId, CSize hoverSize, UINT normalId, CSize normalSize)
{
    m_iconHover.LoadIconEx(hoverId, hoverSize.cx, hoverSize.cy);
    m_iconNormal.LoadIconEx(normalId, normalSize.cx, normalSize.cy);
}

void CButtonBase::SetIcon(LPCWSTR hoverPath, CSize hoverSize, LPCWSTR normalPath, CSize normalSize)
{
    m_iconHover.LoadIconFromFile(hoverPath, hoverSize.cx, hoverSize.cy);
    m_iconNormal.LoadIconFromFile(normalPath, normalSize.cx, normalSize.cy);
}

void CButtonBase::OnMouseMove(UINT flags, CPoint point)
{
    // Only the first move after entering does the work; m_bHovering then holds it off until
    // EndHover.
    if (m_eState != eBtnDisabled && IsWindowEnabled() && !m_bHovering) {
        m_bHovering = true;
        m_eState = eBtnHover;
        delete m_pTrack;
        // The tracking record is owned by this object and freed by EndHover, by the next entry or
        // by the destructor.
        m_pTrack = TrackMouseLeave(m_hWnd);
        DrawButton();
        if (m_bToolTipEnabled) {
            if (!m_tip.GetSafeHwnd()) {
                m_tip.Create(this, 0);
                m_tip.Activate(TRUE);
            }
            // The tool is removed and added again at each entry, so the tip takes up a text
            // changed since the last hover.
            m_tip.DelTool(this, 0);
            // With no text set, the caption is copied in and stays the tip text until
            // SetToolTipText is called.
            if (m_strToolTip.IsEmpty())
                GetWindowText(m_strToolTip);
            m_tip.AddTool(this, m_strToolTip.GetString());
        }
    }
    CButton::OnMouseMove(flags, point);
}

void CButtonBase::EndHover()
{
    m_bHovering = false;
    delete m_pTrack;
    m_pTrack = nullptr;
}

void CButtonBase::OnMouseLeave()
{
    if (!m_bHovering)
        return;
    // A leave that comes while disabled still ends the hover, or the button would never
    // hover again once enabled; the disabled face stays.
    EndHover();
    if (m_eState != eBtnDisabled) {
        m_eState = eBtnNormal;
        DrawButton();
    }
}

BOOL CButtonBase::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(HandCursor());
    // TRUE ends the cursor handling, so the class cursor does not replace the hand.
    return TRUE;
}

BOOL CButtonBase::OnEraseBkgnd(CDC* dc)
{
    if (!m_bTransparent || !dc)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    // Hands over the erase DC, before the button has painted its face, for FillBackground to use
    // later. The TRUE returned tells Windows that no erasing is left to do.
    m_capture.Take(dc, rc.Size());
    m_bCaptured = TRUE;
    return TRUE;
}

// --- the skinned push button ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CButtonEx, CButtonBase)

BEGIN_MESSAGE_MAP(CButtonEx, CButtonBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CButtonEx::~CButtonEx() = default;

void CButtonEx::PreSubclassWindow()
{
    // The style is changed directly: the window is not ours to invalidate yet.
    ::SetWindowLongW(m_hWnd, GWL_STYLE, ::GetWindowLongW(m_hWnd, GWL_STYLE) | BS_OWNERDRAW);
    m_hSkinWnd = m_hWnd;
    CButtonBase::PreSubclassWindow();
}

// WM_CREATE reaches only a button created through this class. One attached to an existing control,
// as in a dialog, passes through PreSubclassWindow alone, which is why both set the style and the
// skin window.
int CButtonEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

CIconEx* CButtonEx::NeedIcon()
{
    tagButtonResource* rec = RecordOf<tagButtonResource>();
    if (!rec)
        return CButtonBase::NeedIcon();
    return m_eState == eBtnHover ? &rec->IconHover : &rec->IconNormal;
}

void CButtonEx::DrawButton()
{
    // A null record is fine here: PaintFace then takes the own strip.
    PaintFace(RecordOf<tagButtonResource>());
}

void CButtonEx::BkgndImageSize(CSize& size)
{
    tagButtonResource* rec = RecordOf<tagButtonResource>();
    if (!rec) {
        CButtonBase::BkgndImageSize(size);
        return;
    }
    // Cell 0 stands for the size of the record's state images.
    size = CSize(rec->rcState[0].Width(), rec->rcState[0].Height());
}

IMPLEMENT_DYNAMIC(CButtonExSp, CButtonEx)

BEGIN_MESSAGE_MAP(CButtonExSp, CButtonEx)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CButtonExSp::~CButtonExSp() = default;

BOOL CButtonExSp::OnSetCursor(CWnd*, UINT, UINT)
{
    // Passes the message on to the window's default handling, which bypasses the base class's hand
    // cursor.
    return BOOL(Default());
}
