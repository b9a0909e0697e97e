// The group short-message window on its own logical thread: one window at a time, closing
// rules, the title, paging input, a send to 100 recipients through the group-send engine
// into the database on the test's folder, the result shown in the send pane, a timed send.
#include "sms_fixture.h"

#include "MAssistant.h"
#include "MoreShortMessageThread.h"
#include "SerMsgController.h"
#include "SystemTipDlg.h"
#include "FindLMPanel.h"
#include "MessageRouter.h"
#include "common/xtest.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <tuple>

using namespace shell;

using namespace smstest;
namespace kit = vl::mfc::test;

namespace {

// The signed-in user with a name: a group send carries it as its signature.
class NamedUser : public SignedIn {
public:
    HRESULT GetUserDetail(LONGLONG, tagVLALayerLADetail* d) override
    {
        *d = {};
        const wchar_t name[] = L"王经理";
        d->pstrName = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof name));
        std::wmemcpy(d->pstrName, name, sizeof name / sizeof(wchar_t));
        return S_OK;
    }
    USHORT strategy = 0;
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG, USHORT* s) override
    {
        *s = strategy;
        return S_OK;
    }
    HRESULT GetOrgUPSMRecvMobile(LONGLONG, tagVLALayerPhoneArray* list) override
    {
        list->nSize = 1;
        list->pArray = static_cast<tagVLALayerPhoneNode*>(CoTaskMemAlloc(sizeof(tagVLALayerPhoneNode)));
        *list->pArray = {};
        std::wcscpy(list->pArray->TPhoneNumber, L"13911112222");
        return S_OK;
    }
};

class GroupWindowTest : public SmsTest {
protected:
    GroupWindowTest()
    {
        named = Make<NamedUser>();
        layer.m_pUtility = named;
        layer.SetLoginState(eLoginState_Online);
        InstallMoreSMessageWindowFinder();
        SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(Narrow(r.text));
            return IDYES;
        });
        CMoreShortMessage::SetSnapshotSource([this] {
            while (hold.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            SMLoadSnapshot snap = contacts;
            snap.ok = true;
            return snap;
        });
    }
    ~GroupWindowTest() override
    {
        hold = false;
        if (CMoreSMessageThread* t = FindMoreSMessageWindow(L"123456")) {
            HWND w = t->WindowHandle();
            kit::PumpUntil([&] { return !t->Window() || !t->Window()->Loading(); });
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        }
        kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; });
        CMoreShortMessage::SetSnapshotSource({});
        SetSystemTipAnswerer({});
        CSerMsgController::GetInstance()->SetGroupWindowFinder({});
        layer.m_pUtility = utility;
        named->Release();
    }
    CMoreShortMessage* Open(bool waitReady = true)
    {
        OpenMoreSMessageWindow(L"123456", 0, 0);
        CMoreSMessageThread* t = nullptr;
        if (!kit::PumpUntil([&] { return (t = FindMoreSMessageWindow(L"123456")) != nullptr; }))
            return nullptr;
        if (waitReady && !kit::PumpUntil([&] { return !t->Window()->Loading(); }))
            return nullptr;
        return t->Window();
    }
    static std::string Title(CWnd* w)
    {
        CString text;
        w->GetWindowText(text);
        return vl::WideToUtf8(std::wstring(text));
    }
    static std::string Png(const std::string& name) { return vl::mfc::xtest::PngPath(name); }
    void Rich(CMoreShortMessage* w)
    {
        tagSMSBalanceInfo& b = w->Balance();
        b.bValid = 1;
        b.llBalance = 100000000;
        b.llPrice = 100;
    }
    static CRect ChildRect(CWnd* w, CWnd* child)
    {
        CRect r;
        child->GetWindowRect(&r);
        w->ScreenToClient(&r);
        return r;
    }
    static CRect ChildRect(CWnd* w, int id) { return ChildRect(w, w->GetDlgItem(id)); }
    static CRect ViewRect(CMoreShortMessage* w) { return ChildRect(w, &w->SendView()); }
    static void Balance(CMoreShortMessage* w, LONGLONG balance)
    {
        tagSMBalanceInfo answer {};
        answer.Balance.llBalance = balance;
        answer.Balance.llPrice = 100;
        tagRouterMessage msg;
        msg.nType = eRouterMsg_SMBalance;
        msg.pPayload = &answer;
        msg.nPayloadSize = int(sizeof answer);
        w->OnRouterMsg(&msg);
    }
    SMLoadSnapshot contacts;  // what the loader reads
    NamedUser* named = nullptr;
    std::atomic<bool> hold {false};
    std::vector<std::string> tips;
};

} // namespace

TEST_F(GroupWindowTest, OneWindowAtATime)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    auto request = std::make_unique<tagMoreSMessageCallRequest>();
    CMoreSMessageThread* again = OpenMoreSMessageWindow(L"123456", 0, 0, std::move(request));
    EXPECT_EQ(again, FindMoreSMessageWindow(L"123456"));
    EXPECT_EQ(MoreSMessageThreadCount(), 1u);
    ::PostMessageW(w->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; }));
    EXPECT_EQ(FindMoreSMessageWindow(L"123456"), nullptr);
}

TEST_F(GroupWindowTest, NoClosingWhileTheContactsLoad)
{
    hold = true;
    CMoreShortMessage* w = Open(false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Loading());
    EXPECT_FALSE(w->ImportButton().IsWindowEnabled());
    w->SendMessage(WM_CLOSE);
    EXPECT_EQ(tips, std::vector<std::string> {"正在获取联系人数据,请稍后进行关闭操作"});
    EXPECT_NE(FindMoreSMessageWindow(L"123456"), nullptr);
    // Nothing can be ticked before the window is ready.
    hold = false;
    ASSERT_TRUE(kit::PumpUntil([&] { return !w->Loading(); }));
    EXPECT_TRUE(w->ImportButton().IsWindowEnabled());
}

