// The upgrade checks, the updater's download and start, and the updater channel, against the
// web double's update server. Program starts are recorded, not run; the update window's
// timers run a hundred times faster than asked.
#include "Update/UpdateController.h"

#include "ClientConfig.h"
#include "MessageRouter.h"

#include "common/web_double_client.h"
#include "layer_fakes.h"
#include "update_test_util.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

using namespace shell;

namespace {

using vl::mfc::test::PumpUntil;
using vl::mfc::test::PumpMessages;

// The leading slash serves the URL and the double's request paths. It is cut off with substr(1)
// for files on disk, because joining an absolute path to a folder with "/" would drop the folder.
const std::string kUpdaterPath = "/velmor/pcupdate/file/Update.exe";

// Each test gets its own scratch folder, web double and fakes. SetUp puts the fakes in place and
// Start builds the controller on top of them. A test then posts answers or calls the window, and
// reads the outcome from the recorder, the log, the timers and the files in the program folder.
class UpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.log = &log;
        CUpdateWnd::SetTimerHost(&timers);
        hooks.tray = &tray;
        hooks.prompts = &prompts;
        guard = std::make_unique<svctest::HooksGuard>(hooks);
        CComObject<svctest::FakeSession>::CreateInstance(&session);
        // A COM object from CreateInstance starts with no references. This one belongs to the
        // fixture, so the fake outlives a test that empties the layer's pointer, until TearDown
        // gives it back.
        session->AddRef();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pSession = session;
        std::filesystem::create_directories(program);
        ServeFrom(served);
        CClientConfig::Instance().m_strUpdateModuleUrl = vl::Utf8ToWide(web.Url(kUpdaterPath));
    }
    void TearDown() override
    {
        // The recorded log is printed just for a failed test, and before anything is taken down.
        if (HasFailure())
            for (const auto& l : log.lines)
                std::fprintf(stderr, "log: %s\n", vl::WideToUtf8(l).c_str());
        // The controller goes first, while the layer, the hooks and the timer host it was started
        // with are still in place.
        controller.reset();
        layer.m_pSession.Release();
        CVLServiceLayer::SetInstance(nullptr);
        session->Release();
        guard.reset();
        CUpdateWnd::SetTimerHost(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Tells the double which folder to serve. A failed ASSERT here leaves this helper alone, not
    // its caller, though the test is still marked as failed.
    void ServeFrom(const std::filesystem::path& root)
    {
        vl::net::HttpRequest request;
        request.method = "POST";
        request.url = web.Url("/__files");
        request.body = "{\"root\": \"" + root.string() + "\"}";
        ASSERT_EQ(vl::net::Send(request).status, 200);
    }
    // An updater on the update server, which signs its manifest.
    void ServeSignedUpdater()
    {
        updtest::WriteFile(served / kUpdaterPath.substr(1), updtest::ReadFile(updtest::FakeUpdater()));
    }

    // Init comes last because it already acts on the command line and on files left in the program
    // folder. Calling Start twice would build the new controller before the old one is destroyed,
    // so tests that loop reset the controller at the end of each round.
    CUpdateWnd* Start(const std::wstring& commandLine = L"")
    {
        controller = std::make_unique<CUpdateController>();
        controller->SetPipePath((dir / "pipe").string());
        controller->Init(Folder(), commandLine);
        return controller->UpdateWnd();
    }
    std::wstring Folder() const { return vl::Utf8ToWide(program.string()); }
    std::filesystem::path Updater() const { return program / "update.exe"; }
    // Counts lines, not matches: a line holding the part twice adds one.
    int LogCount(const std::wstring& part) const
    {
        int n = 0;
        for (const auto& l : log.lines)
            n += l.find(part) != std::wstring::npos;
        return n;
    }
    std::string ShowInfo() const
    {
        return updtest::ReadFile(program / "_Update_Finish_Msg.Tmp");
    }
    // Plays the service's reply to the upgrade check. It is posted, so a test can queue it before
    // StartupCheck and have it picked up during that call's wait.
    void Answer(int result) { PostRouterMessage(eRouterMsg_Upgrade, result); }

    // Must stay ahead of program and served, which are built from it in order of declaration.
    std::filesystem::path dir = updtest::ScratchFolder();
    std::filesystem::path program = dir / "program";
    std::filesystem::path served = dir / "www";
    vltest::WebDouble web;
    svctest::RecordingLog log;
    updtest::FastTimers timers;
    updtest::RecordingTray tray;
    updtest::AnsweringPrompts prompts;
    updtest::StartRecorder recorder;
    ShellHooks hooks;
    std::unique_ptr<svctest::HooksGuard> guard;
    std::unique_ptr<CUpdateController> controller;
    CVLServiceLayer layer;
    CComObject<svctest::FakeSession>* session = nullptr;
};

TEST_F(UpdateControllerTest, StartUpAnswerZeroFetchesChecksAndStartsTheUpdaterBeforeLogin)
{
    ServeSignedUpdater();
    CUpdateWnd* wnd = Start();
    ASSERT_TRUE(wnd && wnd->GetSafeHwnd());
    Answer(0);
    controller->StartupCheck();
    // Checked without pumping: the queued answer was taken inside StartupCheck. The download that
    // follows does need the message loop.
    EXPECT_EQ(wnd->m_nUpgradeNeed, 0);
    EXPECT_TRUE(log.Has(L"程序启动前检测升级许可: 需要升级"));
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1; }, 10000));
    EXPECT_TRUE(recorder.started[0].bytes == updtest::ReadFile(updtest::FakeUpdater()));
    EXPECT_EQ(recorder.started[0].args, (std::vector<std::wstring> {L"-PATH", Folder()}));
    struct stat info {};
    ASSERT_EQ(::stat(Updater().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the downloaded file itself never runs";
    // Mode 0, the update before login, writes SHOW for the updater; mode 1, after login, writes
    // HIDE.
    EXPECT_EQ(ShowInfo(), "<_Title_ShowInfo_>\r\nSHOW");
    EXPECT_TRUE(std::filesystem::exists(program / "_Update_Msg.Tmp"));
    // The double saw the updater's request with the window's headers.
    auto requests = web.Requests();
    // An ASSERT, since the lines below index the first two requests.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, kUpdaterPath);
    EXPECT_EQ(requests[0].headers["Referer"], "http://www.velmor.example/");
    EXPECT_EQ(requests[0].headers["Accept"], "*/*");
    EXPECT_EQ(requests[0].headers.count("Range"), 0u);
    EXPECT_EQ(requests[1].path, kUpdaterPath + ".manifest");
    // The update runs once per process.
    wnd->StartUpdate(0);
    PumpMessages(100);
    // The second StartUpdate gets 100 ms of messages to do harm, and the count must not move.
    EXPECT_EQ(recorder.Count(), 1u);
}

TEST_F(UpdateControllerTest, StartUpAnswerOneMovesToThePhaseAfterLogin)
{
    ServeSignedUpdater();
    CUpdateWnd* wnd = Start();
    Answer(1);
    controller->StartupCheck();
    EXPECT_EQ(wnd->m_nCheckPhase, 2);
    // The values seen in these tests: 0 is an upgrade needed before login, 1 one needed after
    // login, 2 none needed. The same answer 0 therefore gives 0 in phase 1 and 1 in phase 2.
    EXPECT_EQ(wnd->m_nUpgradeNeed, 2);
    EXPECT_TRUE(log.Has(L"程序启动前检测升级许可: 不需要升级"));
    Answer(0);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1; }, 10000));
    EXPECT_EQ(wnd->m_nUpgradeNeed, 1);
    EXPECT_TRUE(log.Has(L"帐号登录后检测升级许可: 需要升级"));
    EXPECT_EQ(ShowInfo(), "<_Title_ShowInfo_>\r\nHIDE");
    // Mode 1 sets no wait for the updater.
    EXPECT_EQ(timers.starts.count(CUpdateWnd::kTimerWaitBase + 2), 0u);
}

