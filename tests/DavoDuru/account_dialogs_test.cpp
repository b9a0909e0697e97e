// The area-code dialog and the profile-completion dialog, run modally on the offscreen
// surface over a scripted authentication layer; their message boxes are answered in place of
// a person and recorded.
#include "account_fakes.h"
#include "layer_fakes.h"

#include "AccountDialogsResource.h"
#include "AreaCodeDlg.h"
#include "ClientConfig.h"
#include "ProfileCompleteDlg.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"

#include "mfc/commctrl.h"
#include "mfc/testkit/testkit.h"
#include "win/codepage.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace accounttest;

namespace {

// A dialog that runs `drive` once it is up; whatever `drive` leaves open ends with kStillOpen
// (a dialog that ended meanwhile never sees the message that would end it so).
constexpr int kStillOpen = 99;
// Private to Driven, which also takes the next value, kEndIfOpen + 1, as the probe of StillOpen. A
// further test message must avoid both numbers.
constexpr UINT kEndIfOpen = WM_APP + 77;

// Lets a test act inside DoModal, which does not return until the dialog ends. OnInitDialog queues
// `drive`, `drive` works the controls, and WindowProc then ends whatever is still up. DoModal's
// result therefore tells the two outcomes apart: IDOK or IDCANCEL came from the dialog itself, 99
// from this wrapper.
template <class Dialog>
class Driven : public Dialog {
public:
    // Must be set before DoModal, since OnInitDialog queues the call. With no function set, the
    // dialog is simply ended with kStillOpen.
    std::function<void(Driven&)> drive;
    // Asks by message, not by looking at the window: the flag is cleared, a probe is posted, and
    // only WindowProc can set the flag again. If the dialog has ended, the probe is not handled
    // and the flag stays false.
    bool StillOpen()
    {
        m_open = false;
        this->SendMessage(WM_NULL);
        this->PostMessage(kEndIfOpen + 1);
        kit::PumpMessages(30);
        return m_open;
    }

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = Dialog::OnInitDialog();
        // The zero delay puts `drive` off until the message loop runs, after OnInitDialog has
        // returned. Run directly here, it would act before the dialog had finished starting.
        QTimer::singleShot(0, [this] {
            if (drive)
                drive(*this);
            // Ends a dialog that `drive` left open, without which DoModal would wait for ever. It
            // comes after `drive`, so a result the dialog has already given stands.
            this->PostMessage(kEndIfOpen);
        });
        return result;
    }
    // Handles the two private messages before Dialog can see them and hands on the rest unchanged.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == kEndIfOpen) {
            this->EndDialog(kStillOpen);
            return 0;
        }
        if (message == kEndIfOpen + 1) {
            m_open = true;
            return 0;
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }

private:
    bool m_open = false;
};

std::wstring TextOf(CWnd& wnd)
{
    CString text;
    wnd.GetWindowText(text);
    return text.GetString();
}

// Delivers what a button click gives its parent: the id and BN_CLICKED in wParam, the control's
// handle in lParam. It is sent, not posted, so the handler has finished when this returns. It goes
// straight to the dialog, so a disabled button does not hold it back.
void Command(CWnd& dialog, UINT id)
{
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(::GetDlgItem(dialog.m_hWnd, id)));
}

// Global so that the plain function CountBeep can reach it. The fixture's constructor sets it to
// zero, so counts do not carry over between tests.
int g_beeps = 0;
void CountBeep(UINT)
{
    ++g_beeps;
}

// Puts the scripted utility behind the layer's global instance, where the dialogs find it, and
// replaces the message boxes and the beep by recorders. What it replaces is global, so the
// destructor puts back or clears each piece for the next test.
class AccountDialogsTest : public ::testing::Test {
protected:
    AccountDialogsTest() : m_guard(Hooks())
    {
        // The fixture holds this reference besides the one in layer.m_pUtility. A test can thus
        // release the layer's pointer and still read what was recorded.
        utility = svctest::Make<AccountUtility>();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pUtility = utility;
        // Answers OK at once, so a box cannot stall the modal run, and keeps the text for the
        // assertions. The lambda captures this fixture, so the destructor must replace it before
        // the fixture is gone.
        m_answerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        m_beeps = SetMessageBeepSink(CountBeep);
        g_beeps = 0;
    }
    ~AccountDialogsTest() override
    {
        SetMessageBeepSink(m_beeps);
        SetSystemTipAnswerer(m_answerer);
        // The instance points at the member `layer`, so it is cleared before that member is
        // destroyed.
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pUtility.Release();
        utility->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        h.config = &CClientConfig::Instance();
        return h;
    }

