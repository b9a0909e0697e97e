// The capture controller: the two text filters, the modes and the pending selection against
// a recorder of the floating window, and the capture object's start, registration and end
// against the capture program's stand-in.
#include "GetWordController.h"
#include "ShellHooks.h"
#include "layer_fakes.h"

#include "com/local_server.h"
#include "win/codepage.h"
#include "win/process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace shell;

using namespace svctest;

namespace {

class FloatRecorder : public IFloatNumberWindow {
public:
    void CreateFloatWindow() override { calls.push_back(L"create"); }
    void SetNumber(const std::wstring& raw, const std::wstring& shown) override
    {
        number = shown;
        calls.push_back(L"number " + raw);
    }
    void PlaceAtPoint(int x, int y) override { calls.push_back(L"place " + std::to_wstring(x) + L"," + std::to_wstring(y)); }
    void FadeIn() override { calls.push_back(L"fadein"); }
    void FadeOut() override { calls.push_back(L"fadeout"); }
    void HideNow() override { calls.push_back(L"hide"); }
    void CloseFloat() override { calls.push_back(L"close"); }
    bool IsPinned() override { return pinned; }
    bool IsHovered() override { return false; }
    bool IsShown() override { return true; }
    std::vector<std::wstring> calls;
    std::wstring number;
    bool pinned = false;
};

class Config : public IClientConfig {
public:
    int GetCaptureMode() override { return mode; }
    int mode = 0;
};

class Prompts : public IPrompts {
public:
    int MessageBox(const std::wstring& text, UINT) override
    {
        boxes.push_back(text);
        return IDOK;
    }
    std::vector<std::wstring> boxes;
};

// The desktop with a cursor the test moves and recorders of the processes run and ended;
// the capture object itself comes from the real activation unless a failure is scripted.
class Environment : public ICaptureEnvironment {
public:
    std::vector<std::wstring> Connectors() override { return {L"-", L"(", L")", L"TEL"}; }
    std::wstring BaseFolder() override { return folder; }
    POINT CursorPos() override { return cursor; }
    HWND MainWindow() override { return main; }
    HRESULT CreateEngine(IGetWordEngine** engine) override
    {
        return failCreate ? REGDB_E_CLASSNOTREG : ICaptureEnvironment::CreateEngine(engine);
    }
    bool FileExists(const std::wstring& path) override { return fileThere && ICaptureEnvironment::FileExists(path); }
    pid_t RunProgram(const std::vector<std::wstring>& argv) override
    {
        runs.push_back(argv);
        const pid_t pid = vl::StartProcess(argv);
        if (pid > 0)
            vl::WaitProcess(pid, 10000);
        return pid;
    }
    void EndProcess(pid_t pid) override
    {
        ended.push_back(pid);
        ICaptureEnvironment::EndProcess(pid);
    }
    std::wstring folder = vl::Utf8ToWide(VELMOR_CAPTURE_FOLDER);
    POINT cursor {500, 400};
    HWND main = nullptr;
    bool failCreate = false;
    bool fileThere = true;
    std::vector<std::vector<std::wstring>> runs;
    std::vector<pid_t> ended;
};

class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() : m_guard(Hooks())
    {
        controller->ResetForTest();
        controller->SetEnvironment(&env);
        controller->SetFloatWindow(&window);
    }
    ~CaptureTest() override
    {
        controller->ResetForTest();
        controller->SetEnvironment(nullptr);
        controller->SetFloatWindow(nullptr);
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.config = &config;
        h.prompts = &prompts;
        h.log = &log;
        return h;
    }
    Config config;
    Prompts prompts;
    RecordingLog log;
    HooksGuard m_guard;
    Environment env;
    FloatRecorder window;
    CGetWordController* controller = CGetWordController::GetInstance();
};

} // namespace

