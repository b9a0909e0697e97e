// What the end-to-end runs of the real program on an X display share: pictures of the screen
// and the parts that changed, the pointer moved and clicked through XTest, the folder the
// pictures are kept in, and a fixture that readies a sandbox for the program against the
// access double's demo scenario.
#pragma once

#include "program_sandbox.h"

#include "common/double_control.h"
#include "common/xtest.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace programtest {

inline void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

inline QImage Screen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// The box around the pixels that differ between two pictures of the screen, leaving out
// those inside `ignore`; empty when none differ.
inline QRect Changed(const QImage& before, const QImage& after, const QRect& ignore = {})
{
    int left = after.width(), top = after.height(), right = -1, bottom = -1;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) {
            if (ignore.contains(x, y) || before.pixel(x, y) == after.pixel(x, y))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The box around what is not black (the root window); empty when nothing shows.
inline QRect Shown(const QImage& shot)
{
    QImage black(shot.size(), QImage::Format_RGB32);
    black.fill(Qt::black);
    return Changed(black, shot);
}

// Where the client shows on the screen now.
inline QRect ClientArea()
{
    return Shown(Screen());
}

// The screen cut to what the client shows.
inline bool SaveClientShot(const std::string& path)
{
    const QImage shot = Screen();
    const QRect shown = Shown(shot);
    return !shown.isEmpty() && shot.copy(shown).save(QString::fromStdString(path), "PNG");
}

// Waits until the pixel at (x, y) has `colour`.
inline bool WaitForColour(int x, int y, QRgb colour, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        const QImage shot = Screen();
        if (shot.valid(x, y) && (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
            return true;
        SleepMs(100);
    }
    return false;
}

// Waits until something inside `within` differs from `before` and has stopped changing for a
// moment (a menu or window still painting is not taken half drawn); returns the box of what
// changed there, empty when nothing did within `ms`.
inline QRect WaitForChange(const QImage& before, const QRect& within, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    const auto changedWithin = [&](const QImage& shot) {
        QRect box;
        const QRect area = within.intersected(shot.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (before.pixel(x, y) != shot.pixel(x, y))
                    box |= QRect(x, y, 1, 1);
        return box;
    };
    QImage last;
    while (std::chrono::steady_clock::now() < end) {
        const QImage shot = Screen();
        if (!changedWithin(shot).isEmpty() && shot == last)
            return changedWithin(shot);
        last = shot;
        SleepMs(150);
    }
    return QRect();
}

inline void MoveTo(int x, int y, int settleMs = 300)
{
    vl::mfc::xtest::MoveTo(x, y);
    SleepMs(settleMs);
}

inline void ClickAt(int x, int y)
{
    MoveTo(x, y, 150);
    vl::mfc::xtest::Button(1, true);
    SleepMs(80);
    vl::mfc::xtest::Button(1, false);
}

using vl::mfc::xtest::PngPath;

// The part `area` of a picture of the screen, kept as `name` in the pictures' folder.
inline bool SaveShot(const QImage& shot, const QRect& area, const std::string& name)
{
    return shot.copy(area).save(QString::fromStdString(PngPath(name)), "PNG");
}

inline bool SaveShot(const QRect& area, const std::string& name)
{
    return SaveShot(Screen(), area, name);
}

inline std::string DemoScenario()
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    return ReadAll(fs::path(src ? src : ".") / "testing" / "scenarios" / "demo.json");
}

// A run of the real program on the X display against the access double's demo scenario:
// skipped without a display or XTest; the program folder gets the project's skin, and the
// X and D-Bus libraries' own allocations are left out of the leak report.
class ProgramOnX : public ::testing::Test, public ProgramSandbox {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        if (!vl::mfc::xtest::Unavailable().empty())
            GTEST_SKIP() << vl::mfc::xtest::Unavailable();
        SetEnv("QT_QPA_PLATFORM=xcb");
        const std::string copied = CopyBuildSkin();
        ASSERT_TRUE(copied.empty()) << copied;
        const fs::path suppressions = ProgramFolder() / "lsan-xcb.supp";
        std::ofstream(suppressions) << "leak:libdbus-1.so\nleak:libQt6DBus.so\nleak:libfontconfig.so\n"
                                       "leak:libQt6XcbQpa.so\n";
        SetEnv("LSAN_OPTIONS=suppressions=" + suppressions.string());
    }
    // Readies the program folder as scripts/demo does, for the demo account.
    void Prepare(bool autoLogin = true, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = {dbl.Bind(), std::to_string(dbl.Port("LOCATOR")), "--account", "zhangwei",
                                         "--password", "vm123456", "--user-id", "10086001"};
        if (autoLogin)
            args.push_back("--auto-login");
        args.insert(args.end(), more.begin(), more.end());
        Child& prepare = Start("velmor-prepare", args);
        ASSERT_EQ(prepare.Wait(60000), 0) << ReadAll(prepare.out.string() + ".err");
    }

    gltest::AccessDouble dbl {DemoScenario(), "127.0.0.2"};
};

} // namespace programtest
