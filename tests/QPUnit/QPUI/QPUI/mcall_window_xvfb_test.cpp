// The multi-party window on a real X display, with the seat and two members: a picture of the
// window as it opens (cards idle, panel hidden) and one of the conference running, its cards
// connecting, connected and gone and its action log, kept beside the build
// (qpui_mcall_idle.png, qpui_mcall_conference.png) for a person to look at.
#include "qpui_fakes.h"

#include "MCOutTabPage.h"
#include "MCallDlg.h"
#include "VLLogClient.h"
#include "common/xtest.h"

#include <QGuiApplication>

#include <cstdlib>

using namespace qpui;

VL_LOG_CLIENT_MODULE(20)

using namespace qpuitest;

namespace {

namespace kit = vl::mfc::test;

using vl::mfc::xtest::PngPath;

struct MultiCallOnX : CallFixture {
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        CallFixture::SetUp();
        CMCOutTabPageCtrl::s_messageBox = [](MCBox, const CString&, const CString&, bool) { return IDOK; };
    }
    void TearDown() override
    {
        if (!object)
            return;
        CallFixture::TearDown();
        CMCOutTabPageCtrl::s_messageBox = nullptr;
        CoUninitialize();
    }
};

TEST_F(MultiCallOnX, TheConferenceWithItsCardsAndLog)
{
    Start();
    std::string seat = "059188880000", first = "13500000001", second = "13500000002";
    std::wstring zhao = L"赵一", qian = L"钱二";
    PHONE_INFO phones[3];
    phones[0].pstrPhone = seat.data();
    phones[1].pstrPhone = first.data();
    phones[2].pstrPhone = second.data();
    PHONE_ARRAY arrays[3];
    CALL_PARTY_INFO parties[3];
    for (int i = 0; i < 3; ++i) {
        arrays[i].nPhoneCount = 1;
        arrays[i].pPhone = &phones[i];
        parties[i].uWhoIsCall = i == 0 ? 0 : 1;
        parties[i].pPhone = &phones[i];
        parties[i].pPhoneArray = &arrays[i];
    }
    parties[1].pstrUsr = zhao.data();
    parties[2].pstrUsr = qian.data();
    CALL_PARTY_ARRAY array;
    array.iMakeType = 1;
    array.nCallPartyCount = 3;
    array.pCallPartyInfo = parties;
    VARIANT v = vl::com::ByRefVariant(&array);
    std::thread engineThread([&] { server->OpenSCall(4, &v); });
    engineThread.join();
    CMCallDlg* w = nullptr;
    ASSERT_TRUE(kit::PumpUntil([&] {
        CSUINode* node = Factory()->GetMultiCallNode();
        w = node ? static_cast<CMCallDlg*>(node->m_pMainWnd) : nullptr;
        return w && ::IsWindow(w->GetSafeHwnd()) && w->IsWindowVisible() && w->GetPage()
            && !w->GetPage()->Loading();
    }, 5000));
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(w->GetSafeHwnd(), PngPath("qpui_mcall_idle.png")));

    // The conference as the page shows it: the seat and the first member connected, the
    // second gone, a log of what happened.
    CMCOutTabPageCtrl* page = w->GetPage();
    CMCConference& conf = page->Conference();
    conf.SetCardMode(0, kMCConnected);
    conf.SetCardMode(1, kMCConnected);
    conf.SetCardMode(2, kMCIdle);
    conf.SetCardTip(2, L"已断开", kMCTipRed);
    page->ConferenceModeChanged(2, 0);
    for (int i = 0; i < 3; ++i)
        page->CardChanged(i);
    page->AppendLog(kMCGrey, L"主叫话机已经接通，正在呼叫被叫...");
    page->AppendLog(kMCGrey, L"赵一 已接听");
    page->AppendLog(kMCGrey, L"钱二 已经断开!");
    w->SendMessage(WM_MC_PROGRESS, WPARAM(new std::wstring(L"通话时间：")), 3);
    w->SendMessage(WM_MC_PROGRESS, 65, 0);
    kit::PumpMessages(400);
    EXPECT_TRUE(kit::SaveWindowPng(w->GetSafeHwnd(), PngPath("qpui_mcall_conference.png")));
}

} // namespace
