// Dialogs from binary templates: both layouts, dialog units, refusal of bad templates,
// modal runs with the owner disabled, the default button, keyboard navigation, data
// exchange and message boxes answered by a script.
#include "dialog_test_util.h"

#include <gtest/gtest.h>

using mfctest::Button;
using mfctest::TemplateBuilder;
using mfctest::TemplateItem;
using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

// State handed to ModalProc through g_run, because a dialog procedure is a plain function pointer
// and can't carry captures. A test fills it in before the modal call and reads the results after
// that call returns.
struct ModalRun {
    HWND owner = nullptr;
    // Starts as true, so a later check for false passes only if WM_INITDIALOG ran and found the
    // owner disabled.
    bool ownerEnabledInside = true;
    LPARAM initParam = 0;
    std::function<void(HWND)> step;  // runs once the dialog shows
    std::vector<int> commands;
};
// Must point to a live ModalRun before a dialog using ModalProc is created: the procedure
// dereferences it without a null check.
ModalRun* g_run = nullptr;

// Drives a dialog without user input. WM_INITDIALOG records the state and posts WM_APP, the
// message loop later delivers WM_APP and runs the step, and a command ends the dialog with its id
// as the result. A button with id 200 therefore makes the modal call return 200.
INT_PTR CALLBACK ModalProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        g_run->initParam = lParam;
        if (g_run->owner)
            g_run->ownerEnabledInside = IsWindowEnabled(g_run->owner);
        // Posted, not called directly: WM_INITDIALOG arrives before the dialog is shown and has
        // its focus, while a posted message waits for the message loop.
        PostMessageW(hDlg, WM_APP, 0, 0);
        // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab
        // stop. The keyboard test relies on that.
        return TRUE;
    case WM_APP:
        if (g_run->step)
            g_run->step(hDlg);
        return TRUE;
    case WM_COMMAND:
        g_run->commands.push_back(LOWORD(wParam));
        EndDialog(hDlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

TEST(DialogTest, BothTemplateLayoutsBuildTheSameDialogInDialogUnits)
{
    for (bool extended : {true, false}) {
        TemplateBuilder t(extended);
        // A modeless dialog isn't shown by its creation unless the template has WS_VISIBLE, and
        // the visibility check below needs it.
        t.style |= WS_VISIBLE;
        t.title = L"布局";
        t.Add(Button(IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 20, 50, 14));
        TemplateItem label;
        label.cls = L"Static";
        label.text = L"&Name:";
        label.id = 101;
        label.x = 70;
        label.y = 22;
        label.cx = 60;
        label.cy = 8;
        t.Add(label);
        HWND dlg = CreateDialogIndirectParamW(nullptr, t.Build(), nullptr, nullptr, 0);
        ASSERT_TRUE(dlg) << extended;
        WindowGuard guard(dlg);
        wchar_t title[16] = {};
        GetWindowTextW(dlg, title, 16);
        EXPECT_STREQ(title, L"布局");
        EXPECT_TRUE(IsWindowVisible(dlg));
        wchar_t cls[32] = {};
        GetClassNameW(GetDlgItem(dlg, IDOK), cls, 32);
        EXPECT_STREQ(cls, L"Button");
        GetClassNameW(GetDlgItem(dlg, 101), cls, 32);
        EXPECT_STREQ(cls, L"Static");

        // Controls and the client area are the template's rectangles in dialog units.
        RECT expect{10, 20, 60, 34};
        // MapDialogRect converts in place, so the rectangle goes in as edges in dialog units and
        // comes out in pixels. The OK button at 10, 20 with size 50 x 14 gives right = 10 + 50 =
        // 60 and bottom = 20 + 14 = 34.
        ASSERT_TRUE(MapDialogRect(dlg, &expect));
        RECT got;
        GetWindowRect(GetDlgItem(dlg, IDOK), &got);
        // Treats the RECT as two points and moves both from screen to client coordinates, the
        // space that MapDialogRect results are in.
        MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&got), 2);
        EXPECT_EQ(got.left, expect.left);
        EXPECT_EQ(got.top, expect.top);
        EXPECT_EQ(got.right, expect.right);
        EXPECT_EQ(got.bottom, expect.bottom);
        RECT client, size{0, 0, 200, 120};
        GetClientRect(dlg, &client);
        MapDialogRect(dlg, &size);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        // An 8-point face gives base units about 6 x 13 pixels: 200 units are about 300 pixels.
        EXPECT_GT(size.right, 200);
        // Horizontal units are quarters of the base width, so 200 units are 50 times that width.
        // The two bounds accept a base width between 4 and 9 pixels, which leaves room for
        // differences between fonts.
        EXPECT_LT(size.right, 450);

        // The controls have the template's font, the default button is the dialog's.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
        EXPECT_TRUE(font);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, IDOK, WM_GETFONT, 0, 0)), font);
        // The reply packs the button id in the low word and DC_HASDEFID in the high word, so both
        // parts are compared at once.
        EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    }
}

