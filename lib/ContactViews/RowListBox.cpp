/*
 * Runs the window side of an owner-painted list whose rows carry record pointers as item data.
 * OnPaint fills the background, calls the derived class's PaintRow for each visible row and
 * PaintOverRows last, all through one memory context. TrackLeave and OnMouseLeave form a cycle
 * that ends in the derived LeaveRow, and OnDestroy has the records deleted through DestroyRecords.
 */
#include "RowListBox.h"

#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "GMPMTree.h"
#include "PickerSupport.h"

#include "mfc/memdc.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CRowListBox, CListBox)

BEGIN_MESSAGE_MAP(CRowListBox, CListBox)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_NCPAINT()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CRowListBox::CRowListBox()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    LoadImageStrip(m_CheckImages, IDB_PICKER_CHECK, 8, RGB(255, 0, 255));
}

CRowListBox::~CRowListBox()
{
    delete m_pTrackMouse;
}

void* CRowListBox::RowRecord(int row) const
{
    if (!m_hWnd || row < 0 || row >= GetCount())
        return nullptr;
    const DWORD_PTR data = CListBox::GetItemData(row);
    if (data == DWORD_PTR(LB_ERR))
        return nullptr;
    return reinterpret_cast<void*>(data);
}

void CRowListBox::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    CListBox::PreSubclassWindow();
}

int CRowListBox::OnCreate(LPCREATESTRUCT cs)
{
    if (CListBox::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CRowListBox::OnDestroy()
{
    // Must come before the base handler: RowRecord needs the window and its rows to reach the
    // records.
    DestroyRecords();
    CListBox::OnDestroy();
}

void CRowListBox::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = kRowHeight;
}

BOOL CRowListBox::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CRowListBox::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.FillSolidRect(&client, m_crBkgnd);
    mem.SetBkMode(TRANSPARENT);

    const int n = GetCount();
    int painted = 0;
    for (int i = std::max(GetTopIndex(), 0); i < n && painted <= client.Height(); ++i) {
        CRect r;
        if (GetItemRect(i, &r) == LB_ERR)
            break;
        PaintRow(&mem, i, r);
        painted += r.Height();
    }
    ShowBarWhenRowsOverflow(this, client.Height());
    PaintOverRows(&mem, client, n);

    mem.SelectObject(oldFont);
}

void CRowListBox::TrackLeave()
{
    // One request is kept at a time. Windows ends the tracking with the leave message, so
    // OnMouseLeave drops the request and the next call here asks again.
    if (!m_pTrackMouse)
        m_pTrackMouse = TrackMouseLeave(m_hWnd);
}

void CRowListBox::OnMouseLeave()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    // LeaveRow runs while m_nHover still names the row; it is cleared only afterwards.
    if (m_nHover >= 0)
        LeaveRow(m_nHover);
    m_nHover = -1;
}