TEST_F(UpdateControllerTest, NoAnswerLetsTheWindowGoOnAndALateZeroStillUpdates)
{
    ServeSignedUpdater();
    CUpdateWnd* wnd = Start();
    controller->StartupCheck();
    // Waits are numbered from kTimerWaitBase + 1 per window, so this is the first one. Nothing
    // answers it, and StartupCheck returns by its time-out.
    EXPECT_EQ(timers.starts[CUpdateWnd::kTimerWaitBase + 1], 1);
    EXPECT_EQ(wnd->m_nCheckPhase, 1);
    EXPECT_EQ(recorder.Count(), 0u);
    // Neither 0 nor 1: it is logged and leaves the phase alone, so the 0 sent next is still judged
    // as a start-up answer and gives need 0.
    Answer(7);
    PumpMessages(50);
    EXPECT_TRUE(log.Has(L"升级请求超时！lReusult == 7 "));
    Answer(0);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1; }, 10000));
    EXPECT_EQ(wnd->m_nUpgradeNeed, 0);
}

TEST_F(UpdateControllerTest, WithoutASessionTheStartDoesNotWait)
{
    CUpdateWnd* wnd = Start();
    // Empties only the layer's pointer; the fixture's reference keeps the fake alive. TearDown
    // releases this pointer a second time, which relies on an empty one being harmless.
    layer.m_pSession.Release();
    controller->StartupCheck();
    // Uses count and not [], which would add an entry for the timer it looks up.
    EXPECT_EQ(timers.starts.count(CUpdateWnd::kTimerWaitBase + 1), 0u);
    EXPECT_EQ(wnd->m_nCheckPhase, 1) << "a late answer still counts";
    EXPECT_TRUE(log.Has(L"请求没有发出"));
}

