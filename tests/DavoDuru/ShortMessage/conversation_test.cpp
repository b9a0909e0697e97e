// The conversation window: its panel widths, the history's pages, the view menus and keys,
// the timed-send checks, the contact a conversation opens with, and the window itself on its
// own thread: opened once per organisation and number, sending once per press, showing names
// as text, resending from a report and deleting from the history.
#include "sms_fixture.h"

#include "SMessagePanels.h"
#include "SMessageViews.h"
#include "SMessageWinThread.h"
#include "SendShortMessageDlg.h"
#include "ServicePayloads.h"
#include "SystemTipDlg.h"
#include "common/xtest.h"

using namespace shell;

using namespace smstest;
namespace kit = vl::mfc::test;

// ---- rules without a window ----------------------------------------------------------------

TEST(SMessagePanel, WidthsByEvent)
{
    struct Case {
        SMessagePanelState from;
        int event; // 1 history shown, 0 history hidden, -1 toggle
        int width;
        int growth;
    } cases[] = {
        {{kSMPanelCollapsed, false}, 1, 390, +383},
        {{kSMPanelCards, false}, 1, 390, +195},
        {{kSMPanelCollapsed, true}, 0, 195, +188},
        {{kSMPanelHistory, true}, 0, 195, -195},
        {{kSMPanelCards, false}, -1, 7, -188},
        {{kSMPanelHistory, true}, -1, 7, -383},
        // Expanding brings back what was there: the history when it was asked for last.
        {{kSMPanelCollapsed, true}, -1, 390, +383},
        {{kSMPanelCollapsed, false}, -1, 195, +188},
    };
    for (const Case& c : cases) {
        SMessagePanelState to = c.event < 0 ? SMessagePanelToggle(c.from) : SMessagePanelHistory(c.from, c.event == 1);
        EXPECT_EQ(to.width, c.width) << c.from.width << " event " << c.event;
        EXPECT_EQ(to.width - c.from.width, c.growth);
    }
}

TEST(SMessageHistoryPages, CountStartAndLinks)
{
    struct Case {
        int count, page, pages, start;
        bool back, forward;
    } cases[] = {
        {0, 0, 0, 0, true, false},
        {5, 1, 1, 0, false, false},
        {20, 1, 1, 0, false, false},
        // The page just past a full one reaches one row back, so it is never empty.
        {20, 2, 1, 19, false, false},
        {45, 3, 3, 40, true, false},
        {45, 1, 3, 0, false, true},
        {46, 2, 3, 20, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SMessageHistoryPageCount(c.count), c.pages) << c.count;
        EXPECT_EQ(SMessageHistoryPageStart(c.page, c.count), c.start) << c.count << "/" << c.page;
        SMessagePagingLinks links = SMessageHistoryLinks(c.page, c.count);
        EXPECT_EQ(links.back, c.back) << c.count << "/" << c.page;
        EXPECT_EQ(links.forward, c.forward) << c.count << "/" << c.page;
    }
}

