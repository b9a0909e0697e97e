// The search bar and its drop-down, the hover card and the hover timer on the offscreen
// surface: the query's debounce and text rules, the drop-down's height, a deletion reported
// by the router, the card's placement and rows, its hiding, and strangers.
#include "BitmapEx.h"
#include "FindLMPanel.h"
#include "HoverTimer.h"
#include "LMShortInfoPanel.h"
#include "linkman_fakes.h"

#include "MessageRouter.h"

#include <gtest/gtest.h>

using namespace shell;

namespace {

using namespace lmtest;

// Runs the search bar against a replaced query function, so no contact service is involved. Tests
// set rows for the size of the next answer and read the texts that were asked from queries.
class SearchBar : public ::testing::Test {
protected:
    CMainStandIn main {400, 100, 320, 600};
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(&main);
    CFindLMPanel bar;
    std::vector<std::wstring> queries;
    int rows = 3;
    // Taken while the fixture is constructed, before SetUp installs its own function, so TearDown
    // can put the earlier one back.
    CFindLMPanel::Query previous = CFindLMPanel::QueryFunction();

    void SetUp() override
    {
        SetLinkManHost(host);
        // The rows get the ids 40, 41, 42 and so on, which the deletion test relies on. The count
        // returned matches the rows added.
        CFindLMPanel::QueryFunction() = [this](const std::wstring& text, CDisplyFindLMListBox* list) {
            queries.push_back(text);
            for (int i = 0; i < rows; ++i)
                list->AddItem(0, 3, 40 + i, 1, L"王小明", L"王小明", nullptr, {}, 1);
            return LONG(rows);
        };
        ASSERT_TRUE(bar.Create(&main, 1120));
        bar.MoveWindow(10, 10, 280, 30);
        kit::PumpMessages(20);
    }
    void TearDown() override
    {
        // The installed function captures this fixture, so it must be gone before the fixture is
        // destroyed.
        CFindLMPanel::QueryFunction() = previous;
        bar.DestroyWindow();
        SetLinkManHost(nullptr);
    }
    // A click in the edit ends its prompt, then the text arrives character by character.
    void Type(const std::wstring& text)
    {
        bar.Edit().SetFocus();
        kit::Click(bar.Edit().GetSafeHwnd(), 5, 5);
        for (wchar_t c : text)
            kit::TypeText(bar.Edit().GetSafeHwnd(), std::wstring(1, c));
    }
    int DropDownHeight()
    {
        CRect rc;
        bar.DropDown().GetWindowRect(&rc);
        return rc.Height();
    }
};

TEST_F(SearchBar, TextRules)
{
    // Blanks are removed everywhere, not just at the ends, and only then is the text compared with
    // the prompt. That is why the prompt with blanks in it also gives an empty search, while 138
    // 0013 becomes 1380013. Letter case is kept.
    struct Case {
        const wchar_t* typed;
        const wchar_t* searched;
    } cases[] = {
        {L"   ", L""}, {L"搜索联系人", L""}, {L" 搜索 联系人 ", L""}, {L" 王 小", L"王小"}, {L"138 0013", L"1380013"},
        {L"Abc", L"Abc"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CFindLMPanel::SearchText(cases[i].typed), cases[i].searched) << "case " << i;
}

TEST_F(SearchBar, KeystrokesWithinTheWaitMakeOneQueryForTheLastText)
{
    Type(L"王小明");
    EXPECT_TRUE(bar.QueryPending());
    EXPECT_TRUE(queries.empty()) << "nothing before the wait ends";
    // Waiting for the first query and then pumping 150 ms more gives a surplus query time to
    // arrive. Without the second pump the count of one would prove little.
    kit::PumpUntil([&] { return !queries.empty(); }, 2000);
    kit::PumpMessages(150);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], L"王小明");
    EXPECT_TRUE(bar.DropDown().IsWindowVisible());
    EXPECT_TRUE(bar.HasText());
    EXPECT_TRUE(bar.EnterButton().IsWindowVisible());
    // With text in the edit the search button changes to its other face and works as a clear
    // button.
    EXPECT_EQ(bar.SearchButton().GetCurAssignMaunalMode(), eManualMode1);
    CRect barRect, dropRect;
    bar.GetWindowRect(&barRect);
    bar.DropDown().GetWindowRect(&dropRect);
    EXPECT_EQ(dropRect.left, barRect.left);
    EXPECT_EQ(dropRect.top, barRect.bottom);
    // The drop-down lines up with the bar's left and bottom edges but is one pixel wider: 281 for
    // a bar of 280.
    EXPECT_EQ(dropRect.Width(), barRect.Width() + 1);
}