TEST_F(GroupWindowTest, TitleAndPageInput)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Title(w), "多人短信: 共0人");
    // The header's painted count follows the rows (its label paints its own copy of the text).
    CWnd* header = w->GetDlgItem(2130);
    ASSERT_NE(header, nullptr);
    auto painted = [&] {
        header->RedrawWindow();
        kit::PumpMessages(20);
        CRect r;
        header->GetClientRect(&r);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x)
                pixels.push_back(kit::SurfacePixel(header->m_hWnd, x, y));
        return pixels;
    };
    const std::vector<COLORREF> none = painted();
    w->Recipients().AddTyped(L"张三", L"13800138001");
    w->Recipients().AddTyped(L"李四", L"13800138002");
    EXPECT_EQ(Title(w), "多人短信:张三,李四, 共2人");
    EXPECT_EQ(Title(header), "接收人 (2/100)");
    EXPECT_NE(painted(), none);
    w->GoToTypedPage(L"0");
    EXPECT_EQ(tips, std::vector<std::string> {"您输入的页数无效，请重新输入！"});
}

TEST_F(GroupWindowTest, SendToAHundredRecordsEveryRecipient)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(w->Recipients().AddTyped(L"收件人" + std::to_wstring(i), L"1390000" + std::to_wstring(1000 + i)), 1);
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-recipients.png")));
    w->Input().SetWindowText(L"周五下午三点开会<b>");
    w->Send();
    ASSERT_EQ(messages->sent.size(), 1u) << (tips.empty() ? "" : tips.back());
    const SentMessage& packet = messages->sent[0];
    EXPECT_TRUE(packet.group);
    int entries = 1;
    for (wchar_t c : packet.receivers)
        entries += c == L',';
    EXPECT_EQ(entries, 100);
    EXPECT_NE(packet.receivers.find(L"13900001000|0"), std::wstring::npos);
    kit::PumpMessages(200);
    // The sent text shows as text.
    EXPECT_NE(w->SendView().ShownText().find(L"周五下午三点开会<b>"), std::wstring::npos);
    CSaveSendMSList::GetInstance()->Flush(-1);
    ASSERT_FALSE(w->SendView().Shown().empty());
    std::wstring talking = w->SendView().Shown().back().talkingId;
    int stored = 0;
    CSaveSendMSList::GetInstance()->CountTalkingRecords(owner, talking, &stored);
    EXPECT_EQ(stored, 100);

    tagGroupSendPending pending;
    pending.strTalkingId = talking;
    pending.nRows = 100;
    pending.llCreated = int64_t(std::time(nullptr));
    pending.strIllegalWords = L"a|b|c|d|e|f|";
    w->SendMessage(WM_GROUPSMS_RESULT, MAKEWPARAM(90, 13), reinterpret_cast<LPARAM>(&pending));
    kit::PumpMessages(200);
    std::wstring shown = w->SendView().ShownText();
    EXPECT_NE(shown.find(L"发送总数100条, 提交成功率94.0 %, 失败6条。"), std::wstring::npos) << Narrow(shown);
    EXPECT_NE(QueryText("SELECT COUNT(*) FROM sqlite_master").size(), 0u);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-result.png")));
}

// The send pane keeps its newest row in sight: after each send, and after a result that
// rewrites the page, it is scrolled to the bottom.
TEST_F(GroupWindowTest, TheSendPaneFollowsEachSendAndResult)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    ASSERT_EQ(w->Recipients().AddTyped(L"张三", L"13800138001"), 1);
    HWND browser = w->SendView().GetBrowserWindow();
    ASSERT_NE(browser, nullptr);
    auto atBottom = [&] { return vl::mfc::html::ScrollTop(browser) == vl::mfc::html::ScrollMax(browser); };
    for (int i = 1; i <= 8; ++i) {
        w->Input().SetWindowText((L"第" + std::to_wstring(i) + L"条通知：明天上午九点在三楼会议室开会，请准时参加。").c_str());
        w->Send();
        kit::PumpMessages(150);
        EXPECT_TRUE(atBottom()) << "send " << i << ": " << vl::mfc::html::ScrollTop(browser) << " of "
                                << vl::mfc::html::ScrollMax(browser);
    }
    ASSERT_GT(vl::mfc::html::ScrollMax(browser), 0) << "eight sends fill the pane";
    ASSERT_EQ(w->SendView().Shown().size(), 8u);

    CSaveSendMSList::GetInstance()->Flush(-1);
    tagGroupSendPending pending;
    pending.strTalkingId = w->SendView().Shown().front().talkingId;
    pending.nRows = 1;
    pending.llCreated = int64_t(std::time(nullptr));
    w->SendMessage(WM_GROUPSMS_RESULT, MAKEWPARAM(1, 0), reinterpret_cast<LPARAM>(&pending));
    kit::PumpMessages(150);
    ASSERT_EQ(w->SendView().Shown().size(), 9u) << "the result follows its send";
    EXPECT_TRUE(atBottom()) << vl::mfc::html::ScrollTop(browser) << " of " << vl::mfc::html::ScrollMax(browser);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-followed.png")));
}

