/*
 * Draws two skinned strips: a banner with background, mark and caption, and a separator with a
 * fill and an optional image. Both compose their face in a memory DC over the client area,
 * starting with a solid fill so that a missing image still leaves a painted background. The banner
 * loads its bitmaps and font once, in its constructor, while the separator asks for its skin
 * record at each paint.
 */
#include "BannerCtrl.h"

#include "mfc/memdc.h"

// --- banner --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CHBannerCtrl, CWnd)

BEGIN_MESSAGE_MAP(CHBannerCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CHBannerCtrl::CHBannerCtrl()
{
    m_font.CreateFont(13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    m_bmpBkgnd.LoadBitmapEx(1018);
    m_bmpMark.LoadBitmapEx(1019);
}

CHBannerCtrl::~CHBannerCtrl() = default;

void CHBannerCtrl::PreSubclassWindow()
{
    CWnd::PreSubclassWindow();
}

int CHBannerCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CWnd::OnCreate(lpCreateStruct);
}

void CHBannerCtrl::SetStretchDraw(int bStretch)
{
    // An unchanged value costs no repaint, and the handle test below lets the setter be called
    // before the window exists.
    if (m_bStretch == bStretch)
        return;
    m_bStretch = bStretch;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CHBannerCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(client, m_crBkgnd);
    if (m_bmpBkgnd.GetSafeHandle())
        m_bmpBkgnd.DrawRangeImage(&mem, &client, eFillRangeHorz);
    // The mark is centred vertically: 16 high in a client 30 high, it starts 7 below the top.
    if (m_bmpMark.GetSafeHandle())
        m_bmpMark.DrawPosImage(&mem, client.left + 10, client.top + (client.Height() - m_bmpMark.Height()) / 2);
    CString text;
    GetWindowText(text);
    if (!text.IsEmpty()) {
        CFont* oldFont = mem.SelectObject(&m_font);
        mem.SetBkMode(TRANSPARENT);
        // The mark starts at 10, so adding 20 to its width leaves a gap of 10: a mark 16 wide ends
        // at 26 and the caption begins at 36.
        CRect rc(client.left + m_bmpMark.Width() + 20, client.top, client.right, client.bottom);
        mem.DrawText(text, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        mem.SelectObject(oldFont);
    }
}

// --- separator -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSeparatorCtrl, CWnd)

BEGIN_MESSAGE_MAP(CSeparatorCtrl, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CSeparatorCtrl::CSeparatorCtrl() = default;
CSeparatorCtrl::~CSeparatorCtrl() = default;

void CSeparatorCtrl::PreSubclassWindow()
{
    // The handle is recorded here as well as in OnCreate, because a window attached by subclassing
    // gets no WM_CREATE through this class.
    m_hSkinWnd = m_hWnd;
    CWnd::PreSubclassWindow();
}

int CSeparatorCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CSeparatorCtrl::SetStretchDraw(int bStretch)
{
    if (m_bStretch == bStretch)
        return;
    m_bStretch = bStretch;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CSeparatorCtrl::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    tagSeparatorControlResource* rec = RecordOf<tagSeparatorControlResource>();
    // The record's colour takes precedence over the control's own, which serves only when there is
    // no record. The image goes on after the fill and so covers it.
    mem.FillSolidRect(client, rec ? rec->crBkgndInUse : m_crBkgnd);
    if (rec && rec->BkImageInUse.GetSafeHandle())
        rec->BkImageInUse.DrawStrtchBkgnd(&mem, client);
}
