#include "registry_fixture.h"

#include "com/winreg.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vl::reg;
using regtest::ReadText;
using regtest::WriteText;

namespace {

class RegistryStore : public regtest::RegistryFolderTest {};

struct StringCase {
    const wchar_t* name;
    const wchar_t* value;
};

const StringCase kStrings[] = {
    {L"", L"default value"},
    {L"Plain", L"text"},
    {L"Back\\slash", L"C:\\Program Files\\Velmor\\"},
    {L"Quote\"d", L"say \"hi\""},
    {L"a=b", L"x=y"},
    {L"中文名", L"中文测试 Velmor"},
    {L"Empty", L""},
    {L"Lines", L"first\r\nsecond\nthird"},
    {L"Emoji", L"\U0001F600 beyond the basic plane"},
    {L"Trailing\\", L"\\"},
};

struct DwordCase {
    const wchar_t* name;
    DWORD value;
};

const DwordCase kDwords[] = {{L"Zero", 0}, {L"Small", 0x1a}, {L"Max", 0xFFFFFFFFu}, {L"=", 0x80000000u}};

std::vector<BYTE> AllBytes()
{
    std::vector<BYTE> b;
    for (int i = 0; i < 256; ++i)
        b.push_back(BYTE(i));
    return b;
}

void ExpectAllValues(const wchar_t* key)
{
    for (const auto& c : kStrings)
        EXPECT_EQ(GetString(Hive::LocalMachine, key, c.name), std::wstring(c.value)) << c.name;
    for (const auto& c : kDwords)
        EXPECT_EQ(GetDword(Hive::LocalMachine, key, c.name), c.value) << c.name;
    EXPECT_EQ(GetBinary(Hive::LocalMachine, key, L"Bytes"), AllBytes());
    EXPECT_EQ(GetBinary(Hive::LocalMachine, key, L"NoBytes"), std::vector<BYTE>{});
}

TEST_F(RegistryStore, ValuesSurviveTheFileWithTheirSpecialCharacters)
{
    const wchar_t* key = L"Software\\Velmor\\键\\Values";
    Batch b(Hive::LocalMachine);
    for (const auto& c : kStrings)
        b.SetString(key, c.name, c.value);
    for (const auto& c : kDwords)
        b.SetDword(key, c.name, c.value);
    b.SetBinary(key, L"Bytes", AllBytes());
    b.SetBinary(key, L"NoBytes", {});
    ASSERT_TRUE(b.Commit());

    ExpectAllValues(key);
    Reload();
    ExpectAllValues(key);
    EXPECT_FALSE(GetString(Hive::ClassesRoot, key, L"Plain")) << "hives are separate";
}

TEST_F(RegistryStore, TypedReadsRefuseOtherTypes)
{
    Batch b(Hive::CurrentUser);
    b.SetString(L"K", L"S", L"12");
    b.SetDword(L"K", L"D", 12);
    b.SetBinary(L"K", L"B", {1, 2, 3, 4});
    ASSERT_TRUE(b.Commit());
    EXPECT_FALSE(GetDword(Hive::CurrentUser, L"K", L"S"));
    EXPECT_FALSE(GetDword(Hive::CurrentUser, L"K", L"B"));
    EXPECT_FALSE(GetString(Hive::CurrentUser, L"K", L"D"));
    EXPECT_FALSE(GetBinary(Hive::CurrentUser, L"K", L"S"));
    EXPECT_FALSE(GetString(Hive::CurrentUser, L"K", L"Missing"));
    EXPECT_FALSE(GetString(Hive::CurrentUser, L"NoSuchKey", L"S"));
}

TEST_F(RegistryStore, WritesTheRegistryEditorExportFormat)
{
    Batch refused(Hive::ClassesRoot);
    refused.SetString(L"Velmor", L"Two\nLines", L"x"); // no line break can stand in a name
    EXPECT_FALSE(refused.Commit());
    EXPECT_FALSE(std::filesystem::exists(HivePath()));

    const wchar_t* clsid = L"CLSID\\{00000000-0000-0000-0000-000000000001}";
    Batch good(Hive::ClassesRoot);
    good.SetString(clsid, L"", L"Test Class");
    good.SetString(std::wstring(clsid) + L"\\InprocServer32", L"", L"/opt/velmor/libTest.so");
    good.SetString(std::wstring(clsid) + L"\\InprocServer32", L"ThreadingModel", L"Both");
    good.SetDword(L"Velmor", L"Count", 26);
    good.SetBinary(L"Velmor", L"Blob", {0x01, 0x02, 0xAB});
    good.SetString(L"Velmor", L"Path", L"C:\\dir \"q\" 中");
    good.SetString(L"Velmor", L"", L"first");
    good.SetString(L"Velmor", L"Lines", L"a\nb");
    good.SetValue(L"Velmor", L"Expand", Value{REG_EXPAND_SZ, L"%HOME%", {}});
    ASSERT_TRUE(good.Commit());

    EXPECT_EQ(ReadText(HivePath()),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID]\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000001}]\n"
              "@=\"Test Class\"\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32]\n"
              "@=\"/opt/velmor/libTest.so\"\n"
              "\"ThreadingModel\"=\"Both\"\n"
              "\n"
              "[HKEY_CLASSES_ROOT\\Velmor]\n"
              "@=\"first\"\n"
              "\"Count\"=dword:0000001a\n"
              "\"Blob\"=hex:01,02,ab\n"
              "\"Path\"=\"C:\\\\dir \\\"q\\\" \xE4\xB8\xAD\"\n"
              "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
              "\"Expand\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\n"
              "\n");
    EXPECT_FALSE(std::filesystem::exists(HivePath("HKEY_LOCAL_MACHINE.reg")));
}

