// The hand-off with the updater without windows: titled value files, the message files,
// update.xml, command lines, channel messages and the peer check, signatures and the
// executable test.
#include "Update/SignedProgram.h"
#include "Update/TitleValueFile.h"
#include "Update/UpdateHandoff.h"

#include "update_test_util.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace {

using updtest::ReadFile;
using updtest::WriteFile;

class TitleValueFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = updtest::ScratchFolder();
    std::filesystem::path file = dir / "values.tmp";
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::wstring Path() const { return vl::Utf8ToWide(file.string()); }
};

TEST_F(TitleValueFileTest, GetValueFollowsTheSkipRuleAndJoinsLines)
{
    struct Case {
        const char* content;
        const wchar_t* name;
        bool found;
        const wchar_t* value;
    };
    const Case cases[] = {
        {"<_Title_A_>\r\na\r\nb\r\n<_Title_B_>\r\nc", L"A", true, L"a\nb"},
        {"<_Title_A_>\r\na\r\nb\r\n<_Title_B_>\r\nc", L"B", true, L"c"},
        // A title whose next line is another title has no value ...
        {"<_Title_A_>\r\n<_Title_B_>\r\nc", L"A", false, L""},
        // ... unless a later occurrence of it has one.
        {"<_Title_A_>\r\n<_Title_B_>\r\nc\r\n<_Title_A_>\r\nlater", L"A", true, L"later"},
        // The title as the last line.
        {"<_Title_B_>\r\nc\r\n<_Title_A_>", L"A", false, L""},
        // Names are compared with case.
        {"<_Title_runcount_>\r\n7", L"RunCount", false, L""},
        {"<_Title_RunCount_>\r\n7", L"RunCount", true, L"7"},
        {"", L"A", false, L""},
    };
    for (const Case& c : cases) {
        WriteFile(file, c.content);
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        std::wstring out;
        EXPECT_EQ(values.GetValue(c.name, out), c.found) << c.content;
        EXPECT_EQ(out, c.value) << c.content;
    }
}

