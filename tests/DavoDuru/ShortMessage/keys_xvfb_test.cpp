// The short-message windows on the run's X display with the project's skin: Alt+S and Alt+C
// pressed on the keyboard (through XTest, as from a user's hand) send and close in the
// conversation window and in the group window; their menus are the skin's menus; the controls
// made hidden stay hidden in their places; the views draw the skin's pictures. Pictures of
// both windows, their menus and the number import are kept beside the build (sms-skinned-*.png).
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
    return kit::InkedPixels(hwnd, r, 3 * 170);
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

// What a skin menu shows: its items' ids, texts and ticks, in order.
struct ShownItem {
    UINT id;
    std::wstring text;
    bool checked;
    bool operator==(const ShownItem&) const = default;
};
std::vector<ShownItem> ItemsOf(CMenuEx& menu)
{
    std::vector<ShownItem> out;
    for (tagMenuItemBase* item : menu.Items())
        out.push_back({item->nID, std::wstring(item->strText.GetString()), (item->dwState & kMenuItemChecked) != 0});
    return out;
}

// A skin menu as the windows open it: the skin's menu kind, its width, open for its owner at
// the given corner.
void ExpectSkinMenu(CMenuEx* menu, HWND owner, int width, CPoint corner)
{
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(::IsWindow(menu->GetSafeHwnd()));
    EXPECT_TRUE(menu->IsWindowVisible());
    EXPECT_EQ(menu->m_nResourceType, int(eSRT_Menu));
    EXPECT_EQ(menu->GetMenuWidth(), width);
    EXPECT_EQ(menu->GetCommandWnd(), owner);
    CRect r;
    menu->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), corner);
    EXPECT_EQ(r.Width(), width);
}

// The middle of a skin menu's item, in the menu's client.
CPoint ItemPoint(CMenuEx& menu, UINT id)
{
    tagMenuItemBase* item = menu.FindItem(id);
    return item ? item->rcItem.CenterPoint() : CPoint(-1, -1);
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

    // A conversation with a bare number on its thread, once its window shows.
    static SendShortMessageDlg* OpenConversation(const std::wstring& number)
    {
        InstallSMessageConversationOpener();
        auto c = CSMessageConversations::Instance().Open(20001, 0, number, 1, 0, 0);
        if (!kit::PumpUntil([&] { return c->hWnd && ::IsWindowVisible(c->hWnd); }))
            return nullptr;
        return dynamic_cast<SendShortMessageDlg*>(CWnd::FromHandlePermanent(c->hWnd));
    }
    static void CloseConversation(SendShortMessageDlg* dlg)
    {
        HWND h = dlg->m_hWnd;
        dlg->SendMessage(WM_CLOSE);
        kit::PumpUntil([&] { return !::IsWindow(h); });
        CSMessageConversations::Instance().SetOpener({});
    }

    // The group window on its thread with no contacts to load, once the loader is done.
    static CMoreShortMessage* OpenGroupWindow(const std::wstring& key)
    {
        InstallMoreSMessageWindowFinder();
        CMoreShortMessage::SetSnapshotSource([] {
            SMLoadSnapshot snap;
            snap.ok = true;
            return snap;
        });
        OpenMoreSMessageWindow(key, 0, 0);
        CMoreSMessageThread* t = nullptr;
        if (!kit::PumpUntil([&] { return (t = FindMoreSMessageWindow(key)) != nullptr; }) ||
            !kit::PumpUntil([&] { return t->Window() && !t->Window()->Loading(); }))
            return nullptr;
        return t->Window();
    }
    static void ForgetGroupWindows()
    {
        kit::PumpUntil([] { return MoreSMessageThreadCount() == 0; });
        CMoreShortMessage::SetSnapshotSource({});
        CSerMsgController::GetInstance()->SetGroupWindowFinder({});
    }

    DetailedUser* detailed = nullptr;
    std::vector<std::wstring> tips;
};

