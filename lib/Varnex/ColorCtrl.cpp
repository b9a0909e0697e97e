#include "ColorCtrl.h"

#include "kxhelp/Color.h"
#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace {

struct NamedColour {
    const wchar_t* name;
    COLORREF colour;
};

const NamedColour kDefaultColours[] = {
    {L"红色", RGB(255, 0, 0)},       {L"绿色", RGB(0, 255, 0)},       {L"蓝色", RGB(0, 0, 255)},
    {L"黄色", RGB(255, 255, 0)},     {L"紫红色", RGB(255, 0, 255)},   {L"蓝绿色", RGB(0, 255, 255)},
    {L"暗红色", RGB(128, 0, 0)},     {L"深绿色", RGB(0, 128, 0)},     {L"深蓝色", RGB(0, 0, 128)},
    {L"深黄色", RGB(128, 128, 0)},   {L"深红紫色", RGB(128, 0, 128)}, {L"深蓝绿色", RGB(0, 128, 128)},
    {L"白色", RGB(255, 255, 255)},   {L"黑色", RGB(0, 0, 0)},         {L"更多颜色", RGB(198, 198, 198)},
};

constexpr COLORREF kKey = RGB(255, 0, 255);

} // namespace

// --- colour combo --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorCombo, CComboBox)

BEGIN_MESSAGE_MAP(CColorCombo, CComboBox)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CColorCombo::CColorCombo() = default;
CColorCombo::~CColorCombo() = default;

void CColorCombo::PreSubclassWindow()
{
    CComboBox::PreSubclassWindow();
}

int CColorCombo::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    return CComboBox::OnCreate(lpCreateStruct);
}

void CColorCombo::SetOwnerDrawEx(BOOL bOwnerDraw)
{
    if (bOwnerDraw)
        ModifyStyle(0, CBS_OWNERDRAWVARIABLE);
    else
        ModifyStyle(CBS_OWNERDRAWVARIABLE, 0);
}

void CColorCombo::SetDefaultColorItemList()
{
    for (const NamedColour& c : kDefaultColours)
        AddColor(c.colour, c.name);
    SetCurSel(0);
}

int CColorCombo::AddColor(COLORREF color, const wchar_t* name)
{
    for (int i = 0; i < GetCount(); ++i)
        if (COLORREF(GetItemData(i)) == color)
            return -1;
    const int index = AddString(name ? name : L"");
    if (index >= 0)
        SetItemData(index, color);
    return index;
}

COLORREF CColorCombo::GetSelColor() const
{
    return COLORREF(GetItemData(GetCurSel()));
}

void CColorCombo::MeasureItem(LPMEASUREITEMSTRUCT)
{
}

