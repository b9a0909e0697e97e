#include "StaticEx.h"

#include "Painter.h"

#include "mfc/memdc.h"

IMPLEMENT_DYNAMIC(CStaticEx, CStatic)

BEGIN_MESSAGE_MAP(CStaticEx, CStatic)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CStaticEx::CStaticEx()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CStaticEx::~CStaticEx() = default;

void CStaticEx::Attached()
{
    SetFont(&m_font, TRUE);
    ModifyStyle(0, SS_NOTIFY);
    m_hSkinWnd = m_hWnd;
}

void CStaticEx::PreSubclassWindow()
{
    Attached();
    CStatic::PreSubclassWindow();
}

int CStaticEx::OnCreate(LPCREATESTRUCT cs)
{
    if (CStatic::OnCreate(cs) == -1)
        return -1;
    Attached();
    return 0;
}

BOOL CStaticEx::PreTranslateMessage(MSG* msg)
{
    if (m_bToolTip && msg && msg->hwnd == m_hWnd && m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

void CStaticEx::SetTextColor(COLORREF color)
{
    m_crText = color;
    if (GetSafeHwnd())
        Invalidate(TRUE);
}

void CStaticEx::SetStaticFont(LOGFONTW* font)
{
    if (!font)
        return;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(font);
    if (GetSafeHwnd())
        SetFont(&m_font, TRUE);
}

void CStaticEx::SetFontWeight(int weight)
{
    LOGFONTW lf{};
    m_font.GetLogFont(&lf);
    lf.lfWeight = weight;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

void CStaticEx::SetFontHeight(int height)
{
    LOGFONTW lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

void CStaticEx::SetWindowTextEx(CString text)
{
    m_strText = text;
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.AddTool(this, m_strText.GetString(), nullptr, UINT_PTR(m_hWnd));
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CStaticEx::EnableToolTipEx(BOOL on)
{
    m_bToolTip = on;
    if (!on || m_toolTip.GetSafeHwnd() || !GetSafeHwnd())
        return;
    m_toolTip.Create(this, 0);
    m_toolTip.SetDelayTime(TTDT_AUTOMATIC, 100);
    m_toolTip.AddTool(this, m_strText.GetString(), nullptr, UINT_PTR(m_hWnd));
}

void CStaticEx::SetBitmapEx(UINT id)
{
    m_bUseBitmap = TRUE;
    m_bmpBkgnd.LoadBitmapEx(id);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CStaticEx::SetUseBitmap(BOOL on)
{
    m_bUseBitmap = on;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

BOOL CStaticEx::OnEraseBkgnd(CDC* dc)
{
    if (!m_bTransBkgnd || !dc)
        return TRUE;
    CRect rc;
    GetClientRect(&rc);
    m_bkgnd.Take(dc, rc.Size());
    SetWindowRgn(::CreateRectRgn(0, 0, rc.Width(), rc.Height()), TRUE);
    return TRUE;
}

void CStaticEx::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);
    if (m_bkgnd.Saved() && m_bTransBkgnd) {
        m_bkgnd.Paint(&mem, rc.Size());
    } else if (m_bUseBitmap) {
        // Drawn on a copy of the picture, so the picture itself stays as loaded; beyond a
        // smaller picture the background colour shows.
        mem.FillSolidRect(&rc, m_crBkgnd);
        if (m_bmpBkgnd.GetSafeHandle())
            m_bmpBkgnd.DrawPosImage(&mem, 0, 0);
    } else {
        mem.FillSolidRect(&rc, m_crBkgnd);
    }
    DrawTextExW(&mem, &rc);
}

void CStaticEx::DrawTextExW(CDC* dc, CRect* rect)
{
    if (!dc || !rect)
        return;
    if (m_strText.IsEmpty())
        GetWindowText(m_strText);
    if (!m_strText.IsEmpty()) {
        const int mode = dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(IsWindowEnabled() ? m_crText : m_crDisableText);
        CFont* oldFont = dc->SelectObject(&m_font);
        UINT format = m_uTextMode | DT_NOPREFIX;
        if (m_bAutoTextLength && (m_uTextMode & DT_SINGLELINE))
            format |= DT_END_ELLIPSIS;
        CRect r = *rect;
        dc->DrawText(m_strText, &r, format);
        dc->SelectObject(oldFont);
        dc->SetBkMode(mode);
    }
    if (m_bDrawArrow)
        DrawArrow(dc, *rect, m_nArrowType, m_crArrow, m_nArrowRowLen);
}

void CStaticEx::DrawArrow(CDC* dc, CRect rect, int kind, COLORREF colour, const int rowLen[4])
{
    if (!dc)
        return;
    int x0 = rect.left + (rect.Width() - rowLen[0]) / 2;
    int y0 = rect.top + (rect.Height() - 4) / 2;
    COLORREF c = colour;
    switch (kind) {
    case eArrowDown:
    case eArrowRight:
    case eArrowLeft:
        break;
    case eArrowDownPlate:
    case eArrowDownPlatePressed: {
        CRect inner = rect;
        inner.DeflateRect(1, 1);
        const bool pressed = kind == eArrowDownPlatePressed;
        CPainter::PaintGradiantRect(dc, inner, pressed ? RGB(192, 225, 243) : RGB(232, 249, 255),
                                    pressed ? RGB(232, 249, 255) : RGB(192, 225, 243), FALSE, TRUE);
        c = RGB(25, 85, 95);
        if (pressed) {
            x0 += 2;
            y0 += 2;
        }
        break;
    }
    default:
        return;
    }
    if (kind == eArrowRight)
        y0 -= 2;
    else if (kind == eArrowLeft)
        y0 += 1;
    for (int r = 0; r < 4; ++r) {
        for (int j = 0; j < rowLen[r]; ++j) {
            if (kind == eArrowRight)
                dc->SetPixel(y0 + r, x0 + r + j, c);
            else if (kind == eArrowLeft)
                dc->SetPixel(y0 - r, x0 + r + j, c);
            else
                dc->SetPixel(x0 + r + j, y0 + r, c);
        }
    }
}