// The right column's toggle strip shows only under the pointer, its arrow pointing the way the
// window's edge will go.
TEST_F(GroupWindowTest, TheToggleStripShowsUnderThePointer)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    CImageCtrl& toggle = w->Toggle();
    auto hover = [&](CPoint screen) {
        MSG move {};
        move.hwnd = w->m_hWnd;
        move.message = WM_MOUSEMOVE;
        move.pt = screen;
        w->PreTranslateMessage(&move);
        return toggle.IsWindowVisible() != FALSE;
    };
    CRect strip;
    toggle.GetWindowRect(&strip);
    EXPECT_EQ(strip.Size(), CSize(7, 310));
    EXPECT_FALSE(toggle.IsWindowVisible());
    EXPECT_TRUE(hover(strip.CenterPoint()));
    EXPECT_FALSE(hover(CPoint(strip.left - 30, strip.top)));
    struct Step {
        int column;
        UINT image;
    } steps[] = {{0, IDB_SMS_PANEL_SHOW}, {200, IDB_SMS_PANEL_HIDE}};
    EXPECT_EQ(w->ToggleImage(), UINT(IDB_SMS_PANEL_HIDE));
    for (const Step& step : steps) {
        w->SendMessage(WM_COMMAND, MAKEWPARAM(1390, BN_CLICKED), 0);
        EXPECT_EQ(w->ColumnWidth(), step.column);
        EXPECT_EQ(w->ToggleImage(), step.image);
    }
}

// The record panel: its title button at the column's top left, the paging row as skinned
// links, labels and a number edit, all shown with the panel and hidden without it.
TEST_F(GroupWindowTest, TheRecordPanelsTitleAndPagingRow)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    for (int id : {1417, 1415, 1419, 1421})
        EXPECT_NE(dynamic_cast<CHyperLink*>(w->GetDlgItem(id)), nullptr) << id;
    for (int id : {1364, 1366})
        EXPECT_NE(dynamic_cast<CStaticEx*>(w->GetDlgItem(id)), nullptr) << id;
    EXPECT_NE(dynamic_cast<CEditEx*>(w->GetDlgItem(1428)), nullptr);
    auto* title = dynamic_cast<CButtonExSp*>(w->GetDlgItem(2106));
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(title->IsWindowVisible());
    w->ToggleRecords();
    kit::PumpMessages(100);
    ASSERT_EQ(w->ColumnWidth(), 400);
    CRect c;
    w->GetClientRect(&c);
    const int split = c.right - 400 - 6;
    EXPECT_TRUE(title->IsWindowVisible());
    EXPECT_EQ(ChildRect(w, title), CRect(split + 5, 22, split + 85, 44));
    EXPECT_TRUE(w->GetDlgItem(1417)->IsWindowVisible());
    w->ToggleRecords();
    EXPECT_FALSE(title->IsWindowVisible());
    EXPECT_FALSE(w->GetDlgItem(1417)->IsWindowVisible());
}

// The open window judges a send complete when its rows are in the database or were given up
// after failed writes, whether the refused row was the first (written at once) or a buffered
// one: the result is shown rather than waited for forever.
TEST_F(GroupWindowTest, ResultCountsRowsGivenUpAfterFailedWrites)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    CSaveSendMSList* buffer = CSaveSendMSList::GetInstance();
    struct Case {
        const char* what;
        bool refusedAtSend; // else refused once the first row is in
    };
    const Case cases[] = {{"the first row refused", true}, {"a buffered row refused", false}};
    // The database is open before its table goes: opening it would make the table again.
    int none = -1;
    buffer->CountTalkingRecords(owner, L"none", &none);
    ASSERT_EQ(none, 0);
    // Two recipients, who stay for the second send.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(w->Recipients().AddTyped(L"收件人" + std::to_wstring(i), L"1391111" + std::to_wstring(1000 + i)), 1);
    int sends = 0;
    for (const Case& c : cases) {
        w->Input().SetWindowText(L"写不进去的一行");
        if (c.refusedAtSend)
            ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE RENAME TO TMSMESSAGE_AWAY"));
        w->Send();
        ASSERT_EQ(messages->sent.size(), size_t(++sends)) << c.what << (tips.empty() ? "" : tips.back());
        kit::PumpMessages(200);
        if (!c.refusedAtSend)
            ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE RENAME TO TMSMESSAGE_AWAY"));
        for (int turn = 0; turn < CSaveSendMSList::kMaxAttempts; ++turn)
            buffer->Flush(1);
        ASSERT_TRUE(ExecRaw("ALTER TABLE TMSMESSAGE_AWAY RENAME TO TMSMESSAGE"));
        buffer->Flush(-1);
        ASSERT_FALSE(w->SendView().Shown().empty());
        tagGroupSendPending pending;
        pending.strTalkingId = w->SendView().Shown().back().talkingId;
        pending.nRows = 2;
        pending.llCreated = int64_t(std::time(nullptr));
        ASSERT_EQ(buffer->LostRows(pending.strTalkingId), 1) << c.what;
        int rows = -1;
        buffer->CountTalkingRecords(owner, pending.strTalkingId, &rows);
        ASSERT_EQ(rows, 1) << c.what << ": rows in the database or waiting";
        w->SendMessage(WM_GROUPSMS_RESULT, MAKEWPARAM(1, 10), reinterpret_cast<LPARAM>(&pending));
        kit::PumpMessages(200);
        bool shown = false;
        for (const auto& part : w->SendView().Shown())
            shown = shown || (part.talkingId == pending.strTalkingId && part.html.find(L"发送总数2条, 提交成功率50.0 %, 失败1条。") != std::wstring::npos);
        EXPECT_TRUE(shown) << c.what << " " << Narrow(w->SendView().ShownText());
        EXPECT_NE(QueryText("select F_RESULT from TMSMESSAGE where F_TALKINGID='" + Narrow(pending.strTalkingId) +
                      "' and F_RESULT<>'' limit 1"),
            L"")
            << c.what << ": the result was not saved with the row that was written";
    }
}