// The Enter button's faces come from bitmap 365: three states cut from one strip, each the
// button's own 30 x 20, so nothing is stretched.
TEST_F(SearchBar, TheEnterButtonShowsItsThreeFaces)
{
    EXPECT_EQ(bar.EnterButton().GetImageCount(), 3);
    CSize size;
    bar.EnterButton().BkgndImageSize(size);
    EXPECT_EQ(size, CSize(30, 20));
    Type(L"王");
    kit::PumpUntil([&] { return bar.EnterButton().IsWindowVisible(); }, 2000);
    // The repaint is forced at once, because the check below reads the pixel from the surface and
    // needs the button drawn by then.
    bar.EnterButton().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    kit::PumpMessages(50);
    // The normal face is the accent at the button's corner (the arrow sits in the middle).
    EXPECT_EQ(kit::SurfacePixel(bar.EnterButton().GetSafeHwnd(), 3, 3), RGB(37, 99, 235));
}

TEST_F(SearchBar, SpacesOrThePromptMakeNoQuery)
{
    for (const wchar_t* text : {L"   ", L"搜索联系人"}) {
        // Both texts run in the same bar, so the edit is emptied first; otherwise the prompt would
        // be typed after the blanks of the first pass.
        bar.Edit().SetWindowTextW(L"");
        Type(text);
        // There is no event to wait for when nothing should happen, so the test pumps for a fixed
        // time and then looks.
        kit::PumpMessages(250);
        EXPECT_TRUE(queries.empty());
        EXPECT_FALSE(bar.DropDown().IsWindowVisible());
        EXPECT_FALSE(bar.HasText());
    }
}

TEST_F(SearchBar, DropDownHeightFollowsTheRows)
{
    // Up to twelve rows the height fits 25 per row plus 25: one row gives 50 and twelve give 12 x
    // 25 + 25 = 325. From thirteen rows on it is a fixed 200, so the longer list gets the smaller
    // window.
    struct Case {
        int rows, height;
    } cases[] = {{1, 50}, {12, 325}, {13, 200}, {40, 200}};
    for (const Case& c : cases) {
        rows = c.rows;
        // On the first pass the edit is still empty and this makes no query, so the block below
        // types a character. Later passes find that text in the edit and query again directly with
        // the new row count.
        bar.RunQuery(); // the timer's work, with the edit's text
        if (queries.empty()) {
            Type(L"王");
            kit::PumpUntil([&] { return !queries.empty(); }, 2000);
        }
        EXPECT_EQ(DropDownHeight(), c.height) << c.rows << " rows";
        EXPECT_EQ(CFindLMDropDownPanel::DropDownHeight(c.rows), c.height);
    }
}

TEST_F(SearchBar, NoResultsHideTheDropDown)
{
    Type(L"王");
    kit::PumpUntil([&] { return !queries.empty(); }, 2000);
    ASSERT_TRUE(bar.DropDown().IsWindowVisible());
    // The text stays the same and only the answer changes, so the hiding comes from the empty
    // result and not from an emptied edit.
    rows = 0;
    bar.RunQuery();
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
}

TEST_F(SearchBar, RouterDeletionRemovesTheRowAndTheListStays)
{
    Type(L"王");
    kit::PumpUntil([&] { return !queries.empty(); }, 2000);
    ASSERT_EQ(bar.DropDown().List().GetCount(), 3);
    // Contact 41 is the middle one of the three rows 40, 41 and 42.
    tagContactEventInfo deleted {0, 3, 0, 41, eContactType_Normal, nullptr};
    tagRouterMessage msg;
    msg.nType = eRouterMsg_ContactDeleted;
    // The parameter carries the result of the deletion: 10 removes the row, while 11 further down
    // is ignored.
    msg.nParam = 10;
    msg.nPayloadSize = INT(sizeof deleted);
    msg.pPayload = &deleted;
    CMessageRouter::GetInstance()->Subject().PostRouterMsg(&msg);
    // The loop runs until the row is gone, so the first message has been handled before the same
    // message and payload are changed and posted again.
    kit::PumpUntil([&] { return bar.DropDown().List().GetCount() == 2; }, 2000);
    EXPECT_EQ(bar.DropDown().List().GetCount(), 2);
    EXPECT_TRUE(bar.DropDown().IsWindowVisible());
    // A failed deletion (another result) removes nothing.
    msg.nParam = 11;
    // Contact 40 is still in the list, so it is the result code that keeps the row and not an
    // unknown id.
    deleted.nLMServerID = 40;
    CMessageRouter::GetInstance()->Subject().PostRouterMsg(&msg);
    kit::PumpMessages(100);
    EXPECT_EQ(bar.DropDown().List().GetCount(), 2);
}

