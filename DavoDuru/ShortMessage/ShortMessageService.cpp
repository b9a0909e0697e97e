#include "ShortMessage_i.h"

#include "MoreShortMessageThread.h"
#include "SMessageWinThread.h"

#include "ShellHooks.h"
#include "ShellServices.h"
#include "MainFrameDlg.h"

namespace shell {

static_assert(kMAssistantNotice == WM_MASSISTANT_NOTICE, "the assistant and the main window share one notice");

namespace {

// What the program's start-up, the time-out worker and the service layer's message sink
// ask of the short messages.
class ShortMessageHost : public IShortMessageHost {
public:
    void Initialize() override { CSerMsgController::GetInstance()->Initialize(); }
    int GetSMessageCount() override { return CMAssistant::GetInstance()->GetSMessageCount(); }
    bool FlushSentGroupMessage() override { return CSaveSendMSList::GetInstance()->Flush(1) != 0; }
    bool HasSentGroupMessages() override { return CSaveSendMSList::GetInstance()->GetCount() > 0; }
    HRESULT StoreReceivedSMessage(const tagVLMSG_SHORT_MSG& message, bool& fresh) override
    {
        return shell::StoreReceivedSMessage(message, fresh);
    }
};

// The conversations, the group-row buffer, the group window and the message assistant are
// built.
class ShortMessageService : public IShortMessages {
public:
    bool CreateAssistant(HWND notify) override
    {
        CMAssistant* assistant = CMAssistant::GetInstance();
        const bool made = assistant->Create() != FALSE;
        assistant->SetNotifyWindow(notify);
        return made;
    }
    bool IsAssistantVisible() override
    {
        HWND popup = CMAssistant::GetInstance()->GetSafeHwnd();
        return popup && ::IsWindowVisible(popup);
    }
    void OpenFirstItem() override { CMAssistant::GetInstance()->OpenFirstItem(); }
    void UpdateAssistantView() override { CMAssistant::GetInstance()->UpdateViewMode(); }
    int QueuedItemCount() override { return CMAssistant::GetInstance()->Count(); }
    // Called once at the program's end, the database still there: group rows that the
    // exit command left waiting (it asks before leaving with many) are written now.
    void ClearSMessageConversationList() override
    {
        CSaveSendMSList::GetInstance()->Flush(-1);
        CSMessageConversations::Instance().Clear();
        // The popup goes with the main window, not with the process's statics.
        if (CMAssistant::GetInstance()->GetSafeHwnd())
            CMAssistant::GetInstance()->DestroyWindow();
    }
    int BufferedGroupMessageCount() override { return CSaveSendMSList::GetInstance()->GetCount(); }
    void FlushGroupMessages(int count) override { CSaveSendMSList::GetInstance()->Flush(count); }
    bool FirstItem(tagMAItemInfo& item) override
    {
        auto items = CMAssistant::GetInstance()->Items();
        if (items.empty())
            return false;
        item = items.front();
        return true;
    }
    void OpenSMessageItem(const tagMAItemInfo& item) override
    {
        CSerMsgController::GetInstance()->OpenSMessageItem(item);
    }
    // The group window: one at a time, opened on the organisation's tab.
    void OpenGroupWindow(LONGLONG orgId) override { OpenMoreSMessageWindow(L"123456", 0, LONG(orgId)); }
    bool IsGroupWindowOpen() override { return FindMoreSMessageWindow(L"123456") != nullptr; }
    bool IsGroupWindowWorking() override
    {
        CMoreSMessageThread* open = FindMoreSMessageWindow(L"123456");
        return open && open->Window() && open->Window()->Loading();
    }
    void ClearMoreSMessageThreadList() override { shell::ClearMoreSMessageThreadList(); }
    void OpenSMessageConversation(LONG orgId, LONG contactType, const std::wstring& number, int flag,
        LONGLONG identity, LONG contactId) override
    {
        CSMessageConversations::Instance().Open(orgId, contactType, number, flag, LONG(identity), contactId);
    }
};

} // namespace

void RegisterShortMessages()
{
    static ShortMessageHost host;
    ShellHooks hooks = Shell();
    hooks.messages = &host;
    SetShellHooks(hooks);
    InstallSMessageConversationOpener();
    InstallMoreSMessageWindowFinder();
    RegisterShortMessages(std::make_shared<ShortMessageService>());
}

} // namespace shell