// Each case starts from a template with a valid OK button and spoils one thing, so the refusal can
// be put down to that. The owner is passed in to show that a failed modal run doesn't leave it
// disabled.
TEST(DialogTest, BadTemplatesFailWithMinusOneAndLeaveTheOwnerEnabled)
{
    WindowGuard owner(mfctest::TopLevel());
    struct Case {
        const char* what;
        std::function<void(TemplateBuilder&)> spoil;
    } cases[] = {
        {"unknown class name",
         [](TemplateBuilder& t) {
             TemplateItem i;
             i.cls = L"NoSuchControlClass";
             i.id = 5;
             t.Add(i);
         }},
        {"unknown class atom",
         [](TemplateBuilder& t) {
             TemplateItem i;
             i.atom = 0x0099;
             i.id = 5;
             t.Add(i);
         }},
        {"negative dialog size", [](TemplateBuilder& t) { t.cx = -20; }},
        {"negative control size",
         [](TemplateBuilder& t) {
             auto b = Button(5, L"x", 0, 0, 0);
             b.cy = -3;
             t.Add(b);
         }},
    };
    for (const auto& c : cases) {
        TemplateBuilder t;
        t.Add(Button(IDOK, L"OK", BS_DEFPUSHBUTTON, 10, 10));
        c.spoil(t);
        ModalRun run;
        // Set even though no dialog should appear: if a spoilt template were accepted, ModalProc
        // would need a valid run to write to.
        g_run = &run;
        // The two entry points report failure differently: the modal call returns -1, the modeless
        // one a null handle.
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Build(), owner, ModalProc, 0), -1) << c.what;
        EXPECT_TRUE(IsWindowEnabled(owner)) << c.what;
        EXPECT_EQ(CreateDialogIndirectParamW(nullptr, t.Build(), owner, ModalProc, 0), nullptr) << c.what;
    }
    g_run = nullptr;
}

TEST(DialogTest, ModalDialogDisablesItsOwnerUntilEndDialog)
{
    WindowGuard owner(mfctest::TopLevel());
    TemplateBuilder t;
    t.Add(Button(IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10));
    ModalRun run;
    run.owner = owner;
    HWND seen = nullptr;
    run.step = [&](HWND dlg) {
        seen = dlg;
        EXPECT_EQ(GetWindow(dlg, GW_OWNER), HWND(owner));
        // Ends the run from inside the step, so 42 must travel through EndDialog to the return
        // value of the modal call.
        EndDialog(dlg, 42);
    };
    g_run = &run;
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Build(), owner, ModalProc, 0x1234), 42);
    g_run = nullptr;
    EXPECT_EQ(run.initParam, 0x1234);
    EXPECT_FALSE(run.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // The handle was saved in the step because the modal call destroys the window before it
    // returns.
    EXPECT_FALSE(IsWindow(seen));
}