TEST_F(ShortMessageOnX, AltSSendsAndAltCClosesTheConversation)
{
    const std::wstring number = L"13712345678";
    auto* dlg = OpenConversation(number);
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

// The conversation's two menus are the skin's: the number menu under the receiving number,
// 110 wide, the current number ticked; the send-key menu under its arrow, 170 wide, the
// account's send key ticked. Clicking an item does what the item says.
TEST_F(ShortMessageOnX, TheConversationMenusAreTheSkinsMenus)
{
    const std::wstring number = L"13712345678";
    auto* dlg = OpenConversation(number);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(Activate(dlg->m_hWnd));
    kit::PumpMessages(300);

    CSendShortMessagePage1& card = dlg->ContactCard();
    ASSERT_NE(card.Contact(), nullptr);
    for (const wchar_t* more : {L"13912345601", L"13912345602"}) {
        tagPhoneInfoNode phone;
        phone.strPhoneNumber = more;
        card.Contact()->Phones.push_back(phone);
    }
    card.Invalidate();
    card.UpdateWindow();
    kit::PumpMessages(100);
    card.OnNumberButton();
    kit::PumpMessages(200);
    CRect under = card.NumberRect();
    card.ClientToScreen(&under);
    ExpectSkinMenu(card.NumberMenu(), card.m_hWnd, 110, CPoint(under.left, under.bottom + 5));
    EXPECT_EQ(ItemsOf(*card.NumberMenu()), (std::vector<ShownItem> {{1280, number, true},
                                               {1281, L"13912345601", false}, {1282, L"13912345602", false}}));
    EXPECT_TRUE(kit::SaveScreenPng(xtest::PngPath("sms-skinned-conversation-numbers.png")));
    CPoint at = ItemPoint(*card.NumberMenu(), 1282);
    kit::Click(card.NumberMenu()->m_hWnd, at.x, at.y);
    ASSERT_TRUE(kit::PumpUntil([&] { return card.GetReceiveNumber() == L"13912345602"; }));
    EXPECT_FALSE(card.NumberMenu()->IsWindowVisible());

    layer.AccountConfig().nSMSendMode = 0;
    layer.AccountConfig().nSMMsgMode = 1;
    CSendShortMessagePage6& bar = dlg->SendBar();
    bar.OnMode();
    kit::PumpMessages(200);
    CRect arrow;
    bar.ModeButton().GetWindowRect(&arrow);
    ExpectSkinMenu(bar.ModeMenu(), bar.m_hWnd, 170, CPoint(arrow.left, arrow.bottom));
    EXPECT_EQ(ItemsOf(*bar.ModeMenu()),
        (std::vector<ShownItem> {{1339, L"按Enter键发送消息", true}, {1350, L"按Ctrl+Enter键发送消息", false},
            {1352, L"消息模式", true}}));
    EXPECT_TRUE(kit::SaveScreenPng(xtest::PngPath("sms-skinned-conversation-sendkeys.png")));
    at = ItemPoint(*bar.ModeMenu(), 1350);
    kit::Click(bar.ModeMenu()->m_hWnd, at.x, at.y);
    EXPECT_TRUE(kit::PumpUntil([&] { return layer.AccountConfig().nSMSendMode == 1; }));
    bar.OnMode();
    kit::PumpMessages(100);
    at = ItemPoint(*bar.ModeMenu(), 1352);
    kit::Click(bar.ModeMenu()->m_hWnd, at.x, at.y);
    EXPECT_TRUE(kit::PumpUntil([&] { return layer.AccountConfig().nSMMsgMode == 0; }));
    CloseConversation(dlg);
}

// The conversation's controls made hidden: the old message box in the template's corner,
// never laid out, bounding the splitter; the history panel's "更多.." link at its top right and
// its list under the view's place, skinned as a list.
TEST_F(ShortMessageOnX, TheConversationsHiddenControlsKeepTheirPlaces)
{
    auto* dlg = OpenConversation(L"13712345678");
    ASSERT_NE(dlg, nullptr);
    dlg->SendMessage(WM_SMSDLG_HISTORY, 0, 1);
    kit::PumpMessages(300);
    auto place = [](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        w.GetParent()->ScreenToClient(&r);
        return r;
    };

    CSendShortMessagePage5& talk = dlg->TalkPage();
    CShowEidt& box = talk.OldBox();
    ASSERT_TRUE(::IsWindow(box.m_hWnd));
    EXPECT_EQ(box.GetDlgCtrlID(), 1322);
    EXPECT_FALSE(box.IsWindowVisible());
    EXPECT_EQ(box.m_nResourceType, int(eSRT_RichEditControl));
    CRect dialogUnits(0, 0, 237, 82);
    talk.MapDialogRect(&dialogUnits);
    EXPECT_EQ(place(box), dialogUnits);
    dlg->SetWindowPos(nullptr, 0, 0, 700, 600, SWP_NOMOVE | SWP_NOZORDER);
    kit::PumpMessages(100);
    EXPECT_EQ(place(box), dialogUnits) << "laid out";
    // The splitter: a drag line spans the box; a drop 49 pixels below its top is refused, 50
    // taken.
    const CRect band = talk.SplitterBand();
    for (const auto& [y, taken] : {std::pair {dialogUnits.top + 49, false}, {dialogUnits.top + 50, true}}) {
        SCOPED_TRACE(y);
        const int before = talk.InputHeight();
        talk.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(band.left + 20, band.top + 2));
        talk.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(band.left + 20, y));
        if (taken) {
            EXPECT_EQ(talk.DragLine().left, dialogUnits.left);
            EXPECT_EQ(talk.DragLine().right, dialogUnits.right);
        }
        talk.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(band.left + 20, y));
        CRect client;
        talk.GetClientRect(&client);
        EXPECT_EQ(talk.InputHeight(), taken ? int(client.bottom) - y - 30 : before);
    }

    CSendShortMessagePage7& panel = dlg->HistoryPanel();
    CRect client;
    panel.GetClientRect(&client);
    CHyperLink& more = panel.MoreLink();
    ASSERT_TRUE(::IsWindow(more.m_hWnd));
    EXPECT_EQ(more.GetDlgCtrlID(), 1313);
    EXPECT_FALSE(more.IsWindowVisible());
    EXPECT_EQ(place(more), CRect(client.right - 35, client.top + 5, client.right, client.top + 25));
    CListCtrlEx& list = panel.List();
    ASSERT_TRUE(::IsWindow(list.m_hWnd));
    EXPECT_EQ(list.GetDlgCtrlID(), 1264);
    EXPECT_FALSE(list.IsWindowVisible());
    EXPECT_EQ(list.m_nResourceType, int(eSRT_ListControl));
    EXPECT_EQ(place(list), place(panel.View()));
    EXPECT_TRUE(panel.View().IsWindowVisible());
    CloseConversation(dlg);
}

