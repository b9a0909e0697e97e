#include "PromptEdit.h"

#include "EditSupport.h"

using namespace varnex_edit;

IMPLEMENT_DYNAMIC(CPromptEdit, CEditLimitText)

const AFX_MSGMAP* CPromptEdit::GetMessageMap() const
{
    static const AFX_MSGMAP plain = {&CEdit::GetThisMessageMap, GetThisMessageMap()->lpEntries};
    return IsPlain() ? &plain : GetThisMessageMap();
}

// The entries of both flavours; only the base map past them differs.
const AFX_MSGMAP* CPromptEdit::GetThisMessageMap()
{
    using ThisClass [[maybe_unused]] = CPromptEdit;
    using TheBaseClass = CEditLimitText;
    static const vl::mfc::MsgMapEntry _messageEntries[] = {
    ON_WM_CREATE()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_KEYDOWN()
    ON_WM_LBUTTONDOWN()
    ON_WM_MBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_SIZE()
    ON_WM_NCPAINT()
END_MESSAGE_MAP()

CPromptEdit::CPromptEdit()
{
    CreateEditFont(m_fontEdit, L"Tahoma", 14);
}

CPromptEdit::~CPromptEdit() = default;

void CPromptEdit::PreSubclassWindow()
{
    // A dialog's field keeps its font and text and starts prompting without showing the
    // prompt: its first key or click clears the template's text.
    CEdit::PreSubclassWindow();
}

int CPromptEdit::OnCreate(LPCREATESTRUCT cs)
{
    if (CEdit::OnCreate(cs) == -1)
        return -1;
    SetFont(&m_fontEdit, TRUE);
    m_brBkgnd.DeleteObject();
    m_brBkgnd.CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    SetWindowTextW(m_strPrompt);
    SetSel(-1, 0);
    return 0;
}

void CPromptEdit::SetPromptText(CString text)
{
    m_strPrompt = text;
    if (m_strPrompt.IsEmpty())
        m_bPrompt = FALSE;
    if (m_bPrompt && GetSafeHwnd())
        SetWindowTextW(m_strPrompt);
}

void CPromptEdit::Reset()
{
    m_bPrompt = TRUE;
    if (!GetSafeHwnd())
        return;
    SetWindowTextW(m_strPrompt);
    Invalidate(TRUE);
}

int CPromptEdit::GetWindowTextW(LPWSTR buffer, int size) const
{
    if (m_bPrompt) {
        if (buffer && size > 0)
            buffer[0] = 0;
        return 0;
    }
    return CEditLimitText::GetWindowText(buffer, size);
}

void CPromptEdit::GetWindowTextW(CString& text) const
{
    if (m_bPrompt) {
        text.Empty();
        return;
    }
    CEditLimitText::GetWindowText(text);
}

void CPromptEdit::SetWindowTextW(LPCWSTR text)
{
    if (!text || (m_bPrompt && !*text))
        return;
    if (m_strPrompt != text)
        m_bPrompt = FALSE;
    if (GetSafeHwnd())
        CEditLimitText::SetWindowText(text);
}

LRESULT CPromptEdit::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Every way of reading or writing the text follows the prompt; the length is not
    // filtered and is the prompt's while it shows.
    if (message == WM_SETTEXT) {
        const auto* text = reinterpret_cast<LPCWSTR>(lParam);
        if (!text || (m_bPrompt && !*text))
            return TRUE;
        if (m_strPrompt != text)
            m_bPrompt = FALSE;
    } else if (message == WM_GETTEXT && m_bPrompt) {
        auto* buffer = reinterpret_cast<LPWSTR>(lParam);
        if (buffer && wParam > 0)
            buffer[0] = 0;
        return 0;
    }
    return CEditLimitText::DefWindowProc(message, wParam, lParam);
}

BOOL CPromptEdit::PreTranslateMessage(MSG* msg)
{
    if (m_hNotifyWnd && msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        !(DWORD(msg->lParam) & 0x80000000u) && msg->wParam == VK_RETURN && msg->hwnd == m_hWnd)
        ::PostMessageW(m_hNotifyWnd, WM_EDIT_NOTIFY, eEditEnter, 0);
    // The base's notices on Enter and Escape are not given.
    return CEdit::PreTranslateMessage(msg);
}

HBRUSH CPromptEdit::CtlColor(CDC* dc, UINT)
{
    if (m_bPrompt)
        dc->SetTextColor(m_crPrompt);
    return static_cast<HBRUSH>(m_brBkgnd.GetSafeHandle());
}

void CPromptEdit::EndPrompt()
{
    if (!m_bPrompt)
        return;
    m_bPrompt = FALSE;
    SetWindowTextW(L"");
}

void CPromptEdit::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    EndPrompt();
    CEdit::OnKeyDown(key, repeat, flags);
}

void CPromptEdit::OnLButtonDown(UINT flags, CPoint point)
{
    EndPrompt();
    if (m_bLBDNotify && m_hNotifyWnd)
        ::PostMessageW(m_hNotifyWnd, WM_EDIT_NOTIFY, eEditLButtonDown, 0);
    CEdit::OnLButtonDown(flags, point);
}

void CPromptEdit::OnMButtonDown(UINT flags, CPoint point)
{
    EndPrompt();
    CEdit::OnMButtonDown(flags, point);
}

void CPromptEdit::OnRButtonDown(UINT flags, CPoint point)
{
    EndPrompt();
    CEdit::OnRButtonDown(flags, point);
}

void CPromptEdit::OnSetFocus(CWnd* old)
{
    CEdit::OnSetFocus(old);
    if (m_bPrompt) {
        const int end = m_strPrompt.GetLength();
        SetSel(end, end);
    }
}

void CPromptEdit::OnKillFocus(CWnd* next)
{
    CEdit::OnKillFocus(next);
    CString text;
    GetWindowTextW(text);
    if (text.IsEmpty())
        Reset();
}

void CPromptEdit::OnSize(UINT type, int cx, int cy)
{
    CEdit::OnSize(type, cx, cy);
    ResetEditFromatRect();
}

void CPromptEdit::ResetEditFromatRect()
{
    if (!CentresOneLine(m_hWnd))
        return;
    CRect format;
    GetRect(&format);
    CentreFormatRect(m_hWnd, format.Height());
}

void CPromptEdit::OnNcPaint()
{
    CEdit::OnNcPaint();
}
