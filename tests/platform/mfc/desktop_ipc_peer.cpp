// A second process of the client for the tests of messages between processes: one window
// of class "VelmorIpcPeer" titled "对方窗口" that reports on standard output what reaches
// it, and answers a posted "VelmorIpcPing" by sending WM_COPYDATA back to the window
// titled "测试窗口" of class "VelmorIpcTest". It allows "VelmorIpcPing" and "VelmorIpcQuit"
// from other processes, but not the group-mail window's "WM_DD_DRAGDROP", whose lParam
// is an address; were that one to arrive, it would say so.
#include <QApplication>

#include "mfc/afx.h"
#include "mfc/ipc.h"
#include "mfc/testkit/testkit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool g_quit = false;

std::string Hex(const void* data, size_t size)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(data)[i]);
        out += buf;
    }
    return out;
}

// Small data in hex; large data by its size and an FNV-1a hash, so the pipe never fills
// while the sender waits for the answer.
std::string Digest(const void* data, size_t size)
{
    if (size <= 64)
        return Hex(data, size);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const unsigned char*>(data)[i]) * 16777619u;
    return "len" + std::to_string(size) + ":fnv" + std::to_string(h);
}

LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    static const UINT ping = RegisterWindowMessageW(L"VelmorIpcPing");
    static const UINT quit = RegisterWindowMessageW(L"VelmorIpcQuit");
    if (msg == WM_COPYDATA) {
        auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        std::printf("copydata %llx %s %s\n", static_cast<unsigned long long>(cds->dwData),
                    cds->cbData ? Digest(cds->lpData, cds->cbData).c_str() : "-",
                    !wParam ? "none" : vl::mfc::desktop::IsRemoteWindow(reinterpret_cast<HWND>(wParam)) ? "remote" : "local");
        std::fflush(stdout);
        return LRESULT(cds->cbData) + 1;
    }
    if (msg == ping) {
        std::printf("ping %llu %lld\n", static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
        std::fflush(stdout);
        HWND test = FindWindowW(L"VelmorIpcTest", L"测试窗口");
        const wchar_t reply[] = L"回信";
        COPYDATASTRUCT cds;
        cds.dwData = 0x80010002u;
        cds.cbData = sizeof reply;
        cds.lpData = const_cast<wchar_t*>(reply);
        LRESULT r = test ? SendMessageW(test, WM_COPYDATA, WPARAM(hwnd), LPARAM(&cds)) : -1;
        std::printf("replied %lld\n", static_cast<long long>(r));
        std::fflush(stdout);
        return 0;
    }
    if (msg == quit) {
        g_quit = true;
        return 0;
    }
    if (msg == RegisterWindowMessageW(L"WM_DD_DRAGDROP")) {
        std::printf("dragdrop %llx\n", static_cast<unsigned long long>(lParam));
        std::fflush(stdout);
        return 1;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vl::mfc::desktop::AllowRemoteMessage(L"VelmorIpcPing");
    vl::mfc::desktop::AllowRemoteMessage(L"VelmorIpcQuit");
    WNDCLASSW wc {};
    wc.lpfnWndProc = PeerProc;
    wc.lpszClassName = L"VelmorIpcPeer";
    RegisterClassW(&wc);
    HWND hwnd = CreateWindowExW(0, L"VelmorIpcPeer", L"对方窗口", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    if (!hwnd)
        return 1;
    std::printf("ready %d\n", int(getpid()));
    std::fflush(stdout);
    // Ends when told, or when the test that started it has gone.
    const pid_t parent = getppid();
    for (int i = 0; i < 1200 && !g_quit && getppid() == parent; ++i)
        vl::mfc::test::PumpMessages(50);
    DestroyWindow(hwnd);
    return 0;
}