TEST_F(SearchBar, ClearButtonAndResultActions)
{
    Type(L"王");
    kit::PumpUntil([&] { return !queries.empty(); }, 2000);
    // A call from a row: the drop-down hides and the request reaches the dial operation.
    auto* call = new tagCallRequest;
    // The request is cleared before single fields are set, so the fields not named here hold
    // defined values. The pointer is handed over with the message, and the test does not use it
    // again.
    ClearCallRequest(*call);
    call->nMemberCount = 1;
    vl::CopyText(call->Members[0].TPhoneNumber, L"13800138000");
    bar.SendMessage(WM_FINDLMLIST_NOTIFY, MAKEWPARAM(eFindLM_Call, 0), reinterpret_cast<LPARAM>(call));
    ASSERT_EQ(host->calls.size(), 1u);
    EXPECT_STREQ(host->calls[0].Members[0].TPhoneNumber, L"13800138000");
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
    // A short message: flag 1 and the current identity.
    auto* sm = new tagLMSMessageRequest;
    sm->lOrgId = 0;
    sm->lContactId = 41;
    sm->Phone.strPhoneNumber = L"13800138000";
    bar.SendMessage(WM_FINDLMLIST_NOTIFY, MAKEWPARAM(eFindLM_SendSM, 0), reinterpret_cast<LPARAM>(sm));
    ASSERT_FALSE(host->opened.empty());
    EXPECT_EQ(host->opened.back(), L"sms:0,3,13800138000,1,-1,41");

    // The command goes straight to the bar as a click on the button would send it. As there is
    // text, it clears the edit, brings the prompt back and returns the button to its first face.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(CFindLMPanel::kSearchButtonId, BN_CLICKED), 0);
    EXPECT_FALSE(bar.HasText());
    EXPECT_TRUE(bar.Edit().IsPrompting());
    EXPECT_EQ(bar.SearchButton().GetCurAssignMaunalMode(), eManualMode0);
}

// ---- hover card ----

class HoverCard : public ::testing::Test {
protected:
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    std::unique_ptr<CMainStandIn> main;
    std::shared_ptr<RecordingHost> host;
    CLMShortInfoPanel card;
    CVLServiceLayer layer;
    OneContactService* service = svctest::Make<OneContactService>();
    ContentContact* contact = svctest::Make<ContentContact>();
    ShellHooks previous;