TEST(DialogTest, EnterRunsTheDefaultButtonAndEscapeCancels)
{
    struct Case {
        const char* what;
        int key;
        int setDefId;  // 0: keep the template's
        int focusId;   // 0: the first tab stop (a check box)
        int expected;
    } cases[] = {
        {"Enter, template default", Qt::Key_Return, 0, 0, 200},
        {"Enter, default moved to IDOK", Qt::Key_Return, IDOK, 0, IDOK},
        {"Enter on a focused push button", Qt::Key_Return, 0, IDCANCEL, IDCANCEL},
        {"Escape", Qt::Key_Escape, 0, 0, IDCANCEL},
    };
    for (const auto& c : cases) {
        TemplateBuilder t;
        // The check box comes first so that it gets the initial focus. Enter on it has no push
        // button to click and falls through to the default button, which the first two cases
        // depend on.
        t.Add(Button(300, L"&Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 10, 80, 12));
        t.Add(Button(IDOK, L"OK", BS_PUSHBUTTON | WS_TABSTOP, 10, 40));
        t.Add(Button(200, L"Apply", BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 40));
        t.Add(Button(IDCANCEL, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 130, 40));
        ModalRun run;
        run.step = [&](HWND dlg) {
            if (c.setDefId)
                SendMessageW(dlg, DM_SETDEFID, WPARAM(c.setDefId), 0);
            // With TRUE as the last argument, WM_NEXTDLGCTL takes a window handle in wParam.
            // Unlike a bare SetFocus, it also lets the dialog manager update the default button
            // along with the focus.
            if (c.focusId)
                SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, c.focusId)), TRUE);
            else
                EXPECT_EQ(GetFocus(), GetDlgItem(dlg, 300)) << c.what;
            KeyPress(dlg, c.key);
            // Keeps the test from hanging when the key has no effect: the dialog is ended with -7,
            // which no case expects, so the comparison fails instead. Visibility is tested too,
            // because EndDialog hides the dialog at once but the window lives on until the modal
            // loop ends.
            if (IsWindow(dlg) && IsWindowVisible(dlg))
                EndDialog(dlg, -7);
        };
        g_run = &run;
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, t.Build(), nullptr, ModalProc, 0), c.expected) << c.what;
        g_run = nullptr;
    }
}

namespace {

// A CDialog that counts the commands its controls send.
class CountingDialog : public CDialog {
public:
    std::vector<std::pair<int, int>> commands;  // id, code
    // Makes the next BN_CLICKED destroy the dialog from within its own command handler.
    bool closeOnClick = false;

protected:
    // Records the command before acting on it, so even a click that destroys the dialog is
    // counted. After DestroyWindow it returns straight away, since the base class would go on
    // working with a window that is gone.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (closeOnClick && HIWORD(wParam) == BN_CLICKED) {
            DestroyWindow();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    // Left empty so that Enter or Escape can't end the dialog in the middle of a test. OnCommand
    // has already recorded the command by then.
    void OnOK() override {}
    void OnCancel() override {}

public:
    // Filters on the code as well as the id, because a control can send other notifications
    // through WM_COMMAND.
    int Clicks(int id) const
    {
        int n = 0;
        for (auto& [i, code] : commands)
            n += i == id && code == BN_CLICKED;
        return n;
    }
};

// Builds the control set shared by the navigation, click and data exchange tests, which rely on
// these ids, their order and their group limits. WS_GROUP on 14 opens the radio group and WS_GROUP
// on 17 closes it after 16. Only 14 of the three radio buttons has WS_TABSTOP in the template.
TemplateBuilder NavigationTemplate()
{
    TemplateBuilder t;
    t.style |= WS_VISIBLE;
    t.Add(Button(10, L"&First", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 10, 10, 80, 12));
    TemplateItem label;
    label.cls = L"Static";
    label.text = L"&Label";
    label.id = 11;
    label.x = 10;
    label.y = 26;
    t.Add(label);
    t.Add(Button(12, L"Disabled", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 10, 40));
    auto hidden = Button(13, L"Hidden", BS_PUSHBUTTON | WS_TABSTOP, 70, 40);
    // Keeps WS_TABSTOP but clears WS_VISIBLE, so Tab has to skip this button for being hidden and
    // for no other reason.
    hidden.style &= ~WS_VISIBLE;
    t.Add(hidden);
    t.Add(Button(14, L"Radio &A", BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 10, 60, 60, 12));
    t.Add(Button(15, L"Radio &B", BS_AUTORADIOBUTTON, 10, 74, 60, 12));
    t.Add(Button(16, L"Radio &C", BS_AUTORADIOBUTTON, 10, 88, 60, 12));
    t.Add(Button(17, L"&Push", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 100, 60));
    return t;
}

} // namespace

