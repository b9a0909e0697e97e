// The call-record list of the call log and the call history: one 40-pixel row per
// communication record (calls made, received and missed, short messages sent and received,
// multi-party calls) with a kind icon, the contact or number, the time and the duration,
// and small add-contact, message and call buttons. The list talks to no service: every
// action on a row is a WM_TXRECORDLIST_NOTIFY to its notify window, with a new record that
// the receiver deletes (code 8 excepted).
#pragma once

#include "ButtonStates.h"
#include "DataBase_i.h"
#include "SkinResourceManager.h"
#include "ToolTipEx.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

struct IContact;
class CMenuEx;

// wParam MAKELONG(code, row) (code 1: MAKELONG(1, hover kind)); lParam the code's record.
constexpr UINT WM_TXRECORDLIST_NOTIFY = 0x805;

enum eTXRecordListNotify {
    eTXNotify_Call = 0,          // tagCallRequest
    eTXNotify_Hover = 1,         // tagTXHoverInfo; high word 1 over a row's text or icon, 2 over nothing
    eTXNotify_AddLinkMan = 2,    // tagTXAddLinkMan
    eTXNotify_SendSM = 4,        // tagTXSendSM
    eTXNotify_Delete = 5,        // tagTXDeleteRecord
    eTXNotify_Details = 6,       // tagTXContactRequest, kind 0
    eTXNotify_Modify = 7,        // tagTXContactRequest, kind 1
    eTXNotify_Memo = 8,          // a new copy of the row's tagTXRecordLBIData, without its contact
    eTXNotify_SendMail = 9,      // tagTXSendMail
    eTXNotify_CallHistory = 10,  // tagTXCallHistory
    eTXNotify_GroupSM = 11,      // tagTXGroupRequest
    eTXNotify_GroupCall = 12,    // tagTXGroupCallRequest
};
constexpr WORD kTXHoverOnRow = 1;
constexpr WORD kTXHoverOff = 2;

// Commands of the row menus.
constexpr UINT ID_TXLIST_CALL = 33960, ID_TXLIST_SENDSM = 33961, ID_TXLIST_DELETE = 33962,
               ID_TXLIST_ADDLINKMAN = 33963, ID_TXLIST_DETAILS = 33964, ID_TXLIST_MODIFY = 33965,
               ID_TXLIST_SENDMAIL = 33966, ID_TXLIST_HISTORY = 33967, ID_TXLIST_GROUPSM = 33968,
               ID_TXLIST_GROUPCALL = 33969, ID_TXLIST_MEMO = 32843;


// 1 call-only (no add-contact or message buttons, no hover notices, a call-only menu), 2 full.
enum eTXFromShow { eTXFromShow_OnlyCall = 1, eTXFromShow_All = 2 };

// A record as its producer hands it in; read by InsertItem and not kept. The producer's own
// further fields are not read here.
struct tagTXLogDetail {
    LONG nLocalSequence = 0;
    LONG nCommType = 0;  // emCommType
    LONG lOrgId = 0;
    LONG lContactId = 0;  // 0 or less: the number belongs to no contact
    LONG nContactType = 0;  // emLinkmanType
    CString strName;
    LONG lExtra[4] = {0, 0, 0, 0};  // the first goes into the call-history request
    LONG nPhoneType = 0;  // 6: shown as typed, not analysed
    IContact* pContact = nullptr;  // one reference, handed to the row
    CString strPhone;
    LONGLONG llGroupId = 0;  // the party group of a multi-party record
    CString strMultiTitle;
    ULONG ulDuration = 0;  // seconds
    SYSTEMTIME stTime{};   // start of the call, time of the message
};

// One row: the list's item data, owned by the list.
struct VL_EXPORT tagTXRecordLBIData {
    tagTXRecordLBIData() = default;
    ~tagTXRecordLBIData();
    tagTXRecordLBIData(const tagTXRecordLBIData&) = delete;
    tagTXRecordLBIData& operator=(const tagTXRecordLBIData&) = delete;

