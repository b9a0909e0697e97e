/*
 * Shows text as a clickable link, either the whole of it or a marked run inside it, and opens the
 * target when the mouse button goes down. The setters store text, colours, fonts and target;
 * OnPaint fills the background, and DrawTextExW picks font and colour from the enabled, hover and
 * visited states. OnMouseMove and OnMouseLeave work as a pair: one asks for the leave message, the
 * other clears the hover state and frees the request. InitHyplink needs an existing window. In
 * transparent mode the erase handler saves the background that OnPaint puts back.
 */
#include "HyperLink.h"
#include "ControlFrame.h"

#include "Painter.h"
#include "win/percent.h"

#include "mfc/memdc.h"

#include <cwctype>

BEGIN_MESSAGE_MAP(CHyperLink, CStatic)
    ON_WM_CREATE()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

// Word break, no prefix, edit-control wrapping: the text wraps from the top-left corner.
constexpr UINT kTextFormat = DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// The opener's results: above 32 it opened; 0 and 11 are the two failures the shell reports
// without an SE_ERR_ name.
constexpr INT_PTR kShellLastFailure = 32;
// The mail route reports just success or failure, so this stands in for a shell result above 32.
constexpr INT_PTR kShellMailOpened = 42;
constexpr int kShellOutOfResources = 0;
constexpr int kShellBadFormat = 11;

bool StartsWithNoCase(const CString& text, LPCWSTR prefix)
{
    const int n = int(wcslen(prefix));
    return text.GetLength() >= n && text.Left(n).CompareNoCase(prefix) == 0;
}

// The UTF-8 bytes of `text` percent-encoded, leaving letters, digits, "-._~@" and the
// characters listed in `keep`.
CString PercentEncode(const CString& text, const char* keep)
{
    return CString(vl::PercentEncodeUtf8(text.GetString(), vl::PercentKeep::Unreserved(std::string("-._~@") + keep)).c_str());
}

} // namespace

CHyperLink::CHyperLink()
{
    MakeFont(m_fontNormal, 14, FALSE, false);
    MakeFont(m_fontUnderline, 14, FALSE, true);
}

CHyperLink::~CHyperLink()
{
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
}

// Creates the font on the first call and rebuilds it on later ones. A rebuild keeps face,
// underline and weight from the old font, so `underline` counts only at creation, and a `bold` of
// FALSE leaves the weight as it is.
void CHyperLink::MakeFont(CFont& font, int height, BOOL bold, bool underline)
{
    LOGFONTW lf{};
    if (font.GetSafeHandle()) {
        font.GetLogFont(&lf);
        // A CFont holds one handle at a time, so the old one goes before the new one is created.
        font.DeleteObject();
    } else {
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = FF_SWISS;
        wcscpy(lf.lfFaceName, L"Tahoma");
        lf.lfUnderline = underline ? TRUE : FALSE;
    }
    lf.lfHeight = height;
    if (bold)
        lf.lfWeight = FW_BOLD;
    font.CreateFontIndirect(&lf);
}

void CHyperLink::PreSubclassWindow()
{
    CStatic::PreSubclassWindow();
}

int CHyperLink::OnCreate(LPCREATESTRUCT cs)
{
    return CStatic::OnCreate(cs) == -1 ? -1 : 0;
}

// Runs its setup once; later calls return at the flag.
void CHyperLink::InitHyplink()
{
    if (m_bInited)
        return;
    // Without SS_NOTIFY a static control lets the mouse through to its parent, and no hover or
    // click would arrive here.
    ModifyStyle(0, SS_NOTIFY);
    SetDefaultCursor();
    // -1 underlines a whole-text link only while the mouse is over it.
    m_nUnderline = -1;
    if (!m_tipWnd.GetSafeHwnd())
        m_tipWnd.Create(this);
    m_bInited = TRUE;
}

// The second colour is ignored. A hover colour of -1 takes the system's highlight colour, and
// nothing is repainted here.
void CHyperLink::SetColours(COLORREF link, COLORREF, COLORREF visited, COLORREF hover)
{
    m_crLinkColour = link;
    m_crVisitedColour = visited;
    m_crHoverColour = hover == COLORREF(-1) ? ::GetSysColor(COLOR_HIGHLIGHT) : hover;
}