TEST_F(TitleValueFileTest, IntValuesReadTheLeadingNumberAndLeaveMissingOnesAlone)
{
    WriteFile(file, "<_Title_N_>\r\n12abc\r\n<_Title_S_>\r\nabc");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    int n = -1;
    EXPECT_TRUE(values.GetIntValue(L"N", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(values.GetIntValue(L"S", n));
    EXPECT_EQ(n, 0);
    n = 99;
    EXPECT_FALSE(values.GetIntValue(L"Missing", n));
    EXPECT_EQ(n, 99);
}

TEST_F(TitleValueFileTest, AppendAndSetKeepTheFormatTheUpdaterReads)
{
    {
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        EXPECT_TRUE(values.AppendValue(L"MainPath", L"/opt/velmor"));
        EXPECT_TRUE(values.AppendValue(L"RunCount", L"1"));
    }
    EXPECT_EQ(ReadFile(file), "<_Title_MainPath_>\r\n/opt/velmor\r\n<_Title_RunCount_>\r\n1");
    {
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        EXPECT_TRUE(values.SetValue(L"MainPath", L"/home/u/velmor"));
        EXPECT_TRUE(values.SetIntValue(L"Other", 5));
    }
    EXPECT_EQ(ReadFile(file),
        "<_Title_MainPath_>\r\n/home/u/velmor\r\n<_Title_RunCount_>\r\n1\r\n<_Title_Other_>\r\n5");
    CTitleValueFile reread;
    ASSERT_TRUE(reread.Open(Path()));
    std::wstring runCount;
    EXPECT_TRUE(reread.GetValue(L"RunCount", runCount));
    EXPECT_EQ(runCount, L"1") << "no empty line joins the value before an appended one";
    // A new, empty file starts with the title line.
    std::filesystem::remove(file);
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    EXPECT_TRUE(values.SetValue(L"ShowInfo", L"SHOW"));
    EXPECT_EQ(ReadFile(file), "<_Title_ShowInfo_>\r\nSHOW");
}

TEST_F(TitleValueFileTest, SetValueDropsEveryOldValueLineAndKeepsTheOthers)
{
    WriteFile(file, "<_Title_A_>\r\nold1\r\nold2\r\n<_Title_B_>\r\nb\r\n<_Title_A_>\r\nold3");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    EXPECT_TRUE(values.SetValue(L"A", L"new"));
    EXPECT_EQ(ReadFile(file), "<_Title_A_>\r\nnew\r\n<_Title_B_>\r\nb\r\n<_Title_A_>\r\nnew\r\n");
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    std::wstring b;
    EXPECT_TRUE(values.GetValue(L"B", b));
    EXPECT_EQ(b, L"b");
}

TEST_F(TitleValueFileTest, ARewriteFollowsNoLinkPlantedBesideTheFile)
{
    WriteFile(file, "<_Title_A_>\r\nold");
    const auto victim = dir / "victim";
    WriteFile(victim, "keep");
    std::filesystem::create_symlink(victim, file.string() + ".tmp");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    EXPECT_TRUE(values.SetValue(L"A", L"new"));
    EXPECT_EQ(ReadFile(victim), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(file), "<_Title_A_>\r\nnew\r\n");
}

TEST_F(TitleValueFileTest, ClosedObjectsDoNothing)
{
    CTitleValueFile values;
    std::wstring out = L"x";
    EXPECT_FALSE(values.GetValue(L"A", out));
    EXPECT_EQ(out, L"x");
    EXPECT_FALSE(values.SetValue(L"A", L"b"));
    EXPECT_FALSE(values.FindTitle(L"A"));
    EXPECT_FALSE(values.Open(L"/nonexistent-folder/x.tmp"));
}

class HandoffFilesTest : public TitleValueFileTest {
protected:
    std::wstring Folder() const { return vl::Utf8ToWide(dir.string()); }
};

TEST_F(HandoffFilesTest, RunInfoCountsStartsAndStampsTheTime)
{
    const std::time_t now = std::time(nullptr);
    ASSERT_TRUE(update::WriteRunInfo(Folder(), L"/opt/velmor/", now));
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(vl::Utf8ToWide((dir / "_Update_Msg.Tmp").string())));
    int count = 0;
    EXPECT_TRUE(values.GetIntValue(L"RunCount", count));
    EXPECT_EQ(count, 1);
    std::wstring main, time;
    values.GetValue(L"MainPath", main);
    values.GetValue(L"RunTime", time);
    EXPECT_EQ(main, L"/opt/velmor");
    EXPECT_TRUE(std::regex_match(vl::WideToUtf8(time), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time.size();
    values.Close();
    ASSERT_TRUE(update::WriteRunInfo(Folder(), L"/opt/velmor", now));
    ASSERT_TRUE(values.Open(vl::Utf8ToWide((dir / "_Update_Msg.Tmp").string())));
    EXPECT_TRUE(values.GetIntValue(L"RunCount", count));
    EXPECT_EQ(count, 2);
}

TEST_F(HandoffFilesTest, FinishRecordNeedsFinishStateAndADate)
{
    struct Case {
        const char* content;
        bool finished;
    };
    const Case cases[] = {
        {"<_Title_FinishTime_>\r\n2026-12-01 10:20:30\r\n<_Title_FinishState_>\r\nFINISH_OK", true},
        {"<_Title_FinishTime_>\r\n2026/12/01\r\n<_Title_FinishState_>\r\nFINISH", true},
        {"<_Title_FinishTime_>\r\n2026-12-01 10:20:30\r\n<_Title_FinishState_>\r\nfinish", false},
        {"<_Title_FinishTime_>\r\nyesterday\r\n<_Title_FinishState_>\r\nFINISH", false},
        {"<_Title_FinishState_>\r\nFINISH", false},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "_Update_Finish_Msg.Tmp", c.content);
        EXPECT_EQ(update::IsUpdateFinished(Folder()), c.finished) << c.content;
    }
    std::filesystem::remove(dir / "_Update_Finish_Msg.Tmp");
    EXPECT_FALSE(update::IsUpdateFinished(Folder()));
}

TEST_F(HandoffFilesTest, ShowInfoByMode)
{
    EXPECT_TRUE(update::WriteShowInfo(Folder(), 0));
    EXPECT_EQ(ReadFile(dir / "_Update_Finish_Msg.Tmp"), "<_Title_ShowInfo_>\r\nSHOW");
    EXPECT_TRUE(update::WriteShowInfo(Folder(), 1));
    EXPECT_EQ(ReadFile(dir / "_Update_Finish_Msg.Tmp"), "<_Title_ShowInfo_>\r\nHIDE\r\n");
    EXPECT_FALSE(update::WriteShowInfo(Folder(), 2));
}

TEST_F(HandoffFilesTest, LastUpdateTimeWinsAndLosesItsBlanks)
{
    struct Case {
        const char* xml;
        const wchar_t* time;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<updateload>\n<ReleaseTime>2024-1-1</ReleaseTime>\n"
         "<LastUpdateTime>2024-1-5\r\n   </LastUpdateTime>\n<ForceVersionB>v2</ForceVersionB>\n</updateload>",
            L"2024-1-5"},
        {"<?xml version=\"1.0\"?><updateload><ReleaseTime>2023-7-8 </ReleaseTime></updateload>", L"2023-7-8"},
        {"<?xml version=\"1.0\"?><other><LastUpdateTime>2024-1-5</LastUpdateTime></other>", L""},
        {"not xml", L""},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "update.xml", c.xml);
        EXPECT_EQ(update::ReadLastUpdateTime(vl::Utf8ToWide((dir / "update.xml").string())), c.time) << c.xml;
    }
    EXPECT_EQ(update::ReadLastUpdateTime(L"/nonexistent/update.xml"), L"");
}

