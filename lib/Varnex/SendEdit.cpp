/*
 * Handles the keys of the message input and turns its content into the text to send.
 * PreTranslateMessage takes Return before the control sees it and notifies the chosen window,
 * while OnChar holds typed characters to the text limit. The command handlers pass their work on
 * to the control as edit messages. GetSendText walks the embedded objects in order and joins the
 * text between them with emoticon codes, finding each object's record by the id stored as its user
 * value.
 */
#include "SendEdit.h"

#include <algorithm>
#include <string>

using varnex_richedit::MenuEntry;

IMPLEMENT_DYNCREATE(CSendEdit, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CSendEdit, CRichEditCtrlEx)
    ON_WM_RBUTTONDOWN()
    ON_WM_CHAR()
    ON_COMMAND(eRichEditUndo, OnEditUndo)
    ON_COMMAND(eRichEditCut, OnEditCut)
    ON_COMMAND(eRichEditCopy, OnEditCopy)
    ON_COMMAND(eRichEditPaste, OnEditPasteCommand)
    ON_COMMAND(eRichEditClear, OnEditClear)
    ON_COMMAND(eRichEditSelectAll, OnEditSelectAll)
    ON_COMMAND(eRichEditFont, OnEditFont)
END_MESSAGE_MAP()

CSendEdit::CSendEdit() = default;

CSendEdit::~CSendEdit() = default;

BOOL CSendEdit::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->hwnd == m_hWnd && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
        // SendMessage returns only after the receiver has handled the message, so the receiver can
        // read the text while the key is still held back here. In the other cases Return falls
        // through to the base class.
        if (m_eSendMsgMode == eSendMode_Enter || (m_eSendMsgMode == eSendMode_CtrlEnter && ctrl)) {
            if (m_hNotifyWnd)
                ::SendMessageW(m_hNotifyWnd, m_uNotifyMsg, 0, 0);
            // Handled either way, so the key never breaks the line.
            return TRUE;
        }
    }
    return CRichEditCtrlEx::PreTranslateMessage(msg);
}

void CSendEdit::OnChar(UINT ch, UINT, UINT)
{
    if (ch == L'\t')
        return;
    // Ctrl+A arrives as character 1 and passes without the length check, so it works in a full
    // field too.
    if (::GetKeyState(VK_CONTROL) < 0 && ch == 1) {
        Default();
        return;
    }
    // A backspace never lengthens the text, so it is not held back at the limit: a full field
    // must still be able to shrink.
    if (ch == L'\b') {
        Default();
        return;
    }
    CString text;
    GetText(text);
    const long limit = long(SendMessage(EM_GETLIMITTEXT, 0, 0));
    // With a limit of 10, a character typed at length 9 still goes in. At length 10 the next one
    // never reaches the control, and the text is set to its first 10 characters.
    if (text.GetLength() < limit) {
        Default();
        return;
    }
    SetText(text.Left(int(limit)));
}

void CSendEdit::OnRButtonDown(UINT flags, CPoint point)
{
    varnex_richedit::RunEditMenu(*this, {MenuEntry{eRichEditUndo, L"撤消"}, MenuEntry{0, nullptr},
                                         MenuEntry{eRichEditCut, L"剪切"}, MenuEntry{eRichEditCopy, L"复制"},
                                         MenuEntry{eRichEditPaste, L"粘帖"}, MenuEntry{eRichEditClear, L"清除"},
                                         MenuEntry{0, nullptr}, MenuEntry{eRichEditSelectAll, L"全选"}});
    // The window may be gone once the menu returns, so the base handler runs only while the handle
    // is still valid.
    if (::IsWindow(m_hWnd))
        CRichEditCtrlEx::OnRButtonDown(flags, point);
}

void CSendEdit::OnEditUndo()
{
    SendMessage(EM_UNDO, 0, 0);
}

void CSendEdit::OnEditCut()
{
    SendMessage(WM_CUT, 0, 0);
}

void CSendEdit::OnEditPasteCommand()
{
    SendMessage(WM_PASTE, 0, 0);
    // A character 0 runs the text-limit rule over what the paste brought.
    PostMessage(WM_CHAR, 0, 0);
}

void CSendEdit::OnEditPaste()
{
    const long limit = GetLimitText();
    CString text;
    GetText(text);
    if (text.GetLength() > limit - 1)
        SetText(text.Left(int(std::max(limit - 1, 0L))));
}

int CSendEdit::GetEmotionIndex(DWORD id) const
{
    const INSERTIMGINFO* info = FindInsertItemNodeByIndex(id);
    // 0 is also a valid emoticon index, so a caller cannot tell a missing record from emoticon 0
    // by the result.
    if (!info || info->eType != eQWImageType_Emotion)
        return 0;
    return int(std::min<DWORD>(info->dwUserData, DWORD(m_nEmotionCount)));
}

INSERTIMGINFO* CSendEdit::GetSendText(CString& out)
{
    CString window;
    GetWindowText(window);
    const std::wstring text(static_cast<LPCWSTR>(window));
    // The interface comes with a reference of its own, so each way out below has to release it.
    IRichEditOle* ole = GetIRichEditOle();
    const LONG count = ole ? ole->GetObjectCount() : 0;
    if (count <= 0) {
        if (ole)
            ole->Release();
        out = window;
        return nullptr;
    }
    // Object positions count one character per line break while the window text holds
    // "\r\n", and each object stands in the text as one character of its own.
    std::wstring sent;
    size_t from = 0;
    for (LONG i = 0; i < count; ++i) {
        REOBJECT object;
        if (FAILED(ole->GetObject(i, &object, REO_GETOBJ_NO_INTERFACES)))
            continue;
        // Moves the object's position on by one for each "\r" before it. In "a\r\nb" followed by a
        // picture the object reports 3; the "\r" at 1 makes that 4, which is the picture's place
        // in the window text. The bound grows with the position, so a break reached only through
        // the shift counts as well.
        size_t at = size_t(std::max<LONG>(object.cp, 0));
        for (size_t k = 0; k < at && k < text.size(); ++k)
            if (text[k] == L'\r')
                ++at;
        at = std::clamp(at, from, text.size());
        sent.append(text, from, at - from);
        if (INSERTIMGINFO* info = FindInsertItemNodeByIndex(object.dwUser)) {
            if (info->eType == eQWImageType_Emotion) {
                // With an emoticon count of 20, a record holding 30 sends code 20.
                const DWORD index = std::min<DWORD>(info->dwUserData, DWORD(m_nEmotionCount));
                // An index beyond the code table has no code to send.
                if (index < DWORD(kEmotionCodeCount))
                    sent += EmotionArrow[index];
            } else if (info->eType == eQWImageType_Bmp || info->eType == eQWImageType_Jpg) {
                // The first BMP or JPG ends the walk, and the text gathered so far is dropped. The
                // record returned still belongs to the control: the caller must not free it, nor
                // use it after the records are released.
                ole->Release();
                out = info->pszName ? info->pszName : L"";
                return info;
            }
        }
        // Steps over the object's own character, also when it has no record or is of another type;
        // such an object leaves nothing in the message.
        from = at + 1;
    }
    ole->Release();
    if (from < text.size())
        sent.append(text, from, std::wstring::npos);
    out = sent.c_str();
    return nullptr;
}