TEST(SMessageViewMenus, DeleteOnlyOnAMessageRow)
{
    const std::wstring id(32, L'7');
    struct Case {
        bool history;
        std::wstring id;
        DWORD kind;
        std::vector<UINT> items;
    } cases[] = {
        {true, id, CONTEXT_MENU_DEFAULT, {1400, 0, 32701}},
        {true, id, CONTEXT_MENU_TEXTSELECT, {1400, 0, 32700, 32701}},
        // A day header's id is its date; empty space has none.
        {true, L"2024-06-01", CONTEXT_MENU_DEFAULT, {32701}},
        {true, L"", CONTEXT_MENU_TEXTSELECT, {32701}},
        {false, id, CONTEXT_MENU_DEFAULT, {32701}},
        {false, L"", CONTEXT_MENU_CONTROL, {32700, 32701}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SMessageViewMenu(c.history, c.id, c.kind), c.items) << c.history << " " << c.kind;
}

TEST(SMessageTimedSend, PastAndYearLimits)
{
    const CRecordDate now(2025, 3, 10, 12, 0, 0);
    struct Case {
        CRecordDate moment;
        std::wstring tip;
    } cases[] = {
        {CRecordDate(2025, 3, 10, 11, 59, 59), L"您不能设置已经过去的时间，请重新设置！"},
        {CRecordDate(2025, 3, 10, 12, 0, 0), L"您不能设置已经过去的时间，请重新设置！"},
        {CRecordDate(2025, 3, 11, 12, 0, 0), L""},
        {CRecordDate(2026, 3, 10, 11, 59, 59), L""},
        {CRecordDate(2026, 3, 10, 12, 0, 0), L"您不能设置超过一年的时间，请重新设置！"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSMessageTimedSend(c.moment, now), c.tip) << vl::WideToUtf8(c.moment.Format());
    // From 29 February there is no such day a year on: no limit.
    EXPECT_EQ(CheckSMessageTimedSend(CRecordDate(2030, 1, 1), CRecordDate(2024, 2, 29, 8)), L"");
}

TEST(SMessageContact, BareNumberBecomesTheOnlyMobile)
{
    tagPhoneInfoNode analysed;
    analysed.strPhoneNumber = L"13800001111";
    struct Case {
        LONG contactId;
        INT type;
        bool found;
        size_t phones;
    } cases[] = {
        {0, 0, false, 1},
        {0, 3, false, 1},
        {101, 0, false, 0},
        {5, 2, false, 0},
        {0, 0, true, 0},
    };
    for (const Case& c : cases) {
        tagLinkManInfo contact;
        std::wstring number = L"8613800001111";
        PrepareSMessageContact(contact, c.found, 20001, c.contactId, c.type, L"10086001", number, analysed);
        ASSERT_EQ(contact.Phones.size(), c.phones) << c.contactId << "/" << c.type;
        EXPECT_EQ(contact.strName, L"(空白)");
        EXPECT_EQ(contact.lOrgServerId, 20001);
        EXPECT_EQ(contact.strOwnerUserId, L"10086001");
        if (c.phones) {
            EXPECT_EQ(number, L"13800001111");
            EXPECT_EQ(contact.Phones[0].nPhoneType, 0);
            EXPECT_EQ(contact.Phones[0].strPhoneFullDescriptionWithoutFlag, L"13800001111");
            EXPECT_EQ(contact.strCurrentPhone, L"13800001111");
        }
    }
}

// ---- the window ----------------------------------------------------------------------------

namespace {

class ConversationTest : public SmsTest {
protected:
    ConversationTest()
    {
        layer.SetLoginState(eLoginState_Online);
        InstallSMessageConversationOpener();
        // Tips close at once; what they said is kept.
        SetSystemTipShownHook([this](CSystemTipTemplateDlg& box) {
            tips.push_back(box.GetMessage());
            box.PostMessage(WM_CLOSE);
        });
    }
    ~ConversationTest() override
    {
        for (auto& c : opened)
            if (c->hWnd && ::IsWindow(c->hWnd))
                ::PostMessageW(c->hWnd, WM_CLOSE, 0, 0);
        kit::PumpUntil([&] {
            for (auto& c : opened)
                if (c->hWnd && ::IsWindow(c->hWnd))
                    return false;
            return true;
        });
        SetSystemTipShownHook({});
        CSMessageConversations::Instance().SetOpener({});
    }

    SendShortMessageDlg* Open(LONG org, const std::wstring& number, LONG contactId = 0, INT type = 0)
    {
        auto c = CSMessageConversations::Instance().Open(org, type, number, 1, 0, contactId);
        opened.push_back(c);
        if (!kit::PumpUntil([&] { return c->hWnd && ::IsWindow(c->hWnd); }))
            return nullptr;
        kit::PumpMessages(300); // the queued records are shown 200 ms after the start
        return dynamic_cast<SendShortMessageDlg*>(CWnd::FromHandlePermanent(c->hWnd));
    }

    static int Width(CWnd* w)
    {
        CRect r;
        w->GetWindowRect(&r);
        return r.Width();
    }

    // The balance answer of the message service, as the router brings it.
    void Answer(SendShortMessageDlg* dlg, LONGLONG balance)
    {
        tagSMBalanceInfo info {};
        info.Balance.llBalance = balance;
        info.Balance.llPrice = 100;
        tagRouterMessage msg;
        msg.nType = eRouterMsg_SMBalance;
        msg.nPayloadSize = sizeof info;
        msg.pPayload = &info;
        dlg->OnRouterMsg(&msg);
    }

    tagComSMessage Row(const std::wstring& number, int n, int io, const std::wstring& day = L"2024-06-01")
    {
        tagSMessage m = NewSMessage();
        m.strOAInternalID = owner;
        m.lOrgServerId = 20001;
        m.strPhoneNumber = number;
        m.strMessageId = MakeSMessageId();
        m.bIOFlag = io;
        m.bIsReadFlag = 1;
        m.strMessageContent = L"m" + std::to_wstring(n);
        wchar_t at[32];
        std::swprintf(at, 32, L"%ls %02d:%02d:00", day.c_str(), n / 60, n % 60);
        m.tLocal = m.tServer = CRecordDate::Parse(at);
        tagComSMessage com {};
        CStructProc::SMessageToCom(&m, &com);
        return com;
    }
    void Store(const std::wstring& number, int count)
    {
        for (int n = 1; n <= count; ++n) {
            tagComSMessage com = Row(number, n, n % 2);
            DataBase_SM_AddRecord(&com);
            vldb::FreeComSMessage(&com);
        }
    }
    // A number of the test's own: the database file lives as long as the program.
    static std::wstring Number()
    {
        static int next = 0;
        return L"139" + std::to_wstring(10000000 + (::getpid() * 100 + ++next) % 90000000);
    }

    std::vector<SMessageConversationPtr> opened;
    std::vector<std::wstring> tips;
};

} // namespace

TEST_F(ConversationTest, OnceForEachOrganisationAndNumber)
{
    const std::wstring number = Number();
    SendShortMessageDlg* first = Open(20001, number);
    ASSERT_TRUE(first);
    SendShortMessageDlg* again = Open(20001, number);
    EXPECT_EQ(again, first);
    SendShortMessageDlg* other = Open(20002, number);
    ASSERT_TRUE(other);
    EXPECT_NE(other, first);
    EXPECT_EQ(CSMessageConversations::Instance().Count(), 2u);

    // A number no contact owns: a nameless contact with the number as its mobile.
    CString caption;
    first->GetWindowText(caption);
    EXPECT_EQ(std::wstring(caption), L"(空白)");
    EXPECT_EQ(first->ContactCard().GetReceiveNumber(), number);

    // Closed, it leaves the registry, and opening it again makes a new window.
    HWND gone = first->m_hWnd;
    ASSERT_EQ(CSMessageConversations::Instance().Count(), 2u);
    first->PostMessage(WM_CLOSE);
    ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(gone); }));
    EXPECT_TRUE(::IsWindow(other->m_hWnd));
    EXPECT_EQ(CSMessageConversations::Instance().Count(), 1u);
    SendShortMessageDlg* reopened = Open(20001, number);
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->m_hWnd, gone);
}

