// The call windows' message boxes: which buttons stand where, what each returns, and the
// choice the two-option box reports.
#include "MsgBoxes.h"

#include "mfc/testkit/testkit.h"

#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace qpui;

namespace kit = vl::mfc::test;

namespace {

// A box that runs `drive` once it is up, inside its own modal loop.
template <class Box>
class Driven : public Box {
public:
    using Box::Box;
    // Set it before DoModal, since OnInitDialog looks at it once. Left empty, the box opens
    // without a script and waits for someone to press a button.
    std::function<void(Driven&)> drive;
    BOOL OnInitDialog() override
    {
        Box::OnInitDialog();
        // The zero timer fires from the event loop, after OnInitDialog has returned, so the script
        // meets a box whose set-up is complete. Called directly here, a press would try to end the
        // box before its modal loop runs.
        if (drive)
            QTimer::singleShot(0, [this] {
                kit::PumpMessages(20);
                drive(*this);
            });
        return TRUE;
    }
};

// Client coordinates keep the expected places independent of where the box stands on the screen.
// The id has to exist in the box, as the child is used without a null check.
CRect ChildRect(CWnd& box, int id)
{
    CRect rc;
    box.GetDlgItem(id)->GetWindowRect(&rc);
    box.ScreenToClient(&rc);
    return rc;
}

bool Visible(CWnd& box, int id)
{
    // Reads the child's own style bit. IsWindowVisible would also depend on the parent being
    // shown.
    return (box.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0;
}

void Press(CWnd& box, int id)
{
    HWND button = box.GetDlgItem(id)->GetSafeHwnd();
    CRect rc;
    ::GetClientRect(button, &rc);
    kit::Click(button, rc.CenterPoint().x, rc.CenterPoint().y);
}

std::wstring Text(CWnd& box, int id)
{
    CString text;
    box.GetDlgItem(id)->GetWindowText(text);
    return std::wstring(text.GetString());
}

// The message static paints its own text; what it shows is its own, not the window's.
std::wstring Shown(CWnd& box)
{
    // The cast gives null when the control is missing or is no CxStatic; the placeholder text then
    // fails the comparison with a readable message.
    auto* text = dynamic_cast<CxStatic*>(box.GetDlgItem(1013));
    return text ? std::wstring(text->GetShownText().GetString()) : L"(no message static)";
}

} // namespace

TEST(CallMessageBoxes, CustomBoxPlacesOkWhereCancelWasUnlessCancelIsShown)
{
    struct Case {
        BOOL showCancel;
        int press;
        int result;
    };
    // With Cancel hidden only OK can be pressed, so that setting has one case and the other has
    // two.
    for (const Case& c : {Case{FALSE, IDOK, IDOK}, Case{TRUE, IDCANCEL, IDCANCEL}, Case{TRUE, IDOK, IDOK}}) {
        Driven<CCustomMsgBox> box(eMsgBoxInfo, c.showCancel);
        box.SetCaption(L"提示");
        box.SetMessage(L"多方通话已经超过指定人数！");
        CRect ok, cancel;
        // Starts as true so that the hidden-Cancel case fails if the script never ran.
        bool cancelShown = true;
        std::wstring message;
        // Everything is read before the press, because the press ends the modal loop and the child
        // windows are gone once DoModal returns.
        box.drive = [&](Driven<CCustomMsgBox>& b) {
            ok = ChildRect(b, IDOK);
            cancel = ChildRect(b, IDCANCEL);
            cancelShown = Visible(b, IDCANCEL);
            message = Shown(b);
            Press(b, c.press);
        };
        EXPECT_EQ(box.DoModal(), c.result) << c.showCancel;
        EXPECT_EQ(message, std::wstring(L"多方通话已经超过指定人数！"));
        EXPECT_EQ(cancelShown, bool(c.showCancel));
        // A hidden button still has a rectangle, so both can be compared in either case.
        if (c.showCancel)
            EXPECT_LT(ok.right, cancel.left) << "OK stays left of Cancel";
        else
            EXPECT_EQ(ok, cancel) << "a single OK in Cancel's place";
    }
}

TEST(CallMessageBoxes, NormalBoxButtonsSitAtFixedPlaces)
{
    for (int press : {IDOK, IDCANCEL}) {
        Driven<CNormalMsgBox> box(eMsgBoxWarning);
        box.SetCaption(L"关闭提示");
        box.SetMessage(L"是否结束本次呼叫?");
        CRect ok, cancel;
        std::wstring message;
        box.drive = [&](Driven<CNormalMsgBox>& b) {
            ok = ChildRect(b, IDOK);
            cancel = ChildRect(b, IDCANCEL);
            message = Shown(b);
            Press(b, press);
        };
        EXPECT_EQ(box.DoModal(), press);
        // Left, top, right, bottom in client coordinates: both buttons are 60 by 18, with a gap of
        // 250 - 225 = 25 between them.
        EXPECT_EQ(ok, CRect(165, 140, 225, 158));
        EXPECT_EQ(cancel, CRect(250, 140, 310, 158));
        EXPECT_EQ(message, std::wstring(L"是否结束本次呼叫?"));
    }
}

TEST(CallMessageBoxes, ChoiceBoxReportsTheChosenOptionWhateverTheResult)
{
    struct Case {
        const char* name;
        bool pickSecond;
        int press;
        int result;
        int choice;
    };
    // Cancel does not take the choice back: the second case returns IDCANCEL and still reports 2.
    // A caller therefore has to look at the result of DoModal before it uses the choice.
    for (const Case& c : {Case{"untouched, OK", false, IDOK, IDOK, 1},
                          Case{"second, Cancel", true, IDCANCEL, IDCANCEL, 2},
                          Case{"second, OK", true, IDOK, IDOK, 2}}) {
        Driven<CSelMsgBox> box(eMsgBoxInfo);
        box.SetCaption(L"提示");
        box.SetPrompt(L"请选择：");
        box.SetChoices(L"转接到分机", L"转接到手机");
        // 0 stands for a box not yet run. Once it has run, an untouched box reports 1, the first
        // option.
        EXPECT_EQ(box.GetChoice(), 0) << c.name;
        std::wstring prompt, first, second;
        box.drive = [&](Driven<CSelMsgBox>& b) {
            prompt = Shown(b);
            first = Text(b, 1001);
            second = Text(b, 1003);
            if (c.pickSecond) {
                Press(b, 1003);
                // Lets the option's click take effect before the next press ends the box.
                kit::PumpMessages(20);
            }
            Press(b, c.press);
        };
        EXPECT_EQ(box.DoModal(), c.result) << c.name;
        EXPECT_EQ(box.GetChoice(), c.choice) << c.name;
        EXPECT_EQ(prompt, std::wstring(L"请选择：")) << c.name;
        EXPECT_EQ(first, std::wstring(L"转接到分机")) << c.name;
        EXPECT_EQ(second, std::wstring(L"转接到手机")) << c.name;
    }
}
