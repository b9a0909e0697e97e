// The server: one window per process on its own UI thread, and OK's hand-off to the mail
// client through a recording stand-in for xdg-email put first on PATH.
#include "window_fixture.h"

#include "common/mail_standin.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <sstream>

namespace {

using namespace gsmtest;

class Server : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        server = CComPtr<IGroupSendMail>(static_cast<IGroupSendMail*>(new CComObject<CGroupSendMail>()));
    }
    void TearDown() override
    {
        server->CloseDlg();
        kit::PumpUntil([] { return !IsGroupSendMailBusy(); }, 5000);
        server.Release();
        WindowTest::TearDown();
    }
    static bool Shown() { return g_pGroupSendMailDlg && ::IsWindow(g_pGroupSendMailDlg->GetSafeHwnd()); }
    HRESULT OpenWith(IDispatch* object)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BYREF;
        v.byref = object;
        return server->OpenDlg(&v, eGSMOpenDlgType_byObject);
    }
    CComPtr<IGroupSendMail> server;
};

TEST_F(Server, OneWindowPerProcess)
{
    EXPECT_EQ(server->CloseDlg(), S_OK);  // none open: nothing happens
    EXPECT_EQ(server->OpenDlg(nullptr, eGSMOpenDlgType_byObject), S_OK);
    // Asked again while the window is still being made: no second window.
    auto* list = new CPtrList();
    a->AddRef();
    list->AddTail(static_cast<IContact*>(a));
    VARIANT v;
    VariantInit(&v);
    v.byref = list;
    EXPECT_EQ(server->OpenDlg(&v, eGSMOpenDlgType_byContactCol), S_FALSE);
    ASSERT_TRUE(kit::PumpUntil([] { return Shown(); }));
    EXPECT_EQ(server->OpenDlg(&v, eGSMOpenDlgType_byContactCol), S_FALSE);
    kit::PumpMessages(50);
    EXPECT_EQ(g_pGroupSendMailDlg->ToList().GetCount(), 0);
    EXPECT_EQ(g_pGroupSendMailDlg->ToLabelText(), L"收件人[0]");

    EXPECT_EQ(server->CloseDlg(), S_OK);
    ASSERT_TRUE(kit::PumpUntil([] { return !IsGroupSendMailBusy(); }));
    EXPECT_EQ(g_pGroupSendMailDlg, nullptr);
    // The caller kept its list: the book's reference and the list's are still there.
    EXPECT_EQ(a->AddRef(), 3u);
    a->Release();
    ReleaseContactList(list);
}

TEST_F(Server, AnObjectOfAnotherTypeSelectsNothing)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = static_cast<IDepartment*>(dev);
    EXPECT_EQ(server->OpenDlg(&v, eGSMOpenDlgType_byObject), S_OK);
    ASSERT_TRUE(kit::PumpUntil([] { return Shown(); }));
    kit::PumpMessages(50);
    EXPECT_EQ(g_pGroupSendMailDlg->ToList().GetCount(), 0);
}

// The hand-off through the recording stand-in for xdg-email, first on PATH.
class Handoff : public Server {
protected:
    void SetUp() override
    {
        Server::SetUp();
        dir = std::filesystem::temp_directory_path() / ("gsm-handoff-" + std::to_string(::getpid()));
        record = dir / "runs";
        vltest::WriteMailStandIn(dir, record);
        oldPath = std::getenv("PATH");
        setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
        unsetenv("GSM_FAIL_RUN");
        boxAnswer = IDYES;
        // The machine's own default mail client stays out of these runs.
        gsm::MailClientLookup::SetProbe([] { return false; });
    }
    void TearDown() override
    {
        Server::TearDown();
        gsm::MailClientLookup::SetProbe(nullptr);
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("GSM_FAIL_RUN");
        std::filesystem::remove_all(dir);
    }
    using Run = vltest::MailRun;
    std::vector<Run> Runs() { return vltest::ReadMailRuns(record); }
    // A department of `count` contacts with mailboxes, opened with it pre-selected.
    void OpenWithMany(int count)
    {
        FakeDepartment* big = service->AddDep(org->deps, L"大部门", 20, 3);
        for (int i = 0; i < count; ++i)
            service->AddContact(big->contacts, L"P" + std::to_wstring(i), L"p" + std::to_wstring(i) + L"@x.com", 1000 + i);
        ASSERT_EQ(OpenWith(static_cast<IDepartment*>(big)), S_OK);
        ASSERT_TRUE(kit::PumpUntil([] { return Shown(); }));
        kit::PumpMessages(50);
        ASSERT_EQ(g_pGroupSendMailDlg->ToList().GetCount(), count);
    }
    void PressOK() { g_pGroupSendMailDlg->PostMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }
    std::filesystem::path dir, record;
    std::string oldPath;
};

