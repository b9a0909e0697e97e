/*
 * Keeps one member card's state and decides, without a window, what user input does to it. The
 * window passes in clicks and edit text; the rules move m_nMode between empty, typing and idle,
 * store the number and report through notify, which runs synchronously. The connecting and
 * connected modes are not entered by these rules but set from outside. Rules that need parts moved
 * set m_bSizePosted, and the window then asks Layout for positions, visibility and tip texts,
 * which follow from the mode and the flags.
 */
#include "MultiCallCard.h"

#include "VLContactApp_i.h"
#include "com/unknown.h"

void CPhonePtrList::RemoveAllPhone()
{
    while (!m_list.empty()) {
        delete m_list.back();
        m_list.pop_back();
    }
}

CVLMultiCallCardModel::~CVLMultiCallCardModel()
{
    ReleaseContact();
}

void CVLMultiCallCardModel::ReleaseContact()
{
    if (m_data.pContact) {
        m_data.pContact->Release();
        // Cleared so that a later Reset or the destructor does not release the same reference
        // twice.
        m_data.pContact = nullptr;
    }
}

void CVLMultiCallCardModel::Send(UINT code)
{
    if (notify)
        notify(code);
}

CString CVLMultiCallCardModel::CaptionText() const
{
    if (!m_strName.IsEmpty())
        return m_strName;
    if (!m_strNumber.IsEmpty())
        return m_strNumber;
    return L"未命名";
}

BOOL CVLMultiCallCardModel::IsNumberText(const CString& text)
{
    // Empty text passes, since no character fails, so callers that need a number test for
    // emptiness themselves. For example "+1 23-4" passes and "12a" does not.
    for (int i = 0; i < text.GetLength(); ++i)
        if (!wcschr(L"0123456789+- ", text[i]))
            return FALSE;
    return TRUE;
}

int CVLMultiCallCardModel::GetDefaultPhoneIndex() const
{
    // An index past the list falls back to the first phone: with two phones, 3 gives 0. An empty
    // list gives -1.
    if (m_nDefaultPhone >= 0 && m_nDefaultPhone < m_phones.GetCount())
        return m_nDefaultPhone;
    return m_phones.GetCount() == 0 ? -1 : 0;
}

BOOL CVLMultiCallCardModel::SetConfMode(int mode)
{
    if (mode != 0 && mode != 1)
        return FALSE;
    const BOOL changed = m_nTalkRow != mode;
    m_nTalkRow = mode;
    return changed;
}

void CVLMultiCallCardModel::SetAllowSpeak(int allow)
{
    m_nAllowSpeak = allow;
    m_nTalkRow = allow ? 0 : 1;
}

void CVLMultiCallCardModel::SetTipText(const CString& text)
{
    m_strTip = text;
    m_bTipShown = TRUE;
}

void CVLMultiCallCardModel::Reset()
{
    m_nMode = kMCEmpty;
    m_bTipShown = FALSE;
    m_strTip.Empty();
    m_strNumber.Empty();
    m_strName.Empty();
    // The contact type and the other fields of m_data keep their values; EditChanged looks at the
    // type only together with pContact, which is cleared below.
    m_data.nMemberId = -1;
    m_data.nSessionId = -1;
    m_bAdmin = FALSE;
    m_bAddContact = FALSE;
    SetAllowSpeak(1);
    m_nFirstRun = 1;
    m_nDefaultPhone = 0;
    m_phones.RemoveAllPhone();
    m_bSizePosted = TRUE;
    ReleaseContact();
}

void CVLMultiCallCardModel::EditFocusLost(const CString& text)
{
    // Leaving the edit empty clears the card without a notice to the owner.
    if (text.IsEmpty()) {
        Reset();
        return;
    }
    m_strNumber = text;
    m_strCaption = text;
    // Only an empty or typing card becomes idle; one that is connecting or connected keeps its
    // mode.
    if (m_nMode < kMCIdle) {
        m_nMode = kMCIdle;
        m_bSizePosted = TRUE;
    }
    Send(MCN_NUMBER);
}

void CVLMultiCallCardModel::EditEnter()
{
    if (m_nMode < kMCIdle) {
        m_nMode = kMCIdle;
        m_bSizePosted = TRUE;
    }
}

BOOL CVLMultiCallCardModel::EditChanged(const CString& text)
{
    if (text.IsEmpty()) {
        if (m_data.pContact) {
            Send(MCN_CLOSE);
            Reset();
        }
        return FALSE;
    }
    if (IsNumberText(text)) {
        // A changed number means a different stranger, so the old member is closed: with 123
        // stored, typing 1234 sends MCN_CLOSE. The notice goes out before Reset, while the member
        // data is still there. A contact of another type stays as long as the text is numeric.
        if (text != m_strNumber && m_data.nContactType == eContactType_Stranger && m_data.pContact) {
            Send(MCN_CLOSE);
            Reset();
        }
        return TRUE;
    }
    if (m_data.pContact) {
        Send(MCN_CLOSE);
        Reset();
    }
    return FALSE;
}

