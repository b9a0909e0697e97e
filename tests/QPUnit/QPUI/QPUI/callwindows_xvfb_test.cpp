// The call windows on a real X display: pictures of the ringing outgoing window and of two
// pop-ups stacked at the top right, kept beside the build (qpui_outgoing_ringing.png,
// qpui_incoming_stacked.png) for a person to look at.
#include "qpui_fakes.h"

#include "VLLogClient.h"

#include <QGuiApplication>

#include <cstdlib>

VL_LOG_CLIENT_MODULE(20)

using namespace qpuitest;

namespace {

namespace kit = vl::mfc::test;

std::string PngPath(const char* name)
{
    const char* dir = std::getenv("VELMOR_PNG_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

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

} // namespace
