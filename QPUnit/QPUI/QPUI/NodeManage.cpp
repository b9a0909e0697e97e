/*
 * Keeps a locked list of call nodes that can be searched by session, main session or phone number.
 * AddNode takes a node in and stamps its start time, from which elapsed seconds are worked out on
 * request. Single-node lookups take the earliest added match, while ForSession and the removals by
 * session act on every node with that id. FirstOf, Seconds and the node helpers take no lock
 * themselves, so methods working on listed nodes hold m_lock around them.
 */
#include "NodeManage.h"

#include "DataProc.h"
#include "QPUIFactory.h"
#include "QPUILog.h"

namespace qpui {

namespace {

std::wstring Trimmed(const char* part)
{
    std::wstring text = CDataProc::AnsiToWide(part);
    const size_t first = text.find_first_not_of(L" \t");
    // A blank text must leave here, because substr would throw on npos. Otherwise " 010 " gives
    // first 1 and last 3, so three characters from index 1: "010".
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::wstring Text(const wchar_t* text)
{
    // Building a wstring from a null pointer is undefined, so null becomes an empty text.
    return text ? text : L"";
}

} // namespace

// Each node owns its own tagSCallMember from construction to destruction, which is why copying a
// node must never simply assign the pointer.
tagTalkDetailNode::tagTalkDetailNode() : pMember(CDataProc::New<tagSCallMember>()) {}

tagTalkDetailNode::~tagTalkDetailNode()
{
    CDataProc::Instance().FreeSCallMember(pMember);
}

CSTalkingLmNodeManage::CSTalkingLmNodeManage() = default;

CSTalkingLmNodeManage::~CSTalkingLmNodeManage()
{
    RemoveAll();
}

int CSTalkingLmNodeManage::AddNode(tagTalkDetailNode* node)
{
    if (!node)
        return 0;
    std::lock_guard guard(m_lock);
    // Overwrites any start time the caller set: the call's duration counts from its entry into the
    // list.
    node->tStart = m_now();
    // The list owns the node from here, so the caller must not delete it. Adding at the back keeps
    // the oldest node first, which FirstOf and GetFirstState depend on.
    m_nodes.emplace_back(node);
    return 1;
}

int CSTalkingLmNodeManage::RemoveAll()
{
    std::lock_guard guard(m_lock);
    // Destroying the nodes also frees the member each one owns.
    m_nodes.clear();
    return 1;
}

int CSTalkingLmNodeManage::FillNode(tagTalkDetailNode* node, const tagSCallMember* member)
{
    // Only the descriptive fields are filled; pMember, the state and the times stay as they were.
    // A missing self phone or party likewise leaves the node's earlier values in place.
    if (!node || !member)
        return 0;
    node->lSessionID = member->lSessionID;
    if (const PHONE_INFO* self = member->pSelfPhone)
        node->strSelfPhone = Trimmed(self->pstrArea) + Trimmed(self->pstrPhone);
    if (const CALL_PARTY_INFO* party = member->pCallParty) {
        node->strName = Text(party->pstrUsr);
        node->strLocate = Text(party->pstrLocate);
        node->strOrgName = Text(party->pstrOrgName);
        node->nContactType = party->nContactType;
        if (const PHONE_INFO* phone = party->pPhone)
            node->strPhone = CDataProc::AnsiToWide(phone->pstrArea) + CDataProc::AnsiToWide(phone->pstrPhone);
    }
    return 1;
}

int CSTalkingLmNodeManage::CopyNode(tagTalkDetailNode* target, const tagTalkDetailNode* source)
{
    if (!target || !source)
        return 0;
    // Copying a node onto itself must stop here, since the clearing below would wipe the member
    // that is about to be read.
    if (target == source)
        return 1;
    target->lSessionID = source->lSessionID;
    target->nState = source->nState;
    target->strLocate = source->strLocate;
    target->strName = source->strName;
    target->strSelfPhone = source->strSelfPhone;
    target->strPhone = source->strPhone;
    target->strStatus = source->strStatus;
    target->nContactType = source->nContactType;
    target->nSeconds = source->nSeconds;
    target->tStart = source->tStart;
    target->nNodeId = source->nNodeId;
    target->byDirect = source->byDirect;
    target->qdInfo = source->qdInfo;
    CDataProc& proc = CDataProc::Instance();
    // The target keeps its own member object: old contents are cleared, then refilled through
    // CopySCallMember. Sharing the source's pointer would make both destructors free it.
    proc.ClearSCallMember(target->pMember);
    if (target->pMember)
        proc.CopySCallMember(target->pMember, source->pMember);
    return 1;
}

std::wstring CSTalkingLmNodeManage::NumberText(const tagTalkDetailNode& node)
{
    // Reads the number from the member's party, not from strPhone, so it can differ from what
    // HasPhone compares. Without a member, party or phone the text is empty.
    const CALL_PARTY_INFO* party = node.pMember ? node.pMember->pCallParty : nullptr;
    return party && party->pPhone ? CQPUIFactory::NumberText(*party->pPhone) : std::wstring();
}

INT CSTalkingLmNodeManage::Seconds(const tagTalkDetailNode& node) const
{
    // Whole seconds since the start stamp: a start of 1000 and a present time of 1065 give 65.
    return INT(difftime(m_now(), node.tStart));
}

template <class Fn>
BOOL CSTalkingLmNodeManage::ForSession(LONG session, Fn fn)
{
    // The lock stays held while fn runs, so fn can change the node in place. The result tells
    // whether at least one node matched.
    std::lock_guard guard(m_lock);
    BOOL any = FALSE;
    for (auto& node : m_nodes)
        if (node->lSessionID == session) {
            fn(*node);
            any = TRUE;
        }
    return any;
}

tagTalkDetailNode* CSTalkingLmNodeManage::FirstOf(LONG session)
{
    // Callers must already hold m_lock, and must keep it for as long as they use the returned
    // pointer.
    for (auto& node : m_nodes)
        if (node->lSessionID == session)
            return node.get();
    return nullptr;
}

int CSTalkingLmNodeManage::GetNodeBySession(tagTalkDetailNode* target, LONG session)
{
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    // Copies the stored seconds as they stand, unlike FindNodeBySession, which refreshes them
    // first. An unknown session gives 0 and leaves the target untouched.
    return node ? CopyNode(target, node) : 0;
}

int CSTalkingLmNodeManage::FindNodeBySession(LONG session, tagTalkDetailNode* target)
{
    if (!target)
        return 0;
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    if (!node)
        return 0;
    // Refreshed in the listed node before the copy, so both carry the same up-to-date duration.
    node->nSeconds = Seconds(*node);
    return CopyNode(target, node);
}

BOOL CSTalkingLmNodeManage::HasSession(LONG session)
{
    // Negative ids never count as a session, even if a listed node still carries one such as -1.
    if (session < 0)
        return FALSE;
    std::lock_guard guard(m_lock);
    return FirstOf(session) != nullptr;
}

BOOL CSTalkingLmNodeManage::SetState(LONG session, INT state)
{
    return ForSession(session, [&](tagTalkDetailNode& n) { n.nState = state; });
}

BOOL CSTalkingLmNodeManage::ChangeSessionId(LONG oldSession, LONG newSession)
{
    // Later calls must use the new id; the old one no longer finds these nodes.
    return ForSession(oldSession, [&](tagTalkDetailNode& n) { n.lSessionID = newSession; });
}

INT CSTalkingLmNodeManage::GetFirstState()
{
    std::lock_guard guard(m_lock);
    return m_nodes.empty() ? 0 : m_nodes.front()->nState;
}

INT CSTalkingLmNodeManage::GetState(LONG session)
{
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    // 0 stands both for an unknown session and for a node whose state is 0; HasSession tells them
    // apart.
    return node ? node->nState : 0;
}

int CSTalkingLmNodeManage::UpdateSeconds(LONG session)
{
    ForSession(session, [&](tagTalkDetailNode& n) { n.nSeconds = Seconds(n); });
    return 1;
}

INT CSTalkingLmNodeManage::GetSeconds(LONG session)
{
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    // -1 marks an unknown session, since 0 is a valid duration for a call that has just started.
    if (!node)
        return -1;
    node->nSeconds = Seconds(*node);
    return node->nSeconds;
}

void CSTalkingLmNodeManage::RestartTime(LONG session)
{
    ForSession(session, [&](tagTalkDetailNode& n) {
        // Both fields are reset together: the stamp restarts later calculations, and the zero
        // serves readers of the stored value.
        n.tStart = m_now();
        n.nSeconds = 0;
    });
}

void CSTalkingLmNodeManage::SetMaxCallDur(LONG session, ULONG seconds)
{
    ForSession(session, [&](tagTalkDetailNode& n) {
        // The limit is stored only in a member that has a party; other nodes are passed over
        // silently.
        if (n.pMember && n.pMember->pCallParty)
            n.pMember->uMaxDur = seconds;
    });
}

int CSTalkingLmNodeManage::RemoveEnded(LONG session, INT state1, INT state2)
{
    std::lock_guard guard(m_lock);
    // Both session and state must match: with session 7 and states 3 and 4, a node of session 7 in
    // state 2 stays. The result is 1 even if nothing was removed.
    m_nodes.remove_if([&](const auto& n) {
        return n->lSessionID == session && (n->nState == state1 || n->nState == state2);
    });
    return 1;
}

BOOL CSTalkingLmNodeManage::RemoveSession(LONG session)
{
    std::lock_guard guard(m_lock);
    const size_t before = m_nodes.size();
    m_nodes.remove_if([&](const auto& n) { return n->lSessionID == session; });
    // A smaller count means that at least one node went, so an unknown session gives FALSE.
    return m_nodes.size() != before;
}

BOOL CSTalkingLmNodeManage::HasMainSession(LONG mainSession)
{
    std::lock_guard guard(m_lock);
    for (auto& n : m_nodes)
        if (n->pMember && n->pMember->nMainSessionID == mainSession)
            return TRUE;
    return FALSE;
}

LONG CSTalkingLmNodeManage::GetSessionByMainSession(LONG mainSession)
{
    std::lock_guard guard(m_lock);
    for (auto& n : m_nodes)
        if (n->pMember && n->pMember->nMainSessionID == mainSession)
            return n->lSessionID;
    // -1 means that no listed member belongs to this main session.
    return -1;
}

tagSCallMember* CSTalkingLmNodeManage::GetMember(LONG session)
{
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    return node ? node->pMember : nullptr;
}

BOOL CSTalkingLmNodeManage::HasPhone(const std::wstring& phone)
{
    std::lock_guard guard(m_lock);
    for (auto& n : m_nodes)
        if (n->strPhone == phone)
            return TRUE;
    return FALSE;
}

INT CSTalkingLmNodeManage::GetStateByPhone(const std::wstring& phone)
{
    std::lock_guard guard(m_lock);
    for (auto& n : m_nodes)
        if (n->strPhone == phone)
            return n->nState;
    return 0;
}

int CSTalkingLmNodeManage::FindTalkDetailNodeByPhoneNum(const std::wstring& number, tagTalkDetailNode* target)
{
    LogPrint(L"enter func %s", L"CSTalkingLmNodeManage::FindTalkDetailNodeByPhoneNum");
    std::lock_guard guard(m_lock);
    // Compares the factory's number text, so the caller must pass a number in that same form.
    for (auto& n : m_nodes)
        if (NumberText(*n) == number)
            return CopyNode(target, n.get());
    return 0;
}

int CSTalkingLmNodeManage::UpdateQuickDialInfo(const tagQDPhoneIdInfo& answer)
{
    LogPrint(L"enter func %s", L"CSTalkingLmNodeManage::UpdateQuickDialInfo");
    // Leaves before the search, so an unanswered query does not overwrite quick-dial data a node
    // already holds.
    if (answer.nResult == kQDNoAnswer)
        return 0;
    std::lock_guard guard(m_lock);
    for (auto& n : m_nodes)
        if (NumberText(*n) == answer.strPhoneNum) {
            // Only the first node with this number receives the answer; a second call to the same
            // number keeps its old data.
            n->qdInfo = answer;
            return 1;
        }
    return 0;
}

ULONG CSTalkingLmNodeManage::GetPhoneIdFromSessionId(LONG session)
{
    LogPrint(L"enter func %s", L"CSTalkingLmNodeManage::GetPhoneIdFromSessionId");
    std::lock_guard guard(m_lock);
    tagTalkDetailNode* node = FirstOf(session);
    // 0 is returned for an unknown session.
    return node ? node->qdInfo.uPhoneId : 0;
}

size_t CSTalkingLmNodeManage::Count()
{
    std::lock_guard guard(m_lock);
    return m_nodes.size();
}

void CSTalkingLmNodeManage::ForEachNode(const std::function<void(tagTalkDetailNode&)>& fn)
{
    // Held for the whole walk: fn gets the live nodes, so its changes land in the list, and a slow
    // fn delays other threads that need it.
    std::lock_guard guard(m_lock);
    for (auto& node : m_nodes)
        fn(*node);
}

} // namespace qpui
