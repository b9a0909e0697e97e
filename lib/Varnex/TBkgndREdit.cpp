/*
 * Replaces a rich-edit window's procedure, so that messages are filtered or followed up here and
 * otherwise passed to the procedure found at attach time. OnCreate attaches a window created
 * through this class; AttachCtrl takes one that already exists. Typing, clicks and loss of focus
 * refresh the insert position, which later insertions use and which becomes the caret again when
 * focus returns. DrawBackGround works apart from the control's own painting: it renders the text
 * into a memory bitmap and merges that into the caller's device context.
 */
#include "TBkgndREdit.h"

#include "mfc/clipboard.h"

#include <algorithm>
#include <cwchar>
#include <string>

IMPLEMENT_DYNCREATE(CTBkgndREdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CTBkgndREdit, CRichEditCtrl)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CTBkgndREdit::CTBkgndREdit() = default;

CTBkgndREdit::~CTBkgndREdit() = default;

int CTBkgndREdit::OnCreate(LPCREATESTRUCT cs)
{
    if (CRichEditCtrl::OnCreate(cs) == -1)
        return -1;
    ModifyStyle(0, WS_TABSTOP | ES_NOHIDESEL | ES_AUTOHSCROLL);
    ModifyStyleEx(0, WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY);
    SendMessage(EM_SETOPTIONS, ECOOP_OR, ECO_AUTOHSCROLL);
    // Attaching comes last because AttachCtrl measures the window and formats its text, so the
    // window must exist by then.
    AttachCtrl(m_hWnd);
    return 0;
}

bool CTBkgndREdit::IsTypedNumberChar(wchar_t ch)
{
    return (ch >= L'0' && ch <= L'9') || ch == L'*' || ch == L'#' || ch == L'-' || ch == L' ' || ch == L'+';
}

bool CTBkgndREdit::IsPastedNumberChar(wchar_t ch)
{
    return ch != L'-' && IsTypedNumberChar(ch);
}

bool CTBkgndREdit::AttachCtrl(HWND hwnd)
{
    // The user data is set before the procedure is swapped, since CtrlProc_ looks the object up
    // there. Attach a window once only: a second call would save CtrlProc_ as the old procedure,
    // and CallOld would then call itself without end.
    m_hCtrlWnd = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_pfnOldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CTBkgndREdit::CtrlProc_)));
    GetRectPos(m_rcCtrl);
    SetTextFormat();
    return true;
}

// The result is in the parent's coordinates, because the parent is what gets invalidated and
// painted over.
void CTBkgndREdit::GetRectPos(CRect& rect) const
{
    ::GetClientRect(m_hCtrlWnd, &rect);
    ::MapWindowPoints(m_hCtrlWnd, ::GetParent(m_hCtrlWnd), reinterpret_cast<POINT*>(&rect), 2);
}

void CTBkgndREdit::SetTextFormat()
{
    if (!m_hCtrlWnd)
        return;
    CHARFORMAT2 cf;
    // Only what the mask names is applied. CFM_ITALIC is named while dwEffects lacks CFE_ITALIC,
    // so italics are switched off.
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET | CFM_WEIGHT;
    cf.dwEffects = CFE_BOLD;
    // In twips, 20 to a point: 400 is 20 points.
    cf.yHeight = 400;
    cf.crTextColor = RGB(1, 102, 187);
    cf.bCharSet = 1;
    // The number is bold: the effect decides the weight.
    cf.wWeight = FW_BOLD;
    std::wcsncpy(cf.szFaceName, L"Arial Rounded MT", LF_FACESIZE_RE - 1);
    // The plain flavour formats what is selected (or the word at the caret) only.
    const WPARAM scope = IsPlain() ? WPARAM(SCF_SELECTION | SCF_WORD) : WPARAM(SCF_ALL);
    ::SendMessageW(m_hCtrlWnd, EM_SETCHARFORMAT, scope, reinterpret_cast<LPARAM>(&cf));
}

