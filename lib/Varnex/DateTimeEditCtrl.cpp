/*
 * Lays an edit of its own over the system date picker and keeps the date as the text of that edit.
 * WindowProc answers the picker's date messages from this text, passes text messages to the edit
 * and lets CalendarMessage take the range, colour and font of the calendar. Without a theme the
 * field also has its own drop button, which opens and closes a popup calendar; with one the
 * picker's button and calendar serve. A picker that came from a dialog is first destroyed and
 * built anew, so that OnCreate can add the children.
 */
#include "DateTimeEditCtrl.h"

#include "DateLocale.h"
#include "UxThemeLibrary.h"

#include <algorithm>

// Shared by the fields in this program, so the answer that IsThemed keeps here holds for them
// together.
CUxThemeApi g_uxThemeApi;

extern CUxThemeLibrary g_uxThemeLibrary;

// --- theme binder --------------------------------------------------------------------------------

HTHEME CUxThemeApi::OpenThemeData(HWND hwnd, LPCWSTR classList)
{
    return g_uxThemeLibrary.OpenThemeData(hwnd, classList);
}

HRESULT CUxThemeApi::CloseThemeData(HTHEME theme)
{
    return g_uxThemeLibrary.CloseThemeData(theme);
}

HRESULT CUxThemeApi::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect, const RECT* clip)
{
    return g_uxThemeLibrary.DrawThemeBackground(theme, dc, part, state, rect, clip);
}

BOOL CUxThemeApi::IsAppThemed()
{
    return g_uxThemeLibrary.IsAppThemed();
}

HRESULT CUxThemeApi::GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int part, int state, const RECT* bounds,
                                                   RECT* content)
{
    return g_uxThemeLibrary.GetThemeBackgroundContentRect(theme, dc, part, state, bounds, content);
}

// Asks once and keeps the answer in m_nThemed, where -1 means not asked yet. Themed needs both an
// active theme and common controls of major version 6 or later; if the DLL or its version function
// cannot be reached, major stays 0 and the answer is no.
BOOL CUxThemeApi::IsThemed()
{
    if (m_nThemed == -1) {
        DWORD major = 0;
        if (HMODULE comctl = ::LoadLibraryW(L"COMCTL32.DLL")) {
            if (auto get = reinterpret_cast<DLLGETVERSIONPROC>(::GetProcAddress(comctl, "DllGetVersion"))) {
                DLLVERSIONINFO version{};
                version.cbSize = 20;
                if (SUCCEEDED(get(&version)))
                    major = version.dwMajorVersion;
            }
            ::FreeLibrary(comctl);
        }
        m_nThemed = IsAppThemed() && major > 5 ? 1 : 0;
    }
    return m_nThemed > 0;
}

