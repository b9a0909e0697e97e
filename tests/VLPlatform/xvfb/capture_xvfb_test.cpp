// The word-capture program with the real plug-in on an X display, with a session bus and
// the accessibility bus: a program with accessibility on shows a number under the pointer
// and highlights another; the captures reach a window of this process through the window
// layer's private socket. Every piece this needs is checked first: a missing one fails the
// test with the reason.
#include "mfc/afx.h"

#include "VLPlatform_i.h"

#include "com/local_server.h"
#include "common/capture_session.h"
#include "common/xtest.h"
#include "win/codepage.h"
#include "win/process.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The xcb platform and the buses leave their caches to the end of the process.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\nleak:libQt6XcbQpa.so\nleak:libQt6Gui.so\n";
}

namespace {

struct Capture {
    DWORD code;
    std::wstring text;
};

// A window of this process that keeps what arrives as WM_COPYDATA.
class SpyWindow : public CWnd {
public:
    std::vector<Capture> captures;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::wstring text;
            if (data && data->lpData && data->cbData >= sizeof(wchar_t))
                text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t) - 1);
            captures.push_back({DWORD(data ? data->dwData : 0), text});
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Runs the event loop until `done` or the time-out.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class CaptureXvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = vltest::CaptureMissing();
        ASSERT_TRUE(missing.empty()) << "the real capture test cannot run: " << missing;
        const std::string folder = std::getenv("VELMOR_HOME") ? std::getenv("VELMOR_HOME") : "/tmp/";
        pointFile = folder + "number-window.point";
        selectFile = folder + "number-window.select";
        std::remove(pointFile.c_str());
        std::remove(selectFile.c_str());
        const pid_t reg = vl::StartProcess({vl::Utf8ToWide(VLPLATFORM_PROGRAM), L"/regserver"});
        int code = -1;
        ASSERT_EQ(vl::WaitProcess(reg, 30000, &code), WAIT_OBJECT_0);
        ASSERT_EQ(code, 0);
        RegisterGetWordEngineProxy();
    }
    void TearDown() override
    {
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
        if (spy.GetSafeHwnd())
            spy.DestroyWindow();
    }

    // The number window's point of a digit, once it is shown; with its accessibility forced
    // on, or left to the session's switch.
    bool StartNumberWindow(int* x, int* y, bool accessibilityForced = true)
    {
        if (accessibilityForced)
            setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
        setenv("VELMOR_POINT_FILE", pointFile.c_str(), 1);
        setenv("VELMOR_SELECT_FILE", selectFile.c_str(), 1);
        numberWindow = vl::StartProcess({vl::Utf8ToWide(NUMBER_WINDOW_PROGRAM)});
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        if (numberWindow <= 0)
            return false;
        return PumpUntil(
            [&] {
                std::ifstream in(pointFile);
                return bool(in >> *x >> *y);
            },
            20000);
    }

    // The capture server for the spy window, both kinds on.
    void StartCapture()
    {
        ASSERT_EQ(CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
                      reinterpret_cast<void**>(&engine)),
            S_OK);
        ULONG status = 9;
        ASSERT_EQ(
            engine->InitGetWord(UINT(reinterpret_cast<uintptr_t>(spy.GetSafeHwnd())), ULONG(::getpid()), &status),
            S_OK);
        ASSERT_EQ(status, 0u) << "the capture plug-in did not load";
        ASSERT_EQ(engine->SetCaptureMode(eGetWordMode_Both), S_OK);
        ASSERT_EQ(engine->EnableCaption(VARIANT_TRUE), S_OK);
    }

    // The first capture after `from` that `match` accepts.
    const Capture* WaitFor(size_t from, const std::function<bool(const Capture&)>& match, int timeoutMs)
    {
        const Capture* found = nullptr;
        PumpUntil(
            [&] {
                for (size_t i = from; i < spy.captures.size(); ++i)
                    if (match(spy.captures[i]))
                        return bool(found = &spy.captures[i]);
                return false;
            },
            timeoutMs);
        return found;
    }

    std::string pointFile, selectFile;
    pid_t numberWindow = -1;
    SpyWindow spy;
    IGetWordEngine* engine = nullptr;
};

