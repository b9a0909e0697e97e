#include "registry_fixture.h"

#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace vl::reg;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class Vlregsvr : public regtest::RegistryFolderTest {
protected:
    RunResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), VLREGSVR_PATH);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string outPath = m_folder + "out.txt", errPath = m_folder + "err.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        RunResult r;
        if (rc != 0)
            return r;
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = regtest::ReadText(outPath);
        r.err = regtest::ReadText(errPath);
        return r;
    }

    static std::string Real(const char* path)
    {
        char buf[PATH_MAX];
        return ::realpath(path, buf) ? buf : path;
    }

    bool Registered() { return KeyExists(Hive::ClassesRoot, L"RegistryTest.Server\\CLSID"); }
};

TEST_F(Vlregsvr, RegistersAndUnregistersByAbsolutePath)
{
    const std::string server = Real(TEST_SERVER_PATH);
    RunResult r = Run({TEST_SERVER_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "registered " + server + "\n");
    EXPECT_TRUE(Registered());

    r = Run({"-u", TEST_SERVER_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "unregistered " + server + "\n");
    EXPECT_FALSE(Registered());

    r = Run({"-s", TEST_SERVER_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Registered());
}

struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    const char* failEnv;
    std::string errorMentions;
};

TEST_F(Vlregsvr, FailsNamingTheLibraryAndWhatWentWrong)
{
    const std::string missing = m_folder + "no-such-server.so";
    const std::string server = Real(TEST_SERVER_PATH);
    const FailureCase cases[] = {
        {"missing library", {missing}, nullptr, missing},
        {"not a library", {HivePath("HKEY_CLASSES_ROOT.reg.lock")}, nullptr, "cannot load"},
        {"no entry point", {NO_ENTRY_LIBRARY_PATH}, nullptr, "DllRegisterServer"},
        {"failed registration", {TEST_SERVER_PATH}, "1", server + " failed: 0x80004005"},
        {"one bad among good", {TEST_SERVER_PATH, missing}, nullptr, missing},
        {"no library named", {}, nullptr, "usage"},
        {"unknown option", {"-x", TEST_SERVER_PATH}, nullptr, "-x"},
    };
    regtest::WriteText(HivePath("HKEY_CLASSES_ROOT.reg.lock"), "");
    for (const auto& c : cases) {
        if (c.failEnv)
            ::setenv("REGISTRY_TEST_SERVER_FAIL", c.failEnv, 1);
        RunResult r = Run(c.args);
        ::unsetenv("REGISTRY_TEST_SERVER_FAIL");
        EXPECT_NE(r.exitCode, 0) << c.what;
        EXPECT_NE(r.err.find(c.errorMentions), std::string::npos) << c.what << ": " << r.err;
    }
    EXPECT_TRUE(Registered()) << "the good library of a mixed list is still registered";
}

} // namespace
