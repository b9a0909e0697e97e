/*
 * Provides two static controls that draw themselves. CxStatic switches its window to owner draw
 * and paints from its own members: setters change a field and ask for a repaint, and DrawItem
 * later lays down the picture or background, the arrow and then the text through DrawTextW. Its
 * text lives in m_strText, which WM_SETTEXT, the formatting calls and the dot animation's timer
 * rewrite. plexon::CStaticEx is simpler, painting a gradient face and one line of text in OnPaint.
 * Both capture the mouse while it is over them, so that they notice it leaving.
 */
#include "XStatic.h"

#include "Painter.h"

#include "mfc/memdc.h"
#include "mfc/shellapi.h"

#include <algorithm>
#include <cstdarg>

// --- CxStatic ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CxStatic, CStatic)

BEGIN_MESSAGE_MAP(CxStatic, CStatic)
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_SETTEXT, OnSetText)
    ON_MESSAGE(WM_SETFONT, OnSetFont)
    ON_MESSAGE(WM_DROPFILES, OnDropFiles)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_SIZE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CxStatic::CxStatic()
    : m_crText(::GetSysColor(COLOR_WINDOWTEXT)), m_crBkgnd(::GetSysColor(COLOR_BTNFACE)), m_crSecond(m_crBkgnd),
      m_crFirst(m_crBkgnd)
{
    RebuildBrush();
}

// The control owns the picture it was given through SetBitmap.
CxStatic::~CxStatic()
{
    if (m_hBitmap)
        ::DeleteObject(m_hBitmap);
}

void CxStatic::RebuildBrush()
{
    // The old brush goes first because the object can hold just one handle at a time.
    m_brBkgnd.DeleteObject();
    m_brBkgnd.CreateSolidBrush(m_crBkgnd);
}

// Setters may run before the window exists; the stored values are then picked up by the first
// paint.
void CxStatic::Repaint()
{
    if (GetSafeHwnd())
        Invalidate();
}

void CxStatic::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
    // The style must be saved before SS_OWNERDRAW replaces the type bits, because DrawTextW reads
    // the alignment from this copy.
    m_dwTextModes = GetStyle();
    ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
    // A window still on the system font answers null, so a stock font stands in. Only its
    // description is taken, which gives m_font a handle of its own.
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    if (!font)
        font = static_cast<HFONT>(::GetStockObject(ANSI_VAR_FONT));
    LOGFONTW lf{};
    if (font && ::GetObjectW(font, sizeof(lf), &lf)) {
        m_font.DeleteObject();
        m_font.CreateFontIndirect(&lf);
    }
    CStatic::GetWindowText(m_strText);
    Repaint();
}

// Changes m_strText alone; the text held by the window itself stays as it was. Null counts as
// empty text.
void CxStatic::SetWindowTextW(LPCWSTR text)
{
    m_strText = text ? text : L"";
    if (!GetSafeHwnd())
        return;
    CWnd* parent = GetParent();
    if (m_bTransparent && parent) {
        // Whatever the old text covered goes with the parent's repaint.
        CRect rc;
        GetWindowRect(&rc);
        parent->ScreenToClient(&rc);
        rc.InflateRect(1, 1);
        parent->InvalidateRect(&rc, TRUE);
        // The parent paints at once, so its background is in place before the new text is drawn
        // over it.
        parent->UpdateWindow();
    }
    Invalidate();
}

void CxStatic::SetTextColor(COLORREF colour)
{
    m_crText = colour;
    Repaint();
}

// Mode 0 fills with the first colour alone, 1 blends from the first to the second from left to
// right, and other values blend from top to bottom.
void CxStatic::SetBkColor(COLORREF colour, COLORREF second, int fillMode)
{
    m_crBkgnd = m_crFirst = colour;
    m_crSecond = second;
    m_nFillMode = fillMode;
    RebuildBrush();
    Repaint();
}

void CxStatic::SetTransparent(BOOL on)
{
    m_bTransparent = on;
    if (GetSafeHwnd())
        ModifyStyleEx(0, WS_EX_TRANSPARENT);
    Repaint();
}