TEST_F(UpdateControllerTest, AnOfflineLinkEndsTheStartUpWaitAtOnce)
{
    CUpdateWnd* wnd = Start();
    // Reported offline before the check: no wait starts.
    layer.NoteSessionState(2, 0);
    controller->StartupCheck();
    EXPECT_EQ(timers.starts.count(CUpdateWnd::kTimerWaitBase + 1), 0u);
    EXPECT_TRUE(log.Has(L"连接已断开，不等待回答"));
    EXPECT_EQ(wnd->m_nCheckPhase, 1) << "a late answer still counts";
    // Back up after a login: the check waits again, and an offline report during the wait
    // ends it before its time-out, which the fast timers would give it in 50 ms.
    layer.NoteSessionState(0, 1);
    EXPECT_FALSE(layer.IsLinkOffline());
    // Drops the records so far, so that the size checked below counts the next check's timers
    // alone.
    timers.starts.clear();
    // Queued but not yet handled, so the link still counts as online when the check begins. The
    // wait starts, then meets this report in its own message loop and ends.
    PostRouterMessage(eRouterMsg_Network, 0);
    controller->StartupCheck();
    EXPECT_EQ(timers.starts.size(), 1u);
    EXPECT_TRUE(log.Has(L"连接已断开，不再等待"));
    // An offline report with no wait running posts nothing.
    PostRouterMessage(eRouterMsg_Network, 0);
    PumpMessages(50);
    EXPECT_EQ(LogCount(L"连接已断开，不再等待"), 1);
}

TEST_F(UpdateControllerTest, StartedByTheUpdaterShowsItsMessageAndNeverChecks)
{
    CUpdateWnd* wnd = Start(L"-update.exe msgshow|hello");
    EXPECT_EQ(wnd->m_bCheckEnabled, 0);
    // The recorder keeps the time as asked, 800 ms; run a hundred times faster, the timer fires
    // after about 8 ms.
    EXPECT_EQ(timers.asked[CUpdateWnd::kTimerShowMessage], 800u);
    ASSERT_TRUE(PumpUntil([&] { return !tray.balloons.empty(); }, 5000));
    EXPECT_EQ(tray.balloons, std::vector<std::wstring> {L"hello"});
    controller->StartupCheck();
    EXPECT_FALSE(controller->ChecksEnabled());
    EXPECT_EQ(timers.starts.count(CUpdateWnd::kTimerWaitBase + 1), 0u) << "no check, no wait";
    // An answer that would start an update in a normal run. With checks disabled the need stays at
    // 2 and no prompt appears.
    Answer(0);
    PumpMessages(100);
    EXPECT_EQ(wnd->m_nUpgradeNeed, 2);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UpdateControllerTest, NotFoundGivesEightStartsThreeSecondsApartThenOneLogLine)
{
    // The raw pieces join to one JSON object whose key is the updater's path; the first piece ends
    // with the quote that opens the key.
    web.Script(R"({")" + kUpdaterPath + R"(": {"status": 404, "body": "gone"}})");
    CUpdateWnd* wnd = Start();
    // Sets the phase by hand, so the answer counts as one after login and no start-up check is
    // needed.
    wnd->m_nCheckPhase = 2;
    Answer(0);
    ASSERT_TRUE(PumpUntil([&] { return log.Has(L"下载升级文件失败！"); }, 20000));
    EXPECT_EQ(wnd->m_nDownloadStarts, 8);
    EXPECT_EQ(timers.starts[CUpdateWnd::kTimerRetry], 8);
    // Three seconds shrink to 30 ms here, so 300 ms leaves room for about ten more retries if the
    // limit did not hold.
    PumpMessages(300);
    EXPECT_EQ(wnd->m_nDownloadStarts, 8);
    EXPECT_EQ(LogCount(L"下载升级文件失败！"), 1);
    EXPECT_EQ(recorder.Count(), 0u);
    // One request per start: the manifest is not asked for while the updater itself fails to
    // arrive.
    EXPECT_EQ(web.Requests().size(), 8u);
}