namespace {

constexpr UINT kEditId = 1;
constexpr UINT kButtonId = 2;
constexpr UINT kMonthCalId = 3;
// The system this runs on counts as version 6 or later: the themed layout, were a theme
// ever active, would be the newer one.
constexpr bool kVersion6 = true;

// A 10-point font for the drop button. Its arrow is drawn, not taken from a symbol font.
HFONT MakeButtonFont(HWND hwnd)
{
    HDC dc = ::GetDC(hwnd);
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 10 points give MulDiv(10, 96, 72) = 13, so lfHeight is -13.
    const int height = -::MulDiv(10, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
    ::ReleaseDC(hwnd, dc);
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfCharSet = SYMBOL_CHARSET;
    wcscpy(lf.lfFaceName, L"Marlett");
    // The caller owns the font and must delete it.
    return ::CreateFontIndirectW(&lf);
}

// What WM_STYLECHANGING carries for the style named by wParam.
struct StyleChange {
    DWORD styleOld, styleNew;
};

// Compares the calendar day alone. Two times on the same day count as equal, so a limit with a
// time of day still admits its whole day.
bool Before(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return std::tie(a.wYear, a.wMonth, a.wDay) < std::tie(b.wYear, b.wMonth, b.wDay);
}

} // namespace

// --- field ---------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CDateTimeEditCtrl, CDateTimeCtrl)

BEGIN_MESSAGE_MAP(CDateTimeEditCtrl, CDateTimeCtrl)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ENABLE()
    ON_WM_SETFOCUS()
    ON_WM_CANCELMODE()
    ON_WM_KEYDOWN()
    ON_NOTIFY_REFLECT_EX(NM_KILLFOCUS, OnKillFocusReflect)
    ON_MESSAGE(WM_DTE_CLOSECALENDAR, OnCloseCalendar)
    ON_MESSAGE(WM_DTE_RECREATE, OnRecreate)
END_MESSAGE_MAP()

CDateTimeEditCtrl::CDateTimeEditCtrl()
{
    // COLORREF(-1) means no colour chosen: CreateCalendar skips such entries and the calendar
    // keeps its own colour for them.
    m_crCalendar[MCSC_BACKGROUND] = COLORREF(-1);
    m_crCalendar[MCSC_TEXT] = ::GetSysColor(COLOR_BTNTEXT);
    m_crCalendar[MCSC_TITLEBK] = ::GetSysColor(COLOR_ACTIVECAPTION);
    m_crCalendar[MCSC_TITLETEXT] = COLORREF(-1);
    m_crCalendar[MCSC_MONTHBK] = COLORREF(-1);
    m_crCalendar[MCSC_TRAILINGTEXT] = ::GetSysColor(COLOR_BTNSHADOW);
}

CDateTimeEditCtrl::~CDateTimeEditCtrl()
{
    // The calendar goes first, while the field's edit and button still exist. For the calendar and
    // the children alike the window is destroyed before its C++ object is deleted.
    if (m_pCalendar) {
        if (m_pCalendar->GetSafeHwnd())
            m_pCalendar->DestroyWindow();
        delete m_pCalendar;
        m_pCalendar = nullptr;
    }
    for (CWnd* child : {static_cast<CWnd*>(m_pEdit), static_cast<CWnd*>(m_pButton)})
        if (child && child->GetSafeHwnd())
            child->DestroyWindow();
    delete m_pEdit;
    delete m_pButton;
    if (m_hButtonFont)
        ::DeleteObject(m_hButtonFont);
    // The first test matters because m_hWnd may already be null here: with no capture at all, null
    // would equal null.
    if (::GetCapture() && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

BOOL CDateTimeEditCtrl::IsClassicMode()
{
    // Decides who owns the drop-down: in classic mode the field makes its own button and calendar,
    // otherwise the picker's are used.
    return !g_uxThemeApi.IsThemed() || !kVersion6;
}

BOOL CDateTimeEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    // Set before the window exists, so that PreSubclassWindow finds it set and posts no rebuild.
    m_bCreatedHere = TRUE;
    return CWnd::Create(L"SysDateTimePick32", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CDateTimeEditCtrl::IsValidDate(LPCWSTR pszText)
{
    // A null or empty argument means the text now in the edit, so an empty field is not a valid
    // date.
    CString text = pszText ? pszText : L"";
    if (text.IsEmpty())
        text = EditText();
    return CDateLocale::Current()->ParseDate(text).has_value();
}

CString CDateTimeEditCtrl::EditText() const
{
    CString text;
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->GetWindowText(text);
    return text;
}

int CDateTimeEditCtrl::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    m_bCreatedHere = TRUE;
    const bool themedOld = m_nButtonImageID && g_uxThemeApi.IsThemed() && !kVersion6;
    DWORD style = lpCreateStruct->style;
    if (themedOld)
        style |= WS_BORDER;
    // The picker's own style bits sit in the low byte. They are saved before being cleared below,
    // because the right-align choice is still read from them after the base class has run.
    const DWORD pickerStyles = style & 0xFF;
    // Bit 0x800 asks for a read-only field. It is turned into m_bReadOnly here and then taken out
    // of the style the picker sees.
    if (style & 0x800)
        m_bReadOnly = TRUE;
    style &= ~DWORD(0xFF | 0x800);
    lpCreateStruct->style = LONG(style);
    // The picker starts in its plain short-date form whatever the caller asked.
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, LONG_PTR(style));
    if (CDateTimeCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (pickerStyles & DTS_RIGHTALIGN)
        m_bRightAlign = TRUE;

    // The edit takes visibility, the disabled state and the bits in 0x3D00 from the field.
    const DWORD editStyle = (style & (WS_VISIBLE | WS_DISABLED | 0x3D00)) | WS_CHILD | WS_CLIPSIBLINGS |
                            ES_AUTOHSCROLL | ES_READONLY;
    m_pEdit = new CDateTimeEditCtrlEditCtrl;
    if (!m_pEdit->Create(editStyle & ~DWORD(WS_BORDER), CRect(0, 0, 0, 0), this, kEditId))
        return -1;
    if (IsClassicMode()) {
        // The arrow is drawn by the button itself, so it is owner-drawn here in either look.
        const DWORD buttonStyle = WS_CHILD | WS_CLIPSIBLINGS | (style & (WS_VISIBLE | WS_DISABLED)) | BS_OWNERDRAW;
        m_pButton = new CDateTimeEditCtrlButton;
        if (!m_pButton->Create(L"6", buttonStyle, CRect(0, 0, 0, 0), this, kButtonId))
            return -1;
    }
    if (m_bReadOnly) {
        // SetReadOnly acts only on a change from the old value, so the flag read from the style is
        // dropped first. The edit and button must exist by now, as the call sets both.
        m_bReadOnly = FALSE;
        SetReadOnly(TRUE);
    }
    // Comes after the button is made, since the picture is loaded into it; the IDs may have been
    // set before the window existed.
    SetButtonImageID(m_nButtonImageID, m_nButtonDisabledImageID);
    if (CWnd* parent = GetParent())
        SetFont(parent->GetFont(), TRUE);
    if (m_pButton) {
        m_hButtonFont = MakeButtonFont(m_hWnd);
        m_pButton->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hButtonFont), TRUE);
    }
    return 0;
}

void CDateTimeEditCtrl::PreSubclassWindow()
{
    CDateTimeCtrl::PreSubclassWindow();
    // Posted, not called: OnRecreate destroys this very window, which must not happen while it is
    // still being subclassed.
    if (!m_bCreatedHere)
        PostMessage(WM_DTE_RECREATE);
}

// Replaces the window by a new one of the same class, style, place, ID and font, this time through
// OnCreate. Everything to be carried over is read first, because the old handle is gone after
// DestroyWindow.
LRESULT CDateTimeEditCtrl::OnRecreate(WPARAM, LPARAM)
{
    HWND parent = ::GetParent(m_hWnd);
    if (!parent)
        parent = ::GetDesktopWindow();
    const bool hadFocus = ::GetFocus() == m_hWnd;
    DWORD style = GetStyle();
    const DWORD exStyle = GetExStyle();
    CRect rc;
    GetWindowRect(&rc);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    const UINT id = UINT(GetDlgCtrlID());
    HFONT font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    // The window just above in the z-order. Placing the new window behind it keeps the field's
    // turn in the dialog's tab order.
    HWND before = ::GetWindow(m_hWnd, GW_HWNDPREV);
    if (m_nButtonImageID && g_uxThemeApi.IsThemed() && !kVersion6)
        style |= WS_BORDER;

    DestroyWindow();
    // Must come before CreateEx, or the new window would ask for a rebuild too.
    m_bCreatedHere = TRUE;
    if (!CreateEx(exStyle, L"SysDateTimePick32", nullptr, style, rc, CWnd::FromHandle(parent), id))
        return -1;
    // A picker that was never given a font takes the parent's.
    if (!font)
        font = reinterpret_cast<HFONT>(::SendMessageW(parent, WM_GETFONT, 0, 0));
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (hadFocus)
        SetFocus();
    ::SetWindowPos(m_hWnd, before ? before : HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return 0;
}

// Gives the edit the room left of the drop button and centres it vertically. Unthemed, a field of
// 200 by 22 gets a square button from 178 to 200 and an edit from 0 to 178.
void CDateTimeEditCtrl::OnSize(UINT nType, int cx, int cy)
{
    CDateTimeCtrl::OnSize(nType, cx, cy);
    if (cx == 0 || cy == 0)
        return;
    CRect E(0, 0, cx, cy);
    CRect B(cx - cy, 0, cx, cy);
    const BOOL themed = g_uxThemeApi.IsThemed();
    if (!themed) {
        E.right -= cy;
    } else if (kVersion6) {
        DATETIMEPICKERINFO info{};
        info.cbSize = 56;
        SendMessage(DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
        // The theme gives the area inside the border; the width of the picker's own button then
        // comes off the right. If either call fails, the edit keeps the full client width.
        if (HTHEME theme = g_uxThemeApi.OpenThemeData(m_hWnd, L"DATEPICKER")) {
            CRect content;
            if (SUCCEEDED(g_uxThemeApi.GetThemeBackgroundContentRect(theme, nullptr, 2, 0, &E, &content))) {
                E = content;
                E.right -= info.rcButton.right - info.rcButton.left;
            }
            g_uxThemeApi.CloseThemeData(theme);
        }
    } else {
        E.right -= cy;
        E.left += 1;
        E.right -= 1;
        B.left = B.right - 16;
        E.right = cx - 16;
    }
    {
        CDC* dc = GetDC();
        const int textHeight = dc ? dc->GetTextExtent(CString(L"0123456789:/")).cy : 0;
        if (dc)
            ReleaseDC(dc);
        E.bottom = E.top + textHeight;
        // Centres one line of text: with a height of 22 and text of 16 the edit moves down by (22
        // - 17) / 2 = 2.
        E.OffsetRect(0, (cy - (textHeight + 1)) / 2);
    }
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->MoveWindow(&E, TRUE);
    if (m_pButton && m_pButton->GetSafeHwnd())
        m_pButton->MoveWindow(&B, TRUE);
}

void CDateTimeEditCtrl::OnPaint()
{
    // The picker paints first, so that the picture lands on top of its button. With a button
    // window of the field's own, or no picture, that is all.
    Default();
    if (!m_nButtonImageID || m_pButton)
        return;
    // Native mode with a button picture: the picture over the picker's own button.
    CRect button;
    if (kVersion6) {
        DATETIMEPICKERINFO info{};
        info.cbSize = 56;
        SendMessage(DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
        button = info.rcButton;
    } else {
        GetClientRect(&button);
        button.left = button.right - 16;
    }
    // The picker has already gone through its paint cycle in Default(), so a client DC is used for
    // the extra drawing.
    CClientDC dc(this);
    if (g_uxThemeApi.IsThemed()) {
        if (HTHEME theme = g_uxThemeApi.OpenThemeData(m_hWnd, L"COMBOBOX")) {
            CPoint cursor;
            ::GetCursorPos(&cursor);
            ScreenToClient(&cursor);
            // The first match wins: disabled gives 4, an open calendar 3, the cursor over the
            // button 2, and otherwise it stays 1.
            int state = 1;
            if (m_bDisabled)
                state = 4;
            else if (kVersion6 && SendMessage(DTM_GETMONTHCAL))
                state = 3;
            else if (button.PtInRect(cursor))
                state = (!kVersion6 && (::GetKeyState(VK_LBUTTON) & 0x8000)) ? 3 : 2;
            g_uxThemeApi.DrawThemeBackground(theme, dc, 1, state, &button, nullptr);
            g_uxThemeApi.CloseThemeData(theme);
        }
    } else {
        dc.DrawFrameControl(&button, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    const UINT id = (m_bDisabled && m_nButtonDisabledImageID) ? m_nButtonDisabledImageID : m_nButtonImageID;
    CBitmap bitmap;
    if (bitmap.LoadBitmap(id)) {
        BITMAP bm{};
        bitmap.GetBitmap(&bm);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&bitmap);
        // Half the picture's size is taken off the centre: a 16-pixel bitmap centred on x = 190
        // starts at 182.
        const CPoint centre = button.CenterPoint();
        dc.BitBlt(centre.x - bm.bmWidth / 2, centre.y - bm.bmHeight / 2, bm.bmWidth, bm.bmHeight, &mem, 0, 0, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back before
        // both objects are destroyed.
        mem.SelectObject(old);
    }
}

UINT CDateTimeEditCtrl::GetButtonImageID(UINT* pDisabledID) const
{
    if (pDisabledID)
        *pDisabledID = m_nButtonDisabledImageID;
    return m_nButtonImageID;
}

void CDateTimeEditCtrl::GetButtonImageIDs(UINT& nID, UINT& nDisabledID) const
{
    nID = m_nButtonImageID;
    nDisabledID = m_nButtonDisabledImageID;
}

BOOL CDateTimeEditCtrl::SetButtonImageID(UINT nID, UINT nDisabledID)
{
    // The IDs are kept even when there is no button window yet: OnCreate applies them later, and
    // OnPaint uses them in native mode.
    m_nButtonImageID = nID;
    m_nButtonDisabledImageID = nDisabledID;
    if (!m_pButton || !m_pButton->GetSafeHwnd())
        return TRUE;
    const BOOL themed = g_uxThemeApi.IsThemed();
    if (nID == 0) {
        m_pButton->ModifyStyle(BS_BITMAP | BS_CENTER, 0);
        // BM_SETIMAGE hands back the former bitmap, which belongs to the field and is deleted
        // here.
        if (HBITMAP old = reinterpret_cast<HBITMAP>(m_pButton->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, 0)))
            ::DeleteObject(old);
        if (themed)
            ModifyStyle(WS_BORDER, 0, SWP_FRAMECHANGED);
        return TRUE;
    }
    // The choice depends on the button's state at this moment, so OnEnable and SetReadOnly call
    // this again after changing it. With IDs 100 and 101 a disabled button shows 101; with 100 and
    // 0 it shows 100.
    const UINT id = (!m_pButton->IsWindowEnabled() && nDisabledID) ? nDisabledID : nID;
    HBITMAP bitmap = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id));
    // On failure the button keeps its former picture, though the new IDs are already stored.
    if (!bitmap)
        return FALSE;
    m_pButton->ModifyStyle(0, BS_BITMAP | BS_CENTER);
    if (HBITMAP old = reinterpret_cast<HBITMAP>(
            m_pButton->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap))))
        ::DeleteObject(old);
    if (themed)
        ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED);
    return TRUE;
}

