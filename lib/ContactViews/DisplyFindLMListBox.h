// The search result list of the contact search: one 25-pixel row per contact found, with a
// sex picture and the contact's text; the current row carries a message and a call button,
// a right click opens a menu of the contact's numbers and commands. The list searches, dials
// and sends nothing itself: every action is a WM_FINDLMLIST_NOTIFY to one notify window.
// A row's numbers are asked for (code 8, sent) the first time the row is hovered or reached
// by the keyboard.
#pragma once

#include "SkinResourceManager.h"
#include "ToolTipEx.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>

class CMenuEx;

// wParam MAKELONG(code, row) (code 3: MAKELONG(3, hover kind)); lParam the code's record.
constexpr UINT WM_FINDLMLIST_NOTIFY = 0x60A;

enum eFindLMListNotify {
    eFindLM_Call = 0,       // new tagCallRequest, posted
    eFindLM_SendSM = 1,     // new tagLMSMessageRequest, posted
    eFindLM_Select = 2,     // new tagSelLMData (null when it could not be made), posted
    eFindLM_Hover = 3,      // new tagLMHoverData, posted; high word 1 on a row, 2 off the rows
    eFindLM_Delete = 4,     // new tagLMDelData, posted
    eFindLM_Details = 5,    // new tagLMRefData, posted
    eFindLM_Modify = 6,     // new tagLMRefData, posted
    eFindLM_PhoneList = 8,  // the list's own tagLMPhoneListRequest, sent; not to be freed
};
constexpr WORD kFindLMHoverOnRow = 1;
constexpr WORD kFindLMHoverOff = 2;

// Commands of the row menus.
constexpr UINT ID_FINDLM_SMS_FIRST = 33970, ID_FINDLM_SMS_LAST = 33980;
constexpr UINT ID_FINDLM_CALL_FIRST = 33981, ID_FINDLM_CALL_LAST = 33990;
constexpr UINT ID_FINDLM_DELETE = 33991, ID_FINDLM_DETAILS = 33992, ID_FINDLM_MODIFY = 33993;

using CPhoneInfoList = std::list<tagPhoneInfoNode>;

// Row flags: 1 as added, 2 made current by the pointer or a right click, 4 the highlighted
// current row.
constexpr DWORD kFindLMRowAdded = 1, kFindLMRowPointed = 2, kFindLMRowCurrent = 4;

// One row, owned by the list (the row's item data). The contact object is held with one
// reference, released when the row is freed.
struct VL_EXPORT tagDFLMLBItemData {
    tagDFLMLBItemData() = default;
    ~tagDFLMLBItemData();
    tagDFLMLBItemData(const tagDFLMLBItemData&) = delete;
    tagDFLMLBItemData& operator=(const tagDFLMLBItemData&) = delete;

    DWORD dwFlags = kFindLMRowAdded;
    LONG nContactType = 3;  // emContactType; 3 eContactType_Other
    LONG lOrgId = -1;       // 0: the personal address book
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    IDispatch* pContact = nullptr;
    int nSex = -1;  // 0, 1 or 2: the cell of the sex picture
    CRect rcItem;   // where the sex picture was last drawn
    CString strDisplay;
    CString strName;
    BOOL bPhoneLoaded = FALSE;
    CPhoneInfoList PhoneList;
    BOOL bHaveMobile = FALSE;
    CRect rcSMButton;
    int nSMState = 0;  // 0 normal, 1 pointer on it, 2 pressed
    BOOL bHavePhone = FALSE;
    CRect rcDPButton;
    int nDPState = 0;
};

// Notification records. Every posted one is new: the receiver deletes it after handling.
struct tagLMSMessageRequest {
    LONG lOrgId = 0;
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    tagPhoneInfoNode Phone;
    LONG nReserved1 = 0;
    LONG nReserved2 = 0;
};

struct tagSelLMData {
    LONG nSource = 4;  // 4: this list
    LONG lOrgId = 0;
    LONG lContactId = 0;
    CString strName;
    CString strText;
    LONG nReserved = 0;
};

struct tagLMHoverData {
    LONG lOrgId = 0;
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    LONG x = 0;  // the hovered row's top-left corner, screen coordinates
    LONG y = 0;
};

// The list's own record of code 8: valid while the send lasts.
struct tagLMPhoneListRequest {
    LONG lOrgId = 0;
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    IDispatch* pContact = nullptr;
};

// The contact objects of the delete, details and modify records are held with one reference
// of their own, released when the receiver deletes the record: the row may be gone by then.
struct VL_EXPORT tagLMDelData {
    tagLMDelData() = default;
    ~tagLMDelData();
    tagLMDelData(const tagLMDelData&) = delete;
    tagLMDelData& operator=(const tagLMDelData&) = delete;

