// The mail hand-off texts and the default mail client lookup.
#include "MailHandoff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using gsm::BuildMailTexts;
using gsm::MailForm;
using gsm::MailRecipient;

std::vector<MailRecipient> Many(int n, const wchar_t* prefix)
{
    std::vector<MailRecipient> out;
    for (int i = 0; i < n; ++i)
        out.push_back({L"N" + std::to_wstring(i), prefix + std::to_wstring(i) + L"@x.com"});
    return out;
}

int Count(const std::wstring& text, const std::wstring& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::wstring::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

struct SmallCase {
    const char* name;
    std::vector<MailRecipient> to, cc;
    MailForm form;
    std::wstring text;
    int skipped;
};

TEST(MailTexts, OneTextInTheClientsForm)
{
    const std::vector<SmallCase> cases = {
        {"to and cc", {{L"A", L"a@x.com"}, {L"B", L"b@x.com"}}, {{L"C", L"c@x.com"}}, MailForm::Ordinary,
         L"mailto:a@x.com,b@x.com?cc=c@x.com", 0},
        {"cc only", {}, {{L"C", L"c@x.com"}, {L"D", L"d@x.com"}}, MailForm::Ordinary, L"mailto:?cc=c@x.com,d@x.com", 0},
        {"foxmail keeps the last line break", {{L"N1", L"a@x.com"}, {L"N2", L"b@x.com"}}, {}, MailForm::Foxmail,
         L"mailto:N1<a@x.com>;\nN2<b@x.com>\n", 0},
        {"foxmail cc", {{L"N1", L"a@x.com"}}, {{L"N3", L"c@x.com"}}, MailForm::Foxmail,
         L"mailto:N1<a@x.com>\n?cc=N3<c@x.com>\n", 0},
        {"rows without a mailbox are left out uncounted", {{L"A", L""}, {L"B", L"b@x.com"}}, {{L"C", L""}},
         MailForm::Ordinary, L"mailto:b@x.com", 0},
        // Outside input: a parameter smuggled into a mailbox is no address; one that is an
        // address still cannot start a header.
        {"a query in the domain is skipped", {{L"X", L"x@y?body=z"}, {L"B", L"b@x.com"}}, {}, MailForm::Ordinary,
         L"mailto:b@x.com", 1},
        {"reserved characters of a local part are escaped", {{L"X", L"a?b&c#d%e@x.com"}}, {}, MailForm::Ordinary,
         L"mailto:a%3Fb%26c%23d%25e@x.com", 0},
        {"foxmail names lose <>; and line breaks", {{L"E<v>i;l\r\nN?cc=q", L"a@x.com"}}, {}, MailForm::Foxmail,
         L"mailto:EvilN%3Fcc=q<a@x.com>\n", 0},
        {"no address at all", {{L"A", L""}}, {}, MailForm::Ordinary, L"", 0},
    };
    for (const SmallCase& c : cases) {
        SCOPED_TRACE(c.name);
        const gsm::MailPlan plan = BuildMailTexts(c.to, c.cc, c.form);
        EXPECT_EQ(plan.splitCount, 0);
        EXPECT_EQ(plan.skipped, c.skipped);
        if (c.text.empty()) {
            EXPECT_EQ(plan.TextCount(), 0);
            continue;
        }
        ASSERT_EQ(plan.TextCount(), 1);
        EXPECT_EQ(plan.texts[0].text, c.text);
    }
}

TEST(MailTexts, SplitsEvery80Addresses)
{
    struct Case {
        int to, cc;
        int texts;
        std::vector<int> counts;
    };
    for (const Case& c : std::vector<Case> {{80, 0, 1, {80}},
                                           {100, 0, 2, {80, 20}},
                                           {80, 5, 2, {80, 5}},
                                           {200, 40, 3, {80, 80, 80}},
                                           {241, 0, 4, {80, 80, 80, 1}}}) {
        SCOPED_TRACE(std::to_string(c.to) + " to, " + std::to_string(c.cc) + " cc");
        const gsm::MailPlan plan = BuildMailTexts(Many(c.to, L"t"), Many(c.cc, L"c"), MailForm::Ordinary);
        ASSERT_EQ(plan.TextCount(), c.texts);
        EXPECT_EQ(plan.splitCount, c.texts - 1);
        for (size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(plan.texts[i].addresses, c.counts[i]);
            EXPECT_EQ(Count(plan.texts[i].text, L"@"), c.counts[i]);
        }
    }
}

TEST(MailTexts, SplitTextsKeepTheirSeparatorAndCcStartsAfresh)
{
    gsm::MailPlan plan = BuildMailTexts(Many(100, L"t"), {}, MailForm::Ordinary);
    ASSERT_EQ(plan.TextCount(), 2);
    EXPECT_EQ(plan.texts[0].text.rfind(L"mailto:t0@x.com,", 0), 0u);
    EXPECT_EQ(plan.texts[0].text.back(), L',');  // handed over in the middle of the list
    EXPECT_EQ(plan.texts[1].text.rfind(L"mailto:t80@x.com,", 0), 0u);
    EXPECT_EQ(plan.texts[1].text.back(), L'm');

    plan = BuildMailTexts(Many(80, L"t"), Many(5, L"c"), MailForm::Ordinary);
    ASSERT_EQ(plan.TextCount(), 2);
    EXPECT_EQ(plan.texts[0].text.back(), L'm');  // trimmed at the end of the To list
    EXPECT_EQ(plan.texts[1].text, L"mailto:?cc=c0@x.com,c1@x.com,c2@x.com,c3@x.com,c4@x.com");

    plan = BuildMailTexts(Many(70, L"t"), Many(20, L"c"), MailForm::Ordinary);
    ASSERT_EQ(plan.TextCount(), 2);
    EXPECT_NE(plan.texts[0].text.find(L"t69@x.com?cc=c0@x.com,"), std::wstring::npos);
    EXPECT_EQ(plan.texts[1].text.rfind(L"mailto:?cc=c10@x.com,", 0), 0u);
    for (const gsm::MailText& t : plan.texts)
        EXPECT_EQ(Count(t.text, L"?"), 1) << "one header only";
}

// A scratch folder with a stand-in xdg-mime first on PATH and the desktop entries of
// XDG_DATA_HOME.
class DefaultClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("gsm-client-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::create_directories(dir / "data/applications");
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").string().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(dir);
    }
    void Answer(const std::string& output)
    {
        const auto script = dir / "bin/xdg-mime";
        std::ofstream(script) << "#!/bin/sh\n[ \"$1 $2 $3\" = \"query default x-scheme-handler/mailto\" ] || exit 1\nprintf '%s\\n' '"
                              << output << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    void Entry(const std::string& name, const std::string& exec)
    {
        std::ofstream(dir / "data/applications" / name) << "[Desktop Entry]\nName=Mail\nExec=" << exec << "\n";
    }
    std::filesystem::path dir;
    std::string oldPath;
};

TEST_F(DefaultClient, FoxmailIsTheEntryThatRunsFoxmailExe)
{
    Entry("foxmail.desktop", "wine \"C:\\\\Foxmail\\\\Foxmail.exe\" %u");
    Entry("thunderbird.desktop", "thunderbird %u");
    Entry("lower.desktop", "wine foxmail.exe %u");
    struct Case {
        std::string answer, entry;
        bool foxmail;
    };
    for (const Case& c : std::vector<Case> {{"foxmail.desktop", "foxmail.desktop", true},
                                           {"thunderbird.desktop", "thunderbird.desktop", false},
                                           {"lower.desktop", "lower.desktop", false},
                                           {"missing.desktop", "missing.desktop", false},
                                           {"../../etc/passwd.desktop", "", false},
                                           {"notadesktopfile", "", false}}) {
        SCOPED_TRACE(c.answer);
        Answer(c.answer);
        EXPECT_EQ(gsm::DefaultMailClientEntry(), c.entry);
        EXPECT_EQ(gsm::IsFoxmailClient(), c.foxmail);
    }
}

TEST_F(DefaultClient, NoLookupToolMeansNoFoxmail)
{
    setenv("PATH", (dir / "bin").string().c_str(), 1);
    EXPECT_EQ(gsm::DefaultMailClientEntry(), "");
    EXPECT_FALSE(gsm::IsFoxmailClient());
}

TEST(MailShell, TheDesktopShellReportsTheOpenersExitCode)
{
    const auto dir = std::filesystem::temp_directory_path() / ("gsm-shell-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "xdg-email";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/arg\"\n[ $# -eq 1 ] || exit 9\nexit 3\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string oldPath = std::getenv("PATH");
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    gsm::MailShell& shell = gsm::DesktopMailShell();
    const pid_t pid = shell.Start(L"mailto:a@x.com; rm -rf $HOME`x`");
    ASSERT_GT(pid, 0);
    int code = -1;
    for (int i = 0; i < 200 && !shell.Ended(pid, &code); ++i)
        usleep(10000);
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_EQ(code, 3);
    std::string arg;
    std::getline(std::ifstream(dir / "arg"), arg);
    EXPECT_EQ(arg, "mailto:a@x.com; rm -rf $HOME`x`");  // one argument, never read by a shell
    std::filesystem::remove_all(dir);
}

} // namespace
