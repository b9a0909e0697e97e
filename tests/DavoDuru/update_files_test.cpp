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

using namespace shell;

namespace {

using updtest::ReadFile;
using updtest::WriteFile;

// GoogleTest builds a fresh fixture for each test, so each test has its own scratch folder,
// removed again in TearDown. The later fixtures derive from this one for the folder alone; its
// tests are not run again for them.
class TitleValueFileTest : public ::testing::Test {
protected:
    std::filesystem::path dir = updtest::ScratchFolder();
    // Initialised from `dir`, so it must stay declared after it. Only the path is formed here: no
    // file exists until a test writes one or a CTitleValueFile creates it.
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
    // A title takes the lines after it up to the next title, joined with \n and without their \r,
    // so A followed by a and b gives "a\nb". A title without a value counts as not found, and the
    // search goes on to a later title of the same name.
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
        // A new object for each case, so no read position or content from the previous file can
        // carry over.
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        std::wstring out;
        // `out` starts empty, so the misses in the table also show that a failed lookup puts no
        // text there.
        EXPECT_EQ(values.GetValue(c.name, out), c.found) << c.content;
        EXPECT_EQ(out, c.value) << c.content;
    }
}

TEST_F(TitleValueFileTest, IntValuesReadTheLeadingNumberAndLeaveMissingOnesAlone)
{
    // N holds digits followed by letters, and S holds no digits. Reading N stops at the first
    // letter and gives 12. S still counts as found and gives 0, so a true result does not promise
    // that the value was a number.
    WriteFile(file, "<_Title_N_>\r\n12abc\r\n<_Title_S_>\r\nabc");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    int n = -1;
    EXPECT_TRUE(values.GetIntValue(L"N", n));
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(values.GetIntValue(L"S", n));
    EXPECT_EQ(n, 0);
    // A number that neither value in the file yields, so the last check can tell an untouched
    // variable from one set to 0 or 12.
    n = 99;
    EXPECT_FALSE(values.GetIntValue(L"Missing", n));
    EXPECT_EQ(n, 99);
}

TEST_F(TitleValueFileTest, AppendAndSetKeepTheFormatTheUpdaterReads)
{
    {
        // The file does not exist yet. Open succeeds all the same as long as the folder is there,
        // which is how the first value of a new hand-off file gets written.
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        EXPECT_TRUE(values.AppendValue(L"MainPath", L"/opt/velmor"));
        EXPECT_TRUE(values.AppendValue(L"RunCount", L"1"));
    }
    // An append puts its line break before the new title and none after the value, so the file
    // ends right after "1".
    EXPECT_EQ(ReadFile(file), "<_Title_MainPath_>\r\n/opt/velmor\r\n<_Title_RunCount_>\r\n1");
    {
        CTitleValueFile values;
        ASSERT_TRUE(values.Open(Path()));
        EXPECT_TRUE(values.SetValue(L"MainPath", L"/home/u/velmor"));
        EXPECT_TRUE(values.SetIntValue(L"Other", 5));
    }
    // SetValue replaces MainPath in place, and SetIntValue appends Other because that title is not
    // there yet. Exactly one line break may stand between "1" and the new title, whether or not
    // the rewrite before it left the file ending in one.
    EXPECT_EQ(ReadFile(file),
        "<_Title_MainPath_>\r\n/home/u/velmor\r\n<_Title_RunCount_>\r\n1\r\n<_Title_Other_>\r\n5");
    // Read back through a new object: since GetValue joins value lines with \n, a stray empty line
    // before the Other title would show up here as "1\n".
    CTitleValueFile reread;
    ASSERT_TRUE(reread.Open(Path()));
    std::wstring runCount;
    EXPECT_TRUE(reread.GetValue(L"RunCount", runCount));
    EXPECT_EQ(runCount, L"1") << "no empty line joins the value before an appended one";
    // A new, empty file starts with the title line.
    std::filesystem::remove(file);
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    // With no title to replace, SetValue falls back to appending. In an empty file there is no
    // earlier line to end, so the text must not begin with a line break.
    EXPECT_TRUE(values.SetValue(L"ShowInfo", L"SHOW"));
    EXPECT_EQ(ReadFile(file), "<_Title_ShowInfo_>\r\nSHOW");
}

