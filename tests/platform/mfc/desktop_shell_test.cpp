// ShellExecute and the special folders, with the launcher replaced so that nothing starts.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "mfc/afx.h"
#include "mfc/desktop.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>

namespace {

namespace desk = vl::mfc::desktop;
using Argv = std::vector<std::wstring>;

// Fixture that installs a launcher which records each argv in `launched` and starts nothing, so a
// test can compare the exact arguments a call would have handed over. The launcher reads
// launcherWorks at the moment of the call, so a test may flip it half way to make the next launch
// report failure.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds `this`, so it must not outlive the fixture. TearDown puts an empty
        // function in its place, and gtest runs TearDown even when the assertion below fails.
        desk::SetLauncher([this](const Argv& argv) {
            launched.push_back(argv);
            return launcherWorks;
        });
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdWString();
    }
    void TearDown() override { desk::SetLauncher({}); }

    std::wstring MakeFile(const std::wstring& name, bool executable = false)
    {
        std::wstring path = root + L"/" + name;
        std::ofstream(QString::fromStdWString(path).toStdString()) << "#!/bin/sh\n";
        // The execute bit is what separates a program from a document in these tests: a file
        // without it is expected to go to xdg-open, one with it to be started itself. The stream
        // above was a temporary, so the file is already closed here.
        if (executable)
            ::chmod(QString::fromStdWString(path).toUtf8().constData(), 0700);
        return path;
    }

    QTemporaryDir dir;
    std::wstring root;
    std::vector<Argv> launched;
    bool launcherWorks = true;
};

// ShellExecuteW returns a status dressed as a handle. Above 32 means success and the SE_ERR_
// values lie below, so the tests compare it as an integer.
INT_PTR Code(HINSTANCE h)
{
    return reinterpret_cast<INT_PTR>(h);
}

TEST_F(ShellTest, AddressesGoToTheOpenerAsOneArgument)
{
    struct Case {
        const wchar_t* verb;
        const wchar_t* file;
        Argv argv;  // empty: refused
        INT_PTR refusal;
    };
    // Verb and scheme match in any letter case, a null verb acts as "open", and an accepted text
    // is passed on unchanged, space and all. The two refusals differ: a scheme or verb that is not
    // served gives SE_ERR_NOASSOC, while a served scheme with no host or with a line break in it
    // gives SE_ERR_FNF, as does an empty name.
    const Case cases[] = {
        {L"open", L"https://portal.example.cn/a?b=c&d=e", {L"xdg-open", L"https://portal.example.cn/a?b=c&d=e"}, 0},
        {nullptr, L"HTTP://Example.com/x y", {L"xdg-open", L"HTTP://Example.com/x y"}, 0},
        {L"OPEN", L"mailto:a@b.cn?subject=$(reboot)", {L"xdg-email", L"mailto:a@b.cn?subject=$(reboot)"}, 0},
        {L"open", L"javascript:alert(1)", {}, SE_ERR_NOASSOC},
        {L"open", L"file:///etc/passwd", {}, SE_ERR_NOASSOC},
        {L"open", L"ftp://example.com/", {}, SE_ERR_NOASSOC},
        {L"open", L"http:///nohost", {}, SE_ERR_FNF},
        {L"open", L"https://", {}, SE_ERR_FNF},
        {L"open", L"https://a.cn/\nx", {}, SE_ERR_FNF},
        {L"print", L"https://a.cn/", {}, SE_ERR_NOASSOC},
        {L"runas", L"https://a.cn/", {}, SE_ERR_NOASSOC},
        {L"open", L"", {}, SE_ERR_FNF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.file).toStdString());
        launched.clear();
        INT_PTR r = Code(ShellExecuteW(nullptr, c.verb, c.file, nullptr, nullptr, SW_SHOW));
        if (c.argv.empty()) {
            EXPECT_EQ(r, c.refusal);
            EXPECT_TRUE(launched.empty());
        } else {
            EXPECT_GT(r, 32);
            // Fatal on purpose: launched[0] on the next line needs the element to be there.
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched[0], c.argv);
        }
    }
}

