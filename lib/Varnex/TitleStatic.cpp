/*
 * Paints a title strip in layers through a CMemDC: background, then an optional icon, then the
 * window text to its right. The setters store values or load resources without invalidating, so a
 * change shows at the next paint. OnPaint hands the space beside the icon to DrawOwnerText, which
 * may itself lower the stored font size.
 */
#include "TitleStatic.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CTitleStatic, CStatic)

BEGIN_MESSAGE_MAP(CTitleStatic, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

void MakeFont(CFont& font, int height)
{
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

} // namespace

CTitleStatic::CTitleStatic()
{
    MakeFont(m_font, m_nFontSize);
}

CTitleStatic::~CTitleStatic() = default;

void CTitleStatic::SetBkgndColor(COLORREF color)
{
    // COLORREF(-1) means keep the current colour.
    if (color != COLORREF(-1))
        m_crBkgnd = color;
}

void CTitleStatic::SetTextColor(COLORREF color)
{
    if (color != COLORREF(-1))
        m_crText = color;
}

void CTitleStatic::SetFontSize(int nSize)
{
    if (nSize < 0 || nSize > 50)
        return;
    // The old GDI font has to go first, since CreateFont attaches a new handle to the same CFont.
    m_font.DeleteObject();
    MakeFont(m_font, nSize);
    m_nFontSize = nSize;
}

void CTitleStatic::SetBkgndBitmapFile(LPCWSTR pszPath)
{
    m_bmpBkgnd.LoadBitmapEx(pszPath);
}

void CTitleStatic::SetIcon(CString strPath, int nWidth, int nHeight)
{
    if (strPath.IsEmpty())
        return;
    m_bHasIcon = m_icon.LoadIconFromFile(strPath, nWidth, nHeight) != FALSE;
}

void CTitleStatic::PaintGradiantRect(CDC* pDC, const CRect& rc, COLORREF crA, COLORREF crB, BOOL bHorz,
                                     BOOL bDirection)
{
    const int L = bHorz ? rc.Width() : rc.Height();
    if (L <= 0)
        return;
    // Long gradients use thicker strips to limit the number of fills: a length of 600 gives strips
    // of 4, while anything under 256 gives 1.
    int m = L / 128;
    if (m < 2)
        m = 1;
    // Moves from b towards a as d grows to L: with a = 152, b = 74, L = 100 and d = 50 the result
    // is 74 + 39 = 113.
    auto channel = [L](int a, int b, int d) { return b + d * (a - b) / L; };
    for (int d = m; (bHorz ? L - (d - m) >= m : L - (d - m) > 0); d += m) {
        const COLORREF c = RGB(channel(GetRValue(crA), GetRValue(crB), d), channel(GetGValue(crA), GetGValue(crB), d),
                               channel(GetBValue(crA), GetBValue(crB), d));
        CBrush brush(c);
        CBrush* old = pDC->SelectObject(&brush);
        if (bHorz) {
            // With bDirection set, the first strip, nearest crB, lies at the right or bottom edge
            // and the colour runs back towards crA.
            const int x = bDirection ? rc.left + L - d : rc.left + d - m;
            pDC->PatBlt(x, rc.top, m, rc.Height(), PATCOPY);
        } else {
            const int y = bDirection ? rc.top + L - d : rc.top + d - m;
            pDC->PatBlt(rc.left, y, rc.Width(), m, PATCOPY);
        }
        pDC->SelectObject(old);
    }
}

void CTitleStatic::PaintGradiantRect(CDC* pDC, const CRect& rc, COLORREF cr1, COLORREF cr2, COLORREF cr3, BOOL bHorz,
                                     BOOL bDirection)
{
    CRect first = rc, second = rc;
    // The split halves a coordinate, not a length, so it is the middle for a rectangle starting at
    // 0, as a client area does.
    if (bHorz) {
        first.right = rc.right / 2;
        second.left = first.right;
    } else {
        first.bottom = rc.bottom / 2;
        second.top = first.bottom;
    }
    PaintGradiantRect(pDC, first, cr1, cr2, bHorz, bDirection);
    PaintGradiantRect(pDC, second, cr2, cr3, bHorz, bDirection);
}

void CTitleStatic::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(client, m_crBkgnd);
    // The fallback passes the same second and third colour, so the shading lies in the upper half
    // and the lower half is flat.
    if (m_bmpBkgnd.GetSafeHandle())
        m_bmpBkgnd.DrawStrtchBkgnd(&mem, client);
    else
        PaintGradiantRect(&mem, client, RGB(152, 198, 244), RGB(74, 132, 221), RGB(74, 132, 221), FALSE, TRUE);
    int textLeft = client.left + 6;
    if (m_bHasIcon) {
        const int left = client.left + 2;
        const int h = m_icon.Height();
        // An icon taller than the strip is pinned to the top; otherwise it is centred, so 16 in a
        // height of 30 starts at 7.
        const int top = h > client.Height() ? client.top : client.top + (client.Height() - h) / 2;
        ::DrawIconEx(mem, left, top, m_icon.GetSafeHandle(), m_icon.Width(), h, 0, nullptr, DI_NORMAL);
        textLeft = left + m_icon.Width() + 6;
    }
    DrawOwnerText(&mem, CRect(textLeft, client.top, client.right, client.bottom));
}

void CTitleStatic::DrawOwnerText(CDC* pDC, CRect rc)
{
    CString text;
    GetWindowText(text);
    if (text.IsEmpty())
        return;
    // Must run before the font is selected, because SetFontSize deletes it. A height of 12 with
    // size 12 drops to 10, and the smaller size stays for later paints. Heights under 2 give a
    // negative size, which SetFontSize ignores.
    if (m_nFontSize >= rc.Height())
        SetFontSize(rc.Height() - 2);
    // Centres a single line by font size: height 30 and size 12 move the top down by 9. Wrapped
    // lines continue below it.
    rc.top += (rc.Height() - m_nFontSize) / 2;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_crText);
    CFont* old = pDC->SelectObject(&m_font);
    pDC->DrawText(text, &rc, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    pDC->SelectObject(old);
}