// The face name is cut to 31 characters to leave room for the final zero. The height is passed on
// as it is, so a negative value means character height and a positive one cell height.
void CxStatic::SetFont(LPCWSTR face, int height, int weight, BOOL redraw)
{
    LOGFONTW lf{};
    if (face)
        wcsncpy(lf.lfFaceName, face, 31);
    lf.lfFaceName[31] = 0;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    SetFont(&lf, redraw);
}

// The other overloads, OnSetFont and the shrinking in DrawTextW end up here. A null font keeps the
// current one.
void CxStatic::SetFont(const LOGFONTW* font, BOOL redraw)
{
    if (!font)
        return;
    LOGFONTW copy = *font;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&copy);
    if (redraw)
        Repaint();
}

void CxStatic::SetFont(CFont* font, BOOL redraw)
{
    LOGFONTW lf{};
    if (font && font->GetLogFont(&lf))
        SetFont(&lf, redraw);
}

void CxStatic::SetFont3D(BOOL on, int type)
{
    m_b3D = on;
    m_n3DType = type;
    Repaint();
}

// Needs an existing window to animate: without one the text is stored, but the width is not
// measured and no timer starts. A count below 1 starts no timer either, and ticks from an earlier
// one are then ignored by OnTimer.
void CxStatic::SetAutoText(LPCWSTR text, int count)
{
    m_strText = m_strBase = text ? text : L"";
    m_nDots = count;
    m_nStep = 0;
    if (!GetSafeHwnd())
        return;
    // Measured in the window's DC as it is: where the dots start to change.
    CClientDC dc(this);
    // Two dots' width is taken off, so the strip that OnTimer redraws begins a little before the
    // end of the base text.
    m_nTextWidth = dc.GetTextExtent(m_strBase).cx - 2 * dc.GetTextExtent(L".").cx;
    if (count >= 1)
        SetTimer(kAnimationTimer, m_nPeriod, nullptr);
    Repaint();
}

// Goes back to m_strBase, which drops the dots and also whatever Format or AppendText put in since
// SetAutoText.
void CxStatic::StopAutoText()
{
    if (GetSafeHwnd())
        KillTimer(kAnimationTimer);
    m_nTextWidth = 0;
    m_nStep = 0;
    SetWindowTextW(m_strBase);
}

void CxStatic::OnTimer(UINT_PTR id)
{
    if (id != kAnimationTimer || m_nDots < 1) {
        CStatic::OnTimer(id);
        return;
    }
    // Steps run from 1 to m_nDots and wrap, so 3 dots give 1, 2, 3, 1. At step 1 the base text is
    // followed by one dot with its blank and then two more blanks. The check above for m_nDots
    // below 1 also prevents a division by zero here.
    m_nStep = (m_nStep % m_nDots) + 1;
    m_strText = m_strBase;
    for (int i = 0; i < m_nStep; ++i)
        m_strText += L". ";
    for (int i = m_nStep; i < m_nDots; ++i)
        m_strText += L" ";
    CRect rc;
    GetClientRect(&rc);
    rc.left = m_nTextWidth;
    rc.InflateRect(5, 0);
    // A transparent control has to have the parent repaint the same strip, or the dots of the
    // previous step would show through.
    if (m_bTransparent && GetParent()) {
        InvalidateRect(&rc);
        CRect inParent = rc;
        MapWindowPoints(GetParent(), &inParent);
        GetParent()->InvalidateRect(&inParent);
    } else {
        Invalidate();
    }
}

void CxStatic::Format(LPCWSTR format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    // Longer results are cut to kFormatChars - 1 characters without notice.
    m_strText = text.Left(kFormatChars - 1);
    Repaint();
}

void CxStatic::AppendText(LPCWSTR format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    CString text;
    text.FormatV(format, args);
    va_end(args);
    // The limit covers old and new text together, so once it is reached further calls add nothing.
    m_strText = (m_strText + text).Left(kFormatChars - 1);
    Repaint();
}

// On success the control takes over the bitmap and deletes it when it is replaced or the control
// goes away; on FALSE it stays with the caller. The size mode and colour are ignored, as DrawItem
// stretches the picture over the client area.
BOOL CxStatic::SetBitmap(HBITMAP bitmap, int, COLORREF)
{
    if (!bitmap)
        return FALSE;
    BITMAP bm{};
    if (!::GetObject(bitmap, sizeof(bm), &bm))
        return FALSE;
    // Passing the current handle again must not delete it, since it is about to be stored and
    // drawn.
    if (m_hBitmap && m_hBitmap != bitmap)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = bitmap;
    m_sizeBitmap = CSize(bm.bmWidth, bm.bmHeight);
    m_bBitmap = TRUE;
    Repaint();
    return TRUE;
}