TEST_F(ConversationTest, PanelWidthsMoveTheWindowEdge)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->PanelWidth(), 195);
    struct Step {
        UINT message; // WM_SMSDLG_HISTORY or the toggle's command
        LPARAM param;
        int width, growth;
    } steps[] = {
        {WM_SMSDLG_HISTORY, 1, 390, +195},
        {WM_SMSDLG_HISTORY, 0, 195, -195},
        {WM_COMMAND, 0, 7, -188},
        {WM_SMSDLG_HISTORY, 1, 390, +383},
        {WM_COMMAND, 0, 7, -383},
        {WM_COMMAND, 0, 390, +383},
    };
    for (const Step& s : steps) {
        int before = Width(dlg);
        if (s.message == WM_COMMAND)
            dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_PANEL_TOGGLE, BN_CLICKED), 0);
        else
            dlg->SendMessage(s.message, 0, s.param);
        EXPECT_EQ(dlg->PanelWidth(), s.width);
        EXPECT_EQ(Width(dlg) - before, s.growth) << "to " << s.width;
        EXPECT_EQ(dlg->HistoryPanel().IsWindowVisible() != FALSE, s.width == 390);
        EXPECT_EQ(dlg->ContactCard().IsWindowVisible() != FALSE, s.width == 195);
    }
}

TEST_F(ConversationTest, HistoryOpensOnItsLastPageAndFollowsASend)
{
    const std::wstring number = Number();
    Store(number, 45);
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    CSendShortMessagePage7& history = dlg->HistoryPanel();
    EXPECT_EQ(history.Count(), 45);
    EXPECT_EQ(history.CurrentPage(), 3);
    auto& records = history.View().Records();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front().strMessageContent, L"m41");
    EXPECT_EQ(records.back().strMessageContent, L"m45");
    EXPECT_TRUE(history.LinkEnabled(IDC_SMS_FIRST));
    EXPECT_FALSE(history.LinkEnabled(IDC_SMS_NEXT));

    Answer(dlg, 100000);
    dlg->TalkPage().Input().SetWindowText(L"新消息");
    dlg->SendBar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 1; }));
    kit::PumpMessages(100);
    EXPECT_EQ(history.Count(), 46);
    EXPECT_EQ(history.CurrentPage(), 3);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records.front().strMessageContent, L"m41");
    // The sent text, signed with the user's name in brackets.
    EXPECT_EQ(records.back().strMessageContent.rfind(L"新消息", 0), 0u);
    // Shown in the live view, and the input emptied.
    EXPECT_NE(dlg->TalkPage().Live().ShownText().find(L"新消息"), std::wstring::npos);
    EXPECT_EQ(dlg->TalkPage().Input().GetWindowTextLength(), 0);

    // The page and its paging: first, next, and back to the last.
    history.GoTo(IDC_SMS_FIRST);
    EXPECT_EQ(records.front().strMessageContent, L"m1");
    EXPECT_EQ(records.size(), 20u);
    history.GoTo(IDC_SMS_NEXT);
    EXPECT_EQ(records.front().strMessageContent, L"m21");
    history.GoTo(IDC_SMS_LAST);
    EXPECT_EQ(records.size(), 6u);
}

