// The group short-message window: one text to up to 100 recipients. The left column shows
// this window's sends and their reports above the input; the right column holds either the
// recipients (list, number entry, the personal and enterprise picker trees) or the stored
// sends of the session. It runs as the main window of its own logical UI thread.
#pragma once

#include "GroupSend.h"
#include "MoreShortMessageRules.h"
#include "SMLoader.h"
#include "SMRecipients.h"
#include "SMRecordPanes.h"

#include "Balance.h"
#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "EditEx.h"
#include "HyperLink.h"
#include "ImageReader.h"
#include "ModeButton.h"
#include "SendEdit.h"
#include "FindLMPanel.h"
#include "HMenuPageControl.h"
#include "ListCtrlCl.h"
#include "MenuEx.h"
#include "MessageRouter.h"
#include "PromptEdit.h"
#include "StaticEx.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>


#define WM_GROUPSMS_SENT 0x701
#define WM_GROUPSMS_AFTER_SEND 0x801

namespace shell {

// A multi-party call whose participants become the recipients.
struct tagMoreSMessageCallRequest {
    LONG lOrgId = 0;
    LONG lContactId = 0;
    int64_t llConferenceId = 0;
};

// Process-wide: 0 while the contacts load (one group window exists at a time).
extern std::atomic<int> g_nMoreSMessageReady;

class CMoreShortMessage : public CDialog, public CRouterObserver {
public:
    // Column widths.
    enum : int { kCompose = 200, kRecords = 400, kHidden = 0 };

    CMoreShortMessage(const std::wstring& key, LONG departmentId, LONG orgSelector,
        std::unique_ptr<tagMoreSMessageCallRequest> call);
    ~CMoreShortMessage() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnRouterMsg(tagRouterMessage* msg) override;
    void OnOK() override {}
    void OnCancel() override { PostMessage(WM_CLOSE); }

    // Read-outs for the thread and tests.
    CSMRecipients& Recipients() { return m_recipients; }
    CSPMTree& PersonalTree() { return m_personalTree; }
    CSPMTree& EnterpriseTree() { return m_enterpriseTree; }
    CHMenuPageControl& PageTabs() { return m_tabs; }
    CMoreShortMessageView& SendView() { return m_view; }
    CMoreShortMessageReord& RecordView() { return m_record; }
    tagSMSBalanceInfo& Balance() { return m_balance; }
    int ColumnWidth() const { return m_nColumn; }
    int ViewHeight() const { return m_nViewHeight; }
    CBalance& ReplyBar() { return m_replyBar; }
    // The image buttons: 2102, 2103 under the conversation, 2123 in the low-balance bar,
    // 2124 and 2126 at the ends of the reply-mode bar, the record switch 2101 beside them,
    // import 2122 and clear 2121 in the recipient header.
    CButtonEx& UnderViewButton(int i) { return i == 0 ? m_under1 : m_under2; }
    CButtonEx& RechargeButton() { return m_recharge; }
    CButtonEx& ReplyInfoButton() { return m_replyInfo; }
    CButtonEx& ReplyCloseButton() { return m_replyClose; }
    CButtonEx& RecordSwitch() { return m_recordSwitch; }
    CButtonEx& ClearButton() { return m_clear; }
    CButtonEx& ImportButton() { return m_import; }
    // Where the splitter's drag line is drawn while dragging (empty when none).
    CRect DragLine() const { return m_rcDragLine; }
    CBalance& LowBalanceBar() { return m_lowBalance; }
    CFindLMDropDownPanel& SearchDropDown() { return m_dropDown; }
    CPromptEdit& NumberEntry() { return m_entry; }
    int PageCount() const { return m_nPageCount; }
    int CurrentPage() const { return m_nPage; }
    bool Loading() const { return m_bLoading.load(); }
    CRichEditCtrl& Input() { return m_input; }
    // The right column's toggle strip and the image it shows (hidden column or not).
    CImageCtrl& Toggle() { return m_toggle; }
    UINT ToggleImage() const { return m_nToggleImage; }
    CButtonEx& SendButton() { return m_send; }
    CCheckBoxEx& SignatureBox() { return m_signature; }
    CArrowButton& ArrowButton() { return m_arrow; }
    CListCtrlCl& RecipientList() { return m_list; }
    CHyperLink& MoreLink() { return m_more; }
    // The menus last opened: a recipient's numbers, the send keys (null before the first).
    CMenuEx* NumberMenu() const { return m_pNumberMenu.get(); }
    CMenuEx* SendKeyMenu() const { return m_pSendKeyMenu.get(); }
    // Test-only: the loader's snapshot source (the contact service by default).
    static void SetSnapshotSource(std::function<SMLoadSnapshot()> source);

