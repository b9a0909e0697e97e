// The group-mail window: the contact service, the two tree managers, every command and
// notification, and the mail hand-off of OK.
#pragma once

#include "GSMTrees.h"
#include "GroupMailMainDlg.h"
#include "MailHandoff.h"

#include "MenuEx.h"

#include <memory>

namespace gsm {

constexpr UINT kGSMHandoffTimer = 0x6301;
constexpr UINT kGSMHandoffPollMs = 50;
// Posted by the mail-client lookup's worker once the answer is in.
constexpr UINT WM_GSM_MAIL_CLIENT_KNOWN = WM_APP + 0x63;
// Shown when no program took a text of the hand-off.
inline constexpr const wchar_t* kGSMNoMailProgram =
    L"未能打开邮件程序：没有程序接收这封邮件。请先设置默认的邮件程序，然后重试。";

class CGroupSendMailDlg : public CGroupMailMainDlg {
    friend class CGSMContactTree;
    friend class CGSMGroupTree;

public:
    // The window takes the contact list over (its contacts are released when the window
    // goes); the pre-selected object is only looked at.
    CGroupSendMailDlg(IDispatch* preSelected, CPtrList* contactList, CWnd* parent = nullptr);
    ~CGroupSendMailDlg() override;

    // Where OK hands its texts; the desktop's by default.
    static void SetMailShell(gsm::MailShell* shell);

    CGSMContactTree* ContactManager() { return m_pContactTree.get(); }
    CGSMGroupTree* GroupManager() { return m_pGroupTree.get(); }
    IVLContactService* ContactService() const { return m_pContactService; }
    tagGMTreeItemPMData* CurrentGroup() const { return m_pCurGroup; }
    void SetCurrentGroup(tagGMTreeItemPMData* record) { m_pCurGroup = record; }
    int SaveCcAsTo() const { return m_bSaveCcAsTo; }
    int NotEditing() const { return m_bNotEditing; }
    bool HandoffRunning() const { return m_handoff.active; }
    std::vector<gsm::MailRecipient> Recipients(CSelectEditListBox& list) const;

    void OnSave();
    void OnLeaveEditMode();
    void OnEditGroup();
    void OnDeleteGroup();
    void OnSendMail();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override { OnSendMail(); }
    void OnDestroy();
    void OnTimer(UINT_PTR id);
    void OnClearTo();
    void OnClearCc();
    LRESULT OnFindPanelSearch(WPARAM wParam, LPARAM lParam);
    LRESULT OnFindListNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnSelectEditNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnTreeNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnHintNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnMailClientKnown(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void EnableOtherGroups(tagGMTreeItemPMData* except, int enable);
    void MemberMarkNotify(const tagGMTreeNotify& packet);
    void GroupDefaultNotify(const tagGMTreeNotify& packet);
    void ShowGroupMenu(const tagGMTreeNotify& packet);
    void StartNextText();
    void FinishText(bool accepted, int exitCode);

    IVLContactService* m_pContactService = nullptr;
    IDispatch* m_pPreSelected;
    CPtrList* m_pContactList;
    std::unique_ptr<CGSMContactTree> m_pContactTree;
    std::unique_ptr<CGSMGroupTree> m_pGroupTree;
    std::unique_ptr<CMenuEx> m_pMenu;
    tagGMTreeItemPMData* m_pCurGroup = nullptr;
    int m_bSaveCcAsTo = 0;
    int m_bNotEditing = 1;
    // The default mail client, asked once per window off this thread; an OK pressed
    // before the answer goes on when it arrives.
    gsm::MailClientLookup m_clientLookup;
    bool m_sendWhenKnown = false;

    // One OK's hand-off, run by timer steps while the window is disabled.
    struct Handoff {
        bool active = false;
        gsm::MailPlan plan;
        size_t next = 0;     // the text being handed over
        pid_t running = -1;  // its process
        DWORD startedAt = 0;
        int exitCode = 0;    // of a text that ended before its pause did
        int refused = 0;     // texts no program took
    } m_handoff;
};

} // namespace gsm
