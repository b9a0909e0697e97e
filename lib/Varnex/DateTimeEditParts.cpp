// The date-time field's edit, drop button and drop-down calendar.
#include "DateTimeEditCtrl.h"

#include "DateLocale.h"

#include <cwchar>
#include <cwctype>

// Runs the child windows of a date field: the edit, the drop button, the calendar pop-up and the
// month calendar in it. Typing and stepping change the edit's text, which is parsed and reported
// to the field; F4, Escape and Enter go to the field as messages. The pop-up sizes itself round
// its month calendar and forwards selections to the field. While open, the month calendar keeps
// the mouse capture, so a press outside it arrives here and becomes a close request. The separator
// and short format are process-wide statics, filled when an edit is constructed, and Step depends
// on them.
CString CDateTimeEditCtrlEditCtrl::s_szDateSep;
CString CDateTimeEditCtrlEditCtrl::s_szShortDate;

// --- edit ----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDateTimeEditCtrlEditCtrl, CEdit)

BEGIN_MESSAGE_MAP(CDateTimeEditCtrlEditCtrl, CEdit)
    ON_WM_GETDLGCODE()
    ON_WM_SETCURSOR()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_KEYDOWN()
    ON_WM_CHAR()
    ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CDateTimeEditCtrlEditCtrl::CDateTimeEditCtrlEditCtrl()
{
    // These statics are shared, so constructing another edit also refreshes what the existing ones
    // use.
    s_szDateSep = CDateLocale::Current()->GetDateSeparator();
    s_szShortDate = CDateLocale::Current()->GetShortDateFormat().Left(80);
}

CDateTimeEditCtrlEditCtrl::~CDateTimeEditCtrlEditCtrl() = default;

// Looks the parent up in the permanent handle map, so no temporary wrapper is made. The result is
// null when the parent is absent or of another class, and callers have to test for that.
CDateTimeEditCtrl* CDateTimeEditCtrlEditCtrl::Field() const
{
    CWnd* parent = CWnd::FromHandlePermanent(::GetParent(m_hWnd));
    return dynamic_cast<CDateTimeEditCtrl*>(parent);
}

// Answering as a static makes the dialog manager treat a non-editable edit like a label, so
// tabbing to it does not select its text.
UINT CDateTimeEditCtrlEditCtrl::OnGetDlgCode()
{
    if (m_bNonEditable)
        return DLGC_STATIC;
    return UINT(Default());
}

BOOL CDateTimeEditCtrlEditCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // Borders keep their usual cursors because the arrow is set for the client area alone.
    // Returning TRUE stops the edit from putting its I-beam back.
    if (m_bNonEditable && nHitTest == HTCLIENT) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    return CEdit::OnSetCursor(pWnd, nHitTest, message);
}

// A read-only edit would normally get the dialog's face colour; this keeps an enabled non-editable
// one in the window colour. The system owns the brush, so nobody deletes it. Null hands the choice
// back to the default handling.
HBRUSH CDateTimeEditCtrlEditCtrl::CtlColor(CDC* pDC, UINT)
{
    if (m_bNonEditable && IsWindowEnabled()) {
        pDC->SetBkColor(::GetSysColor(COLOR_WINDOW));
        return ::GetSysColorBrush(COLOR_WINDOW);
    }
    return nullptr;
}

LRESULT CDateTimeEditCtrlEditCtrl::OnSettingChange(WPARAM, LPARAM lParam)
{
    // The setting name may be null, so the pointer is tested before a string is built from it.
    if (const auto* section = reinterpret_cast<LPCWSTR>(lParam); section && CString(section).CompareNoCase(L"intl") == 0)
        s_szDateSep = CDateLocale::Current()->GetDateSeparator();
    return Default();
}

// Reports the current text as a date change. Text that does not parse is reported too, as an
// all-zero SYSTEMTIME, so the field also hears about half-typed dates.
void CDateTimeEditCtrlEditCtrl::NotifyDateChange()
{
    CDateTimeEditCtrl* field = Field();
    if (!field || !::GetParent(field->GetSafeHwnd()))
        return;
    CString text;
    GetWindowText(text);
    const auto date = CDateLocale::Current()->ParseDate(text);
    field->NotifyDateChange(GDT_VALID, date ? *date : SYSTEMTIME{});
}