TEST(UpdateCommandLines, BothWaysAsArgumentVectors)
{
    EXPECT_EQ(update::UpdaterArguments(L"/opt/my velmor/"), (std::vector<std::wstring> {L"-PATH", L"/opt/my velmor"}));
    struct Case {
        const wchar_t* line;
        bool byUpdater, show;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"", false, false, L""},
        {L"-Embedding", false, false, L""},
        {L"-update.exe", true, false, L""},
        {L"-update.exe msgshow|升级完成", true, true, L"升级完成"},
        {L"-update.exe msgshow|", true, true, L""},
    };
    for (const Case& c : cases) {
        const update::ClientStart start = update::ParseClientCommandLine(c.line);
        EXPECT_EQ(start.byUpdater, c.byUpdater) << c.line;
        EXPECT_EQ(start.showMessage, c.show) << c.line;
        EXPECT_EQ(start.message, c.message) << c.line;
    }
}

TEST(UpdaterChannel, MessageRules)
{
    using K = update::UpdaterMessage;
    struct Case {
        std::string text;
        K::Kind kind;
        bool ask;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {"0123456789|exit", K::Exit, false, L""},          // "exit" at 11
        {"0123456789|exit?", K::Exit, true, L""},          // asks first
        {"012345678|exit", K::None, false, L""},           // at 10
        {std::string(20, 'x') + "exit", K::None, false, L""}, // at 20
        {std::string(19, 'x') + "exit", K::Exit, false, L""}, // at 19
        {"update|showmsg|hello", K::ShowMessage, false, L"hello"},
        {"update|showmsg|", K::ShowMessage, false, L""},
        {"update|showmsg", K::ShowMessage, false, L""},
        {"update|notneed|x", K::NotNeeded, false, L"x"},
        {"update|showmsg|exit now please", K::Exit, false, L""}, // the exit test comes first
        {"hello", K::None, false, L""},
    };
    for (const Case& c : cases) {
        const K m = update::ParseUpdaterMessage(c.text.data(), c.text.size());
        EXPECT_EQ(m.kind, c.kind) << c.text;
        EXPECT_EQ(m.ask, c.ask) << c.text;
        EXPECT_EQ(m.text, c.shown) << c.text;
    }
    // 1024 bytes without a zero byte are taken whole; what follows them is not looked at.
    std::string full = "update|showmsg|" + std::string(1024 - 15, 'a') + "tail";
    K m = update::ParseUpdaterMessage(full.data(), full.size());
    EXPECT_EQ(m.text, std::wstring(1024 - 15, L'a'));
    std::string zero = std::string("update|showmsg|ab") + '\0' + "cd";
    m = update::ParseUpdaterMessage(zero.data(), zero.size());
    EXPECT_EQ(m.text, L"ab");
}

TEST(UpdaterChannel, OnlyThisUsersPeers)
{
    EXPECT_TRUE(update::PeerAllowed(1000, 1000));
    EXPECT_FALSE(update::PeerAllowed(1001, 1000));
    EXPECT_FALSE(update::PeerAllowed(0, 1000));
}

class SignedProgramTest : public TitleValueFileTest {};

