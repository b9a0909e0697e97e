// The message assistant against a main window of the test's own that keeps every notice it
// is posted, with the screen's geometry given by the test.
#include "MAssistant.h"
#include "common/xtest.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace shell;

namespace kit = vl::mfc::test;

namespace {

// The low word of wParam tells the notices apart: 0 opens the record, 1 reports a count in the
// high word, and 3 asks for the record's contact. The record is empty for a count.
struct Notice {
    WPARAM wParam;
    std::shared_ptr<tagMAItemInfo> record;
};

class SpyMainWindow : public CWnd {
public:
    std::vector<Notice> notices;

    bool Make()
    {
        // A parent of HWND_MESSAGE makes a window that is not shown but still receives posted
        // messages, which is enough for collecting notices.
        return CreateEx(0, AfxRegisterWndClass(0), L"spy", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr) != FALSE;
    }
    // The record arrives as a raw pointer in lParam and the shared pointer takes ownership, so it
    // is deleted with the last Notice that refers to it. A zero lParam gives an empty pointer.
    LRESULT OnNotice(WPARAM wParam, LPARAM lParam)
    {
        notices.push_back({wParam, std::shared_ptr<tagMAItemInfo>(reinterpret_cast<tagMAItemInfo*>(lParam))});
        return 0;
    }
    // Notices are posted, so messages are pumped before the list is read. Handing the list over
    // leaves it empty, so a call returns what came since the previous one; tests also call it just
    // to drop earlier notices.
    std::vector<Notice> Take()
    {
        kit::PumpMessages(20);
        return std::exchange(notices, {});
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SpyMainWindow, CWnd)
    ON_MESSAGE(kMAssistantNotice, OnNotice)
END_MESSAGE_MAP()

tagMAItemInfo Message(int subKind, const std::wstring& number, LONG contactId = 501, const std::wstring& name = L"李四",
    const std::wstring& content = L"明天见")
{
    tagMAItemInfo info;
    info.nItemKind = eMAItem_SMessage;
    info.nSubKind = subKind;
    info.lOrgId = 20001;
    info.lBillOrgId = 20001;
    info.lLMServerId = contactId;
    // A contact id of 0 stands for a bare number, and the message type follows it: 1 with a
    // contact, 0 without.
    info.nMessageType = contactId ? 1 : 0;
    info.strName = name;
    info.strPhoneNumber = number;
    info.strContent = content;
    info.strMessageId = L"00000000000000000000000000000042";
    info.strDateTime = L"2024-06-01 09:30:00";
    return info;
}

// A member is filled in only when a name or a number is given. Call(1, 1) therefore has no member,
// which is how the titles without a caller are reached.
tagMAItemInfo Call(int type, LONG value, const std::wstring& name = L"", const std::wstring& number = L"",
    int contactType = 0)
{
    tagMAItemInfo info;
    info.nItemKind = eMAItem_Call;
    info.nCallType = type;
    info.lCallValue1 = value;
    if (!name.empty() || !number.empty()) {
        info.nMemberCount = 1;
        info.Members[0].nOrgId = 20001;
        info.Members[0].nContactId = 777;
        info.Members[0].nContactType = contactType;
        vl::CopyText(info.Members[0].TName, name);
        vl::CopyText(info.Members[0].TPhoneNumber, number);
    }
    return info;
}

tagMAItemInfo Other(int kind, int subKind = 0)
{
    tagMAItemInfo info;
    info.nItemKind = kind;
    info.nSubKind = subKind;
    info.strReportA = L"发送总数3条";
    return info;
}

CRect WindowRect(HWND hwnd)
{
    CRect r;
    ::GetWindowRect(hwnd, &r);
    return r;
}

// The pump gives the popup a chance to paint before it is captured. A failed ASSERT in this helper
// leaves the helper alone, and the calling test goes on.
void SavePng(HWND hwnd, const char* name)
{
    kit::PumpMessages(50);
    ASSERT_TRUE(kit::SaveWindowPng(hwnd, vl::mfc::xtest::PngPath(name)));
}

// The assistant is a singleton, so its entries, notify window and geometry callback would carry
// over from one test to the next. SetUp gives it a fresh window and spy, and TearDown takes them
// away again.
class AssistantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(spy.Make());
        // A screen of 1280 x 1024 with no taskbar unless a test moves it.
        CMAssistant::SetScreenGeometry([this](CRect& screen, CRect& work) {
            // The parameter named work hides the member, hence the explicit this below. The member
            // is read whenever the callback runs, so a test can move the taskbar by assigning to
            // it.
            screen = CRect(0, 0, 1280, 1024);
            work = this->work;
        });
        ASSERT_TRUE(assistant().Create());
        assistant().SetNotifyWindow(spy.GetSafeHwnd());
    }
    void TearDown() override
    {
        assistant().Clear();
        assistant().SetNotifyWindow(nullptr);
        assistant().DestroyWindow();
        // The callback captured this fixture, so it has to be dropped before the fixture is
        // destroyed. The notify window is likewise cleared before the spy goes.
        CMAssistant::SetScreenGeometry(nullptr);
        spy.DestroyWindow();
    }
    static CMAssistant& assistant() { return *CMAssistant::GetInstance(); }
    HWND popup() { return assistant().GetSafeHwnd(); }

