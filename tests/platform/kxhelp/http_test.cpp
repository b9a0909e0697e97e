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
