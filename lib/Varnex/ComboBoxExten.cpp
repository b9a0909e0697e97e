#include "ComboBoxExten.h"
#include "ControlFrame.h"

#include "ButtonBase.h"

IMPLEMENT_DYNAMIC(CComboBoxExten, CComboBox)

BEGIN_MESSAGE_MAP(CComboBoxExten, CComboBox)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CComboBoxExten::CComboBoxExten()
    : m_nIconWidth(::GetSystemMetrics(SM_CXSMICON)), m_nIconHeight(::GetSystemMetrics(SM_CYSMICON)),
      m_nThumbWidth(::GetSystemMetrics(SM_CXHSCROLL))  // the layer's thumb is as wide as its arrows
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CComboBoxExten::~CComboBoxExten() = default;

void CComboBoxExten::SetDrawFrame(int left, int top, int right, int bottom)
{
    m_nFrame[0] = left;
    m_nFrame[1] = top;
    m_nFrame[2] = right;
    m_nFrame[3] = bottom;
}

void CComboBoxExten::SetListItemColor(COLORREF first, COLORREF second)
{
    m_crListItem[0] = first;
    m_crListItem[1] = second;
}

void CComboBoxExten::SetToolTipText(CString text)
{
    m_strToolTip = text;
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.UpdateTipText(text, this);
}

void CComboBoxExten::SetToolTipWindWidth(int width)
{
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.SendMessage(TTM_SETMAXTIPWIDTH, 0, width);
}

void CComboBoxExten::SetCurSelByItemData(DWORD_PTR data)
{
    const int n = GetCount();
    for (int i = 0; i < n; ++i)
        if (GetItemData(i) == data)
            SetCurSel(i);
}

void CComboBoxExten::EnableAutoHScroll(BOOL on)
{
    if (on)
        ModifyStyle(0, CBS_AUTOHSCROLL);
    else
        ModifyStyle(CBS_AUTOHSCROLL, 0);
}

CRect CComboBoxExten::GetButtonRect() const
{
    CRect c;
    GetClientRect(&c);
    return CRect(c.right - 19, c.top + 1, c.right - 1, c.bottom - 1);
}

void CComboBoxExten::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CComboBox::PreSubclassWindow();
}

int CComboBoxExten::OnCreate(LPCREATESTRUCT cs)
{
    if (CComboBox::OnCreate(cs) == -1)
        return -1;
    SetFont(&m_font, TRUE);
    m_hSkinWnd = m_hWnd;
    return 0;
}

BOOL CComboBoxExten::PreTranslateMessage(MSG* msg)
{
    if (m_bToolTip && msg && msg->hwnd == m_hWnd) {
        if (!m_toolTip.GetSafeHwnd()) {
            EnableToolTips(TRUE);
            m_toolTip.Create(this);
            m_toolTip.Activate(TRUE);
            CString text = m_strToolTip;
            if (text.IsEmpty())
                GetWindowText(text);
            m_toolTip.AddTool(this, text);
        }
        m_toolTip.RelayEvent(msg);
    }
    return CComboBox::PreTranslateMessage(msg);
}

void CComboBoxExten::OnPaint()
{
    Default();
    PaintSkin();
}

void CComboBoxExten::PaintSkin()
{
    CClientDC dc(this);
    CRect c;
    GetClientRect(&c);
    tagComboBoxResource* record = RecordOf<tagComboBoxResource>();
    CBrush frame(record ? record->crFrameInUse : m_crFrame);
    dc.FrameRect(&c, &frame);
    CRect inner = c;
    inner.DeflateRect(1, 1);
    CBrush white(RGB(255, 255, 255));
    dc.FrameRect(&inner, &white);
    if (!record)
        return;
    const CRect button = GetButtonRect();
    dc.FillSolidRect(&button, record->crBkgnd);
    CBitmapEx& image = record->BkImageInUse;
    if (!image.GetSafeHandle())
        return;
    const CRect& src = record->rcState[m_nPressed ? 2 : m_nHover ? 1 : 0];
    if (src.IsRectEmpty())
        return;
    CRect dst(button.TopLeft(), src.Size());
    image.DrawTransparent(&dc, &dst, src.left, src.top, src.Width(), src.Height(), kStripKey);
}

void CComboBoxExten::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_nHover && GetButtonRect().PtInRect(point)) {
        m_nHover = 1;
        const CRect button = GetButtonRect();
        InvalidateRect(&button, TRUE);
        TRACKMOUSEEVENT t;
        TrackMouseLeave(m_hWnd, t);
    }
    CComboBox::OnMouseMove(flags, point);
}

void CComboBoxExten::OnLButtonDown(UINT flags, CPoint point)
{
    if (GetButtonRect().PtInRect(point)) {
        m_nPressed = 1;
        const CRect button = GetButtonRect();
        InvalidateRect(&button);
    }
    CComboBox::OnLButtonDown(flags, point);
}

void CComboBoxExten::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_nPressed) {
        m_nPressed = 0;
        const CRect button = GetButtonRect();
        InvalidateRect(&button);
    }
    CComboBox::OnLButtonUp(flags, point);
}

void CComboBoxExten::OnMouseLeave()
{
    m_nHover = 0;
    Invalidate(FALSE);
}

void CComboBoxExten::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    mis->itemHeight = UINT(m_nIconHeight + 5);
}

void CComboBoxExten::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect item(dis->rcItem);
    CRect square(item.left, item.top + (item.Height() - m_nIconHeight) / 2, item.left + m_nIconWidth, 0);
    square.bottom = square.top + m_nIconHeight;
    dc->FillSolidRect(&square, RGB(255, 0, 0));
    dc->DrawEdge(&square, BDR_RAISEDINNER, BF_RECT);
    CRect text(square.right + 5, square.top, item.right, item.bottom);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(L"组合框", -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX | DT_END_ELLIPSIS);
}