CVLMultiCallCardModel::CaptionAction CVLMultiCallCardModel::CaptionClick(CString& editText, BOOL& dialShown)
{
    if (m_nMode == kMCEmpty) {
        editText.Empty();
    } else if (m_nMode == kMCIdle) {
        if (!m_strName.IsEmpty()) {
            Send(MCN_CHANGE_NUMBER);
            return CaptionNotified;
        }
        editText = m_strNumber;
    } else {
        return CaptionNothing;
    }
    // Must be worked out before the mode becomes typing, or it would come out FALSE for an idle
    // card too.
    dialShown = m_nMode == kMCIdle ? !m_strNumber.IsEmpty() : FALSE;
    m_nMode = kMCTyping;
    m_bSizePosted = TRUE;
    return CaptionOpensEdit;
}

void CVLMultiCallCardModel::Dial(const CString& editText)
{
    // Typed text is checked and stored first, so MCN_NUMBER precedes MCN_DIAL; a failed check
    // sends nothing and leaves the card in typing mode. In other modes editText is ignored and the
    // stored number stands.
    if (m_nMode == kMCTyping) {
        if (editText.IsEmpty() || !IsNumberText(editText)) {
            SetTipText(editText.IsEmpty() ? L"请输入电话号码" : L"号码输入不正确");
            m_crTip = RGB(255, 0, 0);
            return;
        }
        m_strNumber = editText;
        m_strCaption = editText;
        Send(MCN_NUMBER);
    }
    Send(MCN_DIAL);
}

CMCItemLayout CVLMultiCallCardModel::Layout(const CRect& c) const
{
    CMCItemLayout l;
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    l.inner.SetRect(L + 8, T + 8, R - 7, T + 78);
    l.tip.SetRect(l.inner.left, l.inner.bottom - 20, l.inner.right, l.inner.bottom);
    l.add.SetRect(l.inner.left + 4, l.inner.top + 3, l.inner.left + 26, l.inner.top + 19);
    if (m_bAddContact)
        l.tools[MCT_ADD] = L"添加联系人";
    l.close.SetRect(l.inner.right - 12, l.inner.top + 5, l.inner.right - 5, l.inner.top + 12);
    l.closeShown = m_bHover && m_nMode == kMCIdle && !m_bAdmin;
    if (l.closeShown)
        l.tools[MCT_CLOSE] = L"关闭";
    const int row = l.inner.bottom + 4;
    if (m_bAdmin) {
        l.admin.SetRect(L + 8, row, L + 28, l.inner.bottom + 24);
        l.tools[MCT_ADMIN] = L"管理员";
    }
    // For a client area 130 wide and 110 high, row is 82, right spans x 100 to 123 and second
    // spans 77 to 100, so the two buttons sit side by side.
    const CRect right(R - 30, row, R - 7, l.inner.bottom + 22);
    const CRect second(R - 53, row, R - 30, l.inner.bottom + 22);
    // Parts left as they were by a mode keep their default place here: nowhere, not shown.
    l.captionShown = TRUE;
    if (m_bAdmin) {
        switch (m_nMode) {
        case kMCEmpty:
            break;
        case kMCTyping:
            break;
        case kMCIdle:
            l.caption.SetRect(l.admin.right, row, R - 23, B - 4);
            break;
        default:  // 3 and 4
            l.caption.SetRect(l.admin.right, row, R - 23, B - 4);
            l.hangup = right;
            l.hangupShown = TRUE;
            l.tools[MCT_HANGUP] = L"挂断接听话机";
            break;
        }
        return l;
    }
    switch (m_nMode) {
    case kMCEmpty:
        l.caption.SetRect(L + 8, row, R - 7, B - 4);
        l.tools[MCT_CAPTION] = L"号码输入";
        break;
    case kMCTyping:
        l.edit.SetRect(L + 8, row, R - 30, B - 4);
        l.editShown = TRUE;
        l.captionShown = FALSE;
        l.captionCleared = TRUE;
        l.dial = right;
        // The window does not apply this flag while typing; there the text in the edit decides
        // whether the dial button shows.
        l.dialShown = TRUE;
        l.tools[MCT_DIAL] = L"发起呼叫";
        break;
    case kMCIdle:
        l.dial = right;
        l.dialShown = TRUE;
        l.tools[MCT_DIAL] = L"发起呼叫";
        l.caption.SetRect(L + 8, row, R - 30, B - 4);
        l.tools[MCT_CAPTION] = L"更改呼叫号码";
        break;
    case kMCConnecting:
        l.caption.SetRect(L + 8, row, R - 30, B - 4);
        l.tools[MCT_CAPTION] = L"参会方";
        l.hangup = right;
        l.hangupShown = TRUE;
        l.tools[MCT_HANGUP] = L"挂断通话";
        break;
    case kMCConnected:
        l.hangup = second;
        l.hangupShown = TRUE;
        l.tools[MCT_HANGUP] = L"挂断通话";
        l.talk = right;
        l.talkShown = TRUE;
        l.tools[MCT_TALK] = m_nTalkRow == 0 ? L"会议禁言" : L"会议发言";
        l.caption.SetRect(L + 8, row, R - 53, B - 4);
        l.tools[MCT_CAPTION] = L"参会方";
        break;
    default:
        break;
    }
    return l;
}