BOOL CxStatic::SetBitmap(UINT id, int sizeMode, COLORREF colour)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_BITMAP);
    HBITMAP bitmap = module ? static_cast<HBITMAP>(::LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0,
                                                                LR_LOADMAP3DCOLORS))
                            : nullptr;
    if (!bitmap)
        return FALSE;
    // Reached only after a successful load, so a missing resource leaves the current picture and
    // settings alone. Unlike the overload for a path, this one also turns transparency off.
    m_nBitmapId = int(id);
    m_strBitmapPath.Empty();
    m_bTransparent = FALSE;
    return SetBitmap(bitmap, sizeMode, colour);
}

BOOL CxStatic::SetBitmap(LPCWSTR path, int sizeMode, COLORREF colour)
{
    if (!path || !*path)
        return FALSE;
    HBITMAP bitmap = static_cast<HBITMAP>(::LoadImageW(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (!bitmap)
        return FALSE;
    m_nBitmapId = -1;
    m_strBitmapPath = path;
    return SetBitmap(bitmap, sizeMode, colour);
}

void CxStatic::SetMoveable(BOOL on)
{
    if (GetSafeHwnd())
        ModifyStyle(0, SS_NOTIFY);
    m_bMoveable = on;
}

// Works for either sign of height and drops the fraction: at 96 dots per inch, -12 gives 12 * 72 /
// 96 = 9, and 13 gives 9 as well. Without a window the screen's DC is used.
int CxStatic::GetFontPointSize(int height)
{
    CClientDC dc(GetSafeHwnd() ? this : nullptr);
    return std::abs(height) * 72 / std::max(1, dc.GetDeviceCaps(LOGPIXELSY));
}

// The negative result is a character height for LOGFONT. At 96 dots per inch 9 points give -12,
// and 10 points give 13.33, rounded to -13.
int CxStatic::GetFontHeight(int points)
{
    CClientDC dc(GetSafeHwnd() ? this : nullptr);
    return -::MulDiv(points, dc.GetDeviceCaps(LOGPIXELSY), 72);
}

// Only marks the window for painting; the drawing itself comes with a later WM_PAINT, not before
// this returns.
BOOL CxStatic::RedrawWindow()
{
    Repaint();
    return 1;
}

void CxStatic::DrawArrow(CDC* dc, CRect rect, int state)
{
    if (!dc)
        return;
    const int x0 = rect.left + (rect.Width() - m_nArrowRows[0]) / 2;
    const int y0 = rect.top + (rect.Height() - 4) / 2;
    // Row i starts i pixels further right than row 0, so rows that shorten by two each time stay
    // centred and close to a point.
    auto down = [&](int dx, int dy, COLORREF c) {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < m_nArrowRows[i]; ++k)
                dc->SetPixel(x0 + i + k + dx, y0 + i + dy, c);
    };
    auto across = [&](int xOf(int, int), COLORREF c) {
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < m_nArrowRows[i]; ++k)
                dc->SetPixel(xOf(y0, i), x0 + i + k, c);
    };
    CRect inner = rect;
    inner.DeflateRect(1, 1);
    switch (state) {
    case eArrowDown:
        down(0, 0, m_crArrow);
        break;
    case eArrowDownLit:
        CPainter::PaintGradiantRect(dc, &inner, 0xFFF9E8, 0xF3E1C0, FALSE, TRUE);
        down(0, 0, 0x5F5519);
        break;
    case eArrowDownPressed:
        // The pressed look swaps the two gradient colours of the lit one and moves the arrow 2
        // pixels right and down.
        CPainter::PaintGradiantRect(dc, &inner, 0xF3E1C0, 0xFFF9E8, FALSE, TRUE);
        down(2, 2, 0x5F5519);
        break;
    case eArrowRight:
        across([](int y, int i) { return y - 2 + i; }, m_crArrow);
        break;
    case eArrowLeft:
        across([](int y, int i) { return y + 1 - i; }, m_crArrow);
        break;
    default:
        break;
    }
}

