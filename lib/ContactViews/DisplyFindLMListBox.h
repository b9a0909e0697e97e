// The search result list of the contact search: one 25-pixel row per contact found, with a
// sex picture and the contact's text; the current row carries a message and a call button,
// a right click opens a menu of the contact's numbers and commands. The list searches, dials
// and sends nothing itself: every action is a WM_FINDLMLIST_NOTIFY to one notify window.
// A row's numbers are asked for (code 8, sent) the first time the row is hovered or reached
// by the keyboard.
//
// The call windows use the same list with their own options (FindListOptions) and a subclass
// that answers the hooks below with their own records, menus and pictures.
#pragma once

#include "ButtonStates.h"
#include "SkinResourceManager.h"
#include "ToolTipEx.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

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
    int nSMState = eBtnNormal;  // eBtnNormal, eBtnHover (pointer on it) or eBtnPressed
    BOOL bHavePhone = FALSE;
    CRect rcDPButton;
    int nDPState = eBtnNormal;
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

// One entry of a row menu; an empty text with id 0 is a separator.
struct FindLMMenuEntry {
    std::wstring text;
    UINT id = 0;
    bool operator==(const FindLMMenuEntry&) const = default;
};

// What the contacts' list and the call windows' list do differently; the defaults are the
// contacts' list.
enum class FindListEnter {
    Message, // chosen, then the message action of the current row
    Call,    // chosen, then a call to the phone the owner typed
    Choose,  // chosen only
};

struct VL_EXPORT FindListOptions {
    bool givenPhonesLoaded = false; // phones handed to AddItem count as loaded
    bool anyMobileNumber = false;   // a mobile number of any phone type makes the message button
    bool hoverOffNotice = true;     // code 3 with kFindLMHoverOff when the pointer leaves the rows
    // The call windows' pointer: the current row keeps flag 2 until it is left, its buttons'
    // places are forgotten when it stops being current, a double click calls without a phone,
    // Enter in any window of the list chooses the row under the pointer and is eaten, the
    // right button asks for the row's phones before its menu.
    bool callWindowsPointer = false;
    FindListEnter enter = FindListEnter::Message;
    bool currentOrgOnly = false;    // rows of other organisations are refused
    bool rowMenu = true;            // the right-button menu
    bool plainMenus = false;        // the menus are of the plain flavour (their own "menu open" flag)
    const wchar_t* callTip = L"拨打电话";

    // The call windows' list, and their transfer chooser.
    static FindListOptions CallWindows();
    static FindListOptions Chooser();
};

class VL_EXPORT CDisplyFindLMListBox : public CListBox, public CSkinResourceBase {
    DECLARE_DYNAMIC(CDisplyFindLMListBox)
public:
    static constexpr int kRowHeight = 25;
    // The menus of a row: its message button's, its call button's, and the right button's.
    enum { kMenuMessage = 0, kMenuCall = 1, kMenuRow = 2 };

    CDisplyFindLMListBox();
    explicit CDisplyFindLMListBox(const FindListOptions& options);
    ~CDisplyFindLMListBox() override;

    const FindListOptions& Options() const { return m_options; }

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
    HWND GetNotifyWnd() const { return m_hNotifyWnd; }
    void SetCurOrgID(long orgId) { m_lCurOrgId = orgId; }
    long GetCurOrgID() const { return m_lCurOrgId; }
    void SetEnableMenuWhereRightButtonDown(int ignore) { m_bIgnoreRButton = ignore; }
    // The current row's message and call buttons drawn (and so pressable).
    void SetEnableAllPic(BOOL on) { m_bButtons = on; }
    int IsMenuPopup() const;
    tagDFLMLBItemData* GetItemDataWhereEnterKey() const;

    // The owner's search edit forwards its arrow and Enter keys; `typed` is the phone the
    // owner's edit holds, for the lists whose Enter calls.
    void NextItem();
    void PreItem();
    void EnterKeySendMsg(const tagPhoneInfoNode* typed = nullptr);
    static bool IsMobile(const tagPhoneInfoNode& phone);

    void DrawItem(LPDRAWITEMSTRUCT) override {}
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int CompareItem(LPCOMPAREITEMSTRUCT) override { return 0; }
    BOOL PreTranslateMessage(MSG* msg) override;