TEST_F(GroupWindowTest, ATimedSendArmsNoResult)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    w->Recipients().AddTyped(L"张三", L"13800138001");
    w->SendMessage(WM_COMMAND, MAKEWPARAM(1399, BN_CLICKED), 0);
    auto* timed = static_cast<CCheckBoxEx*>(w->GetDlgItem(1399));
    ASSERT_NE(timed, nullptr);
    timed->SetCheck(BST_CHECKED);
    w->Input().SetWindowText(L"定时的");
    size_t pendingBefore = CSerMsgController::GetInstance()->Pending().Count();
    w->Send();
    kit::PumpMessages(200);
    EXPECT_EQ(CSerMsgController::GetInstance()->Pending().Count(), pendingBefore);
    std::wstring shown = w->SendView().ShownText();
    EXPECT_NE(shown.find(L"定时的"), std::wstring::npos);
    EXPECT_NE(shown.find(L"【系统提示】将于"), std::wstring::npos);
    EXPECT_EQ(shown.find(L"短信报告"), std::wstring::npos);
}

TEST_F(GroupWindowTest, RefusalsBeforeASend)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    w->Input().SetWindowText(L"  ");
    w->Send();
    w->Input().SetWindowText(L"内容");
    w->Send();
    layer.SetLoginState(0);
    w->Send();
    EXPECT_EQ(tips, (std::vector<std::string> {"发送内容不能为空", "接收联系人不能为空", "客户端已掉线，请上线后再次尝试！"}));
    EXPECT_TRUE(messages->sent.empty());
}

TEST_F(GroupWindowTest, OpeningClearsTheAssistantsGroupReports)
{
    CMAssistant& assistant = *CMAssistant::GetInstance();
    ASSERT_TRUE(assistant.Create());
    tagMAItemInfo report;
    report.nItemKind = eMAItem_GroupReport;
    report.nSubKind = 2;
    report.strReportA = L"发送总数3条";
    tagMAItemInfo other = report;
    other.nSubKind = 1;
    tagMAItemInfo message;
    message.nItemKind = eMAItem_SMessage;
    message.nSubKind = 1;
    message.strPhoneNumber = L"13900001111";
    for (const tagMAItemInfo& e : {report, other, message})
        assistant.AddItem(e);
    ASSERT_EQ(assistant.Count(), 3);

    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    // Only the reports the window shows itself go; a message and another report stay.
    EXPECT_EQ(assistant.Count(), 2);
    ::PostMessageW(w->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; }));
    assistant.Clear();
    assistant.DestroyWindow();
}

// The recipient list draws each row's name and number (dark text pixels inside the name and
// number cells of every row shown) and the delete cross in its third column.
TEST_F(GroupWindowTest, RecipientRowsShowTheirNamesAndNumbers)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    w->Recipients().AddTyped(L"张三", L"13800138001");
    w->Recipients().AddTyped(L"李四", L"13800138002");
    auto* list = static_cast<CListCtrlCl*>(w->GetDlgItem(1361));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(Narrow(std::wstring(list->GetItemText(1, 0))), "李四");
    list->RedrawWindow();
    kit::PumpMessages(200);
    auto darkIn = [&](const CRect& r) {
        int dark = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                COLORREF c = kit::SurfacePixel(list->m_hWnd, x, y);
                if (c != CLR_INVALID && GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128)
                    ++dark;
            }
        return dark;
    };
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            CRect cell;
            ASSERT_TRUE(list->GetSubItemRect(row, col, LVIR_LABEL, cell));
            if (col == 1)
                cell.right = cell.left + 68;  // the arrow box follows the number
            EXPECT_GT(darkIn(cell), 10) << "row " << row << " column " << col;
        }
        EXPECT_GT(darkIn(list->IconZone(row)), 3) << "row " << row;
    }
}

// The reply-mode bar says how replies reach the user and closes for the window's life, the
// conversation moving up into its place.
TEST_F(GroupWindowTest, ReplyModeBarTextAndClosing)
{
    named->strategy = 3;
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Narrow(std::wstring(w->ReplyBar().GetText(0))), "您将通过手机13911112222接收回复短信");
    EXPECT_EQ(Narrow(std::wstring(w->ReplyBar().GetText(1))), "修改");
    EXPECT_TRUE(w->ReplyBar().IsWindowVisible());
    EXPECT_EQ(ViewRect(w).top, 22);
    kit::PumpMessages(100);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-replybar.png")));
    w->SendMessage(WM_BALANCE_TEXT_CLICK2);
    kit::PumpMessages(100);
    EXPECT_FALSE(w->ReplyBar().IsWindowVisible());
    EXPECT_EQ(ViewRect(w).top, 5);
}

// A personal account below a balance of 10 gets the low-balance bar over the number entry;
// the list gives it room. An organisation account never does.
TEST_F(GroupWindowTest, LowBalanceBar)
{
    struct Case {
        LONGLONG identity, balance;
        bool shown;
    } cases[] = {{0, 5000, true}, {0, 10000, false}, {20001, 5000, false}};
    for (const Case& c : cases) {
        named->identity = c.identity;
        CMoreShortMessage* w = Open();
        ASSERT_NE(w, nullptr);
        Balance(w, c.balance);
        kit::PumpMessages(100);
        const CRect entry = ChildRect(w, 2104), list = ChildRect(w, 1361);
        EXPECT_EQ(w->LowBalanceBar().IsWindowVisible() != FALSE, c.shown) << c.identity << " " << c.balance;
        EXPECT_EQ(list.bottom, entry.top - (c.shown ? 32 : 6)) << c.identity << " " << c.balance;
        if (c.shown) {
            EXPECT_EQ(Narrow(std::wstring(w->LowBalanceBar().GetText(0))), "您的余额还剩5.00元");
            EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-lowbalance.png")));
        }
        HWND h = w->m_hWnd;
        ::PostMessageW(h, WM_CLOSE, 0, 0);
        ASSERT_TRUE(kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; }));
    }
}