// The one mail hand-off: the text is the opener's single argument and always starts with
// the scheme, so nothing in the addresses becomes an option or a command; a text without a
// recipient never starts the opener.
TEST_F(ShellTest, AMailGoesToTheOpenerAsOneArgumentOnlyWithARecipient)
{
    struct Case {
        std::wstring text;
        bool opened;
    };
    // A recipient may also stand in a cc or bcc field of the query, but an empty "?cc=" is none.
    // The last entry passes its length: 13 characters of address, a null and "-x" make 16. Without
    // the length the string would end at the null and become the accepted first entry.
    const Case cases[] = {
        {L"mailto:a@b.cn", true},
        {L"MAILTO:-x@b.cn,--help@c.cn", true},
        {L"mailto:a@b.cn;$(reboot)`id`|sh;rm -rf ~", true},
        {L"mailto:N1<a@x.com>;\nN2<b@x.com>\n", true},
        {L"mailto:?cc=c@x.com", true},
        {L"mailto:?subject=x&BCC=d@x.com", true},
        {L"mailto:", false},
        {L"mailto:?", false},
        {L"mailto:?cc=", false},
        {L"mailto:?subject=$(reboot)&body=x", false},
        {L"-mailto:a@b.cn", false},
        {L"--help", false},
        {L"a@b.cn", false},
        {L"http://a.cn/", false},
        {L"", false},
        {std::wstring(L"mailto:a@b.cn\0-x", 16), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.text).toStdString());
        launched.clear();
        // Taken after the clear and before OpenMail, so a launch by MailArgv itself would show in
        // the count checked below.
        const Argv argv = vl::mfc::MailArgv(c.text);
        EXPECT_EQ(vl::mfc::OpenMail(c.text), c.opened);
        if (!c.opened) {
            EXPECT_TRUE(argv.empty());
            EXPECT_TRUE(launched.empty());
            EXPECT_EQ(vl::mfc::StartMail(c.text), -1);
            continue;
        }
        EXPECT_EQ(argv, (Argv {L"xdg-email", c.text}));
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_EQ(launched[0], argv);
    }
    // ShellExecute's mailto goes the same way: a mail without a recipient is refused.
    launched.clear();
    EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", L"mailto:?subject=x", nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
    EXPECT_TRUE(launched.empty());
    // The text is one accepted above, so the FALSE can come only from the launcher: OpenMail
    // reports whether the opener started, not whether the text was valid.
    launcherWorks = false;
    EXPECT_FALSE(vl::mfc::OpenMail(L"mailto:a@b.cn"));
}

TEST_F(ShellTest, LocalFilesAndFoldersOpenByTheirCanonicalPath)
{
    // Spaces, a semicolon and a tilde in the name show that the path stays one argument and is not
    // read by a shell.
    const std::wstring odd = MakeFile(L"a b;rm -rf ~.txt");
    ::mkdir(QString::fromStdWString(root + L"/文件夹").toUtf8().constData(), 0700);
    struct Case {
        std::wstring file;
        const wchar_t* directory;
        Argv argv;
        INT_PTR refusal;
    };
    // A relative name is resolved against the directory argument, and "文件夹/../文件夹" collapses to
    // the plain folder. A missing file in a folder that exists gives SE_ERR_FNF; once the folder
    // is missing too, it is SE_ERR_PNF.
    const Case cases[] = {
        {odd, nullptr, {L"xdg-open", odd}, 0},
        {L"a b;rm -rf ~.txt", root.c_str(), {L"xdg-open", odd}, 0},
        {root + L"/文件夹/../文件夹", nullptr, {L"xdg-open", root + L"/文件夹"}, 0},
        {root + L"/missing.txt", nullptr, {}, SE_ERR_FNF},
        {root + L"/nofolder/missing.txt", nullptr, {}, SE_ERR_PNF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdWString(c.file).toStdString());
        launched.clear();
        INT_PTR r = Code(ShellExecuteW(nullptr, L"open", c.file.c_str(), nullptr, c.directory, SW_SHOW));
        if (c.argv.empty()) {
            EXPECT_EQ(r, c.refusal);
            EXPECT_TRUE(launched.empty());
        } else {
            EXPECT_GT(r, 32);
            ASSERT_EQ(launched.size(), 1u);
            EXPECT_EQ(launched[0], c.argv);
        }
    }
}