void CDateTimeEditCtrl::EnableButton(BOOL bEnable)
{
    if (m_pButton && m_pButton->GetSafeHwnd())
        m_pButton->EnableWindow(bEnable);
}

void CDateTimeEditCtrl::RestoreFocus(BOOL bRestore)
{
    // The flag lives in the button, so the call has no effect before the button exists or in
    // native mode.
    if (m_pButton)
        m_pButton->m_bRestoreFocus = bRestore;
}

void CDateTimeEditCtrl::OnEnable(BOOL bEnable)
{
    m_bDisabled = !bEnable;
    // Enabling a read-only field skips this block, so its button stays disabled. SetReadOnly
    // relies on that.
    if (!bEnable || !m_bReadOnly) {
        Default();
        if (m_pButton && m_pButton->GetSafeHwnd())
            m_pButton->EnableWindow(bEnable);
    }
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        m_pEdit->EnableWindow(bEnable);
        // Typing comes back only when neither read-only nor non-editable forbids it.
        if (bEnable && !m_bReadOnly && !m_bNonEditable)
            m_pEdit->SetReadOnly(FALSE);
    }
    SetButtonImageID(m_nButtonImageID, m_nButtonDisabledImageID);
}

void CDateTimeEditCtrl::SetNonEditable(BOOL bNonEditable)
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return;
    // The wish is stored even while read-only or disabled, but then goes no further.
    // SetReadOnly(FALSE) applies it when read-only ends. Without an edit not even the wish is
    // kept.
    m_bNonEditable = bNonEditable;
    if (m_bReadOnly || m_bDisabled)
        return;
    m_pEdit->SetReadOnly(bNonEditable);
    m_pEdit->m_bNonEditable = bNonEditable;
    if (m_pButton)
        m_pButton->m_bNonEditable = bNonEditable;
}

void CDateTimeEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    const BOOL wasReadOnly = m_bReadOnly;
    m_bReadOnly = bReadOnly;
    // While the field is disabled only the flag changes; OnEnable reads it when the field is
    // enabled again.
    if (m_bDisabled)
        return;
    if (bReadOnly && !wasReadOnly) {
        // SetNonEditable returns early in a read-only field and also overwrites the stored wish.
        // So the read-only flag is lowered around the call, and the wish is saved and put back for
        // the day read-only ends.
        const BOOL nonEditable = m_bNonEditable;
        m_bReadOnly = FALSE;
        SetNonEditable(FALSE);
        m_bNonEditable = nonEditable;
        m_bReadOnly = TRUE;
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SetReadOnly(TRUE);
        // Off and on again sends the field through OnEnable twice: the first disables button and
        // edit, the second, seeing m_bReadOnly set, enables the edit alone.
        EnableWindow(FALSE);
        EnableWindow(TRUE);
    } else if (!bReadOnly && wasReadOnly) {
        // The same round trip with m_bReadOnly already cleared, so this time the second pass
        // enables the button as well.
        EnableWindow(FALSE);
        EnableWindow(TRUE);
        if (!m_bNonEditable && m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SetReadOnly(FALSE);
        SetNonEditable(m_bNonEditable);
    }
    SetButtonImageID(m_nButtonImageID, m_nButtonDisabledImageID);
}