// A timed moment more than a year ahead is refused while the timed box is checked and the
// picker goes back to now; other moments, or an unchecked box, pass silently.
TEST_F(GroupWindowTest, TimedMomentWithinAYear)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    auto* picker = static_cast<CDateTimeCtrl*>(w->GetDlgItem(1402));
    auto* timed = static_cast<CCheckBoxEx*>(w->GetDlgItem(1399));
    ASSERT_TRUE(picker && timed);
    SYSTEMTIME now {};
    ::GetLocalTime(&now);
    struct Case {
        bool checked;
        int years, months;
        bool refused;
    } cases[] = {{true, 2, 0, true}, {true, 1, 1, true}, {true, 0, 3, false}, {false, 2, 0, false}};
    for (const Case& c : cases) {
        tips.clear();
        timed->SetCheck(c.checked ? BST_CHECKED : BST_UNCHECKED);
        w->SendMessage(WM_COMMAND, MAKEWPARAM(1399, BN_CLICKED), 0);
        SYSTEMTIME at = now;
        at.wDay = 1;
        at.wMonth = WORD((now.wMonth - 1 + c.months) % 12 + 1);
        at.wYear = WORD(now.wYear + c.years + (now.wMonth - 1 + c.months) / 12);
        picker->SetTime(&at);
        NMDATETIMECHANGE change {};
        change.nmhdr.hwndFrom = picker->m_hWnd;
        change.nmhdr.idFrom = 1402;
        change.nmhdr.code = DTN_DATETIMECHANGE;
        change.st = at;
        w->SendMessage(WM_NOTIFY, 1402, reinterpret_cast<LPARAM>(&change));
        SYSTEMTIME shown {};
        picker->GetTime(&shown);
        if (c.refused) {
            EXPECT_EQ(tips, std::vector<std::string> {"您不能设置超过一年的时间，请重新设置！"});
            EXPECT_EQ(shown.wYear, now.wYear);
        } else {
            EXPECT_TRUE(tips.empty()) << c.years << " " << c.months;
            EXPECT_EQ(shown.wYear, at.wYear);
        }
    }
}

// The band under the conversation drags its bottom; a drop too near the view's top or the
// input's bottom leaves the height as it was.
TEST_F(GroupWindowTest, SplitterMovesTheConversationsBottom)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    const CRect view = ViewRect(w);
    ASSERT_EQ(view.Height(), 290);
    struct Case {
        int dropY, height;
    } cases[] = {{view.top + 30, 290}, {view.top + 150, view.top + 150 - 27}, {view.bottom, view.bottom - 27}};
    for (const Case& c : cases) {
        const CRect now = ViewRect(w);
        kit::MouseDown(w->m_hWnd, 100, now.bottom + 2);
        kit::MouseMove(w->m_hWnd, 100, c.dropY);
        kit::MouseUp(w->m_hWnd, 100, c.dropY);
        kit::PumpMessages(50);
        EXPECT_EQ(w->ViewHeight(), c.height) << c.dropY;
        EXPECT_EQ(ViewRect(w).Height(), c.height) << c.dropY;
    }
}

// Typing in the number entry searches the address book; the results drop down under the
// entry; a chosen result (code 2) adds its contact by id; Enter without a result adds the
// typed number.
TEST_F(GroupWindowTest, ContactSearchDropDown)
{
    SMLoadOrg personal;
    SMLoadGroup friends;
    friends.name = L"我的好友";
    friends.groupId = 7;  // not the department the window opens for
    for (auto [name, id, number] : {std::tuple {L"王小明", 40, L"13912340040"}, {L"王小红", 41, L"13912340041"}}) {
        SMLoadContact c;
        c.name = name;
        c.contactId = id;
        tagPhoneInfoNode p;
        p.strPhoneNumber = number;
        c.phones = {p};
        friends.contacts.push_back(c);
    }
    personal.departments.push_back(friends);
    contacts.orgs.push_back(personal);
    std::vector<std::wstring> queries;
    struct Result {
        long contactId;
        const wchar_t* name;
    };
    std::vector<Result> results;
    CFindLMPanel::Query previous = CFindLMPanel::QueryFunction();
    CFindLMPanel::QueryFunction() = [&](const std::wstring& text, CDisplyFindLMListBox* list) {
        queries.push_back(text);
        for (const Result& r : results)
            list->AddItem(0, 0, r.contactId, 1, r.name, r.name, nullptr, {}, 1);
        return LONG(results.size());
    };
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    CPromptEdit& entry = w->NumberEntry();
    auto type = [&](const wchar_t* text) {
        entry.SetFocus();
        kit::PumpMessages(20);
        entry.SetWindowText(text);
        kit::PumpMessages(50);
    };
    // Enter as the window's key handling sees it, with the focus in the entry.
    auto enter = [&] {
        entry.SetFocus();
        MSG msg {};
        msg.hwnd = entry.m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_RETURN;
        EXPECT_TRUE(w->PreTranslateMessage(&msg));
        kit::PumpMessages(50);
    };
    CFindLMDropDownPanel& drop = w->SearchDropDown();

    // Blanks are not searched for; no result, no drop-down.
    type(L"王 小");
    ASSERT_EQ(queries, std::vector<std::wstring> {L"王小"});
    EXPECT_FALSE(drop.IsWindowVisible());

    // Results: under the entry, one pixel wider; Enter adds the first result's contact.
    results = {{40, L"王小明"}, {41, L"王小红"}};
    type(L"王");
    ASSERT_TRUE(drop.IsWindowVisible());
    CRect e, d;
    entry.GetWindowRect(&e);
    drop.GetWindowRect(&d);
    EXPECT_EQ(d.left, e.left);
    EXPECT_EQ(d.top, e.bottom);
    EXPECT_EQ(d.Width(), e.Width() + 1);
    EXPECT_EQ(w->Recipients().Count(), 0u);

    // A chosen result adds its contact from the tree and closes the drop-down; choosing it
    // again is a duplicate.
    for (long id : {40L, 41L, 41L}) {
        auto* chosen = new tagSelLMData;
        chosen->lContactId = id;
        w->SendMessage(WM_FINDLMLIST_NOTIFY, eFindLM_Select, reinterpret_cast<LPARAM>(chosen));
    }
    ASSERT_EQ(w->Recipients().Count(), 2u);
    EXPECT_EQ(Narrow(w->Recipients().Rows()[0].name), "王小明");
    EXPECT_EQ(Narrow(w->Recipients().Rows()[0].number), "13912340040");
    EXPECT_EQ(Narrow(w->Recipients().Rows()[1].number), "13912340041");
    EXPECT_EQ(tips, std::vector<std::string> {"您已经添加了此联系人的号码，请不要重复添加！"});
    EXPECT_FALSE(drop.IsWindowVisible());
    EXPECT_EQ(Title(&entry), "");

    // A typed number with no result is added as typed.
    results.clear();
    type(L"13800138009");
    EXPECT_FALSE(drop.IsWindowVisible());
    enter();
    ASSERT_EQ(w->Recipients().Count(), 3u);
    EXPECT_EQ(Narrow(w->Recipients().Rows()[2].number), "13800138009");
    CFindLMPanel::QueryFunction() = previous;
}