TEST_F(ShellTest, ProgramsStartWithTheirParametersSplitNotThroughAShell)
{
    const std::wstring program = MakeFile(L"updater", true);
    INT_PTR r = Code(ShellExecuteW(nullptr, L"open", program.c_str(),
                                   L"-PATH \"/opt/my app\"  x;y $(id) \\\"q\\\"", nullptr, SW_HIDE));
    EXPECT_GT(r, 32);
    ASSERT_EQ(launched.size(), 1u);
    // Quotes hold "/opt/my app" together and are dropped, the double space yields no empty
    // argument, and a backslash before a quote keeps the quote as text. "x;y" and "$(id)" arrive
    // as written, which a shell would not have allowed.
    EXPECT_EQ(launched[0], (Argv{program, L"-PATH", L"/opt/my app", L"x;y", L"$(id)", L"\"q\""}));
}

TEST_F(ShellTest, ALauncherThatCannotStartIsReportedAndExTellsTheSame)
{
    launcherWorks = false;
    EXPECT_EQ(Code(ShellExecuteW(nullptr, nullptr, L"https://a.cn/", nullptr, nullptr, SW_SHOW)), SE_ERR_NOASSOC);

    launcherWorks = true;
    SHELLEXECUTEINFOW info;
    info.lpVerb = L"open";
    info.lpFile = L"https://a.cn/";
    info.fMask = SEE_MASK_FLAG_NO_UI;
    EXPECT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(Code(info.hInstApp), 32);
    // The structure is reused with another file, so hInstApp must be overwritten by the failing
    // call; the success value left from the first would otherwise still be in it.
    info.lpFile = L"about:blank";
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(Code(info.hInstApp), SE_ERR_NOASSOC);
}

// Sets an environment variable for the life of the object and puts the former state back at its
// end. The name is kept as a pointer, not copied, so it has to outlive the object; the callers
// pass literals.
class EnvOverride {
public:
    EnvOverride(const char* name, const QString& value) : m_name(name)
    {
        // Copied before setenv, which may invalidate the pointer getenv returned. An empty
        // optional means the variable was not set, which is different from set to an empty text,
        // and makes the destructor unset it.
        if (const char* v = std::getenv(name))
            m_old = v;
        setenv(name, value.toUtf8().constData(), 1);
    }
    ~EnvOverride()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(SpecialFolders, AreTheXdgFolders)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // These are declared after `home`, so they are destroyed first and the real variables are back
    // before the folder is deleted.
    EnvOverride h("HOME", home.path());
    EnvOverride config("XDG_CONFIG_HOME", home.path() + "/cfg");
    EnvOverride data("XDG_DATA_HOME", home.path() + "/data");
    // An ofstream creates no folders, so without this the write of user-dirs.dirs below would
    // silently fail.
    QDir().mkpath(home.path() + "/cfg");
    std::ofstream(QString(home.path() + "/cfg/user-dirs.dirs").toStdString())
        << "XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n";

    struct Case {
        int csidl;
        QString path;
    };
    const Case cases[] = {
        {CSIDL_DESKTOPDIRECTORY, home.path() + "/桌面"},
        {CSIDL_PERSONAL, home.path() + "/文档"},
        {CSIDL_APPDATA, home.path() + "/cfg"},
        {CSIDL_LOCAL_APPDATA, home.path() + "/data"},
        {CSIDL_STARTUP, home.path() + "/cfg/autostart"},
        {CSIDL_PROFILE, home.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csidl);
        wchar_t path[MAX_PATH];
        HRESULT hr = SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, path);
        EXPECT_EQ(QString::fromWCharArray(path), c.path);
        // The path is filled in whether or not the folder exists; the result tells which. The cfg
        // folder was made above and gives S_OK, while data was not and gives S_FALSE.
        EXPECT_EQ(hr, QDir(c.path).exists() ? S_OK : S_FALSE);
    }

    wchar_t path[MAX_PATH];
    // The last argument asks for the folder to be created. The FALSE call has to come first, since
    // the TRUE call makes the folder that the first one must miss.
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE));
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_DESKTOPDIRECTORY, TRUE));
    EXPECT_TRUE(QDir(home.path() + "/桌面").exists());
    EXPECT_EQ(SHGetFolderPathW(nullptr, 0x3F, nullptr, 0, path), E_INVALIDARG);
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, nullptr), E_INVALIDARG);
}

} // namespace
