// The answer state machine: every answer of the contact server ends here. After a login it
// brings the store up to date organisation by organisation (organisations, then per
// organisation its departments or private groups, the id lists of the groups that lost
// contacts, the changed contacts in pages), and it applies the answers to the user's own
// changes to the store and the tree.
#pragma once

#include "ContactDBHelper.h"
#include "ContactRequestManager.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class CContactApp;

namespace vl::contacts {

// One synchronisation in progress.
struct ContactSyncRun {
    std::wstring user;
    std::vector<tagGroupViewState> views; // used ones are removed
    std::vector<std::unique_ptr<tagOrgInfo>> orgs;
    std::deque<int> pendingGroups; // groups of the current organisation whose ids are checked

    tagOrgInfo* FindSyncOrg(int64_t orgId);
    tagOrgInfo* AddSyncOrg(int64_t orgId);
    void RemoveSyncOrg(int64_t orgId);
    void DropUnconfirmedOrgs();
    void RemovePendingGroupId(int groupId);
};

// A duration in milliseconds as hours, minutes, seconds and milliseconds.
struct Duration {
    int hours, minutes, seconds, millis;
};
Duration SplitDuration(DWORD ms);
// "同步联系人完毕！耗时： ..." for a synchronisation that took `ms`.
std::wstring SyncDoneText(DWORD ms);

// Is `first` a later instant than `second`? Both are server time texts ("2024-03-01
// 08:00:00", or with a "T" and fractions); an empty or unreadable text answers no.
bool IsLaterTime(const std::wstring& first, const std::wstring& second);

// The command an answer comes with when no packet carried it: the login record that
// StartupContactApp hands to the state machine itself.
inline constexpr uint32_t kNoPacket = 0;

// Can a packet of `command` answer a request of `type`? Only such an answer is read as the
// record the request expects; a failed answer (null data) must come with the same command.
bool AnswerFitsRequest(int type, uint32_t command);

class ContactSyncStateMachine {
public:
    static constexpr int kPageSize = 100;

    explicit ContactSyncStateMachine(CContactApp& app) : m_app(app) {}

    // Runs under the application's answer lock. An answer whose command does not fit the
    // pending request of its sequence is logged and dropped; the request stays pending.
    void OnAnswer(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra);

    bool Running() const { return m_run != nullptr; }

private:
    void OnLogin(int result);
    void OnOrgList(int result, VARIANT* data);
    void NextOrganisation();
    void OnDepartments(const PendingContactRequest& request, VARIANT* data);
    void OnPrivateGroups(const PendingContactRequest& request, VARIANT* data);
    void OnContactIds(const PendingContactRequest& request, int result, VARIANT* data);
    void OnContactPages(const PendingContactRequest& request, VARIANT* data, VARIANT* extra);
    void RequestIdsOrPages(tagOrgInfo& org, bool privateBook);

    void ApplyOrgList(const ProtoOrgList& list);
    void CheckOrgDeletions(const tagOrgInfo& org);
    void ApplyDepartments(const ProtoDeptList& list, const std::wstring& lastQuery);
    void ApplyPrivateGroups(const ProtoGroupList& list, const std::wstring& lastQuery);
    void SavePrivateContacts(const ProtoContactList& page);
    void SaveOrgContacts(const ProtoOrgContactList& page);

    void OnAddGroup(const PendingContactRequest& request, int sequence, bool ok, VARIANT* data);
    void OnRenameGroup(const PendingContactRequest& request, int sequence, bool ok);
    void OnDeleteGroup(const PendingContactRequest& request, int sequence, bool ok);
    void OnAddContact(const PendingContactRequest& request, int sequence, bool ok, VARIANT* data);
    void OnModifyContact(const PendingContactRequest& request, int sequence, bool ok, VARIANT* data);
    void OnMoveContact(const PendingContactRequest& request, int sequence, bool ok, VARIANT* data);
    void OnDeleteContact(const PendingContactRequest& request, int sequence, bool ok);

    ContactDBHelper& Store();
    ContactRequestManager* Requests();
    std::wstring User();

    CContactApp& m_app;
    std::unique_ptr<ContactSyncRun> m_run;
    DWORD m_startTick = 0;
};

} // namespace vl::contacts
