// The fading popups and the announcements: the popup's place beside each taskbar edge, a
// popup that stays under the mouse and fades five seconds after it left, the close button's
// single notice, and stored announcements shown one after another.
#include "InstantMsgController.h"
#include "MessageWndBase.h"
#include "ShellHooks.h"
#include "layer_fakes.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace shell;

using namespace svctest;
namespace kit = vl::mfc::test;

namespace {

// The owner of the popups: records each popup id it is told has closed.
class Owner : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"", 0, 0, 0, 0, 0, nullptr, nullptr) != FALSE;
    }
    std::vector<int> closed;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_IMESSAGE_CLOSED)
            closed.push_back(int(wParam));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Prompts : public IPrompts {
public:
    void OpenUrl(const std::wstring& url) override { opened.push_back(url); }
    std::vector<std::wstring> opened;
};

tagAnnouncementInfo Info(const wchar_t* org, const wchar_t* url)
{
    tagAnnouncementInfo info;
    wcscpy(info.TCaption, L"提示消息");
    wcscpy(info.TOrgName, org);
    wcscpy(info.TContent, L"  系统将于今晚升级。 ");
    wcscpy(info.TWebUrl, url);
    return info;
}

class Store : public IAnnouncementStore {
public:
    bool Next(tagSystemIMessageDetail& record) override
    {
        for (auto& r : records) {
            if (!r.displayed) {
                record = {};
                record.llMsgId = r.id;
                wcscpy(record.TOrgShortName, L"示例公司");
                wcscpy(record.TMsgContent, L"公告内容");
                return true;
            }
        }
        return false;
    }
    void MarkDisplayed(int64_t id) override
    {
        for (auto& r : records)
            if (r.id == id)
                r.displayed = true;
        marked.push_back(id);
    }
    struct Record {
        int64_t id;
        bool displayed;
    };
    std::vector<Record> records;
    std::vector<int64_t> marked;
};

class PopupTest : public ::testing::Test {
protected:
    PopupTest() : m_guard(Hooks()) { EXPECT_TRUE(owner.Make()); }
    ~PopupTest() override { owner.DestroyWindow(); }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.prompts = &prompts;
        h.log = &log;
        return h;
    }
    Prompts prompts;
    RecordingLog log;
    HooksGuard m_guard;
    Owner owner;
};

} // namespace

TEST(PopupPlaceTest, TheRectangleSitsBesideEachTaskbarEdge)
{
    const CRect screen(0, 0, 1920, 1080);
    struct Case {
        CRect work;
        int edge;
        CRect popup;
    };
    const Case cases[] = {
        {CRect(0, 40, 1920, 1080), 0, CRect(1655, 40, 1915, 210)},
        {CRect(60, 0, 1920, 1080), 1, CRect(60, 905, 320, 1075)},
        {CRect(0, 0, 1860, 1080), 2, CRect(1600, 905, 1860, 1075)},
        {CRect(0, 0, 1920, 1040), 3, CRect(1655, 870, 1915, 1040)},
        {CRect(0, 0, 1920, 1080), 3, CRect(1655, 910, 1915, 1080)}, // no taskbar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        CRect taskbar;
        EXPECT_EQ(CInstantMsgController::GetTaskbarPosition(screen, c.work, taskbar), c.edge);
        const CRect popup = CInstantMsgController::GetPopupRect(screen.Size(), c.edge, taskbar);
        EXPECT_EQ(popup, c.popup);
        EXPECT_EQ(popup.Size(), CSize(260, 170));
    }
}

TEST_F(PopupTest, APopupUnderTheMouseStaysAndFadesFiveSecondsAfterItLeft)
{
    CSystemAnnouncementWnd popup;
    ASSERT_TRUE(popup.Create(owner.GetSafeHwnd()));
    popup.SetPopupId(7);
    tagAnnouncementInfo info = Info(L"示例公司", L"https://example.com/a");
    popup.SetContent(&info);
    popup.SetPopupRect(CRect(100, 100, 360, 270));
    popup.ShowPopup();
    ASSERT_TRUE(kit::PumpUntil([&] { return popup.Alpha() == 240; }, 2000));
    kit::MouseMove(popup.GetSafeHwnd(), 100, 80);
    ASSERT_TRUE(kit::PumpUntil([&] { return popup.IsMouseInside(); }, 2000));
    kit::PumpMessages(5600);
    EXPECT_TRUE(popup.IsWindowVisible());
    EXPECT_EQ(popup.Alpha(), 240);
    EXPECT_TRUE(owner.closed.empty());

    kit::MouseLeave(popup.GetSafeHwnd());
    const auto left = std::chrono::steady_clock::now();
    ASSERT_TRUE(kit::PumpUntil([&] { return !owner.closed.empty(); }, 9000));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - left).count();
    // Five seconds, then 13 fading ticks of 50 ms.
    EXPECT_GE(ms, 5600);
    EXPECT_EQ(owner.closed, std::vector<int> {7});
    EXPECT_FALSE(popup.IsWindowVisible());
    EXPECT_EQ(popup.Alpha(), 0);
}