// Enter on a shown drop-down, typed as a person types: the drop-down never takes the keys
// from the entry, and its current result is listed. A result without a contact object comes
// as an unnamed row with the result's last phone; Down moves to the next result, Up back.
TEST_F(GroupWindowTest, EnterOnADropDownResult)
{
    struct Result {
        long contactId;
        const wchar_t* name;
        std::vector<const wchar_t*> phones;
    };
    std::vector<Result> results = {{40, L"王小明", {L"01088886666", L"13912340040"}},
        {41, L"王小红", {L"13912340041"}}};
    CFindLMPanel::Query previous = CFindLMPanel::QueryFunction();
    CFindLMPanel::QueryFunction() = [&](const std::wstring&, CDisplyFindLMListBox* list) {
        for (const Result& r : results) {
            CPhoneInfoList phones;
            for (const wchar_t* number : r.phones) {
                tagPhoneInfoNode p;
                p.strPhoneNumber = number;
                phones.push_back(p);
            }
            list->AddItem(0, 0, r.contactId, 1, r.name, r.name, nullptr, phones, 1);
        }
        return LONG(results.size());
    };
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    CPromptEdit& entry = w->NumberEntry();
    CFindLMDropDownPanel& drop = w->SearchDropDown();
    auto search = [&](const wchar_t* text) {
        kit::Click(entry.m_hWnd, 20, 10);
        kit::PumpMessages(20);
        kit::TypeText(entry.m_hWnd, text);
        return kit::PumpUntil([&] { return drop.IsWindowVisible(); }, 3000);
    };
    struct Case {
        std::vector<int> keys;  // before Enter
        const char* number;
    } cases[] = {{{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "13912340040"}, {{Qt::Key_Down}, "13912340041"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(search(L"王")) << c.number;
        EXPECT_EQ(::GetFocus(), entry.m_hWnd) << c.number;
        for (int key : c.keys)
            kit::KeyPress(entry.m_hWnd, key);
        kit::KeyPress(entry.m_hWnd, Qt::Key_Return);
        kit::PumpMessages(50);
        ASSERT_FALSE(w->Recipients().Rows().empty()) << c.number;
        EXPECT_EQ(Narrow(w->Recipients().Rows().back().name), "--");
        EXPECT_EQ(Narrow(w->Recipients().Rows().back().number), c.number);
        EXPECT_FALSE(drop.IsWindowVisible()) << c.number;
        EXPECT_EQ(Title(&entry), "") << c.number;
    }
    // The same result again is a duplicate.
    ASSERT_TRUE(search(L"王"));
    kit::KeyPress(entry.m_hWnd, Qt::Key_Return);
    kit::PumpMessages(50);
    EXPECT_EQ(w->Recipients().Count(), 2u);
    EXPECT_EQ(tips, std::vector<std::string> {"您已经添加了此联系人的号码，请不要重复添加！"});
    CFindLMPanel::QueryFunction() = previous;
}

// The record panel's date filter keeps the sends of the picked day.
TEST_F(GroupWindowTest, DateFilterKeepsThePickedDaysSends)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    ASSERT_EQ(w->Recipients().AddTyped(L"张三", L"13800138001"), 1);
    w->Input().SetWindowText(L"今天的记录");
    w->Send();
    ASSERT_EQ(messages->sent.size(), 1u);
    CSaveSendMSList::GetInstance()->Flush(-1);
    w->ToggleRecords();
    kit::PumpMessages(200);
    auto* filter = static_cast<CDateTimeCtrl*>(w->GetDlgItem(1423));
    ASSERT_NE(filter, nullptr);
    SYSTEMTIME today {};
    ::GetLocalTime(&today);
    SYSTEMTIME lastYear = today;
    lastYear.wYear = WORD(today.wYear - 1);
    struct Case {
        SYSTEMTIME day;
        bool shown;
    } cases[] = {{today, true}, {lastYear, false}};
    for (Case& c : cases) {
        filter->SetTime(&c.day);
        NMDATETIMECHANGE change {};
        change.nmhdr.hwndFrom = filter->m_hWnd;
        change.nmhdr.idFrom = 1423;
        change.nmhdr.code = DTN_DATETIMECHANGE;
        change.st = c.day;
        w->SendMessage(WM_NOTIFY, 1423, reinterpret_cast<LPARAM>(&change));
        kit::PumpMessages(100);
        EXPECT_EQ(w->RecordView().ShownText().find(L"今天的记录") != std::wstring::npos, c.shown)
            << c.day.wYear << ": " << Narrow(w->RecordView().ShownText());
    }
}

// The image buttons sit where the layout puts them, show their pictures and name themselves
// in their tips; the two that lie over a bar's click area do what that area does, and a
// click on a skinned face still gives its command.
TEST_F(GroupWindowTest, ImageButtonsAndTheirBars)
{
    named->strategy = 3;
    named->identity = 0;  // a personal account, so a low balance shows its bar
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Balance(w, 5000);
    kit::PumpMessages(100);
    CRect c;
    w->GetClientRect(&c);
    const CRect view = ViewRect(w), bar = ChildRect(w, &w->LowBalanceBar());
    const int columnLeft = c.right - w->ColumnWidth(), split = columnLeft - 6;
    struct Case {
        CButtonEx* button;
        CRect where;
        const char* tip;  // none: no tip
    } cases[] = {
        {&w->UnderViewButton(0), CRect(8, view.bottom + 8, 38, view.bottom + 30), nullptr},
        {&w->UnderViewButton(1), CRect(38, view.bottom + 8, 68, view.bottom + 30), nullptr},
        {&w->RechargeButton(), CRect(bar.left + 21, bar.top + 3, bar.left + 42, bar.bottom - 3), nullptr},
        {&w->ReplyInfoButton(), CRect(4, 3, 24, 21), nullptr},
        {&w->ReplyCloseButton(), CRect(columnLeft - 27, 3, columnLeft - 7, 21), "关闭"},
        {&w->RecordSwitch(), CRect(split - 80, view.bottom + 4, split, view.bottom + 29), "短信记录"},
        {&w->ImportButton(), CRect(split + 155, 8, split + 167, 21), "从文件导入号码"},
        {&w->ClearButton(), CRect(split + 179, 8, split + 191, 21), "清空列表"},
    };
    for (const Case& k : cases) {
        const int id = k.button->GetDlgCtrlID();
        const CRect at = ChildRect(w, k.button);
        EXPECT_EQ(at, k.where) << id << ": " << at.left << "," << at.top << " " << at.right << "," << at.bottom;
        EXPECT_TRUE(k.button->IsWindowVisible()) << id;
        EXPECT_TRUE(k.button->IsWindowEnabled()) << id;
        EXPECT_EQ(k.button->GetImageCount(), 3) << id;
        EXPECT_EQ(Narrow(std::wstring(k.button->GetToolTipText())), k.tip ? k.tip : "") << id;
        // The picture is drawn: some pixel of the face differs from the window's ground.
        k.button->RedrawWindow();
        kit::PumpMessages(20);
        int inked = 0;
        for (int y = 0; y < k.where.Height(); ++y)
            for (int x = 0; x < k.where.Width(); ++x) {
                COLORREF px = kit::SurfacePixel(k.button->m_hWnd, x, y);
                if (px != CLR_INVALID && px != RGB(232, 242, 249) && px != RGB(211, 234, 246) &&
                    px != RGB(127, 127, 127))
                    ++inked;
            }
        EXPECT_GT(inked, 10) << id;
    }
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-buttons.png")));

    // A click on the clear button's face empties the list.
    ASSERT_EQ(w->Recipients().AddTyped(L"张三", L"13800138001"), 1);
    kit::Click(w->ClearButton().m_hWnd, 6, 6);
    EXPECT_TRUE(kit::PumpUntil([&] { return w->Recipients().Count() == 0; }, 3000));
    // The record switch's face opens the record panel, whose paging row then shows.
    kit::Click(w->RecordSwitch().m_hWnd, 40, 12);
    EXPECT_TRUE(kit::PumpUntil([&] { return w->ColumnWidth() == 400; }, 3000));
    kit::PumpMessages(100);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-records-switch.png")));
    kit::Click(w->RecordSwitch().m_hWnd, 40, 12);
    EXPECT_TRUE(kit::PumpUntil([&] { return w->ColumnWidth() == 200; }, 3000));

    // The recharge button asks the main window for the recharge page (router 209), as the
    // bar's own click area does.
    struct Recharges : CRouterObserver {
        std::atomic<int> asked {0};
        void OnRouterMsg(tagRouterMessage* msg) override
        {
            if (msg && msg->nType == 209)
                ++asked;
        }
    } recharges;
    CMessageRouter::GetInstance()->Subject().RegisterObserver(&recharges);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(2123, BN_CLICKED), LPARAM(w->RechargeButton().m_hWnd));
    EXPECT_TRUE(kit::PumpUntil([&] { return recharges.asked.load() == 1; }, 3000));
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(&recharges);

    // The close button at the bar's right end closes it, its two buttons with it.
    w->SendMessage(WM_COMMAND, MAKEWPARAM(2126, BN_CLICKED), LPARAM(w->ReplyCloseButton().m_hWnd));
    kit::PumpMessages(100);
    EXPECT_FALSE(w->ReplyBar().IsWindowVisible());
    EXPECT_FALSE(w->ReplyInfoButton().IsWindowVisible());
    EXPECT_FALSE(w->ReplyCloseButton().IsWindowVisible());
    EXPECT_EQ(ViewRect(w).top, 5);
    // A balance back above 10 takes the low-balance bar and its button away.
    Balance(w, 20000);
    kit::PumpMessages(50);
    EXPECT_FALSE(w->LowBalanceBar().IsWindowVisible());
    EXPECT_FALSE(w->RechargeButton().IsWindowVisible());
}