    struct Button {
        BOOL bShow = FALSE;
        CRect rc;
        int nState = eBtnNormal;  // eBtnNormal, eBtnHover or eBtnPressed
    };

    LONG nLocalSequence = 0;
    CString strSerial;  // InsertItem leaves it empty
    LONGLONG llGroupId = 0;
    LONG nCommType = 0;
    int nIconIndex = 0;
    CRect rcIcon;
    Button AddLinkMan;
    Button SendSM;
    Button Call;
    DWORD dwState = 1;  // bits: 1 normal, 2 hovered, 4 selected
    LONG lOrgId = 0;
    LONG lContactId = 0;
    LONG nContactType = 0;
    LONG nSex = 2;
    LONG lExtra[4] = {0, 0, 0, 0};
    IContact* pContact = nullptr;
    CString strName;
    CRect rcText;
    tagPhoneInfoNode Phone;
    SYSTEMTIME stTime{};
    ULONG ulDuration = 0;
};

// Notification records, each new and the receiver's to delete.
struct tagTXHoverInfo {
    LONG lOrgId = -1;
    LONG nSpare = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    LONG x = 0;  // the row's left and top edge, screen coordinates
    LONG y = 0;
};

struct tagTXAddLinkMan {
    LONG nKind = 1;
    LONG lOrgId = 0;
    LONG nSpare1 = 0;
    CString strSerial;
    LONG nLocalSequence = 0;
    LONG nSpare2 = 0;
    tagPhoneInfoNode Phone;
    LONG bStranger = 0;
    // Strangers only; otherwise -1, 0 and empty.
    LONG lStrangerOrgId = -1;
    LONG lStrangerContactId = 0;
    CString strDescription;
};

struct tagTXSendSM {
    LONG lOrgId = 0;
    LONG nSpare1 = 0;
    LONG lContactId = 0;
    LONG nContactType = 0;
    tagPhoneInfoNode Phone;
    LONG nSpare2 = 0;
};

struct tagTXDeleteRecord {
    LONG lOrgId = 0;
    LONG lContactId = 0;
    LONG nContactType = 0;
    CString strSerial;
    LONG nLocalSequence = 0;
    LONG nCommType = 0;
    tagPhoneInfoNode Phone;
    LONGLONG llGroupId = 0;
    LONG nSpare = 0;
};

struct tagTXContactRequest {
    LONG nKind = 0;  // 0 view, 1 modify
    LONG lOrgId = 0;
    LONG nSpare1 = 0;
    LONG lContactId = 0;
    LONG nSpare2 = 0;
};

// The contact object carries one reference for the receiver, released when it deletes the
// record.
struct VL_EXPORT tagTXSendMail {
    tagTXSendMail() = default;
    ~tagTXSendMail();
    tagTXSendMail(const tagTXSendMail&) = delete;
    tagTXSendMail& operator=(const tagTXSendMail&) = delete;

    LONG nSpare1 = 0;
    LONG lOrgId = 0;
    LONG nSpare2 = 0;
    LONG nSpare3 = 0;
    LONGLONG llGroupId = 0;  // multi-party rows only
    LONG lContactId = 0;
    IContact* pContact = nullptr;  // other rows only
};

struct tagTXCallHistory {
    LONG nSpare1 = 0;
    LONG lOrgId = 0;
    LONG nSpare2 = 0;
    LONG lContactId = 0;
    LONGLONG llGroupId = 0;
    CString strName;
    CString strShowPhone;
    LONG nHistoryKind = 1;  // 2 for multi-party rows
    LONG nContactType = 0;
    LONG nSpare3 = 0;
    LONG lExtra0 = 0;
};

struct tagTXGroupRequest {
    LONG nSpare1 = 0;
    LONG lOrgId = 0;
    LONG nSpare2 = 0;
    LONG lContactId = 0;
    LONGLONG llGroupId = 0;
};