void CDateTimeEditCtrl::SetValidCharsOnly(BOOL bOn)
{
    // Kept in the edit, like the valid characters and the up and down key setting below: before
    // the edit exists a setter does nothing and the getters answer FALSE or an empty string.
    if (m_pEdit)
        m_pEdit->m_bValidCharsOnly = bOn;
}

BOOL CDateTimeEditCtrl::GetValidCharsOnly() const
{
    return m_pEdit ? m_pEdit->m_bValidCharsOnly : FALSE;
}

void CDateTimeEditCtrl::SetValidChars(LPCWSTR pszChars)
{
    if (m_pEdit)
        m_pEdit->m_strValidChars = pszChars ? pszChars : L"";
}

CString CDateTimeEditCtrl::GetValidChars() const
{
    return m_pEdit ? m_pEdit->m_strValidChars : CString();
}

void CDateTimeEditCtrl::SetAllowUpDownKeys(BOOL bAllow)
{
    if (m_pEdit)
        m_pEdit->m_bAllowUpDownKeys = bAllow;
}

BOOL CDateTimeEditCtrl::GetAllowUpDownKeys() const
{
    return m_pEdit ? m_pEdit->m_bAllowUpDownKeys : FALSE;
}

void CDateTimeEditCtrl::OnSetFocus(CWnd* pOldWnd)
{
    CDateTimeCtrl::OnSetFocus(pOldWnd);
    // The focus never rests on the picker when a child can take it. A non-editable field hands it
    // to the button, and without a button it stays where it is.
    if (m_bNonEditable) {
        if (m_pButton && m_pButton->GetSafeHwnd())
            m_pButton->SetFocus();
    } else if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        m_pEdit->SetFocus();
        m_pEdit->SetSel(0, -1);
    }
}

void CDateTimeEditCtrl::OnCancelMode()
{
    Default();
    // FALSE keeps the text as the calendar last left it.
    DestroyCalendar(FALSE);
}

void CDateTimeEditCtrl::OnKeyDown(UINT, UINT, UINT)
{
    Default();
}

BOOL CDateTimeEditCtrl::OnKillFocusReflect(NMHDR*, LRESULT* pResult)
{
    // Handled here, unseen by the parent, when the focus only went into the field's own edit.
    if (m_pEdit && ::GetFocus() == m_pEdit->GetSafeHwnd()) {
        *pResult = 0;
        return TRUE;
    }
    return FALSE;
}

void CDateTimeEditCtrl::SendNotify(UINT code, NMHDR* hdr)
{
    // Stands in when the caller has only a code to send. Living on the stack is enough, as
    // SendMessage returns after the parent has finished with it.
    NMHDR plain{};
    if (!hdr)
        hdr = &plain;
    hdr->hwndFrom = m_hWnd;
    hdr->idFrom = UINT_PTR(GetDlgCtrlID());
    hdr->code = code;
    if (HWND parent = ::GetParent(m_hWnd))
        ::SendMessageW(parent, WM_NOTIFY, WPARAM(hdr->idFrom), reinterpret_cast<LPARAM>(hdr));
}

void CDateTimeEditCtrl::NotifyDateChange(DWORD dwFlags, const SYSTEMTIME& st)
{
    // The header is part of the larger structure, and its address is what the parent receives;
    // from the code it knows to read the flags and date behind it.
    NMDATETIMECHANGE change;
    change.dwFlags = dwFlags;
    change.st = st;
    SendNotify(DTN_DATETIMECHANGE, &change.nmhdr);
}

void CDateTimeEditCtrl::ShowSelection(const SYSTEMTIME& st)
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->SetWindowText(CDateLocale::Current()->FormatDate(st));
}

