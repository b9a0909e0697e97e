// The multi-party page (template 240) inside the multi-party window. It builds on the page
// base's cards, trees and action log and hosts the conference logic: the log, the boxes, the
// timers, the messages to the main program and the event windows are this window's. It creates
// the telephone and contact services, puts the parties the window was opened with onto the
// cards, fills the contact trees from a loader thread while the window is already usable, lays
// out its buttons and answers the window's close request.
#pragma once

#include "MCConference.h"
#include "MCallDlgState.h"
#include "MCallEvent.h"
#include "SearchPanel.h"
#include "ServiceSink.h"
#include "TreeItemLoader.h"

#include "MCTabPageCtrl.h"

#include "VLContactAppCom_i.h"
#include "VLServiceM_i.h"
#include "com/atl.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qpui {

// The page to itself: the members the window was opened with are set (posted once).
constexpr UINT WM_MCPAGE_LOADUSER = 0x66;
// The loader -> the page (posted): a batch of tree items is ready; lParam 1 after the last.
constexpr UINT WM_MCPAGE_LOADBATCH = WM_APP + 0x240;


// A tree item's record with its member or group part, owned by the page.
struct tagMCTreeRecord {
    tagTreeItemPMData data;
    tagTreeItemMemberPart member;
    tagTreeItemGroupPart group;
    tagMCTreeRecord() = default;
    tagMCTreeRecord(const tagMCTreeRecord&) = delete;
    tagMCTreeRecord& operator=(const tagMCTreeRecord&) = delete;
    // Gives back the contact's or group's reference.
    ~tagMCTreeRecord();
};

// One item the multi-party page's loader hands over.
struct CMCContactLoaderItem {
    int nTree = 0;    // CMCContactLoader::Tree
    int nParent = -1; // index among every item handed over so far; -1 at the tree's root
    std::unique_ptr<tagMCTreeRecord> record;
    std::wstring strText; // what the tree shows
    bool bExpand = false; // the first organisation of the enterprise tree opens
};

// Reads the directory for the page's two trees on a thread of its own (COM started there).
// Items are queued and handed over in batches: `ready` is called from the loader and must only
// post. A cancel ends the reading at the next item; Join waits for the thread and is called
// before the trees and records go.
class CMCContactLoader : public CTreeItemLoader<CMCContactLoaderItem> {
public:
    enum Tree : int { ePersonal = 0, eEnterprise = 1 };
    using Item = CMCContactLoaderItem;
    // What the loader learns before the items.
    struct Facts {
        LONG lMainSession = -1;
        LONGLONG llCurOrg = 0;
        bool bOrgKnown = false;
    };

    ~CMCContactLoader();

    // `createMainSession`: the page has a server and parties but no main session yet.
    void Start(IQPSUI* server, IVLContactService* contacts, bool createMainSession, std::function<void(bool last)> ready);
    Facts GetFacts() const;

    // The reading itself, synchronous: for the thread and for checks without one.
    void Read(IQPSUI* server, IVLContactService* contacts, bool createMainSession);

private:
    void ReadContacts(IContactCollect* contacts, int tree, int parent);
    void ReadDepartment(IDepartment* department, int tree, int parent);

    Facts m_facts;
};

class CMCOutTabPageCtrl : public CMCTabPageCtrl, public IMCConferenceHost {
public:
    enum : UINT { IDC_MAIN_BUTTON = 224, IDC_GROUP_BUTTON = 223, IDC_SEARCH_PANEL = 1120 };
    enum : UINT_PTR { kCloseWaitTimer = 2004, kLoadTimer = 2005 };
    static constexpr UINT kCloseWaitMs = 500;
    // The time a tick of the load timer spends putting tree items in: between ticks the window
    // paints and answers the user.
    static constexpr int kLoadSliceMs = 20;

    // The party list is a copy the page takes over and frees (may be null).
    CMCOutTabPageCtrl(CALL_PARTY_ARRAY* parties, IDispatch* server, UINT templateId, CWnd* parent);
    ~CMCOutTabPageCtrl() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // The window's close button or system close.
    void OnCloseRequest();
    // The link to the platform is gone: the page says so and stops; it asks nothing.
    void LinkLost();
    void FillState(tagMCallWindowState& state);

