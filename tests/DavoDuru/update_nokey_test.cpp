// The update parts in a build given no update key: when the service asks for an upgrade,
// the user is told why it cannot run, and nothing is fetched or started.
#include "Update/UpdateController.h"

#include "ClientConfig.h"

#include "layer_fakes.h"
#include "update_test_util.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

TEST(UpdateWithoutKey, TheUserIsToldAndNothingIsFetchedOrStarted)
{
    ASSERT_TRUE(update::BuiltInPublicKey().empty()) << "this test program is built without a key";
    svctest::RecordingLog log;
    updtest::FastTimers timers;
    updtest::AnsweringPrompts prompts;
    updtest::StartRecorder recorder;
    ShellHooks hooks;
    hooks.log = &log;
    hooks.prompts = &prompts;
    svctest::HooksGuard guard(hooks);
    CUpdateWnd::SetTimerHost(&timers);
    const auto dir = updtest::ScratchFolder();
    std::filesystem::create_directories(dir / "program");
    // A valid updater is even at hand: without a key it is not trusted either.
    updtest::PlaceSigned(updtest::FakeUpdater(), dir / "program" / "update.exe");
    CClientConfig::Instance().m_strUpdateModuleUrl = L"http://127.0.0.1:9/velmor/pcupdate/file/Update.exe";
    {
        CUpdateController controller;
        controller.SetPipePath((dir / "pipe").string());
        controller.Init(vl::Utf8ToWide((dir / "program").string()), L"");
        CUpdateWnd* wnd = controller.UpdateWnd();
        ASSERT_TRUE(wnd && wnd->GetSafeHwnd());
        wnd->StartUpdate(0);
        vl::mfc::test::PumpMessages(100);
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_NE(prompts.asked[0].first.find(L"没有升级签名公钥"), std::wstring::npos);
        EXPECT_EQ(prompts.asked[0].second, 0x40u);
        EXPECT_EQ(wnd->m_nDownloadStarts, 0);
        EXPECT_EQ(recorder.Count(), 0u);
        EXPECT_TRUE(log.Has(L"没有内置的签名公钥"));
    }
    CUpdateWnd::SetTimerHost(nullptr);
    std::filesystem::remove_all(dir);
}

} // namespace