// EM_GETSEL returns the start of the selection in its low word; with nothing selected that is the
// caret.
int CTBkgndREdit::SelectionStart() const
{
    return LOWORD(::SendMessageW(m_hCtrlWnd, EM_GETSEL, 0, 0));
}

// With "123" in the field and position 1, inserting "9" gives "1923" and leaves position 2.
void CTBkgndREdit::SetRichEditTextAtCursor(LPCWSTR text)
{
    if (!m_hCtrlWnd)
        return;
    ::SendMessageW(m_hCtrlWnd, EM_SETSEL, WPARAM(m_nInsertPos), LPARAM(m_nInsertPos));
    ::SendMessageW(m_hCtrlWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text ? text : L""));
    ++m_nInsertPos;
}

void CTBkgndREdit::SetRichEditText(LPCWSTR text)
{
    if (!m_hCtrlWnd)
        return;
    const std::wstring value = text ? text : L"";
    ::SendMessageW(m_hCtrlWnd, EM_SETSEL, 0, -1);
    // All text must be selected by now: the plain flavour formats only the selection, and the
    // replacement text takes that format over.
    SetTextFormat();
    ::SendMessageW(m_hCtrlWnd, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(value.c_str()));
    m_nInsertPos = int(value.size());
}

void CTBkgndREdit::SetEditFocuse()
{
    if (m_hCtrlWnd)
        ::SetFocus(m_hCtrlWnd);
}

void CTBkgndREdit::SetTextLimite(int limit)
{
    if (m_hCtrlWnd && limit > 0)
        ::SendMessageW(m_hCtrlWnd, EM_LIMITTEXT, WPARAM(limit), 0);
}

LRESULT CALLBACK CTBkgndREdit::CtrlProc_(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CTBkgndREdit*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    return self->CtrlProc(hwnd, msg, wParam, lParam);
}

LRESULT CTBkgndREdit::CallOld(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!m_pfnOldProc)
        return ::DefWindowProcW(hwnd, msg, wParam, lParam);
    return ::CallWindowProcW(m_pfnOldProc, hwnd, msg, wParam, lParam);
}