BOOL CDateTimeEditCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The whole wParam is compared, so the notification code in its high word must be 0, which is
    // a click. The click toggles: DestroyCalendar returns FALSE when nothing was open, and only
    // then is a calendar made.
    if (wParam == kButtonId) {
        if (!DestroyCalendar(FALSE))
            CreateCalendar();
        return TRUE;
    }
    return CDateTimeCtrl::OnCommand(wParam, lParam);
}

BOOL CDateTimeEditCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    // CalendarMessage answers this with the field's own calendar if one is open; otherwise the
    // picker names its own.
    HWND monthCal = reinterpret_cast<HWND>(SendMessage(DTM_GETMONTHCAL));
    if (hdr && monthCal && hdr->hwndFrom == monthCal &&
        (hdr->code == MCN_SELCHANGE || hdr->code == MCN_SELECT || hdr->code == MCN_GETDAYSTATE)) {
        // A day-state request carries no selection, so no date may be read from it.
        if (hdr->code != MCN_GETDAYSTATE) {
            const SYSTEMTIME st = reinterpret_cast<NMSELCHANGE*>(lParam)->stSelStart;
            ShowSelection(st);
            if (IsClassicMode()) {
                // The picker knows nothing of a date chosen in the field's own calendar, so the
                // field tells the parent itself.
                NotifyDateChange(GDT_VALID, st);
                // Closed once the calendar's own click has unwound: its window is still at work.
                if (hdr->code == MCN_SELECT)
                    PostMessage(WM_DTE_CLOSECALENDAR, 0);
            }
        }
        if (IsClassicMode()) {
            *pResult = 0;
            return TRUE;
        }
    }
    // Notices from child windows, and tooltip text requests, go on to the parent under the field's
    // ID, and the parent's answer is returned.
    if (hdr && ((hdr->hwndFrom && ::GetParent(hdr->hwndFrom) == m_hWnd) || hdr->code == TTN_NEEDTEXTA ||
                hdr->code == TTN_NEEDTEXTW)) {
        if (HWND parent = ::GetParent(m_hWnd)) {
            *pResult = ::SendMessageW(parent, WM_NOTIFY, WPARAM(GetDlgCtrlID()), lParam);
            return TRUE;
        }
    }
    return CDateTimeCtrl::OnNotify(wParam, lParam, pResult);
}

LRESULT CDateTimeEditCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A picker from a dialog is rebuilt before anything else reaches it.
    if (!m_pEdit && message != WM_DTE_RECREATE && m_hWnd) {
        MSG waiting;
        // PM_REMOVE takes the request out of the queue before it is dispatched, so messages
        // arriving during the rebuild do not find it and start another.
        if (::PeekMessageW(&waiting, m_hWnd, WM_DTE_RECREATE, WM_DTE_RECREATE, PM_REMOVE)) {
            ::DispatchMessageW(&waiting);
            // This show or hide was meant for the old window, so it is repeated on the new one.
            if (message == WM_SHOWWINDOW && m_hWnd)
                ShowWindow(wParam ? SW_SHOW : SW_HIDE);
            // The rebuild failed and no window is left to handle the message.
            if (!m_hWnd)
                return 0;
        }
    }
    bool handled = false;
    const LRESULT calendarAnswer = CalendarMessage(message, wParam, lParam, handled);
    if (handled)
        return calendarAnswer;

    const bool hasEdit = m_pEdit && m_pEdit->GetSafeHwnd();
    switch (message) {
    // The answer comes from the text: empty gives GDT_NONE, a date gives GDT_VALID with the time
    // of day at zero. The caller may pass a null lParam to ask for the state alone.
    case DTM_GETSYSTEMTIME: {
        const CString text = EditText();
        if (text.IsEmpty())
            return GDT_NONE;
        const auto date = CDateLocale::Current()->ParseDate(text);
        // Text that is not a date has no time to give.
        if (!date)
            return GDT_ERROR;
        if (lParam)
            *reinterpret_cast<SYSTEMTIME*>(lParam) = *date;
        return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME:
        if (wParam == GDT_NONE) {
            if (hasEdit)
                m_pEdit->SetWindowText(L"");
            return 1;
        }
        if (wParam == GDT_VALID && lParam) {
            const CString text = CDateLocale::Current()->FormatDate(*reinterpret_cast<SYSTEMTIME*>(lParam));
            // FormatDate gives an empty string for an impossible date such as 31 April. The call
            // is then refused and the old text stays.
            if (text.IsEmpty())
                return 0;
            if (hasEdit)
                m_pEdit->SetWindowText(text);
            return 1;
        }
        return 0;
    case DTM_SETFORMATW:
        // The field always shows the locale's short date; a format is refused.
        return FALSE;
    // To the outside the field's window text is the edit's text.
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
        if (hasEdit)
            return m_pEdit->SendMessage(message, wParam, lParam);
        break;
    case WM_SETFONT:
        if (hasEdit)
            m_pEdit->SendMessage(WM_SETFONT, wParam, lParam);
        if (m_pButton && m_pButton->GetSafeHwnd()) {
            // The button does not take the caller's font but gets a fresh one of its own. The old
            // font is deleted only after the button has let go of it.
            HFONT old = m_hButtonFont;
            m_hButtonFont = MakeButtonFont(m_hWnd);
            m_pButton->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hButtonFont), lParam);
            if (old)
                ::DeleteObject(old);
        }
        break;
    case WM_ERASEBKGND:
        if (hasEdit)
            m_pEdit->Invalidate(TRUE);
        break;
    case WM_COMMAND:
        // The edit's notices reach the parent as if the field had sent them: for a field with ID
        // 1005, EN_CHANGE arrives with 1005 in the low word and the field's handle.
        if (LOWORD(wParam) == kEditId) {
            if (HWND parent = ::GetParent(m_hWnd))
                return ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), HIWORD(wParam)),
                                      reinterpret_cast<LPARAM>(m_hWnd));
            return 0;
        }
        break;
    case WM_STYLECHANGING:
        if (wParam == WPARAM(GWL_STYLE) && lParam) {
            const auto* change = reinterpret_cast<const StyleChange*>(lParam);
            if (((change->styleOld ^ change->styleNew) & 0x20) && hasEdit) {
                const DWORD bit = change->styleNew & 0x2;
                m_pEdit->ModifyStyle(0x2 & ~bit, bit);
            }
            // Lets a style change from outside switch read-only on or off. Comparing with
            // m_bReadOnly leaves out changes that already agree with it.
            if ((change->styleNew & 0x800) && !m_bReadOnly)
                SetReadOnly(TRUE);
            else if (!(change->styleNew & 0x800) && m_bReadOnly)
                SetReadOnly(FALSE);
        }
        break;
    case WM_THEMECHANGED:
        // Must come first, because SetButtonImageID asks IsThemed.
        g_uxThemeApi.Reset();
        SetButtonImageID(m_nButtonImageID, m_nButtonDisabledImageID);
        break;
    default:
        break;
    }
    return CDateTimeCtrl::WindowProc(message, wParam, lParam);
}

