// velmor as a new user starts it: a fresh copy of the build's program folder (its skin only,
// no configuration) on an X display, the service unreachable. The login panel comes up
// skinned, its background the theme's login picture and its labels readable on it, without
// waiting for an upgrade answer that cannot come. The screen is kept beside the build
// (velmor-fresh-login.png).
#include "program_screen.h"

#include <QColor>

#include <regex>

namespace {

using namespace programtest;

const char kInit[] = "fun ZAvuvEvirOdo::OnInitDialog";
const char kReady[] = "对话框初始化完毕。";

// The file the theme names as the login panel's background picture, in the theme's folder.
fs::path LoginPicture(const fs::path& themeFolder)
{
    const std::string theme = ReadAll(themeFolder / "theme.xml");
    std::smatch m;
    if (!std::regex_search(theme, m, std::regex(R"(<LoginPanel[^>]*>\s*<BkgndImage>\s*([^<\s]+)\s*</BkgndImage>)")))
        return {};
    return themeFolder / m[1].str();
}

// The seconds of a log line's time stamp ("YYYY-MM-DD hh:mm:ss ..."), of the first line holding `part`.
int StampOf(const std::string& log, const std::string& part)
{
    const size_t at = log.find(part);
    if (at == std::string::npos)
        return -1;
    const size_t line = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    int h = 0, m = 0, s = 0;
    if (std::sscanf(log.c_str() + line + 11, "%d:%d:%d", &h, &m, &s) != 3)
        return -1;
    return h * 3600 + m * 60 + s;
}

bool Near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

using FreshStart = ProgramOnX;

TEST_F(FreshStart, ABareStartShowsTheSkinnedLoginPanelWithoutWaiting)
{
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kReady, 1, 90000)) << ReadAll(velmor.out.string() + ".err") << Log();
    SleepMs(1500);
    const QImage shot = Screen();
    const QRect window = Shown(shot);
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(SaveShot(shot, window, "velmor-fresh-login.png"));
    const std::string log = Log();

    // The fresh configuration selects the program's own skin, and it was read.
    EXPECT_EQ(log.find("无法读取"), std::string::npos) << log;
    const QImage picture(QString::fromStdString(LoginPicture(ProgramFolder() / "skin" / "Default").string()));
    ASSERT_FALSE(picture.isNull()) << "the theme names the login panel's picture";
    // The panel's background is the theme's picture stretched over the window: sampled down
    // its left edge, clear of the controls and of the picture's rings, each pixel is the
    // picture's at the same place (the caption band above shifts it by less than the
    // picture's gradient can show).
    for (int percent : {25, 40, 55, 70}) {
        const int y = window.top() + window.height() * percent / 100;
        const QRgb expected = picture.pixel(2 * picture.width() / window.width(), (y - window.top()) * picture.height() /
                                                                                     window.height());
        EXPECT_TRUE(Near(shot.pixel(window.left() + 2, y), expected, 12))
            << "row " << y - window.top() << ": " << std::hex << shot.pixel(window.left() + 2, y) << " not "
            << expected;
    }
    // The labels ("帐 号:", "密 码:") are readable: in their strip at the panel's left, pixels
    // stand far from the background beside them in lightness (white on the picture's blue;
    // without a skin they are white on white).
    int contrasting = 0;
    for (int y = window.top() + window.height() * 40 / 100; y <= window.top() + window.height() * 55 / 100; ++y) {
        const int background = QColor(shot.pixel(window.left() + 2, y)).lightness();
        for (int x = window.left() + 6; x <= window.left() + 50; ++x)
            contrasting += std::abs(QColor(shot.pixel(x, y)).lightness() - background) > 100;
    }
    EXPECT_GT(contrasting, 40) << "the labels cannot be read on the panel";

    // The service cannot be reached: the start did not wait for its upgrade answer.
    const bool noWait = log.find("不等待回答") != std::string::npos || log.find("不再等待") != std::string::npos ||
                        log.find("请求没有发出") != std::string::npos;
    EXPECT_TRUE(noWait) << log;
    // The main window's initialisation, where the wait would sit, takes well under its 5 s
    // (the stamps count whole seconds, so a wait of 5 s shows as 5 or more).
    const int init = StampOf(log, kInit), ready = StampOf(log, kReady);
    ASSERT_GE(init, 0);
    ASSERT_GE(ready, 0);
    EXPECT_LT((ready - init + 86400) % 86400, 5) << log;
    velmor.End();
}

} // namespace
