// The call windows on a real X display: pictures of the ringing outgoing window, of two
// pop-ups stacked at the top right and of a pop-up's soft frame with and without a
// compositing manager, kept beside the build (qpui_outgoing_ringing.png,
// qpui_incoming_stacked.png, qpui_incoming_shadow_composited.png,
// qpui_incoming_shadow_plain.png) for a person to look at.
#include "qpui_fakes.h"
#include "ShadowWnd.h"

#include "VLLogClient.h"
#include "common/xtest.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>

VL_LOG_CLIENT_MODULE(20)

using namespace qpuitest;
using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

using vl::mfc::xtest::PngPath;

struct CallWindowsOnX : CallFixture {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CallFixture::SetUp();
    }
    void TearDown() override
    {
        if (!object)
            return;
        CallFixture::TearDown();
        CoUninitialize();
    }
};

TEST_F(CallWindowsOnX, RingingOutgoingWindowAndTwoStackedPopUps)
{
    Start();
    Parties callee(0, "010", "66668888", nullptr, L"钱七");
    callee.party[1].nContactType = 1;
    std::wstring department = L"销售部";
    callee.party[1].pstrDepartment = department.data();
    CSCallOutDlg* out = OpenDialled(callee);
    ASSERT_NE(nullptr, out);
    const LONG session = out->GetCall()->lSessionID;
    engine->states[0] = 2;
    State(0, 2, nullptr, 20, session);
    ASSERT_TRUE(kit::PumpUntil([&] { return out->GetStatus() == 17 && out->IsWindowVisible(); }));
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(out->GetSafeHwnd(), PngPath("qpui_outgoing_ringing.png")));
    ::PostMessage(out->GetSafeHwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return Windows() == 0; }));

    Parties first(71, "0755", "26540000", nullptr, L"孙一"), second(72, "", "13800000002");
    ASSERT_TRUE(Open(2, first));
    ASSERT_TRUE(Open(2, second));
    CSCallInDlg* lead = In(0);
    CSCallInDlg* other = In(1);
    CRect a, b;
    ASSERT_TRUE(kit::PumpUntil([&] {
        lead->GetWindowRect(&a);
        other->GetWindowRect(&b);
        return lead->IsWindowVisible() && other->IsWindowVisible() && b.top == a.bottom;
    }));
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveScreenPng(PngPath("qpui_incoming_stacked.png")));
}

TEST_F(CallWindowsOnX, TheIncomingWindowsFrameBlendsWithACompositorAndLetsTheDesktopThroughWithout)
{
    Start();
    Parties caller(73, "0755", "26540001", nullptr, L"周八");
    ASSERT_TRUE(Open(2, caller));
    CSCallInDlg* in = In(0);
    ASSERT_TRUE(kit::PumpUntil([&] { return in->IsWindowVisible(); }));
    // The sample skin's frame around it, at the alpha it starts its pulse with.
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    ASSERT_NE(nullptr, bin);
    CShadowWnd shadow;
    ASSERT_TRUE(shadow.Create(CShadowImage::Load(std::string(bin) + "/skin/Phonestyle/QPSUIDlg.tga")));
    CRect rc;
    in->GetWindowRect(&rc);
    // The frame's outermost pixel and its innermost, left of the window's middle, and the bare
    // desktop far off.
    const int y = rc.CenterPoint().y;
    const QPoint outer(rc.left - 5, y), inner(rc.left - 1, y), desktop(5, 760);
    auto shot = [&](const char* name) {
        shadow.Follow(in, FALSE);
        kit::PumpMessages(400);
        std::string png = PngPath(name);
        EXPECT_TRUE(kit::SaveScreenPng(png));
        return QImage(QString::fromStdString(png));
    };
    {
        vl::mfc::xtest::Compositor compositor;
        ASSERT_TRUE(compositor.Started() && kit::PumpUntil(kit::CompositorRunning, 3000));
        QImage screen = shot("qpui_incoming_shadow_composited.png");
        // A blue glow over the desktop, stronger nearer the window; never black.
        const QColor bare = screen.pixelColor(desktop);
        EXPECT_GT(screen.pixelColor(outer).blue(), bare.blue() + 5);
        EXPECT_GT(screen.pixelColor(inner).blue(), screen.pixelColor(outer).blue() + 10);
        EXPECT_LT(screen.pixelColor(inner).red(), bare.red());
        compositor.Stop();
        ASSERT_TRUE(kit::PumpUntil([] { return !kit::CompositorRunning(); }, 3000));
    }
    QImage screen = shot("qpui_incoming_shadow_plain.png");
    EXPECT_EQ(screen.pixelColor(outer), screen.pixelColor(desktop)) << "the faint ring lets the desktop through";
    EXPECT_NE(screen.pixelColor(inner), QColor(Qt::black)) << "the strong ring shows its colour, not black";
    shadow.DestroyWindow();
}

} // namespace
