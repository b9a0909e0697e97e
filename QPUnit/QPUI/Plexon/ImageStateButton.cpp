/*
 * Loads a bitmap, cuts it into cells and paints a button from the cell of its current state. The
 * setters fill the slot table, the mouse handlers and DrawItem choose m_eState, and both end in
 * DrawButton, which stacks the layers in a memory DC. Because that drawing needs no paint message,
 * a hover shows at once. Transparent mode depends on OnEraseBkgnd having copied what lay in the DC
 * beforehand; until then the solid colour is used.
 */
#include "ImageStateButton.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

namespace plexon {

IMPLEMENT_DYNAMIC(CButtonBase, CButton)

BEGIN_MESSAGE_MAP(CButtonBase, CButton)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_ENABLE()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CButtonBase::CButtonBase()
{
    LOGFONTW lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"宋体");
    m_font.CreateFontIndirect(&lf);
}

CButtonBase::~CButtonBase()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    if (m_dcBkgnd.GetSafeHdc()) {
        // The captured bitmap has to leave the DC first: GDI does not delete a bitmap that is
        // still selected, and m_bmpCaptured is destroyed after this body.
        if (m_pOldCaptured)
            m_dcBkgnd.SelectObject(m_pOldCaptured);
        m_dcBkgnd.DeleteDC();
    }
    if (m_tip.GetSafeHwnd())
        m_tip.DestroyWindow();
    m_iconHover.DeleteObjectEx();
    m_iconNormal.DeleteObjectEx();
}

BOOL CButtonBase::LoadImage(UINT id, const CString* path)
{
    if (path)
        return m_bmpBkgnd.LoadBitmapEx(LPCWSTR(*path));
    if (id == 0)
        return FALSE;
    // A missing picture keeps the one held so far.
    if (!AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP))
        return FALSE;
    return m_bmpBkgnd.LoadBitmapEx(id);
}

// Fills slots 0 to count - 1, at most 12; later slots keep what an earlier cut left there. A strip
// of 4 covers BTN_NORMAL to BTN_DISABLED and leaves the grid slots alone.
void CButtonBase::CutStrip(int count, int separator)
{
    if (count <= 0 || !m_bmpBkgnd.GetSafeHandle())
        return;
    count = std::min(count, kImageSlots);
    // The width leaves one pixel between frames whatever separator the frames are placed by.
    m_nImageWidth = int(vl::CellExtent(m_bmpBkgnd.Width(), count, 1));
    m_nImageHeight = m_bmpBkgnd.Height();
    for (int i = 0; i < count; ++i)
        m_rcImages[i] = vl::CellRect(m_nImageWidth, m_nImageHeight, separator, 0, 0, i);
}

// Slots run row by row with four per row whatever the column count: row 1, column 2 goes to 4 + 4
// * 1 + 2 = 10. The caps of 2 and 4 keep the last index at 11, the end of the table.
void CButtonBase::CutGrid(int rows, int columns, int separator)
{
    if (rows <= 0 || columns <= 0 || !m_bmpBkgnd.GetSafeHandle())
        return;
    rows = std::min(rows, 2);
    columns = std::min(columns, 4);
    m_nImageWidth = int(vl::CellExtent(m_bmpBkgnd.Width(), columns, separator));
    m_nImageHeight = int(vl::CellExtent(m_bmpBkgnd.Height(), rows, separator));
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            m_rcImages[4 + 4 * i + j] = vl::CellRect(m_nImageWidth, m_nImageHeight, separator, separator, i, j);
}

void CButtonBase::SetBkgndImage(UINT id, int count, int separator)
{
    if (count > 0 && LoadImage(id, nullptr))
        CutStrip(count, separator);
}

void CButtonBase::SetBkgndImage(CString path, int count, int separator)
{
    if (count > 0 && LoadImage(0, &path))
        CutStrip(count, separator);
}

void CButtonBase::SetBkgndImage(UINT id, int rows, int columns, int separator)
{
    if (rows > 0 && columns > 0 && LoadImage(id, nullptr))
        CutGrid(rows, columns, separator);
}

void CButtonBase::SetBkgndImage(CString path, int rows, int columns, int separator)
{
    if (rows > 0 && columns > 0 && LoadImage(0, &path))
        CutGrid(rows, columns, separator);
}

// COLORREF(-1) means no change. Any other colour also ends transparent mode, so
// EnableTranspanrentBkgnd(TRUE) has to come after this call, not before it.
void CButtonBase::SetBkgndColor(COLORREF colour)
{
    if (colour == COLORREF(-1))
        return;
    m_crBkgnd = colour;
    m_bTransparent = FALSE;
}

void CButtonBase::SetTextColor(COLORREF colour)
{
    if (colour != COLORREF(-1))
        m_crText = colour;
}

void CButtonBase::SetDrawFrameColor(COLORREF colour)
{
    if (colour != COLORREF(-1))
        m_crFrame = colour;
}

void CButtonBase::SetTextPos(BDRAWTEXTPOS pos, CPoint* point)
{
    m_eTextPos = pos;
    if (pos == BTEXT_POINT && point)
        m_ptText = *point;
}

