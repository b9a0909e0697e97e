/*
 * Implements four skinned buttons that share one pattern: PreSubclassWindow or OnCreate turns
 * owner drawing on and stores the window, and DrawButton looks up the skin record each time it
 * paints. CArrowButton and CModeNotifyButton pass the record to PaintFace, adding an arrow or
 * messages to another window. CManualModeButton picks its face by mode and state, from the record
 * or from a grid cut out of its own strip. CTModeArrowButton paints gradient lines and an arrow
 * cell by itself, and only with a record.
 */
#include "ModeButton.h"

#include "SkinRecordWalk.h"
#include "Painter.h"
#include "win/image_cells.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

// Owner drawing on and the window noted in the skin part, before the window is ours: the
// style is changed directly, nothing is invalidated.
void JoinSubclassed(CWnd* wnd, CSkinResourceBase* part)
{
    // Callers pass the same object twice, because a button is both a CWnd and a CSkinResourceBase
    // and each base serves one half of the work.
    HWND h = wnd->GetSafeHwnd();
    ::SetWindowLongW(h, GWL_STYLE, ::GetWindowLongW(h, GWL_STYLE) | BS_OWNERDRAW);
    part->m_hSkinWnd = h;
}

tagButtonResource* ButtonRecord(const CSkinResourceBase& part)
{
    return part.RecordOf<tagButtonResource>();
}

// The push buttons' record icons: hover icon under the mouse, else the normal one.
CIconEx* RecordIcon(tagButtonResource* rec, EBTNSTATUS state)
{
    // A pressed button therefore shows the normal icon, not the hover one.
    return state == eBtnHover ? &rec->IconHover : &rec->IconNormal;
}

int StateColumn(EBTNSTATUS state)
{
    // States below 0 use column 0 and states above 3 use column 3, so the result can index a row
    // of the grid directly.
    return std::clamp(int(state), 0, CManualModeButton::kColumns - 1);
}

} // namespace

// --- the arrow button ------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CArrowButton, CButtonBase)