    LONG nReserved = 0;
    LONG lOrgId = 0;
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    LONG nReserved1 = 0;
    LONG nReserved2 = 0;
    IDispatch* pContact = nullptr;
};

struct VL_EXPORT tagLMRefData {
    tagLMRefData() = default;
    ~tagLMRefData();
    tagLMRefData(const tagLMRefData&) = delete;
    tagLMRefData& operator=(const tagLMRefData&) = delete;

    LONG nReserved = 0;
    LONG lOrgId = 0;
    LONG lDepartmentId = 0;
    LONG lContactId = 0;
    IDispatch* pContact = nullptr;
};

class VL_EXPORT CDisplyFindLMListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CDisplyFindLMListBox)
public:
    static constexpr int kRowHeight = 25;

    CDisplyFindLMListBox();
    ~CDisplyFindLMListBox() override;

    // A row at the end; the index, or the list box's negative answer (then no row is made).
    int AddItem(long orgId, long departmentId, long contactId, int sex, const CString& display, const CString& name,
                IDispatch* contact, const CPhoneInfoList& phones, unsigned long flags);
    int InsertItem(int index, long orgId, long departmentId, long contactId, int sex, const CString& display,
                   const CPhoneInfoList& phones, unsigned long flags);
    // A ready record, owned by the list from then on (freed here when the list refuses it).
    int AddItem(tagDFLMLBItemData* data);
    int InsertItem(int index, tagDFLMLBItemData* data);
    void ResetContentEx();
    void DelItem(long orgId, long departmentId, long contactId);
    // The owner's answer to code 8 (also with no phones): the row is marked loaded.
    void SetItemPhoneList(int row, const CPhoneInfoList& phones);

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetCurOrgID(long orgId) { m_lCurOrgId = orgId; }
    void SetEnableMenuWhereRightButtonDown(int ignore) { m_bIgnoreRButton = ignore; }
    int IsMenuPopup() const;
    tagDFLMLBItemData* GetItemDataWhereEnterKey() const;

    // The owner's search edit forwards its arrow and Enter keys.
    void NextItem();
    void PreItem();
    void EnterKeySendMsg();

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    tagDFLMLBItemData* GetRow(int row) const;
    CMenuEx* GetOpenMenu() const { return m_pMenu; }
    CToolTipCtrolEx& GetToolTip() { return m_ToolTip; }
    bool IsOverButton() const { return m_bOverButton != FALSE; }
    int GetClickedRow() const { return m_nClickItem; }
    int GetMenuRow() const { return m_nMenuItem; }

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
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
    void OnDeleteCommand();
    void OnDetailsCommand();
    void OnModifyCommand();
    DECLARE_MESSAGE_MAP()

private:
    int HitTest(CPoint point);
    int PaintRow(CDC* dc, int row, const CRect& client);
    void InvalidateRow(int row);
    // Flag 4 and the button states off, repainted.
    void LeaveCurrent(int row, DWORD clear);
    // The keys' move of the current row from `current` (-1 for none) to `next`, its phones
    // asked for when not yet loaded.
    void MoveCurrent(int current, int next);
    void HideTip();
    void SendPhoneListRequest(int row);
    void PostHover(WORD kind, int row);
    void PostSelect(int row);
    void PostCall(int row, const tagPhoneInfoNode& phone);
    void PostMessageRequest(int row, const tagPhoneInfoNode& phone);
    void PostContactCommand(WORD code);
    void MessageAction(int row, bool doubleClick);
    void CallAction(int row);
    // The double-click and Enter path: the row at `point`, its message action.
    void ChooseRow(CPoint point);
    void OpenMenu(int row, int kind, CPoint screen);
    void AppendMessageItems(CMenuEx* menu, tagDFLMLBItemData* data);
    void AppendCallItems(CMenuEx* menu, tagDFLMLBItemData* data);
    void DeleteMenu();
    static bool IsMobile(const tagPhoneInfoNode& phone);
    static void MarkPhones(tagDFLMLBItemData* data);
    int AddRecord(int index, tagDFLMLBItemData* data);

    HWND m_hNotifyWnd = nullptr;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_font;
    int m_nItemHeight = 40;
    int m_nClickItem = -1;
    int m_nMenuItem = -1;
    BOOL m_bOverButton = FALSE;
    BOOL m_bEnterMode = FALSE;
    int m_bIgnoreRButton = 0;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;
    CToolTipCtrolEx m_ToolTip;
    HWND m_hMenuWnd = nullptr;
    CMenuEx* m_pMenu = nullptr;
    long m_lCurOrgId = 0;
    tagLMPhoneListRequest m_PhoneListRequest;
};
