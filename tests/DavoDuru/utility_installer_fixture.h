// The utility installer's tests: one utility (群发短信, installed as bulk.exe from the web
// double) whose registry place is this process's own, prompts answered, the log and program
// starts recorded, and every dialog closed afterwards.
#pragma once

#include "Update/UtilityInstaller.h"

#include "ClientConfig.h"

#include "common/web_double_client.h"
#include "layer_fakes.h"
#include "update_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using namespace shell;

namespace updtest {

class UtilityInstallerFixture : public ::testing::Test {
protected:
    // The product's description, and the last part of its registry path (a test program's own).
    void SetUpUtility(const wchar_t* description, const std::wstring& regName)
    {
        hooks.prompts = &prompts;
        hooks.log = &log;
        guard = std::make_unique<svctest::HooksGuard>(hooks);
        CClientConfig::Instance().m_strUtilityFolder = vl::Utf8ToWide((dir / "utility").string());
        utility.llProductId = 1;
        utility.strProductName = L"群发短信";
        utility.strInstallName = L"bulk";
        utility.strProductDescription = description;
        utility.strRegPath = L"SOFTWARE\\VelmorTest\\" + regName + std::to_wstring(::getpid());
        utility.strRegKey = L"InstallPath";
        utility.strWebPath = vl::Utf8ToWide(web.Url("/utility/bulk.exe"));
    }
    void TearDown() override
    {
        EXPECT_TRUE(Controller()->CloseAll(3000));
        guard.reset();
        std::filesystem::remove_all(dir);
    }
    static CUtilityInstallController* Controller() { return CUtilityInstallController::GetInstance(); }

    std::filesystem::path dir = ScratchFolder();
    vltest::WebDouble web;
    AnsweringPrompts prompts;
    svctest::RecordingLog log;
    StartRecorder recorder;
    ShellHooks hooks;
    std::unique_ptr<svctest::HooksGuard> guard;
    tagUtilityDetail utility;
};

} // namespace updtest