TEST_F(RegistryStore, ReadsWhatRegistryEditorWrites)
{
    // CRLF line ends, a byte-order mark, a comment, long binary data continued over lines,
    // and the hex(n) forms of the other value types.
    WriteText(HivePath("HKEY_CURRENT_USER.reg"),
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; exported\r\n"
              "[HKEY_CURRENT_USER\\Software\\Mail]\r\n"
              "@=\"x\"\r\n"
              "\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
              "  16,17\r\n"
              "\"Cmd\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
              "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
              "\"Upper\"=dword:0000FFFF\r\n"
              "\r\n");
    std::vector<BYTE> blob;
    for (int i = 0; i < 0x18; ++i)
        blob.push_back(BYTE(i));
    EXPECT_EQ(GetBinary(Hive::CurrentUser, L"Software\\Mail", L"Blob"), blob);
    EXPECT_EQ(GetString(Hive::CurrentUser, L"Software\\Mail", L"Cmd"), L"%A%");
    EXPECT_EQ(GetValue(Hive::CurrentUser, L"Software\\Mail", L"Cmd")->type, REG_EXPAND_SZ);
    auto multi = GetValue(Hive::CurrentUser, L"Software\\Mail", L"Multi");
    ASSERT_TRUE(multi);
    EXPECT_EQ(multi->type, REG_MULTI_SZ);
    EXPECT_EQ(multi->text, std::wstring(L"a\0b\0\0", 5));
    auto q = GetValue(Hive::CurrentUser, L"Software\\Mail", L"Q");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->type, REG_QWORD);
    EXPECT_EQ(q->bytes, (std::vector<BYTE>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetDword(Hive::CurrentUser, L"Software\\Mail", L"Upper"), 0xFFFFu);
    EXPECT_EQ(ValueNames(Hive::CurrentUser, L"Software\\Mail"),
              (std::vector<std::wstring>{L"", L"Blob", L"Cmd", L"Multi", L"Q", L"Upper"}));

    // A write keeps every type as it was.
    Batch b(Hive::CurrentUser);
    b.SetString(L"Software\\Mail", L"New", L"n");
    ASSERT_TRUE(b.Commit());
    Reload();
    EXPECT_EQ(GetValue(Hive::CurrentUser, L"Software\\Mail", L"Multi")->text, std::wstring(L"a\0b\0\0", 5));
    EXPECT_EQ(GetValue(Hive::CurrentUser, L"Software\\Mail", L"Q")->bytes, q->bytes);
    EXPECT_EQ(GetString(Hive::CurrentUser, L"Software\\Mail", L"Cmd"), L"%A%");
    EXPECT_EQ(GetBinary(Hive::CurrentUser, L"Software\\Mail", L"Blob"), blob);
}