    // The record panel (2101) on or off.
    void ToggleRecords();
    // Enter in the page edit with this text.
    void GoToTypedPage(const std::wstring& text);
    void Send();

protected:
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnClose();
    void OnDestroy();
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    void OnTimer(UINT_PTR id);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    LRESULT OnRecharge(WPARAM, LPARAM);
    LRESULT OnPageNotify(WPARAM, LPARAM page);
    LRESULT OnFindListNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnReplyModeSettings(WPARAM, LPARAM);
    LRESULT OnTreeClick(WPARAM id, LPARAM record);
    LRESULT OnListClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnSent(WPARAM, LPARAM text);
    LRESULT OnResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnAfterSend(WPARAM, LPARAM);
    LRESULT OnReloadRecords(WPARAM, LPARAM);
    LRESULT OnLoaderFill(WPARAM, LPARAM snapshot);
    LRESULT OnLoaderDone(WPARAM, LPARAM);
    LRESULT OnHotKey(WPARAM id, LPARAM);
    LRESULT OnBannerClose(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void ApplyState();
    void Refresh();
    void SyncList();
    void ShowTab(int page);
    void ShowRecordPage();
    void ReloadRecords();
    void Import();
    void OpenSendKeyMenu();
    void RecordSearch();
    void AddCallParticipants();
    std::wstring UserName();
    std::wstring Owner();
    void Tip(const std::wstring& text);
    void ShowBalance();
    void TimedMomentChanged();
    void DateFilterChanged();
    std::wstring ReplyModeText();
    CRect SplitterBand();
    // The drag line follows `y` while it lies within the splitter's limits.
    void MoveDragLine(int y);
    void CreateImageButton(CButtonEx& button, UINT id, UINT image, COLORREF under, const wchar_t* tip);
    void SearchContacts();
    void SetToggleImage(UINT image, const wchar_t* text);
    void HideSearch();
    bool SearchShown();
    void EnterInEntry();

    std::wstring m_strKey;
    LONG m_lDepartment;
    LONG m_lSelector;
    std::unique_ptr<tagMoreSMessageCallRequest> m_call;
    LONGLONG m_llOrgId = 0;
    int64_t m_llOpened = 0;
    int m_nColumn = kCompose;
    int m_nViewHeight = 290;
    bool m_bRecordMode = false;
    bool m_bBannerClosed = false;
    int m_nTab = eHMPagePersonal;
    int m_nTotal = 0, m_nPageCount = 1, m_nPage = 1, m_nShownPage = 0;
    std::wstring m_strTitle;
    tagSMSBalanceInfo m_balance;
    std::atomic<bool> m_bLoading {true};
    std::thread m_loader;
    struct LoaderState {
        std::atomic<bool> done {false};
        SMLoadSnapshot snapshot;
    };
    std::shared_ptr<LoaderState> m_snapshot;
    tagTreeItemData* m_self = nullptr;
    tagTreeItemData* m_pendingGroup = nullptr;
    CSPMTree* m_pendingTree = nullptr;

    CMoreShortMessageView m_view;
    CMoreShortMessageReord m_record;
    CSendEdit m_input;
    CFont m_inputFont;
    CImageCtrl m_toggle;
    UINT m_nToggleImage = IDB_SMS_PANEL_HIDE;
    CCheckBoxEx m_signature, m_timed;
    CButtonEx m_close, m_send;
    CArrowButton m_arrow;
    CDateTimeCtrl m_picker, m_dateFilter;
    CFont m_pickerFont;
    CButtonEx m_search;
    CButtonExSp m_recordTitle;
    CHyperLink m_first, m_prev, m_next, m_last;
    CHyperLink m_more; // made and laid out, never shown
    CHMenuPageControl m_tabs; // the personal and the enterprise tree
    CEditEx m_pageEdit;
    CStaticEx m_pageLabel, m_pagesLabel;
    CStaticEx m_header, m_count;
    CListCtrlCl m_list;
    CBalance m_lowBalance, m_replyBar;
    CFindLMDropDownPanel m_dropDown;
    bool m_bLowBalanceShown = false;
    bool m_bSplitting = false;
    CRect m_rcDragLine {0, 0, 0, 0};
    CStatic m_dragLine;
    CButtonEx m_under1, m_under2, m_recharge, m_replyInfo, m_replyClose, m_recordSwitch, m_clear, m_import;
    CImageList m_rowImages;
    CPromptEdit m_entry, m_searchText;
    CSPMTree m_personalTree, m_enterpriseTree;
    CSMRecipients m_recipients;
    size_t m_nMenuRow = 0;
    std::unique_ptr<CMenuEx> m_pNumberMenu, m_pSendKeyMenu;
    bool m_bMessageMode = false; // the account's message mode as the send-key menu showed it
};

} // namespace shell
