// Word capture with the real program and plug-in: a program with accessibility on shows a
// number, the pointer comes to rest on one of its digits (XTest), and the capture program
// sends the result to a window of this process over the window layer's private socket. The
// time runs from the end of the 300 ms rest (the move plus 300 ms) to the WM_COPYDATA in
// that window; the plug-in's pointer polling is inside the figure, as the user feels
// it. Median and 95th percentile of 30 rests. Runs inside a session bus of its own (the
// accessibility bus is started from it), on $DISPLAY or an Xvfb of its own.
#include <QApplication>

#include "mfc/afx.h"

#include "VLPlatform_i.h"

#include "../program_stage.h"
#include "common/bench_home.h"
#include "common/capture_session.h"
#include "com/local_server.h"
#include "common/xtest.h"
#include "win/codepage.h"
#include "win/process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Capture {
    DWORD code;
    std::wstring text;
    Clock::time_point at;
};

// A window of this process that keeps what arrives as WM_COPYDATA, with the moment.
class SpyWindow : public CWnd {
public:
    std::vector<Capture> captures;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COPYDATA) {
            const auto at = Clock::now();
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::wstring text;
            if (data && data->lpData && data->cbData >= sizeof(wchar_t))
                text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t) - 1);
            captures.push_back({DWORD(data ? data->dwData : 0), text, at});
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_RestEndToCaptureInClient(benchmark::State& state)
{
    const std::string missing = vltest::CaptureMissing();
    if (!missing.empty()) {
        state.SkipWithError(("the capture cannot run: " + missing).c_str());
        return;
    }
    const std::string folder = std::getenv("VELMOR_HOME");
    const std::string pointFile = folder + "number-window.point";
    const pid_t reg = vl::StartProcess({vl::Utf8ToWide(VLPLATFORM_PROGRAM), L"/regserver"});
    int code = -1;
    if (vl::WaitProcess(reg, 30000, &code) != WAIT_OBJECT_0 || code != 0) {
        state.SkipWithError("the capture program did not register");
        return;
    }
    RegisterGetWordEngineProxy();

    SpyWindow spy;
    spy.CreateEx(0, AfxRegisterWndClass(0), L"capture-spy", WS_POPUP | WS_VISIBLE, 700, 500, 200, 120, nullptr,
        nullptr);
    setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    setenv("VELMOR_POINT_FILE", pointFile.c_str(), 1);
    const pid_t numberWindow = vl::StartProcess({vl::Utf8ToWide(NUMBER_WINDOW_PROGRAM)});
    unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    int x = 0, y = 0;
    const bool shown = PumpUntil(
        [&] {
            std::ifstream in(pointFile);
            return bool(in >> x >> y);
        },
        20000);
    IGetWordEngine* engine = nullptr;
    ULONG status = 9;
    const bool ready = shown &&
                       CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
                           reinterpret_cast<void**>(&engine)) == S_OK &&
                       engine->InitGetWord(UINT(reinterpret_cast<uintptr_t>(spy.GetSafeHwnd())), ULONG(::getpid()),
                           &status) == S_OK &&
                       status == 0 && engine->SetCaptureMode(eGetWordMode_Cursor) == S_OK &&
                       engine->EnableCaption(VARIANT_TRUE) == S_OK;
    std::vector<double> ms;
    if (!ready)
        state.SkipWithError("the number window or the capture engine did not start");
    else
        for (auto _ : state) {
            // Away to the bare desktop and rested there, so that the next rest is a new one.
            vl::mfc::xtest::MoveTo(x + 200, y + 300);
            PumpUntil([] { return false; }, 500);
            const size_t from = spy.captures.size();
            vl::mfc::xtest::MoveTo(x, y);
            const auto restEnd = Clock::now() + std::chrono::milliseconds(300);
            const Capture* found = nullptr;
            PumpUntil(
                [&] {
                    for (size_t i = from; i < spy.captures.size(); ++i)
                        if (spy.captures[i].code == eCapture_CursorNumber)
                            return bool(found = &spy.captures[i]);
                    return false;
                },
                10000);
            if (!found || found->text != L"13800138000") {
                state.SkipWithError("no capture of the number arrived");
                break;
            }
            const double took = std::chrono::duration<double>(found->at - restEnd).count();
            state.SetIterationTime(std::max(took, 0.0));
            ms.push_back(took * 1000);
        }
    if (engine) {
        engine->EnableCaption(VARIANT_FALSE);
        engine->ReleaseGetWord();
        const pid_t server = vl::com::LocalServerProcess(engine);
        engine->Release();
        vl::TerminateProcess(server);
        vl::WaitProcess(server, 5000);
    }
    if (numberWindow > 0) {
        vl::TerminateProcess(numberWindow);
        vl::WaitProcess(numberWindow, 5000);
    }
    spy.DestroyWindow();
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.95))];
    state.counters["min_ms"] = ms.front();
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_RestEndToCaptureInClient)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    vltest::RerunInOwnSessionBus(argc, argv);
    benchstage::Child xvfb;
    std::string error;
    if (!std::getenv("DISPLAY") && !benchstage::StartXvfb(xvfb, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    const std::string home = benchhome::UseFreshHome("velmor-capture-bench");
    if (!home.empty())
        setenv("VELMOR_REGISTRY_DIR", (home + "registry").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    vl::mfc::xtest::Close();
    xvfb.End();
    return 0;
}