    void SetUp() override
    {
        // The main window and its host have to be in place before a card is shown, since the card
        // takes its position from that window.
        Place(400);
        ASSERT_TRUE(card.Create("/nonexistent/"));
        SetHoverCard(&card);
        CVLServiceLayer::SetInstance(&layer);
        contact->id = 41;
        contact->org = 0;
        contact->name = L"王小明";
        // The arrays are allocated as the real content is, with the COM task allocator, so whoever
        // receives them can free them the usual way. That memory is not zeroed, so each count,
        // pointer and entry has to be set here.
        contact->fillContent = [](_structVLLM_CONTACTINFO* c) {
            c->pName = Dup(L"王小明");
            c->pCompanyName = Dup(L"深圳某公司");
            c->pJobTitle = Dup(L"经理  ");
            c->pImArray = static_cast<_structVLLM_IMINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_IMINFO_ARRAY)));
            c->pImArray->nIMCount = 2;
            c->pImArray->pIM = static_cast<_structVLLM_IMINFO*>(CoTaskMemAlloc(2 * sizeof(_structVLLM_IMINFO)));
            // A Skype entry stands before the MSN one, so the row test shows that the choice goes
            // by type and not by position.
            c->pImArray->pIM[0] = {2, Dup(L"wang.skype")};
            c->pImArray->pIM[1] = {1, Dup(L"wang@msn")};
            c->pEmailArray =
                static_cast<_structVLLM_EMAILINFO_ARRAY*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO_ARRAY)));
            c->pEmailArray->nEmailCount = 1;
            c->pEmailArray->pEmail = static_cast<_structVLLM_EMAILINFO*>(CoTaskMemAlloc(sizeof(_structVLLM_EMAILINFO)));
            c->pEmailArray->pEmail[0] = {0, Dup(L"wang@example.com")};
        };
        service->contact = contact;
        ShellHooks hooks;
        // Only the contact service class can be created. Any other class gets a null pointer and
        // the result for an unregistered class, so the card has to cope without those services.
        hooks.create = [this](const CLSID& clsid, const IID& iid, void** out) -> HRESULT {
            if (clsid == CLSID_VLContactService)
                return service->QueryInterface(iid, out);
            *out = nullptr;
            return REGDB_E_CLASSNOTREG;
        };
        previous = SetShellHooks(hooks);
        CLMShortInfoPanel::PointerOverHook() = [](const CRect&) { return false; };
    }
    void TearDown() override
    {
        CLMShortInfoPanel::PointerOverHook() = nullptr;
        // The creation hook captures this fixture and its service, so the earlier hooks return
        // before either is released.
        SetShellHooks(previous);
        SetHoverCard(nullptr);
        card.DestroyWindow();
        CVLServiceLayer::SetInstance(nullptr);
        SetLinkManHost(nullptr);
        service->Release();
        contact->Release();
    }
    // The host holds a plain pointer to the main window, so both are replaced together; the new
    // host is installed at once.
    void Place(int left)
    {
        main = std::make_unique<CMainStandIn>(left, 50, 320, 500);
        host = std::make_shared<RecordingHost>(main.get());
        SetLinkManHost(host);
    }
    // The defaults describe the scripted contact. Type 2 makes it a known one, while type 0 is
    // what the timer test uses for a stranger.
    tagLMHoverInfo Hover(int y, LONG id = 41)
    {
        tagLMHoverInfo h;
        h.orgId = 0;
        h.contactId = id;
        h.contactType = 2;
        h.y = y;
        return h;
    }
};

TEST_F(HoverCard, PlacementBesideTheMainWindow)
{
    // The card is 290 wide and 175 high. It goes left of the main window only if its left edge
    // stays above 0: a window at 291 leaves 1, one at 290 leaves 0 and sends the card right. At y
    // = screen height - 175 the bottom would touch the screen's edge, so the card goes above the
    // pointer; one pixel higher it still fits below.
    struct Case {
        int mainLeft, y;
        bool right, above;
    } cases[] = {
        {400, 100, false, false}, {291, 100, false, false}, {290, 100, true, false}, {0, 100, true, false},
        {400, screenHeight - 175, false, true}, {400, screenHeight - 176, false, false},
    };
    for (const Case& c : cases) {
        Place(c.mainLeft);
        card.ShowContactCard(Hover(c.y));
        CRect mainRect;
        main->GetWindowRect(&mainRect);
        const CRect& r = card.CardRect();
        if (c.right)
            EXPECT_EQ(r.left, mainRect.right) << c.mainLeft;
        else
            EXPECT_EQ(r.right, mainRect.left) << c.mainLeft;
        EXPECT_EQ(r.Width(), 290);
        EXPECT_EQ(r.top, c.above ? c.y - 175 : c.y) << c.y;
        EXPECT_TRUE(card.IsWindowVisible());
        EXPECT_TRUE(card.Shadow().IsWindowVisible());
        CRect window, shadow;
        card.GetWindowRect(&window);
        card.Shadow().GetWindowRect(&shadow);
        // The card's window is larger than its nominal rectangle, and the shadow larger again. For
        // a main window at 400 and y = 100 the card spans 110 to 400, its window 105 to 398 and
        // the shadow 100 to 403, with tops at 100, 100 and 94.
        EXPECT_EQ(window, CRect(r.left - 5, r.top, r.left - 5 + 293, r.top + 188));
        EXPECT_EQ(shadow, CRect(r.left - 10, r.top - 6, r.left - 10 + 303, r.top - 6 + 198));
    }
}