void CColorCombo::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (lpDrawItemStruct->CtlType != ODT_COMBOBOX)
        return;
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc = lpDrawItemStruct->rcItem;
    COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = ::GetSysColor(COLOR_WINDOW);
    const int item = int(lpDrawItemStruct->itemID);
    COLORREF swatch = item >= 0 ? COLORREF(lpDrawItemStruct->itemData) : back;
    if (lpDrawItemStruct->itemState & ODS_FOCUS) {
        back = ::GetSysColor(COLOR_HIGHLIGHT);
        text = ~text & 0x00FFFFFF;
    }
    if (lpDrawItemStruct->itemState & ODS_DISABLED) {
        text = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
        swatch = text;
    }
    dc->FillSolidRect(rc, back);
    if (lpDrawItemStruct->itemState & ODS_FOCUS)
        dc->DrawFocusRect(rc);
    if (item < 0)
        return;
    CBrush brush(swatch);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Rectangle(rc.left + 2, rc.top + 2, rc.left + 42, rc.bottom - 2);
    dc->SelectObject(oldBrush);
    CString name;
    GetLBText(item, name);
    dc->SetTextColor(text);
    dc->SetBkMode(TRANSPARENT);
    CRect textRect = rc;
    textRect.OffsetRect(49, 0);
    dc->DrawText(name, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

// --- colour strip --------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CColorWnd, CStatic)

BEGIN_MESSAGE_MAP(CColorWnd, CStatic)
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CColorWnd::CColorWnd()
{
    m_bmpMarkerTop.LoadBitmapEx(1006);
    m_bmpMarkerBottom.LoadBitmapEx(1007);
}

CColorWnd::~CColorWnd() = default;

void CColorWnd::SetHue(WORD hue)
{
    m_wHue = hue;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CColorWnd::SetStartColor(COLORREF color)
{
    m_crStart = color;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CColorWnd::ModifyStyleCS(DWORD dwRemove, DWORD dwAdd, DWORD)
{
    m_dwStyle = (m_dwStyle & ~dwRemove) | dwAdd;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CColorWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    // A strip with neither style shows its window's background colour.
    mem.FillSolidRect(client, ::GetSysColor(COLOR_BTNFACE));
    if (m_dwStyle & kHueStrip)
        DrawHueStrip(mem, client);
    else if (m_dwStyle & kLightnessStrip)
        DrawLightnessStrip(mem, client);
}

void CColorWnd::DrawHueStrip(CDC& dc, const CRect& client)
{
    const int W = client.Width();
    // The lightness runs over two halves of the strip: below 2 pixels there are none.
    if (W < 2)
        return;
    const int half = W / 2;
    WORD baseHue = 0, baseLight = 0, baseSat = 0;
    CColor::Rgb2Hls(CSkinResourceManager::GetSystemBaseColor(), baseHue, baseLight, baseSat);
    for (int i = 0; i < W; ++i) {
        int hue = int(double(i) * 240 / W) + 26;
        if (hue > 240)
            hue -= 240;
        const int light = i < half ? int(double(i) * 55 / half + 113) : int(168 - double(i - half) * 55 / half);
        dc.FillSolidRect(i, client.top, 2, client.Height(), CColor::Hls2Rgb(WORD(hue), WORD(light), 240));
        const int markerWidth = m_bmpMarkerTop.Width();
        if (markerWidth > 0 && hue - int(baseHue) == markerWidth / 2) {
            m_rcMarker.SetRect(i - markerWidth, client.top, i, client.top + m_bmpMarkerTop.Height());
            m_bmpMarkerTop.DrawTransparent(&dc, m_rcMarker.left, m_rcMarker.top, kKey);
            m_bmpMarkerBottom.DrawTransparent(&dc, i - markerWidth, client.bottom - m_bmpMarkerTop.Height(), kKey);
            m_rcMarker.bottom = client.bottom;
            m_rcPrevMarker = m_rcMarker;
        }
    }
}

void CColorWnd::DrawLightnessStrip(CDC& dc, const CRect& client)
{
    const int W = client.Width();
    if (W < 1)
        return;
    WORD baseHue = 0, baseLight = 0, baseSat = 0;
    CColor::Rgb2Hls(CSkinResourceManager::GetSystemBaseColor(), baseHue, baseLight, baseSat);
    for (int j = 0; j < W; ++j) {
        const int light = int(240 - double(j) * 97 / W);
        dc.FillSolidRect(j, client.top, W - j, client.Height(), CColor::Hls2Rgb(m_wHue, WORD(light), 233));
        if (light - int(baseLight) == 1)
            dc.FillSolidRect(j - 6, client.top, 3, 2, RGB(255, 255, 255));
    }
}

void CColorWnd::Pick()
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (::WindowFromPoint(cursor) == m_hWnd)
        parent->SendMessage(WM_COLORSTRIP_PICK, WPARAM(GetDlgCtrlID()), 0);
}

void CColorWnd::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bCapture) {
        m_bCapture = true;
        SetCapture();
    }
    Pick();
    CStatic::OnLButtonDown(nFlags, point);
}

void CColorWnd::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_bCapture && GetParent()) {
        CRect wider = m_rcPrevMarker;
        wider.InflateRect(3, 3);
        InvalidateRect(&wider);
        CRect client;
        GetClientRect(&client);
        const int width = m_rcMarker.Width();
        m_rcMarker.SetRect(point.x - width, client.top, point.x, client.bottom);
        InvalidateRect(&m_rcMarker);
        Pick();
    }
    CStatic::OnMouseMove(nFlags, point);
}

void CColorWnd::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bCapture = false;
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    Invalidate(TRUE);
    CStatic::OnLButtonUp(nFlags, point);
}