LRESULT CDateTimeEditCtrl::OnCloseCalendar(WPARAM wParam, LPARAM)
{
    // A nonzero wParam puts back the text from before the calendar opened. If the calendar closed
    // before this posted message arrived, nothing happens.
    return DestroyCalendar(BOOL(wParam));
}

// --- the field's calendar ------------------------------------------------------------------------

LRESULT CDateTimeEditCtrl::CalendarMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    CMonthCalCtrl* monthCal = m_pCalendar ? m_pCalendar->GetMonthCalCtrl() : nullptr;
    HWND monthCalWnd = monthCal ? monthCal->GetSafeHwnd() : nullptr;
    // Cases that answer in full leave this true; those that set it to false let WindowProc pass
    // the message on to the picker.
    handled = true;
    switch (message) {
    case DTM_GETRANGE: {
        auto* pair = reinterpret_cast<SYSTEMTIME*>(lParam);
        if (!pair)
            return 0;
        // The flags tell which half of the pair was filled: with only an upper limit, pair[1] is
        // written, pair[0] is left alone and GDTR_MAX is returned.
        DWORD flags = 0;
        if (m_minDate) {
            pair[0] = *m_minDate;
            flags |= GDTR_MIN;
        }
        if (m_maxDate) {
            pair[1] = *m_maxDate;
            flags |= GDTR_MAX;
        }
        return flags;
    }
    case DTM_SETRANGE: {
        // A new range replaces the old one whole: sending GDTR_MIN alone also removes an earlier
        // upper limit.
        m_minDate.reset();
        m_maxDate.reset();
        if (auto* pair = reinterpret_cast<const SYSTEMTIME*>(lParam)) {
            if (wParam & GDTR_MIN)
                m_minDate = pair[0];
            if (wParam & GDTR_MAX)
                m_maxDate = pair[1];
        }
        if (monthCalWnd)
            ::SendMessageW(monthCalWnd, MCM_SETRANGE, wParam, lParam);
        return 0;
    }
    case DTM_SETMCCOLOR:
        if (wParam < 6) {
            // The colour is stored for calendars opened later as well as sent to an open one. The
            // result is the colour that was in use before.
            const COLORREF previous = m_crCalendar[wParam];
            m_crCalendar[wParam] = COLORREF(lParam);
            if (monthCalWnd)
                return ::SendMessageW(monthCalWnd, MCM_SETCOLOR, wParam, lParam);
            return previous;
        }
        return COLORREF(-1);
    case DTM_GETMCCOLOR:
        if (monthCalWnd)
            return ::SendMessageW(monthCalWnd, MCM_GETCOLOR, wParam, 0);
        return wParam < 6 ? m_crCalendar[wParam] : COLORREF(-1);
    case DTM_GETMONTHCAL:
        if (m_pCalendar)
            return reinterpret_cast<LRESULT>(monthCalWnd);
        handled = false;
        return 0;
    case DTM_SETMCFONT:
        // Kept for the next calendar and not owned: the caller must keep the font alive. With no
        // calendar of the field's own, the picker gets the message too.
        m_hCalendarFont = reinterpret_cast<HFONT>(wParam);
        if (m_pCalendar) {
            if (!monthCalWnd)
                return 0;
            ::SendMessageW(monthCalWnd, WM_SETFONT, wParam, lParam);
        }
        handled = false;
        return 0;
    case DTM_GETMCFONT:
        if (monthCalWnd)
            return ::SendMessageW(monthCalWnd, WM_GETFONT, 0, 0);
        return reinterpret_cast<LRESULT>(m_hCalendarFont);
    default:
        handled = false;
        return 0;
    }
}

