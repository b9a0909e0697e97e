// The process-wide registry of open one-to-one conversations, keyed by organisation id and
// number. The controller hands received records and reports to a conversation only through
// Deliver, which looks the conversation up, queues the record and posts to its window in one
// step under the registry lock; a conversation leaves the registry before its window goes,
// so nothing is queued for a window that no longer lives.
#pragma once

#include "SMessageList.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#define WM_SMSDLG_SHOW_RECEIVED 0x6a6
#define WM_SMSDLG_SHOW_OPENED 0x6a7
#define WM_SMSDLG_SENT_NOTICE 0x6a8
// A bare-number conversation takes the contact the number turned out to belong to: wParam the
// contact type (low 32 bits) and organisation id (high 32 bits), lParam the contact id.
#define WM_SMSDLG_ADOPT 0x6a9

inline WPARAM SMessageAdoptWParam(INT type, LONG orgId)
{
    return (WPARAM(uint32_t(orgId)) << 32) | WPARAM(uint32_t(type));
}

namespace shell {

struct CSMessageConversation {
    LONG lOrgId = 0;
    LONG lLMServerId = 0;
    INT nContactType = 0;
    LONG lIdentity = -1;
    INT nFlag = 0;
    std::wstring strNumber;
    // The window showing it, once made; posts go nowhere before.
    HWND hWnd = nullptr;
    tagSMessageQueue queue;
};
using SMessageConversationPtr = std::shared_ptr<CSMessageConversation>;

class CSMessageConversations {
public:
    static CSMessageConversations& Instance();

    // Starts the thread and window of a new conversation (the conversation window's library
    // sets it); without one the conversation is only registered.
    using Opener = std::function<void(const SMessageConversationPtr&)>;
    void SetOpener(Opener opener);
    // Identity < 0: the current identity. An open conversation for the organisation and
    // number is brought forward and returned.
    SMessageConversationPtr Open(LONG orgId, INT contactType, const std::wstring& number, INT flag, LONG identity,
        LONG contactId);
    // The first conversation of the organisation with exactly this number; the contact id
    // does not decide.
    SMessageConversationPtr Find(LONG orgId, LONG contactId, const std::wstring& number);
    // The first of the organisation and contact with this number (any number: null).
    int Remove(LONG orgId, LONG contactId, const std::wstring* number);
    int Remove(const CSMessageConversation* conversation);
    void SetWindow(const CSMessageConversation* conversation, HWND window);
    void Clear();
    size_t Count();

    // For the conversation of (organisation, number) whose window lives: the window is told
    // the contact when `adopt` is given (a bare-number window takes it, on its own thread,
    // before it shows what follows), the record (if any) is queued and `message` posted.
    // The conversation keeps the key it was opened with. False when there is no such window.
    struct Adopt {
        INT nContactType;
        LONG lOrgId;
        LONG lLMServerId;
    };
    bool Deliver(LONG orgId, LONG contactId, const std::wstring& number, const tagSMessage* record, UINT message,
        WPARAM wParam = 0, const Adopt* adopt = nullptr);

private:
    SMessageConversationPtr FindLocked(LONG orgId, const std::wstring& number);
    // Lives to the end of the process: windows closing late still find it.
    std::mutex& Lock();
    std::vector<SMessageConversationPtr> m_list;
    Opener m_opener;
};

} // namespace shell
