// A COM failure raised inside a window's handler ends that one message at the window layer's
// dispatch: it is logged with the message and the window's class, and the window and the
// program go on.
#include "mfc_test_util.h"

#include "com/runtime.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kFailing = WM_APP + 0x21;
constexpr UINT kNext = WM_APP + 0x22;

class CFailingWnd : public CWnd {
public:
    int m_after = 0;

protected:
    LRESULT OnFailing(WPARAM, LPARAM)
    {
        ThrowIfFailed(E_FAIL);
        return 1;
    }
    LRESULT OnNext(WPARAM, LPARAM)
    {
        ++m_after;
        return 5;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFailingWnd, CWnd)
    ON_MESSAGE(kFailing, OnFailing)
    ON_MESSAGE(kNext, OnNext)
END_MESSAGE_MAP()

TEST(ComErrorDispatch, AHandlersComErrorIsLoggedWithMessageAndClassAndTheWindowGoesOn)
{
    CFailingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"failing", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0));
    wchar_t cls[256] = {};
    ::GetClassNameW(wnd.GetSafeHwnd(), cls, 256);

    testing::internal::CaptureStderr();
    EXPECT_EQ(wnd.SendMessage(kFailing), 0);
    wnd.PostMessage(kFailing);
    wnd.PostMessage(kNext);
    const bool reached = vl::mfc::test::PumpUntil([&] { return wnd.m_after == 1; }, 5000);
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(reached) << "the message after the failed one is still handled";
    EXPECT_EQ(wnd.SendMessage(kNext), 5);
    EXPECT_NE(log.find("0x80004005"), std::string::npos) << log;
    EXPECT_NE(log.find("0x8021"), std::string::npos) << log;
    EXPECT_NE(log.find(vl::WideToUtf8(cls)), std::string::npos) << log;
    wnd.DestroyWindow();
}

} // namespace