BOOL CDateTimeEditCtrl::CreateCalendar()
{
    // No calendar may be open here, as the pointer is overwritten; OnCommand calls DestroyCalendar
    // first.
    m_pCalendar = new CDateTimeEditCtrlCalendarWnd(this, 0);
    CRect work;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    CRect rc;
    GetWindowRect(&rc);
    rc.top = rc.bottom;
    if (rc.bottom >= work.bottom)
        rc.bottom = work.bottom;
    m_pCalendar->Create(WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, rc, this, 0);

    CRect client;
    GetClientRect(&client);
    ClientToScreen(&client);
    CRect editRect;
    if (m_pEdit && m_pEdit->GetSafeHwnd()) {
        m_pEdit->GetClientRect(&editRect);
        m_pEdit->ClientToScreen(&editRect);
    } else {
        editRect = client;
    }
    CRect cal;
    m_pCalendar->GetWindowRect(&cal);
    // Right-aligned, the right edges meet: an edit ending at 300 and a calendar 180 wide give x =
    // 120.
    CPoint at(m_bRightAlign ? editRect.right - cal.Width() : editRect.left, client.bottom);
    // With no room below, the calendar goes above the field. A client bottom of 750, a calendar
    // 160 high and a work area ending at 800 overshoot at 910; a field 22 high then gives y = 750
    // - 182 = 568.
    if (at.y + cal.Height() > work.bottom) {
        CRect field;
        GetWindowRect(&field);
        at.y -= cal.Height() + field.Height();
    }
    if (at.x < work.left)
        at.x = work.left;
    // Moved and shown without activation, so opening the calendar does not take activation from
    // the parent's window.
    m_pCalendar->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE);
    m_pCalendar->ShowWindow(SW_SHOWNA);

    CDateTimeEditCtrlMonthCalCtrl* monthCal = m_pCalendar->GetMonthCalCtrl();
    if (monthCal && monthCal->GetSafeHwnd())
        monthCal->SetRange(m_minDate ? &*m_minDate : nullptr, m_maxDate ? &*m_maxDate : nullptr);
    // Remembered so that DestroyCalendar(TRUE) can undo what was picked.
    m_strSavedText = EditText();

    // The calendar opens on the typed date, or on today when the text is empty or not a date,
    // moved into the allowed range. With a lower limit of 10 May, a typed 3 May opens on 10 May.
    SYSTEMTIME shown{};
    ::GetLocalTime(&shown);
    if (!m_strSavedText.IsEmpty())
        if (auto typed = CDateLocale::Current()->ParseDate(m_strSavedText))
            shown = *typed;
    if (m_minDate && Before(shown, *m_minDate))
        shown = *m_minDate;
    if (m_maxDate && Before(*m_maxDate, shown))
        shown = *m_maxDate;
    if (monthCal && monthCal->GetSafeHwnd()) {
        monthCal->SetCurSel(&shown);
        if (m_hCalendarFont)
            monthCal->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_hCalendarFont), TRUE);
        for (int i = 0; i < 6; ++i)
            if (m_crCalendar[i] != COLORREF(-1))
                monthCal->SendMessage(MCM_SETCOLOR, WPARAM(i), LPARAM(m_crCalendar[i]));
    }
    // Sent last, so that a parent handling it can already reach the finished calendar through
    // DTM_GETMONTHCAL.
    if (::GetParent(m_hWnd))
        SendNotify(DTN_DROPDOWN, nullptr);
    return TRUE;
}

BOOL CDateTimeEditCtrl::DestroyCalendar(BOOL bRestore)
{
    if (!m_pCalendar)
        return FALSE;
    CDateTimeEditCtrlCalendarWnd* calendar = m_pCalendar;
    // Cleared before the window is destroyed: a message sent meanwhile that leads back here finds
    // no calendar and returns, instead of destroying it twice.
    m_pCalendar = nullptr;
    if (calendar->GetSafeHwnd())
        calendar->DestroyWindow();
    delete calendar;
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->SetFocus();
    // Undoing also has to tell the parent, which may have heard of dates picked meanwhile. If the
    // saved text is empty or no date, it gets GDT_NONE and a zeroed date.
    if (bRestore) {
        if (m_pEdit && m_pEdit->GetSafeHwnd())
            m_pEdit->SetWindowText(m_strSavedText);
        if (::GetParent(m_hWnd)) {
            const auto date = CDateLocale::Current()->ParseDate(m_strSavedText);
            NotifyDateChange(date ? GDT_VALID : GDT_NONE, date ? *date : SYSTEMTIME{});
        }
    }
    // Comes after the date notice, so the parent hears the final date before the close.
    if (::GetParent(m_hWnd))
        SendNotify(DTN_CLOSEUP, nullptr);
    return TRUE;
}