// Finds the date part at the end of the selection, looks up its token in the short format for
// range and padding, and rewrites that part in place. With format dd.MM.yyyy and text 31.12.2024,
// Up with the caret at 1 takes "31" and token "dd"; 32 exceeds 31, so the text becomes 01.12.2024.
// Wrapping does not carry into the neighbouring parts.
void CDateTimeEditCtrlEditCtrl::Step(int delta)
{
    int s = 0, e = 0;
    GetSel(s, e);
    CString T;
    GetWindowText(T);
    CString separators = s_szDateSep.Left(1);
    // A custom character set replaces the system separator: its characters outside 0 to 9 become
    // the separators, for the text and for the format.
    if (!m_strValidChars.IsEmpty()) {
        separators.Empty();
        for (int i = 0; i < m_strValidChars.GetLength(); ++i)
            if (m_strValidChars[i] < L'0' || m_strValidChars[i] > L'9')
                separators += m_strValidChars[i];
    }
    auto isSep = [&](wchar_t c) { return separators.Find(c) >= 0; };

    // The search starts at the selection's end, so a caret directly before a separator belongs to
    // the part on its left. In 31.12.2024 position 2 means the day and position 3 the month.
    int end = T.GetLength();
    for (int i = std::max(e, 0); i < T.GetLength(); ++i)
        if (isSep(T[i])) {
            end = i;
            break;
        }
    int start = 0;
    for (int i = end - 1; i >= 0; --i)
        if (isSep(T[i])) {
            start = i + 1;
            break;
        }
    bool sepBefore = start > 0;
    bool sepAfter = end < T.GetLength();

    // The format token at the same place: first, middle (between the first and second
    // separator) or last part of the short format.
    const CString& F = s_szShortDate;
    // Parts are matched by position, not by content. Text without separators takes the last format
    // token, so "2024" under dd.MM.yyyy is stepped as yyyy.
    std::vector<int> formatSeps;
    for (int i = 0; i < F.GetLength(); ++i)
        if (isSep(F[i]))
            formatSeps.push_back(i);
    CString token;
    if (!sepBefore && sepAfter) {
        token = formatSeps.empty() ? F : F.Left(formatSeps[0]);
    } else if (sepBefore && sepAfter) {
        if (formatSeps.size() >= 2)
            token = F.Mid(formatSeps[0] + 1, formatSeps[1] - formatSeps[0] - 1);
    } else if (!formatSeps.empty()) {
        token = F.Mid(formatSeps.back() + 1);
    }

    // These limits also serve an empty or unrecognised token. A two-letter token pads to two
    // digits, while "%0d" has no width and so prints 9 as "9".
    int minimum = 1, maximum = 12;
    const wchar_t* format = token.GetLength() == 2 ? L"%02d" : L"%0d";
    if (!token.IsEmpty()) {
        const wchar_t first = wchar_t(std::towlower(wint_t(token[0])));
        if (first == L'd') {
            maximum = 31;
        } else if (first == L'm') {
            maximum = 12;
        } else if (first == L'y') {
            minimum = 0;
            if (token.GetLength() == 1)
                maximum = 9;
            else if (token.GetLength() == 2)
                maximum = 99;
            else if (token.GetLength() == 4) {
                maximum = 9999;
                format = L"%04d";
            }
        }
    }
    // An empty part reads as 0, so in an empty day field Up gives 1, and Down gives -1, which
    // wraps to 31.
    int v = int(std::wcstol(static_cast<LPCWSTR>(T.Mid(start, end - start)), nullptr, 10)) + delta;
    if (v < minimum)
        v = maximum;
    else if (v > maximum)
        v = minimum;
    CString printed;
    printed.Format(format, v);
    SetSel(start, end);
    ReplaceSel(printed);

    bool limited = false;
    if (CDateTimeEditCtrl* field = Field()) {
        CString now;
        GetWindowText(now);
        // The limits apply once the whole text parses. Comparing year, month and day as a tuple
        // ignores the time, so a date equal to a limit passes, and one day below the minimum is
        // replaced by the minimum.
        if (auto date = CDateLocale::Current()->ParseDate(now)) {
            auto before = [](const SYSTEMTIME& a, const SYSTEMTIME& b) {
                return std::tie(a.wYear, a.wMonth, a.wDay) < std::tie(b.wYear, b.wMonth, b.wDay);
            };
            const auto& lo = field->GetMinDate();
            const auto& hi = field->GetMaxDate();
            if (lo && before(*date, *lo)) {
                SetWindowText(CDateLocale::Current()->FormatDate(*lo));
                limited = true;
            } else if (hi && before(*hi, *date)) {
                SetWindowText(CDateLocale::Current()->FormatDate(*hi));
                limited = true;
            }
        }
    }
    // Limiting replaces the whole text, so the old selection is put back. Otherwise the new part
    // is selected, with its new length when 9 became 10, and the next key press steps the same
    // part again.
    if (limited)
        SetSel(s, e);
    else
        SetSel(start, start + printed.GetLength());
    NotifyDateChange();
}

void CDateTimeEditCtrlEditCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const BOOL readOnly = (GetStyle() & ES_READONLY) != 0;
    // The arrow keys are consumed here, so the caret stays put. Read-only blocks stepping unless
    // the edit is read-only because the field is non-editable.
    if ((nChar == VK_UP || nChar == VK_DOWN) && m_bAllowUpDownKeys && (!readOnly || m_bNonEditable)) {
        Step(nChar == VK_UP ? 1 : -1);
        return;
    }
    CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
    if (nChar != VK_F4 || (readOnly && !m_bNonEditable))
        return;
    CDateTimeEditCtrl* field = Field();
    if (!field)
        return;
    if (!CDateTimeEditCtrl::IsClassicMode()) {
        field->PostMessage(WM_KEYDOWN, nChar, 0);
        return;
    }
    // The command has the form of a click from control 2, since a zero high word is BN_CLICKED.
    // Posting it lets this key handler finish before the field reacts.
    field->PostMessage(WM_COMMAND, 2, reinterpret_cast<LPARAM>(::GetWindow(m_hWnd, GW_HWNDNEXT)));
}

void CDateTimeEditCtrlEditCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Codes below 32 skip the filter, which keeps Backspace and the Ctrl shortcuts working.
    // Without a custom set, digits and the separator's first character pass.
    if (m_bValidCharsOnly && nChar >= 32) {
        const wchar_t c = wchar_t(nChar);
        const bool accepted = m_strValidChars.IsEmpty()
                                  ? (std::iswdigit(wint_t(c)) || (!s_szDateSep.IsEmpty() && c == s_szDateSep[0]))
                                  : m_strValidChars.Find(c) >= 0;
        if (!accepted) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
    }
    CEdit::OnChar(nChar, nRepCnt, nFlags);
    // Must follow the base call, because the notification reads the text back and has to see the
    // new character.
    NotifyDateChange();
}

// Catches Escape and Enter before the dialog can take them as Cancel or OK. The key is swallowed
// if a calendar was there to handle it; otherwise it goes on to the dialog. In the close message,
// 1 stands for Escape and 0 for Enter.
BOOL CDateTimeEditCtrlEditCtrl::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) {
        if (CDateTimeEditCtrl* field = Field()) {
            if (!CDateTimeEditCtrl::IsClassicMode()) {
                if (field->SendMessage(DTM_GETMONTHCAL)) {
                    field->SendMessage(pMsg->message, pMsg->wParam, pMsg->lParam);
                    return TRUE;
                }
            } else if (field->SendMessage(WM_DTE_CLOSECALENDAR, pMsg->wParam == VK_ESCAPE ? 1 : 0)) {
                return TRUE;
            }
        }
    }
    return CEdit::PreTranslateMessage(pMsg);
}

