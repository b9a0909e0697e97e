// The contact tree: an owner-painted tree of an address book's groups (an organisation's
// departments or the user's personal groups) holding contacts, with hover dial and message
// buttons, pop-up menus, in-place group naming and group reordering by drag and drop. The
// tree changes nothing in the address book: every edit the user asks for becomes a
// WM_LMTREE_NOTIFY to its owner, which changes the book and then updates the tree through the
// item operations below. The personal tree (CPLMTree) and the enterprise tree (CELMTree)
// add their menus.
#pragma once

#include "CallRequest.h"
#include "DoorsService.h"
#include "EditEx.h"
#include "SkinResourceManager.h"
#include "ToolTipEx.h"
#include "TreeItemKinds.h"
#include "VLContactAppCom_i.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afxcmn.h"

#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class CMenuEx;
struct IGroupSendMail;

// The trees' notification: the code in the low word of wParam (for codes 9 and 18 a value
// in the high word), the code's packet in lParam. Code 4 is sent, the others posted. What a
// posted notice carries is the receiver's (CLMTreeNotice frees it): between the post and its
// handling the tree may delete or reload the item, so nothing is passed that it still owns.
constexpr UINT WM_LMTREE_NOTIFY = 0x609;

enum eLMTreeNotify : WORD {
    eLMTree_AddLinkMan = 0,       // lParam: the menu item's object (a group's department), or 0;
                                  // like codes 1, 5, 6 and 14, with one reference for the receiver
    eLMTree_DelLinkMan = 1,       // the contact's object
    eLMTree_DelGroup = 2,         // new tagLMTreeDelGroup
    eLMTree_AddGroup = 3,         // new tagLMTreeNewGroup
    eLMTree_RenameGroup = 4,      // new tagLMTreeRenameGroup, sent
    eLMTree_ShowDetail = 5,       // the contact's object
    eLMTree_ModifyDetail = 6,     // the contact's object
    eLMTree_MoveLinkMan = 7,      // new tagLMTreeMoveLinkMan
    eLMTree_Call = 8,             // new tagCallRequest, type 0
    eLMTree_Hover = 9,            // the shared tagLMHoverInfo (not freed); high word the kind
    eLMTree_ShowMain = 10,        // 0; the owner brings the main window forward
    eLMTree_SendSM = 11,          // new tagSMessageRequest
    eLMTree_AddStranger = 12,     // new tagAddLinkManRequest
    eLMTree_MyOrg = 13,           // 0
    eLMTree_DelStranger = 14,     // the stranger's object
    eLMTree_MultiCall = 15,       // new tagCallRequest, type 3
    eLMTree_Memo = 16,            // a new copy of the menu item's LMTREEITEMDATA, without its object
    eLMTree_CallHistory = 17,     // the same
    eLMTree_GroupSM = 18,         // the group id, or -2; high word the group's orgId
};

// Hover kinds (high word of code 9).
constexpr WORD kLMHoverContact = 1, kLMHoverOff = 2, kLMHoverGroup = 4;

// Item flags.
constexpr DWORD kLMItemExpanded = 0x100, kLMItemAdding = 0x40, kLMItemRenaming = 0x80;
constexpr DWORD kLMItemDefault = 10;

// Commands of the trees' menus.
enum : UINT {
    ID_LMTREE_ADDLINKMAN = 32834,
    ID_LMTREE_DELLINKMAN = 32835,
    ID_LMTREE_ADDGROUP = 32836,
    ID_LMTREE_RENAMEGROUP = 32837,
    ID_LMTREE_DELGROUP = 32838,
    ID_LMTREE_CHECKDETAIL = 32839,
    ID_LMTREE_MODIFYDETAIL = 32840,
    ID_LMTREE_ADDSTRANGER = 32841,
    ID_LMTREE_SENDMAIL = 32842,
    ID_LMTREE_MEMO = 32843,
    ID_LMTREE_MOVEMENU = 32844,
    ID_LMTREE_MYORG = 32845,
    ID_LMTREE_ORGSTATE = 32846,
    ID_LMTREE_DELSTRANGER = 32847,
    ID_LMTREE_GROUPMULTICALL = 32848,
    ID_LMTREE_SPACEMULTICALL = 32849,
    ID_LMTREE_MULTISELCALL = 32850,
    ID_LMTREE_SENDMOREMSG = 32851,
    ID_LMTREE_CALLHISTORY = 32852,
    ID_LMTREE_DIAL_FIRST = 32901,
    ID_LMTREE_DIAL_LAST = 32920,
    ID_LMTREE_SM_FIRST = 32921,
    ID_LMTREE_SM_LAST = 32940,
    ID_LMTREE_MOVE_FIRST = 40000,
    ID_LMTREE_MOVE_LAST = 41000,
};