TEST_F(HoverCard, PersonalContactRows)
{
    card.ShowContactCard(Hover(100));
    EXPECT_EQ(card.Kind(), CLMShortInfoPanel::eCard_Personal);
    EXPECT_EQ(card.Name(), L"王小明");
    EXPECT_EQ(card.Record().strDepartmentName, L"销售部");
    const auto* im = card.FindRow(L"MSN　 :");
    // One messenger row is shown under the label of the kind found. The contact has no QQ account,
    // so MSN takes the row and no QQ row exists.
    ASSERT_NE(im, nullptr) << "MSN without QQ";
    EXPECT_EQ(im->value, L"wang@msn");
    EXPECT_EQ(card.FindRow(L"QQ 　 :"), nullptr);
    const auto* mail = card.FindRow(L"邮   箱:");
    ASSERT_NE(mail, nullptr);
    EXPECT_TRUE(card.EmailLink().IsWindowVisible());
    // Rows start right below the company line: the personal card has no address row.
    const auto* mobile = card.FindRow(L"手   机:");
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(mobile->rcLabel.top, 38);
    EXPECT_EQ(card.FindRow(L"地   址:"), nullptr);
}

TEST_F(HoverCard, UnknownContactLeavesTheRecordAtItsDefaults)
{
    // The service knows contact 41 only, so the lookup for 99 finds nothing. The card still
    // appears, with an empty record instead of data from an earlier contact.
    card.ShowContactCard(Hover(100, 99));
    EXPECT_TRUE(card.Name().empty());
    EXPECT_TRUE(card.Record().Phones.empty());
    EXPECT_TRUE(card.IsWindowVisible());
}

TEST_F(HoverCard, OwnEnterpriseCardGrowsSoEveryRowShows)
{
    tagVLAC_ENTERPRISE_CARD own {};
    // The card structure holds bare pointers into these strings, so they must outlive the call.
    // The fields not set below stay null.
    std::wstring name = L"张伟", mail = L"zw@example.com", web = L"www.example.com";
    own.Name = name.data();
    own.Email = mail.data();
    own.WebSite = web.data();
    card.ShowEnterpriseCard(100, &own);
    kit::PumpMessages(20);
    EXPECT_EQ(card.Kind(), CLMShortInfoPanel::eCard_OwnEnterprise);
    const auto* website = card.FindRow(L"网   址:");
    ASSERT_NE(website, nullptr);
    CRect client;
    card.GetClientRect(&client);
    // The web address row ends at 218, past the ordinary card height of 175, so without the extra
    // height it would be cut off.
    EXPECT_EQ(website->rcLabel.bottom, 218);
    EXPECT_LE(website->rcLabel.bottom, client.bottom - 10) << "the last row inside the card";
    EXPECT_EQ(card.CardRect().Height(), 175 + CLMShortInfoPanel::kOwnEnterpriseExtra);
}