// Sends NM_KILLFOCUS in the field's name, with the field's handle and id, because the focus really
// sits in this child edit. Moving to the field itself or to its open month calendar does not count
// as leaving.
void CDateTimeEditCtrlEditCtrl::OnKillFocus(CWnd* pNewWnd)
{
    if (CDateTimeEditCtrl* field = Field()) {
        HWND to = pNewWnd ? pNewWnd->GetSafeHwnd() : nullptr;
        HWND monthCal = reinterpret_cast<HWND>(field->SendMessage(DTM_GETMONTHCAL));
        if (to != field->GetSafeHwnd() && (!monthCal || to != monthCal)) {
            NMHDR hdr{};
            hdr.hwndFrom = field->GetSafeHwnd();
            hdr.idFrom = UINT_PTR(field->GetDlgCtrlID());
            hdr.code = NM_KILLFOCUS;
            if (HWND parent = ::GetParent(field->GetSafeHwnd()))
                ::SendMessageW(parent, WM_NOTIFY, WPARAM(hdr.idFrom), reinterpret_cast<LPARAM>(&hdr));
        }
    }
    CEdit::OnKillFocus(pNewWnd);
}

// --- drop button ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDateTimeEditCtrlButton, CButton)

BEGIN_MESSAGE_MAP(CDateTimeEditCtrlButton, CButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_KEYDOWN()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CDateTimeEditCtrlButton::CDateTimeEditCtrlButton() = default;
CDateTimeEditCtrlButton::~CDateTimeEditCtrlButton() = default;

// The low four style bits hold the button type, so a default push button (1) becomes a plain one
// (0). Owner-draw is left alone, as clearing it would stop the DrawItem calls.
void CDateTimeEditCtrlButton::ClearTypeBits()
{
    if ((GetStyle() & 0xF) != BS_OWNERDRAW)
        ModifyStyle(0xF, 0);
}

void CDateTimeEditCtrlButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    // The focus owner has to be noted before the base call, since a button takes the focus when
    // pressed.
    m_pFocusWnd = (m_bNonEditable || !m_bRestoreFocus) ? nullptr : CWnd::GetFocus();
    CButton::OnLButtonDown(nFlags, point);
    ClearTypeBits();
}

void CDateTimeEditCtrlButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    // The base call fires the click, and its handler may destroy this button. Both handles are
    // therefore copied first, and no member is touched once the window is gone.
    HWND self = m_hWnd;
    HWND field = ::GetParent(self);
    CButton::OnLButtonUp(nFlags, point);
    if (!::IsWindow(self))
        return;
    ClearTypeBits();
    if (!m_bNonEditable && m_bRestoreFocus && m_pFocusWnd && ::IsWindow(m_pFocusWnd->GetSafeHwnd()))
        m_pFocusWnd->SetFocus();
    else if (field && !::SendMessageW(field, DTM_GETMONTHCAL, 0, 0))
        ::SetFocus(field);
}

void CDateTimeEditCtrlButton::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    CButton::OnKeyDown(nChar, nRepCnt, nFlags);
    if (nChar == VK_F4)
        ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, 2, reinterpret_cast<LPARAM>(::GetWindow(m_hWnd, GW_HWNDNEXT)));
}

BOOL CDateTimeEditCtrlButton::OnEraseBkgnd(CDC* pDC)
{
    // Claiming the background as erased avoids a flash before DrawItem paints the themed face.
    if (g_uxThemeApi.IsThemed()) {
        pDC->SelectStockObject(NULL_BRUSH);
        return TRUE;
    }
    return CButton::OnEraseBkgnd(pDC);
}

BOOL CDateTimeEditCtrlButton::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_ESCAPE || pMsg->wParam == VK_RETURN)) {
        if (::SendMessageW(::GetParent(m_hWnd), WM_DTE_CLOSECALENDAR, pMsg->wParam == VK_ESCAPE ? 1 : 0, 0))
            return TRUE;
    }
    return CButton::PreTranslateMessage(pMsg);
}

void CDateTimeEditCtrlButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    CRect rc = lpDrawItemStruct->rcItem;
    const bool pushed = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    const bool disabled = (GetStyle() & WS_DISABLED) != 0;
    bool drawn = false;
    if (g_uxThemeApi.IsThemed()) {
        if (HTHEME theme = g_uxThemeApi.OpenThemeData(m_hWnd, L"COMBOBOX")) {
            // Pushed is tested before disabled, so a button that is both draws as pushed.
            const int state = pushed ? 3 : (disabled ? 4 : 1);
            drawn = SUCCEEDED(g_uxThemeApi.DrawThemeBackground(theme, *dc, 1, state, &rc, nullptr));
            g_uxThemeApi.CloseThemeData(theme);
        }
    }
    if (!drawn) {
        // The classic drop button: a push-button face with a down arrow.
        UINT state = DFCS_SCROLLCOMBOBOX;
        if (pushed)
            state |= DFCS_PUSHED;
        if (disabled)
            state |= DFCS_INACTIVE;
        dc->DrawFrameControl(&rc, DFC_SCROLL, state);
    }
    if (HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP))) {
        BITMAP bm{};
        ::GetObjectW(bitmap, sizeof(bm), &bm);
        CRect client;
        GetClientRect(&client);
        // Centres the image in the rightmost 16 pixels. With a client width of 20 the centre is (4
        // + 20) / 2 = 12, so a 16-pixel bitmap starts at x = 4.
        const CPoint centre((client.right - 16 + client.right) / 2, client.CenterPoint().y);
        CDC mem;
        mem.CreateCompatibleDC(dc);
        HGDIOBJ old = ::SelectObject(mem, bitmap);
        dc->BitBlt(centre.x - bm.bmWidth / 2, centre.y - bm.bmHeight / 2, 16, 16, &mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
    }
}

// --- month calendar ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDateTimeEditCtrlMonthCalCtrl, CMonthCalCtrl)

BEGIN_MESSAGE_MAP(CDateTimeEditCtrlMonthCalCtrl, CMonthCalCtrl)
END_MESSAGE_MAP()

CDateTimeEditCtrlMonthCalCtrl::CDateTimeEditCtrlMonthCalCtrl() = default;
CDateTimeEditCtrlMonthCalCtrl::~CDateTimeEditCtrlMonthCalCtrl() = default;

LRESULT CDateTimeEditCtrlMonthCalCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A button press noted in m_nIgnoreMsg bypasses the special handling once and goes straight to
    // the base class.
    if (message != m_nIgnoreMsg) {
        switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            CRect client;
            GetClientRect(&client);
            // With the mouse captured, coordinates can be negative, hence the signed cast: a low
            // word of 0xFFF6 means -10.
            const CPoint p(short(LOWORD(lParam)), short(HIWORD(lParam)));
            if (client.PtInRect(p)) {
                SetCapture();
            } else {
                ::ReleaseCapture();
                if (m_hOwnerField)
                    ::PostMessageW(m_hOwnerField, WM_DTE_CLOSECALENDAR, 0, 0);
            }
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // The base class gives up the capture on release, and a selection may close the
            // calendar meanwhile. The capture is retaken through the copied handle if the window
            // still exists.
            HWND self = m_hWnd;
            CMonthCalCtrl::WindowProc(message, wParam, lParam);
            if (::IsWindow(self))
                ::SetCapture(self);
            return 0;
        }
        case WM_PARENTNOTIFY:
            // A child window of the calendar, such as its year editor, is going away and may have
            // held the capture.
            if (LOWORD(wParam) == WM_DESTROY)
                SetCapture();
            break;
        case WM_MENUSELECT:
            // These values signal that a menu has closed. If a mouse button is down at that
            // moment, its press is the one that dismissed the menu, so it is marked to be ignored;
            // otherwise it could close the calendar as an outside click.
            if (HIWORD(wParam) == 0xFFFF && !lParam) {
                SetCapture();
                if (::GetKeyState(VK_LBUTTON) & 0x8000)
                    m_nIgnoreMsg = WM_LBUTTONDOWN;
                else if (::GetKeyState(VK_MBUTTON) & 0x8000)
                    m_nIgnoreMsg = WM_MBUTTONDOWN;
                else if (::GetKeyState(VK_RBUTTON) & 0x8000)
                    m_nIgnoreMsg = WM_RBUTTONDOWN;
                else
                    m_nIgnoreMsg = 0;
            }
            break;
        default:
            break;
        }
    }
    if (message == m_nIgnoreMsg)
        m_nIgnoreMsg = 0;
    return CMonthCalCtrl::WindowProc(message, wParam, lParam);
}