TEST_F(ConversationTest, TwoFastSendKeysSendOnce)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    Answer(dlg, 100000);
    RegisterSMessageHotKeys(dlg->m_hWnd);
    dlg->TalkPage().Input().SetWindowText(L"一次");
    dlg->PostMessage(WM_HOTKEY, CSMessageHotKeys::eSend, 0);
    dlg->PostMessage(WM_HOTKEY, CSMessageHotKeys::eSend, 0);
    kit::PumpMessages(500);
    EXPECT_EQ(messages->sent.size(), 1u);
    EXPECT_TRUE(tips.empty());
    // Once through, the next press sends again.
    dlg->TalkPage().Input().SetWindowText(L"两次");
    dlg->PostMessage(WM_HOTKEY, CSMessageHotKeys::eSend, 0);
    EXPECT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 2; }));
}

TEST_F(ConversationTest, RefusalsKeepTheText)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    dlg->TalkPage().Input().SetWindowText(L"还在");
    // No balance answer yet: the balance is asked again and nothing is sent.
    dlg->SendBar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), 0);
    kit::PumpMessages(200);
    EXPECT_TRUE(messages->sent.empty());
    EXPECT_TRUE(tips.empty());
    // Offline: the tip, nothing sent.
    Answer(dlg, 100000);
    layer.SetLoginState(eLoginState_Idle);
    dlg->SendBar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), 0);
    kit::PumpMessages(200);
    EXPECT_TRUE(messages->sent.empty());
    EXPECT_EQ(tips, std::vector<std::wstring> {L"客户端已掉线，请上线后再次尝试！"});
    EXPECT_EQ(dlg->TalkPage().Input().GetWindowTextLength(), 2);
}

TEST_F(ConversationTest, ReceivedNameShowsAsTextAndResendDoesNotNavigate)
{
    const std::wstring number = Number();
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    CSendShortMessagePage4& live = dlg->TalkPage().Live();
    live.SetContactName(L"<b>x</b>");
    tagSMessage in = NewSMessage();
    in.strPhoneNumber = number;
    in.strMessageContent = L"a < b";
    live.ShowSMessage(in, 0);
    std::wstring shown = live.ShownText();
    EXPECT_NE(shown.find(L"<b>x</b>"), std::wstring::npos) << vl::WideToUtf8(shown);
    EXPECT_NE(shown.find(L"a < b"), std::wstring::npos) << vl::WideToUtf8(shown);

    // F5 and F12 are kept from the browser; other keys are not.
    MSG key {};
    key.hwnd = live.GetBrowserWindow();
    key.message = WM_KEYDOWN;
    key.wParam = VK_F5;
    EXPECT_EQ(live.TranslateAccelerator(&key, nullptr, 0), S_OK);
    key.wParam = VK_F12;
    EXPECT_EQ(dlg->HistoryPanel().View().TranslateAccelerator(&key, nullptr, 0), S_OK);
    key.wParam = VK_F6;
    EXPECT_EQ(live.TranslateAccelerator(&key, nullptr, 0), S_FALSE);

    // A failed row's link sends it again under a new id; no link navigates.
    tagComSMessage failed = Row(number, 1, 1);
    failed.nStatusFlag = 2;
    std::wstring failedId = failed.pMessageId;
    DataBase_SM_AddRecord(&failed);
    vldb::FreeComSMessage(&failed);
    Answer(dlg, 100000);
    BOOL cancel = FALSE;
    live.OnBeforeNavigate2(nullptr, (L"about:blank" + failedId).c_str(), &cancel);
    EXPECT_TRUE(cancel);
    ASSERT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 1; }));
    EXPECT_NE(messages->sent[0].id, failedId);
    EXPECT_EQ(messages->sent[0].id.size(), 32u);
    cancel = FALSE;
    live.OnBeforeNavigate2(nullptr, L"http://example.com/", &cancel);
    EXPECT_TRUE(cancel);
}

TEST_F(ConversationTest, DeletingAHistoryRowReloadsThePage)
{
    const std::wstring number = Number();
    Store(number, 3);
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    CSendShortMessagePage7& history = dlg->HistoryPanel();
    ASSERT_EQ(history.View().Records().size(), 3u);
    std::wstring id = history.View().Records().front().strMessageId;
    // A day header is no message: nothing is deleted.
    history.View().RunMenuCommand(ID_SMS_DELETE_RECORD, L"2024-06-01");
    history.View().RunMenuCommand(ID_SMS_DELETE_RECORD, id);
    ASSERT_TRUE(kit::PumpUntil([&] { return history.Count() == 2; }));
    ASSERT_EQ(history.View().Records().size(), 2u);
    EXPECT_NE(history.View().Records().front().strMessageId, id);
    // Three rows of one day: one header, no separator.
    EXPECT_NE(history.View().ShownText().find(L"2024-06-01"), std::wstring::npos);
}

