// The library as the engine binds it: loaded by path, its three exports found by name,
// over fake access objects; its log file and its crash dump.

#include "CallCtrl.h"
#include "fake_access.h"
#include "xrc_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using namespace xrctest;

namespace {

TEST(XrcLibrary, BindsRunsAndLogsLikeTheEngineUsesIt)
{
    setenv("VELMOR_XRC_WAIT_MS", "100", 1);
    ClassRegistration regAccess {CLSID_AccessCom, &FakeAccessCom::CreateInstance};
    ClassRegistration regXrc {CLSID_XrcProxy, &FakeXrcProxy::CreateInstance};
    RecordingSink sink;
    {
        Library lib;
        ASSERT_TRUE(lib.Ok()) << dlerror();
        ASSERT_EQ(0, lib.init());
        ICallCtrl* first = nullptr;
        ICallCtrl* second = nullptr;
        EXPECT_EQ(0, lib.get(&first));
        EXPECT_EQ(0, lib.get(&second));
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(first, second);
        FakeXrcProxy* xrcp = FakeXrcProxy::Last();
        FakeAccessCom* access = FakeAccessCom::Last();
        ASSERT_TRUE(xrcp && access);
        EXPECT_EQ(0, xrcp->packetMode);

        // An event before the sink is set reaches nobody.
        xrcp->Receive(Received(0xE107, PacketBuilder().U16(1).b));
        first->SetEventSink(&sink);

        USHORT res = 3, state = 4;
        EXPECT_EQ(6, first->IHookSeat(&res, &state)); // the shortened wait
        EXPECT_EQ(3, res);
        ASSERT_EQ(1u, xrcp->sent.size());
        EXPECT_EQ(0, xrcp->sent[0][16]);
        EXPECT_EQ(0, xrcp->sent[0][17]);

        // Events come in through the library's own sinks on both objects.
        xrcp->Receive(Received(0xE107, PacketBuilder().U16(2).b));
        access->State(12, "登录冲突");
        EXPECT_EQ((std::vector<std::string> {"EvSeatDialing|2", "EvLoginConflict"}), sink.Calls());

        EXPECT_EQ(0, lib.release());
        auto files = FilesIn(Home() / "log", "XRCProxy__001_");
        ASSERT_EQ(1u, files.size());
        std::string text = ReadAll(files[0]);
        for (const char* part : {"info                 创建AccessCom组件成功,ProcCtrl.cpp(",
                 "info                 创建XrcProxy组件成功,ProcCtrl.cpp(", "EvSeatDialing(seatstate:1)called",
                 "REQ                  ,ProcCtrl.cpp(", "05 10 60 04 00 00 00 20 02 00 FF FF 08 00 FF FF",
                 "info                 IHookSeat(),info(timeout),ProcCtrl.cpp(", "EvSeatDialing(seatstate:2)called",
                 "登录冲突,State:12", "::Log_thread(ThreadId:0x", ") exit."}) {
            EXPECT_NE(std::string::npos, text.find(part)) << part;
        }

        // Unloading destroys the call-control object: it disconnects and releases both objects.
        CComPtr<IUnknown> keep(static_cast<IXrcProxy*>(xrcp));
        lib.Unload();
        EXPECT_EQ(0u, xrcp->SinkCount());
        EXPECT_EQ(nullptr, FakeAccessCom::Last());
    }
    unsetenv("VELMOR_XRC_WAIT_MS");
}

TEST(XrcLibrary, WithoutTheAccessClientInitFails)
{
    Library lib;
    ASSERT_TRUE(lib.Ok());
    EXPECT_EQ(999, lib.init());
    ICallCtrl* ctrl = nullptr;
    EXPECT_EQ(0, lib.get(&ctrl));
    SHORT out = 0;
    EXPECT_EQ(999, ctrl->IConnectServer("127.0.0.1", 1, &out));
    EXPECT_EQ(0, lib.release());
}

// A crash after IDllInit leaves a text dump with a backtrace in the program's log folder,
// not in the current directory.
TEST(XrcLibrary, ACrashWritesItsDumpIntoTheLogFolder)
{
    fs::path elsewhere = Home() / "cwd";
    fs::create_directories(elsewhere);
    fs::remove(Home() / "log" / "ZRQ_XrcProxy.dmp");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(elsewhere.c_str()) != 0)
            _exit(2);
        Library lib;
        if (!lib.Ok())
            _exit(3);
        lib.init();
        raise(SIGSEGV);
        _exit(4);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(SIGSEGV, WTERMSIG(status));
    std::string dump = ReadAll(Home() / "log" / "ZRQ_XrcProxy.dmp");
    EXPECT_NE(std::string::npos, dump.find("Crash of ZRQ_XrcProxy"));
    EXPECT_NE(std::string::npos, dump.find("Backtrace:"));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

} // namespace