// The picker's two pages are one page control over the trees: a click on a page shows its
// tree and hides the other, and the page stays selected.
TEST_F(GroupWindowTest, PageTabsSwitchTheTrees)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    kit::PumpMessages(100);
    CHMenuPageControl& tabs = w->PageTabs();
    ASSERT_EQ(tabs.GetPageCount(), 2);
    EXPECT_EQ(Narrow(std::wstring(tabs.GetPageAt(0)->strCaption)), "个人通讯录");
    EXPECT_EQ(Narrow(std::wstring(tabs.GetPageAt(1)->strCaption)), "企业通讯录");
    CRect c;
    w->GetClientRect(&c);
    const int split = c.right - w->ColumnWidth() - 6;
    EXPECT_EQ(ChildRect(w, &tabs), CRect(split + 6, c.bottom / 2 + 21, split + 204, c.bottom / 2 + 49));
    struct Step {
        int page;  // index of the page clicked
        bool personalShown;
    } steps[] = {{1, false}, {0, true}, {1, false}};
    for (const Step& k : steps) {
        const CRect at = tabs.GetPageAt(k.page)->rcPage;
        kit::Click(tabs.m_hWnd, at.CenterPoint().x, at.CenterPoint().y);
        EXPECT_TRUE(kit::PumpUntil([&] { return w->PersonalTree().IsWindowVisible() == BOOL(k.personalShown); }, 3000))
            << k.page;
        EXPECT_EQ(w->EnterpriseTree().IsWindowVisible(), BOOL(!k.personalShown)) << k.page;
        EXPECT_EQ(tabs.GetPage(), int(tabs.GetPageAt(k.page)->dwType)) << k.page;
    }
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-tabs.png")));
}

