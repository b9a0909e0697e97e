// The word-capture program as COM and the main program run it: its command line, its
// registration, and its life as a local server (one program for every object, ending 5 s
// after the last object went unless a new one came).
#include "VLPlatform_i.h"

#include "com/guid.h"
#include "com/local_server.h"
#include "com/registry.h"
#include "win/codepage.h"
#include "win/kernel.h"
#include "win/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

const std::wstring kProgram = vl::Utf8ToWide(VLPLATFORM_PROGRAM);

int RunProgram(std::vector<std::wstring> args)
{
    args.insert(args.begin(), kProgram);
    const pid_t pid = vl::StartProcess(args);
    EXPECT_GT(pid, 0);
    int code = -1;
    EXPECT_EQ(vl::WaitProcess(pid, 30000, &code), WAIT_OBJECT_0);
    return code;
}

std::wstring ClassKey()
{
    return L"CLSID\\" + vl::com::GuidToString(CLSID_GetWordEngine);
}

bool Registered()
{
    return vl::reg::KeyExists(vl::reg::Hive::ClassesRoot, ClassKey());
}

void Unregister()
{
    ASSERT_EQ(RunProgram({L"/unregserver"}), 0);
    ASSERT_FALSE(Registered());
}

TEST(VLPlatformProgram, RegistersWithAnyCaseAndUnregisters)
{
    Unregister();
    ASSERT_EQ(RunProgram({L"/RegServer"}), 0);
    using vl::reg::GetString;
    const auto hkcr = vl::reg::Hive::ClassesRoot;
    const std::wstring clsid = vl::com::GuidToString(CLSID_GetWordEngine);
    EXPECT_EQ(GetString(hkcr, ClassKey()), L"GetWordEngine Class");
    EXPECT_EQ(GetString(hkcr, ClassKey() + L"\\LocalServer32"), kProgram);
    EXPECT_TRUE(vl::reg::KeyExists(hkcr, ClassKey() + L"\\Programmable"));
    EXPECT_EQ(GetString(hkcr, ClassKey() + L"\\ProgID"), L"VLPlatform.GetWordEngine.1");
    EXPECT_EQ(GetString(hkcr, ClassKey() + L"\\VersionIndependentProgID"), L"VLPlatform.GetWordEngine");
    EXPECT_EQ(GetString(hkcr, L"VLPlatform.GetWordEngine\\CurVer"), L"VLPlatform.GetWordEngine.1");
    EXPECT_EQ(GetString(hkcr, L"VLPlatform.GetWordEngine.1\\CLSID"), clsid);
    EXPECT_EQ(GetString(hkcr, L"AppID\\{6CCC7569-C90E-4C3C-8D70-FF85996B2008}"), L"VLPlatform");
    EXPECT_EQ(GetString(hkcr, L"AppID\\VLPlatform.EXE", L"AppID"), L"{6CCC7569-C90E-4C3C-8D70-FF85996B2008}");
    EXPECT_TRUE(vl::reg::KeyExists(hkcr, L"TypeLib\\{5C7E32F2-0264-420C-8BC1-0EF0C6632C0A}"));
    CLSID byName {};
    EXPECT_EQ(CLSIDFromProgID(L"VLPlatform.GetWordEngine", &byName), S_OK);
    EXPECT_EQ(byName, CLSID_GetWordEngine);
    Unregister();
    EXPECT_FALSE(vl::reg::KeyExists(hkcr, L"VLPlatform.GetWordEngine"));
    EXPECT_FALSE(vl::reg::KeyExists(hkcr, L"AppID\\VLPlatform.EXE"));
}

TEST(VLPlatformProgram, OtherCommandLinesEndAtOnceWithoutRegistering)
{
    Unregister();
    const std::vector<std::vector<std::wstring>> lines = {
        {},
        {L""},
        {L"-regserver"},
        {L"/embedding"},
        {L"embedding"},
        {L"/regserver", L"now"},
        {L"/Embedding"},
    };
    for (const auto& line : lines) {
        EXPECT_EQ(RunProgram(line), 0) << (line.empty() ? "(none)" : vl::WideToUtf8(line[0]));
        EXPECT_FALSE(Registered());
    }
}

IGetWordEngine* Create()
{
    IGetWordEngine* engine = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
                  reinterpret_cast<void**>(&engine)),
        S_OK);
    return engine;
}

TEST(VLPlatformProgram, OneProgramServesEveryObjectAndEndsFiveSecondsAfterTheLast)
{
    ASSERT_EQ(RunProgram({L"/regserver"}), 0);
    RegisterGetWordEngineProxy();
    IGetWordEngine* first = Create();
    IGetWordEngine* second = Create();
    ASSERT_TRUE(first && second);
    const pid_t pid = vl::com::LocalServerProcess(first);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(vl::com::LocalServerProcess(second), pid);

    // The calls travel; the second object took the engine over with its own mode.
    EXPECT_EQ(first->SetCaptureMode(3), S_OK);
    short mode = -1;
    EXPECT_EQ(second->GetCaptureMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(second->SetCaptureMode(2), S_OK);
    EXPECT_EQ(second->GetCaptureMode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(second->SetCapHotkey(3, 0x51), S_OK);
    EXPECT_EQ(second->EnableCaption(VARIANT_FALSE), S_OK);
    EXPECT_EQ(second->ReleaseGetWord(), S_OK);
    first->Release();
    second->Release();

    // A new object within the five seconds keeps the program.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    ASSERT_TRUE(vl::IsProcessAlive(pid));
    IGetWordEngine* third = Create();
    ASSERT_TRUE(third);
    EXPECT_EQ(vl::com::LocalServerProcess(third), pid);
    third->Release();
    const auto released = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(4));
    EXPECT_TRUE(vl::IsProcessAlive(pid)) << "ended before five seconds without objects";
    // Then it ends (after its one-second pause), and the next object starts a new one.
    while (vl::IsProcessAlive(pid) && std::chrono::steady_clock::now() - released < std::chrono::seconds(15))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(vl::IsProcessAlive(pid));
    IGetWordEngine* fourth = Create();
    ASSERT_TRUE(fourth);
    const pid_t next = vl::com::LocalServerProcess(fourth);
    EXPECT_GT(next, 0);
    EXPECT_NE(next, pid);
    fourth->Release();
    vl::TerminateProcess(next);
    vl::WaitProcess(next, 5000);
    Unregister();
}

TEST(VLPlatformProgram, AServerOfAnotherUserIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "starting a program as another user needs root";
    vl::reg::Batch batch(vl::reg::Hive::ClassesRoot);
    batch.SetString(ClassKey() + L"\\LocalServer32", L"", vl::Utf8ToWide(OTHER_USER_SERVER));
    ASSERT_TRUE(batch.Commit());
    RegisterGetWordEngineProxy();
    vl::com::SetLocalServerStartTimeout(3000);
    IGetWordEngine* engine = reinterpret_cast<IGetWordEngine*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
                  reinterpret_cast<void**>(&engine)),
        CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(engine, nullptr);
    vl::com::SetLocalServerStartTimeout(10000);
    Unregister();
}

} // namespace