TEST(DialogTest, TabOrderFollowsTheTemplateAndSkipsDisabledAndHiddenControls)
{
    TemplateBuilder t = NavigationTemplate();
    CountingDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t.Build()));
    HWND h = dlg.GetSafeHwnd();
    PumpMessages(20);
    EXPECT_EQ(GetFocus(), GetDlgItem(h, 10));
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        KeyPress(h, Qt::Key_Tab);
        order.push_back(GetDlgCtrlID(GetFocus()));
    }
    // From 10, Tab passes the label 11, the disabled 12 and the hidden 13 and stops at 14. The
    // next one passes 15 and 16, which aren't tab stops, and reaches 17; then the order wraps to
    // 10 and on to 14 again.
    EXPECT_EQ(order, (std::vector<int>{14, 17, 10, 14}));
    KeyPress(h, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 10);
    // The last argument picks the direction, FALSE for next and TRUE for previous. Both searches
    // wrap: after 17 comes 10, and before 10 comes 17.
    EXPECT_EQ(GetNextDlgTabItem(h, GetDlgItem(h, 17), FALSE), GetDlgItem(h, 10));
    EXPECT_EQ(GetNextDlgTabItem(h, GetDlgItem(h, 10), TRUE), GetDlgItem(h, 17));

    // Arrows move within the radio group and choose the automatic radio buttons.
    dlg.GotoDlgCtrl(dlg.GetDlgItem(14));
    KeyPress(h, Qt::Key_Down);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 15);
    EXPECT_EQ(IsDlgButtonChecked(h, 15), UINT(BST_CHECKED));
    // Starting on 15, the first Down goes to 16 and the second back to 14.
    KeyPress(h, Qt::Key_Down);
    KeyPress(h, Qt::Key_Down);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 14);  // the group wraps
    EXPECT_EQ(IsDlgButtonChecked(h, 14), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, 15), UINT(BST_UNCHECKED));
    EXPECT_EQ(GetNextDlgGroupItem(h, GetDlgItem(h, 14), TRUE), GetDlgItem(h, 16));

    // Mnemonics: a label passes the focus on; a check box toggles; a push button clicks.
    dlg.commands.clear();
    KeyPress(h, Qt::Key_L, Qt::AltModifier, QStringLiteral("l"));
    // A static control takes no focus itself, so the search goes on from label 11 past the
    // disabled 12 and the hidden 13 to 14.
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 14);
    KeyPress(h, Qt::Key_F, Qt::AltModifier, QStringLiteral("f"));
    EXPECT_EQ(IsDlgButtonChecked(h, 10), UINT(BST_CHECKED));
    KeyPress(h, Qt::Key_P, Qt::AltModifier, QStringLiteral("p"));
    EXPECT_EQ(dlg.Clicks(17), 1);
}