void CHyperLink::SetNormalFontProperty(int height, BOOL bold)
{
    MakeFont(m_fontNormal, height, bold, false);
}

void CHyperLink::SetUnderLineFontProperty(int height, BOOL bold)
{
    MakeFont(m_fontUnderline, height, bold, true);
}

void CHyperLink::SetEmailLinkAddr(CString address)
{
    if (!address.IsEmpty())
        m_strURL = L"mailto:" + address;
}

void CHyperLink::SetURL(CString url)
{
    if (!url.IsEmpty())
        m_strURL = url;
}

void CHyperLink::SetBkgndColor(COLORREF colour)
{
    m_crBkgnd = colour;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CHyperLink::SetLinkCursor(HCURSOR cursor)
{
    m_hLinkCursor = cursor;
    if (!cursor)
        SetDefaultCursor();
}

void CHyperLink::SetLinkCursor(UINT cursorId)
{
    CWinApp* app = AfxGetApp();
    m_hLinkCursor = app ? app->LoadCursor(cursorId) : nullptr;
    if (!m_hLinkCursor)
        SetDefaultCursor();
}

void CHyperLink::SetDefaultCursor()
{
    // Loads the hand only when no cursor is set, so InitHyplink does not replace one chosen
    // earlier.
    if (!m_hLinkCursor)
        m_hLinkCursor = ::LoadCursorW(nullptr, IDC_HAND);
}

// For a whole-text link, 1 underlines it always, -1 on hover, and any other value not at all. A
// marked run is underlined on hover whatever the mode.
void CHyperLink::SetUnderline(int mode)
{
    if (mode == m_nUnderline)
        return;
    m_nUnderline = mode;
    if (m_hWnd)
        Invalidate(TRUE);
}

void CHyperLink::EnableBkgndModeTrans(BOOL on)
{
    m_bTransBkgnd = on;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CHyperLink::SetVisited(BOOL on)
{
    m_bVisited = on;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CHyperLink::SetWindowTextEx(CString text, int linkStart, int linkStop)
{
    m_strText = text;
    // The dots come on top of the limit: with a maximum of 10, a text of 12 characters becomes 10
    // plus 3.
    if (m_bLimitTextCount && text.GetLength() > m_nMaxTextCount)
        m_strText = text.Left(m_nMaxTextCount) + L"...";
    // Swapped only when both ends are given, since a negative end means that the whole text is the
    // link.
    if (linkStart >= 0 && linkStop >= 0 && linkStop < linkStart)
        std::swap(linkStart, linkStop);
    m_nLinkStart = linkStart;
    m_nLinkStop = linkStop;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CHyperLink::SetLinkTextStartStop(int start, int stop)
{
    // A negative end leaves the old range in place; it does not turn the link back into whole text
    // as it does in SetWindowTextEx.
    if (start < 0 || stop < 0)
        return;
    m_nLinkStart = std::min(start, stop);
    m_nLinkStop = std::max(start, stop);
}

void CHyperLink::SetGradiantFillColor(COLORREF top, COLORREF bottom)
{
    m_crGradiantFrom = top;
    m_crGradiantTo = bottom;
}

void CHyperLink::EnableToolTipEx(BOOL on)
{
    m_bToolTip = on;
    m_tipWnd.Activate(on);
}

void CHyperLink::SetTipText(CString text)
{
    if (!m_tipWnd.GetSafeHwnd()) {
        m_tipWnd.Create(this);
        // Starts inactive, so the tip stays hidden until EnableToolTipEx turns it on.
        m_tipWnd.Activate(FALSE);
        // A maximum width also lets the tip break long text into several lines.
        m_tipWnd.SendMessage(TTM_SETMAXTIPWIDTH, 0, 400);
    }
    m_tipWnd.AddTool(this, text.GetString(), nullptr);
}

BOOL CHyperLink::PreTranslateMessage(MSG* msg)
{
    if (m_bToolTip && msg && msg->hwnd == m_hWnd)
        m_tipWnd.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

// --- input ---------------------------------------------------------------------------------------

void CHyperLink::OnMouseMove(UINT flags, CPoint point)
{
    // The leave request and the repaint are made on entry and not on every move.
    if (!m_bOverControl) {
        m_bOverControl = 1;
        if (!m_pTrackMouse)
            m_pTrackMouse = new TRACKMOUSEEVENT{};
        TrackMouseLeave(m_hWnd, *m_pTrackMouse);
        Invalidate(FALSE);
    }
    CStatic::OnMouseMove(flags, point);
}

void CHyperLink::OnMouseLeave()
{
    if (!m_bOverControl)
        return;
    m_bOverControl = 0;
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    Invalidate(FALSE);
}

BOOL CHyperLink::OnSetCursor(CWnd*, UINT, UINT)
{
    if (!m_hLinkCursor)
        return FALSE;
    ::SetCursor(m_hLinkCursor);
    return TRUE;
}

void CHyperLink::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_strURL.IsEmpty()) {
        // Drops the hover look before the opener takes over. The next mouse move sets it again and
        // renews the leave request.
        m_bOverControl = 0;
        const INT_PTR result = reinterpret_cast<INT_PTR>(GotoURL(m_strURL, SW_SHOW));
        if (result > kShellLastFailure) {
            SetVisited(FALSE);
        } else {
            ::MessageBeep(MB_ICONEXCLAMATION);
            ReportError(int(result));
        }
        Invalidate(FALSE);
    }
    CStatic::OnLButtonDown(flags, point);
}

void CHyperLink::OnLButtonUp(UINT flags, CPoint point)
{
    Invalidate(FALSE);
    CStatic::OnLButtonUp(flags, point);
}

// The target goes to the desktop's opener as one argument. Only web and mail addresses
// are opened: a link never starts a local file or program, whatever its text says, and
// no registry lookup or browser fall-back builds a command line from it. The target is
// never logged: portal links carry the account in their query.
HINSTANCE CHyperLink::GotoURL(LPCWSTR target, int showCmd)
{
    const CString url(target ? target : L"");
    CString open;
    if (StartsWithNoCase(url, L"http://") || StartsWithNoCase(url, L"https://")) {
        // A blank, control character, quote or DEL anywhere refuses the whole web address; it is
        // not encoded or cut.
        for (int i = 0; i < url.GetLength(); ++i)
            if (url[i] <= L' ' || url[i] == L'"' || url[i] == 0x7F)
                return reinterpret_cast<HINSTANCE>(INT_PTR(SE_ERR_NOASSOC));
        open = url;
    } else if (StartsWithNoCase(url, L"mailto:")) {
        const CString rest = url.Mid(7);
        // The first question mark ends the address part; an empty address is refused even when a
        // query follows.
        const int query = rest.Find(L'?');
        const CString address = query < 0 ? rest : rest.Left(query);
        if (address.IsEmpty())
            return reinterpret_cast<HINSTANCE>(INT_PTR(SE_ERR_NOASSOC));
        open = L"mailto:" + PercentEncode(address, "");
        // "=" and "&" stay as they are because they separate the query's fields: "subject=Hi
        // there" becomes "subject=Hi%20there".
        if (query >= 0)
            open += L"?" + PercentEncode(rest.Mid(query + 1), "=&");
        const INT_PTR opened = vl::mfc::OpenMail(open.GetString()) ? kShellMailOpened : SE_ERR_NOASSOC;
        return reinterpret_cast<HINSTANCE>(opened);
    } else {
        return reinterpret_cast<HINSTANCE>(INT_PTR(SE_ERR_NOASSOC));
    }
    return ::ShellExecuteW(nullptr, L"open", open.GetString(), nullptr, nullptr, showCmd);
}

// Turns the opener's result into a text for m_strLastError; codes without a case of their own are
// given by number.
void CHyperLink::ReportError(int code)
{
    CString reason;
    switch (code) {
    case kShellOutOfResources: reason = L"The operating system is out\nof memory or resources."; break;
    case SE_ERR_FNF: reason = L"The specified file was not found."; break;
    case SE_ERR_PNF: reason = L"The specified path was not found."; break;
    case SE_ERR_ACCESSDENIED: reason = L"The operating system denied\naccess to the specified file."; break;
    case SE_ERR_OOM: reason = L"There was not enough memory to complete the operation."; break;
    case kShellBadFormat: reason = L"The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case SE_ERR_SHARE: reason = L"A sharing violation occurred. "; break;
    case SE_ERR_ASSOCINCOMPLETE: reason = L"The filename association is\nincomplete or invalid."; break;
    case SE_ERR_DDETIMEOUT: reason = L"The DDE transaction could not\nbe completed because the request timed out."; break;
    case SE_ERR_DDEFAIL: reason = L"The DDE transaction failed."; break;
    case SE_ERR_DDEBUSY:
        reason = L"The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed.";
        break;
    case SE_ERR_NOASSOC: reason = L"There is no application associated\nwith the given filename extension."; break;
    case SE_ERR_DLLNOTFOUND: reason = L"The specified dynamic-link library was not found."; break;
    default: reason.Format(L"Unknown Error (%d) occurred.", code); break;
    }
    // Kept for the owner; the beep is what the user gets.
    m_strLastError = L"Unable to open hyperlink:\n\n" + reason;
}

void CHyperLink::PositionWindow()
{
    if (!m_hWnd || !m_bAutoSize)
        return;
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    CWnd* parent = GetParent();
    // SetWindowPos places a child window in its parent's client coordinates, so the screen
    // rectangle is converted first.
    if (parent)
        parent->ScreenToClient(&window);
    CString text;
    GetWindowText(text);
    CDC* dc = GetDC();
    // Measured in the underlined font, and restored before the DC is released.
    CFont* old = dc->SelectObject(&m_fontUnderline);
    const CSize extent = dc->GetTextExtent(text);
    dc->SelectObject(old);
    ReleaseDC(dc);
    // Adds the borders to the text size. A text of 80 by 14 in a window of 104 by 24 with a client
    // area of 100 by 20 gives 84 by 18; SS_CENTER then moves the window right by (104 - 84) / 2 =
    // 10, and SS_CENTERIMAGE moves it down by 3.
    const int w = extent.cx + window.Width() - client.Width();
    const int h = extent.cy + window.Height() - client.Height();
    const DWORD style = GetStyle();
    int x = window.left, y = window.top;
    if (style & SS_CENTERIMAGE)
        y = window.top + (window.Height() - h) / 2;
    if ((style & SS_TYPEMASK) == SS_CENTER)
        x = window.left + (window.Width() - w) / 2;
    else if ((style & SS_TYPEMASK) == SS_RIGHT)
        x = window.right - w;
    SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER);
}

// --- drawing -------------------------------------------------------------------------------------

BOOL CHyperLink::OnEraseBkgnd(CDC* dc)
{
    if (!m_bTransBkgnd)
        return CStatic::OnEraseBkgnd(dc);
    CRect rc;
    GetClientRect(&rc);
    // Saves what lies behind before anything of the link is drawn; returning TRUE below then
    // leaves those pixels alone.
    m_bkgnd.Take(dc, rc.Size());
    // Shaped once per size: a new shape with redraw on every erase would ask for another erase.
    if (rc.Size() != m_sizeShaped) {
        // Remembered before the region is set, so that an erase caused by that call finds the size
        // unchanged.
        m_sizeShaped = rc.Size();
        // The system owns the region once it is set, so it is not deleted here.
        SetWindowRgn(::CreateRectRgn(0, 0, rc.Width(), rc.Height()), TRUE);
    }
    return TRUE;
}

void CHyperLink::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);
    // A saved background comes before the gradient, and the gradient before the plain colour.
    // Until an erase has saved something, transparent mode uses one of the other two.
    if (m_bTransBkgnd && m_bkgnd.Saved())
        m_bkgnd.Paint(&mem, rc.Size());
    else if (m_bGradiantFill)
        CPainter::PaintGradiantRect(&mem, rc, m_crGradiantFrom, m_crGradiantTo, FALSE, TRUE);
    else
        mem.FillSolidRect(&rc, m_crBkgnd);
    DrawTextExW(&mem, &rc);
}

