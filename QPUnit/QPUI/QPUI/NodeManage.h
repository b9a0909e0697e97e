// The call-party nodes a call window keeps: one per call it knows, with the texts it shows,
// the engine session and state, the times, the direction and the call's member record. The
// window's thread and the threads that hand calls over or fire events use it at once, so
// every operation holds the list's lock for its whole run (never across calls).
#pragma once

#include "QPUIRecords.h"

#include <ctime>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace qpui {

// A node keeps its session's state as the engine gives it (emQPSessionState), except that the
// session list marks a call still being set up by its direction, on the numbers of the
// engine's incoming and ring-back states.
enum emTalkNodeSetup : INT {
    eNodeCallingOut = eQPInComing, // an outgoing call being set up: "呼出"
    eNodeRingingIn = eQPRingBack,  // an incoming call waiting for an answer: "新呼入"
};

struct tagTalkDetailNode {
    tagTalkDetailNode();
    ~tagTalkDetailNode();
    tagTalkDetailNode(const tagTalkDetailNode&) = delete;
    tagTalkDetailNode& operator=(const tagTalkDetailNode&) = delete;

    INT nNodeId = 0;
    std::wstring strName;
    std::wstring strPhone;      // area code and number run together: the node's number key
    std::wstring strLocate;
    std::wstring strOrgName;
    std::wstring strSelfPhone;  // own phone's area code and number, each trimmed, run together
    std::wstring strStatus;
    INT nState = 0;
    LONG lSessionID = 0;
    INT nContactType = 0;
    time_t tStart = 0;
    INT nSeconds = 0;
    BYTE byDirect = 0; // eSCallDlgOut or eSCallDlgIn
    tagQDPhoneIdInfo qdInfo;
    tagSCallMember* pMember; // owned, never null
};

class CSTalkingLmNodeManage {
public:
    CSTalkingLmNodeManage();
    ~CSTalkingLmNodeManage();

    // Takes the node over; 0 for null.
    int AddNode(tagTalkDetailNode* node);
    int RemoveAll();
    static int FillNode(tagTalkDetailNode* node, const tagSCallMember* member);
    // Everything but the organisation name; the member into the target's own record.
    static int CopyNode(tagTalkDetailNode* target, const tagTalkDetailNode* source);
    int GetNodeBySession(tagTalkDetailNode* target, LONG session);
    int FindNodeBySession(LONG session, tagTalkDetailNode* target);
    BOOL HasSession(LONG session);
    BOOL SetState(LONG session, INT state);
    BOOL ChangeSessionId(LONG oldSession, LONG newSession);
    INT GetFirstState();
    INT GetState(LONG session);
    int UpdateSeconds(LONG session);
    INT GetSeconds(LONG session);
    void RestartTime(LONG session);
    void SetMaxCallDur(LONG session, ULONG seconds);
    int RemoveEnded(LONG session, INT state1, INT state2);
    BOOL RemoveSession(LONG session);
    BOOL HasMainSession(LONG mainSession);
    LONG GetSessionByMainSession(LONG mainSession);
    // The node's own record, valid until the node goes; null when none.
    tagSCallMember* GetMember(LONG session);
    BOOL HasPhone(const std::wstring& phone);
    INT GetStateByPhone(const std::wstring& phone);
    int FindTalkDetailNodeByPhoneNum(const std::wstring& number, tagTalkDetailNode* target);
    int UpdateQuickDialInfo(const tagQDPhoneIdInfo& answer);
    ULONG GetPhoneIdFromSessionId(LONG session);
    size_t Count();
    // Every node in list order, under the lock; `fn` must not call back into the list.
    void ForEachNode(const std::function<void(tagTalkDetailNode&)>& fn);

    // The clock nodes are stamped with; replaceable for tests.
    std::function<time_t()> m_now = [] { return time(nullptr); };

private:
    // Area code, "-" when there is one, number: what quick-dial answers are matched by.
    static std::wstring NumberText(const tagTalkDetailNode& node);
    INT Seconds(const tagTalkDetailNode& node) const;
    template <class Fn>
    BOOL ForSession(LONG session, Fn fn);
    tagTalkDetailNode* FirstOf(LONG session);

    std::mutex m_lock;
    std::list<std::unique_ptr<tagTalkDetailNode>> m_nodes;
};

} // namespace qpui
