// The utility installer: one dialog per product, an installed utility run from its registry
// value, the installer downloaded with its signature and run, cancel and failure, and the
// exit with a dialog open.
#include "utility_installer_fixture.h"

#include "kxhelp/Registry.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using vl::mfc::test::PumpMessages;
using vl::mfc::test::PumpUntil;

const wchar_t kFailed[] = L"安装文件下载失败或者被取消，在线安装失败！";

class UtilityInstallerTest : public updtest::UtilityInstallerFixture {
protected:
    void SetUp() override
    {
        SetUpUtility(L"批量发送短信的工具", L"Bulk");
        vl::net::HttpRequest files;
        files.method = "POST";
        files.url = web.Url("/__files");
        files.body = "{\"root\": \"" + (dir / "www").string() + "\"}";
        ASSERT_EQ(vl::net::Send(files).status, 200);
    }
    CWnd* Dialog()
    {
        CWnd* w = nullptr;
        PumpUntil([&] { return (w = Controller()->InstallerWindow(1)) && ::IsWindowVisible(w->GetSafeHwnd()); }, 5000);
        return w;
    }
    void Press(CWnd* dialog, UINT id) { dialog->PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::filesystem::path Installer() const { return dir / "utility" / "bulk.exe"; }
};

TEST_F(UtilityInstallerTest, PressingTwiceOpensOneDialogAndTheExitClosesIt)
{
    EXPECT_FALSE(Controller()->Launch(utility)) << "not in the registry";
    Controller()->OpenInstaller(utility);
    CWnd* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Controller()->OpenInstaller(utility);
    EXPECT_TRUE(Controller()->Launch(utility)) << "the open dialog is brought forward";
    PumpMessages(50);
    EXPECT_EQ(Controller()->ThreadCount(), 1u);
    EXPECT_EQ(Controller()->InstallerWindow(1), dialog);
    CString title;
    dialog->GetWindowText(title);
    EXPECT_EQ(std::wstring(title.GetString()), L"在线安装");
    EXPECT_TRUE(Controller()->CloseAll(3000));
    EXPECT_EQ(Controller()->ThreadCount(), 0u);
}

TEST_F(UtilityInstallerTest, AnInstalledUtilityRunsAndItsLeftoverInstallerGoes)
{
    const auto installed = dir / "installed";
    updtest::WriteFile(installed / "bulk.exe", "program");
    ::chmod((installed / "bulk.exe").c_str(), 0755);
    updtest::WriteFile(Installer(), "old installer");
    CRegistry registry(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(registry.CreateKey(utility.strRegPath));
    ASSERT_TRUE(registry.Write(utility.strRegKey, vl::Utf8ToWide(installed.string())));
    EXPECT_TRUE(Controller()->Launch(utility));
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.started[0].path, vl::Utf8ToWide((installed / "bulk.exe").string()));
    EXPECT_FALSE(std::filesystem::exists(Installer()));

    // A file others may write is not run.
    ::chmod((installed / "bulk.exe").c_str(), 0777);
    EXPECT_FALSE(Controller()->Launch(utility));
    EXPECT_EQ(recorder.Count(), 1u);
    registry.DeleteValue(utility.strRegKey);
}

TEST_F(UtilityInstallerTest, TheDownloadedInstallerRunsUnderItsSignature)
{
    // The update server signs the installer's manifest.
    updtest::WriteFile(dir / "www" / "utility" / "bulk.exe", updtest::ReadFile(updtest::FakeUpdater()));
    Controller()->OpenInstaller(utility);
    CWnd* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDC_UTILITY_INSTALL);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Count() == 1 && Controller()->ThreadCount() == 0; }, 10000));
    EXPECT_TRUE(recorder.started[0].bytes == updtest::ReadFile(updtest::FakeUpdater()));
    EXPECT_TRUE(std::filesystem::exists(Installer()));
    EXPECT_TRUE(std::filesystem::exists(Installer().string() + ".manifest"));
    EXPECT_FALSE(std::filesystem::exists(Installer().string() + ".new"));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(UtilityInstallerTest, CancellingRemovesThePartialFileWithoutAMessage)
{
    web.Script(R"({"/utility/bulk.exe": {"body": "x", "repeat": 50000, "stall_after": 9000}})");
    Controller()->OpenInstaller(utility);
    CWnd* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDC_UTILITY_INSTALL);
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(Installer().string() + ".new"); }, 5000));
    PumpMessages(200);
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(PumpUntil([&] { return Controller()->ThreadCount() == 0; }, 5000));
    EXPECT_FALSE(std::filesystem::exists(Installer().string() + ".new"));
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(UtilityInstallerTest, AFailedDownloadSaysSoOnce)
{
    const char* cases[] = {R"({"status": 404, "body": "gone"})", R"({"file": true})"};
    // The second case: the installer arrives but its manifest does not.
    updtest::WriteFile(dir / "www" / "utility" / "bulk.exe", updtest::ReadFile(updtest::FakeUpdater()));
    for (const char* answer : cases) {
        prompts.asked.clear();
        web.Script(std::string(R"({"/utility/bulk.exe.manifest": {"status": 404, "body": "gone"}, "/utility/bulk.exe": )")
            + answer + "}");
        Controller()->OpenInstaller(utility);
        CWnd* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        Press(dialog, IDC_UTILITY_INSTALL);
        ASSERT_TRUE(PumpUntil([&] { return Controller()->ThreadCount() == 0; }, 10000)) << answer;
        ASSERT_EQ(prompts.asked.size(), 1u) << answer;
        EXPECT_EQ(prompts.asked[0].first, kFailed);
        EXPECT_EQ(prompts.asked[0].second, 0x40u);
        EXPECT_FALSE(std::filesystem::exists(Installer())) << answer;
        EXPECT_FALSE(std::filesystem::exists(Installer().string() + ".new")) << answer;
        EXPECT_EQ(recorder.Count(), 0u);
    }
}

TEST_F(UtilityInstallerTest, TheExitEndsADownloadingDialog)
{
    web.Script(R"({"/utility/bulk.exe": {"hang": true}})");
    Controller()->OpenInstaller(utility);
    CWnd* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    Press(dialog, IDC_UTILITY_INSTALL);
    ASSERT_TRUE(PumpUntil([&] { return FindDownloadTask(4) != nullptr; }, 5000));
    const DWORD start = ::GetTickCount();
    EXPECT_TRUE(Controller()->CloseAll(3000));
    EXPECT_LT(::GetTickCount() - start, 3000u);
    EXPECT_EQ(FindDownloadTask(4), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
}

} // namespace