void CHyperLink::GetStringRect(CDC* dc, LPCWSTR text, CSize* size)
{
    if (size)
        CPainter::GetStringRect(this, dc, nullptr, text, *size);
}

void CHyperLink::DrawPart(CDC* dc, const CString& text, CRect rect, COLORREF colour, CFont* font, UINT format)
{
    dc->SetTextColor(colour);
    CFont* old = dc->SelectObject(font);
    dc->DrawText(text, &rect, format);
    dc->SelectObject(old);
}

void CHyperLink::DrawTextExW(CDC* dc, CRect* rect)
{
    if (!dc || !rect || m_strText.IsEmpty())
        return;
    const int mode = dc->SetBkMode(TRANSPARENT);
    const bool enabled = IsWindowEnabled() != FALSE;
    // With an end missing, or a start not below the stop, the whole text is the link. Equal ends
    // count as this case too.
    if (m_nLinkStart < 0 || m_nLinkStop < 0 || m_nLinkStart >= m_nLinkStop) {
        COLORREF colour = m_crLinkColour;
        CFont* font = m_nUnderline == 1 ? &m_fontUnderline : &m_fontNormal;
        // Disabled comes before hover, and hover before visited.
        if (!enabled) {
            colour = m_crDisableColour;
            font = &m_fontNormal;
        } else if (m_bOverControl) {
            colour = m_crHoverColour;
            font = (m_nUnderline == -1 || m_nUnderline == 1) ? &m_fontUnderline : &m_fontNormal;
        } else if (m_bVisited) {
            colour = m_crVisitedColour;
        }
        DrawPart(dc, m_strText, *rect, colour, font, kTextFormat);
        dc->SetBkMode(mode);
        return;
    }
    const int length = m_strText.GetLength();
    // The shortened end is stored, not just used for this paint.
    if (m_nLinkStop > length)
        m_nLinkStop = length;
    // Positions count from 1, both ends included; a link from 0 takes one more character,
    // whose last one shows again as the first of the rest.
    const CString before = m_nLinkStart > 0 ? m_strText.Left(m_nLinkStart - 1) : CString();
    // In "Read terms now" with 6 and 10, the part before is the first 5 characters, the link is
    // "terms" and the rest is " now".
    const CString link = m_nLinkStart > 0 ? m_strText.Mid(m_nLinkStart - 1, m_nLinkStop - m_nLinkStart + 1)
                                          : m_strText.Left(m_nLinkStop + 1);
    const CString rest = m_strText.Mid(m_nLinkStop);

    const COLORREF plain = enabled ? m_crLinkColour : m_crDisableColour;
    CFont* linkFont = m_bOverControl ? &m_fontUnderline : &m_fontNormal;
    COLORREF linkColour = m_bOverControl ? m_crHoverColour : (m_bVisited ? m_crVisitedColour : m_crLinkColour);
    // Overrides the hover and visited colours chosen just above.
    if (!enabled)
        linkColour = m_crDisableColour;

    // Each part is measured in the font it is drawn in, because the next part begins where this
    // one ends.
    auto measure = [&](const CString& text, CFont* font) {
        CFont* old = dc->SelectObject(font);
        CSize size;
        GetStringRect(dc, text.GetString(), &size);
        dc->SelectObject(old);
        return size.cx;
    };
    CRect part = *rect;
    part.right = part.left + measure(before, &m_fontNormal);
    DrawPart(dc, before, part, plain, &m_fontNormal, kTextFormat);
    part.left = part.right;
    part.right = part.left + measure(link, linkFont);
    DrawPart(dc, link, part, linkColour, linkFont, kTextFormat | DT_CENTER);
    part.left = part.right;
    // The last part gets all the width that is left, and wraps within that column rather than
    // under the start of the line.
    part.right = rect->right;
    DrawPart(dc, rest, part, plain, &m_fontNormal, kTextFormat);
    dc->SetBkMode(mode);
}
