#include "SMessageWinThread.h"

#include "SMessagePages.h"
#include "SendShortMessageDlg.h"
#include "SerMsgController.h"

#include "PhoneText.h"
#include "ServiceMAgent.h"
#include "WindowRegistries.h"

namespace shell {

IMPLEMENT_DYNCREATE(CSendShortMessageWinThread, CWinThread)

CSendShortMessageWinThread::CSendShortMessageWinThread() = default;
CSendShortMessageWinThread::~CSendShortMessageWinThread() = default;

BOOL CSendShortMessageWinThread::InitInstance()
{
    if (!m_conversation)
        return FALSE;
    CoInitialize(nullptr);
    CSMessageConversation& c = *m_conversation;
    m_contact.nContactType = c.nContactType;
    tagPhoneInfoNode analysed;
    if (!AnalyzePhoneToNode(c.strNumber, &analysed))
        analysed = tagPhoneInfoNode();
    bool found = SMessageAsk([&] {
        return CSerMsgController::GetInstance()->Contacts().FindContactForNumber(c.lOrgId, c.lLMServerId, c.strNumber,
            m_contact);
    }, false);
    INT type = found ? m_contact.nContactType : c.nContactType;
    std::wstring owner = SMessageAsk([] { return CVLServiceMAgent::GetInstance()->FormatUserId(); }, std::wstring());
    while (!owner.empty() && owner.back() == L' ')
        owner.pop_back();
    // The registry keeps the number the conversation was opened with; the window gets the
    // number as the phone parser reads it.
    std::wstring number = c.strNumber;
    PrepareSMessageContact(m_contact, found, c.lOrgId, c.lLMServerId, type, owner, number, analysed);
    GetUIThreadList()->Add(this);
    {
        SendShortMessageDlg dialog(&m_contact, number, type, c.lIdentity, &c.queue);
        m_pMainWnd = &dialog;
        // Out of the registry before the window goes: nothing is queued for it any more.
        dialog.SetWindowHook([&c](HWND window) {
            if (window)
                CSMessageConversations::Instance().SetWindow(&c, window);
            else
                CSMessageConversations::Instance().Remove(&c);
        });
        // Run as a modal loop of this thread but owned by no window: a conversation never
        // disables the main window or another conversation.
        if (dialog.Create(IDD_SMS_CONVERSATION, nullptr)) {
            dialog.ShowWindow(SW_SHOW);
            dialog.RunModalLoop();
            if (dialog.m_hWnd)
                dialog.DestroyWindow();
        }
        m_pMainWnd = nullptr;
    }
    return FALSE;
}

int CSendShortMessageWinThread::ExitInstance()
{
    if (m_conversation)
        CSMessageConversations::Instance().Remove(m_conversation.get());
    RemoveUIThread(this);
    CoUninitialize();
    return CWinThread::ExitInstance();
}

void InstallSMessageConversationOpener()
{
    CSMessageConversations::Instance().SetOpener([](const SMessageConversationPtr& conversation) {
        auto* thread = static_cast<CSendShortMessageWinThread*>(
            AfxBeginThread(RUNTIME_CLASS(CSendShortMessageWinThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
        if (!thread) {
            CSMessageConversations::Instance().Remove(conversation.get());
            return;
        }
        thread->SetConversation(conversation);
        thread->ResumeThread();
    });
}

} // namespace shell