TEST_F(ConversationTest, QueuedReceivedRecordsShowOnce)
{
    const std::wstring number = Number();
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    tagSMessage in = NewSMessage();
    in.strPhoneNumber = number;
    in.strMessageContent = L"推送来的";
    ASSERT_TRUE(CSMessageConversations::Instance().Deliver(20001, 0, number, &in, WM_SMSDLG_SHOW_RECEIVED));
    kit::PumpMessages(200);
    std::wstring shown = dlg->TalkPage().Live().ShownText();
    EXPECT_NE(shown.find(L"推送来的"), std::wstring::npos);
    // Nothing is left queued to show twice.
    dlg->SendMessage(WM_SMSDLG_SHOW_RECEIVED);
    std::wstring again = dlg->TalkPage().Live().ShownText();
    EXPECT_EQ(again.find(L"推送来的"), again.rfind(L"推送来的"));
}

// What was stored unread shows once when the conversation opens, written in one go, and every
// unread row is marked read in one transaction.
TEST_F(ConversationTest, UnreadRecordsShowOnOpenAndAreMarkedRead)
{
    const std::wstring number = Number();
    struct Case {
        int io, status, unread;
        const wchar_t* text;
        bool shown;
    } cases[] = {
        {0, 0, 1, L"未读收到甲", true},
        {0, 0, 1, L"未读收到乙", true},
        {0, 0, 0, L"已读收到丙", false},
        {1, 0, 1, L"未读发出丁", false}, // a sent message is shown when sent, not here
        {1, 2, 1, L"未读失败戊", true},  // as its failure report
    };
    int n = 0;
    for (const Case& c : cases) {
        tagComSMessage com = Row(number, ++n, c.io);
        tagSMessage m;
        CStructProc::ComToSMessage(&com, &m);
        vldb::FreeComSMessage(&com);
        m.nStatusFlag = c.status;
        m.bIsReadFlag = c.unread;
        m.strMessageContent = c.text;
        CStructProc::SMessageToCom(&m, &com);
        DataBase_SM_AddRecord(&com);
        vldb::FreeComSMessage(&com);
    }
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    const std::wstring shown = dlg->TalkPage().Live().ShownText();
    for (const Case& c : cases) {
        if (c.io == 0) {
            const size_t at = shown.find(c.text);
            EXPECT_EQ(at != std::wstring::npos, c.shown) << Narrow(c.text);
            if (at != std::wstring::npos)
                EXPECT_EQ(at, shown.rfind(c.text)) << Narrow(c.text);
        }
    }
    EXPECT_NE(shown.find(L"重新发送"), std::wstring::npos);
    EXPECT_EQ(shown.find(L"未读发出丁"), std::wstring::npos);
    // Received before the report, in the order stored.
    EXPECT_LT(shown.find(L"未读收到甲"), shown.find(L"未读收到乙"));
    EXPECT_LT(shown.find(L"未读收到乙"), shown.find(L"重新发送"));
    EXPECT_TRUE(kit::PumpUntil([&] {
        return QueryText("select count(*) from TSMESSAGE where F_PHONENUMBER='" + Narrow(number) + "' and F_READ=1;") ==
            L"0";
    }));
}