    // Read-outs for owners and tests.
    tagDFLMLBItemData* GetRow(int row) const;
    CMenuEx* GetOpenMenu() const { return m_pMenu; }
    const std::vector<FindLMMenuEntry>& GetMenuEntries() const { return m_menuEntries; }
    CToolTipCtrolEx& GetToolTip() { return *m_pToolTip; }
    bool IsOverButton() const { return m_bOverButton != FALSE; }
    int GetClickedRow() const { return m_nClickItem; }
    int GetMenuRow() const { return m_nMenuItem; }

protected:
    // The variant's hooks; the defaults are the contacts' list's records, menus and look.
    // Every notice goes to the notify window, known to be set when they are called.
    virtual void NotifyPhonesWanted(int row, const tagDFLMLBItemData& data);
    virtual void NotifyHover(WORD kind, int row, const tagDFLMLBItemData* data, CPoint corner);
    virtual void NotifyChosen(int row, const tagDFLMLBItemData& data);
    virtual void NotifyCall(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode* phone);
    virtual void NotifyMessage(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode& phone);
    virtual void NotifyCommand(WORD code, int row, const tagDFLMLBItemData& data);
    // The entries of menu `kind` for a row; the phones they offer keep their item ids.
    virtual std::vector<FindLMMenuEntry> MenuEntries(tagDFLMLBItemData& data, int kind);
    virtual CMenuEx* NewMenu();
    virtual void DrawCurrentRow(CDC* dc, const CRect& row);
    // Draws the row's picture and leaves its place in data.rcItem.
    virtual void DrawPicture(CDC* dc, const CRect& row, tagDFLMLBItemData& data);
    virtual bool CanDrawButtons() const;
    virtual void DrawRowButton(CDC* dc, int kind, const CRect& place);
    virtual void DrawFrame();
    virtual HCURSOR HandCursor();
    // A tip of another flavour, before the window is made.
    void SetToolTip(std::unique_ptr<CToolTipCtrolEx> tip);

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

    // The menus' "a menu is open" flag of this list's flavour.
    int& MenuShowing() const;

private:
    int HitTest(CPoint point);
    int PaintRow(CDC* dc, int row, const CRect& client);
    void InvalidateRow(int row);
    // Flag 4 and the button states off, repainted.
    void LeaveCurrent(int row, DWORD clear);
    void ForgetButtons(tagDFLMLBItemData* data);
    void PointerOffRows();
    // The keys' move of the current row from `current` (-1 for none) to `next`, its phones
    // asked for when not yet loaded.
    void MoveCurrent(int current, int next);
    void HideTip();
    void SendPhoneListRequest(int row);
    void PostHover(WORD kind, int row);
    void PostSelect(int row);
    void PostCall(int row, const tagPhoneInfoNode* phone);
    void PostMessageRequest(int row, const tagPhoneInfoNode& phone);
    void PostContactCommand(WORD code);
    void MessageAction(int row, bool doubleClick);
    void CallAction(int row);
    // The double-click and Enter path: the row at `point`, its message action.
    void ChooseRow(CPoint point);
    // The call windows' double click and Enter: the chosen notice unless the row has a mobile
    // number; the short-message state it leaves, -1 without a row.
    int ChooseAt(int row);
    void OpenMenu(int row, int kind, CPoint screen);
    void AppendMessageItems(std::vector<FindLMMenuEntry>& menu, tagDFLMLBItemData& data);
    void AppendCallItems(std::vector<FindLMMenuEntry>& menu, tagDFLMLBItemData& data);
    void DeleteMenu();
    // The row the open menu's commands are for.
    int MenuRow() const;
    void MarkPhones(tagDFLMLBItemData* data) const;
    tagDFLMLBItemData* NewRow(long orgId, long departmentId, long contactId, int sex, const CString& display,
                              const CPhoneInfoList& phones, unsigned long flags) const;
    int AddRecord(int index, tagDFLMLBItemData* data);

    FindListOptions m_options;
    BOOL m_bButtons = TRUE;
    std::vector<FindLMMenuEntry> m_menuEntries;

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
    std::unique_ptr<CToolTipCtrolEx> m_pToolTip;
    HWND m_hMenuWnd = nullptr;
    CMenuEx* m_pMenu = nullptr;
    long m_lCurOrgId = 0;
    tagLMPhoneListRequest m_PhoneListRequest;
};