TEST_F(RegistryStore, KeysAndValueNamesCompareWithoutCaseAndKeepTheirSpelling)
{
    Batch b(Hive::CurrentUser);
    b.SetString(L"Software\\Velmor\\Settings", L"UserName", L"张三");
    b.SetString(L"Software\\Äpfel", L"Größe", L"groß");
    ASSERT_TRUE(b.Commit());
    Batch again(Hive::CurrentUser);
    again.SetString(L"SOFTWARE\\VELMOR\\settings", L"USERNAME", L"李四");
    again.CreateKey(L"software\\velmor\\Other");
    ASSERT_TRUE(again.Commit());

    EXPECT_EQ(GetString(Hive::CurrentUser, L"software\\VELMOR\\Settings", L"username"), L"李四");
    EXPECT_EQ(GetString(Hive::CurrentUser, L"SOFTWARE\\äPFEL", L"GRÖßE"), L"groß");
    EXPECT_TRUE(KeyExists(Hive::CurrentUser, L"\\software\\velmor\\"));
    EXPECT_EQ(SubKeys(Hive::CurrentUser, L""), std::vector<std::wstring>{L"Software"});
    EXPECT_EQ(SubKeys(Hive::CurrentUser, L"SOFTWARE"), (std::vector<std::wstring>{L"Velmor", L"Äpfel"}));
    EXPECT_EQ(SubKeys(Hive::CurrentUser, L"software\\velmor"), (std::vector<std::wstring>{L"Other", L"Settings"}));
    EXPECT_EQ(ValueNames(Hive::CurrentUser, L"software\\velmor\\settings"), std::vector<std::wstring>{L"UserName"});
}

TEST_F(RegistryStore, DeleteTreeRemovesTheKeyWithEverythingBelow)
{
    Batch b(Hive::ClassesRoot);
    b.SetString(L"A\\B\\C\\D", L"v", L"1");
    b.SetString(L"A\\B", L"v", L"2");
    b.SetString(L"A\\B2", L"v", L"3");
    b.SetString(L"A", L"keep", L"4");
    b.SetString(L"A", L"drop", L"5");
    ASSERT_TRUE(b.Commit());

    Batch del(Hive::ClassesRoot);
    del.DeleteTree(L"a\\b");
    del.DeleteValue(L"A", L"DROP");
    del.DeleteTree(L"No\\Such\\Key");
    del.DeleteValue(L"No\\Such\\Key", L"v");
    ASSERT_TRUE(del.Commit());
    Reload();
    EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"A\\B"));
    EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"A\\B\\C\\D"));
    EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"No"));
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"A\\B2", L"v"), L"3");
    EXPECT_EQ(ValueNames(Hive::ClassesRoot, L"A"), std::vector<std::wstring>{L"keep"});
    EXPECT_EQ(ReadText(HivePath()).find("[HKEY_CLASSES_ROOT\\A\\B]"), std::string::npos);
}

TEST_F(RegistryStore, StepsApplyInOrderAndABatchIsSpentByItsCommit)
{
    Batch b(Hive::ClassesRoot);
    b.SetString(L"K", L"v", L"old");
    b.DeleteTree(L"K");
    b.SetString(L"K\\Sub", L"v", L"new");
    ASSERT_TRUE(b.Commit());
    EXPECT_FALSE(GetString(Hive::ClassesRoot, L"K", L"v"));
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K\\Sub", L"v"), L"new");

    Batch other(Hive::ClassesRoot);
    other.SetString(L"K\\Sub", L"v", L"changed");
    ASSERT_TRUE(other.Commit());
    ASSERT_TRUE(b.Commit()); // nothing left to apply
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K\\Sub", L"v"), L"changed");
}