// --- calendar window -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDateTimeEditCtrlCalendarWnd, CWnd)

BEGIN_MESSAGE_MAP(CDateTimeEditCtrlCalendarWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_ACTIVATEAPP()
END_MESSAGE_MAP()

CDateTimeEditCtrlCalendarWnd::CDateTimeEditCtrlCalendarWnd(CDateTimeEditCtrl* pOwner, DWORD dwMonthCalStyle)
    : m_pOwner(pOwner), m_dwMonthCalStyle(dwMonthCalStyle)
{
}

CDateTimeEditCtrlCalendarWnd::~CDateTimeEditCtrlCalendarWnd()
{
    delete m_pMonthCal;
}

BOOL CDateTimeEditCtrlCalendarWnd::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::CreateEx(0, AfxRegisterWndClass(0), nullptr, dwStyle, rect, pParentWnd, nID);
}

// Lets go of the mouse and removes the child window first. The month calendar object itself lives
// on until the destructor deletes it.
BOOL CDateTimeEditCtrlCalendarWnd::DestroyWindow()
{
    ::ReleaseCapture();
    if (m_pMonthCal && m_pMonthCal->GetSafeHwnd())
        m_pMonthCal->DestroyWindow();
    return CWnd::DestroyWindow();
}

int CDateTimeEditCtrlCalendarWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!(lpCreateStruct->style & WS_POPUP))
        ModifyStyleEx(0, WS_EX_TOOLWINDOW);
    m_pMonthCal = new CDateTimeEditCtrlMonthCalCtrl;
    // Created hidden with a placeholder size, because the real size can be asked for only once the
    // control exists. If creation fails, returning 0 still lets the pop-up come up.
    if (!m_pMonthCal->Create((m_dwMonthCalStyle & ~DWORD(WS_VISIBLE)) | WS_CHILD, CRect(0, 0, 10, 10), this, 3))
        return 0;
    CRect minimum;
    m_pMonthCal->SendMessage(MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&minimum));
    m_pMonthCal->SetWindowPos(nullptr, 0, 0, minimum.Width(), minimum.Height(), SWP_NOZORDER | SWP_NOMOVE);
    if (m_pOwner)
        m_pMonthCal->m_hOwnerField = m_pOwner->GetSafeHwnd();
    // Just the width and height matter here. A 180 by 160 calendar in a one-pixel border makes the
    // pop-up 182 by 162.
    CRect rc;
    m_pMonthCal->GetWindowRect(&rc);
    ::AdjustWindowRectEx(&rc, GetStyle(), FALSE, GetExStyle());
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, rc.Width(), rc.Height(), SWP_NOACTIVATE | SWP_NOMOVE);
    m_pMonthCal->ShowWindow(SW_SHOW);
    m_pMonthCal->SetCapture();
    return 0;
}

void CDateTimeEditCtrlCalendarWnd::OnActivateApp(BOOL bActive, DWORD dwThreadID)
{
    CWnd::OnActivateApp(bActive, dwThreadID);
    // Switching to another application closes the calendar with the same value as Escape. Posting
    // avoids destroying the pop-up inside its own message.
    if (!bActive && m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(WM_DTE_CLOSECALENDAR, 1);
}

BOOL CDateTimeEditCtrlCalendarWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Selections are sent on synchronously with the original header, and the field's answer
    // becomes the result.
    if (hdr && (hdr->code == MCN_SELECT || hdr->code == MCN_SELCHANGE) && m_pOwner && m_pOwner->GetSafeHwnd()) {
        *pResult = m_pOwner->SendMessage(WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}