TEST_F(TitleValueFileTest, SetValueDropsEveryOldValueLineAndKeepsTheOthers)
{
    // A stands here twice, first with two value lines and then with one, and B lies between them
    // to show that a neighbour's lines survive.
    WriteFile(file, "<_Title_A_>\r\nold1\r\nold2\r\n<_Title_B_>\r\nb\r\n<_Title_A_>\r\nold3");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    EXPECT_TRUE(values.SetValue(L"A", L"new"));
    // Each occurrence of the title gets the new value: old1 and old2 shrink to one line, and old3
    // is replaced too. Unlike an append, a rewrite ends the last line with a line break.
    EXPECT_EQ(ReadFile(file), "<_Title_A_>\r\nnew\r\n<_Title_B_>\r\nb\r\n<_Title_A_>\r\nnew\r\n");
    // The rewrite must leave no file of this name behind. The next test puts a link at the same
    // name.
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
    // The link sits at the name a rewrite might use for its temporary file. Opening that name for
    // writing without care would follow the link and overwrite `victim`.
    std::filesystem::create_symlink(victim, file.string() + ".tmp");
    CTitleValueFile values;
    ASSERT_TRUE(values.Open(Path()));
    EXPECT_TRUE(values.SetValue(L"A", L"new"));
    EXPECT_EQ(ReadFile(victim), "keep");
    // Renaming the link itself over the values file would leave `victim` intact but turn `file`
    // into a link, so both are checked.
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(ReadFile(file), "<_Title_A_>\r\nnew\r\n");
}

TEST_F(TitleValueFileTest, ClosedObjectsDoNothing)
{
    CTitleValueFile values;
    std::wstring out = L"x";
    // Without a successful Open, reads and writes return false and the caller's string keeps its
    // old text.
    EXPECT_FALSE(values.GetValue(L"A", out));
    EXPECT_EQ(out, L"x");
    EXPECT_FALSE(values.SetValue(L"A", L"b"));
    EXPECT_FALSE(values.FindTitle(L"A"));
    // A file that does not exist can be opened, but a folder that does not exist is not created
    // for it.
    EXPECT_FALSE(values.Open(L"/nonexistent-folder/x.tmp"));
}

// The hand-off functions take the folder and add the file names themselves, so these tests pass
// Folder() and then look for the fixed names in `dir`.
class HandoffFilesTest : public TitleValueFileTest {
protected:
    std::wstring Folder() const { return vl::Utf8ToWide(dir.string()); }
};