TEST_F(UpdateControllerTest, AStalledBodyIsStartedAgainAfterTheWatchdog)
{
    ServeSignedUpdater();
    // A list gives one answer per request in turn: the first stops after 1000 bytes, the second
    // sends the whole file.
    web.Script(R"({")" + kUpdaterPath + R"(": [{"file": true, "stall_after": 1000}, {"file": true}]})");
    CUpdateWnd* wnd = Start();
    wnd->StartUpdate(1);
    EXPECT_EQ(timers.asked[CUpdateWnd::kTimerWatchdog], 5000u);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1; }, 20000));
    EXPECT_EQ(wnd->m_nDownloadStarts, 3) << "the stalled start, its restart and the manifest";
    EXPECT_GE(timers.starts[CUpdateWnd::kTimerRetry], 1);
}

TEST_F(UpdateControllerTest, UnknownLengthWithACleanEndAndPartialContentCount)
{
    struct Case {
        const char* answer;
    };
    const Case cases[] = {{R"({"file": true, "no_length": true})"}, {R"({"file": true, "status": 206})"}};
    for (const Case& c : cases) {
        ServeSignedUpdater();
        web.Reset();
        web.Script(R"({")" + kUpdaterPath + R"(": )" + c.answer + "}");
        // Without this the second round would find the first round's updater and have nothing to
        // fetch.
        std::filesystem::remove(Updater());
        // The recorder is shared by both rounds, so each is judged by the increase.
        const size_t before = recorder.Count();
        CUpdateWnd* wnd = Start();
        wnd->StartUpdate(1);
        EXPECT_TRUE(PumpUntil([&] { return recorder.Count() == before + 1; }, 10000)) << c.answer;
        // One start for the file and one for its manifest, so neither kind of answer was taken for
        // a failure and retried.
        EXPECT_EQ(wnd->m_nDownloadStarts, 2) << c.answer;
        controller.reset();
    }
}

TEST_F(UpdateControllerTest, AFlippedByteIsDeletedNotStartedAndCountsAsAFailure)
{
    // The manifest is the one of the real updater; the file served is not.
    const auto file = served / kUpdaterPath.substr(1);
    std::string bytes = updtest::ReadFile(updtest::FakeUpdater());
    // Written from the bytes before the flip, so the manifest is valid in itself and only the
    // comparison with the file can fail.
    updtest::WriteFile(file.string() + ".manifest", updtest::Manifest(bytes));
    // Flips a single bit and keeps the length, so a check of the size alone would miss it.
    bytes[bytes.size() / 3] ^= 0x20;
    updtest::WriteFile(file, bytes);
    CUpdateWnd* wnd = Start();
    wnd->StartUpdate(1);
    ASSERT_TRUE(PumpUntil([&] { return log.Has(L"下载升级文件失败！"); }, 30000));
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(Updater()));
    EXPECT_TRUE(log.Has(L"文件与清单不符"));
    // Each round fetches both the file and its manifest before the mismatch shows, hence twice the
    // limit.
    EXPECT_EQ(wnd->m_nDownloadStarts, 2 * CUpdateWnd::kMaxStarts);
}

