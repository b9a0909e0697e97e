// Group mail end to end on an X display: the real velmor logged in to the access double opens
// the group-mail window from its mail button, the organisation is marked in the To column and
// OK hands the text to a recording xdg-email stand-in first on PATH. Pictures of the window
// before and after marking are kept beside the build.
#include "program_screen.h"

#include "common/mail_standin.h"

#include <cstdlib>

namespace {

using namespace programtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

// Places in the group-mail window (625 x 520, frame included) of its own layout.
// The demo book lists the organisations by name: the account's own, with a contact that
// has a mailbox, is the second row.
constexpr int kOrgRowY = 271, kToBoxX = 247;
constexpr int kOkX = 508, kOkY = 497;

using GroupMailEndToEnd = ProgramOnX;

TEST_F(GroupMailEndToEnd, MarkedOrganisationReachesTheMailClient)
{
    const fs::path standIn = Box() / "mailer";
    const fs::path record = standIn / "runs";
    vltest::WriteMailStandIn(standIn, record);
    const char* path = std::getenv("PATH");
    SetEnv("PATH=" + standIn.string() + ":" + (path ? path : "/usr/bin:/bin"));
    Prepare(true);
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    SleepMs(1500);
    const QRect main = ClientArea();
    ASSERT_FALSE(main.isEmpty());
    const QImage before = Screen();

    EXPECT_TRUE(SaveShot(before, main, "groupmail-velmor-main.png"));

    // The mail button of the bottom band (the band 64 high, the button 24 x 23 at x 71).
    ClickAt(main.left() + 71 + 12, main.bottom() - 64 + 4 + 11);
    QImage opened;
    QRect window;
    for (int i = 0; i < 300 && window.width() < 600; ++i) {
        SleepMs(100);
        opened = Screen();
        window = Changed(before, opened, main);
    }
    if (window.width() < 600) {
        std::string logs;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(ProgramFolder() / "log", ec))
            logs += e.path().string() + "\n" + (e.is_regular_file() ? ReadAll(e.path()) : "") + "\n";
        SaveClientShot(PngPath("groupmail-velmor-missing.png"));
        FAIL() << "the mail button opened no group-mail window\n" << logs << ReadAll(velmor.out.string() + ".err");
    }
    SleepMs(2000);
    opened = Screen();
    EXPECT_TRUE(SaveShot(opened, window, "groupmail-velmor-open.png"));

    // To on the organisation marks every contact of it that has a mailbox.
    ClickAt(window.left() + kToBoxX, window.top() + kOrgRowY);
    SleepMs(1500);
    EXPECT_TRUE(SaveShot(window, "groupmail-velmor-marked.png"));
    ClickAt(window.left() + kOkX, window.top() + kOkY);

    std::vector<vltest::MailRun> runs;
    for (int i = 0; i < 100 && runs.empty(); ++i) {
        SleepMs(100);
        runs = vltest::ReadMailRuns(record);
    }
    ASSERT_EQ(runs.size(), 1u) << Log();
    EXPECT_EQ(runs[0].argc, 1) << "one argument, no shell";
    // The organisation's one contact with a mailbox (the other of the book is personal).
    EXPECT_EQ(runs[0].text, "mailto:lina@velmor.example");
    EXPECT_EQ(runs[0].code, 0);
    velmor.End();
}

} // namespace