constexpr UINT kLMTreeGroupEditId = 1024;
// Drag timers: the scroll and target step, and the expand-on-hold.
constexpr UINT_PTR kLMTreeDragTimer = 1, kLMTreeHoldTimer = 2;

enum ELMTreeSortMode : int {
    eLMTreeSort_None = 0,
    eLMTreeSort_Personal = 1,
    eLMTreeSort_Enterprise = 2,
};

using CLMPhoneList = std::list<tagPhoneInfoNode>;
using CLMEmailList = std::list<tagEmailInfoNode>;

// One record per tree item (group, top-level root or contact), the item's data. The owner
// reads it in the memo and call-history notifications.
struct VL_EXPORT LMTREEITEMDATA {
    HTREEITEM hItem = nullptr;
    INT kind = 0;  // 0 contact, 1 group or root
    DWORD flags = kLMItemDefault;
    INT orgId = -1;
    INT groupType = 0;
    INT parentGroupId = -1;
    INT groupId = 0;  // a contact: its group's id
    CString groupName;
    INT contactCount = 0;
    INT onlineCount = 0;
    INT order = 0;
    INT contactId = 0;
    INT contactType = 0;
    CString contactName;
    CRect nameRect;
    INT sex = 2;
    CRect headRect;
    CLMPhoneList phones;
    INT hasPhone = 0;
    INT hasMobile = 0;
    CLMEmailList emails;
    INT sortOrder = 0;
    CRect dialRect;
    CRect smRect;
    HWND editWindow = nullptr;
    INT extra1 = 0;
    INT publicFlag = 0;
    INT extra2 = 0;
    BYTE confirmed = 1;
    IDispatch* object = nullptr;  // one reference held by the record
    CString extraText;
    INT phonesPending = 1;
    INT emailsPending = 1;
    INT deletePending = 0;

    // The name the sort compares, in the ANSI code page, made when the name is stored.
    std::string sortKey;
    int sortClass = 0;  // mode 1: 0 letter or wide name, 1 other
};

// Packets of the notifications (fields in order; names in fixed buffers).
struct VL_EXPORT tagLMTreeDelGroup {
    tagLMTreeDelGroup() = default;
    ~tagLMTreeDelGroup();
    tagLMTreeDelGroup(const tagLMTreeDelGroup&) = delete;
    tagLMTreeDelGroup& operator=(const tagLMTreeDelGroup&) = delete;
    INT reserved = 0;
    INT orgId = 0;
    INT parentGroupId = 0;
    INT groupId = 0;
    IDispatch* object = nullptr;  // one reference for the receiver, released with the packet
};

struct tagLMTreeNewGroup {
    INT reserved = 3;
    INT orgId = 0;
    INT parentGroupId = -1;
    WCHAR name[100] = {};
};

struct tagLMTreeRenameGroup {
    INT reserved = 3;
    INT orgId = 0;
    INT reserved2 = 0;
    INT parentGroupId = 0;
    INT groupId = 0;
    WCHAR name[100] = {};
    IDispatch* object = nullptr;  // no reference of its own
};

struct VL_EXPORT tagLMTreeMoveLinkMan {
    tagLMTreeMoveLinkMan() = default;
    ~tagLMTreeMoveLinkMan();
    tagLMTreeMoveLinkMan(const tagLMTreeMoveLinkMan&) = delete;
    tagLMTreeMoveLinkMan& operator=(const tagLMTreeMoveLinkMan&) = delete;
    INT reserved = 0;
    INT orgId = 0;
    INT oldGroupId = 0;
    INT contactId = 0;
    INT newGroupId = 0;
    IDispatch* object = nullptr;  // one reference for the receiver, released with the packet
};