LRESULT CTBkgndREdit::CtrlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const HWND parent = ::GetParent(hwnd);
    switch (msg) {
    case WM_CHAR:
        // Backspace reaches the field as a character too: it erases, it is not filtered.
        if (wParam != L'\b' && !IsTypedNumberChar(wchar_t(wParam)))
            return 1;
        CallOld(hwnd, msg, wParam, lParam);
        ::InvalidateRect(parent, &m_rcCtrl, TRUE);
        // Read after the old procedure has run, so that it is the caret position behind the typed
        // or erased character.
        m_nInsertPos = SelectionStart();
        return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
        CallOld(hwnd, msg, wParam, lParam);
        ::InvalidateRect(parent, &m_rcCtrl, TRUE);
        return 1;
    case WM_KEYDOWN:
        if (!IsPlain())
            SetTextFormat();
        if (::GetKeyState(VK_CONTROL) < 0 && wParam == 'V') {
            // Ctrl+V stops here, so the control's own unfiltered paste does not run as well.
            PasteNumber();
            return 1;
        }
        return CallOld(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
        // Where the caret was before the click moves it.
        m_nInsertPos = SelectionStart();
        return CallOld(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        CallOld(hwnd, msg, wParam, lParam);
        GetRectPos(m_rcCtrl);
        return 1;
    // The caret returns to the insert position before the control handles the focus.
    case WM_SETFOCUS:
        ::SendMessageW(hwnd, EM_SETSEL, WPARAM(m_nInsertPos), LPARAM(m_nInsertPos));
        return CallOld(hwnd, msg, wParam, lParam);
    case WM_KILLFOCUS:
        m_nInsertPos = SelectionStart();
        return CallOld(hwnd, msg, wParam, lParam);
    default:
        return CallOld(hwnd, msg, wParam, lParam);
    }
}

// Inserts the clipboard's text as a whole or not at all: one refused character drops it. With
// "12345" and position 2, pasting "99" gives "1299345" and moves the position to the end, 7. At
// position 0 the pasted text replaces the number.
void CTBkgndREdit::PasteNumber()
{
    if (!::OpenClipboard(m_hCtrlWnd))
        return;
    const int length = ::GetWindowTextLengthW(m_hCtrlWnd);
    std::wstring current(size_t(length) + 1, L'\0');
    current.resize(size_t(::GetWindowTextW(m_hCtrlWnd, current.data(), length + 1)));
    // The desktop's clipboard holds Unicode text, so it is read as such.
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (!data) {
        ::CloseClipboard();
        return;
    }
    const auto* block = static_cast<const wchar_t*>(::GlobalLock(data));
    if (!block) {
        ::CloseClipboard();
        return;
    }
    // The search for the terminating zero is bounded by the block's size, so text without one is
    // not read past its end.
    const size_t room = ::GlobalSize(data) / sizeof(wchar_t);
    const std::wstring pasted(block, std::find(block, block + room, L'\0'));
    ::GlobalUnlock(data);
    if (!std::all_of(pasted.begin(), pasted.end(), IsPastedNumberChar)) {
        ::CloseClipboard();
        return;
    }
    if (m_nInsertPos > 0) {
        std::wstring joined = current;
        joined.insert(std::min(size_t(m_nInsertPos), joined.size()), pasted);
        SetRichEditText(joined.c_str());
    } else {
        SetRichEditText(pasted.c_str());
    }
    ::CloseClipboard();
}

void CTBkgndREdit::DrawBackGround(CDC* source, CDC* dest)
{
    if (!m_hCtrlWnd || !source || !dest)
        return;
    const int w = m_rcCtrl.Width();
    const int h = m_rcCtrl.Height();
    if (w <= 0 || h <= 0)
        return;
    CDC memory;
    if (!memory.CreateCompatibleDC(source))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(source, w, h))
        return;
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    CGdiObject* oldBrush = memory.SelectStockObject(WHITE_BRUSH);
    memory.FloodFill(0, 0, RGB(255, 255, 255));

    // A constant alpha of 127 out of 255 gives the half-transparent veil; the last 0 means that
    // the bitmap's own alpha is not used.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 127, 0};
    dest->AlphaBlend(m_rcCtrl.left + 1, m_rcCtrl.top + 1, w, h, &memory, 0, 0, w, h, blend);

    CRect area;
    ::GetClientRect(m_hCtrlWnd, &area);
    area.left -= 1;
    area.top -= 2;
    const int dpiX = memory.GetDeviceCaps(LOGPIXELSX);
    const int dpiY = memory.GetDeviceCaps(LOGPIXELSY);
    // EM_FORMATRANGE measures in twips, 1440 to the inch: at 96 dpi, 200 pixels become 3000.
    area.left = area.left * 1440 / dpiX;
    area.right = area.right * 1440 / dpiX;
    area.top = area.top * 1440 / dpiY;
    area.bottom = area.bottom * 1440 / dpiY;
    POINT origin{0, 0};
    FORMATRANGE range;
    range.hdc = memory.GetSafeHdc();
    range.hdcTarget = memory.GetSafeHdc();
    range.rc = area;
    range.rcPage = area;
    // Starts at the character in the client area's top left corner, so a scrolled field is drawn
    // from what it shows.
    range.chrg.cpMin = LONG(::SendMessageW(m_hCtrlWnd, EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&origin)));
    range.chrg.cpMax = -1;
    ::SendMessageW(m_hCtrlWnd, EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    ::SendMessageW(m_hCtrlWnd, EM_FORMATRANGE, FALSE, 0);

    // With SRCAND white pixels leave the destination as it is, so only the text is added to the
    // veil.
    dest->BitBlt(m_rcCtrl.left + 1, m_rcCtrl.top + 1, w, h, &memory, 0, 0, SRCAND);
    // The bitmap is destroyed before the device context, and GDI does not delete a bitmap that is
    // still selected.
    memory.SelectObject(oldBrush);
    memory.SelectObject(oldBitmap);
}