TEST_F(Handoff, HundredAddressesGoInTwoTexts3SecondsApartAndTheWindowCloses)
{
    OpenWithMany(100);
    PressOK();
    ASSERT_TRUE(kit::PumpUntil([] { return !IsGroupSendMailBusy(); }, 15000));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], L"您的邮件接收人过多，系统将自动拆分成 2 封邮件发送。");
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].argc, 1);
    EXPECT_EQ(runs[0].text.rfind("mailto:p0@x.com,p1@x.com,", 0), 0u);
    EXPECT_EQ(std::count(runs[0].text.begin(), runs[0].text.end(), '@'), 80);
    EXPECT_EQ(runs[0].text.back(), ',');
    EXPECT_EQ(std::count(runs[1].text.begin(), runs[1].text.end(), '@'), 20);
    // The stand-in stamps its own start, which a loaded machine delays by a few hundred
    // milliseconds for either run; without the pause the two would be milliseconds apart.
    EXPECT_GE(runs[1].seconds - runs[0].seconds, 2.5);
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"群发邮件第 1 封发送成功，邮箱总数：80"));
    EXPECT_TRUE(vltest::FakeLogFile::Logged(L"群发邮件第 2 封发送成功，邮箱总数：20"));
}

TEST_F(Handoff, ARefusedLastTextKeepsTheWindowOpenAndLogsOnlyTheFailure)
{
    setenv("GSM_FAIL_RUN", "1", 1);
    OpenWithMany(3);
    vltest::FakeLogFile::Take();
    PressOK();
    ASSERT_TRUE(kit::PumpUntil([this] { return Runs().size() == 1 && !g_pGroupSendMailDlg->HandoffRunning(); }, 8000));
    kit::PumpMessages(50);
    EXPECT_TRUE(Shown());
    EXPECT_TRUE(g_pGroupSendMailDlg->IsWindowEnabled());
    EXPECT_EQ(Runs()[0].text, "mailto:p0@x.com,p1@x.com,p2@x.com");
    const auto lines = vltest::FakeLogFile::Take();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"调用默认邮件客户程序失败，邮箱总数：3，返回值：3"), lines.end());
    for (const std::wstring& line : lines)
        EXPECT_EQ(line.find(L"发送成功"), std::wstring::npos) << "false success line";
    // The user is told, not only the log.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), kGSMNoMailProgram);
}

TEST_F(Handoff, AnAcceptedHandoffShowsNoNotice)
{
    OpenWithMany(3);
    PressOK();
    ASSERT_TRUE(kit::PumpUntil([] { return !IsGroupSendMailBusy(); }, 8000));
    EXPECT_EQ(Runs().size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// The default mail client is asked once per window, on a thread of its own; OK pressed
// (twice) before the answer is handed over once when it arrives.
TEST_F(Handoff, TheMailClientIsAskedOncePerWindowOffTheWindowsThread)
{
    struct Probe {
        std::mutex lock;
        std::vector<std::thread::id> threads;
        std::atomic<bool> release {false};
    };
    auto probe = std::make_shared<Probe>();
    gsm::MailClientLookup::SetProbe([probe] {
        {
            std::lock_guard<std::mutex> g(probe->lock);
            probe->threads.push_back(std::this_thread::get_id());
        }
        while (!probe->release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return false;
    });
    OpenWithMany(2);
    PressOK();
    PressOK();
    kit::PumpMessages(100);
    EXPECT_TRUE(Runs().empty()) << "handed over before the client was known";
    EXPECT_TRUE(Shown());
    probe->release = true;
    ASSERT_TRUE(kit::PumpUntil([] { return !IsGroupSendMailBusy(); }, 8000));
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "mailto:p0@x.com,p1@x.com");
    std::lock_guard<std::mutex> g(probe->lock);
    ASSERT_EQ(probe->threads.size(), 1u);
    EXPECT_NE(probe->threads[0], std::this_thread::get_id());
}

TEST_F(Handoff, TooManyAddressesAreRefusedButATypedGroupIsSaved)
{
    OpenWithMany(241);
    g_pGroupSendMailDlg->GroupNameEdit().SetWindowTextW(L"全员");
    PressOK();
    kit::PumpMessages(300);
    EXPECT_TRUE(Shown());
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), L"您的邮件接收人过多，请分开发送。");
    EXPECT_TRUE(Runs().empty());
    const StoredGroup* g = service->Group(L"全员");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->entries.size(), 241u);
}

} // namespace
