// The short-message windows on the run's X display with the project's skin: Alt+S and Alt+C
// pressed on the keyboard (through XTest, as from a user's hand) send and close in the
// conversation window and in the group window; the views draw the skin's pictures. Pictures of
// both windows and of the number import are kept beside the build (sms-skinned-*.png).
#include "sms_fixture.h"

#include "MoreShortMessageThread.h"
#include "SMImport.h"
#include "SMessageWinThread.h"
#include "SendShortMessageDlg.h"
#include "SerMsgController.h"
#include "ServicePayloads.h"
#include "SkinResourceManager.h"
#include "SystemTipDlg.h"
#include "ClientConfig.h"
#include "SMessageHtml.h"
#include "common/project_skin.h"
#include "common/xtest.h"
#include "win/files.h"

#include <QGuiApplication>
#include <QImage>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace smstest;
namespace kit = vl::mfc::test;
namespace xtest = vl::mfc::xtest;

namespace {

constexpr unsigned long kAltL = 0xFFE9;

// Alt held down around one letter key (an X keysym: 's', 'c').
void AltChord(unsigned long key)
{
    xtest::Key(kAltL, true);
    xtest::Key(key, true);
    xtest::Key(key, false);
    xtest::Key(kAltL, false);
}

// How many pixels of a window's client are far from white and from the window's ground.
int Inked(HWND hwnd)
{
    CRect r;
    ::GetClientRect(hwnd, &r);
    int inked = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = kit::SurfacePixel(hwnd, x, y);
            inked += GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 170;
        }
    return inked;
}

// How many pixels of a window's client within `half` of `at` differ from `ground` by more
// than a little, and how many of them are mostly red.
struct Ink {
    int any = 0, red = 0;
};
Ink InkAround(HWND hwnd, POINT at, int half, COLORREF ground)
{
    Ink ink;
    for (int y = at.y - half; y <= at.y + half; ++y)
        for (int x = at.x - half; x <= at.x + half; ++x) {
            const COLORREF c = kit::SurfacePixel(hwnd, x, y);
            if (c == CLR_INVALID)
                continue;
            const int d = std::abs(GetRValue(c) - GetRValue(ground)) + std::abs(GetGValue(c) - GetGValue(ground)) +
                          std::abs(GetBValue(c) - GetBValue(ground));
            ink.any += d > 60;
            ink.red += d > 60 && GetRValue(c) > 150 && GetGValue(c) < 120 && GetBValue(c) < 120;
        }
    return ink;
}

class ShortMessageOnX : public SmsTest {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X display";
        if (std::string why = xtest::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        static const bool themed = [] {
            CSkinResourceManager::InitaliseVarnex();
            CString theme = vltest::ThemePath();
            return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1)) != FALSE;
        }();
        ASSERT_TRUE(themed) << "the build draws the skin";
        // The views read their pictures from the program's skin folder: the build's.
        static const bool pictured = [] {
            const char* bin = std::getenv("VELMOR_BIN_DIR");
            const std::filesystem::path skin = std::filesystem::absolute(std::filesystem::path(bin ? bin : ".") / "skin");
            const std::filesystem::path home =
                std::filesystem::temp_directory_path() / ("sms-skin-" + std::to_string(::getpid()));
            std::error_code ec;
            std::filesystem::remove_all(home, ec);
            std::filesystem::create_directories(home, ec);
            std::filesystem::create_directory_symlink(skin, home / "skin", ec);
            CClientConfig::Instance().SetProgramFolder(vl::FromPath(home));
            CClientConfig::Instance().SetDefaults();
            return !ec;
        }();
        ASSERT_TRUE(pictured);
        detailed = Make<DetailedUser>();
        layer.m_pUtility = detailed;
        layer.SetLoginState(eLoginState_Online);
        SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(r.text);
            return IDYES;
        });
    }
    void TearDown() override
    {
        if (!detailed)
            return;
        SetSystemTipAnswerer({});
        layer.m_pUtility = utility;
        detailed->Release();
    }

    // The window takes the keyboard as when the user clicks it.
    static bool Activate(HWND window)
    {
        ::SetForegroundWindow(window);
        return kit::PumpUntil(
            [&] { return QGuiApplication::applicationState() == Qt::ApplicationActive && ::GetActiveWindow() == window; },
            5000);
    }

    DetailedUser* detailed = nullptr;
    std::vector<std::wstring> tips;
};

