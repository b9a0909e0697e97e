// velmor on an X display against the access double (demo account) and the web double (the
// portal's code pages): the answer-phone field pressed by the real pointer opens the seat menu,
// which stays up over the release; "新增话机" opens the add wizard, whose code step asks the web
// double for a code and checks it, the access double records the seat phone added and the field
// shows it. The screens of the menu, the code step and the field afterwards are kept beside the
// build (seat_phone_menu.png, seat_phone_code_step.png, seat_phone_added.png).
#include "program_screen.h"

#include "common/web_double_client.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>

#include <sstream>

namespace {

using namespace programtest;
namespace xt = vl::mfc::xtest;

const char kLoggedIn[] = "登录成功，主界面切换到登录后的布局。";

// How many pixels of the area differ between two screens.
int Differing(const QImage& a, const QImage& b, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

void Type(const std::string& digits)
{
    for (char c : digits) {
        xt::Key(XK_0 + (c - '0'), true);
        xt::Key(XK_0 + (c - '0'), false);
        SleepMs(30);
    }
}

// The program is readied with the web double as its portal, where the code pages are.
class SeatPhoneEndToEnd : public ProgramOnX {
protected:
    void SetUp() override
    {
        ProgramOnX::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Prepare(true, {"--portal", "127.0.0.1:" + std::to_string(web.Port())});
    }

    vltest::WebDouble web;
};

TEST_F(SeatPhoneEndToEnd, TheFieldsMenuAddsAPhoneThroughTheWizard)
{
    Child& velmor = Start("velmor");
    ASSERT_TRUE(WaitForLog(kLoggedIn, 1, 120000)) << ReadAll(velmor.out.string() + ".err");
    ASSERT_TRUE(WaitForLog("主界面：张伟", 1, 30000)) << Log();
    SleepMs(1500);
    const QImage before = Screen();
    const QRect window = Shown(before);
    ASSERT_FALSE(window.isEmpty());

    // The answer-phone field: its number right of the green mark, under the name.
    const QPoint field(window.left() + 70, window.top() + 94);
    ClickAt(field.x(), field.y());
    SleepMs(800);
    const QImage open = Screen();
    const QRect below(window.left() + 12, field.y() + 14, 150, 60);
    EXPECT_GT(Differing(before, open, below), 500) << "the menu went with the release";
    EXPECT_TRUE(SaveShot(window, "seat_phone_menu.png"));

    // "新增话机", the menu's last row, opens the add wizard beside the main window.
    ClickAt(window.left() + 60, field.y() + 120);
    SleepMs(1500);
    // The wizard is centred on the screen: its number edit, then 下一步.
    const QPoint centre = before.rect().center();
    ClickAt(centre.x() + 21, centre.y() + 6);
    Type("13912345678");
    ClickAt(centre.x() + 108, centre.y() + 168);
    SleepMs(1000);
    // The code step: 获取确认码 asks the web double for a code.
    ClickAt(centre.x() + 98, centre.y() + 9);
    SleepMs(2000);
    // "确认码已发送，请注意查收！" over the wizard, closed by its 确定.
    ClickAt(centre.x() + 123, centre.y() + 50);
    SleepMs(500);
    ClickAt(centre.x() - 31, centre.y() + 9);
    Type("123456");
    SleepMs(800);
    const QRect wizard(centre.x() - 231, centre.y() - 186, 461, 371);
    EXPECT_TRUE(SaveShot(wizard, "seat_phone_code_step.png"));
    // 下一步 checks the code and adds the phone.
    ClickAt(centre.x() + 115, centre.y() + 165);
    SleepMs(2000);

    const auto webRequests = web.Requests();
    std::vector<std::string> pages;
    for (const auto& r : webRequests) {
        pages.push_back(r.path);
        EXPECT_NE(r.body.find("13912345678"), std::string::npos) << r.path << " " << r.body;
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"/qz-website/client/sendMessage.do",
                                               "/qz-website/client/validateMessage.do"}));
    auto added = dbl.Request(R"({"cmd":"auth_requests","command":"0x10000015","count":1,"timeout_ms":10000})");
    ASSERT_EQ(added.get<std::string>("ok", "true"), "true") << "no seat phone added at the access double";
    std::ostringstream text;
    boost::property_tree::write_json(text, added.get_child("requests").front().second);
    EXPECT_NE(text.str().find("13912345678"), std::string::npos) << text.str();

    // 完成 closes the wizard; the field now shows the new phone.
    ClickAt(centre.x() + 187, centre.y() + 165);
    SleepMs(1500);
    const QImage after = Screen();
    EXPECT_LT(Differing(before, after, QRect(wizard.left(), window.bottom() - 80, wizard.width(), 40)), 2000)
        << "the wizard is still up";
    EXPECT_GT(Differing(before, after, QRect(window.left() + 30, field.y() - 7, 90, 14)), 50)
        << "the field kept its number";
    EXPECT_TRUE(SaveShot(window, "seat_phone_added.png"));
    velmor.End();
}

} // namespace