void CButtonBase::SetIconPos(BDRAWICONPOS pos, CPoint* point)
{
    m_eIconPos = pos;
    if (pos == BICON_POINT && point)
        m_ptIcon = *point;
}

// An id of 0 keeps the icon held so far. Only the hover size is stored, and DrawIcon uses it for
// both icons, so a normal icon loaded at 24 x 24 beside a 16 x 16 hover icon is drawn at 16 x 16.
void CButtonBase::SetIcon(UINT hoverId, CSize hoverSize, UINT normalId, CSize normalSize)
{
    if (hoverId)
        m_iconHover.LoadIconEx(hoverId, hoverSize.cx, hoverSize.cy);
    if (normalId)
        m_iconNormal.LoadIconEx(normalId, normalSize.cx, normalSize.cy);
    m_sizeIcon = hoverSize;
}

void CButtonBase::SetIcon(CString hoverPath, CSize hoverSize, CString normalPath, CSize normalSize)
{
    if (!hoverPath.IsEmpty())
        m_iconHover.LoadIconFromFile(hoverPath, hoverSize.cx, hoverSize.cy);
    if (!normalPath.IsEmpty())
        m_iconNormal.LoadIconFromFile(normalPath, normalSize.cx, normalSize.cy);
    m_sizeIcon = hoverSize;
}

void CButtonBase::SetOwnerDraw(bool on)
{
    if (!GetSafeHwnd())
        return;
    if (on)
        ModifyStyle(0, BS_OWNERDRAW);
    else
        ModifyStyle(BS_OWNERDRAW, 0);
    Invalidate();
}

void CButtonBase::EnableWindowEx(BOOL enable)
{
    if (!GetSafeHwnd())
        return;
    EnableWindow(enable);
    Invalidate(FALSE);
}

// BS_OWNERDRAW is a value in the type field, not a single flag, so the field is cleared first:
// 0x0B put over BS_GROUPBOX, 0x07, would give 0x0F. Setting it here also covers a subclassed
// control, which sends this class no WM_CREATE.
void CButtonBase::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    Invalidate();
}

int CButtonBase::OnCreate(LPCREATESTRUCT cs)
{
    if (CButton::OnCreate(cs) == -1)
        return -1;
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    Invalidate();
    return 0;
}

void CButtonBase::OnMouseMove(UINT flags, CPoint point)
{
    CButton::OnMouseMove(flags, point);
    if (m_bHover)
        return;
    m_bHover = TRUE;
    m_eState = BTN_HOVER;
    delete m_pTrack;
    // A TME_LEAVE request is used up by one WM_MOUSELEAVE, so each new entry has to ask again.
    // Without it m_bHover would stay set and block the next entry.
    m_pTrack = new TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetSafeHwnd(), HOVER_DEFAULT};
    ::TrackMouseEvent(m_pTrack);
    DrawButton();
    if (!m_bToolTip)
        return;
    if (!m_tip.GetSafeHwnd()) {
        EnableToolTips(TRUE);
        m_tip.Create(this);
        m_tip.SendMessage(TTM_ACTIVATE, TRUE);
    }
    // The tool is removed first so that repeated entries do not register it twice; the text is
    // read anew and so follows changes of the caption.
    m_tip.DelTool(this);
    GetWindowText(m_strToolTip);
    m_tip.SetDelayTime(TTDT_AUTOMATIC, 1000);
    m_tip.AddTool(this, m_strToolTip);
}

void CButtonBase::OnMouseLeave()
{
    if (m_bHover) {
        m_eState = BTN_NORMAL;
        m_bHover = FALSE;
        delete m_pTrack;
        m_pTrack = nullptr;
        DrawButton();
    }
}

void CButtonBase::OnEnable(BOOL enable)
{
    CButton::OnEnable(enable);
    m_bEnabled = enable;
}

// Copies the pixels found in the DC before the button covers them. The base handler is not called,
// so no brush is painted over them, and TRUE reports the erasing as done.
BOOL CButtonBase::OnEraseBkgnd(CDC* dc)
{
    if (m_bTransparent && dc) {
        CRect rc;
        GetClientRect(&rc);
        if (m_dcBkgnd.GetSafeHdc()) {
            // The copy is rebuilt each time because the client size may have changed; the DC gets
            // its first bitmap back so that the old copy can be deleted.
            m_dcBkgnd.SelectObject(m_pOldCaptured);
            m_bmpCaptured.DeleteObject();
            m_dcBkgnd.DeleteDC();
        }
        m_dcBkgnd.CreateCompatibleDC(dc);
        m_bmpCaptured.CreateCompatibleBitmap(dc, rc.Width(), rc.Height());
        m_pOldCaptured = m_dcBkgnd.SelectObject(&m_bmpCaptured);
        m_dcBkgnd.BitBlt(0, 0, rc.Width(), rc.Height(), dc, 0, 0, SRCCOPY);
        m_bCaptured = TRUE;
    }
    return TRUE;
}

