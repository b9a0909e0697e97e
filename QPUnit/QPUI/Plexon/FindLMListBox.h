// The search result list of the call windows: one 25-pixel row per contact found, sorted by
// its text, with a head picture and, on the current row, a message and a call button. Clicks,
// keys and menu choices become WM_FINDLMLIST_NOTIFY notices to one notify window: call,
// message, row chosen, hover, detail, phones wanted. CSpDisplyFindLMListBox is the transfer
// chooser's variant: rows of the current organisation only, no menu, Enter only chooses.
//
// The skin library has a list of the same name for the main window's search; these live in
// namespace plexon so that both can be used in one program.
#pragma once

#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <list>
#include <memory>
#include <vector>

class CMenuEx;
class CToolTipCtrolEx;
struct IDispatch;

namespace plexon {

// wParam (row << 16) | code (code 3: 0x10003); lParam the code's record.
constexpr UINT WM_FINDLMLIST_NOTIFY = 0x60A;

enum : WORD {
    eFindLMCall = 0,     // posted, a new tagCallRequest; the receiver frees it
    eFindLMMessage = 1,  // posted, a new tagFindLMMessageRequest; the receiver frees it
    eFindLMChosen = 2,   // posted, a new tagFindLMChosen (null when memory is short); the receiver frees it
    eFindLMHover = 3,    // posted, the list's own tagFindLMHover
    eFindLMDetail = 5,   // posted, the list's own tagFindLMDetail
    eFindLMPhones = 8,   // sent, the list's own tagFindLMPhonesWanted; answer with SetItemPhoneList
};

// Menu commands.
constexpr UINT ID_FINDLM_SM_FIRST = 33970, ID_FINDLM_SM_LAST = 33980;
constexpr UINT ID_FINDLM_CALL_FIRST = 33981, ID_FINDLM_CALL_LAST = 33990;
constexpr UINT ID_FINDLM_DETAIL = 33992;

using CPhoneInfoList = std::list<tagPhoneInfoNode>;

// Row flags.
constexpr DWORD kRowAdded = 1, kRowHover = 2, kRowHighlight = 4;

// One row, owned by the list; its contact object is held with a reference of its own.
struct VL_EXPORT tagDFLMLBItemData {
    tagDFLMLBItemData() = default;
    ~tagDFLMLBItemData();
    tagDFLMLBItemData(const tagDFLMLBItemData&) = delete;
    tagDFLMLBItemData& operator=(const tagDFLMLBItemData&) = delete;
    void SetContact(IDispatch* contact);

    DWORD dwFlags = kRowAdded;
    LONG nContactType = 3;
    LONG lOrgId = -1;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    IDispatch* pContact = nullptr;
    int nSex = -1;
    CRect rcPicture;
    CString strText;
    CString strSecondText;
    BOOL bPhonesLoaded = FALSE;
    CPhoneInfoList Phones;
    BOOL bHasMobile = FALSE;
    CRect rcSMButton;
    int nSMState = 0; // 0 normal, 1 hover, 2 pressed
    BOOL bPhonesPresent = FALSE;
    CRect rcCallButton;
    int nCallState = 0;
};

struct tagFindLMMessageRequest {
    LONG lOrgId = -1;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    tagPhoneInfoNode Phone;
    LONG nReserved = 0;
};

// The chosen contact. It holds a reference of its own to the contact while it is posted;
// deleting the record releases it.
struct VL_EXPORT tagFindLMChosen {
    tagFindLMChosen() = default;
    ~tagFindLMChosen();
    tagFindLMChosen(const tagFindLMChosen&) = delete;
    tagFindLMChosen& operator=(const tagFindLMChosen&) = delete;

    LONG nKind = 4;
    LONG lOrgId = 0;
    LONG lContactId = 0;
    CString strText;       // the row's second text
    CString strSecondText; // the row's text
    IDispatch* pContact = nullptr;
};

struct tagFindLMHover {
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    LONG x = 0, y = 0; // the row's top-left, screen coordinates
};

struct tagFindLMDetail {
    LONG nReserved = 0;
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    IDispatch* pContact = nullptr;
};

struct tagFindLMPhonesWanted {
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    IDispatch* pContact = nullptr;
};

// One entry of the list's menus.
struct FindLMMenuEntry {
    std::wstring text; // empty for the separator
    UINT id = 0;
    bool operator==(const FindLMMenuEntry&) const = default;
};
// The menus of a row, numbering the phones they offer (the ids are stored in the phones):
// kind 0 messages (mobile numbers, at most 11), 1 calls (repeated numbers left out, at most
// 10), 2 the right-button menu (calls without extensions while the organisation id is 0,
// a separator when the row has phones, then "查看资料").
VL_EXPORT std::vector<FindLMMenuEntry> BuildRowMenu(tagDFLMLBItemData& row, int kind, LONG curOrgId);

class VL_EXPORT CDisplyFindLMListBox : public CListBox {
    DECLARE_DYNAMIC(CDisplyFindLMListBox)
public:
    static constexpr int kRowHeight = 25;