TEST_F(CaptureXvfbTest, NumbersUnderThePointerAndHighlightedReachTheClientWindow)
{
    ASSERT_TRUE(spy.CreateEx(0, AfxRegisterWndClass(0), L"capture-spy", WS_POPUP | WS_VISIBLE, 700, 500, 200, 120,
        nullptr, nullptr));
    int x = 0, y = 0;
    ASSERT_TRUE(StartNumberWindow(&x, &y)) << "the number window did not show";
    StartCapture();
    if (HasFatalFailure())
        return;

    // The pointer rests on a digit of the number (coming from elsewhere: a rest on the same
    // spot captures once).
    size_t from = spy.captures.size();
    vl::mfc::xtest::MoveTo(x + 200, y + 300);
    PumpUntil([] { return false; }, 600);
    vl::mfc::xtest::MoveTo(x, y);
    const Capture* cursor = WaitFor(from, [](const Capture& c) { return c.code == 0; }, 20000);
    ASSERT_NE(cursor, nullptr) << "no cursor capture arrived; last of " << spy.captures.size() << " captures: 0x"
                               << std::hex << (spy.captures.empty() ? 0 : spy.captures.back().code);
    EXPECT_EQ(cursor->text, L"13800138000");

    // The other program highlights an international number.
    from = spy.captures.size();
    std::ofstream(selectFile) << "select\n";
    const Capture* highlight = WaitFor(from, [](const Capture& c) { return (c.code & 0xFFFF) == 2; }, 20000);
    ASSERT_NE(highlight, nullptr) << "no highlight capture arrived";
    EXPECT_EQ(highlight->code, DWORD(eCapture_HighlightNumber));
    EXPECT_EQ(highlight->text, L"+86 138 0013 8000");

    // Inside this process's own windows both kinds are refused.
    from = spy.captures.size();
    vl::mfc::xtest::MoveTo(760, 540);
    const Capture* own = WaitFor(from, [](const Capture& c) { return (c.code & 0xFFFF) == 0; }, 20000);
    ASSERT_NE(own, nullptr) << "no capture arrived over the client's own window";
    EXPECT_EQ(own->code, DWORD(eCapture_CursorInClient));
    EXPECT_EQ(own->text, L"处于主程序界面中光标取词失败!");

    from = spy.captures.size();
    QGuiApplication::clipboard()->setText("13800138000", QClipboard::Selection);
    const Capture* ownHighlight = WaitFor(from, [](const Capture& c) { return (c.code & 0xFFFF) == 2; }, 20000);
    ASSERT_NE(ownHighlight, nullptr) << "no capture arrived for a highlight of the client's own";
    EXPECT_EQ(ownHighlight->code, DWORD(eCapture_HighlightInClient));
}

// The session's accessibility switch (org.a11y.Status IsEnabled); -1 when it cannot be read.
int SessionAccessibility()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return -1;
    return reply.arguments().front().value<QDBusVariant>().variant().toBool() ? 1 : 0;
}

// A program that exposes its text only when the session's accessibility is on as it starts
// (Qt reads the switch then): capture turns the switch on, the program started afterwards
// gives the number under the pointer, and the switch goes back off when capture ends.
TEST_F(CaptureXvfbTest, CaptureTurnsTheSessionsAccessibilityOnAndBackOff)
{
    ASSERT_EQ(SessionAccessibility(), 0) << "the session's accessibility should start off";
    ASSERT_TRUE(spy.CreateEx(0, AfxRegisterWndClass(0), L"capture-spy", WS_POPUP | WS_VISIBLE, 700, 500, 200, 120,
        nullptr, nullptr));
    ASSERT_EQ(CoCreateInstance(CLSID_GetWordEngine, nullptr, CLSCTX_LOCAL_SERVER, __uuidof(IGetWordEngine),
                  reinterpret_cast<void**>(&engine)),
        S_OK);
    ULONG status = 9;
    ASSERT_EQ(engine->InitGetWord(UINT(reinterpret_cast<uintptr_t>(spy.GetSafeHwnd())), ULONG(::getpid()), &status),
        S_OK);
    ASSERT_EQ(status, 0u) << "the capture plug-in did not load";
    ASSERT_EQ(engine->SetCaptureMode(eGetWordMode_Cursor), S_OK);
    ASSERT_EQ(engine->EnableCaption(VARIANT_TRUE), S_OK);
    ASSERT_TRUE(PumpUntil([] { return SessionAccessibility() == 1; }, 20000)) << "capture left accessibility off";

    int x = 0, y = 0;
    ASSERT_TRUE(StartNumberWindow(&x, &y, false)) << "the number window did not show";
    const Capture* cursor = nullptr;
    for (int attempt = 0; attempt < 5 && !cursor; ++attempt) {
        const size_t from = spy.captures.size();
        vl::mfc::xtest::MoveTo(x + 200, y + 300);
        PumpUntil([] { return false; }, 400);
        vl::mfc::xtest::MoveTo(x, y);
        cursor = WaitFor(from, [](const Capture& c) { return c.code == 0; }, 4000);
    }
    ASSERT_NE(cursor, nullptr) << "no cursor capture arrived from the program without forced accessibility";
    EXPECT_EQ(cursor->text, L"13800138000");

    ASSERT_EQ(engine->EnableCaption(VARIANT_FALSE), S_OK);
    EXPECT_TRUE(PumpUntil([] { return SessionAccessibility() == 0; }, 20000)) << "capture did not turn it back off";
}