BOOL CButtonBase::PreTranslateMessage(MSG* msg)
{
    if (m_tip.GetSafeHwnd())
        m_tip.RelayEvent(msg);
    return CButton::PreTranslateMessage(msg);
}

// Rebuilds the state from the item flags. Pressed and hover need the focus flag, and disabled is
// tested last so that it overrides them.
void CButtonBase::DrawItem(LPDRAWITEMSTRUCT dis)
{
    m_eState = BTN_NORMAL;
    if (dis->itemState & ODS_FOCUS) {
        if (dis->itemState & ODS_SELECTED)
            m_eState = BTN_PRESSED;
        else if (m_bHover)
            m_eState = BTN_HOVER;
    }
    if (dis->itemState & ODS_DISABLED) {
        m_eState = BTN_DISABLED;
        m_bEnabled = FALSE;
    }
    DrawButton();
}

// Layers go from back to front: background, state image, icon, frame, caption. It takes its own
// client DC instead of the one in DRAWITEMSTRUCT, so the mouse handlers can call it too.
void CButtonBase::DrawButton()
{
    if (!GetSafeHwnd())
        return;
    CClientDC client(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&client, rc);
    if (m_bTransparent && m_bCaptured)
        mem.BitBlt(0, 0, rc.Width(), rc.Height(), &m_dcBkgnd, 0, 0, SRCCOPY);
    else
        mem.FillSolidRect(&rc, m_crBkgnd);
    DrawBkgndWithInternalImage(&mem, &rc);
    DrawIcon(&mem, NeedIcon(), m_bIconAction);
    DrawOtherEffet(&mem);
    if (m_bDrawText)
        DrawButtonText(&mem, &rc);
}

void CButtonBase::DrawBkgndWithInternalImage(CDC* dc, CRect* rect)
{
    CBitmapEx* image = NeedBitmap();
    if (!image || !image->GetSafeHandle())
        return;
    // The clamp keeps whatever an override of NeedCurrentState() returns inside the table: 15
    // would read slot 11.
    CRect src = m_rcImages[std::clamp(int(NeedCurrentState()), 0, kImageSlots - 1)];
    if (m_bStretch) {
        image->DrawStrtchTranparentBkgnd(dc, rect, &src, kKey);
    } else {
        CRect dst(rect->left, rect->top, rect->left + src.Width(), rect->top + src.Height());
        image->DrawTransparent(dc, &dst, &src, kKey);
    }
}

void CButtonBase::DrawIcon(CDC* dc, CIconEx* icon, BOOL action)
{
    if (icon)
        DrawIcon(dc, icon->GetSafeHandle(), &m_sizeIcon, action);
}

void CButtonBase::DrawIcon(CDC* dc, HICON icon, CSize* size, BOOL action)
{
    if (!dc || !icon || !size)
        return;
    CRect rc;
    GetClientRect(&rc);
    // A centred 16 x 16 icon in an 80 x 30 client area lands at x = 32, y = 7, and with action on
    // at 33, 8. BICON_POINT replaces both coordinates.
    int x = 0, y = (rc.Height() - size->cy) / 2;
    switch (m_eIconPos) {
    case BICON_CENTER: x = (rc.Width() - size->cx) / 2; break;
    case BICON_LEFT: x = 0; break;
    case BICON_RIGHT: x = rc.Width() - size->cx; break;
    case BICON_POINT: x = m_ptIcon.x; y = m_ptIcon.y; break;
    }
    if (action) {
        ++x;
        ++y;
    }
    ::DrawIconEx(dc->GetSafeHdc(), x, y, icon, size->cx, size->cy, 0, nullptr, DI_NORMAL);
}

void CButtonBase::DrawOtherEffet(CDC* dc)
{
    if (!m_bDrawFrame || !dc)
        return;
    CRect rc;
    GetClientRect(&rc);
    dc->FrameRect(&rc, CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH))));
}

void CButtonBase::DrawButtonText(CDC* dc, CRect* rect)
{
    CString text;
    GetWindowText(text);
    if (text.IsEmpty() || !dc || !rect)
        return;
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetTextColor(NeedCurrentState() == BTN_DISABLED ? kDisabledText : m_crText);
    dc->SetBkMode(TRANSPARENT);
    if (m_eTextPos == BTEXT_POINT) {
        dc->TextOut(m_ptText.x, m_ptText.y, text);
    } else {
        UINT align = m_eTextPos == BTEXT_LEFT ? DT_LEFT : m_eTextPos == BTEXT_RIGHT ? DT_RIGHT : DT_CENTER;
        CRect rc = *rect;
        dc->DrawText(text, &rc, align | DT_SINGLELINE | DT_VCENTER);
    }
    dc->SelectObject(oldFont);
}

// Leaves size untouched while no bitmap is loaded, so the caller has to set it beforehand.
void CButtonBase::BkgndImageSize(CSize& size)
{
    if (m_bmpBkgnd.GetSafeHandle())
        size = CSize(m_nImageWidth, m_nImageHeight);
}

} // namespace plexon