TEST_F(SignedProgramTest, SignatureKindAndOwnerAreChecked)
{
    const auto program = dir / "update.exe";
    updtest::PlaceSigned(updtest::FakeUpdater(), program);
    ::chmod(program.c_str(), 0600);
    const auto key = update::BuiltInPublicKey();
    ASSERT_EQ(key.size(), 32u) << "test builds carry the double's key";
    std::wstring why;
    EXPECT_TRUE(update::CheckSignedProgram(vl::Utf8ToWide(program.string()), why)) << why;

    // One flipped byte.
    std::string bytes = ReadFile(program);
    bytes[bytes.size() / 2] ^= 1;
    WriteFile(program, bytes);
    EXPECT_FALSE(update::CheckSignedProgram(vl::Utf8ToWide(program.string()), why));

    // Signed, but not a program of this machine.
    WriteFile(program, "#!/bin/sh\necho hi\n");
    WriteFile(program.string() + ".sig", updtest::Sign("#!/bin/sh\necho hi\n"));
    EXPECT_FALSE(update::CheckSignedProgram(vl::Utf8ToWide(program.string()), why));

    // Signed and native, but writable by others.
    updtest::PlaceSigned(updtest::FakeUpdater(), program);
    ::chmod(program.c_str(), 0622);
    EXPECT_FALSE(update::CheckSignedProgram(vl::Utf8ToWide(program.string()), why));

    // No key built in: nothing passes.
    ::chmod(program.c_str(), 0600);
    EXPECT_FALSE(update::CheckSignedProgram(vl::Utf8ToWide(program.string()), {}, why));
}

TEST_F(SignedProgramTest, StartedProgramsPassTheCheckFirstAndGetTheirMode)
{
    updtest::StartRecorder recorder;
    const auto program = dir / "utility.exe";
    updtest::PlaceSigned(updtest::FakeUpdater(), program);
    ::chmod(program.c_str(), 0600);
    EXPECT_TRUE(update::StartSignedProgram(vl::Utf8ToWide(program.string()), {L"-x"}));
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.started[0].args, std::vector<std::wstring> {L"-x"});
    struct stat info {};
    ASSERT_EQ(::stat(program.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    WriteFile(program.string() + ".sig", std::string(64, 'x'));
    EXPECT_FALSE(update::StartSignedProgram(vl::Utf8ToWide(program.string()), {}));
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(program)) << "a file that fails is deleted";
}

TEST_F(SignedProgramTest, InstalledProgramsMustBeTheUsersOwn)
{
    const auto program = dir / "tool";
    WriteFile(program, "x");
    std::wstring why;
    ::chmod(program.c_str(), 0755);
    EXPECT_TRUE(update::IsTrustedInstalledProgram(vl::Utf8ToWide(program.string()), why));
    ::chmod(program.c_str(), 0775);
    EXPECT_FALSE(update::IsTrustedInstalledProgram(vl::Utf8ToWide(program.string()), why));
    ::chmod(program.c_str(), 0757);
    EXPECT_FALSE(update::IsTrustedInstalledProgram(vl::Utf8ToWide(program.string()), why));
    EXPECT_FALSE(update::IsTrustedInstalledProgram(L"/nonexistent/tool", why));
}

TEST(UpdateFolder, TheProgramFolderWhenWritableElseThePerUserFolder)
{
    const auto dir = updtest::ScratchFolder();
    EXPECT_EQ(update::ChooseUpdateFolder(vl::Utf8ToWide(dir.string() + "/")), vl::Utf8ToWide(dir.string()));
    const auto data = updtest::ScratchFolder();
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (::access(locked.c_str(), W_OK) != 0) { // root may write anywhere
        EXPECT_EQ(update::ChooseUpdateFolder(vl::Utf8ToWide(locked.string())), vl::Utf8ToWide((data / "velmor").string()));
    }
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    ::chmod(locked.c_str(), 0700);
    std::filesystem::remove_all(dir);
    std::filesystem::remove_all(data);
}

TEST(UpdateVersion, CompiledInForThisProgramOnly)
{
    EXPECT_EQ(update::ProgramVersion(), L"1.0.0");
    EXPECT_EQ(update::CExecImageVersion(vl::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").string()), L"080403A8").GetFileVersion(),
        L"1.0.0");
    EXPECT_EQ(update::CExecImageVersion(L"/bin/sh", L"080403A8").GetFileVersion(), L"");
    EXPECT_EQ(update::IsWindows7OrLater(), 1);
}

} // namespace