TEST_F(HoverCard, HidingRules)
{
    card.ShowContactCard(Hover(100));
    ASSERT_TRUE(card.IsWindowVisible());
    // Sent by hand, so the pointer need not move. Leaving only starts the hide timer; the card
    // stays until that fires.
    card.SendMessage(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(card.PendingHideDelay(), 2000u) << "leaving the card hides it 2 s later";
    EXPECT_TRUE(card.IsWindowVisible());
    // The timer message is sent directly, which spares the test the two seconds.
    card.SendMessage(WM_TIMER, CLMShortInfoPanel::kHideTimer, 0);
    EXPECT_FALSE(card.IsWindowVisible());
    EXPECT_FALSE(card.Shadow().IsWindowVisible());

    card.ShowContactCard(Hover(100));
    card.HandleHoverCode(2);
    EXPECT_EQ(card.PendingHideDelay(), 1000u) << "leaving the item: a second";
    // The pointer reached the card meanwhile: it stays.
    CLMShortInfoPanel::PointerOverHook() = [](const CRect&) { return true; };
    // The pointer is asked for again when the timer fires, not when it is started, so a card
    // reached in the meantime stays open.
    card.SendMessage(WM_TIMER, CLMShortInfoPanel::kHideTimer, 0);
    EXPECT_TRUE(card.IsWindowVisible());
    // Code 4 hides without a delay, but it too gives way while the pointer is over the card.
    card.HandleHoverCode(4);
    EXPECT_TRUE(card.IsWindowVisible());
    CLMShortInfoPanel::PointerOverHook() = [](const CRect&) { return false; };
    card.HandleHoverCode(4);
    EXPECT_FALSE(card.IsWindowVisible());
}

TEST_F(HoverCard, TimerShowsTheCardAfterTheContactRestedAndNeverForStrangers)
{
    CHoverTimer hover;
    tagLMHoverInfo stranger = Hover(100, 55);
    stranger.contactType = 0;
    HandleTreeHover(hover, kLMHoverContact, &stranger);
    EXPECT_FALSE(hover.Pending());
    // Even repeated ticks must not start anything for a stranger, because no hover was recorded.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(hover.OnTick());

    tagLMHoverInfo known = Hover(100);
    HandleTreeHover(hover, kLMHoverContact, &known);
    EXPECT_TRUE(hover.Pending());
    EXPECT_FALSE(hover.OnTick()) << "first tick takes the snapshot";
    // The same contact at the next tick once its second has passed.
    kit::PumpMessages(1100);
    TickTreeHover(hover);
    EXPECT_FALSE(hover.Pending());
    EXPECT_TRUE(card.IsWindowVisible());
    EXPECT_EQ(card.Record().lLMServerId, 41);

    // Hiding for a stranger needs no tick: it happens as soon as the hover is reported.
    HandleTreeHover(hover, kLMHoverContact, &stranger);
    EXPECT_FALSE(card.IsWindowVisible()) << "a stranger under the pointer hides the card";
}

} // namespace

namespace {

TEST_F(HoverCard, TheHeadPictureStaysInsideItsFrame)
{
    card.ShowContactCard(Hover(100));
    ASSERT_EQ(card.Kind(), CLMShortInfoPanel::eCard_Personal);
    card.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    kit::PumpMessages(50);
    // The picture fills (10, 74)-(74, 138), its frame two pixels around it; below that the
    // card's own white, down the middle of the picture where the shoulders are widest.
    EXPECT_NE(kit::SurfacePixel(card.GetSafeHwnd(), 42, 130), RGB(255, 255, 255)) << "the shoulders are drawn";
    // The picture ends at 138 and its frame at 140, so 141 is the first row that must be plain
    // card. Column 42 is the picture's middle, (10 + 74) / 2.
    for (int y = 141; y < 153; ++y)
        EXPECT_EQ(kit::SurfacePixel(card.GetSafeHwnd(), 42, y), RGB(255, 255, 255)) << y;
}

} // namespace

namespace {

// The card's picture by kind and sex: organisation people wear the organisation's pictures,
// the own person card is read as a personal contact, the own enterprise card as an
// organisation's contact.
TEST(HoverCardPicture, ChosenByKindAndSex)
{
    using K = CLMShortInfoPanel;
    // Sex 0 and 1 pick one of the kind's own two pictures. Any other value, such as 2, 7 or 9,
    // falls back to 364 whatever the kind.
    struct Case {
        K::eCardKind kind;
        int sex;
        UINT id;
    } cases[] = {
        {K::eCard_Enterprise, 0, 360}, {K::eCard_Enterprise, 1, 361}, {K::eCard_Personal, 0, 362},
        {K::eCard_Personal, 1, 363}, {K::eCard_Personal, 2, 364}, {K::eCard_Enterprise, 7, 364},
        {K::eCard_OwnPerson, 0, 362}, {K::eCard_OwnPerson, 1, 363}, {K::eCard_OwnPerson, 2, 364},
        {K::eCard_OwnEnterprise, 0, 360}, {K::eCard_OwnEnterprise, 1, 361}, {K::eCard_OwnEnterprise, 9, 364},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(K::PictureId(c.kind, c.sex), c.id) << c.kind << "/" << c.sex;
        // Each picture is a 64 x 64 bitmap, the size of the card's picture frame.
        CBitmapEx picture;
        // The size below means nothing unless the bitmap was loaded, so a failure here ends the
        // test.
        ASSERT_TRUE(picture.LoadBitmapEx(c.id)) << c.id;
        EXPECT_EQ(CSize(picture.Width(), picture.Height()), CSize(64, 64)) << c.id;
    }
}

} // namespace