TEST(DialogTest, CheckBoxClicksSpaceAndAutoRadioGroups)
{
    TemplateBuilder t = NavigationTemplate();
    CountingDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t.Build()));
    HWND h = dlg.GetSafeHwnd();
    HWND check = GetDlgItem(h, 10);
    RECT r;
    GetClientRect(check, &r);
    int x = 5, y = r.bottom / 2;

    // A click: BN_CLICKED once, and the box toggles.
    dlg.commands.clear();
    Click(check, x, y);
    EXPECT_EQ(dlg.Clicks(10), 1);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Pressed, then released outside: nothing.
    MouseDown(check, x, y);
    EXPECT_TRUE(SendMessageW(check, BM_GETSTATE, 0, 0) & BST_PUSHED);
    // The pressed button holds the mouse capture, so it still gets this move 30 pixels beyond its
    // edge and drops its pushed look.
    MouseMove(check, r.right + 30, y);
    EXPECT_FALSE(SendMessageW(check, BM_GETSTATE, 0, 0) & BST_PUSHED);
    MouseUp(check, r.right + 30, y);
    // Still the one click from before: a release outside cancels the press, so neither the count
    // nor the check mark changes.
    EXPECT_EQ(dlg.Clicks(10), 1);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    // Space acts when released.
    SetFocus(check);
    KeyDown(check, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_EQ(dlg.Clicks(10), 1);
    EXPECT_TRUE(SendMessageW(check, BM_GETSTATE, 0, 0) & BST_PUSHED);
    KeyUp(check, Qt::Key_Space);
    // The second click arrives only with the key release, and it toggles the box from checked back
    // to unchecked.
    EXPECT_EQ(dlg.Clicks(10), 2);
    EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);

    // An automatic radio button unchecks the rest of its group.
    Click(GetDlgItem(h, 14), 5, 5);
    Click(GetDlgItem(h, 16), 5, 5);
    EXPECT_EQ(IsDlgButtonChecked(h, 14), UINT(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, 16), UINT(BST_CHECKED));
    EXPECT_EQ(dlg.Clicks(16), 1);
    // CheckRadioButton sets one of a range.
    EXPECT_TRUE(CheckRadioButton(h, 14, 16, 15));
    // The range 14 to 16 is cleared except for 15, so the mark that the click left on 16 goes
    // away.
    EXPECT_EQ(IsDlgButtonChecked(h, 15), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, 16), UINT(BST_UNCHECKED));
}

// The click on 17 reaches OnCommand while the button is still handling the mouse release, and
// OnCommand destroys the dialog and the button with it. The button code must cope with losing its
// own window before the notification returns.
TEST(DialogTest, ParentClosingTheDialogInBnClickedIsSafe)
{
    TemplateBuilder t = NavigationTemplate();
    CountingDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t.Build()));
    dlg.closeOnClick = true;
    // Both handles are saved before the click, because the dialog object gives up its handle when
    // the window is destroyed.
    HWND h = dlg.GetSafeHwnd();
    HWND push = GetDlgItem(h, 17);
    Click(push, 5, 5);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindow(push));
    // The press took the mouse capture; it mustn't stay with a destroyed window.
    EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

class DataDialog : public CDialog {
public:
    int checked = 1;
    int radio = 2;
    CString label = L"hello";
    int number = 5;
    // One routine serves both directions, and pDX decides which. The range check directly follows
    // the exchange of the number, because it tests the member that the exchange has just filled
    // and a failure is reported against the last control exchanged.
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Check(pDX, 10, checked);
        // The value is a zero-based index in the group that starts at 14, so 2 stands for button
        // 16 and 0 for button 14.
        DDX_Radio(pDX, 14, radio);
        DDX_Text(pDX, 11, label);
        // Text exchange works on the window text, so a push button's caption can hold the number
        // as well as an edit control could.
        DDX_Text(pDX, 17, number);
        DDV_MinMaxInt(pDX, number, 0, 10);
    }
};

} // namespace