TEST_F(CaptureTest, CursorTextsKeepDigitsAndTheMarkedSigns)
{
    struct Case {
        std::wstring text, kept;
    };
    const Case cases[] = {
        {L"Tel: 12 34-5", L"12345"},
        {L"电话：138 0013 8000", L"13800138000"},
        {L"(0755) 2600.0001", L"075526000001"},
        // A leading "+" and any "?", "{", "}" or "," stay in place.
        {L"+86 138?{1},2", L"+86138?{1},2"},
        {L"ab1", L"1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CGetWordController::KeepNumberCharacters(c.text), c.kept) << vl::WideToUtf8(c.text);
}

TEST_F(CaptureTest, CursorCapturesShowNumbersAndFadeOutShortOnes)
{
    controller->OnCursorCapture(L"Tel: 12 34-5", true);
    EXPECT_EQ(window.calls, (std::vector<std::wstring> {L"number 12345", L"place 500,400", L"fadein"}));
    for (const wchar_t* text : {L"ab1", L"1-2"}) {
        window.calls.clear();
        controller->OnCursorCapture(text, true);
        EXPECT_EQ(window.calls, std::vector<std::wstring> {L"fadeout"}) << vl::WideToUtf8(text);
    }
    // A failure never shows a message; a pinned window stays.
    window.calls.clear();
    window.pinned = true;
    controller->OnCursorCapture(L"", false);
    controller->OnCursorCapture(L"x", true);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_TRUE(prompts.boxes.empty());
}

TEST_F(CaptureTest, SelectionsAreCleanedOfConnectorsAndSpacesOnly)
{
    struct Case {
        std::wstring text;
        bool number;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"138-0013 8000", true, L"13800138000"},
        {L"tel (0755) 2600", true, L"07552600"},   // connectors compared without case
        {L"138.0013.8000", false, L""},            // a dot is no connector
        {L"call 138", false, L""},                 // letters left: not a number
        {L"12", false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vl::WideToUtf8(c.text));
        window.calls.clear();
        controller->OnHighlightCapture(c.text, true);
        if (c.number) {
            EXPECT_EQ(window.number, c.shown);
            EXPECT_EQ(window.calls.back(), L"fadein");
            EXPECT_TRUE(controller->IsSelectionPending());
        } else {
            EXPECT_EQ(window.calls, std::vector<std::wstring> {L"fadeout"});
            EXPECT_FALSE(controller->IsSelectionPending());
        }
    }
}

TEST_F(CaptureTest, CursorCapturesNearASelectionLeaveItsNumber)
{
    controller->OnHighlightCapture(L"13800138000", true);
    EXPECT_EQ(controller->PendingArea(), CRect(420, 385, 580, 415));
    struct Case {
        POINT at;
        bool replaced;
    };
    // Within 80 pixels left or right and 15 up or down nothing changes; beyond it does.
    const Case cases[] = {{{421, 386}, false}, {{579, 414}, false}, {{500, 416}, true}};
    for (const Case& c : cases) {
        controller->OnHighlightCapture(L"13800138000", true);
        window.calls.clear();
        env.cursor = c.at;
        controller->OnCursorCapture(L"22334455", true);
        EXPECT_EQ(!window.calls.empty(), c.replaced) << c.at.x << "," << c.at.y;
        env.cursor = {500, 400};
    }
}

TEST_F(CaptureTest, ModesDecideWhichCapturesShowTheWindow)
{
    // Selection only: cursor captures hide the window and are not examined.
    config.mode = 3;
    controller->OnCursorCapture(L"13800138000", true);
    EXPECT_EQ(window.calls, std::vector<std::wstring> {L"hide"});
    window.calls.clear();
    controller->OnHighlightCapture(L"13800138000", true);
    EXPECT_EQ(window.calls.back(), L"fadein");
    // Smart only: a selection hides the window and never fades it in.
    config.mode = 2;
    window.calls.clear();
    controller->OnHighlightCapture(L"13800138000", true);
    EXPECT_EQ(window.calls.front(), L"hide");
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), L"fadein"), 0);
    // Mode 1 takes selections without fading in.
    config.mode = 1;
    window.calls.clear();
    controller->OnHighlightCapture(L"13800138000", true);
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), L"fadein"), 0);
}

TEST_F(CaptureTest, AMissingCaptureProgramIsReportedAtEverySwitchOn)
{
    env.failCreate = true;
    env.fileThere = false;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(controller->StartCapture(), 1);
    EXPECT_EQ(prompts.boxes, (std::vector<std::wstring>(2, L"屏幕取号组件启动失败,组件没有注册或者不存在！")));
    EXPECT_TRUE(env.runs.empty());
    EXPECT_FALSE(controller->IsEngineReady());
}

TEST_F(CaptureTest, TheCaptureProgramRegistersStartsAndEndsByItsOwnPid)
{
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), L"capture-test", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    env.main = main.GetSafeHwnd();
    const std::string logPath = std::string(VELMOR_CAPTURE_FOLDER) + "/capture-" + std::to_string(getpid()) + ".log";
    std::remove(logPath.c_str());
    setenv("VELMOR_CAPTURE_LOG", logPath.c_str(), 1);
    vl::com::SetLocalServerStartTimeout(10000);

    // Not registered yet, the program is there: it is run once to register itself.
    controller->StartCapture();
    ASSERT_EQ(env.runs.size(), 1u);
    EXPECT_EQ(env.runs[0], (std::vector<std::wstring> {env.folder + L"/VLPlatform", L"/regserver"}));
    EXPECT_EQ(prompts.boxes, std::vector<std::wstring> {L"开启屏幕取号失败，请尝试重新开启该功能！"});
    EXPECT_FALSE(controller->IsEngineReady());

    // The next switch-on starts the program for the object and configures it.
    controller->StartCapture();
    EXPECT_TRUE(controller->IsEngineReady());
    EXPECT_EQ(env.runs.size(), 1u);
    controller->StopCapture();
    EXPECT_EQ(window.calls.back(), L"close");

    // A capture program that died is logged and forgotten: the next switch-on starts another.
    const pid_t first = controller->EnginePid();
    ASSERT_GT(first, 0);
    vl::TerminateProcess(first);
    vl::WaitProcess(first, 5000);
    EXPECT_NO_THROW(controller->StartCapture());
    EXPECT_FALSE(controller->IsEngineReady());
    EXPECT_TRUE(log.Has(L"屏幕取号组件调用失败：0x80010108"));
    controller->StartCapture();
    EXPECT_TRUE(controller->IsEngineReady());
    EXPECT_NE(controller->EnginePid(), first);

    // At exit only the pid this run started is ended.
    controller->DisableCapture();
    const pid_t second = controller->EnginePid();
    controller->KillCaptureProcess();
    // The dead first program's pid (its end after the failed call finds it already gone)
    // and the running one.
    ASSERT_EQ(env.ended, (std::vector<pid_t> {first, second}));
    EXPECT_FALSE(vl::IsProcessAlive(second));
    controller->KillCaptureProcess();
    EXPECT_EQ(env.ended.size(), 2u);

    std::ifstream in(logPath);
    std::stringstream seen;
    seen << in.rdbuf();
    const std::string started = "serving\nInitGetWord " + std::to_string(getpid()) + "\nSetCaptureMode 3\nEnableCaption 1\n";
    EXPECT_EQ(seen.str(), "regserver\n" + started + "EnableCaption 0\n" + started + "EnableCaption 0\n");
    unsetenv("VELMOR_CAPTURE_LOG");
    main.DestroyWindow();
}