TEST_F(PopupTest, TheCloseButtonTellsTheOwnerOnce)
{
    CSystemAnnouncementWnd popup;
    ASSERT_TRUE(popup.Create(owner.GetSafeHwnd()));
    popup.SetPopupId(3);
    popup.SetPopupRect(CRect(100, 100, 360, 270));
    popup.ShowPopup();
    kit::PumpMessages(50);
    const CRect close = popup.CloseButton().GetRect();
    ASSERT_FALSE(close.IsRectEmpty());
    kit::MouseMove(popup.GetSafeHwnd(), close.CenterPoint().x, close.CenterPoint().y);
    kit::Click(popup.GetSafeHwnd(), close.CenterPoint().x, close.CenterPoint().y);
    kit::PumpMessages(200);
    EXPECT_EQ(owner.closed, std::vector<int> {3});
    // A press outside and a release inside is no click.
    kit::MouseDown(popup.GetSafeHwnd(), 5, 100);
    kit::MouseUp(popup.GetSafeHwnd(), close.CenterPoint().x, close.CenterPoint().y);
    kit::PumpMessages(200);
    EXPECT_EQ(owner.closed.size(), 1u);
}

TEST_F(PopupTest, TheAnnouncementsTextsAndViewButton)
{
    struct Case {
        const wchar_t* org;
        const wchar_t* url;
        std::wstring title;
        bool viewEnabled;
        std::vector<std::wstring> opened;
    };
    const Case cases[] = {
        {L"示例公司", L"https://example.com/n", L"\"示例公司\"发布公告", true, {L"https://example.com/n"}},
        {L"  ", L"http://example.com/m", L"", true, {L"http://example.com/m"}},
        {L"示例公司", L"   ", L"\"示例公司\"发布公告", false, {}},
        // Only web pages open: a file address is refused, though the popup still ends.
        {L"示例公司", L"file:///etc/passwd", L"\"示例公司\"发布公告", true, {}},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(++id);
        prompts.opened.clear();
        owner.closed.clear();
        CSystemAnnouncementWnd popup;
        ASSERT_TRUE(popup.Create(owner.GetSafeHwnd()));
        popup.SetPopupId(id);
        tagAnnouncementInfo info = Info(c.org, c.url);
        popup.SetContent(&info);
        EXPECT_EQ(popup.GetTitle(), c.title);
        EXPECT_EQ(popup.GetBody(), L"系统将于今晚升级。");
        EXPECT_EQ(popup.GetCaption(), L"提示消息");
        EXPECT_EQ(popup.ViewButton().GetState() != CVLLogicButton::kDisabled, c.viewEnabled);
        popup.OnView();
        kit::PumpMessages(30);
        EXPECT_EQ(prompts.opened, c.opened);
        EXPECT_EQ(owner.closed.size(), c.viewEnabled ? 1u : 0u);
    }
}

TEST_F(PopupTest, StoredAnnouncementsFollowOneAnotherASecondApart)
{
    Store store;
    store.records = {{11, false}, {12, false}, {13, false}};
    CInstantMsgController* controller = CInstantMsgController::GetInstance();
    ASSERT_TRUE(controller->CreateControllerWindow());
    controller->SetStore(&store);
    controller->RestartTimer();
    for (int64_t id : {11, 12, 13}) {
        SCOPED_TRACE(id);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(kit::PumpUntil([&] { return controller->OpenPopupCount() == 1; }, 4000));
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(waited, 900);
        // Marked displayed once shown, one at a time.
        EXPECT_EQ(store.marked.back(), id);
        controller->ShowNextAnnouncement();
        EXPECT_EQ(controller->OpenPopupCount(), 1);
        CSystemAnnouncementWnd* popup = controller->FirstPopup();
        ASSERT_NE(popup, nullptr);
        // The close button and the view button on the same popup: the second notice finds
        // nothing to remove.
        controller->PostMessage(WM_IMESSAGE_CLOSED, WPARAM(popup->GetPopupId()), 0);
        controller->PostMessage(WM_IMESSAGE_CLOSED, WPARAM(popup->GetPopupId()), 0);
        ASSERT_TRUE(kit::PumpUntil([&] { return controller->OpenPopupCount() == 0; }, 2000));
    }
    kit::PumpMessages(1300);
    EXPECT_EQ(controller->OpenPopupCount(), 0);
    EXPECT_EQ(store.marked, (std::vector<int64_t> {11, 12, 13}));
    controller->SetStore(nullptr);
}