TEST_F(ShortMessageOnX, AltSSendsAndAltCClosesTheConversation)
{
    InstallSMessageConversationOpener();
    const std::wstring number = L"13712345678";
    auto c = CSMessageConversations::Instance().Open(20001, 0, number, 1, 0, 0);
    ASSERT_TRUE(kit::PumpUntil([&] { return c->hWnd && ::IsWindowVisible(c->hWnd); }));
    auto* dlg = dynamic_cast<SendShortMessageDlg*>(CWnd::FromHandlePermanent(c->hWnd));
    ASSERT_NE(dlg, nullptr);
    kit::PumpMessages(400);
    tagSMBalanceInfo info {};
    info.Balance.llBalance = 100000;
    info.Balance.llPrice = 100;
    tagRouterMessage answer;
    answer.nType = eRouterMsg_SMBalance;
    answer.nPayloadSize = sizeof info;
    answer.pPayload = &info;
    dlg->OnRouterMsg(&answer);
    dlg->TalkPage().Input().SetWindowText(L"明天上午十点开会，请准时参加。");
    ASSERT_TRUE(Activate(dlg->m_hWnd));
    kit::PumpMessages(200);
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, xtest::PngPath("sms-skinned-conversation.png")));
    // The skinned controls draw their faces: the send bar's buttons and boxes are not blank.
    for (CWnd* w : std::initializer_list<CWnd*> {&dlg->SendBar().SendButton(), &dlg->SendBar().CloseButton(),
             &dlg->SendBar().SignatureBox(), &dlg->TalkPage().HistoryButton()})
        EXPECT_GT(Inked(w->m_hWnd), 20) << w->GetDlgCtrlID();

    AltChord('s');
    ASSERT_TRUE(kit::PumpUntil([&] { return messages->sent.size() == 1; }, 5000)) << "Alt+S sent nothing";
    EXPECT_EQ(messages->sent[0].content.rfind(L"明天上午十点开会", 0), 0u);
    EXPECT_TRUE(tips.empty());

    // A failed report shows the skin's failure mark, and a reply of one long unbroken run
    // wraps inside the live view.
    tagSMessage failed = NewSMessage();
    failed.strPhoneNumber = number;
    failed.bIOFlag = 1;
    failed.nStatusFlag = 2;
    failed.strMessageId = L"12345678901234567890123456789012";
    dlg->TalkPage().Live().ShowSMessageReport(failed);
    tagSMessage reply = NewSMessage();
    reply.strPhoneNumber = number;
    reply.strMessageContent = L"收到：" + std::wstring(120, L'8');
    dlg->TalkPage().Live().ShowSMessage(reply, 0);
    kit::PumpMessages(300);
    const HWND live = dlg->TalkPage().Live().GetBrowserWindow();
    POINT mark {};
    ASSERT_TRUE(vl::mfc::html::ElementPoint(live, L"dlgimg", mark));
    EXPECT_GT(InkAround(live, mark, 7, RGB(0xff, 0xec, 0xec)).red, 60) << "no failure mark";
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, xtest::PngPath("sms-skinned-conversation-report.png")));

    // The history panel with its skinned search, paging links and labels, and the toggle
    // strip under the pointer.
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    kit::PumpMessages(300);
    // The day group's arrow is the skin's picture.
    SYSTEMTIME today {};
    ::GetLocalTime(&today);
    const std::wstring day = SMessageDateText(CRecordDate(today.wYear, today.wMonth, today.wDay));
    const HWND history = dlg->HistoryPanel().View().GetBrowserWindow();
    POINT arrow {};
    ASSERT_TRUE(vl::mfc::html::ElementPoint(history, day + L"img", arrow)) << vl::WideToUtf8(day);
    const Ink drawn = InkAround(history, arrow, 7, RGB(0xef, 0xef, 0xef));
    EXPECT_GT(drawn.any, 6) << "no day arrow";
    EXPECT_EQ(drawn.red, 0);
    CRect strip;
    dlg->Toggle().GetWindowRect(&strip);
    MSG move {};
    move.hwnd = dlg->m_hWnd;
    move.message = WM_MOUSEMOVE;
    move.pt = strip.CenterPoint();
    dlg->PreTranslateMessage(&move);
    kit::PumpMessages(100);
    EXPECT_TRUE(dlg->Toggle().IsWindowVisible());
    EXPECT_TRUE(kit::SaveWindowPng(dlg->m_hWnd, xtest::PngPath("sms-skinned-history.png")));
    EXPECT_GT(Inked(dlg->HistoryPanel().Link(IDC_SMS_FIRST).m_hWnd), 3);

    ASSERT_TRUE(Activate(dlg->m_hWnd));
    HWND h = dlg->m_hWnd;
    AltChord('c');
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(h); }, 5000)) << "Alt+C left the window open";
    CSMessageConversations::Instance().SetOpener({});
}