TEST_F(ShortMessageOnX, AltSSendsAndAltCClosesTheGroupWindow)
{
    CMoreShortMessage* w = OpenGroupWindow(L"654321");
    ASSERT_NE(w, nullptr);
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
    ForgetGroupWindows();
}

// The group window's menus are the skin's: a recipient's numbers under the clicked cell, 110
// wide, the listed number ticked; the send keys under the arrow, 170 wide. Its "更多.." link
// is made at the record panel's top right and stays hidden in both column states.
TEST_F(ShortMessageOnX, TheGroupWindowsMenusAndHiddenLink)
{
    CMoreShortMessage* w = OpenGroupWindow(L"654322");
    ASSERT_NE(w, nullptr);
    tagLinkManInfo zhang;
    zhang.lLMServerId = 41;
    zhang.strName = L"张三";
    for (const wchar_t* n : {L"13912345601", L"13912345602"}) {
        tagPhoneInfoNode phone;
        phone.strPhoneNumber = n;
        zhang.Phones.push_back(phone);
    }
    ASSERT_EQ(w->Recipients().AddTyped(L"李四", L"13800138002"), 1);
    ASSERT_EQ(w->Recipients().AddSearchResult(&zhang, L"", L"张"), 1);
    ASSERT_TRUE(Activate(w->m_hWnd));
    kit::PumpMessages(300);

    // The click on the second row's number, as the list reports it.
    const size_t row = 1;
    CRect cell;
    ASSERT_TRUE(w->RecipientList().GetSubItemRect(int(row), 1, LVIR_BOUNDS, cell));
    w->RecipientList().ClientToScreen(&cell);
    ASSERT_EQ(w->Recipients().Rows()[row].number, L"13912345601");
    w->SendMessage(WM_LISTCTRLCL_CLICK, MAKEWPARAM(1, row), reinterpret_cast<LPARAM>(&cell));
    kit::PumpMessages(200);
    ExpectSkinMenu(w->NumberMenu(), w->m_hWnd, 110, CPoint(cell.left, cell.bottom));
    EXPECT_EQ(ItemsOf(*w->NumberMenu()),
        (std::vector<ShownItem> {{1536, L"13912345601", true}, {1537, L"13912345602", false}}));
    EXPECT_TRUE(kit::SaveScreenPng(xtest::PngPath("sms-skinned-group-numbers.png")));
    CPoint at = ItemPoint(*w->NumberMenu(), 1537);
    kit::Click(w->NumberMenu()->m_hWnd, at.x, at.y);
    EXPECT_TRUE(kit::PumpUntil([&] { return w->Recipients().Rows()[row].number == L"13912345602"; }));

    layer.AccountConfig().nSMSendMode = 1;
    layer.AccountConfig().nSMMsgMode = 0;
    w->SendMessage(WM_COMMAND, MAKEWPARAM(1410, BN_CLICKED), 0);
    kit::PumpMessages(200);
    CRect arrow;
    w->ArrowButton().GetWindowRect(&arrow);
    ExpectSkinMenu(w->SendKeyMenu(), w->m_hWnd, 170, CPoint(arrow.left, arrow.bottom));
    EXPECT_EQ(ItemsOf(*w->SendKeyMenu()),
        (std::vector<ShownItem> {{1339, L"按Enter键发送消息", false}, {1350, L"按Ctrl+Enter键发送消息", true},
            {1352, L"消息模式", false}}));
    EXPECT_TRUE(kit::SaveScreenPng(xtest::PngPath("sms-skinned-group-sendkeys.png")));
    at = ItemPoint(*w->SendKeyMenu(), 1339);
    kit::Click(w->SendKeyMenu()->m_hWnd, at.x, at.y);
    EXPECT_TRUE(kit::PumpUntil([&] { return layer.AccountConfig().nSMSendMode == 0; }));

    CHyperLink& more = w->MoreLink();
    ASSERT_TRUE(::IsWindow(more.m_hWnd));
    EXPECT_EQ(more.GetDlgCtrlID(), 1414);
    for (bool records : {false, true}) {
        SCOPED_TRACE(records);
        if (records) {
            w->ToggleRecords();
            kit::PumpMessages(200);
            ASSERT_EQ(w->ColumnWidth(), int(CMoreShortMessage::kRecords));
        }
        EXPECT_FALSE(more.IsWindowVisible());
        CRect client, r;
        w->GetClientRect(&client);
        more.GetWindowRect(&r);
        w->ScreenToClient(&r);
        EXPECT_EQ(r, CRect(client.right - 41, 22 + 5, client.right - 6, 22 + 20));
    }
    HWND h = w->m_hWnd;
    w->PostMessage(WM_CLOSE);
    EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindow(h); }, 5000));
    ForgetGroupWindows();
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