TEST_F(UpdateControllerTest, AnOlderUpdaterOrAnotherRolesProgramIsNotStarted)
{
    struct Case {
        const char* manifest;
        const wchar_t* why;
    };
    // An equal version is refused just like an older one. The last case has a high version, so
    // only its role can be the reason.
    const Case cases[] = {
        {R"({"role": "updater", "version": "0.9"})", L"清单的版本不比本程序新"},
        {R"({"role": "updater", "version": "1.0.0"})", L"清单的版本不比本程序新"},
        {R"({"role": "installer", "version": "9.0"})", L"清单的用途不符"},
    };
    for (const Case& c : cases) {
        // The failure line of the case before would otherwise end the next wait at once.
        log.lines.clear();
        ServeSignedUpdater();
        vl::net::HttpRequest request;
        request.method = "POST";
        request.url = web.Url("/__files");
        request.body = "{\"root\": \"" + served.string() + "\", \"manifests\": {\"" + kUpdaterPath + "\": "
            + c.manifest + "}}";
        ASSERT_EQ(vl::net::Send(request).status, 200);
        CUpdateWnd* wnd = Start();
        wnd->StartUpdate(1);
        EXPECT_TRUE(PumpUntil([&] { return log.Has(L"下载升级文件失败！"); }, 30000)) << c.manifest;
        EXPECT_TRUE(log.Has(c.why)) << c.manifest;
        EXPECT_EQ(recorder.Count(), 0u) << c.manifest;
        EXPECT_FALSE(std::filesystem::exists(Updater())) << c.manifest;
        controller.reset();
    }
}

TEST_F(UpdateControllerTest, ADownloadLargerThanAnyProgramIsGivenUpAtOnce)
{
    // 134217729 is 128 * 1024 * 1024 + 1, one byte over 128 MiB. The body is a single byte, so the
    // refusal comes from the announced length and not from data received.
    web.Script(R"({")" + kUpdaterPath + R"(": {"body": "x", "length": 134217729}})");
    CUpdateWnd* wnd = Start();
    wnd->StartUpdate(1);
    ASSERT_TRUE(PumpUntil([&] { return log.Has(L"超过大小上限"); }, 10000));
    PumpMessages(300);
    EXPECT_EQ(wnd->m_nDownloadStarts, 1) << "no retry";
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(UpdateControllerTest, AnUnsignedUpdaterInTheFolderIsFetchedAgain)
{
    ServeSignedUpdater();
    // The right bytes but no manifest beside them, so the copy cannot be checked and is replaced:
    // one start for the file, one for the manifest.
    updtest::WriteFile(Updater(), updtest::ReadFile(updtest::FakeUpdater()));
    CUpdateWnd* wnd = Start();
    wnd->StartUpdate(1);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1; }, 10000));
    EXPECT_EQ(wnd->m_nDownloadStarts, 2);
    EXPECT_TRUE(log.Has(L"重新下载"));
}

TEST_F(UpdateControllerTest, AValidUpdaterPresentStartsAtOnce)
{
    updtest::PlaceSigned(updtest::FakeUpdater(), Updater());
    ::chmod(Updater().c_str(), 0600);
    CUpdateWnd* wnd = Start();
    wnd->StartUpdate(1);
    // No pumping before this line: with a valid updater in place, StartUpdate starts it before
    // returning. The file has mode 0600, so the start cannot depend on its execute bit.
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(wnd->m_nDownloadStarts, 0);
    EXPECT_TRUE(web.Requests().empty());
}

TEST_F(UpdateControllerTest, AFinishRecordAtStartWritesHideAndStartsTheUpdater)
{
    updtest::PlaceSigned(updtest::FakeUpdater(), Updater());
    ::chmod(Updater().c_str(), 0600);
    updtest::WriteFile(program / "_Update_Finish_Msg.Tmp",
        "<_Title_FinishTime_>\r\n2026-12-01 10:20:30\r\n<_Title_FinishState_>\r\nFINISH");
    // The record is read during Init; no check or answer is needed for the updater to start.
    Start();
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_NE(ShowInfo().find("<_Title_ShowInfo_>\r\nHIDE"), std::string::npos);
    EXPECT_EQ(timers.starts[CUpdateWnd::kTimerWaitBase + 1], 1);
}