// Builds each line character by character and cuts it as soon as it measures wider than width. A
// carriage return and line feed, in either order, force a break; one of them alone stays in the
// line as an ordinary character. Empty text gives no lines.
void CxStatic::CutLines(CDC* dc, const CString& text, int width, std::vector<CString>& lines) const
{
    lines.clear();
    CString line;
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        const wchar_t next = i + 1 < n ? text[i + 1] : 0;
        if ((c == L'\r' && next == L'\n') || (c == L'\n' && next == L'\r')) {
            lines.push_back(line);
            line.Empty();
            ++i;
            continue;
        }
        line += c;
        // A single character is kept even if it is too wide; otherwise an empty piece would be cut
        // off.
        if (line.GetLength() > 1 && dc->GetTextExtent(line).cx > width) {
            const CString piece = line.Left(line.GetLength() - 1);
            const CString last = line.Right(1);
            const int space = piece.ReverseFind(L' ');
            // Without a blank to break at, the cut falls before the last character. Otherwise the
            // part after the last blank moves down and the blank is dropped: if "one two" is too
            // wide by its last letter, "one" is stored and "two" goes on as the new line.
            if (space < 0 || piece[piece.GetLength() - 1] == L' ') {
                lines.push_back(piece);
                line = last;
            } else {
                lines.push_back(piece.Left(space));
                line = piece.Mid(space + 1) + last;
            }
        }
    }
    // A break at the very end adds no empty line, while two breaks in a row inside the text do.
    if (!line.IsEmpty())
        lines.push_back(line);
}

