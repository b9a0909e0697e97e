// A group send from the group window through the real service layer, authentication layer
// and database server against the access double: every recipient travels in the one group
// request and gets its own row; the double's state pushes reach the rows they name; the
// result shows in the open window, and is written for a window closed before it came.
#include "sms_double.h"

#include "ShortMessage_i.h"

#include "GroupSend.h"
#include "MoreShortMessage.h"
#include "MoreShortMessageThread.h"
#include "SerMsgController.h"
#include "ServiceWrappers.h"
#include "StructProc.h"
#include "SystemTipDlg.h"
#include "win/program_folder.h"
#include "common/xtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace shell;

namespace {

namespace kit = vl::mfc::test;

const char kBind[] = "127.0.0.6";
const wchar_t kKey[] = L"654321";

std::string U8(const std::wstring& w)
{
    return vl::WideToUtf8(w);
}

std::wstring Number(int i)
{
    return L"1390000" + std::to_wstring(1000 + i);
}

// The status of a recipient's row of a send; -1 when it has none.
int RowState(const std::wstring& talking, const std::wstring& number)
{
    tagStrArray ids {};
    DataBase_MSM_GetAllMessageIdbyTalking(GroupOwnerId(), talking, number, &ids);
    std::vector<std::wstring> rows = TakeStrArrayTexts(ids);
    if (rows.empty())
        return -1;
    int32_t state = -1;
    return DataBase_SM_GetSMessageRecordStateByMessageId(rows.front(), &state) ? state : -1;
}

class GroupOnTheDouble : public ::testing::Test {
protected:
    GroupOnTheDouble() : dbl(smsdouble::DemoScenario(), kBind)
    {
        char tmpl[] = "/tmp/vlsms-group-XXXXXX";
        config.folder = std::string(mkdtemp(tmpl)) + "/";
        config.bind = kBind;
        config.locator = dbl.Port("LOCATOR");
        hooks.config = &config;
        hooks.mainWindow = &network;
        previous = SetShellHooks(hooks);
        // The program's short-message host: the time-out worker writes the buffered rows
        // through it.
        shell::RegisterShortMessages();
        SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(U8(r.text));
            return IDYES;
        });
        CMoreShortMessage::SetSnapshotSource([] {
            SMLoadSnapshot snap;
            snap.ok = true;
            return snap;
        });
    }
    ~GroupOnTheDouble() override
    {
        if (CMoreSMessageThread* t = FindMoreSMessageWindow(kKey)) {
            ::PostMessageW(t->WindowHandle(), WM_CLOSE, 0, 0);
            kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; });
        }
        CMoreShortMessage::SetSnapshotSource(nullptr);
        SetSystemTipAnswerer(nullptr);
        CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
        layer->StopServices();
        layer->ReleaseDataBase();
        SetShellHooks(previous);
    }
    CMoreShortMessage* Open()
    {
        OpenMoreSMessageWindow(kKey, 0, 0);
        CMoreSMessageThread* t = nullptr;
        if (!kit::PumpUntil([&] { return (t = FindMoreSMessageWindow(kKey)) != nullptr; }))
            return nullptr;
        if (!kit::PumpUntil([&] { return t->Window() && !t->Window()->Loading(); }))
            return nullptr;
        CMoreShortMessage* w = t->Window();
        tagSMSBalanceInfo& b = w->Balance();
        b.bValid = 1;
        b.llBalance = 100000000;
        b.llPrice = 100;
        return w;
    }
    // Sends the text to `count` recipients; the talking id the double received (empty when
    // no group request came).
    std::string Send(CMoreShortMessage* w, int count, const wchar_t* text)
    {
        for (int i = 0; i < count; ++i)
            w->Recipients().AddTyped(L"收件人" + std::to_wstring(i), Number(i));
        w->Input().SetWindowText(text);
        w->Send();
        ++sends;
        gltest::Json sent = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000057","count":)" +
            std::to_string(sends) + R"(,"timeout_ms":10000})");
        std::string talking;
        lastReceivers.clear();
        if (auto requests = sent.get_child_optional("requests"))
            for (const auto& [name, r] : *requests) {
                talking = r.get("pstrMsId", std::string());
                lastReceivers = r.get("pstrReceiveMoblieNo", std::string());
            }
        return talking;
    }
    void Push(const std::string& talking, const std::wstring& number, int state)
    {
        dbl.Do(R"({"cmd":"push","command":"0x10000009","fields":{"pstrSMessageId":")" + talking +
            R"(","nState":)" + std::to_string(state) + R"(,"pstrToMobile":")" + U8(number) + R"("}})");
    }

    gltest::AccessDouble dbl;
    smsdouble::DoubleConfig config;
    smsdouble::Online network;
    ShellHooks hooks, previous;
    std::vector<std::string> tips;
    std::string lastReceivers;
    int sends = 0;
};

} // namespace

