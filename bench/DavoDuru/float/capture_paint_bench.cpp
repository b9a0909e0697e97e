// A capture message to the floating window's first paint: a worker sends the capture program's
// WM_COPYDATA ("电话：138 0013 8000") over the window layer's private socket to a window of
// this process that hands it to the capture controller, as the main window does; the time
// runs from just before the message leaves until the floating window's first WM_PAINT while
// shown. The window is hidden again between captures. Median of 50 captures. Runs on the
// Qt platform of the environment (xcb under an X server, else offscreen).
#include <QApplication>

#include "mfc/afx.h"

#include "FloatWnd.h"
#include "GetWordController.h"
#include "mfc/ipc.h"

#include "../../../tests/common/qt_pump.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace shell;

namespace {

// Runs the GUI thread's events until `done` or the time-out.
template <class Done>
bool Pump(Done done, int timeoutMs)
{
    return vltest::PumpUntil(done, timeoutMs, 5);
}

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> g_sentAt {0};
std::atomic<int64_t> g_paintedAt {0};

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class MeasuredFloat : public CFloatWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_PAINT && IsWindowVisible() && g_sentAt.load() && !g_paintedAt.load())
            g_paintedAt = Now();
        return CFloatWnd::WindowProc(message, wParam, lParam);
    }
};

// Takes the capture program's messages as the main window does.
class Receiver : public CWnd {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COPYDATA) {
            auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
            std::wstring text(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0')
                text.pop_back();
            const bool ok = (data->dwData & 0x80000000u) == 0;
            if ((data->dwData & 0xFFFF) == 0)
                CGetWordController::GetInstance()->OnCursorCapture(text, ok);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

void BM_CaptureToFirstPaint(benchmark::State& state)
{
    static int argc = 1;
    static char arg0[] = "capture_paint_bench";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    vl::mfc::desktop::StartWindowService();

    MeasuredFloat window;
    CGetWordController* controller = CGetWordController::GetInstance();
    controller->SetFloatWindow(&window);
    window.CreateFloatWindow();
    Receiver receiver;
    receiver.CreateEx(0, AfxRegisterWndClass(0), L"capture-receiver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr);
    const HWND target = vl::mfc::desktop::RemoteWindowHandle(int(::getpid()),
        uint32_t(reinterpret_cast<uintptr_t>(receiver.GetSafeHwnd())));

    std::vector<double> samples;
    for (auto _ : state) {
        window.HideNow();
        Pump([] { return false; }, 20);
        g_paintedAt = 0;
        std::thread sender([&] {
            std::wstring text = L"电话：138 0013 8000";
            COPYDATASTRUCT cds {};
            cds.dwData = 0;
            cds.cbData = DWORD((text.size() + 1) * sizeof(wchar_t));
            cds.lpData = text.data();
            g_sentAt = Now();
            vl::mfc::desktop::RemoteSend(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        });
        const bool painted = Pump([] { return g_paintedAt.load() != 0; }, 5000);
        sender.join();
        if (!painted) {
            state.SkipWithError("the floating window did not paint");
            break;
        }
        const double seconds = double(g_paintedAt.load() - g_sentAt.load()) / 1e9;
        samples.push_back(seconds * 1000.0);
        state.SetIterationTime(seconds);
        g_sentAt = 0;
    }
    if (!samples.empty()) {
        std::sort(samples.begin(), samples.end());
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["max_ms"] = samples.back();
    }
    controller->SetFloatWindow(nullptr);
    window.DestroyFloat();
    receiver.DestroyWindow();
}
BENCHMARK(BM_CaptureToFirstPaint)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
