#include "EditLimitText.h"

#include "ControlFrame.h"
#include "EditSupport.h"

using namespace varnex_edit;

IMPLEMENT_DYNAMIC(CEditLimitText, CEdit)

BEGIN_MESSAGE_MAP(CEditLimitText, CSkinEditBase)
    ON_WM_NCPAINT()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_CHAR()
    ON_WM_ERASEBKGND()
    ON_CONTROL_REFLECT(EN_SETFOCUS, OnSetFocusReflect)
    ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

CEditLimitText::CEditLimitText() : CSkinEditBase(L"123") {}

CEditLimitText::~CEditLimitText() = default;

void CEditLimitText::SetRangeLimitText(UINT begin, UINT end, int action)
{
    auto rule = std::make_shared<LimitSTRU>();
    rule->nAction = action;
    rule->nBegin = begin;
    rule->nEnd = end;
    if (action == eRejectChar || action == eAcceptChar || action == eAcceptRange)
        m_vecLimit.insert(m_vecLimit.begin(), std::move(rule));
    else
        m_vecLimit.push_back(std::move(rule));
}

void CEditLimitText::SetRangeLimitText(CString text, CString, int action)
{
    if (action != eRejectChar)
        return;
    auto rule = std::make_shared<LimitSTRU>();
    rule->nAction = eRejectChar;
    rule->strText = text;
    m_vecLimit.push_back(std::move(rule));
}

void CEditLimitText::EnableNumberMode(BOOL on)
{
    if (!on) {
        ResetLimit();
        return;
    }
    SetRangeLimitText(8, 8, eAcceptChar);
    SetRangeLimitText(9, 9, eAcceptChar);
    SetRangeLimitText(13, 13, eAcceptChar);
    SetRangeLimitText(L'0', L'9', eAcceptRange);
    SetRangeLimitText(0, 255, eRejectRange);
    SetRangeLimitText(256, 0xFFFFFFFFu, eRejectRange);
}

bool CEditLimitText::RulesAccept(UINT ch) const
{
    for (const auto& rule : m_vecLimit) {
        switch (rule->nAction) {
        case eAcceptChar:
            if (ch == rule->nBegin)
                return true;
            break;
        case eRejectChar:
            if (ch == rule->nBegin)
                return false;
            break;
        case eAcceptRange:
            if (rule->nBegin <= ch && ch <= rule->nEnd)
                return true;
            break;
        case eRejectRange:
            if (rule->nBegin <= ch && ch <= rule->nEnd)
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void CEditLimitText::OnChar(UINT ch, UINT repeat, UINT flags)
{
    if (m_bFAction && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        CEdit::OnChar(ch, repeat, flags);
        return;
    }
    if (m_bPassWordMode && !PasswordCharAllowed(ch)) {
        ShowInvalidCharBox(m_hWnd);
        return;
    }
    if (!RulesAccept(ch)) {
        ::MessageBeep(MB_OK);
        return;
    }
    CEdit::OnChar(ch, repeat, flags);
}

void CEditLimitText::PostNotice(WPARAM code, LPARAM lParam)
{
    if (m_hNotifyWnd)
        ::PostMessageW(m_hNotifyWnd, WM_EDIT_NOTIFY, code, lParam);
}

BOOL CEditLimitText::PreTranslateMessage(MSG* msg)
{
    if (m_hNotifyWnd && msg && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) {
        const bool down = !(DWORD(msg->lParam) & 0x80000000u);
        if (msg->wParam == VK_RETURN) {
            PostNotice(eEditFocusLost, GetDlgCtrlID());
            if (down)
                PostNotice(eEditEnter, 0);
        } else if (msg->wParam == VK_ESCAPE && down) {
            PostNotice(eEditEscape, 0);
        }
    }
    return CEdit::PreTranslateMessage(msg);
}

void CEditLimitText::OnSetFocusReflect()
{
    SendMessage(WM_NCPAINT);
    PostNotice(eEditFocusGained, GetDlgCtrlID());
}

void CEditLimitText::OnKillFocusReflect()
{
    SendMessage(WM_NCPAINT);
    PostNotice(eEditFocusLost, GetDlgCtrlID());
}

HBRUSH CEditLimitText::CtlColor(CDC* dc, UINT)
{
    // A read-only field shows its own colour behind the text.
    return EditColours(dc, (GetStyle() & ES_READONLY) ? m_crReadOnlyBkgnd : m_crBkgnd);
}

BOOL CEditLimitText::OnEraseBkgnd(CDC* dc)
{
    if (m_bBkgndBitmap && DrawRecordBackground(m_hWnd, dc, RecordOf<tagEditControlResource>()))
        return TRUE;
    return CEdit::OnEraseBkgnd(dc);
}

void CEditLimitText::OnNcPaint()
{
    CEdit::OnNcPaint();
    if (::IsWindow(m_hWnd))
        DrawFixedTwoToneFrame(m_hWnd, m_bHover || ::GetFocus() == m_hWnd, m_crFBorderDot);
}

void CEditLimitText::SetReadOnlyBkColor(COLORREF color)
{
    m_crReadOnlyBkgnd = color;
    ReplaceSolidBrush(m_hBkgndBrush, color);
}

void CEditLimitText::SetFBorderColor(COLORREF)
{
    if (GetSafeHwnd())
        SendMessage(WM_NCPAINT);
}