    // Must stay declared before m_guard: members are built in this order, and m_guard's
    // initialiser calls Hooks(), which takes the address of this log.
    svctest::RecordingLog log;
    svctest::HooksGuard m_guard;
    CVLServiceLayer layer;
    AccountUtility* utility = nullptr;
    std::vector<std::wstring> boxes;
    SystemTipAnswerer m_answerer;
    MessageBeepSink m_beeps = nullptr;
};

// ---- the area-code dialog ----

using AreaCodeDialog = Driven<CSetDistrictNumberDlg>;

TEST_F(AccountDialogsTest, AreaCodeOfThreeToFiveCharactersIsSentAndOthersAreRefused)
{
    const std::wstring empty = L"区号不能为空，请填写您所在区域的区号！";
    // Two characters and none are refused with the same text, and the dialog stays up, hence
    // kStillOpen. Lengths 3, 4 and 5 close it with IDOK.
    struct Case {
        const wchar_t* typed;
        INT_PTR result;
        bool sent;
    } cases[] = {
        {L"12", kStillOpen, false},
        {L"", kStillOpen, false},
        {L"010", IDOK, true},
        {L"0755", IDOK, true},
        {L"07551", IDOK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed \"" << vl::WideToUtf8(c.typed) << "\"");
        // One fixture serves all the cases, so the records of the last case are dropped first;
        // otherwise the size check of 1 would fail from the second sent code on.
        utility->areaCodes.clear();
        boxes.clear();
        AreaCodeDialog dialog;
        dialog.drive = [&](AreaCodeDialog& d) {
            d.m_edtAreaCode.SetWindowText(c.typed);
            Command(d, IDOK);
        };
        EXPECT_EQ(dialog.DoModal(), c.result);
        if (c.sent) {
            ASSERT_EQ(utility->areaCodes.size(), 1u);
            EXPECT_EQ(utility->areaCodes[0], c.typed);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_TRUE(utility->areaCodes.empty());
            EXPECT_EQ(boxes, std::vector<std::wstring>({empty}));
        }
    }
}

TEST_F(AccountDialogsTest, AreaCodeShowsTheAccountsCodeAndTakesAtMostFiveDigits)
{
    utility->areaCode = L"020";
    AreaCodeDialog dialog;
    std::wstring shown, typed;
    dialog.drive = [&](AreaCodeDialog& d) {
        shown = TextOf(d.m_edtAreaCode);
        // The shown 020 would use up three of the five places, so it is removed before typing.
        d.m_edtAreaCode.SetWindowText(L"");
        d.m_edtAreaCode.SetFocus();
        // The letter is dropped, which leaves 075512, and the limit of five then drops the final
        // 2: 07551.
        kit::TypeText(d.m_edtAreaCode.m_hWnd, L"07a5512");
        typed = TextOf(d.m_edtAreaCode);
    };
    EXPECT_EQ(dialog.DoModal(), kStillOpen);
    EXPECT_EQ(shown, L"020");
    EXPECT_EQ(typed, L"07551");
}