TEST_F(HandoffFilesTest, RunInfoCountsStartsAndStampsTheTime)
{
    const std::time_t now = std::time(nullptr);
    // The path is given with a trailing slash, and the MainPath check below expects it without
    // one. No message file exists yet, so the count starts from nothing and becomes 1.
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
    // Only the shape of the time is compared, as in 2026-12-01 10:20:30, not the moment it stands
    // for.
    EXPECT_TRUE(std::regex_match(vl::WideToUtf8(time), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time.size();
    values.Close();
    // The second call finds the count of 1 in the file and raises it to 2, so the file has to be
    // kept between starts. The file is then opened anew to read what this call wrote.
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
    // Both parts are needed. FINISH and FINISH_OK pass but lower case does not, and the time must
    // look like a date, with dashes or slashes and with or without a time of day. A record without
    // any FinishTime does not count.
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
    // With no record at all, the update counts as unfinished rather than as an error.
    std::filesystem::remove(dir / "_Update_Finish_Msg.Tmp");
    EXPECT_FALSE(update::IsUpdateFinished(Folder()));
}

TEST_F(HandoffFilesTest, ShowInfoByMode)
{
    // The first call appends to a file that does not exist yet, so SHOW has no line break after
    // it. The second replaces that value through a rewrite, which ends the line, hence HIDE with
    // \r\n. A mode other than these two, here 2, is refused.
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
    // The first case has both times, and LastUpdateTime wins over ReleaseTime with its trailing
    // line break and blanks removed. ReleaseTime serves only when the other is absent. The root
    // element must be `updateload`: under `other` the same time is ignored.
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
    // A file that cannot be read gives the same empty string as one without a time, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(update::ReadLastUpdateTime(L"/nonexistent/update.xml"), L"");
}

TEST(UpdateCommandLines, BothWaysAsArgumentVectors)
{
    // The arguments are kept as a vector, so the space in the folder name needs no quoting and the
    // path stays one argument. The trailing slash is dropped.
    EXPECT_EQ(update::UpdaterArguments(L"/opt/my velmor/"), (std::vector<std::wstring> {L"-PATH", L"/opt/my velmor"}));
    struct Case {
        const wchar_t* line;
        bool byUpdater, show;
        const wchar_t* message;
    };
    // The last line asks for a message but has no text after the bar, so `show` is true while the
    // message is empty. A caller therefore has to test `showMessage` and not the text.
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
    // The position of "exit" decides: it counts from 11 up to 19, and 10 and 20 are both outside.
    // "update|showmsg|" is 15 characters long, so a shown text that begins with "exit" puts the
    // word at 15 and is read as an exit request.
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
    // The zero byte is added as a single char because a string literal would end at it. The text
    // is 20 bytes long, yet only "ab" before the zero is taken: the length passed in is an upper
    // limit.
    std::string zero = std::string("update|showmsg|ab") + '\0' + "cd";
    m = update::ParseUpdaterMessage(zero.data(), zero.size());
    EXPECT_EQ(m.text, L"ab");
}

TEST(UpdaterChannel, OnlyThisUsersPeers)
{
    // The peer's user id must equal this user's own. Root, id 0, gets no exception.
    EXPECT_TRUE(update::PeerAllowed(1000, 1000));
    EXPECT_FALSE(update::PeerAllowed(1001, 1000));
    EXPECT_FALSE(update::PeerAllowed(0, 1000));
}

// Adds the path of a program in the scratch folder. The manifest is expected beside it under the
// same name with ".manifest" appended.
class SignedProgramTest : public TitleValueFileTest {
protected:
    std::filesystem::path program = dir / "update.exe";
    std::wstring Program() const { return vl::Utf8ToWide(program.string()); }
    // Uses the overload that checks against the key built into the test program. The overload that
    // is handed a key is called directly where a test needs an empty one.
    bool Check(update::eProgramRole role, std::wstring& why)
    {
        return update::CheckSignedProgram(Program(), role, why);
    }
};

TEST_F(SignedProgramTest, TheManifestDecidesRoleVersionAndBytes)
{
    // An assertion rather than an expectation: without the key, the refusals in the table would
    // hold for the wrong reason.
    ASSERT_EQ(update::BuiltInPublicKey().size(), 32u) << "the update tests carry the double's key";
    const std::string updater = ReadFile(updtest::FakeUpdater());
    using update::eProgramRole;
    struct Case {
        const char* name;
        std::string bytes;    // the file
        std::string manifest; // beside it
        eProgramRole role;
        bool accepted;
    };
    // One bit in the middle changes and the size stays the same, so the size line in the manifest
    // still matches and the digest has to catch it.
    std::string flipped = updater;
    flipped[flipped.size() / 2] ^= 1;
    std::string badSignature = updtest::Manifest(updater);
    // The manifest ends with the signature's hex digits and a newline, so size - 3 is the last
    // digit but one. Flipping its lowest bit gives another digit or, for a and f, a character that
    // is no hex digit; either way the signature must fail.
    badSignature[badSignature.size() - 3] ^= 1;
    std::string shortManifest = updtest::Manifest(updater);
    // Cuts from "version" up to "size", which removes exactly the version line. The signature line
    // stays as it was, so it no longer covers the remaining text either.
    shortManifest.erase(shortManifest.find("version"), shortManifest.find("size") - shortManifest.find("version"));
    // Its manifest is correctly signed and matches the bytes, so only the test for a native
    // executable can turn it down.
    const std::string script = "#!/bin/sh\necho hi\n";
    // The client is 1.0.0 and an updater must be strictly newer: 1.0.1 passes, while 1.0.0 and
    // 0.9.9 do not. An installer has no such rule, so 0.1 is accepted. The other refusals carry
    // high versions, 9.0 or the default 99.0.0, so that the version cannot be what refuses them.
    const Case cases[] = {
        {"an updater newer than the client", updater, updtest::Manifest(updater, "updater", "1.0.1"),
            eProgramRole::Updater, true},
        {"an installer as an installer", updater, updtest::Manifest(updater, "installer", "0.1"),
            eProgramRole::Installer, true},
        {"the client's own version: no rollback", updater, updtest::Manifest(updater, "updater", "1.0.0"),
            eProgramRole::Updater, false},
        {"an older updater: no rollback", updater, updtest::Manifest(updater, "updater", "0.9.9"),
            eProgramRole::Updater, false},
        {"an installer as the updater: no role swap", updater, updtest::Manifest(updater, "installer", "9.0"),
            eProgramRole::Updater, false},
        {"the updater as an installer: no role swap", updater, updtest::Manifest(updater, "updater", "9.0"),
            eProgramRole::Installer, false},
        {"one flipped byte", flipped, updtest::Manifest(updater), eProgramRole::Updater, false},
        {"a flipped signature", updater, badSignature, eProgramRole::Updater, false},
        {"a manifest missing a line", updater, shortManifest, eProgramRole::Updater, false},
        {"more after the signature", updater, updtest::Manifest(updater) + "x", eProgramRole::Updater, false},
        {"no manifest", updater, "", eProgramRole::Updater, false},
        {"signed, but not a program of this machine", script, updtest::Manifest(script), eProgramRole::Updater,
            false},
    };
    for (const Case& c : cases) {
        // The mode is set explicitly after the write, because a loose umask could leave the file
        // writable by the group and have it refused for that alone.
        WriteFile(program, c.bytes);
        ::chmod(program.c_str(), 0600);
        // Removes the manifest of the case before, which would otherwise still lie there when the
        // case without one is reached.
        std::filesystem::remove(program.string() + ".manifest");
        if (!c.manifest.empty())
            WriteFile(program.string() + ".manifest", c.manifest);
        std::wstring why;
        EXPECT_EQ(Check(c.role, why), c.accepted) << c.name << ": " << vl::WideToUtf8(why);
    }
}

TEST_F(SignedProgramTest, OwnersModesLinksAndKeysAreChecked)
{
    std::wstring why;
    updtest::PlaceSigned(updtest::FakeUpdater(), program);
    // The starting state has to pass, so that each refusal below comes from the one thing changed.
    // Modes are put back after their check for the same reason.
    ASSERT_TRUE(Check(update::eProgramRole::Updater, why)) << vl::WideToUtf8(why);
    EXPECT_FALSE(update::CheckSignedProgram(Program(), update::eProgramRole::Updater, {}, why)) << "no key";

    ::chmod(program.c_str(), 0622);
    EXPECT_FALSE(Check(update::eProgramRole::Updater, why)) << "a file writable by others";
    ::chmod(program.c_str(), 0600);

    ::chmod(dir.c_str(), 0777);
    EXPECT_FALSE(Check(update::eProgramRole::Updater, why)) << "a folder writable by others";
    ::chmod(dir.c_str(), 0700);

    // A planted link, to the program or to its manifest, is not followed.
    const auto real = dir / "real";
    std::filesystem::create_directory(real);
    // The link's target is a complete, correctly signed program, so nothing but the link itself
    // can cause the refusal.
    updtest::PlaceSigned(updtest::FakeUpdater(), real / "update.exe");
    std::filesystem::remove(program);
    std::filesystem::create_symlink(real / "update.exe", program);
    EXPECT_FALSE(Check(update::eProgramRole::Updater, why)) << "the program a link";
    // The link has to go first: writing through it would change the file in `real` instead of
    // placing a regular one here.
    std::filesystem::remove(program);
    updtest::PlaceSigned(updtest::FakeUpdater(), program);
    std::filesystem::remove(program.string() + ".manifest");
    std::filesystem::create_symlink(real / "update.exe.manifest", program.string() + ".manifest");
    EXPECT_FALSE(Check(update::eProgramRole::Updater, why)) << "the manifest a link";
}

TEST_F(SignedProgramTest, WhatRunsIsTheCheckedBytesNotTheFileSwappedAfterTheCheck)
{
    updtest::StartRecorder recorder;
    updtest::PlaceSigned(updtest::FakeUpdater(), program, "installer");
    const std::string checked = ReadFile(program);
    // The downloaded file is replaced while the program is being started.
    recorder.onStart = [&](const std::wstring&) {
        // The new file is written under another name and renamed over the program, so the path
        // leads to a different file at once while anything already open keeps the old contents.
        WriteFile(dir / "evil", "#!/bin/sh\nrm -rf ~\n");
        std::filesystem::rename(dir / "evil", program);
    };
    EXPECT_TRUE(update::StartSignedProgram(Program(), update::eProgramRole::Installer, {L"-x"}));
    // The start itself succeeded although the downloaded path held the script by then. The path
    // and bytes recorded show that a private copy with the checked contents was run.
    ASSERT_EQ(recorder.Count(), 1u);
    EXPECT_EQ(recorder.started[0].args, std::vector<std::wstring> {L"-x"});
    EXPECT_TRUE(recorder.started[0].bytes == checked) << "the started file holds other bytes";
    EXPECT_NE(recorder.started[0].path, Program());
    // The private copy is gone once the program has started.
    EXPECT_FALSE(std::filesystem::exists(vl::WideToUtf8(recorder.started[0].path)));
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(entry.path().filename().string().rfind(".run-", 0), std::string::npos) << entry.path();

    // A file that fails is deleted with its manifest, and nothing starts.
    recorder.onStart = nullptr;
    // Also overwrites the script left by the swap above. The manifest is valid but names the
    // updater role, so asking for an installer must fail.
    updtest::PlaceSigned(updtest::FakeUpdater(), program, "updater");
    EXPECT_FALSE(update::StartSignedProgram(Program(), update::eProgramRole::Installer, {}));
    // Still the one start from the first half.
    EXPECT_EQ(recorder.Count(), 1u);
    EXPECT_FALSE(std::filesystem::exists(program));
    EXPECT_FALSE(std::filesystem::exists(program.string() + ".manifest"));
}

TEST(UpdateVersions, DottedNumbersCompareByValue)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int order;
    };
    // Parts compare as numbers, so 1.2.10 is above 1.2.9, and absent parts count as zero, so 1.0
    // equals 1.0.0. An empty text, an empty part, a letter or a number that is too large makes the
    // whole version rank below even a small valid one.
    const Case cases[] = {
        {L"1.0.1", L"1.0.0", 1},
        {L"1.2.10", L"1.2.9", 1},
        {L"1.0", L"1.0.0", 0},
        {L"2", L"10", -1},
        {L"1.0.0", L"1.0.0.1", -1},
        {L"", L"0.1", -1},
        {L"1..2", L"0.1", -1},
        {L"1.0a", L"0.1", -1},
        {L"99999999999.0", L"1.0", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update::CompareVersions(c.a, c.b), c.order) << vl::WideToUtf8(c.a) << " " << vl::WideToUtf8(c.b);
        // The swapped call must give the opposite sign, which also tests the malformed versions as
        // the second argument.
        EXPECT_EQ(update::CompareVersions(c.b, c.a), -c.order) << vl::WideToUtf8(c.a) << " " << vl::WideToUtf8(c.b);
    }
}

