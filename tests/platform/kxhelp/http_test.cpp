#include "kxhelp/KXHelp.h"

#include "test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A stand-in xdg-open first on PATH that records how it was called.
class GotoUrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = kxtest::TestFolder("opener");
        const fs::path script = m_folder / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=\"$(dirname \"$0\")/opened\"\n"
                                 "printf '%s\\n' \"$#\" \"$1\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(script, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        m_oldPath = path ? path : "";
        setenv("PATH", (m_folder.string() + ":" + m_oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_folder);
    }

    // What the stand-in recorded; empty when it was not started within a few seconds.
    std::string Recorded()
    {
        const fs::path out = m_folder / "opened";
        for (int i = 0; i < 500 && !fs::exists(out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(out);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    fs::path m_folder;
    std::string m_oldPath;
};

TEST_F(GotoUrlTest, HandsTheAddressOverAsOneArgument)
{
    const wchar_t* address = L"http://portal.example.com/qz-website/j_acegi_security_check?j_username=a b&x=$(id);`id`|张";
    ASSERT_TRUE(CHttpHelper::GotoURLByDefault(nullptr, address, 1));
    EXPECT_EQ(Recorded(), "1\nhttp://portal.example.com/qz-website/j_acegi_security_check?j_username=a b&x=$(id);`id`|"
                          "\xE5\xBC\xA0\n");
}

TEST_F(GotoUrlTest, ASignOnAddressGoesThroughAPrivatePageNeverTheCommandLine)
{
    CHttpHelper::SetSignOnPageLifetime(std::chrono::milliseconds(300));
    const std::string digest = "e10adc3949ba59abbe56e057f20f883e";
    const std::wstring address = L"http://portal.example.com/qz-website/j_acegi_security_check?j_username=zhang&j_password="
        + std::wstring(digest.begin(), digest.end())
        + L"&_captcha_parameter=1&_auth_code=47316&j_url=/org/showOrgAllInfo.do?orgId=5&x=\"<b>";
    ASSERT_TRUE(CHttpHelper::GotoURLByDefault(nullptr, address, 1));
    const std::string recorded = Recorded();
    EXPECT_EQ(recorded.find(digest), std::string::npos) << "the digest is on the opener's command line";
    ASSERT_EQ(recorded.rfind("1\nfile:///", 0), 0u) << recorded;
    const fs::path page = recorded.substr(std::string("1\nfile://").size(), recorded.size() - 10);
    ASSERT_TRUE(fs::exists(page)) << page;
    EXPECT_EQ(fs::status(page).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(page.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* const parts[] = {
        "<form method=\"post\" action=\"http://portal.example.com/qz-website/j_acegi_security_check\">",
        "<input type=\"hidden\" name=\"j_username\" value=\"zhang\">",
        "<input type=\"hidden\" name=\"j_password\" value=\"e10adc3949ba59abbe56e057f20f883e\">",
        "<input type=\"hidden\" name=\"_captcha_parameter\" value=\"1\">",
        "<input type=\"hidden\" name=\"_auth_code\" value=\"47316\">",
        // The target runs to the end, with its own separators; markup in it stays text.
        "<input type=\"hidden\" name=\"j_url\" value=\"/org/showOrgAllInfo.do?orgId=5&amp;x=&quot;&lt;b&gt;\">",
    };
    for (const char* part : parts)
        EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
    // Gone a while after the opener has ended.
    for (int i = 0; i < 500 && fs::exists(page.parent_path()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(page.parent_path()));
}

TEST_F(GotoUrlTest, HttpsAndUpperCaseSchemesAreWebAddresses)
{
    ASSERT_TRUE(CHttpHelper::GotoURLByDefault(nullptr, L"HTTPS://example.com", 1));
    EXPECT_EQ(Recorded(), "1\nHTTPS://example.com\n");
}

TEST_F(GotoUrlTest, RefusesEverythingElse)
{
    const wchar_t* const refused[] = {
        L"",
        L"file:///etc/passwd",
        L"mailto:someone@example.com",
        L"javascript:alert(1)",
        L"-x http://example.com",
        L"http://",
        L"http:///etc/passwd",
        L"ftp://example.com",
        L"http://example.com/\nsecond line",
        L"example.com",
    };
    for (const wchar_t* address : refused)
        EXPECT_FALSE(CHttpHelper::GotoURLByDefault(nullptr, address, 1)) << address;
    EXPECT_FALSE(fs::exists(m_folder / "opened"));
}

} // namespace