TEST(DialogTest, DataExchangeBothWaysAndValidationFailure)
{
    TemplateBuilder t = NavigationTemplate();
    DataDialog dlg;
    int boxes = 0;
    // The failed range check reports through a message box. The script answers it, so the test
    // doesn't wait for a user, and counts how often it was asked.
    auto previous = vl::mfc::SetMessageBoxAnswerer([&](const vl::mfc::MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });
    ASSERT_TRUE(dlg.CreateIndirect(t.Build()));  // OnInitDialog moves the members to the controls
    HWND h = dlg.GetSafeHwnd();
    EXPECT_EQ(IsDlgButtonChecked(h, 10), UINT(BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(h, 16), UINT(BST_CHECKED));
    CString text;
    dlg.GetDlgItemText(11, text);
    EXPECT_EQ(text, CString(L"hello"));
    EXPECT_EQ(dlg.GetDlgItemInt(17), 5u);

    CheckDlgButton(h, 10, BST_UNCHECKED);
    CheckRadioButton(h, 14, 16, 14);
    SetDlgItemTextW(h, 11, L"world");
    SetDlgItemInt(h, 17, UINT(-3), TRUE);
    BOOL ok = FALSE;
    EXPECT_EQ(int(GetDlgItemInt(h, 17, &ok, TRUE)), -3);
    EXPECT_TRUE(ok);
    // The same text "-3" is read as unsigned this time; a minus sign isn't valid there, so ok
    // becomes FALSE.
    GetDlgItemInt(h, 17, &ok, FALSE);
    EXPECT_FALSE(ok);
    // Out of range: UpdateData refuses, after telling the user.
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    EXPECT_EQ(boxes, 1);
    // 7 lies within 0 to 10, so this second attempt passes and the changed controls reach the
    // members.
    SetDlgItemInt(h, 17, 7, FALSE);
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.checked, 0);
    EXPECT_EQ(dlg.radio, 0);
    EXPECT_EQ(dlg.label, CString(L"world"));
    EXPECT_EQ(dlg.number, 7);
    // The installed script refers to the local counter, so it has to be replaced before the test
    // returns.
    vl::mfc::SetMessageBoxAnswerer(previous);
}

TEST(DialogTest, ModalCDialogFromATemplateInMemory)
{
    WindowGuard owner(mfctest::TopLevel());
    TemplateBuilder t;
    t.style |= DS_CENTER;
    t.Add(Button(IDOK, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10));
    t.Add(Button(IDCANCEL, L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 70, 10));
    class Dlg : public CDialog {
    public:
        bool inited = false;
        BOOL OnInitDialog() override
        {
            inited = true;
            CDialog::OnInitDialog();
            // Posted so that the key waits in the queue until the modal loop runs. The loop turns
            // Escape into IDCANCEL, and that ends DoModal.
            PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);  // dispatched through PreTranslateMessage
            return TRUE;
        }
    } dlg;
    ASSERT_TRUE(dlg.InitModalIndirect(t.Build(), CWnd::FromHandle(owner)));
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(dlg.inited);
    EXPECT_EQ(dlg.GetSafeHwnd(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));

    // No template at all: -1.
    CDialog missing(54321);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST(MessageBoxTest, ScriptedAnswerReachesTheCaller)
{
    std::vector<vl::mfc::MessageBoxRequest> asked;
    auto previous = vl::mfc::SetMessageBoxAnswerer([&](const vl::mfc::MessageBoxRequest& r) {
        // Keeps a copy of the request, so the text, caption and type can be checked after the call
        // has returned.
        asked.push_back(r);
        return IDNO;
    });
    EXPECT_EQ(MessageBoxW(nullptr, L"删除这个联系人？", L"Contacts", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, L"删除这个联系人？");
    EXPECT_EQ(asked[0].caption, L"Contacts");
    EXPECT_EQ(asked[0].type, UINT(MB_YESNO | MB_ICONQUESTION));
    vl::mfc::SetMessageBoxAnswerer(previous);
}

TEST(MessageBoxTest, ShownBoxOffersItsButtonsAndDefault)
{
    struct Case {
        UINT type;
        int key;        // pressed on the box
        int expected;
    } cases[] = {
        {MB_OK, Qt::Key_Escape, IDOK},                        // a lone OK answers Escape
        {MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, IDNO},     // the second button is the default
        {MB_OKCANCEL | MB_ICONWARNING, Qt::Key_Escape, IDCANCEL},
        {MB_YESNOCANCEL, Qt::Key_Return, IDYES},
    };
    for (const auto& c : cases) {
        // The timer callback is a plain function pointer, so its lambda can't capture the case. A
        // static variable is reachable without a capture.
        static int s_key;
        s_key = c.key;
        // Armed before MessageBoxW, which blocks until the box is answered; the box's own message
        // loop then delivers the timer. With no window given, the system chooses the timer id and
        // passes it to the callback.
        SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
            // Stops the repeating timer first, so each case sends one key only.
            KillTimer(nullptr, id);
            HWND box = FindWindowW(WC_DIALOG, L"Question");
            if (box)
                KeyPress(box, s_key);
        });
        EXPECT_EQ(MessageBoxW(nullptr, L"Go on?", L"Question", c.type), c.expected) << c.type;
    }
}

