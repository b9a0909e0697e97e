// The group short-message window on its own logical thread: one window at a time, closing
// rules, the title, paging input, a send to 100 recipients through the group-send engine
// into the database on the test's folder, the result shown in the send pane, a timed send.
#include "sms_fixture.h"

#include "MAssistant.h"
#include "MoreShortMessageThread.h"
#include "SerMsgController.h"
#include "SystemTipDlg.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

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
            SMLoadSnapshot snap;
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
    static std::string Png(const std::string& name)
    {
        const char* dir = std::getenv("VELMOR_PNG_DIR");
        return std::string(dir ? dir : ".") + "/" + name;
    }
    void Rich(CMoreShortMessage* w)
    {
        tagSMSBalanceInfo& b = w->Balance();
        b.bValid = 1;
        b.llBalance = 100000000;
        b.llPrice = 100;
    }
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
    w->SendMessage(WM_CLOSE);
    EXPECT_EQ(tips, std::vector<std::string> {"正在获取联系人数据,请稍后进行关闭操作"});
    EXPECT_NE(FindMoreSMessageWindow(L"123456"), nullptr);
    // Nothing can be ticked before the window is ready.
    hold = false;
    ASSERT_TRUE(kit::PumpUntil([&] { return !w->Loading(); }));
}

TEST_F(GroupWindowTest, TitleAndPageInput)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Title(w), "多人短信: 共0人");
    w->Recipients().AddTyped(L"张三", L"13800138001");
    w->Recipients().AddTyped(L"李四", L"13800138002");
    EXPECT_EQ(Title(w), "多人短信:张三,李四, 共2人");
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
    const SentPacket& packet = messages->sent[0];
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

TEST_F(GroupWindowTest, ATimedSendArmsNoResult)
{
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    Rich(w);
    w->Recipients().AddTyped(L"张三", L"13800138001");
    w->SendMessage(WM_COMMAND, MAKEWPARAM(1399, BN_CLICKED), 0);
    CButton* timed = static_cast<CButton*>(w->GetDlgItem(1399));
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