void CxStatic::DrawTextW(CDC* dc, CRect rect)
{
    UINT format = 0;
    if ((m_dwTextModes & SS_TYPEMASK) == SS_RIGHT)
        format |= DT_RIGHT;
    else if ((m_dwTextModes & SS_TYPEMASK) == SS_CENTER)
        format |= DT_CENTER;
    if (m_dwTextModes & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    if (m_dwTextModes & 0xC000) {
        format |= DT_WORD_ELLIPSIS;
        if (m_dwTextModes & SS_ENDELLIPSIS)
            format |= DT_END_ELLIPSIS;
        if (m_dwTextModes & SS_PATHELLIPSIS)
            format |= DT_PATH_ELLIPSIS;
    }
    // Tabs are expanded only when the text has one.
    if (m_strText.Find(L'\t') >= 0)
        format |= DT_EXPANDTABS;
    // Without word wrap the text goes out in one call, and SS_CENTERIMAGE, the 3D effect and the
    // shrinking do not apply.
    if (!m_bWordWrap) {
        dc->DrawText(m_strText, &rect, format);
        return;
    }
    std::vector<CString> lines;
    CutLines(dc, m_strText, rect.Width(), lines);
    TEXTMETRICW tm{};
    dc->GetTextMetrics(&tm);
    const int lineHeight = std::max<int>(1, tm.tmHeight);
    const int total = lineHeight * int(lines.size());
    // The new height comes from m_nFontSize, not from the current font, and shrinking stops once
    // it reaches 1.
    if (m_bAutoAdjust && total > rect.Height() && m_nFontSize > 1) {
        // Smaller by one each paint until the lines fit.
        LOGFONTW lf{};
        m_font.GetLogFont(&lf);
        --m_nFontSize;
        SetFont(lf.lfFaceName, m_nFontSize, lf.lfWeight, TRUE);
    }
    int top = rect.top;
    // Relies on rect.top being 0, which holds for the client rectangle DrawItem passes. Two lines
    // of 14 in a height of 40 start at (40 - 28) / 2 = 6; text taller than the control gets a
    // negative start and loses lines at both ends.
    if (m_dwTextModes & SS_CENTERIMAGE)
        top = (rect.Height() - total) / 2;
    const COLORREF colour = dc->GetTextColor();
    for (const CString& line : lines) {
        CRect rc(rect.left, top, rect.right, top + lineHeight);
        if (m_b3D) {
            // The offset copy is drawn first, so the real text lies on top: a shadow one pixel
            // right and down for a nonzero type, a highlight one pixel left and up for 0.
            const int d = m_n3DType ? 1 : -1;
            CRect shifted = rc;
            shifted.OffsetRect(d, d);
            dc->SetTextColor(::GetSysColor(m_n3DType ? COLOR_3DSHADOW : COLOR_3DHILIGHT));
            dc->DrawText(line, &shifted, format | DT_SINGLELINE);
            dc->SetTextColor(colour);
        }
        dc->DrawText(line, &rc, format | DT_SINGLELINE);
        top += lineHeight;
    }
}

void CxStatic::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* target = CDC::FromHandle(dis->hDC);
    target->SetBkColor(m_crBkgnd);
    CRect item = dis->rcItem;
    CMemDC mem(target, item, m_bTransparent ? CMemDC::Start::TargetOrigin : CMemDC::Start::Background);
    mem.SetBkMode(TRANSPARENT);
    CRect client;
    GetClientRect(&client);
    // A picture takes precedence over the background fill and is drawn in transparent mode too.
    if (m_bBitmap && m_hBitmap) {
        CDC source;
        source.CreateCompatibleDC(&mem);
        HGDIOBJ old = ::SelectObject(source.GetSafeHdc(), m_hBitmap);
        mem.SetStretchBltMode(COLORONCOLOR);
        mem.StretchBlt(0, 0, client.Width(), client.Height(), &source, 0, 0, m_sizeBitmap.cx - 1,
                       m_sizeBitmap.cy - 1, SRCCOPY);
        ::SelectObject(source.GetSafeHdc(), old);
    } else if (!m_bTransparent) {
        if (m_nFillMode == 0) {
            mem.FillRect(&client, &m_brBkgnd);
        } else {
            TRIVERTEX v[2] = {};
            v[0].x = client.left;
            v[0].y = client.top;
            // Gradient vertices use 16-bit channels, so each 8-bit value moves to the high byte:
            // 0xFF becomes 0xFF00.
            v[0].Red = COLOR16(GetRValue(m_crFirst) << 8);
            v[0].Green = COLOR16(GetGValue(m_crFirst) << 8);
            v[0].Blue = COLOR16(GetBValue(m_crFirst) << 8);
            v[1].x = client.right;
            v[1].y = client.bottom;
            v[1].Red = COLOR16(GetRValue(m_crSecond) << 8);
            v[1].Green = COLOR16(GetGValue(m_crSecond) << 8);
            v[1].Blue = COLOR16(GetBValue(m_crSecond) << 8);
            GRADIENT_RECT r{0, 1};
            ::GradientFill(mem.GetSafeHdc(), v, 2, &r, 1,
                           m_nFillMode == 1 ? GRADIENT_FILL_RECT_H : GRADIENT_FILL_RECT_V);
        }
    }
    // Drawn before the text, so that the text ends up on top where they overlap.
    if (m_bDrawArrow)
        DrawArrow(&mem, item, m_nArrowState);
    CFont* oldFont = m_font.GetSafeHandle() ? mem.SelectObject(&m_font) : nullptr;
    mem.SetTextColor(m_crText);
    mem.SetBkMode(TRANSPARENT);
    DrawTextW(&mem, client);
    if (oldFont)
        mem.SelectObject(oldFont);
}

BOOL CxStatic::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased, because DrawItem fills it; erasing here as well would make
    // the control flicker.
    return TRUE;
}

LRESULT CxStatic::OnSetText(WPARAM, LPARAM)
{
    // The standard handling must store the new text first, since it is read back from the window
    // on the next step.
    const LRESULT result = Default();
    CStatic::GetWindowText(m_strText);
    return result;
}

// Builds m_font from the description of the font sent, so drawing does not depend on the sender
// keeping that handle. A null font leaves m_font unchanged.
LRESULT CxStatic::OnSetFont(WPARAM wParam, LPARAM)
{
    const LRESULT result = Default();
    LOGFONTW lf{};
    HFONT font = reinterpret_cast<HFONT>(wParam);
    if (font && ::GetObjectW(font, sizeof(lf), &lf))
        SetFont(&lf, TRUE);
    return result;
}