namespace {

#include "res/dialog_ids.h"

class SettingsDialog : public CDialog {
public:
    SettingsDialog() : CDialog(IDD_SETTINGS) {}
    CString name = L"张三";
    int age = 30;
    int remember = 1;
    // Index 1 selects the second radio button of the group, IDC_MODE_B, which the script checks
    // when the dialog shows.
    int mode = 1;
    std::function<void(SettingsDialog&)> onShow;
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_NAME, name);
        DDV_MaxChars(pDX, name, 20);
        DDX_Text(pDX, IDC_AGE, age);
        DDX_Check(pDX, IDC_REMEMBER, remember);
        DDX_Radio(pDX, IDC_MODE_A, mode);
    }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        // Puts off onShow until the modal loop runs, when the base class has filled the controls
        // and the dialog has its focus.
        PostMessage(WM_APP);
        return TRUE;
    }
    LRESULT OnShown(WPARAM, LPARAM)
    {
        if (onShow)
            onShow(*this);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Without this entry the posted WM_APP would never reach OnShown, and the modal dialog would wait
// for input that doesn't come.
BEGIN_MESSAGE_MAP(SettingsDialog, CDialog)
ON_MESSAGE(WM_APP, OnShown)
END_MESSAGE_MAP()

} // namespace

TEST(DialogTest, ResourceDialogRunsModalWithDataExchange)
{
    SettingsDialog dlg;
    // Runs inside DoModal, so the expectations here see the live controls; those after DoModal see
    // only what the exchange brought back to the members.
    dlg.onShow = [](SettingsDialog& d) {
        HWND h = d.GetSafeHwnd();
        CString text;
        d.GetDlgItemText(IDC_NAME, text);
        EXPECT_EQ(text, CString(L"张三"));
        EXPECT_EQ(IsDlgButtonChecked(h, IDC_MODE_B), UINT(BST_CHECKED));
        // The first tab stop has the focus with its text selected; typing replaces it.
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_NAME));
        TypeText(GetFocus(), L"李四");
        KeyPress(h, Qt::Key_Tab);
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_AGE));
        TypeText(GetFocus(), L"4x1");  // ES_NUMBER keeps the digits
        // Alt+N (the label's mnemonic) goes to the name edit.
        KeyPress(h, Qt::Key_N, Qt::AltModifier, QStringLiteral("n"));
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_NAME));
        Click(GetDlgItem(h, IDC_MODE_A), 4, 4);
        KeyPress(h, Qt::Key_Return);  // the default button: OnOK, UpdateData, EndDialog
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(dlg.name.GetString()), L"李四");
    // The digits of "4x1" replace the initial 30, because moving to an edit control with Tab
    // selects its text.
    EXPECT_EQ(dlg.age, 41);
    EXPECT_EQ(dlg.mode, 0);
    // The script never touches this check box, so its initial value has to survive the trip to the
    // control and back.
    EXPECT_EQ(dlg.remember, 1);

    CDialog broken(IDD_BROKEN);
    EXPECT_EQ(broken.DoModal(), -1);
}