TEST_F(CaptureXvfbTest, PasswordFieldsAreSkippedAndOnlyTextNearThePointerIsRead)
{
    ASSERT_TRUE(spy.CreateEx(0, AfxRegisterWndClass(0), L"capture-spy", WS_POPUP | WS_VISIBLE, 700, 500, 200, 120,
        nullptr, nullptr));
    const std::string morePoints = pointFile + ".more", reads = pointFile + ".reads";
    std::remove(morePoints.c_str());
    std::remove(reads.c_str());
    setenv("VELMOR_MORE_POINTS_FILE", morePoints.c_str(), 1);
    setenv("VELMOR_TEXT_READS_FILE", reads.c_str(), 1);
    int x = 0, y = 0;
    ASSERT_TRUE(StartNumberWindow(&x, &y)) << "the number window did not show";
    std::map<std::string, std::pair<int, int>> points;
    std::ifstream in(morePoints);
    for (std::string kind; in >> kind >> x >> y;)
        points[kind] = {x, y};
    ASSERT_EQ(points.size(), 2u);
    StartCapture();
    if (HasFatalFailure())
        return;
    std::ofstream(reads).flush();

    // A field that calls itself a password field, even one that shows its digits to
    // readers, gives nothing.
    size_t from = spy.captures.size();
    vl::mfc::xtest::MoveTo(points["password"].first + 200, points["password"].second + 300);
    PumpUntil([] { return false; }, 600);
    vl::mfc::xtest::MoveTo(points["password"].first, points["password"].second);
    const Capture* fromPassword = WaitFor(from, [](const Capture& c) { return (c.code & 0xFFFF) == 0; }, 4000);
    EXPECT_EQ(fromPassword, nullptr) << "a capture came from the password field: 0x" << std::hex
                                     << fromPassword->code << " " << vl::WideToUtf8(fromPassword->text) << " at "
                                     << std::dec << points["password"].first << "," << points["password"].second
                                     << " reads: " << std::ifstream(reads).rdbuf();

    // A number in the middle of a long line is found from the text around the pointer alone.
    from = spy.captures.size();
    vl::mfc::xtest::MoveTo(points["long"].first, points["long"].second);
    const Capture* cursor = WaitFor(from, [](const Capture& c) { return c.code == 0; }, 20000);
    ASSERT_NE(cursor, nullptr) << "no cursor capture arrived at " << points["long"].first << ","
                               << points["long"].second << "; last 0x" << std::hex
                               << (spy.captures.empty() ? 0 : spy.captures.back().code) << " "
                               << (spy.captures.empty() ? "" : vl::WideToUtf8(spy.captures.back().text));
    EXPECT_EQ(cursor->text, L"13700137000");
    std::ifstream noted(reads);
    std::string kind;
    int start = 0, end = 0, longReads = 0;
    while (noted >> kind >> start >> end) {
        EXPECT_NE(kind, "password") << "the password field's text was read";
        if (kind == "long") {
            ++longReads;
            EXPECT_LE(end - start, 129) << "read " << start << " to " << end;
        }
    }
    EXPECT_GT(longReads, 0);
    unsetenv("VELMOR_MORE_POINTS_FILE");
    unsetenv("VELMOR_TEXT_READS_FILE");
}

} // namespace

// The test runs inside a session bus of its own (the accessibility bus is started from it),
// on the run's shared Xvfb.
int main(int argc, char** argv)
{
    // The accessibility switch is kept in the desktop's settings: the test's bus keeps it in
    // memory, never in the user's.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    vltest::RerunInOwnSessionBus(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vltest::UseSharedDisplay();
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    vl::mfc::xtest::Close();
    return result;
}
