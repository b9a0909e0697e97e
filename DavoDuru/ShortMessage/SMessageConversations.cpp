/*
 * Keeps the list of open conversations and guards it with one mutex. Open registers a conversation
 * before it has a window, SetWindow attaches the window later, and from then until it is removed
 * Deliver can queue records for it. Entries are shared pointers, so a conversation taken off the
 * list lives on while someone still holds it.
 */
#include "SMessageConversations.h"

#include "ServiceMAgent.h"

namespace shell {

// Created on first use and left undeleted, so it outlasts the destruction of static objects.
CSMessageConversations& CSMessageConversations::Instance()
{
    static auto* registry = new CSMessageConversations;
    return *registry;
}

std::mutex& CSMessageConversations::Lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

void CSMessageConversations::SetOpener(Opener opener)
{
    std::lock_guard guard(Lock());
    m_opener = std::move(opener);
}

// The caller must hold Lock(). The mutex is not recursive, so methods already inside it use this
// and not Find.
SMessageConversationPtr CSMessageConversations::FindLocked(LONG orgId, const std::wstring& number)
{
    for (const auto& c : m_list)
        if (c->lOrgId == orgId && c->strNumber == number)
            return c;
    return nullptr;
}

SMessageConversationPtr CSMessageConversations::Open(LONG orgId, INT contactType, const std::wstring& number,
    INT flag, LONG identity, LONG contactId)
{
    if (identity < 0)
        identity = LONG(CVLServiceMAgent::GetInstance()->GetIdentify());
    Opener opener;
    SMessageConversationPtr conversation;
    {
        std::lock_guard guard(Lock());
        // An open conversation is returned as it stands; the type, flag, identity and contact id
        // given are not applied to it.
        if (auto open = FindLocked(orgId, number)) {
            if (open->hWnd && IsWindow(open->hWnd)) {
                ShowWindow(open->hWnd, SW_SHOW);
                SetForegroundWindow(open->hWnd);
            }
            return open;
        }
        conversation = std::make_shared<CSMessageConversation>();
        conversation->lOrgId = orgId;
        conversation->lLMServerId = contactId;
        conversation->nContactType = contactType;
        conversation->lIdentity = identity;
        conversation->nFlag = flag;
        conversation->strNumber = number;
        m_list.push_back(conversation);
        // Copied under the lock but called after it is released, since an opener may come back
        // into methods that take the same mutex.
        opener = m_opener;
    }
    if (opener)
        opener(conversation);
    return conversation;
}

SMessageConversationPtr CSMessageConversations::Find(LONG orgId, LONG, const std::wstring& number)
{
    std::lock_guard guard(Lock());
    return FindLocked(orgId, number);
}

// Compares the current contact id, which Deliver may have changed on adoption. Returns 1 whether
// or not anything matched.
int CSMessageConversations::Remove(LONG orgId, LONG contactId, const std::wstring* number)
{
    std::lock_guard guard(Lock());
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
        const auto& c = **it;
        if (c.lOrgId == orgId && c.lLMServerId == contactId && (!number || c.strNumber == *number)) {
            m_list.erase(it);
            break;
        }
    }
    return 1;
}

// The pointer is only compared, not followed.
int CSMessageConversations::Remove(const CSMessageConversation* conversation)
{
    std::lock_guard guard(Lock());
    std::erase_if(m_list, [&](const SMessageConversationPtr& c) { return c.get() == conversation; });
    return 1;
}

void CSMessageConversations::SetWindow(const CSMessageConversation* conversation, HWND window)
{
    std::lock_guard guard(Lock());
    for (const auto& c : m_list)
        if (c.get() == conversation)
            c->hWnd = window;
}

void CSMessageConversations::Clear()
{
    std::lock_guard guard(Lock());
    m_list.clear();
}

size_t CSMessageConversations::Count()
{
    std::lock_guard guard(Lock());
    return m_list.size();
}

bool CSMessageConversations::Deliver(LONG orgId, LONG, const std::wstring& number, const tagSMessage* record,
    UINT message, WPARAM wParam, const Adopt* adopt)
{
    std::lock_guard guard(Lock());
    SMessageConversationPtr c = FindLocked(orgId, number);
    if (!c || !c->hWnd || !IsWindow(c->hWnd))
        return false;
    if (adopt) {
        // The conversation keeps its key; the window hears the contact on its own thread.
        if (c->nContactType == eContactType_Other) {
            c->nContactType = adopt->nContactType;
            c->lLMServerId = adopt->lLMServerId;
        }
        PostMessageW(c->hWnd, WM_SMSDLG_ADOPT, SMessageAdoptWParam(adopt->nContactType, adopt->lOrgId),
            LPARAM(adopt->lLMServerId));
    }
    // Queued before the post, so the record is there when the window handles the message.
    AppendToSMessageQueue(record, &c->queue);
    PostMessageW(c->hWnd, message, wParam, 0);
    return true;
}

} // namespace shell