TEST(InstalledPrograms, TheUsersOwnOrRootsAndWritableByNobodyElse)
{
    const auto dir = updtest::ScratchFolder();
    const auto program = dir / "tool";
    WriteFile(program, "x");
    const std::wstring path = vl::Utf8ToWide(program.string());
    std::wstring why;
    ::chmod(program.c_str(), 0755);
    EXPECT_TRUE(update::IsTrustedInstalledProgram(path, why));
    ::chmod(program.c_str(), 0775);
    // 0775 opens the file to its group and 0757 further down to everyone else; either write bit
    // alone is enough for a refusal.
    EXPECT_FALSE(update::IsTrustedInstalledProgram(path, why));
    ::chmod(program.c_str(), 0757);
    EXPECT_FALSE(update::IsTrustedInstalledProgram(path, why));
    EXPECT_FALSE(update::IsTrustedInstalledProgram(L"/nonexistent/tool", why));
    // A program installed for the whole system.
    struct stat shell {};
    // Checked only where /bin/sh belongs to root and neither group nor others may write to it
    // (mask 022). stat follows links, so on systems where it is a link the target is what counts.
    if (::stat("/bin/sh", &shell) == 0 && shell.st_uid == 0 && !(shell.st_mode & 022))
        EXPECT_TRUE(update::IsTrustedInstalledProgram(L"/bin/sh", why)) << vl::WideToUtf8(why);
    std::filesystem::remove_all(dir);
}