    CMCConference& Conference() { return *m_conf; }
    bool Loading() const { return m_bLoading; }
    CPMTree& PersonalTree() { return m_PersonalTree; }
    CPMTree& EnterpriseTree() { return m_EnterpriseTree; }
    plexon::CButtonSEx& MainButton() { return m_btnMain; }
    plexon::CButtonSEx& GroupButton() { return m_btnGroup; }
    CMCallEvent& EventWindow(int i) { return m_events[size_t(i)]; }
    // The items the trees hold and their texts (for the tests).
    std::vector<std::wstring> TreeTexts(int tree);
    // Runs a message box; replaceable for tests (then nothing modal opens).
    static std::function<int(MCBox, const CString&, const CString&, bool)> s_messageBox;

    // ---- IMCConferenceHost ----
    void AppendLog(COLORREF colour, const CString& text) override;
    int MessageBox(MCBox kind, const CString& caption, const CString& text, bool withCancel) override;
    void StartTimer(UINT id, UINT milliseconds, bool repeat) override;
    void StopTimer(UINT id) override;
    void Broadcast(LONG type, void* record, ULONG cookie) override;
    void PostEvent(int card, UINT message, std::unique_ptr<MCEventRecord> record) override;
    void PostPage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ReportProgress(WPARAM wParam, LPARAM code) override;
    void SetStatus(const CString& text) override;
    void SetPhoneLabel(const CString& text) override;
    void CardChanged(int card) override;
    void ConferenceModeChanged(int mode, int previous) override;
    void GroupButtonChanged(int groupMode) override;
    void MemoEnabled(bool on) override;
    void RaiseWindow() override;
    bool QueryMaxCallDuration(const tagPhoneInfo& called, LONG cookie, LONGLONG* currentOrg) override;
    bool IsLoading() override { return m_bLoading; }
    const std::vector<tagTreeItemPMData*>* TreeRecords(int tree) override;
    void LoadMemberPhones(tagTreeItemPMData* record) override;
    void TreesChanged() override;
    bool FindContactByPhone(const tagPhoneInfo& phone, LONG* contactId, LONG* orgId) override;
    IDispatch* FindContactObject(LONG orgId, LONG contactId) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnPageClose(WPARAM, LPARAM);
    LRESULT OnLoadUser(WPARAM, LPARAM);
    LRESULT OnLoadBatch(WPARAM, LPARAM);
    LRESULT OnItemNotify(WPARAM, LPARAM);
    LRESULT OnTreeDblClk(WPARAM, LPARAM);
    LRESULT OnMaxCallDur(WPARAM, LPARAM);
    LRESULT OnPageMessage(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    class Sink;
    void SetUpPage();
    void StartLoader();
    void StopLoader();
    void ApplyBatch();
    void FinishLoading();
    void SetButtonImage(plexon::CButtonSEx& button, UINT bitmap, UINT id, const wchar_t* tip, bool strip);
    int CardIndex(HWND card);

    std::unique_ptr<CMCConference> m_conf;
    CComPtr<IQPSUI> m_pServer;
    Sink* m_pSink = nullptr;
    DWORD m_dwCookie = 0;
    CComPtr<IVLTelephoneService> m_pTel;
    CVLQPServiceEventHandler m_telSink;
    CComPtr<IVLContactService> m_pContacts;
    plexon::CButtonSEx m_btnMain;
    plexon::CButtonSEx m_btnGroup;
    qpui::CFindLMPanel m_search;
    std::array<CMCallEvent, 6> m_events;
    CMCContactLoader m_loader;
    std::vector<std::unique_ptr<tagMCTreeRecord>> m_records;
    std::vector<HTREEITEM> m_loadedItems; // by the loader's item index
    std::vector<int> m_loadedParents;     // by the loader's item index: its parent's index, -1 at a root
    std::vector<CMCContactLoader::Item> m_pendingItems; // taken from the loader, not yet in a tree
    size_t m_nPendingAt = 0;              // the next of them to go in
    bool m_bLoaderDone = false;           // the loader's last batch has been announced
    bool m_bLoadTimer = false;
    std::vector<HTREEITEM> m_expandLater; // opened once their children are in
    std::atomic<bool> m_bLoading {false};
    bool m_bClosing = false;
    bool m_bLinkLost = false;
    bool m_bHadParties = false;
    int m_nParties = 0;
    int m_nButtonsMode = 0; // the conference mode the buttons show; their places follow it
    std::set<UINT> m_singleShots; // timers of the logic that fire once
};

} // namespace qpui
