// CSelectPhoneDlg: the modal window in which the user picks the colleague an incoming call is
// transferred to, from the enterprise directory of the current organisation or by typing, and
// the transfer type (at once or after asking), kept per account. The pieces that decide
// (the chosen target, the directory's order, the loader, the account's transfer type) stand
// apart from the window so that they can be used and checked without one.
#pragma once

#include "QPKernel_i.h"

#include "DataBase_i.h"
#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"

#include "ButtonSEx.h"
#include "ContactTrees.h"
#include "MultiCallTabCtrl.h"
#include "SearchPanel.h"
#include "TreeItemLoader.h"

#include "com/atl.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qpui {

constexpr UINT IDD_SELECT_PHONE_DLG = 278;
// The loader has items ready (posted by the loader's worker).
constexpr UINT WM_SELPHONE_LOADED = WM_APP + 0x278;

// The colleague the call goes to.
class CTransferTarget {
public:
    CTransferTarget() = default;
    CTransferTarget(const CTransferTarget&) = delete;
    CTransferTarget& operator=(const CTransferTarget&) = delete;
    ~CTransferTarget() { ClearPhone(); }

    // Stores the contact with the number to call: a given phone with a number, else the
    // contact's extension (type 6), else its first exclusive phone (type 5). 1 when stored;
    // 0 (the previous target kept) without a contact or a usable number.
    int Set(IContact* contact, const std::wstring& name, const PHONE_INFO* phone, int type);

    LONG lContactId = 0;
    LONG lOrgId = 0;
    std::wstring strName;
    PHONE_INFO phone {}; // strings owned here (narrow, the system code page)
    int nType = 0;       // the transfer type at the moment of the choice

private:
    void ClearPhone();
};

// What the loader reads for one node of the directory.
struct tagTransferTreeItem {
    int nKind = 0; // 0 a group (organisation or department), 1 a member
    LONG nOrder = 0;
    std::wstring strName;
    LONG lGroupId = 0, lParentGroupId = 0;
    LONG lContactId = 0, lOrgId = 0;
    int nContactType = 0;
    int nHead = 0;
    CComPtr<IDispatch> object; // the IOrg, IDepartment or IContact
};

// A record of the chooser's tree: the tree's own record with its member or group part, and
// the reference to the contact, department or organisation the node shows.
struct tagTransferTreeRecord : tagTreeItemPMData {
    tagTreeItemMemberPart member;
    tagTreeItemGroupPart group;
    CComPtr<IDispatch> object;
};
// The tree's record of a node the loader read, under `parent`.
std::unique_ptr<tagTransferTreeRecord> MakeTransferTreeRecord(const tagTransferTreeItem& item, HTREEITEM parent);

// The directory's order: a group named "未分配部门" last, members before groups, smaller
// order first, then the names' bytes in the system code page. 1 puts a after b.
int CompareTransferTreeItems(const tagTreeItemPMData* a, const tagTreeItemPMData* b);
// The head picture of a member by the contact's sex.
int TransferHeadImage(int sex);

// One item the chooser's loader hands over.
struct CDirectoryLoaderItem {
    int nParent; // index of the parent among every item handed over so far, -1 at the root
    std::unique_ptr<tagTransferTreeItem> record;
    std::wstring strText; // what the tree shows
};

// The directory of one organisation, read on a worker thread. Items are handed over in
// batches: the worker queues them and calls `ready` (which must only post); the window's
// thread takes them. A cancel ends the reading at the next item; Join waits for the worker.
class CDirectoryLoader : public CTreeItemLoader<CDirectoryLoaderItem> {
public:
    using Item = CDirectoryLoaderItem;
    ~CDirectoryLoader();

    void Start(IVLContactService* service, LONG orgId, std::function<void()> ready);

    // Reads synchronously, for the worker and for checks without a thread.
    void Read(IVLContactService* service, LONG orgId);

private:
    void ReadContacts(IContactCollect* contacts, int parent);
    void ReadDepartment(IDepartment* department, int parent);

};

// The account's transfer type in the database server (its change-call mode).
enum emTransferType : int {
    eTransferAtOnce = 0,
    eTransferAfterAsking = 1,
};
int ReadTransferType(IDataBase* db, const std::wstring& userId);
void StoreTransferType(IDataBase* db, const std::wstring& userId, int type);