TEST(UpdateFolder, TheProgramFolderWhenWritableElseThePerUserFolder)
{
    const auto dir = updtest::ScratchFolder();
    // A writable program folder is returned as it is, apart from the trailing slash.
    EXPECT_EQ(update::ChooseUpdateFolder(vl::Utf8ToWide(dir.string() + "/")), vl::Utf8ToWide(dir.string()));
    const auto data = updtest::ScratchFolder();
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv. After that, `old` only tells
    // whether the variable was set at all, so that it is either restored or removed.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    if (::access(locked.c_str(), W_OK) != 0) { // root may write anywhere
        // The fallback is a "velmor" folder below XDG_DATA_HOME, which points into a scratch
        // folder here to keep the user's real data out of the test.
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
    // The link in /proc gives the path of the running test program, and only for that path is the
    // compiled-in version returned. For another program such as /bin/sh the answer is empty, not a
    // guess.
    EXPECT_EQ(update::CExecImageVersion(vl::Utf8ToWide(std::filesystem::read_symlink("/proc/self/exe").string()), L"080403A8").GetFileVersion(),
        L"1.0.0");
    EXPECT_EQ(update::CExecImageVersion(L"/bin/sh", L"080403A8").GetFileVersion(), L"");
    EXPECT_EQ(update::IsWindows7OrLater(), 1);
}

} // namespace