    CDisplyFindLMListBox();
    ~CDisplyFindLMListBox() override;

    virtual int AddItem(long orgId, long groupId, long contactId, int sex, const CString& text,
                        const CString& secondText, IDispatch* contact, const CPhoneInfoList& phones, DWORD flags);
    int InsertItem(int index, long orgId, long groupId, long contactId, int sex, const CString& text,
                   const CPhoneInfoList& phones, DWORD flags);
    // A ready record, the list's from then on (freed here when the list refuses it).
    int AddItem(tagDFLMLBItemData* record);
    int InsertItem(int index, tagDFLMLBItemData* record);
    void ResetContentEx();
    void DelItem(long orgId, long groupId, long contactId);
    void SetItemPhoneList(int row, const CPhoneInfoList& phones);
    void NextItem();
    void PreItem();
    virtual void EnterKeySendMsg(const tagPhoneInfoNode* phone);
    tagDFLMLBItemData* GetItemDataWhereEnterKey() const;
    int IsMenuPopup() const;
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    HWND GetNotifyWnd() const { return m_hNotify; }
    void SetCurOrgID(long orgId) { m_lCurOrgId = orgId; }
    long GetCurOrgID() const { return m_lCurOrgId; }
    void SetEnableAllPic(BOOL on) { m_bPictures = on; }
    void SetEnableMenuWhereRightButtonDown(BOOL off) { m_bMenuOff = off; }
    static CSize GetImageSize(const CImageList& list);
    static BOOL CmpListPhone(const tagPhoneInfoNode& a, const tagPhoneInfoNode& b);

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    tagDFLMLBItemData* GetRow(int row) const;
    CMenuEx* GetOpenMenu() const { return m_pMenu.get(); }
    const std::vector<FindLMMenuEntry>& GetMenuEntries() const { return m_menuEntries; }
    CToolTipCtrolEx& GetToolTip() { return *m_pTip; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnNcPaint();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnMenuExNotify(WPARAM wParam, LPARAM lParam);
    void OnSMCommand(UINT id);
    void OnCallCommand(UINT id);
    void OnDetailCommand();
    DECLARE_MESSAGE_MAP()

protected:
    int HitRow(CPoint point);
    int DrawRow(CDC* dc, int row, const CRect& client);
    void RepaintRow(int row);
    void ClearButtons(tagDFLMLBItemData* record);
    void AskPhones(int row);
    void PostChosen(int row);
    void PostCall(int row, const tagPhoneInfoNode* phone);
    void PostMessageRequest(int row, const tagPhoneInfoNode& phone);
    void OnSMessageButtonClicked(int row, bool fromEnter);
    void OnMakePhoneButtonClicked(int row);
    void OpenMenu(int row, int kind, CPoint screen);
    // The row under the cursor as on a double click: the chosen notice unless the row has a
    // mobile number; the short-message state it leaves.
    int ChooseAt(int row);
    void MoveHighlight(int row);
    int AddRecord(int index, tagDFLMLBItemData* record);

    HWND m_hNotify = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    int m_nRowHeight = 40;
    int m_nButtonRow = -1;
    int m_nMenuRow = -1;
    BOOL m_bHand = FALSE;
    BOOL m_bEnter = FALSE;
    BOOL m_bMenuOff = FALSE;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    std::unique_ptr<CToolTipCtrolEx> m_pTip;
    HWND m_hMenuWnd = nullptr;
    CImageList m_heads, m_callImages, m_smImages;
    std::unique_ptr<CMenuEx> m_pMenu;
    std::vector<FindLMMenuEntry> m_menuEntries;
    long m_lCurOrgId = 0;
    BOOL m_bPictures = TRUE;
    tagFindLMHover m_hover;
    tagFindLMDetail m_detail;
    tagFindLMPhonesWanted m_wanted;
};

class VL_EXPORT CSpDisplyFindLMListBox : public CDisplyFindLMListBox {
    DECLARE_DYNAMIC(CSpDisplyFindLMListBox)
public:
    int AddItem(long orgId, long groupId, long contactId, int sex, const CString& text, const CString& secondText,
                IDispatch* contact, const CPhoneInfoList& phones, DWORD flags) override;
    using CDisplyFindLMListBox::AddItem;
    void EnterKeySendMsg(const tagPhoneInfoNode* phone) override;

protected:
    void OnRButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

} // namespace plexon