class CSelectPhoneDlg : public CDialog {
public:
    enum : UINT { IDC_TAB = 301, IDC_TREE = 222, IDC_FIND = 1120, IDC_TRANSFER = 324, IDC_TYPE = 325 };
    enum : UINT { ID_TYPE_DIRECT = 32921, ID_TYPE_APPLY = 32922, ID_TYPE_LAST = 32936 };
    enum : UINT_PTR { kCloseTimer = 278 };

    explicit CSelectPhoneDlg(CWnd* parent = nullptr);
    ~CSelectPhoneDlg() override;

    // The screen point of the window's top-left corner.
    void SetOpenPos(int x, int y)
    {
        m_ptOpen = CPoint(x, y);
    }
    const CTransferTarget& Target() const { return m_target; }

    // What the user does; public so that tests and the roads can act as the user.
    int SetTransferTarget(IContact* contact, const std::wstring& name, const PHONE_INFO* phone);
    void OnTransferButton();
    void OnTransferTypeButton();
    void OnTransferTypeMenu(UINT id);
    void ChooseItem(const tagTreeItemPMData* item, bool doubleClick);
    void CloseByButton();
    // Until the loader has ended and its last items are in the tree.
    bool IsLoading() const { return !m_bLoadDone; }

    // Read-outs.
    int TransferType() const { return m_nType; }
    LONG OrgId() const { return m_lOrgId; }
    CSPLMTree& Tree() { return m_tree; }
    CMulitCallLMTabCtrl& Tabs() { return m_tab; }
    plexon::CButtonSEx& TransferButton() { return m_btnTransfer; }
    CEdit& FindEdit() { return m_panel.Edit(); }
    qpui::CSpFindLMPanel& FindPanel() { return m_panel; }
    CWnd* OpenBox() const { return m_pBox; }
    std::wstring LastBoxText() const { return m_strLastBox; }
    // The tree's items in the order shown, depth first, each as "depth:text".
    std::vector<std::wstring> TreeLines();
    // Seams for tests: the services the window asks.
    static std::function<IVLContactService*()> s_contactService;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override {}
    void OnCancel() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnClose();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnTypeMenu(UINT id);
    LRESULT OnLoaded(WPARAM, LPARAM);
    LRESULT OnFindPanelNotify(WPARAM, LPARAM);
    LRESULT OnFindListNotify(WPARAM, LPARAM);
    LRESULT OnTreeDblClkMsg(WPARAM, LPARAM);
    LRESULT OnTreeClickMsg(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void ReadAccount();
    void SetTransferTypeButton(int type);
    void Layout();
    void InsertLoaded();
    void SortChildren(HTREEITEM parent);
    void FreeTreeItems();
    // Ends with `result` once the directory is in; else waits 500 ms once, then refuses.
    void EndWhenLoaded(int result);
    void ShowBox(bool info, const wchar_t* text);
    CRect CloseRect() const;

    CTransferTarget m_target;
    CDirectoryLoader m_loader;
    bool m_bLoadDone = true;
    std::vector<HTREEITEM> m_items; // by the loader's index
    std::vector<std::unique_ptr<tagTransferTreeRecord>> m_records;
    CComPtr<IVLContactService> m_service;
    CComPtr<IDataBase> m_db;
    int m_nType = 0;
    LONG m_lOrgId = 0;
    std::wstring m_strUserId;
    CPoint m_ptOpen {-2, -2};
    int m_nPendingEnd = 0; // the result the close timer ends with, 0 when none waits
    bool m_bClosing = false;

    // The tree lives on the strip's page, so it goes first.
    CMulitCallLMTabCtrl m_tab;
    CSPLMTree m_tree;
    qpui::CSpFindLMPanel m_panel;
    plexon::CButtonSEx m_btnTransfer, m_btnType;
    CFont m_titleFont;
    // The close button's look, also its face colour's index.
    enum CloseState : int { eCloseNormal = 0, eCloseHover = 1, eClosePressed = 2 };
    int m_nCloseState = eCloseNormal;
    CWnd* m_pBox = nullptr;
    std::wstring m_strLastBox;
};

} // namespace qpui