// A request to open a conversation with a contact's number.
struct tagSMessageRequest {
    INT orgId = -1;
    INT groupId = 0;
    INT contactId = 0;
    INT contactType = 3;
    tagPhoneInfoNode phone;
    INT reserved = 0;
};

struct tagIdNameInfo {
    INT id = -1;
    INT value = 0;
    CString name;
};

// A request to add a contact (here: a stranger's number as a new contact).
struct tagAddLinkManRequest {
    INT kind = 0;  // 3: a stranger
    INT orgId = -1;
    INT groupId = 0;
    CString text;
    INT word = -1;
    tagPhoneInfoNode phone;
    INT flag = 0;  // 1: a stranger
    tagIdNameInfo target;
};

// Frees what a posted WM_LMTREE_NOTIFY carries, by its code: a packet, request or record copy
// is deleted, an object released; the hover record, sent packets and numbers are left alone.
VL_EXPORT void FreeLMTreeNotice(WPARAM wParam, LPARAM lParam);

// The receiver's hold on one notice: what it carries is freed when the handling ends, whatever
// the code's handling did with it. A handler that keeps an object takes a reference of its own.
class CLMTreeNotice {
public:
    CLMTreeNotice(WPARAM wParam, LPARAM lParam) : m_wParam(wParam), m_lParam(lParam) {}
    ~CLMTreeNotice() { FreeLMTreeNotice(m_wParam, m_lParam); }
    CLMTreeNotice(const CLMTreeNotice&) = delete;
    CLMTreeNotice& operator=(const CLMTreeNotice&) = delete;

    WORD Code() const { return LOWORD(m_wParam); }
    WORD High() const { return HIWORD(m_wParam); }
    LPARAM Value() const { return m_lParam; }
    template <class T>
    T* As() const
    {
        return reinterpret_cast<T*>(m_lParam);
    }

private:
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// The hover record shared by every tree of the process; refilled before each notice.
struct tagLMHoverInfo {
    INT orgId = -1;
    INT groupId = 0;
    INT contactId = 0;
    INT contactType = 3;
    INT x = 0;
    INT y = 0;
};

// The registry of a tree's items: item → record, kept in the order the items were entered,
// with indexes by the ids and names the searches use so that each search is a look-up while
// still answering the first match in registry order.
class VL_EXPORT CLMTreeRegistry {
public:
    CLMTreeRegistry();
    ~CLMTreeRegistry();
    CLMTreeRegistry(const CLMTreeRegistry&) = delete;
    CLMTreeRegistry& operator=(const CLMTreeRegistry&) = delete;

    void Add(HTREEITEM item, LMTREEITEMDATA* record);
    // The record's entry under a new item, at the same place in registry order.
    void Rekey(HTREEITEM oldItem, HTREEITEM newItem);
    LMTREEITEMDATA* Remove(HTREEITEM item);
    LMTREEITEMDATA* Lookup(HTREEITEM item) const;
    // After a record's ids, name, type or kind changed.
    void Reindex(LMTREEITEMDATA* record);
    size_t Size() const;
    bool Empty() const;
    // In registry order.
    std::vector<std::pair<HTREEITEM, LMTREEITEMDATA*>> Entries() const;
    std::vector<LMTREEITEMDATA*> Groups() const;