// The pictures the conversation views name are where the windows read them: small PNGs with
// a clear ground, the arrows in the secondary text colour and the failure mark a red disc.
TEST_F(ShortMessageOnX, TheViewsPicturesComeFromTheSkinFolder)
{
    const SMessageSkinPictures pictures = GetSMessageSkinPictures();
    struct Case {
        std::wstring path;
        bool red;
    } cases[] = {{pictures.up, false}, {pictures.down, false}, {pictures.report, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(vl::WideToUtf8(c.path));
        QImage image(QString::fromStdWString(c.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(16, 16));
        ASSERT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(image.pixel(15, 15)), 0);
        int inked = 0, red = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const QRgb p = image.pixel(x, y);
                inked += qAlpha(p) > 128;
                red += qAlpha(p) > 128 && qRed(p) > 180 && qGreen(p) < 80;
            }
        EXPECT_GT(inked, 8);
        EXPECT_EQ(red > 60, c.red);
    }
}

TEST_F(ShortMessageOnX, AltSSendsAndAltCClosesTheGroupWindow)
{
    InstallMoreSMessageWindowFinder();
    CMoreShortMessage::SetSnapshotSource([] {
        SMLoadSnapshot snap;
        snap.ok = true;
        return snap;
    });
    OpenMoreSMessageWindow(L"654321", 0, 0);
    CMoreSMessageThread* t = nullptr;
    ASSERT_TRUE(kit::PumpUntil([&] { return (t = FindMoreSMessageWindow(L"654321")) != nullptr; }));
    ASSERT_TRUE(kit::PumpUntil([&] { return t->Window() && !t->Window()->Loading(); }));
    CMoreShortMessage* w = t->Window();
    tagSMSBalanceInfo& b = w->Balance();
    b.bValid = 1;
    b.llBalance = 100000000;
    b.llPrice = 100;
    ASSERT_EQ(w->Recipients().AddTyped(L"张三", L"13800138001"), 1);
    ASSERT_EQ(w->Recipients().AddTyped(L"李四", L"13800138002"), 1);
    w->Input().SetWindowText(L"周五下午三点开会");
    ASSERT_TRUE(Activate(w->m_hWnd));
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveWindowPng(w->m_hWnd, xtest::PngPath("sms-skinned-group.png")));
    EXPECT_GT(Inked(w->SendButton().m_hWnd), 20);
    EXPECT_GT(Inked(w->SignatureBox().m_hWnd), 20);

    AltChord('s');
    ASSERT_TRUE(kit::PumpUntil([&] { return !messages->sent.empty(); }, 5000)) << "Alt+S sent nothing";
    EXPECT_TRUE(messages->sent[0].group);
    HWND h = w->m_hWnd;
    AltChord('c');
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(h); }, 5000)) << "Alt+C left the window open";
    kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; });
    CMoreShortMessage::SetSnapshotSource({});
    CSerMsgController::GetInstance()->SetGroupWindowFinder({});
}

// The number import with its skin: the frame, the skinned buttons and edits, and the two
// template downloads as underlined links.
TEST_F(ShortMessageOnX, TheNumberImportWithItsLinks)
{
    CMoreShortMessageExportFile dialog;
    dialog.SetExisting(2);
    ASSERT_TRUE(dialog.Create(IDD_MORESMS_IMPORT, nullptr));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_TRUE(kit::PumpUntil([&] { return kit::HostWindow(dialog.m_hWnd)->isExposed(); }, 3000));
    kit::PumpMessages(200);
    EXPECT_TRUE(kit::SaveWindowPng(dialog.m_hWnd, xtest::PngPath("sms-skinned-import.png")));
    for (bool csv : {true, false}) {
        CHyperLink& link = dialog.TemplateLink(csv);
        EXPECT_EQ(link.GetUnderline(), 1);
        EXPECT_EQ(std::wstring(link.GetDisplayText()), csv ? L".csv" : L".txt");
        EXPECT_GT(Inked(link.m_hWnd), 5);
    }
    EXPECT_EQ(dialog.RemainingText(), L"98");
    dialog.DestroyWindow();
}

} // namespace
