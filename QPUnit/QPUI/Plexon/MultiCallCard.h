// The member card's records and rules, apart from its window: the phone records and list,
// the owner's member data, the notice packet, and the card model (work mode, texts, the
// layout of its parts per mode, and what the caption, dial and number edit do), so the
// multi-party page's logic can be tested without painting.
#pragma once

#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"

#include <functional>
#include <map>
#include <vector>

struct IUnknown;

// An owned list of the member's phone records (tagPhoneInfo, one number in parts); adding
// copies the caller's record.
class VL_EXPORT CPhonePtrList {
public:
    CPhonePtrList() = default;
    ~CPhonePtrList() { RemoveAllPhone(); }
    CPhonePtrList(const CPhonePtrList&) = delete;
    CPhonePtrList& operator=(const CPhonePtrList&) = delete;

    void AddPhone(const tagPhoneInfo& phone) { m_list.push_back(new tagPhoneInfo(phone)); }
    // Emptied from the tail, each record freed.
    void RemoveAllPhone();
    void Reset() { RemoveAllPhone(); }
    int GetCount() const { return int(m_list.size()); }
    tagPhoneInfo* GetAt(int n) const { return n >= 0 && n < GetCount() ? m_list[size_t(n)] : nullptr; }

private:
    std::vector<tagPhoneInfo*> m_list;
};

// The owner's record of the member, read and written by reference.
struct VL_EXPORT tagMCItemData {
    int32_t nMemberId = -1;
    int32_t nSessionId = -1;
    int32_t nOrgId = 0;
    int32_t nContactType = 2;  // 0: a stranger, a number without a contact
    int32_t nCallerKind = 1;
    int32_t nHeadPicture = 2;
    void* hTreeItem = nullptr;
    uint32_t nWhatTree = 0;
    IUnknown* pContact = nullptr;  // one reference held
};

// The packet of WM_MCITEM_NOTIFY, valid only during the sent call.
struct VL_EXPORT tagMCItemNotify {
    HWND hCard = nullptr;
    uint32_t nCode = 0;
    wchar_t szNumber[64] = {};
};

// Codes of WM_MCITEM_NOTIFY (wParam).
enum MCItemCode : UINT {
    MCN_CLOSE = 0,
    MCN_NUMBER = 1,
    MCN_DIAL = 2,
    MCN_HANGUP = 3,
    MCN_ADD_CONTACT = 4,
    MCN_CHANGE_NUMBER = 5,
    MCN_TALK_CONTROL = 6,
    MCN_RIGHT_CLICK = 1053,
};

// Tool ids of the card's tip control.
enum MCItemTool { MCT_ADMIN = 1, MCT_CAPTION = 2, MCT_DIAL = 3, MCT_HANGUP = 4, MCT_TALK = 5, MCT_ADD = 6, MCT_CLOSE = 7 };

// Where the parts of a card go and which of them show.
struct VL_EXPORT CMCItemLayout {
    CRect inner, tip, add, close, admin, edit, caption, dial, hangup, talk;
    BOOL closeShown = FALSE, editShown = FALSE, captionShown = TRUE, dialShown = FALSE, hangupShown = FALSE,
         talkShown = FALSE;
    // Tools present after the layout, by id, with their texts; ids absent are removed.
    std::map<int, CString> tools;
    BOOL captionCleared = FALSE;  // the caption's text emptied (number entry)
};

// A card's work mode: empty, a number being typed, idle with a party, connecting, connected.
enum MCCardMode : UINT { kMCEmpty = 0, kMCTyping = 1, kMCIdle = 2, kMCConnecting = 3, kMCConnected = 4 };

class VL_EXPORT CVLMultiCallCardModel {
public:
    static constexpr int kNumberChars = 63;

    // What the caption click asks of the window.
    enum CaptionAction { CaptionNothing, CaptionNotified, CaptionOpensEdit };

    CVLMultiCallCardModel() = default;
    ~CVLMultiCallCardModel();
    CVLMultiCallCardModel(const CVLMultiCallCardModel&) = delete;
    CVLMultiCallCardModel& operator=(const CVLMultiCallCardModel&) = delete;

    // Sends a notice with the card's number (the window sends it to the parent).
    std::function<void(UINT code)> notify;

    // --- state ---
    UINT m_nMode = kMCEmpty;
    BOOL m_bAdmin = FALSE;
    BOOL m_bHover = FALSE;
    BOOL m_bAddContact = FALSE;
    int m_nAllowSpeak = 1;
    int m_nTalkRow = 0;
    BOOL m_bTipShown = FALSE;
    CString m_strTip;
    COLORREF m_crTip = RGB(200, 55, 55);
    CString m_strName;
    CString m_strNumber;
    CString m_strCaption;  // the caption button's own text
    int m_nDefaultPhone = 0;
    CPhonePtrList m_phones;
    tagMCItemData m_data;
    int m_nFirstRun = 1;
    // Set by the rules: a relayout is asked for through the window's own queue.
    BOOL m_bSizePosted = FALSE;

    // The caption's shown text: the name, else the number, else "未命名".
    CString CaptionText() const;
    CMCItemLayout Layout(const CRect& client) const;
    int GetDefaultPhoneIndex() const;
    // 1 selects the muted row, 0 the speaking row; other values do nothing. True on a change.
    BOOL SetConfMode(int mode);
    void SetAllowSpeak(int allow);
    void SetTipText(const CString& text);

    // --- the rules ---
    void Reset();
    // The number edit lost the focus with `text`.
    void EditFocusLost(const CString& text);
    void EditEnter();
    // The number edit's text changed; returns whether the dial button shows.
    BOOL EditChanged(const CString& text);
    // The caption was clicked; `editText` is what the edit is to hold when it opens.
    CaptionAction CaptionClick(CString& editText, BOOL& dialShown);
    // The dial button was pressed with the edit's text.
    void Dial(const CString& editText);

    static BOOL IsNumberText(const CString& text);

private:
    void Send(UINT code);
    void ReleaseContact();
};