TEST_F(RegistryStore, DamagedHiveKeepsItsGoodSections)
{
    WriteText(HivePath(), "Windows Registry Editor Version 5.00\n"
                          "\n"
                          "\"Orphan\"=\"before any key\"\n"
                          "[HKEY_CLASSES_ROOT\\Good1]\n"
                          "@=\"one\"\n"
                          "\"Broken=\"no closing quote\n"
                          "\"N\"=dword:zz\n"
                          "\"Long\"=dword:123456789\n"
                          "\"X\"=hex:1,2\n"
                          "\"Esc\"=\"bad \\q escape\"\n"
                          "\"Odd\"=hex(1):41\n"
                          "\"Deleted\"=-\n"
                          "garbage line\n"
                          "\"Kept\"=\"yes\"\n"
                          "[HKEY_LOCAL_MACHINE\\Wrong]\n"
                          "\"InWrong\"=\"x\"\n"
                          "[HKEY_CLASSES_ROOT\\Unclosed\n"
                          "\"AfterUnclosed\"=\"y\"\n"
                          "[-HKEY_CLASSES_ROOT\\Removal]\n"
                          "[HKEY_CLASSES_ROOT\\\\Empty]\n"
                          "[HKEY_CLASSES_ROOT\\Good2]\n"
                          "\"Bad\xFF\"=\"not UTF-8\"\n"
                          "\"Ok\"=dword:00000002\n"
                          "  \"Indented\"=\"i\"  \n"
                          "\"Swallow\"=hex:01,\\\n"
                          "[HKEY_CLASSES_ROOT\\Good3]\n"
                          "\"Three\"=\"3\"\n"
                          "\"Cut\"=hex:01,02,\\\n");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"Good1", L""), L"one");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"Good1", L"Kept"), L"yes");
    EXPECT_EQ(GetDword(Hive::ClassesRoot, L"Good2", L"Ok"), 2u);
    EXPECT_EQ(ValueNames(Hive::ClassesRoot, L"Good1"), (std::vector<std::wstring>{L"", L"Kept"}));
    EXPECT_EQ(ValueNames(Hive::ClassesRoot, L"Good2"), (std::vector<std::wstring>{L"Ok", L"Indented"}));
    EXPECT_EQ(ValueNames(Hive::ClassesRoot, L"Good3"), std::vector<std::wstring>{L"Three"});
    EXPECT_EQ(SubKeys(Hive::ClassesRoot, L""), (std::vector<std::wstring>{L"Good1", L"Good2", L"Good3"}));

    // Writing to it keeps the good part and the damaged original beside it.
    std::string original = ReadText(HivePath());
    Batch b(Hive::ClassesRoot);
    b.SetString(L"Good4", L"", L"four");
    ASSERT_TRUE(b.Commit());
    EXPECT_EQ(ReadText(HivePath() + ".bad"), original);
    Reload();
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"Good1", L""), L"one");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"Good4", L""), L"four");
}

TEST_F(RegistryStore, ArbitraryBytesAreReadWithoutHarm)
{
    const std::string cases[] = {
        "",
        "Windows Registry Editor Version 5.00\n",
        "not a registry file at all",
        std::string("\0\0\0[\0]\n@=\"\n\\", 12),
        "[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex(ffffffffff):00\n\"w\"=hex():00\n\"x\"=hex(1\n\"y\"=\"\\\n@=dword:\n",
        "[HKEY_CLASSES_ROOT]\n@=\"root default\"\n[HKEY_CLASSES_ROOT\\]\n",
    };
    unsigned seed = 12345;
    std::string noise;
    for (int i = 0; i < 8192; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += "[]\\\"=@,:hx0a\n\xE4\xB8\r"[(seed >> 16) % 17];
    }
    for (const auto& text : cases) {
        WriteText(HivePath(), text);
        (void)GetString(Hive::ClassesRoot, L"A", L"v");
        (void)SubKeys(Hive::ClassesRoot, L"");
    }
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"", L""), L"root default");
    WriteText(HivePath(), noise);
    (void)SubKeys(Hive::ClassesRoot, L"");
    Batch b(Hive::ClassesRoot);
    b.SetDword(L"After", L"n", 1);
    EXPECT_TRUE(b.Commit());
    EXPECT_EQ(GetDword(Hive::ClassesRoot, L"After", L"n"), 1u);
}

TEST_F(RegistryStore, SeesAReplacementMadeByAnotherWriter)
{
    // The first file is old enough to be cached; its replacement has the same size and time
    // stamp, as a quick second write on a coarse clock would.
    auto write = [&](const char* value) {
        std::string tmp = HivePath() + ".other";
        WriteText(tmp, std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\K]\n@=\"") + value +
                           "\"\n\n");
        timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tmp.c_str(), times, 0), 0);
        ASSERT_EQ(::rename(tmp.c_str(), HivePath().c_str()), 0);
    };
    write("aaa");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"aaa");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"aaa");
    write("bbb");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"bbb");
    ::unlink(HivePath().c_str());
    EXPECT_FALSE(KeyExists(Hive::ClassesRoot, L"K"));
}

