// Switching to another program closes the self-drawn pop-ups: the combo's drop-down and the
// date field's calendar, each opened by a real click on the X display, close when another
// X client's window takes the focus; the calendar puts back the text it opened with and
// tells its parent, and the main window hears that the application lost activation.
#include <QGuiApplication>
#include <QWindow>

#include "AdvComboBox.h"
#include "DateLocale.h"
#include "DateTimeEditCtrl.h"
#include "DropWnd.h"
#include "common/other_x_client.h"
#include "date_notice_parent.h"
#include "common/xtest.h"
#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace kit = vl::mfc::test;
namespace xtest = vl::mfc::xtest;

class FakeLocale : public CDateLocale {
public:
    CString GetDateSeparator() const override { return L"-"; }
    CString GetShortDateFormat() const override { return L"yyyy-M-d"; }
};

// A main window as the client's frame is one: it hears the application's activation, and
// keeps the date field's notices.
class Frame : public vxtest::DateNoticeParent {
public:
    std::vector<BOOL> activations;

    bool Heard(BOOL active) const
    {
        return std::find(activations.begin(), activations.end(), active) != activations.end();
    }

protected:
    void OnActivateApp(BOOL active, DWORD threadId)
    {
        activations.push_back(active);
        CWnd::OnActivateApp(active, threadId);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Frame, vxtest::DateNoticeParent)
    ON_WM_ACTIVATEAPP()
END_MESSAGE_MAP()

std::wstring Text(HWND h)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(h, buf, 256);
    return buf;
}

// A real click of the left button at the middle of a window.
void ClickOn(HWND hwnd)
{
    CRect r;
    ::GetWindowRect(hwnd, &r);
    xtest::MoveTo(r.CenterPoint().x, r.CenterPoint().y);
    kit::PumpMessages(60);
    xtest::Button(1, true);
    kit::PumpMessages(40);
    xtest::Button(1, false);
}

class LeavingTheApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = xtest::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "not on X";
        oldLocale = CDateLocale::SetCurrent(&locale);
        ASSERT_TRUE(frame.CreateEx(0, AfxRegisterWndClass(0, nullptr, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)),
                                   L"Velmor", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(100, 100, 460, 300),
                                   nullptr, 0));
        combo = std::make_unique<CAdvComboBox>(&frame);
        for (const wchar_t* s : {L"在线", L"离开", L"忙碌"})
            combo->AddString(s);
        ASSERT_TRUE(combo->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(20, 20, 160, 42), &frame, 410));
        combo->SetCurSel(0);
        ASSERT_TRUE(field.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(20, 80, 170, 102), &frame, 21));
        field.SetNonEditable(FALSE);
        ASSERT_TRUE(kit::PumpUntil([&] { return kit::HostWindow(frame.m_hWnd)->isExposed(); }, 3000));
        ActivateFrame();
    }
    void TearDown() override
    {
        if (field.GetSafeHwnd())
            field.DestroyWindow();
        if (combo && combo->GetSafeHwnd())
            combo->DestroyWindow();
        if (frame.GetSafeHwnd())
            frame.DestroyWindow();
        if (oldLocale)
            CDateLocale::SetCurrent(oldLocale);
    }

    // The program is the active one again, as after the user came back to it.
    void ActivateFrame()
    {
        ::SetForegroundWindow(frame.m_hWnd);
        ASSERT_TRUE(kit::PumpUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 3000));
        kit::PumpMessages(50);
    }

    FakeLocale locale;
    CDateLocale* oldLocale = nullptr;
    Frame frame;
    std::unique_ptr<CAdvComboBox> combo;
    CDateTimeEditCtrl field;
};

TEST_F(LeavingTheApplication, AnotherProgramTakingTheFocusClosesTheOpenPopup)
{
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> isOpen;
    };
    const Case cases[] = {
        {"the combo's drop-down", [&] { ClickOn(combo->m_hWnd); },
         [&] { return combo->GetDropWnd() && combo->GetDropWnd()->IsWindowVisible(); }},
        {"the date field's calendar",
         [&] {
             field.SetWindowText(L"2010-3-7");
             ClickOn(field.GetDlgItem(2)->GetSafeHwnd());
         },
         [&] { return field.GetCalendar() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivateFrame();
        c.open();
        ASSERT_TRUE(kit::PumpUntil(c.isOpen, 3000));
        kit::PumpMessages(100);
        ASSERT_TRUE(c.isOpen()) << "it stays open while the program is active";

        frame.activations.clear();
        kit::OtherXClient other;
        ASSERT_TRUE(other.Connected());
        kit::PumpMessages(100);
        other.TakeFocus();
        EXPECT_TRUE(kit::PumpUntil([&] { return !c.isOpen(); }, 3000));
        EXPECT_TRUE(frame.Heard(FALSE)) << "the main window's handler ran";
        EXPECT_FALSE(frame.Heard(TRUE));

        other.FocusTo(xcb_window_t(kit::HostWindow(frame.m_hWnd)->winId()));
        EXPECT_TRUE(kit::PumpUntil([&] { return frame.Heard(TRUE); }, 3000));
    }
    EXPECT_EQ(combo->GetDropWnd(), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 0);
}

TEST_F(LeavingTheApplication, TheCalendarPutsBackItsTextAndTellsTheParent)
{
    field.SetWindowText(L"2010-3-7");
    ClickOn(field.GetDlgItem(2)->GetSafeHwnd());
    ASSERT_TRUE(kit::PumpUntil([&] { return field.GetCalendar() != nullptr; }, 3000));
    HWND cal = reinterpret_cast<HWND>(field.SendMessage(DTM_GETMONTHCAL));
    ASSERT_TRUE(cal);
    // Browsing in the calendar shows each day in the edit at once.
    ::SendMessageW(cal, WM_KEYDOWN, VK_RIGHT, 0);
    HWND edit = field.GetEditControl()->GetSafeHwnd();
    EXPECT_EQ(Text(edit), L"2010-3-8");
    frame.notices.clear();

    kit::OtherXClient other;
    ASSERT_TRUE(other.Connected());
    kit::PumpMessages(100);
    other.TakeFocus();
    ASSERT_TRUE(kit::PumpUntil([&] { return field.GetCalendar() == nullptr; }, 3000));
    EXPECT_EQ(Text(edit), L"2010-3-7");
    ASSERT_EQ(frame.Codes(), (std::vector<UINT>{DTN_DATETIMECHANGE, DTN_CLOSEUP}));
    EXPECT_EQ(frame.notices[0].flags, DWORD(GDT_VALID));
    EXPECT_EQ(frame.notices[0].st.wYear, 2010);
    EXPECT_EQ(frame.notices[0].st.wMonth, 3);
    EXPECT_EQ(frame.notices[0].st.wDay, 7);
}

} // namespace