// While the splitter is dragged a 1-pixel line across the conversation follows the pointer
// within the limits and stays at its last allowed place beyond them; letting go removes it.
TEST_F(GroupWindowTest, SplitterDragLineFollowsWithinTheLimits)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    const CRect view = ViewRect(w);
    auto* line = w->GetDlgItem(2132);
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->IsWindowVisible());
    kit::MouseDown(w->m_hWnd, 100, view.bottom + 2);
    kit::PumpMessages(20);
    struct Case {
        int y, lineY;
    } cases[] = {{view.top + 150, view.top + 150}, {view.top + 20, view.top + 150}, {view.top + 60, view.top + 60}};
    for (const Case& k : cases) {
        kit::MouseMove(w->m_hWnd, 100, k.y);
        kit::PumpMessages(20);
        EXPECT_EQ(w->DragLine(), CRect(view.left, k.lineY, view.right, k.lineY + 1)) << k.y;
        EXPECT_TRUE(line->IsWindowVisible()) << k.y;
        EXPECT_EQ(ChildRect(w, line), w->DragLine()) << k.y;
    }
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, Png("sms-group-dragline.png")));
    kit::MouseUp(w->m_hWnd, 100, view.top + 60);
    kit::PumpMessages(50);
    EXPECT_FALSE(line->IsWindowVisible());
    EXPECT_TRUE(w->DragLine().IsRectEmpty());
    EXPECT_EQ(w->ViewHeight(), view.top + 60 - 27);
}

// The timed-send picker's text ("yyyy-MM-dd HH:mm:ss") fits left of its drop button, so the
// seconds show whole.
TEST_F(GroupWindowTest, TimedPickerShowsItsSecondsWhole)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    auto* picker = static_cast<CDateTimeCtrl*>(w->GetDlgItem(1402));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(ChildRect(w, picker).Width(), 130);
    // The widest moment the format can show.
    SYSTEMTIME wide {};
    wide.wYear = 2088;
    wide.wMonth = 8;
    wide.wDay = 28;
    wide.wHour = 20;
    wide.wMinute = 48;
    wide.wSecond = 58;
    picker->SetTime(&wide);
    DATETIMEPICKERINFO info {};
    picker->SendMessage(DTM_GETDATETIMEPICKERINFO, 0, reinterpret_cast<LPARAM>(&info));
    CClientDC dc(picker);
    CFont* old = dc.SelectObject(picker->GetFont());
    const CSize text = dc.GetTextExtent(L"2088-08-28 20:48:58");
    dc.SelectObject(old);
    // The picker starts its text 4 pixels in.
    EXPECT_LE(4 + text.cx, info.rcButton.left) << "text " << text.cx << " button at " << info.rcButton.left;
    w->SendMessage(WM_COMMAND, MAKEWPARAM(1399, BN_CLICKED), 0);
    static_cast<CCheckBoxEx*>(w->GetDlgItem(1399))->SetCheck(BST_CHECKED);
    w->SendMessage(WM_COMMAND, MAKEWPARAM(1399, BN_CLICKED), 0);
    picker->RedrawWindow();
    kit::PumpMessages(50);
    EXPECT_TRUE(kit::SaveWindowPng(picker->m_hWnd, Png("sms-group-picker.png")));
}