LRESULT CxStatic::OnDropFiles(WPARAM wParam, LPARAM)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    if (!drop)
        return 0;
    // Takes a drop of exactly one file; several at once are ignored, but the drop handle is still
    // released below.
    if (::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        wchar_t path[MAX_PATH] = {};
        ::DragQueryFileW(drop, 0, path, MAX_PATH);
        const CString name(path);
        // More than 4 characters means there is something in front of the extension, whose case
        // does not matter.
        if (name.GetLength() > 4 && name.Right(4).CompareNoCase(L".bmp") == 0)
            SetBitmap(LPCWSTR(name), 1, 0xFF000000);
    }
    ::DragFinish(drop);
    return 0;
}

void CxStatic::OnMouseMove(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        if (!m_bOver) {
            m_bOver = TRUE;
            // With the capture, moves outside the client area still arrive here, which is how the
            // branch below learns that the mouse has left.
            SetCapture();
        }
        Invalidate();
    } else if (m_bOver) {
        m_bOver = FALSE;
        ::ReleaseCapture();
    }
    CStatic::OnMouseMove(flags, point);
}

void CxStatic::OnLButtonDown(UINT flags, CPoint point)
{
    Invalidate();
    CStatic::OnLButtonDown(flags, point);
}

void CxStatic::OnSize(UINT type, int cx, int cy)
{
    CStatic::OnSize(type, cx, cy);
    // Stretching, gradient and line breaks depend on the client size, so the whole area is drawn
    // again, not just the newly exposed part.
    Invalidate();
}

namespace plexon {

// --- CStaticEx -----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CStaticEx, CStatic)

BEGIN_MESSAGE_MAP(CStaticEx, CStatic)
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CStaticEx::CStaticEx()
{
    LOGFONTW lf{};
    lf.lfHeight = 14;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS;
    wcscpy(lf.lfFaceName, L"Tahoma");
    m_font.CreateFontIndirect(&lf);
}

CStaticEx::~CStaticEx() = default;

// Rebuilds the font from its own description with one value changed. No repaint is requested, so
// the new weight shows at the next one.
void CStaticEx::SetFontWeight(int weight)
{
    LOGFONTW lf{};
    m_font.GetLogFont(&lf);
    lf.lfWeight = weight;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

// Like SetFontWeight, this shows only at the next paint.
void CStaticEx::SetFontHeight(int height)
{
    LOGFONTW lf{};
    m_font.GetLogFont(&lf);
    lf.lfHeight = height;
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&lf);
}

void CStaticEx::SetTransparent(BOOL on)
{
    m_bTransparent = on;
    if (GetSafeHwnd())
        ModifyStyleEx(0, WS_EX_TRANSPARENT);
}

// Two gradients meet at the middle colour, from white down to it and back to white. OnPaint and
// OnMouseMove pass different middle colours, which is what marks the hover.
void CStaticEx::DrawFace(CDC* dc, COLORREF middle)
{
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(1, 1);
    dc->Draw3dRect(&rc, 0xF5F5F5, 0x808080);
    CRect upper(rc.left, rc.top, rc.right, rc.bottom / 2);
    CRect lower(rc.left, upper.bottom, rc.right, upper.bottom + upper.Height());
    CPainter::PaintGradiantRect(dc, &upper, COLORREF(-1) & 0xFFFFFF, middle, FALSE, TRUE);
    CPainter::PaintGradiantRect(dc, &lower, middle, 0xFFFFFF, FALSE, TRUE);
}

void CStaticEx::OnPaint()
{
    CPaintDC dc(this);
    DrawFace(&dc, 0xECECD6);
    CRect rc;
    GetClientRect(&rc);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_crText);
    dc.DrawText(m_strText, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc.SelectObject(old);
}

void CStaticEx::OnMouseMove(UINT flags, CPoint point)
{
    CRect rc;
    GetClientRect(&rc);
    if (rc.PtInRect(point)) {
        // The hover face is drawn directly and only on entry, so moves within the control cost
        // nothing more.
        if (!m_bHover) {
            CClientDC dc(this);
            DrawFace(&dc, 0xD4D498);
            SetCapture();
            m_bHover = TRUE;
        }
    } else if (m_bHover) {
        // The invalidation brings back the normal face through OnPaint, and giving up the capture
        // lets other windows receive the mouse again.
        m_bHover = FALSE;
        Invalidate();
        ::ReleaseCapture();
    }
    CStatic::OnMouseMove(flags, point);
}

} // namespace plexon