struct tagTXGroupCallRequest : tagTXGroupRequest {
    LONG nSpare3 = 0;
    LONG nSpare4 = 0;
};

// Frees what a WM_TXRECORDLIST_NOTIFY carries, by its code. Every notice's record is the
// receiver's, also the memo notice's copy of its row: the row may go before the notice arrives.
VL_EXPORT void FreeTXRecordNotice(WPARAM wParam, LPARAM lParam);

class VL_EXPORT CTXRecordList : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CTXRecordList)
public:
    static constexpr int kRowHeight = 40;

    CTXRecordList();
    ~CTXRecordList() override;

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    // Before rows are inserted: a row's buttons are decided when it is inserted.
    void SetFromShow(eTXFromShow mode) { m_eFromShow = mode; }
    eTXFromShow GetFromShow() const { return m_eFromShow; }
    void EnableDealWithLMOPeration(int enable) { m_bDealWithLM = enable; }
    void EnableDialPhoneOPeration(int enable) { m_bDialPhone = enable; }
    int GetEnableDealWithLMOPerationFlag() const { return m_bDealWithLM; }
    int GetEnableDialPhoneOPerationFlag() const { return m_bDialPhone; }

    // Appends one row: 1, or 0 for a null record or a refusal of the list box.
    int InsertItem(const tagTXLogDetail* record);
    int FindItemByLMLocalId(LONG contactId) const;
    void UpdateItemLMNameByLMLocalId(LONG contactId, const CString& name);
    void DelItemByTXSeralise(const CString& serial);
    void DelItemByTXLocalSequence(LONG localSequence);
    void ResetList();
    // The row's first text line: "name(number)" for a known contact, a multi-party
    // record's title, else the number's show form.
    static CString MakeItemText(const tagTXLogDetail& record, const tagPhoneInfoNode& phone);
    // "%02d:%02d:%02d" of a duration in seconds.
    static CString FormatDuration(ULONG seconds);

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }

    // Read-outs for owners and tests.
    tagTXRecordLBIData* GetRow(int row) const;
    int GetSelItem() const { return m_nSelItem; }
    int GetHoverItem() const { return m_nHoverItem; }
    int GetMenuItem() const { return m_nMenuItem; }
    CMenuEx* GetOpenMenu() const { return m_pMenu; }
    CToolTipCtrolEx& GetToolTip() { return m_ToolTip; }
    bool IsOverButton() const { return m_bOverButton != FALSE; }

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void OnKillFocus(CWnd* newWnd);
    void OnMenuCommand(UINT id);
    void OnRButtonDownMenuAll(int row, CPoint screen);
    void OnRButtonDownMenuOnlyCall(int row, CPoint screen);
    DECLARE_MESSAGE_MAP()

private:
    void Prepare();
    int HitTest(CPoint point);
    int DrawRow(CDC* dc, int row, const CRect& client);
    void InvalidateRow(int row);
    void SetHover(int row);
    // Makes `row` the selected row (nothing when it already is); both rows repainted.
    void Select(int row);
    void ClearSelectionAndHover();
    void RemoveRow(int row);
    void HideTip();
    bool IsHaveMail(tagTXRecordLBIData* data) const;
    CString CallItemText(const tagTXRecordLBIData* data) const;
    void NewMenu();
    void ShowMenu(CPoint screen);
    void PostHover(WORD kind, int row);
    void PostCode(int row, WORD code);

    HWND m_hNotifyWnd = nullptr;
    int m_nItemHeight = kRowHeight;
    int m_nIconMargin = 5;
    CFont m_fontName, m_fontTime, m_fontDuration;
    int m_nSelItem = -1;
    int m_nHoverItem = -1;
    int m_nMenuItem = -1;
    BOOL m_bOverButton = FALSE;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    CToolTipCtrolEx m_ToolTip;
    CMenuEx* m_pMenu = nullptr;
    int m_bDealWithLM = 0;
    int m_bDialPhone = 0;
    eTXFromShow m_eFromShow = eTXFromShow_All;
};