    SpyMainWindow spy;
    CRect work {0, 0, 1280, 1024};
};

TEST_F(AssistantTest, EventsForOneTargetMergeOthersQueueApart)
{
    // Entries is the expected queue length after the events, and firstCount the merge counter of
    // the first entry.
    struct Case {
        const char* what;
        std::vector<tagMAItemInfo> events;
        int entries;
        int firstCount;
    };
    // Messages merge when number, contact and sub-kind agree; a difference in one of them gives a
    // second entry. Reports merge by sub-type and system notices with each other. A repeated call
    // keeps one entry with its counter still at 1, and the unknown kind 7 is not queued.
    const Case cases[] = {
        {"two messages from one number", {Message(1, L"13900001111"), Message(1, L"13900001111")}, 1, 2},
        {"a message and a failed send", {Message(1, L"13900001111"), Message(2, L"13900001111")}, 2, 1},
        {"one number, two contacts", {Message(1, L"13900001111", 501), Message(1, L"13900001111", 502)}, 2, 1},
        {"two numbers", {Message(1, L"13900001111"), Message(1, L"13900002222")}, 2, 1},
        {"two system notices", {Other(eMAItem_System), Other(eMAItem_System)}, 1, 2},
        {"two reports of one sub-type", {Other(eMAItem_GroupReport, 2), Other(eMAItem_GroupReport, 2)}, 1, 2},
        {"reports of two sub-types", {Other(eMAItem_GroupReport, 1), Other(eMAItem_GroupReport, 2)}, 2, 1},
        {"one call reported twice", {Call(1, 9), Call(1, 9)}, 1, 1},
        {"an unknown kind", {Other(7)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing comes before the Take, so notices left from the previous case are thrown away
        // before this case's are counted.
        assistant().Clear();
        spy.Take();
        for (const tagMAItemInfo& e : c.events)
            assistant().AddItem(e);
        // The assertion also protects the access to entry 0 below when an expected entry is
        // missing.
        ASSERT_EQ(assistant().Count(), c.entries);
        if (c.entries)
            EXPECT_EQ(assistant().Entry(0)->m_nCount, c.firstCount);
        // One count notice per new entry, none for a merge.
        std::vector<Notice> got = spy.Take();
        ASSERT_EQ(got.size(), size_t(c.entries));
        for (size_t i = 0; i < got.size(); ++i) {
            // The second new entry, for example, posts 1 + (2 << 16) = 131073: count 2 in the high
            // word and kind 1 in the low word.
            EXPECT_EQ(got[i].wParam, WPARAM(1 + ((i + 1) << 16)));
            EXPECT_FALSE(got[i].record);
        }
    }
    // A merged message takes the newer text; its row shows the counter.
    assistant().Clear();
    assistant().AddItem(Message(1, L"13900001111", 501, L"李四", L"第一条"));
    assistant().AddItem(Message(1, L"13900001111", 501, L"李四", L"第二条"));
    EXPECT_EQ(assistant().Items().at(0).strContent, L"第二条");
    EXPECT_EQ(CMAssistant::CountText(*assistant().Entry(0)), L"[2]");
}

TEST_F(AssistantTest, TitlesOfEachKind)
{
    struct Case {
        tagMAItemInfo info;
        std::wstring title;
    };
    // A message falls back from name with number to the name, then the number, then a fixed word.
    // For calls the contact type matters too: with type 0 an outgoing call shows the number alone,
    // while a call in progress shows the name alone. Call type 3 ignores its member and uses a
    // fixed text.
    const Case cases[] = {
        {Message(1, L"13900001111", 501, L"李四"), L"李四(13900001111)"},
        {Message(1, L"", 501, L"李四"), L"李四"},
        {Message(1, L"13900001111", 0, L""), L"13900001111"},
        {Message(1, L"", 0, L""), L"短信"},
        {Call(0, 1, L"张三", L"13900001111", 1), L"呼叫 张三(13900001111) ..."},
        {Call(0, 1, L"张三", L"", 2), L"呼叫 张三 ..."},
        {Call(0, 1, L"张三", L"13900001111", 0), L"呼叫 13900001111 ..."},
        {Call(0, 1), L"呼叫..."},
        {Call(1, 1, L"张三", L"13900001111", 1), L"张三(13900001111) 来电..."},
        {Call(1, 1, L"", L"13900001111", 0), L"13900001111 来电..."},
        {Call(1, 1), L"来电..."},
        {Call(2, 1, L"张三", L"13900001111", 0), L"与 张三 通话中..."},
        {Call(2, 1, L"张三", L"13900001111", 1), L"与 张三(13900001111) 通话中..."},
        {Call(2, 1), L"通话中..."},
        {Call(3, 1, L"张三", L"13900001111", 1), L"我发起的多方通话..."},
        {Other(eMAItem_GroupReport, 2), L"多人短信状态报告"},
    };
    for (const Case& c : cases) {
        // Emptying the queue first makes the event under test entry 0 and keeps it from merging
        // with an earlier one.
        assistant().Clear();
        assistant().AddItem(c.info);
        ASSERT_EQ(assistant().Count(), 1);
        EXPECT_EQ(assistant().Entry(0)->GetTitle(), c.title);
    }
    // A call's own title wins; without members it is nobody's.
    tagMAItemInfo titled = Call(1, 2);
    titled.strTitle = L"隐藏的通话";
    assistant().Clear();
    assistant().AddItem(titled);
    EXPECT_EQ(assistant().Entry(0)->GetTitle(), L"隐藏的通话");
    EXPECT_EQ(assistant().Entry(0)->GetSourceName(), L"未命名");
    EXPECT_EQ(assistant().Entry(0)->GetSourceNumber(), L"");
}

TEST_F(AssistantTest, OneMessageShowsTheDetailViewBesideTheBottomEdge)
{
    assistant().AddItem(Message(1, L"13900001111"));
    // UpdateViewMode picks the view from what is queued and places the popup. A single message
    // gets the detail view; two messages, or a single call, get the list.
    assistant().UpdateViewMode();
    ASSERT_TRUE(::IsWindowVisible(popup()));
    // The detail view measures 335 x 120, so on this screen it covers 940 to 1275 across and 904
    // to 1024 down.
    EXPECT_EQ(assistant().View(), CMAssistant::eView_Detail);
    // No taskbar: the bottom rule with an empty rectangle, 5 pixels from the right.
    EXPECT_EQ(WindowRect(popup()), CRect(1280 - 335 - 5, 1024 - 120, 1280 - 5, 1024));
    EXPECT_EQ(assistant().TitleText(), L"消息助理(1)");
    CString title, text;
    assistant().TitleLink().GetWindowText(title);
    assistant().TextLink().GetWindowText(text);
    EXPECT_EQ(std::wstring(title.GetString()), L"李四");
    EXPECT_EQ(std::wstring(text.GetString()), L"明天见");
    EXPECT_NE(::GetForegroundWindow(), popup()) << "shown without activation";
    EXPECT_TRUE(::GetWindowLongW(popup(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(::GetWindowLongW(popup(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    SavePng(popup(), "message-assistant-detail.png");

    // The text link opens the one entry; the popup goes and the count falls to 0.
    spy.Take();
    assistant().OpenFromText();
    std::vector<Notice> got = spy.Take();
    // The opened record comes first and the new count second. With nothing left the count notice
    // is 1 + (0 << 16), which is plain 1.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 0u);
    ASSERT_TRUE(got[0].record);
    // The literal fixes the number that the receiver gets for eMAItem_SMessage, so renumbering the
    // enum would fail here.
    EXPECT_EQ(got[0].record->nItemKind, 0);
    EXPECT_EQ(got[0].record->nSubKind, 1);
    EXPECT_EQ(got[0].record->strPhoneNumber, L"13900001111");
    EXPECT_EQ(got[0].record->strMessageId, L"00000000000000000000000000000042");
    EXPECT_EQ(got[0].record->lLMServerId, 501);
    EXPECT_EQ(got[1].wParam, WPARAM(1));
    EXPECT_FALSE(::IsWindowVisible(popup()));
}

TEST_F(AssistantTest, ListViewSizesPagesAndOpensNewestFirst)
{
    const wchar_t* numbers[] = {L"13900000001", L"13900000002", L"13900000003", L"13900000004", L"13900000005",
        L"13900000006"};
    assistant().AddItem(Message(1, numbers[0]));
    assistant().AddItem(Message(1, numbers[1]));
    assistant().UpdateViewMode();
    EXPECT_EQ(assistant().View(), CMAssistant::eView_List);
    // Two rows of 30 plus 56 for the rest of the window give a height of 116.
    EXPECT_EQ(WindowRect(popup()).Size(), CSize(200, 2 * 30 + 56));
    for (int i = 2; i < 6; ++i)
        assistant().AddItem(Message(1, numbers[i]));
    assistant().UpdateViewMode();
    // A page holds five rows, so six entries stop at 5 * 30 + 56 = 206 and the sixth moves to a
    // second page.
    EXPECT_EQ(WindowRect(popup()).Size(), CSize(200, 206));
    EXPECT_EQ(assistant().PageText(), L"1/2");
    EXPECT_EQ(assistant().VisibleEntries().size(), 5u);
    EXPECT_EQ(assistant().TitleText(), L"消息助理(6)");
    SavePng(popup(), "message-assistant-list.png");
    assistant().NextPage();
    EXPECT_EQ(assistant().PageText(), L"2/2");
    // The page text is checked at once, but the rows are waited for with messages pumped, so the
    // check allows them to follow later.
    ASSERT_TRUE(kit::PumpUntil([&] { return assistant().VisibleEntries().size() == 1; }, 2000));
    EXPECT_EQ(assistant().VisibleEntries()[0], assistant().Entry(5)) << "the sixth is on page 2";
    // Going past the last page stays on it. The two steps back below test the same limit at page
    // 1.
    assistant().NextPage();
    EXPECT_EQ(assistant().PageText(), L"2/2");
    assistant().PreviousPage();
    assistant().PreviousPage();
    EXPECT_EQ(assistant().PageText(), L"1/2");
    ASSERT_TRUE(kit::PumpUntil([&] { return assistant().VisibleEntries().size() == 5; }, 2000));

    // A click on a row opens that entry.
    spy.Take();
    // The rectangle is copied because the click removes the entry it belongs to. Row 1 is the
    // second message added, so the list itself runs oldest first, unlike opening everything.
    const CRect row = assistant().VisibleEntries()[1]->m_rcList;
    kit::Click(popup(), row.left + 20, row.CenterPoint().y);
    ASSERT_TRUE(kit::PumpUntil([&] { return assistant().Count() == 5; }, 2000));
    std::vector<Notice> got = spy.Take();
    ASSERT_FALSE(got.empty());
    ASSERT_TRUE(got[0].record);
    EXPECT_EQ(got[0].record->strPhoneNumber, numbers[1]);

    // "查看全部": every entry, newest first, each on its own.
    assistant().OpenAll();
    got = spy.Take();
    std::vector<std::wstring> opened;
    // Count notices may stand between the opened records, so the filter keeps the notices with
    // wParam 0 and a record. The number at index 1 is absent from the expected order because the
    // click has already opened it.
    for (const Notice& n : got)
        if (n.wParam == 0 && n.record)
            opened.push_back(n.record->strPhoneNumber);
    EXPECT_EQ(opened, (std::vector<std::wstring> {numbers[5], numbers[4], numbers[3], numbers[2], numbers[0]}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().wParam, WPARAM(1));
    EXPECT_FALSE(::IsWindowVisible(popup()));
}

TEST_F(AssistantTest, ACallEntryTakesTheListViewAndKeepsIgnoreAllDisabled)
{
    // One call is enough for the list view, where one message would have given the detail view.
    assistant().AddItem(Call(1, 3, L"张三", L"13900001111", 1));
    assistant().UpdateViewMode();
    EXPECT_EQ(assistant().View(), CMAssistant::eView_List);
    EXPECT_FALSE(assistant().IgnoreAllEnabled());
    // Checks the real button as well as the assistant's own flag, since the two could drift apart.
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(popup(), IDC_MA_IGNOREALL)));
    // A message arriving beside the call must not enable the button again; the call still blocks
    // it.
    assistant().AddItem(Message(1, L"13900001111"));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(popup(), IDC_MA_IGNOREALL)));
    // The call opened, "忽略全部" works again and drops the rest.
    assistant().OpenFirstItem();
    // OpenFirstItem took the call, which was entry 0, so just the message remains and nothing
    // blocks the button.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(popup(), IDC_MA_IGNOREALL)));
    spy.Take();
    assistant().IgnoreAll();
    EXPECT_EQ(assistant().Count(), 0);
    std::vector<Notice> got = spy.Take();
    // Ignoring posts no record for the dropped message, just one count notice for the empty queue.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, WPARAM(1));
    EXPECT_FALSE(::IsWindowVisible(popup()));
}

TEST_F(AssistantTest, TheTitleLinkAsksForTheContactAndTheEntryStays)
{
    assistant().AddItem(Message(1, L"13900001111", 501));
    spy.Take();
    assistant().ShowContactOfFirst();
    std::vector<Notice> got = spy.Take();
    // One notice means that no count notice came along, which fits an entry that stays in the
    // queue.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 3u);
    ASSERT_TRUE(got[0].record);
    EXPECT_EQ(got[0].record->lOrgId, 20001);
    EXPECT_EQ(got[0].record->lLMServerId, 501);
    EXPECT_EQ(assistant().Count(), 1);
    // Removal by target (the group window's registry does this for its reports).
    assistant().AddItem(Other(eMAItem_GroupReport, 2));
    // The argument is a newly built record, so removal goes by kind and sub-type and not by
    // object. The message queued earlier stays.
    assistant().RemoveMatchingItems(Other(eMAItem_GroupReport, 2));
    EXPECT_EQ(assistant().Count(), 1);
    EXPECT_EQ(assistant().GetSMessageCount(), 1);
}

TEST_F(AssistantTest, ThePopupSitsBesideEachTaskbarEdge)
{
    // The work rectangle is the screen less the taskbar, and the point is the popup's expected top
    // left corner. The popup touches the taskbar and keeps 5 pixels from the screen edge beside
    // it: a bottom bar of 40 gives (1075, 868), a left bar of 60 gives (60, 903).
    struct Case {
        const char* what;
        CRect work;
        CPoint at;
    };
    // 2 entries: the list is 200 x 116 on a 1280 x 1024 screen.
    const Case cases[] = {
        {"bottom", CRect(0, 0, 1280, 984), CPoint(1280 - 200 - 5, 984 - 116)},
        {"top", CRect(0, 40, 1280, 1024), CPoint(1280 - 200 - 5, 40)},
        {"left", CRect(60, 0, 1280, 1024), CPoint(60, 1024 - 116 - 5)},
        {"right", CRect(0, 0, 1220, 1024), CPoint(1220 - 200, 1024 - 116 - 5)},
        {"none", CRect(0, 0, 1280, 1024), CPoint(1280 - 200 - 5, 1024 - 116)},
    };
    assistant().AddItem(Message(1, L"13900000001"));
    assistant().AddItem(Message(1, L"13900000002"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigning the fixture's member is enough, because the geometry callback reads it on the
        // next update. The same popup moves from edge to edge without being created again.
        work = c.work;
        assistant().UpdateViewMode();
        EXPECT_EQ(WindowRect(popup()), CRect(c.at, CSize(200, 116)));
    }
}

} // namespace