TEST_F(AccountDialogsTest, AreaCodeEscapeKeepsItOpenCancelClosesWithoutARequest)
{
    AreaCodeDialog dialog;
    bool openAfterEscape = false;
    dialog.drive = [&](AreaCodeDialog& d) {
        // A code that would pass the length check, so an Escape or Cancel taken for OK would show
        // up in areaCodes.
        d.m_edtAreaCode.SetWindowText(L"010");
        d.m_edtAreaCode.SetFocus();
        kit::KeyPress(d.m_edtAreaCode.m_hWnd, Qt::Key_Escape);
        kit::PumpMessages(50);
        // Has to be asked within `drive`, because the wrapper ends an open dialog soon afterwards.
        // The Cancel that follows then supplies the result.
        openAfterEscape = d.StillOpen();
        Command(d, IDCANCEL);
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_TRUE(utility->areaCodes.empty());
}

TEST_F(AccountDialogsTest, AreaCodeEnterSendsAndARefusedRequestIsShown)
{
    // The request is refused at once. The dialog still closes with IDOK, and the failure shows
    // only as a message box; the code and a non-zero cookie are recorded all the same.
    utility->areaAnswer = S_FALSE;
    AreaCodeDialog dialog;
    dialog.drive = [&](AreaCodeDialog& d) {
        d.m_edtAreaCode.SetWindowText(L"0755");
        d.m_edtAreaCode.SetFocus();
        kit::KeyPress(d.m_edtAreaCode.m_hWnd, Qt::Key_Return);
        kit::PumpMessages(50);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(utility->areaCodes, std::vector<std::wstring>({L"0755"}));
    ASSERT_EQ(utility->cookies.size(), 1u);
    EXPECT_NE(utility->cookies[0], 0u);
    EXPECT_EQ(boxes, std::vector<std::wstring>({L"设置区号失败！"}));
}

TEST_F(AccountDialogsTest, AreaCodeWithoutTheUtilityInterfaceClosesWithoutARequest)
{
    AreaCodeDialog dialog;
    dialog.drive = [&](AreaCodeDialog& d) {
        // Released only after the dialog is up, so it starts with the interface and loses it
        // before OK.
        layer.m_pUtility.Release();
        d.m_edtAreaCode.SetWindowText(L"0755");
        Command(d, IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(utility->areaCodes.empty());
    EXPECT_TRUE(boxes.empty());
}

// ---- the profile-completion dialog ----

TEST(ProfileChecks, NamesByWeightedLengthAndCharacters)
{
    // The limit is 30, with a Chinese character weighing 2 and an ASCII letter 1: fifteen Chinese
    // characters give 30 and pass, sixteen give 32 and fail. Li雷 weighs 1 + 1 + 2 = 4. Digits,
    // blanks and full stops fail whatever the length.
    struct Case {
        const char* rule;
        std::wstring name;
        bool valid;
    } cases[] = {
        {"15 Chinese characters weigh 30", std::wstring(15, L'张'), true},
        {"16 Chinese characters weigh 32", std::wstring(16, L'张'), false},
        {"30 ASCII letters", std::wstring(30, L'a'), true},
        {"31 ASCII letters", std::wstring(31, L'a'), false},
        {"letters mixed with Chinese", L"Li雷", true},
        {"a digit", L"张3", false},
        {"a blank", L"张 三", false},
        {"an ASCII full stop", L"张.三", false},
        {"empty", L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIVRCheckMsgDlg::IsValidName(c.name), c.valid) << c.rule;
}

TEST(ProfileChecks, EmailsByTheConfiguredPattern)
{
    // The pattern comes from the configuration singleton, so the defaults are loaded first and
    // settings left by another test cannot decide the result.
    CClientConfig::Instance().SetDefaults();
    // The long address has 24 letters, the at sign and 7 more characters, 32 in all, so its length
    // rules it out although its ending is a good one.
    struct Case {
        const char* rule;
        const wchar_t* email;
        bool valid;
    } cases[] = {
        {"two-letter last label", L"li.lei@example.cn", true},
        {"net", L"lilei@example.net", true},
        {"COM all upper case", L"lilei@EXAMPLE.COM", true},
        {"Com mixed case", L"lilei@example.Com", false},
        {"other three-letter label", L"lilei@example.xyz", false},
        {"no at sign", L"lilei.example.com", false},
        {"over 30 characters", L"abcdefghijklmnopqrstuvwx@abc.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CIVRCheckMsgDlg::IsValidEmail(c.email), c.valid) << c.rule;
}

using ProfileDialog = Driven<CIVRCheckMsgDlg>;

TEST_F(AccountDialogsTest, ProfileTypingFiltersAndEnablesConfirmWhileTheAgreementIsTicked)
{
    CClientConfig::Instance().SetDefaults();
    ProfileDialog dialog;
    std::wstring name, email;
    int beepsForDigit = 0;
    // Each flag starts as the opposite of what is expected, so the test fails if `drive` never
    // runs.
    bool enabledAtStart = true, enabledByTyping = false, enabledUnticked = true, enabledTickedAgain = false;
    dialog.drive = [&](ProfileDialog& d) {
        enabledAtStart = d.m_btnOK.IsWindowEnabled();
        d.m_edtName.SetFocus();
        kit::TypeText(d.m_edtName.m_hWnd, L"Li");
        // Cleared after the letters, so that only the refused digit is counted.
        g_beeps = 0;
        kit::TypeText(d.m_edtName.m_hWnd, L"3");
        beepsForDigit = g_beeps;
        kit::TypeText(d.m_edtName.m_hWnd, L"雷");
        name = TextOf(d.m_edtName);
        d.m_edtEmail.SetFocus();
        kit::TypeText(d.m_edtEmail.m_hWnd, L"li lei@example.cn");
        email = TextOf(d.m_edtEmail);
        kit::PumpMessages(20);
        // No field has lost the focus yet: typing alone enables the button.
        enabledByTyping = d.m_btnOK.IsWindowEnabled();
        // SetCheck changes the mark but sends no click notification, so the command follows it to
        // make the dialog look at the box again.
        d.m_chkAgree.SetCheck(0);
        Command(d, IDC_IVR_AGREE);
        enabledUnticked = d.m_btnOK.IsWindowEnabled();
        d.m_chkAgree.SetCheck(1);
        d.m_edtName.SetFocus(); // the e-mail edit loses the focus: its flag is set
        d.m_edtEmail.SetFocus();
        kit::PumpMessages(20);
        Command(d, IDC_IVR_AGREE);
        enabledTickedAgain = d.m_btnOK.IsWindowEnabled();
        Command(d, IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(enabledAtStart);
    EXPECT_EQ(beepsForDigit, 1);
    EXPECT_EQ(name, L"Li雷");
    EXPECT_EQ(email, L"lilei@example.cn");
    EXPECT_TRUE(enabledByTyping);
    EXPECT_FALSE(enabledUnticked);
    EXPECT_TRUE(enabledTickedAgain);
    // The confirmed texts are read from the dialog's members, since its edits no longer exist
    // after DoModal.
    EXPECT_EQ(dialog.m_strName, L"Li雷");
    EXPECT_EQ(dialog.m_strEmail, L"lilei@example.cn");
}

TEST_F(AccountDialogsTest, ProfileConfirmChecksNameThenEmailAndFocusLossShowsTheHints)
{
    CClientConfig::Instance().SetDefaults();
    ProfileDialog dialog;
    std::wstring nameHint;
    bool nameHintShown = false;
    dialog.drive = [&](ProfileDialog& d) {
        d.m_edtName.SetFocus();
        d.m_edtEmail.SetFocus(); // the empty name loses the focus
        kit::PumpMessages(20);
        nameHint = TextOf(d.m_stcNameHint);
        nameHintShown = d.m_stcNameHint.IsWindowVisible() != FALSE;
        // Both fields are empty here, yet only the name's box is recorded: the first failure stops
        // the check. The second OK has a good name and so gets as far as the e-mail.
        Command(d, IDOK);
        d.m_edtName.SetWindowText(L"李雷");
        d.m_edtEmail.SetWindowText(L"lilei@example.xyz");
        Command(d, IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), kStillOpen);
    EXPECT_EQ(nameHint, L"请填写您的真实姓名");
    EXPECT_TRUE(nameHintShown);
    // Still false although 李雷 passed the check at OK: the name edit lost the focus only while it
    // was empty, and the later text was set without moving the focus.
    EXPECT_FALSE(dialog.m_bNameValid);
    EXPECT_EQ(boxes, std::vector<std::wstring>({L"请填写您的真实姓名", L"请填写正确的邮箱地址"}));
}

} // namespace