// Many unread rows are marked read after the view has shown them, a slice at a time: a window
// closed before the last slice leaves none unread, and a message that arrives meanwhile shows
// once, without the rows still to be marked coming again.
TEST_F(ConversationTest, ManyUnreadRowsAreMarkedAfterTheyShowAndNoneShowsTwice)
{
    constexpr int kRows = 1400;
    const std::wstring last = L"m" + std::to_wstring(kRows);
    auto openShown = [&](const std::wstring& number) -> SendShortMessageDlg* {
        DataBase_BeginDBTransact();
        for (int n = 1; n <= kRows; ++n) {
            tagComSMessage com = Row(number, n, 0);
            DataBase_SM_AddRecord(&com);
            vldb::FreeComSMessage(&com);
        }
        DataBase_EndDBTransact();
        auto c = CSMessageConversations::Instance().Open(20001, 0, number, 1, 0, 0);
        opened.push_back(c);
        SendShortMessageDlg* dlg = nullptr;
        kit::PumpUntil([&] {
            dlg = c->hWnd ? dynamic_cast<SendShortMessageDlg*>(CWnd::FromHandlePermanent(c->hWnd)) : nullptr;
            return dlg && dlg->TalkPage().Live().ShownText().find(last) != std::wstring::npos;
        }, 30000);
        return dlg;
    };
    auto unread = [](const std::wstring& number) {
        return QueryText("select count(*) from TSMESSAGE where F_PHONENUMBER='" + Narrow(number) + "' and F_READ=1;");
    };
    {
        SCOPED_TRACE("closed at once");
        const std::wstring number = Number();
        SendShortMessageDlg* dlg = openShown(number);
        ASSERT_TRUE(dlg);
        HWND h = dlg->m_hWnd;
        ::PostMessageW(h, WM_CLOSE, 0, 0);
        ASSERT_TRUE(kit::PumpUntil([&] { return !::IsWindow(h); }));
        EXPECT_EQ(unread(number), L"0");
    }
    {
        SCOPED_TRACE("a message arrives");
        const std::wstring number = Number();
        SendShortMessageDlg* dlg = openShown(number);
        ASSERT_TRUE(dlg);
        tagComSMessage com = Row(number, kRows + 1, 0);
        tagSMessage in;
        CStructProc::ComToSMessage(&com, &in);
        DataBase_SM_AddRecord(&com);
        vldb::FreeComSMessage(&com);
        const std::wstring newest = in.strMessageContent;
        ASSERT_TRUE(CSMessageConversations::Instance().Deliver(20001, 0, number, &in, WM_SMSDLG_SHOW_RECEIVED));
        ASSERT_TRUE(kit::PumpUntil(
            [&] { return dlg->TalkPage().Live().ShownText().find(newest) != std::wstring::npos; }, 30000));
        const std::wstring shown = dlg->TalkPage().Live().ShownText();
        for (const std::wstring& text : {std::wstring(L"m700"), std::wstring(L"m1399"), last, newest})
            EXPECT_EQ(shown.find(text), shown.rfind(text)) << Narrow(text);
        EXPECT_TRUE(kit::PumpUntil([&] { return unread(number) == L"0"; }));
    }
}

// Pictures of the window kept beside the build: a sent and a received message with the
// cards, then the history panel.
TEST_F(ConversationTest, PicturesOfTheWindow)
{
    const std::wstring number = Number();
    Store(number, 25);
    SendShortMessageDlg* dlg = Open(20001, number);
    ASSERT_TRUE(dlg);
    Answer(dlg, 100000);
    dlg->TalkPage().Input().SetWindowText(L"明天上午十点开会，请准时参加。");
    dlg->SendBar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 1; }));
    tagSMessage in = NewSMessage();
    in.strPhoneNumber = number;
    in.strMessageContent = L"好的，收到。";
    CSMessageConversations::Instance().Deliver(20001, 0, number, &in, WM_SMSDLG_SHOW_RECEIVED);
    kit::PumpMessages(400);
    EXPECT_NE(dlg->TalkPage().Live().ShownText().find(L"好的，收到。"), std::wstring::npos);
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, vl::mfc::xtest::PngPath("sms-conversation.png")));
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    kit::PumpMessages(400);
    EXPECT_EQ(dlg->HistoryPanel().CurrentPage(), 2);
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, vl::mfc::xtest::PngPath("sms-conversation-history.png")));
}

// The contact card shows the receiving number whole, however long: smaller when it must be,
// never cut.
TEST_F(ConversationTest, TheCardShowsTheWholeNumber)
{
    const std::wstring numbers[] = {Number(), L"+86" + Number(), L"0086" + Number() + L"12"};
    for (const std::wstring& number : numbers) {
        SCOPED_TRACE(vl::WideToUtf8(number));
        SendShortMessageDlg* dlg = Open(20001, number);
        ASSERT_TRUE(dlg);
        CSendShortMessagePage1& card = dlg->ContactCard();
        card.Invalidate();
        card.UpdateWindow();
        kit::PumpMessages(100);
        ASSERT_FALSE(card.NumberRect().IsRectEmpty());
        EXPECT_LE(card.NumberTextWidth(), card.NumberRect().Width());
        EXPECT_GE(card.NumberFontHeight(), 9);
        dlg->SendMessage(WM_CLOSE);
        kit::PumpMessages(100);
    }
}