TEST_F(RegistryStore, CommitThatCannotWriteChangesNothing)
{
    Batch b(Hive::ClassesRoot);
    b.SetString(L"K", L"", L"kept");
    ASSERT_TRUE(b.Commit());
    // The file-size limit makes the new file's write fail halfway (for root too).
    Batch fail(Hive::ClassesRoot);
    fail.SetString(L"K", L"", L"lost");
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 16;
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool committed = fail.Commit();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, handler);
    EXPECT_FALSE(committed);
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"kept");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HivePath()).parent_path())) {
        const std::string name = entry.path().string();
        if (name.rfind(HivePath() + ".", 0) == 0)
            EXPECT_EQ(name, HivePath() + ".lock") << "the failed write left a file behind";
    }
    EXPECT_TRUE(fail.Commit()) << "a failed batch keeps its steps";
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"lost");
}

TEST_F(RegistryStore, CommitWaitsForTheLockWithinItsBound)
{
    std::string lockPath = HivePath() + ".lock";
    int holder = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(holder, LOCK_UN);
    });
    Batch b(Hive::ClassesRoot);
    b.SetString(L"K", L"", L"after the wait");
    EXPECT_TRUE(b.Commit());
    release.join();
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"after the wait");

    // A lock that is never let go: the commit gives up after its (here shortened) wait and the
    // hive stays as it was.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    ::setenv("VELMOR_REGISTRY_LOCK_WAIT_MS", "1000", 1);
    Batch stuck(Hive::ClassesRoot);
    stuck.SetString(L"K", L"", L"never");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stuck.Commit());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    ::unsetenv("VELMOR_REGISTRY_LOCK_WAIT_MS");
    EXPECT_EQ(GetString(Hive::ClassesRoot, L"K"), L"after the wait");
    ::close(holder);
}

TEST_F(RegistryStore, FolderComesFromTheEnvironmentAndIsCreated)
{
    std::string nested = m_folder + "a/b";
    ::setenv("VELMOR_REGISTRY_DIR", nested.c_str(), 1);
    EXPECT_EQ(RegistryFolder(), nested + "/");
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}

// Writers commit at the same time, each its own keys; none may be lost.
constexpr int kKeysPerWriter = 200;

bool WriteKeys(const std::string& prefix)
{
    bool ok = true;
    for (int i = 0; i < kKeysPerWriter; ++i) {
        Batch b(Hive::ClassesRoot);
        std::wstring name = std::wstring(prefix.begin(), prefix.end()) + std::to_wstring(i);
        b.SetDword(L"Concurrent\\" + name, L"n", DWORD(i));
        ok = b.Commit() && ok;
    }
    return ok;
}

void ExpectAllKeys(const std::vector<std::string>& prefixes)
{
    auto subs = SubKeys(Hive::ClassesRoot, L"Concurrent");
    EXPECT_EQ(subs.size(), prefixes.size() * kKeysPerWriter);
    for (const auto& p : prefixes)
        for (int i = 0; i < kKeysPerWriter; ++i) {
            std::wstring key = L"Concurrent\\" + std::wstring(p.begin(), p.end()) + std::to_wstring(i);
            EXPECT_EQ(GetDword(Hive::ClassesRoot, key, L"n"), DWORD(i)) << p << i;
        }
}

TEST_F(RegistryStore, TwoProcessesCommittingAtOnceLoseNothing)
{
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c;
        ::close(go[1]);
        bool ok = ::read(go[0], &c, 1) == 1 && WriteKeys("child");
        ::_exit(ok ? 0 : 1);
    }
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    EXPECT_TRUE(WriteKeys("parent"));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectAllKeys({"parent", "child"});
}

TEST_F(RegistryStore, TwoThreadsCommittingAtOnceLoseNothing)
{
    std::atomic<bool> okA{false}, okB{false};
    std::thread a([&] { okA = WriteKeys("a"); });
    std::thread b([&] { okB = WriteKeys("b"); });
    a.join();
    b.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
    ExpectAllKeys({"a", "b"});
}

} // namespace