    LMTREEITEMDATA* GroupById(INT groupId) const;
    LMTREEITEMDATA* GroupByName(const CString& name) const;
    LMTREEITEMDATA* GroupByType(INT type) const;
    LMTREEITEMDATA* ContactById(INT orgId, INT groupId, INT contactId) const;
    LMTREEITEMDATA* ContactByOrgAndId(INT orgId, INT contactId) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class VL_EXPORT CLMTreeBase : public CTreeCtrl, public CSkinResourceBase, public CDoorsService {
    DECLARE_DYNAMIC(CLMTreeBase)
public:
    CLMTreeBase();
    ~CLMTreeBase() override;

    // --- items ---
    LMTREEITEMDATA* InsertRoot(INT orgId, INT parentGroupId, INT groupId, const CString& name, INT extra1,
                               INT publicFlag, INT extra2, INT ignored);
    LMTREEITEMDATA* InsertGroup(INT orgId, INT parentGroupId, INT groupId, INT groupType, const CString& name,
                                INT extra1, INT publicFlag, INT extra2, INT order, DWORD flags, IDispatch* object);
    BOOL UpdateGroup(INT orgId, INT groupId, const CString& name, INT extra1, INT publicFlag, INT extra2, INT order);
    BOOL UpdateGroupName(INT groupId, const CString& name);
    BOOL DeleteGroup(INT orgId, INT ignored, INT groupId);
    LMTREEITEMDATA* InsertItemEx(INT orgId, INT groupId, INT contactId, const CString& name, INT sex,
                                 const CLMPhoneList& phones, const CLMEmailList& emails, INT extra1, INT publicFlag,
                                 INT extra2, INT sortOrder, DWORD flags, INT contactType, IDispatch* object,
                                 BYTE confirmed = 1, const CString& extraText = CString());
    // Re-inserts an existing record under group `groupId`.
    LMTREEITEMDATA* InsertItemEx(INT orgId, INT groupId, INT contactId, LMTREEITEMDATA* record);
    BOOL UpdateItem(INT orgId, INT oldGroupId, INT newGroupId, INT contactId, const CString& name, INT sex,
                    const CLMPhoneList& phones, const CLMEmailList& emails, INT extra1, INT publicFlag, INT extra2,
                    INT sortOrder, DWORD flags, INT contactType, IDispatch* object);
    BOOL DeleteItemEx(INT orgId, INT groupId, INT contactId, INT contactType, INT ignored);
    BOOL ChangeItemGroup(INT orgId, INT oldGroupId, INT newGroupId, INT contactId, INT contactType);
    void SelTreeItemByLMOrgIdAndLMIdAndLMType(INT orgId, INT contactId, INT contactType);
    void SelAssignedItem(HTREEITEM item);
    void DelItem(HTREEITEM item, BOOL release);
    void ResetItemData(LMTREEITEMDATA* record);

    // --- searches (first match in registry order; contact types are not compared) ---
    LMTREEITEMDATA* FindGroupById(INT groupId) const;
    LMTREEITEMDATA* FindGroupByName(const CString& name) const;
    LMTREEITEMDATA* FindGroupByType(INT type) const;
    LMTREEITEMDATA* FindItemById(INT orgId, INT groupId, INT contactId, INT type = 0) const;
    LMTREEITEMDATA* FindItemByOrgIdAndLMIdAndKLMType(INT orgId, INT contactId, INT type = 0) const;
    LMTREEITEMDATA* GetRecord(HTREEITEM item) const;

    // --- counts ---
    int GetLMGroupAllCount() const;
    int GetShareLMGroupAllCount() const;
    int GetLMGroupWithoutShareAllCount() const;
    void UpdateFGroupLMCount(HTREEITEM item, BOOL raise);
    void UpdateFGroupLMCountAndPhoneCountAndMobilePhoneCount(HTREEITEM item, BOOL raise, INT hasPhone, INT hasMobile);
    void UpdateFGroupLMOnlineCount(HTREEITEM item, BOOL raise);
    int QueryGroupOrderByName(const CString& name);

    // --- sorting, reset, expansion ---
    void MakeSort(HTREEITEM parent, ELMTreeSortMode mode);
    void MakeSortItemByOrder(HTREEITEM parent);
    static int CALLBACK ItemSortCompareProc(LPARAM first, LPARAM second, LPARAM tree);
    void ResetTree();
    void DoAllCollapseOrExpandGroup();
    void AllItemExpand(HTREEITEM item, UINT code);
    void RefreshInterface();

    // --- switches ---
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    HWND GetNotifyWnd() const { return m_hNotifyWnd; }
    void SetUserIdentity(INT identity) { m_nUserIdentity = identity; }
    void EnableMaskMode(INT) {}
    void EnableDealWithLMOPeration(INT on) { m_bDealWithLM = on; }
    INT GetEnableDealWithLMOPerationFlag() const { return m_bDealWithLM; }
    void EnableDealWithLMGroupOPeration(INT on) { m_bDealWithGroup = on; }
    INT GetEnableDealWithLMGroupOPerationFlag() const { return m_bDealWithGroup; }
    void EnableDialPhoneOPeration(INT on) { m_bDial = on; }
    INT GetEnableDialPhoneOPerationFlag() const { return m_bDial; }
    void EnableMultipleTalkOPeration(INT on) { m_bMultiTalk = on; }
    INT GetEnableMultipleTalkOPerationFlag() const { return m_bMultiTalk; }
    void EnableMultilpleSMOPeration(INT on) { m_bMultiSM = on; }
    INT GetEnableMultilpleSMOPerationFlag() const { return m_bMultiSM; }

    // --- lazy loads ---
    INT GetItemPhoneList(LMTREEITEMDATA* record);
    void GetItemEmailList(LMTREEITEMDATA* record);
    void GetAllItemPhoneAndEmail(HTREEITEM item);

    // --- commands and mail ---
    virtual void DisplyGroupItemMenu(CPoint point);
    virtual void DisplyItemMenu(CPoint point);
    virtual void DisplySpaceMenu(CPoint point);
    virtual void DisplyDailButtonMenu(CPoint point, LMTREEITEMDATA* record);
    virtual void DisplySMessageButtonMenu(CPoint point, LMTREEITEMDATA* record);
    int IsFoxmailDefaultMail();
    // Collects the first address of every contact at or below the item into `text`; each
    // time the text passes 2000 characters a batch is counted and, when `send` is set, handed
    // to the mail client (the wait between batches runs on a timer: see OnTimer).
    void GetMailBoxString(HTREEITEM item, CString& text, int send, int& batches, int& count);

    // --- group editing and drag ---
    void AddNewGroup();
    int IsAddGroupOrModifyGroupMode();
    static CString ExceptionalCharTransferred(const CString& text);
    HTREEITEM GetDragTarget(HTREEITEM item, CPoint point, BOOL& before);

    // --- read-outs for owners and tests ---
    CMenuEx* GetPopupMenu() const { return m_pMenu; }
    LMTREEITEMDATA* GetMenuItemRecord() const { return m_pMenuItem; }
    LMTREEITEMDATA* GetButtonMenuRecord() const { return m_pButtonMenuItem; }
    CEditEx* GetGroupEdit() { return m_pGroupEdit; }
    CToolTipCtrolEx& GetToolTip() { return m_ToolTip; }
    ELMTreeSortMode GetSortMode() const { return m_eSortMode; }
    bool IsDragging() const { return m_bDragging; }
    HTREEITEM GetDropTarget() const { return m_hDropTarget; }
    int GetHoverDrawFlag() const { return m_bHoverDraw; }
    bool IsOverButton() const { return m_bButtonCursor != FALSE; }
    const std::map<UINT, INT>& GetGroupMap() const { return m_GroupMap; }
    // The mail batches still waiting for their turn.
    size_t PendingMailBatches() const { return m_MailBatches.size(); }
    static tagLMHoverInfo* GetHoverInfo();
    CLMTreeRegistry& Registry() { return m_Registry; }

protected:
    void PreSubclassWindow() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnNcPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnVScrollMessage(WPARAM wParam, LPARAM lParam);
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    LRESULT OnMenuExNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnEditNotifyMessage(WPARAM wParam, LPARAM lParam);
    void OnTvnBegindrag(NMHDR* nm, LRESULT* result);
    void OnNMKillfocus(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

protected:

    // The painting all trees share; the derived trees decide the hover drawing flag first.
    void PaintTree();
    // The derived trees' paint step: hover drawing only while `mainWindow` is in front. On
    // any other window the flag drops; the tree repaints when the activation changes.
    void UpdateHoverDrawing(CWnd* mainWindow);

    // Menu helpers the derived trees share.
    CMenuEx* NewPopupMenu();
    void ShowPopupMenu(CMenuEx* menu, CPoint clientPoint);
    void AppendItem(CMenuEx* menu, const wchar_t* text, UINT id, bool enabled);
    void AppendSeparator(CMenuEx* menu);
    // Short-message items (one per distinct mobile number, the last occurrence kept) and
    // dial items; true when any was added.
    bool AppendPhoneItems(CMenuEx* menu, LMTREEITEMDATA* record, bool areaAndNumber, bool showForPersonalTree);
    static bool HasMailAddress(const LMTREEITEMDATA* record);

    // Command handlers.
    void OnMenuAddLinkMan();
    void OnMeunDelLM();
    void OnMenuAddGroup();
    void OnMenuReNameGroup();
    void OnMenuDelGroup();
    void OnMenuCheckLMDetail();
    void OnMenuModifyLMDetail();
    void OnMenuAddStrangerAsLM();
    void OnMeunSendMail();
    void OnMeunQueryMemorandum();
    void OnMenuMyOrg();
    void OnMenuOrgState();
    void OnMenuDelStrangerAsLM();
    void OnMenuGroupMultiCall();
    void OnMenuSpaceMultiCall();
    void OnMenuMultiSelMultiCall() {}
    void OnMenuSendMoreMsg();
    void OnMeunSearchCallHistory();
    void OnMenuMakePhoneClicked(UINT id);
    void OnMenuMakeSMClicked(UINT id);
    void OnMenuChangeGroupClicked(UINT id);

    HWND m_hNotifyWnd = nullptr;
    LMTREEITEMDATA* m_pMenuItem = nullptr;
    LMTREEITEMDATA* m_pButtonMenuItem = nullptr;
    CMenuEx* m_pMenu = nullptr;
    std::map<UINT, INT> m_GroupMap;
    int m_bHoverDraw = 1;

private:
    friend class CLMTreeTestAccess;

    LMTREEITEMDATA* NewRecord();
    void Register(HTREEITEM item, LMTREEITEMDATA* record);
    void ReleaseRecord(LMTREEITEMDATA* record);
    static void SetContactName(LMTREEITEMDATA* record, const CString& name);
    static void SetGroupName(LMTREEITEMDATA* record, const CString& name);
    void ApplyPhoneRule(LMTREEITEMDATA* record);
    void CopyPhones(LMTREEITEMDATA* record, const CLMPhoneList& phones);
    void RepaintItem(HTREEITEM item);
    void RaiseCounts(HTREEITEM item, int delta, bool online);
    LMTREEITEMDATA* InternalAddNewGroup(INT orgId, INT parentGroupId, INT groupId, INT groupType, const CString& name,
                                        INT extra1, INT publicFlag, INT extra2, INT order, DWORD flags);
    // Makes a group's record, inserts its item under parent after `after` and registers it.
    LMTREEITEMDATA* InsertGroupItem(HTREEITEM parent, HTREEITEM after, INT orgId, INT parentGroupId, INT groupId,
                                    INT groupType, const CString& name, INT extra1, INT publicFlag, INT extra2,
                                    INT order, DWORD flags);
    bool LoadContent(LMTREEITEMDATA* record, bool phones);
    void WriteBackGroup(LMTREEITEMDATA* record, HTREEITEM item);

    // Painting.
    void PaintGroupRow(CDC* dc, HTREEITEM item, LMTREEITEMDATA* record, const CRect& row, int scroll);
    void PaintContactRow(CDC* dc, HTREEITEM item, LMTREEITEMDATA* record, const CRect& row, int scroll);
    void PaintHighlight(CDC* dc, const CRect& row, bool selected, bool groupRow, int scroll);
    int ArrowLeft(HTREEITEM item, const CRect& row);
    bool RowHovered(const CRect& row) const;
    int ScrollAllowance() const;
    void PostHover(WORD kind, LMTREEITEMDATA* record, HTREEITEM item);
    void ResetHover();
    void HideTip();

    // Commands.
    // Posts a notice whose carried packet is then the receiver's; freed here when it cannot go.
    bool PostNotify(WORD code, LPARAM lParam, WORD high = 0);
    // Codes 0, 1, 5, 6, 14: the object with one reference for the receiver.
    void PostObject(WORD code, IDispatch* object);
    // Codes 16, 17: a copy of the record, the receiver's to free.
    void PostRecordCopy(WORD code, const LMTREEITEMDATA& record);
    void BringTopToFront();
    void OnDialBNClieked(LMTREEITEMDATA* record);
    void OnSMessageBNClieked(LMTREEITEMDATA* record, int fromDoubleClick);
    void SendMakePhoneNotifyMessage(LMTREEITEMDATA* record, const tagPhoneInfoNode& phone, bool withHead);
    void SendSMessageRequest(LMTREEITEMDATA* record, const tagPhoneInfoNode& phone, bool asMobile);
    tagPhoneInfoNode* GetLMSubPhone(LMTREEITEMDATA* record);
    void CollectMulticallItem(HTREEITEM group, tagCallRequest& request);
    void RefreshGroupName(LMTREEITEMDATA* record);
    void DeletePopupMenu();
    LMTREEITEMDATA* CommandContact() const;
    void LaunchMailBatch(const CString& text, int batch, int count);

    // Group editing and drag.
    void ResetAddGroup();
    void ResetModifyGroup();
    void ShowEditMessage(const wchar_t* text);
    void StartEdit(LMTREEITEMDATA* record, const CString& text);
    void CompleteDrag(BOOL accept);
    void TidyUpEndOfDrag();
    void SuccessfulDrag();
    HTREEITEM InsertItemAndSubtree(HTREEITEM parent);
    void CopySubtree(HTREEITEM newParent, HTREEITEM oldParent);
    void CopyItem(HTREEITEM newItem, HTREEITEM oldItem);
    void SaveFirstAndLastVisibleItems();
    void ResetVisibleItems(HTREEITEM newItem, HTREEITEM oldItem, HTREEITEM extra);
    void DragMouseMove(CPoint point);
    void OnDragTimer();
    void OnHoldTimer();
    void OnActivationTimer();
    int ScrollLimit(int bar) const;

    CLMTreeRegistry m_Registry;
    ELMTreeSortMode m_eSortMode = eLMTreeSort_None;
    int m_bExpandAll = 1;
    INT m_bDealWithLM = 0, m_bDealWithGroup = 0, m_bDial = 0, m_bMultiTalk = 0, m_bMultiSM = 0;
    INT m_nUserIdentity = 0;
    CFont m_font;
    CImageList m_ImageList;

    // Where the rows under a parent start, for the paint under way.
    std::unordered_map<HTREEITEM, int> m_ParentLeft;

    // Hover.
    int m_bScrolling = 0;
    BOOL m_bButtonCursor = FALSE;
    CToolTipCtrolEx m_ToolTip;
    TRACKMOUSEEVENT* m_pTrackMouse = nullptr;

    // Mail.
    IGroupSendMail* m_pGroupSendMail = nullptr;
    std::list<std::pair<CString, std::pair<int, int>>> m_MailBatches;  // text, (batch, count)
    bool m_bMailTimer = false;

    // Activation watch while the hover look is off.
    HWND m_hLastForeground = nullptr;
    bool m_bActivationTimer = false;

    // Group editing.
    CEditEx* m_pGroupEdit = nullptr;
    bool m_bAdding = false, m_bRenaming = false;
    LMTREEITEMDATA* m_pPlaceholder = nullptr;
    LMTREEITEMDATA* m_pEditedGroup = nullptr;

    // Drag.
    bool m_bDragging = false;
    HTREEITEM m_hDragItem = nullptr;
    HTREEITEM m_hDropTarget = nullptr;
    BOOL m_bDropBefore = FALSE;
    CImageList* m_pDragImage = nullptr;
    bool m_bDragTimer = false, m_bHoldTimer = false;
    CPoint m_ptDrag;
    HTREEITEM m_hFirstVisible = nullptr, m_hLastVisible = nullptr;
};

// The mail-batch timer id (beside the drag timers).
constexpr UINT_PTR kLMTreeMailTimer = 3;
// While the main window is not in front: the watch for its return.
constexpr UINT_PTR kLMTreeActivationTimer = 4;
// The wait between two mail batches.
constexpr UINT kLMTreeMailBatchWait = 3000;