// Sends one message on the updater channel as the updater does.
bool Say(const std::string& path, const std::string& text)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Cuts a path too long for sun_path instead of writing past it, and always ends it with a
    // zero.
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // A short write counts as failure, as the receiver would get only part of the command.
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

TEST_F(UpdateControllerTest, ChannelExitAndMessages)
{
    CUpdateWnd* wnd = Start();
    int exits = 0;
    // Counts the exit requests in place of ending the test program.
    wnd->onExitRequest = [&] { ++exits; };
    const std::string path = controller->PipeServer().Path();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Ten characters and a bar put the command at offset 11, as "update|cmd|" does. What stands
    // before it does not matter.
    ASSERT_TRUE(Say(path, "0123456789|exit"));
    ASSERT_TRUE(PumpUntil([&] { return exits == 1; }, 5000));
    EXPECT_TRUE(prompts.asked.empty());

    prompts.answer = IDCANCEL;
    ASSERT_TRUE(Say(path, "0123456789|exit?"));
    ASSERT_TRUE(PumpUntil([&] { return prompts.asked.size() == 1; }, 5000));
    // 0x21 is MB_ICONQUESTION (0x20) with MB_OKCANCEL (0x01), so the Cancel set above is an answer
    // the box really offers.
    EXPECT_EQ(prompts.asked[0].second, 0x21u);
    EXPECT_EQ(prompts.asked[0].first, L"升级文件已经下载完成，您确定要退出Velmor进行升级吗?");
    PumpMessages(50);
    EXPECT_EQ(exits, 1);

    // One character short, so "exit" sits at offset 10 and is no command. Being ignored leaves no
    // trace, so the test waits for the balloon of the next message before it looks at the exit
    // count.
    ASSERT_TRUE(Say(path, "012345678|exit"));
    ASSERT_TRUE(Say(path, "update|showmsg|hello"));
    ASSERT_TRUE(PumpUntil([&] { return !tray.balloons.empty(); }, 5000));
    EXPECT_EQ(tray.balloons, std::vector<std::wstring> {L"hello"});
    EXPECT_EQ(exits, 1);
}

TEST_F(UpdateControllerTest, WaitForMessagePassesAQuitOnAndEndsOnItsMessage)
{
    CUpdateWnd* wnd = Start();
    wnd->PostMessage(update::WM_UPGRADE_CHECKED, 0, 0);
    EXPECT_EQ(wnd->WaitForMessage(update::WM_UPGRADE_CHECKED, 5000), update::WM_UPGRADE_CHECKED);
    EXPECT_TRUE(wnd->m_mapWaiters.empty());

    ::PostQuitMessage(3);
    // A quit ends the wait early and is returned as its result, so a caller can tell it from the
    // message it asked for.
    EXPECT_EQ(wnd->WaitForMessage(update::WM_UPGRADE_CHECKED, 5000), UINT(WM_QUIT));
    MSG msg {};
    // Also takes the quit off the queue; left there, it would end the waits below.
    ASSERT_TRUE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit is posted again";
    EXPECT_EQ(msg.wParam, 3u);

    // A wait started inside another keeps its own time-out and key.
    UINT inner = 0;
    // Runs inside the outer wait, which dispatches the notify message posted next. Nobody posts
    // either awaited message, so both waits end by time-out, and each must return its own message,
    // not the other's.
    wnd->onExitRequest = [&] { inner = wnd->WaitForMessage(update::WM_UPDATER_LAUNCHED, 1000); };
    wnd->PostMessage(update::WM_UPDATER_NOTIFY, update::kNotifyExit, 0);
    EXPECT_EQ(wnd->WaitForMessage(update::WM_UPGRADE_CHECKED, 5000), update::WM_UPGRADE_CHECKED);
    EXPECT_EQ(inner, update::WM_UPDATER_LAUNCHED);
    EXPECT_EQ(timers.asked.size(), 0u);
    // The two waits above used numbers 1 and 2, so the outer wait here is 3 and the inner one 4.
    // Separate timer numbers keep one wait's time-out from ending the other.
    EXPECT_EQ(timers.starts[CUpdateWnd::kTimerWaitBase + 3], 1);
    EXPECT_EQ(timers.starts[CUpdateWnd::kTimerWaitBase + 4], 1);
}

} // namespace