// A bare number that turns out to be a contact's: the open window takes the contact, so the
// next send is stored under the contact's type and id and the history counts by contact; a
// window already on a contact keeps its own.
TEST_F(ConversationTest, AnAdoptedContactTypesLaterSendsAndTheHistory)
{
    const std::wstring number = Number();
    SendShortMessageDlg* dlg = Open(20001, number, 0, 3);
    ASSERT_TRUE(dlg);
    ASSERT_EQ(dlg->ContactType(), 3);
    // Two earlier messages with the contact, from another of its numbers.
    for (int n = 1; n <= 2; ++n) {
        tagComSMessage com = Row(L"13600000000", n, 1);
        com.nMessageType = 2;
        com.lLMServerId = 77;
        DataBase_SM_AddRecord(&com);
        vldb::FreeComSMessage(&com);
    }
    tagSMessage in = NewSMessage();
    in.strPhoneNumber = number;
    in.strMessageContent = L"我是老张";
    CSMessageConversations::Adopt adopt {2, 20001, 77};
    ASSERT_TRUE(CSMessageConversations::Instance().Deliver(20001, 77, number, &in, WM_SMSDLG_SHOW_RECEIVED, 0, &adopt));
    ASSERT_TRUE(kit::PumpUntil([&] { return dlg->ContactType() == 2; }));

    Answer(dlg, 100000);
    dlg->TalkPage().Input().SetWindowText(L"收到，老张");
    dlg->SendBar().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_SEND, BN_CLICKED), 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 1; }));
    const std::string sent = "select %s from TSMESSAGE where F_CONTENT like '收到，老张%%';";
    auto column = [&](const char* name) {
        char sql[160];
        std::snprintf(sql, sizeof sql, sent.c_str(), name);
        return QueryText(sql);
    };
    EXPECT_EQ(column("F_MESSAGETYPE"), L"2");
    EXPECT_EQ(column("F_LMSERVERID"), L"77");
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    EXPECT_EQ(dlg->HistoryPanel().Count(), 3);

    // A conversation already on a contact is not re-pointed.
    const std::wstring other = Number();
    SendShortMessageDlg* known = Open(20001, other, 0, 0);
    ASSERT_TRUE(known);
    CSMessageConversations::Adopt elsewhere {1, 20001, 88};
    ASSERT_TRUE(CSMessageConversations::Instance().Deliver(20001, 0, other, nullptr, WM_SMSDLG_SHOW_RECEIVED, 0,
        &elsewhere));
    kit::PumpMessages(200);
    EXPECT_EQ(known->ContactType(), 0);
}

// The right column's toggle strip is a picture shown only under the pointer: the arrow of
// the way the edge will go, out while collapsed and in otherwise.
TEST_F(ConversationTest, TheToggleStripShowsUnderThePointerWithItsArrow)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    CImageCtrl& toggle = dlg->Toggle();
    EXPECT_FALSE(toggle.IsWindowVisible());
    EXPECT_EQ(dlg->ToggleImage(), UINT(IDB_SMS_PANEL_HIDE));
    auto hover = [&](CPoint screen) {
        MSG move {};
        move.hwnd = dlg->m_hWnd;
        move.message = WM_MOUSEMOVE;
        move.pt = screen;
        dlg->PreTranslateMessage(&move);
    };
    CRect strip;
    toggle.GetWindowRect(&strip);
    EXPECT_EQ(strip.Width(), 7);
    EXPECT_EQ(strip.Height(), 310);
    hover(strip.CenterPoint());
    ASSERT_TRUE(toggle.IsWindowVisible());
    toggle.UpdateWindow();
    kit::PumpMessages(50);
    // The arrow at the strip's middle is the accent colour; the ends are the soft bar.
    CRect client;
    toggle.GetClientRect(&client);
    bool arrow = false;
    for (int x = 0; x < client.Width(); ++x)
        arrow = arrow || kit::SurfacePixel(toggle.m_hWnd, x, client.Height() / 2) == RGB(37, 99, 235);
    EXPECT_TRUE(arrow);
    EXPECT_EQ(kit::SurfacePixel(toggle.m_hWnd, 3, 20), RGB(191, 219, 254));
    hover(CPoint(strip.left - 40, strip.top + 5));
    EXPECT_FALSE(toggle.IsWindowVisible());

    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_PANEL_TOGGLE, BN_CLICKED), 0);
    EXPECT_EQ(dlg->PanelWidth(), 7);
    EXPECT_EQ(dlg->ToggleImage(), UINT(IDB_SMS_PANEL_SHOW));
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_PANEL_TOGGLE, BN_CLICKED), 0);
    EXPECT_EQ(dlg->ToggleImage(), UINT(IDB_SMS_PANEL_HIDE));
}

// Under the banner the left column starts 22 pixels down, with the banner's two image
// buttons at its ends; the close button hides all three and the column moves up to 5.
TEST_F(ConversationTest, TheBannerAndTheLeftColumnUnderIt)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    auto rectOf = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        dlg->ScreenToClient(&r);
        return r;
    };
    CRect client;
    dlg->GetClientRect(&client);
    const int W = client.Width() - dlg->PanelWidth();
    EXPECT_EQ(rectOf(dlg->TalkPage()).top, 22);
    EXPECT_EQ(rectOf(dlg->BannerButton(0)), CRect(5, 3, 25, 21));
    EXPECT_EQ(rectOf(dlg->BannerButton(1)), CRect(W - 25, 3, W - 5, 21));
    EXPECT_TRUE(dlg->BannerButton(1).IsWindowVisible());
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SMS_BANNER_CLOSE, BN_CLICKED), 0);
    EXPECT_TRUE(dlg->BannerClosed());
    EXPECT_FALSE(dlg->BannerButton(0).IsWindowVisible());
    EXPECT_FALSE(dlg->BannerButton(1).IsWindowVisible());
    EXPECT_EQ(rectOf(dlg->TalkPage()).top, 5);
}