BEGIN_MESSAGE_MAP(CArrowButton, CButtonBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CArrowButton::~CArrowButton() = default;

void CArrowButton::PreSubclassWindow()
{
    // A control taken over from a dialog has already had its WM_CREATE, so OnCreate does not run
    // for it and the set-up has to happen here.
    JoinSubclassed(this, this);
    CButtonBase::PreSubclassWindow();
}

int CArrowButton::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    // Only after the base class has succeeded; returning -1 from WM_CREATE makes the system
    // destroy the window.
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

CIconEx* CArrowButton::NeedIcon()
{
    tagButtonResource* rec = ButtonRecord(*this);
    return rec ? RecordIcon(rec, m_eState) : CButtonBase::NeedIcon();
}

void CArrowButton::DrawButton()
{
    PaintFace(ButtonRecord(*this));
}

void CArrowButton::BkgndImageSize(CSize& size)
{
    tagButtonResource* rec = ButtonRecord(*this);
    if (!rec) {
        CButtonBase::BkgndImageSize(size);
        return;
    }
    // The first state's cell stands for the button's size, whatever the current state.
    size = CSize(rec->rcState[0].Width(), rec->rcState[0].Height());
}

void CArrowButton::DrawOtherEffet(CDC* dc)
{
    // The base class draws first, so the arrow lies on top of its effects and stays visible.
    CButtonBase::DrawOtherEffet(dc);
    if (!dc || !m_bDrawArrow || !GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    // Four rows narrowing by one pixel each side: a downward arrow 7 wide and 4 high.
    const int x0 = (rc.Width() - 7) / 2, y0 = (rc.Height() - 4) / 2;
    // In a client area of 31 by 24 the arrow starts at x 12, y 10. Row 0 covers x 12 to 18, and
    // row 3 is the single pixel at x 15, y 13.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < m_nArrowWidth[r]; ++k)
            dc->SetPixel(x0 + r + k, y0 + r, kArrowColor);
}

// --- the two-mode toggle -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CManualModeButton, CButtonBase)

BEGIN_MESSAGE_MAP(CManualModeButton, CButtonBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CManualModeButton::~CManualModeButton() = default;

void CManualModeButton::PreSubclassWindow()
{
    JoinSubclassed(this, this);
    CButtonBase::PreSubclassWindow();
}

int CManualModeButton::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CManualModeButton::SetMaunalMode(eManualModeState mode)
{
    m_eMode = mode;
    DrawButton();
}

void CManualModeButton::ReverseMode()
{
    // Any stored value other than eManualMode0 goes to eManualMode0, so two calls do not bring
    // back a mode such as 5.
    m_eMode = m_eMode == eManualMode0 ? eManualMode1 : eManualMode0;
    DrawButton();
}

CIconEx* CManualModeButton::NeedIcon()
{
    // The icon follows the mode, not the mouse: mode 0 shows m_iconHover and any other mode
    // m_iconNormal.
    return m_eMode == eManualMode0 ? &m_iconHover : &m_iconNormal;
}

// Run before each load, so that a load or cut that fails leaves a row count of 0, for which
// NeedDrawSurImageRect returns an empty rectangle.
void CManualModeButton::ClearGrid()
{
    FinishStrip();
    m_nRows = 0;
    for (auto& row : m_rcGrid)
        for (CRect& r : row)
            r.SetRectEmpty();
}

void CManualModeButton::CutGrid(int rows, int columns, int separator)
{
    // Without rows there is no cell height to cut: the grid stays empty and draws nothing.
    if (!m_bmpStrip.GetSafeHandle() || columns < 1 || rows < 1)
        return;
    const int w = int(vl::CellExtent(m_bmpStrip.Width(), columns, separator));
    const int h = int(vl::CellExtent(m_bmpStrip.Height(), rows, separator));
    // Too many cells or too wide a separator for the bitmap leaves no pixels per cell. Returning
    // before anything is written keeps the grid in its cleared state.
    if (w <= 0 || h <= 0)
        return;
    // The cut follows the counts asked for; only the two rows of four that are kept are
    // written.
    for (int i = 0; i < std::min(rows, kRows); ++i)
        for (int j = 0; j < std::min(columns, kColumns); ++j)
            m_rcGrid[i][j] = vl::CellRect(w, h, separator, separator, i, j);
    // These are the counts asked for, not the number of cells kept: with 6 columns m_nImageCount
    // is 6 while m_rcGrid holds 4, so readers have to limit the index themselves.
    m_nRows = rows;
    m_nImageCount = columns;
    m_nImageWidth = w;
    m_nImageHeight = h;
    m_bStripLoaded = TRUE;
}

void CManualModeButton::SetBkgndImage(UINT id, int rows, int columns, int separator)
{
    ClearGrid();
    if (!m_bmpStrip.LoadBitmapEx(id))
        return;
    CutGrid(rows, columns, separator);
}

void CManualModeButton::SetBkgndImage(CString path, int rows, int columns, int separator)
{
    ClearGrid();
    // A file that is not there must not leave the previous grid's image in place.
    m_bmpStrip.DeleteObject();
    if (!m_bmpStrip.LoadBitmapEx(path.GetString()))
        return;
    CutGrid(rows, columns, separator);
}

// Picks the cell for a state from the strip's grid. One row serves both modes, two rows are chosen
// by mode, and any other row count gives an empty rectangle.
CRect CManualModeButton::NeedDrawSurImageRect(EBTNSTATUS state)
{
    if (m_nImageCount < 1)
        return CRect();
    int row;
    if (m_nRows == 1)
        row = 0;
    else if (m_nRows == 2)
        row = m_eMode == eManualMode0 ? 0 : 1;
    else
        return CRect();
    const int s = int(state);
    // A state without a column of its own falls back to the first: with 3 columns, state 3 uses
    // column 0. The limit of kColumns keeps a wider strip from indexing past the grid.
    return (s >= 0 && s < std::min(m_nImageCount, kColumns)) ? m_rcGrid[row][s] : m_rcGrid[row][0];
}

void CManualModeButton::DrawButton()
{
    auto* rec = RecordOf<tagTModeButtonResource>();
    if (!rec) {
        // Without a record there is no image or cell to pass on; the null image tells
        // PaintFaceFrom so.
        PaintFaceFrom(nullptr, CRect());
        return;
    }
    // A record's grid always wins, even when its image holds no bitmap.
    const int row = m_eMode == eManualMode0 ? 0 : 1;
    // Any mode other than 0 reads row 1, so an odd mode value cannot index outside the record's
    // grid.
    PaintFaceFrom(&rec->BkImageInUse, rec->rcCell[row][StateColumn(NeedCurrentState())]);
}

void CManualModeButton::BkgndImageSize(CSize& size)
{
    auto* rec = RecordOf<tagTModeButtonResource>();
    if (!rec) {
        CButtonBase::BkgndImageSize(size);
        return;
    }
    size = CSize(rec->rcCell[0][0].Width(), rec->rcCell[0][0].Height());
}

// --- the press-and-release notifier ------------------------------------------------------------

IMPLEMENT_DYNAMIC(CModeNotifyButton, CButtonBase)

BEGIN_MESSAGE_MAP(CModeNotifyButton, CButtonBase)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CModeNotifyButton::~CModeNotifyButton() = default;

void CModeNotifyButton::PreSubclassWindow()
{
    JoinSubclassed(this, this);
    CButtonBase::PreSubclassWindow();
}

int CModeNotifyButton::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

CIconEx* CModeNotifyButton::NeedIcon()
{
    tagButtonResource* rec = ButtonRecord(*this);
    return rec ? RecordIcon(rec, m_eState) : CButtonBase::NeedIcon();
}

void CModeNotifyButton::DrawButton()
{
    PaintFace(ButtonRecord(*this));
}

void CModeNotifyButton::BkgndImageSize(CSize& size)
{
    tagButtonResource* rec = ButtonRecord(*this);
    if (!rec) {
        CButtonBase::BkgndImageSize(size);
        return;
    }
    size = CSize(rec->rcState[0].Width(), rec->rcState[0].Height());
}

void CModeNotifyButton::EnableStatusChangeNotify(int enable, HWND window)
{
    // Both values are only stored. The window is used by the two mouse handlers, and only while
    // enable is nonzero.
    m_bNotify = enable;
    m_hNotifyWnd = window;
}

void CModeNotifyButton::OnLButtonDown(UINT, CPoint)
{
    if (m_bNotify) {
        // Captured, so the release comes here wherever the pointer is then.
        SetCapture();
        ::SendMessageW(m_hNotifyWnd, WM_MODEBUTTON_STATUS, 2, 0);
    }
    // SendMessageW returns only when the other window has handled the message, so that window
    // learns of the press before the button control processes it. Default passes the original
    // message on.
    Default();
}

void CModeNotifyButton::OnLButtonUp(UINT, CPoint)
{
    // Capture is released before the message goes out, so the receiver may set its own capture
    // while handling it.
    if (m_bNotify) {
        ::ReleaseCapture();
        ::SendMessageW(m_hNotifyWnd, WM_MODEBUTTON_STATUS, 0, 0);
    }
    Default();
}

// --- the two-mode handle -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTModeArrowButton, CButtonBase)

BEGIN_MESSAGE_MAP(CTModeArrowButton, CButtonBase)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CTModeArrowButton::CTModeArrowButton()
{
    m_eState = eBtnNormal;
}

CTModeArrowButton::~CTModeArrowButton() = default;

void CTModeArrowButton::PreSubclassWindow()
{
    JoinSubclassed(this, this);
    CButtonBase::PreSubclassWindow();
}

int CTModeArrowButton::OnCreate(LPCREATESTRUCT cs)
{
    if (CButtonBase::OnCreate(cs) == -1)
        return -1;
    SetOwnerDraw(true);
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CTModeArrowButton::ReverseMode()
{
    // A value other than the two modes is left as it is, unlike in CManualModeButton::ReverseMode.
    if (m_eMode == eTModeArrow0)
        m_eMode = eTModeArrow1;
    else if (m_eMode == eTModeArrow1)
        m_eMode = eTModeArrow0;
    // The state is reset before drawing, so the handle appears in its new mode without the hover
    // look it had when clicked.
    m_eState = eBtnNormal;
    DrawButton();
}

// Reports the size of the record's first cell, or the base class's background size when there is
// no record.
void CTModeArrowButton::GetBitmapSize(CSize& size)
{
    auto* rec = RecordOf<tagTModeArrowButtonResource>();
    if (!rec) {
        BkgndImageSize(size);
        return;
    }
    size = CSize(rec->rcCell[0][0].Width(), rec->rcCell[0][0].Height());
}

void CTModeArrowButton::DrawButton()
{
    if (!GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CClientDC client(this);
    CMemDC mem(&client, rc);

    FillBackground(&mem, rc);
    auto* rec = RecordOf<tagTModeArrowButtonResource>();
    // The mode indexes rcCell below, so any value but 0 and 1 has to be kept out here; such a
    // handle shows only its background and caption.
    if (rec && (m_eMode == eTModeArrow0 || m_eMode == eTModeArrow1)) {
        const int state = std::clamp(int(NeedCurrentState()), 0, 3);
        const bool hot = state == eBtnHover || state == eBtnPressed;
        const tagLineItemColor* lines = hot ? rec->pDisableLines : rec->pEnableLines;
        // A missing table or a negative count gives 0 lines, so lines is not read when it is null.
        const int count = lines ? std::max(0, hot ? rec->nDisableLineCount : rec->nEnableLineCount) : 0;
        const int mid = rc.left + rc.Width() / 2;
        // Each entry paints one pixel row. The height test cuts off a long table: a client area 20
        // high has room for 4 rows, 16 to 19, however many entries there are.
        for (int i = 0; i < count && rc.top + kLineTop + i < rc.bottom; ++i) {
            const int y = rc.top + kLineTop + i;
            // Two gradients meet in the middle colour. An odd width gives the extra pixel to the
            // right half: width 9 splits into 0 to 4 and 4 to 9.
            CPainter::PaintGradiantRect(&mem, CRect(rc.left, y, mid, y + 1), lines[i].crBeginInUse, lines[i].crMidInUse,
                                        TRUE, TRUE);
            CPainter::PaintGradiantRect(&mem, CRect(mid, y, rc.right, y + 1), lines[i].crMidInUse, lines[i].crEndInUse,
                                        TRUE, TRUE);
        }
        CBitmapEx& image = rec->ArrowBkImageInUse;
        CRect cell = rec->rcCell[m_eMode][state];
        // Never read outside the bitmap, whatever the grid says.
        cell.IntersectRect(&cell, CRect(0, 0, image.Width(), image.Height()));
        if (image.GetSafeHandle() && !cell.IsRectEmpty()) {
            // Centred by the record's nominal cell width, not the clipped one, so a cell cut at
            // the bitmap's right edge keeps its place. A 40-pixel button with 10-pixel cells draws
            // at x 15.
            const int x = rc.left + (rc.Width() - rec->nCellWidth) / 2;
            image.DrawTransparent(&mem, x, 0, cell.left, cell.top, cell.Width(), cell.Height(), kStripKey);
        }
    }
    // Drawn last, over lines and arrow, and also when there is no record.
    if (m_bDrawText)
        DrawButtonText(&mem, &rc);
}