TEST_F(GroupOnTheDouble, EveryRecipientRecordedReportedAndTheResultKept)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    ASSERT_TRUE(smsdouble::SignIn(layer)) << "not online";
    CSerMsgController::GetInstance()->Initialize();

    // 1. 100 recipients: one group request naming each as "number|uid", 100 rows.
    CMoreShortMessage* w = Open();
    ASSERT_NE(w, nullptr);
    std::string talking = Send(w, 100, L"周五下午三点开会");
    ASSERT_FALSE(talking.empty()) << (tips.empty() ? "no group request" : tips.back());
    std::vector<std::string> entries;
    for (size_t start = 0; start <= lastReceivers.size();) {
        size_t comma = lastReceivers.find(',', start);
        std::string entry = lastReceivers.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!entry.empty())
            entries.push_back(entry);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front(), U8(Number(0)) + "|0");
    EXPECT_EQ(entries.back(), U8(Number(99)) + "|0");
    const std::wstring id = vl::Utf8ToWide(talking);
    CSaveSendMSList::GetInstance()->Flush(-1);
    int stored = 0;
    CSaveSendMSList::GetInstance()->CountTalkingRecords(GroupOwnerId(), id, &stored);
    EXPECT_EQ(stored, 100);

    // 2. The double reports three recipients, each with its own state: each row takes its own.
    struct Report {
        int recipient, state;
    } reports[] = {{3, 2}, {40, 5}, {77, 0}};
    for (const Report& r : reports)
        Push(talking, Number(r.recipient), r.state);
    for (const Report& r : reports)
        EXPECT_TRUE(kit::PumpUntil([&] { return RowState(id, Number(r.recipient)) == r.state; }, 10000))
            << r.recipient << ": " << RowState(id, Number(r.recipient));
    EXPECT_EQ(RowState(id, Number(50)), 0);

    // The result in the open window once the send's answer came (5 s after the send).
    EXPECT_TRUE(kit::PumpUntil(
        [&] { return w->SendView().ShownText().find(L"发送总数100条") != std::wstring::npos; }, 45000))
        << U8(w->SendView().ShownText());
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, vl::mfc::xtest::PngPath("sms-group-double-result.png")));

    // 3. Illegal words with code 13 on 10 recipients: the window lists them five to a line
    // and counts each as failed.
    dbl.Do(R"({"cmd":"set","key":"auth.send_sm","value":{"pstrIllegalStr":"a|b|c|d|e|f|"}})");
    dbl.Do(R"({"cmd":"set_answer","command":"0x10000057","result":13,"data":true})");
    w->Recipients().Clear();
    ASSERT_TRUE(kit::PumpUntil([&] { return w->Recipients().Rows().empty(); }));
    talking = Send(w, 10, L"违禁词测试");
    ASSERT_FALSE(talking.empty());
    EXPECT_TRUE(kit::PumpUntil(
        [&] { return w->SendView().ShownText().find(L"发送总数10条") != std::wstring::npos; }, 45000));
    const std::wstring shown = w->SendView().ShownText();
    EXPECT_NE(shown.find(L"提交成功率40.0 %, 失败6条"), std::wstring::npos) << U8(shown);
    EXPECT_NE(shown.find(L"a,b,c,d,e\nf"), std::wstring::npos) << U8(shown);
    dbl.Do(R"({"cmd":"set_answer","command":"0x10000057","clear":true})");
    dbl.Do(R"({"cmd":"set","key":"auth.send_sm","value":{"pstrIllegalStr":null}})");

    // 4. Closed before the result: the result is written to the database and the record
    // pane shows it when the window opens again. 100 rows take the buffer longer than the
    // result's 5 seconds.
    w->Recipients().Clear();
    ASSERT_TRUE(kit::PumpUntil([&] { return w->Recipients().Rows().empty(); }));
    talking = Send(w, 100, L"关窗以后");
    ASSERT_FALSE(talking.empty());
    ::PostMessageW(w->m_hWnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; }));
    EXPECT_TRUE(kit::PumpUntil([&] { return CSerMsgController::GetInstance()->Pending().Count() == 0; }, 45000));
    w = Open();
    ASSERT_NE(w, nullptr);
    w->ToggleRecords();
    kit::PumpMessages(300);
    EXPECT_NE(w->RecordView().ShownText().find(L"发送总数100条, 提交成功率100.0 %, 失败0条。"), std::wstring::npos)
        << U8(w->RecordView().ShownText());
}