TEST(SMessageCards, PictureByOrganisationAndSex)
{
    struct Case {
        LONG org;
        INT sex;
        UINT picture;
    } cases[] = {
        {20001, 0, 1028}, {20001, 1, 1029}, {20001, 2, 1027},
        {0, 0, 1031}, {0, 1, 1026}, {0, 5, 1030},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SMessageCardPicture(c.org, c.sex), c.picture) << c.org << "/" << c.sex;
}

// The user's own card reads the whole detail of the current identity: position, company and
// the first phone of each kind, beside the picture of the user's sex.
TEST_F(ConversationTest, TheOwnCardShowsTheUsersDetail)
{
    DetailedUser* detailed = Make<DetailedUser>();
    layer.m_pUtility = detailed;
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    const CSendShortMessagePage2::Detail& d = dlg->OwnCard().UserDetail();
    EXPECT_EQ(d.name, L"王经理");
    EXPECT_EQ(d.position, L"销售经理");
    EXPECT_EQ(d.company, L"维莫通信技术有限公司");
    EXPECT_NE(d.mobile.find(L"13911112222"), std::wstring::npos);
    EXPECT_NE(d.office.find(L"62345678"), std::wstring::npos);
    EXPECT_NE(d.home.find(L"55556666"), std::wstring::npos);
    EXPECT_EQ(dlg->OwnCard().PictureImage(), UINT(IDB_SMS_PICTURE_ORG_WOMAN));
    // A stranger's card: an organisation's contact of unknown sex is the default, a man.
    EXPECT_EQ(dlg->ContactCard().PictureImage(), UINT(IDB_SMS_PICTURE_ORG_MAN));
    // Both pictures are drawn at the card's top left, 54 x 50, with ink in them.
    for (CImageCtrl* picture : {&dlg->OwnCard().Picture(), &dlg->ContactCard().Picture()}) {
        CRect r;
        picture->GetWindowRect(&r);
        picture->GetParent()->ScreenToClient(&r);
        EXPECT_EQ(r, CRect(15, 10, 69, 60));
        picture->UpdateWindow();
        kit::PumpMessages(50);
        int inked = 0;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) {
                COLORREF c = kit::SurfacePixel(picture->m_hWnd, x, y);
                inked += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 200;
            }
        EXPECT_GT(inked, 100);
    }
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, vl::mfc::xtest::PngPath("sms-conversation-cards.png")));
    dlg->SendMessage(WM_CLOSE);
    kit::PumpMessages(100);
    layer.m_pUtility = utility;
    detailed->Release();
}

// The splitter: the top 5 pixels of the tool strip drag the input's top; a drag that ends
// within 50 pixels of the page's top or 100 of its bottom changes nothing.
TEST_F(ConversationTest, TheSplitterMovesTheInputsTopWithinItsBounds)
{
    SendShortMessageDlg* dlg = Open(20001, Number());
    ASSERT_TRUE(dlg);
    CSendShortMessagePage5& page = dlg->TalkPage();
    CRect c;
    page.GetClientRect(&c);
    auto drag = [&](int to) {
        CRect band = page.SplitterBand();
        page.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(band.left + 40, band.top + 2));
        page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(band.left + 40, to));
        const bool line = !page.DragLine().IsRectEmpty();
        page.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(band.left + 40, to));
        return line;
    };
    const int before = page.InputHeight();
    ASSERT_EQ(before, 120);
    struct Case {
        int to;
        bool moves;
    } cases[] = {
        {int(c.bottom) - 200, true},
        {49, false},
        {int(c.bottom) - 99, false},
        {50, true},
        {int(c.bottom) - 100, true},
    };
    for (const Case& k : cases) {
        const int was = page.InputHeight();
        EXPECT_EQ(drag(k.to), k.moves) << k.to;
        EXPECT_EQ(page.InputHeight(), k.moves ? int(c.bottom) - k.to - 30 : was) << k.to;
        EXPECT_TRUE(page.DragLine().IsRectEmpty());
    }
    // The input box follows: it ends at the page's bottom with the height the drag gave.
    CRect input;
    page.Input().GetWindowRect(&input);
    page.ScreenToClient(&input);
    EXPECT_EQ(input.bottom, c.bottom);
    EXPECT_EQ(input.Height(), page.InputHeight());
}
