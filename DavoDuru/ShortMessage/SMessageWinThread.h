// The user-interface thread of one conversation window, and what starts it for the registry.
#pragma once

#include "SMessageConversations.h"

#include "MessageRecords.h"

#include "mfc/afx.h"

namespace shell {

class SendShortMessageDlg;

class CSendShortMessageWinThread : public CWinThread {
    DECLARE_DYNCREATE(CSendShortMessageWinThread)
public:
    CSendShortMessageWinThread();
    ~CSendShortMessageWinThread() override;

    void SetConversation(SMessageConversationPtr conversation) { m_conversation = std::move(conversation); }
    std::wstring GetPhoneNumber() const { return m_conversation ? m_conversation->strNumber : std::wstring(); }
    const tagLinkManInfo& Contact() const { return m_contact; }

    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    SMessageConversationPtr m_conversation;
    tagLinkManInfo m_contact;
};

// Makes the registry open a conversation by starting its thread.
void InstallSMessageConversationOpener();

} // namespace shell
