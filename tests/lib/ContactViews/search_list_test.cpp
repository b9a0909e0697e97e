// The search result list: row buttons by the kinds of numbers, the message and call actions
// with their menus, the phone-list request and hover notices, the right-click menus, the sex
// pictures, and one notification record per notice.
#include "contact_list_fixture.h"

#include "MenuEx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace contacttest;

// The window style shared by the fixture's list, the two threads' lists and the option variants,
// so all behave alike. LBS_NOINTEGRALHEIGHT keeps the window at the exact height given to Create
// instead of trimming it to whole rows, so a point such as y 190 stays inside a list 200 pixels
// high.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// The recorder is both the list's parent and its notify window, so tests read from one place what
// the list reports. Members are destroyed in reverse order: the skin goes before the list object,
// which is why TearDown destroys the list's window first.
class SearchList : public ::testing::Test {
protected:
    ComScope com;
    CRecorder owner;
    CDisplyFindLMListBox list;
    std::unique_ptr<tagListBoxResource> skin = SearchSkin();

    void SetUp() override
    {
        // A fatal assertion here skips the rest of SetUp and the test body, so no test runs
        // against a list without a window.
        ASSERT_TRUE(list.Create(kListStyle, CRect(0, 0, 300, 200), &owner, 100));
        vxtest::FakeSkin::Install(list, eSRT_SearchLMResultListBox, skin.get());
        list.SetNotifyWnd(owner.GetSafeHwnd());
        // This flag is static, shared by all menus in the process. It is cleared here and again in
        // TearDown so that a menu one test left open does not change the next.
        CMenuBase::s_m_bMenuEnable = 0;
    }
    void TearDown() override
    {
        list.DestroyWindow();
        CMenuBase::s_m_bMenuEnable = 0;
    }
    // A loaded row of a contact with these phones.
    int Row(const CPhoneInfoList& phones, long org = 0, int sex = 1, const wchar_t* name = L"王小明")
    {
        // The contact id follows the row count: the first row gets 40, the next 41, and after
        // ResetContentEx the ids start at 40 again.
        const int row = list.AddItem(org, 3, 40 + list.GetCount(), sex, name, name, nullptr, phones, 1);
        // An empty answer still counts as an answer. It marks the row loaded, so hovering sends no
        // phone-list request, while the phones given to AddItem stay in force.
        list.SetItemPhoneList(row, {});
        return row;
    }
    CPoint Middle(int row)
    {
        // The rectangle is in the list's client coordinates, which the simulated mouse calls take
        // as they are. The row must exist.
        CRect r;
        list.GetItemRect(row, &r);
        return r.CenterPoint();
    }
    // What the list does once its menu window is gone.
    void CloseMenu()
    {
        // The tests send this between cases because GetOpenMenu keeps returning the last menu
        // until then. A case that expects no menu would otherwise see the one before it.
        list.SendMessage(WM_MENUEX_NOTIFY, 0, 0);
        kit::PumpMessages(10);
    }
    // The pointer on the row, then the row painted as the current one.
    void Hover(int row)
    {
        const CPoint p = Middle(row);
        kit::MouseMove(list.GetSafeHwnd(), p.x, p.y);
        // Paints at once instead of waiting for WM_PAINT to come up in the queue. Tests read
        // button rectangles and pixels right after Hover, so the painting must be done when it
        // returns.
        list.UpdateWindow();
        kit::PumpMessages(20);
    }
};

// The stored phone type decides, not the digits: 13812345678 gives a message button as a mobile
// phone but not as a work phone. This holds for a list with default options; the variants tested
// at the end judge differently.
TEST_F(SearchList, ButtonsFollowTheKindsOfNumbers)
{
    struct Case {
        const char* what;
        CPhoneInfoList phones;
        bool message, call;
    } cases[] = {
        {"fixed lines only: the call button alone",
         {Phone(L"12345678", eSYSTEM_PType_WorkPhone, L"010"), Phone(L"87654321", eSYSTEM_PType_FamilyPhone, L"021")},
         false, true},
        {"a mobile: both buttons", {Phone(L"13812345678", eSYSTEM_PType_MobilePhone)}, true, true},
        {"a mobile number kept as a work phone is no message target",
         {Phone(L"13812345678", eSYSTEM_PType_WorkPhone)}, false, true},
        {"no numbers: no button", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list.ResetContentEx();
        const int row = Row(c.phones);
        Hover(row);
        // The pointer is to the list's own record, good until the row is deleted or the content
        // reset, so it is fetched anew for each case.
        tagDFLMLBItemData* data = list.GetRow(row);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(bool(data->bHaveMobile), c.message);
        EXPECT_EQ(bool(data->bHavePhone), c.call);
        // A button that is not offered has an empty rectangle, so the flags above and the
        // rectangles here must agree.
        EXPECT_EQ(!data->rcSMButton.IsRectEmpty(), c.message);
        EXPECT_EQ(!data->rcDPButton.IsRectEmpty(), c.call);
        if (c.call) {
            const CPoint b = data->rcDPButton.CenterPoint();
            // The rectangle alone would not prove that anything was drawn. The colour at its
            // centre shows that the right picture landed there.
            EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), b.x, b.y), kCallColour);
        }
        if (c.message) {
            const CPoint b = data->rcSMButton.CenterPoint();
            EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), b.x, b.y), kMessageColour);
        }
    }
}

// Covers both ways to send a message. The button must offer a choice when there are several
// mobiles, while a double click acts only when the target is unambiguous.
TEST_F(SearchList, MessageButtonAndDoubleClickByNumberOfMobiles)
{
    // Two mobiles: the button opens a menu of both; a double click posts nothing.
    const int two = Row({Phone(L"13812345678", 0), Phone(L"13987654321", 0), Phone(L"12345678", 1, L"010")});
    // The row must be painted as current first, since the click below aims at the centre of its
    // button rectangle.
    Hover(two);
    CPoint b = list.GetRow(two)->rcSMButton.CenterPoint();
    kit::Click(list.GetSafeHwnd(), b.x, b.y);
    kit::PumpMessages(20);
    ASSERT_NE(list.GetOpenMenu(), nullptr);
    EXPECT_EQ(MenuTexts(list.GetOpenMenu()), (std::vector<std::wstring>{L"短信 (13812345678)", L"短信 (13987654321)"}));
    // The command id carries the position among the mobiles: first id plus 0 is 13812345678, plus
    // 1 is 13987654321. The fixed line takes no place in this count.
    EXPECT_EQ(list.GetOpenMenu()->Items()[1]->nID, ID_FINDLM_SMS_FIRST + 1);
    // The second item sends to the second mobile.
    owner.FreeAll();
    // The command is sent straight to the list, as the menu would do, so no menu window has to be
    // operated. FreeAll just before ensures that Last finds this request and not an older one.
    list.SendMessage(WM_COMMAND, ID_FINDLM_SMS_FIRST + 1);
    kit::PumpMessages(20);
    auto* request = owner.Last<tagLMSMessageRequest>(WM_FINDLMLIST_NOTIFY, eFindLM_SendSM);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Phone.strPhoneNumber, L"13987654321");

    owner.FreeAll();
    CloseMenu();
    const CPoint m = Middle(two);
    kit::DoubleClick(list.GetSafeHwnd(), m.x, m.y);
    kit::PumpMessages(30);
    EXPECT_TRUE(owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_SendSM).empty());

    // One mobile: the double click sends to it; fixed lines only: the contact is chosen.
    const int one = Row({Phone(L"13812345678", 0)});
    const int fixed = Row({Phone(L"12345678", 1, L"010")});
    for (int row : {one, fixed}) {
        owner.FreeAll();
        const CPoint p = Middle(row);
        kit::DoubleClick(list.GetSafeHwnd(), p.x, p.y);
        kit::PumpMessages(30);
        // The row with one mobile gives one send request and the fixed-line row gives none.
        // Clearing the recorder at the top of the loop keeps the two counts apart.
        EXPECT_EQ(owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_SendSM).size(), row == one ? 1u : 0u);
        if (row == fixed)
            EXPECT_FALSE(owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Select).empty());
    }
}

TEST_F(SearchList, CallButtonDialsDirectlyOrOffersTheNumbers)
{
    // The first two cases share these phones and differ only in the current organisation, 5
    // against 0. That alone turns direct dialling of 8001 into a menu of two numbers.
    const CPhoneInfoList subFirst{Phone(L"8001", eSYSTEM_PType_SubPhone), Phone(L"13812345678", 0)};
    struct Case {
        const char* what;
        long curOrg;
        CPhoneInfoList phones;
        const wchar_t* dialled;  // null: a menu opens
        size_t menuItems;
    } cases[] = {
        {"a first sub phone with a current organisation is dialled", 5, subFirst, L"8001", 0},
        {"without a current organisation the numbers are offered", 0, subFirst, nullptr, 2},
        {"a single number is dialled", 0, {Phone(L"12345678", 1, L"010")}, L"12345678", 0},
        {"a main phone is not offered", 0, {Phone(L"88880000", eSYSTEM_PType_MainPhone, L"010"), Phone(L"13812345678", 0)},
         nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: the previous case's menu is closed before its row goes, and the
        // recorder is emptied before the click, so both the menu and the call found below belong
        // to this case.
        CloseMenu();
        list.ResetContentEx();
        owner.FreeAll();
        list.SetCurOrgID(c.curOrg);
        // The contact's organisation is 7 while the current one is 5 or 0, so the nOrgId check
        // below proves that the request carries the contact's own organisation.
        const int row = Row(c.phones, 7);
        Hover(row);
        const CPoint b = list.GetRow(row)->rcDPButton.CenterPoint();
        kit::Click(list.GetSafeHwnd(), b.x, b.y);
        kit::PumpMessages(20);
        auto* call = owner.Last<tagCallRequest>(WM_FINDLMLIST_NOTIFY, eFindLM_Call);
        // Dialling and the menu exclude each other: with a number expected there must be a request
        // and no menu, otherwise a menu and no request.
        if (c.dialled) {
            ASSERT_NE(call, nullptr);
            EXPECT_EQ(list.GetOpenMenu(), nullptr);
            EXPECT_EQ(call->nMemberCount, 1);
            EXPECT_STREQ(call->Members[0].TPhoneNumber, c.dialled);
            EXPECT_EQ(call->Members[0].nOrgId, 7);
            EXPECT_EQ(call->Members[0].nDepartmentId, 3);
            EXPECT_EQ(call->Members[0].nSex, 1);
            EXPECT_STREQ(call->Members[0].TName, L"王小明");
            EXPECT_EQ(call->Members[0].nPhoneType, c.phones.front().nPhoneType);
        } else {
            EXPECT_EQ(call, nullptr);
            ASSERT_NE(list.GetOpenMenu(), nullptr);
            const auto texts = MenuTexts(list.GetOpenMenu());
            // In the main-phone case two phones yield one item. A menu still opens for that one
            // number, because the contact has more than one phone.
            EXPECT_EQ(texts.size(), c.menuItems);
            for (const auto& t : texts)
                EXPECT_EQ(t.rfind(L"拨打 (", 0), 0u) << std::string(t.begin(), t.end());
        }
    }
}

// The owner plays its real part here: it answers from inside the notification, while the list is
// still waiting for the request to return. Both an empty and a filled answer must stop further
// requests for that row.
TEST_F(SearchList, PhoneListRequestIsSentOncePerRowAndLeavingPostsHoverOff)
{
    int requests = 0;
    CPhoneInfoList answer;
    const tagLMPhoneListRequest* record = nullptr;
    // The notice's high part is the row index and its lParam the request record. The contact id is
    // compared with the row's to show that the two agree before the answer is stored.
    owner.onNotice = [&](const Notice& n) {
        if (n.code != eFindLM_PhoneList)
            return;
        ++requests;
        record = reinterpret_cast<const tagLMPhoneListRequest*>(n.lParam);
        EXPECT_EQ(record->lContactId, list.GetRow(n.high)->lContactId);
        list.SetItemPhoneList(n.high, answer);
    };
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "the owner has no phones" : "the owner answers with a phone");
        list.ResetContentEx();
        owner.FreeAll();
        requests = 0;
        answer = empty ? CPhoneInfoList{} : CPhoneInfoList{Phone(L"13812345678", 0)};
        // Unlike the fixture's Row, InsertItem alone leaves the row not loaded, so the first hover
        // has something to ask for.
        const int row = list.InsertItem(0, 0, 3, 77, 0, L"李四", {}, 1);
        list.InsertItem(1, 0, 3, 78, 0, L"赵五", {}, 1);
        // Three moves to slightly different points on the same row: the first sends the request,
        // and the other two find the row answered.
        for (int i = 0; i < 3; ++i) {
            const CPoint p = Middle(row);
            kit::MouseMove(list.GetSafeHwnd(), p.x + i, p.y);
        }
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(bool(list.GetRow(row)->bHaveMobile), !empty);
        // The request is the list's own record, the same for every row.
        const CPoint other = Middle(1);
        kit::MouseMove(list.GetSafeHwnd(), other.x, other.y);
        EXPECT_EQ(requests, 2);
        EXPECT_EQ(record->lContactId, 78);
        // The keyboard reaches a row not asked for yet: the request is sent, answered before
        // the call returns, with no message loop run.
        list.InsertItem(2, 0, 3, 79, 0, L"钱六", {}, 1);
        // The hover left row 1 current, so this step reaches the row just inserted at 2.
        list.NextItem();
        EXPECT_EQ(requests, 3);
        EXPECT_EQ(record->lContactId, 79);
        EXPECT_TRUE(list.GetRow(2)->bPhoneLoaded);

        // Off the rows: the hover notice of kind 2.
        kit::PumpMessages(20);
        // The pump above delivers hover notices still in the queue and this drops them, so what is
        // found below comes from leaving the rows.
        owner.FreeAll();
        kit::MouseMove(list.GetSafeHwnd(), 20, 190);
        kit::PumpMessages(20);
        const auto hovers = owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Hover);
        // Fatal on purpose, since back() on an empty vector is undefined.
        ASSERT_FALSE(hovers.empty());
        EXPECT_EQ(hovers.back().high, kFindLMHoverOff);
    }
}

// At either end the current row stays put instead of wrapping. With no current row, next starts at
// the first row and previous at the last.
TEST_F(SearchList, ArrowKeysMoveTheCurrentRowWithinTheList)
{
    const CPhoneInfoList phones{Phone(L"13812345678", 0)};
    for (int i = 0; i < 3; ++i)
        Row(phones);
    // The steps form a chain, each starting where the one before ended; reordering them breaks the
    // check of the starting row. Only the last step needs a reset, from row 0 to none.
    struct Step {
        bool next;
        int from, to;
    } steps[] = {
        {true, -1, 0}, {true, 0, 1}, {true, 1, 2}, {true, 2, 2}, {false, 2, 1}, {false, 1, 0}, {false, 0, 0},
        {false, -1, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << (s.next ? "next from " : "previous from ") << s.from);
        if (s.from < 0 && list.GetCurSel() >= 0) {
            // The current row is kept twice, as the list box selection and as a flag in the row's
            // record. SetCurSel clears only the first, so the flag is taken off by hand, and
            // before the selection is lost, as it names the row.
            list.GetRow(list.GetCurSel())->dwFlags &= ~DWORD(kFindLMRowCurrent);
            list.SetCurSel(-1);
        }
        ASSERT_EQ(list.GetCurSel(), s.from);
        s.next ? list.NextItem() : list.PreItem();
        EXPECT_EQ(list.GetCurSel(), s.to);
        // Checks every row, so a flag left behind on the previous row is caught as well as one
        // missing on the new row.
        for (int i = 0; i < list.GetCount(); ++i)
            EXPECT_EQ(bool(list.GetRow(i)->dwFlags & kFindLMRowCurrent), i == s.to) << "row " << i;
    }
}

// Organisation id 0 marks a personal contact, which can also be deleted and edited. A contact of
// organisation 9 can only be viewed, and the separator around the delete item goes with it.
TEST_F(SearchList, RightClickMenusByKindOfContact)
{
    const CPhoneInfoList phones{Phone(L"13812345678", 0), Phone(L"12345678", 1, L"010")};
    struct Case {
        const char* what;
        long org;
        std::vector<std::wstring> texts;  // "拨打 (…)" items shortened to their prefix
    } cases[] = {
        {"personal contact", 0,
         {L"短信 (13812345678)", L"拨打 (", L"拨打 (", L"-", L"删除联系人\n", L"-", L"查看资料", L"修改资料"}},
        {"organisation contact", 9, {L"短信 (13812345678)", L"拨打 (", L"拨打 (", L"-", L"查看资料"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseMenu();
        list.ResetContentEx();
        const int row = Row(phones, c.org);
        const CPoint p = Middle(row);
        kit::Click(list.GetSafeHwnd(), p.x - 60, p.y, Qt::RightButton);
        kit::PumpMessages(20);
        ASSERT_NE(list.GetOpenMenu(), nullptr);
        EXPECT_EQ(list.GetMenuRow(), row);
        auto texts = MenuTexts(list.GetOpenMenu());
        // Reduces each call item to its prefix, so the comparison covers the number and place of
        // the call items but not how their numbers are written. Message items are compared in
        // full.
        for (auto& t : texts)
            if (t.rfind(L"拨打 (", 0) == 0)
                t = L"拨打 (";
        EXPECT_EQ(texts, c.texts);
    }
    // Right clicks can be switched off entirely.
    CloseMenu();
    list.ResetContentEx();
    // With 1 the right click opens nothing, as the null menu below shows, whatever the method's
    // name suggests.
    list.SetEnableMenuWhereRightButtonDown(1);
    const CPoint p = Middle(Row(phones));
    kit::Click(list.GetSafeHwnd(), p.x, p.y, Qt::RightButton);
    kit::PumpMessages(20);
    EXPECT_EQ(list.GetOpenMenu(), nullptr);
}

TEST_F(SearchList, MenusOfferOnlyWhatTheirCommandRangesHold)
{
    CPhoneInfoList phones;
    // Makes twelve different mobiles, 13812345000 to 13812345011, more than either command range
    // can hold.
    for (int i = 0; i < 12; ++i)
        phones.push_back(Phone((L"1381234" + std::to_wstring(5000 + i)).c_str(), 0));
    const int row = Row(phones);
    const CPoint p = Middle(row);
    kit::Click(list.GetSafeHwnd(), p.x - 60, p.y, Qt::RightButton);
    kit::PumpMessages(20);
    ASSERT_NE(list.GetOpenMenu(), nullptr);
    int messages = 0, calls = 0;
    for (const tagMenuItemBase* item : list.GetOpenMenu()->Items()) {
        // Sorts the items by command id. An id that ran past its range would be counted as the
        // other kind or land in the last branch, where only separators and ids from the delete
        // command on are accepted.
        if (item->nID >= ID_FINDLM_SMS_FIRST && item->nID <= ID_FINDLM_SMS_LAST)
            ++messages;
        else if (item->nID >= ID_FINDLM_CALL_FIRST && item->nID <= ID_FINDLM_CALL_LAST)
            ++calls;
        else
            EXPECT_TRUE(item->eType == eMenuItemType_Separator || item->nID >= ID_FINDLM_DELETE) << item->nID;
    }
    // Of twelve mobiles, eleven get a message item and ten a call item, so the two ranges are
    // capped separately.
    EXPECT_EQ(messages, 11);
    EXPECT_EQ(calls, 10);
    CloseMenu();
}

TEST_F(SearchList, SexPicturesByStoredSex)
{
    // Values outside 0 to 2 are stored as 2: both 7 and -1 end there. The stored value picks the
    // picture, so it must stay a valid index.
    const struct {
        int given, stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
    for (const auto& c : cases)
        Row({}, 0, c.given);
    list.Invalidate();
    list.UpdateWindow();
    kit::PumpMessages(20);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].given);
        tagDFLMLBItemData* data = list.GetRow(i);
        EXPECT_EQ(data->nSex, cases[i].stored);
        // rcItem is the rectangle of the picture, not of the whole row, so its centre shows the
        // sex picture's colour.
        const CPoint c = data->rcItem.CenterPoint();
        EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), c.x, c.y), kSexColours[cases[i].stored]);
    }
}

TEST_F(SearchList, ARowsTextStandsBesideItsPictureAndShortOfTheRightEdge)
{
    // The contact has no phones, so no button picture can darken the strip at the right edge that
    // is checked below.
    Row({}, 0, 1, L"王小明王小明王小明王小明王小明王小明王小明王小明王小明王小明");
    list.Invalidate();
    list.UpdateWindow();
    kit::PumpMessages(20);
    const tagDFLMLBItemData* data = list.GetRow(0);
    CRect row, client;
    list.GetItemRect(0, &row);
    list.GetClientRect(&client);
    // Looks for text by its dark pixels: true as soon as one pixel in the columns from `from` up
    // to but not including `to` has a red value under 128, over the full height of the row.
    auto darkIn = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            for (int y = row.top; y < row.bottom; ++y)
                if (GetRValue(kit::SurfacePixel(list.GetSafeHwnd(), x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(darkIn(data->rcItem.right + 5, data->rcItem.right + 40)) << "the text begins by the picture";
    EXPECT_FALSE(darkIn(client.Width() - 30, client.Width())) << "a long text stops short of the right edge";
}

// --- one record per notification ----------------------------------------------------------------

// A logical UI thread that shows a list of one contact and deletes it through the row menu.
class CSearchThread : public CWinThread {
    // Gives the class the runtime information AfxBeginThread needs to create the object itself.
    // That leaves no constructor arguments, hence the public fields below.
    DECLARE_DYNCREATE(CSearchThread)
public:
    // The fields are filled in while the thread is still suspended, so InitInstance can read them
    // without a lock. `done` belongs to the test and must outlive the thread's work.
    HWND owner = nullptr;
    long contact = 0;
    std::atomic<bool>* done = nullptr;
    // Does all the work before a message loop would start. The windows are created, used and
    // destroyed on this one thread, as Windows requires.
    BOOL InitInstance() override
    {
        CWnd host;
        host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr);
        {
            // The inner scope ends the list object before its parent window is destroyed.
            CDisplyFindLMListBox list;
            list.Create(kListStyle, CRect(0, 0, 300, 100), &host, 1);
            list.SetNotifyWnd(owner);
            list.AddItem(0, 2, contact, 1, L"联系人", L"联系人", nullptr, {}, 1);
            CRect r;
            list.GetItemRect(0, &r);
            // The right click settles which row the two commands below apply to.
            list.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(r.left + 5, r.top + 5));
            list.SendMessage(WM_COMMAND, ID_FINDLM_DELETE);
            // The delete command merely notifies the owner and leaves the row in place, so the
            // details command still finds the same contact.
            list.SendMessage(WM_COMMAND, ID_FINDLM_DETAILS);
            list.DestroyWindow();
        }
        host.DestroyWindow();
        *done = true;
        // FALSE ends the thread without entering the message loop.
        return FALSE;
    }
};
IMPLEMENT_DYNCREATE(CSearchThread, CWinThread)

TEST_F(SearchList, ListsOfTwoUiThreadsKeepTheirOwnRecords)
{
    std::atomic<bool> done[2] = {false, false};
    const long contacts[2] = {501, 502};
    for (int i = 0; i < 2; ++i) {
        // Starting suspended closes the gap between creation and the assignments below; a running
        // thread could reach InitInstance with a null `done`.
        auto* t = static_cast<CSearchThread*>(
            AfxBeginThread(RUNTIME_CLASS(CSearchThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
        ASSERT_NE(t, nullptr);
        t->owner = owner.GetSafeHwnd();
        t->contact = contacts[i];
        t->done = &done[i];
        t->ResumeThread();
    }
    // The owner's window belongs to this thread, so waiting has to pump messages; the threads'
    // notices could not arrive otherwise.
    ASSERT_TRUE(kit::PumpUntil([&] { return done[0] && done[1]; }));
    kit::PumpMessages(30);
    // Both lists posted before the owner read either notice: each still names its contact.
    for (int code : {int(eFindLM_Delete), int(eFindLM_Details)}) {
        const auto notices = owner.Of(WM_FINDLMLIST_NOTIFY, code);
        ASSERT_EQ(notices.size(), 2u) << code;
        // Two addresses mean two records. With one shared record both notices would name whichever
        // contact was written last.
        EXPECT_NE(notices[0].lParam, notices[1].lParam);
        std::vector<long> seen;
        for (const Notice& n : notices)
            seen.push_back(code == eFindLM_Delete ? reinterpret_cast<tagLMDelData*>(n.lParam)->lContactId
                                                  : reinterpret_cast<tagLMRefData*>(n.lParam)->lContactId);
        // Either thread may post first, so the ids are sorted before they are compared.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, (std::vector<long>{501, 502}));
    }
}

TEST_F(SearchList, RowsOwnTheirRecordsWhereverTheyStand)
{
    CComPtr<FakeContact> contact;
    // Attach takes over the reference the new object already has. The count read next is therefore
    // the baseline with no row holding the contact.
    contact.Attach(MailContact({}));
    const ULONG before = contact->References();
    list.AddItem(0, 3, 1, 0, L"甲", L"甲", contact, {}, 1);
    list.AddItem(0, 3, 2, 0, L"乙", L"乙", contact, {}, 1);
    list.InsertItem(1, 0, 3, 3, 0, L"丙", {}, 1);
    auto ids = [&] {
        std::vector<long> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetRow(i)->lContactId);
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<long> {1, 3, 2}));
    EXPECT_EQ(list.GetRow(-1), nullptr);
    EXPECT_EQ(list.GetRow(3), nullptr);
    // Two of the three rows were given the contact, the inserted one was not, so the count rises
    // by two.
    EXPECT_EQ(contact->References(), before + 2);

    list.DelItem(0, 3, 99);
    // The arguments are organisation, department and contact: 99 misses on the contact, and 4
    // misses on the department although contact 2 exists.
    list.DelItem(0, 4, 2);
    EXPECT_EQ(ids(), (std::vector<long> {1, 3, 2})) << "only a row with all three ids goes";
    list.DelItem(0, 3, 2);
    EXPECT_EQ(ids(), (std::vector<long> {1, 3}));
    EXPECT_EQ(contact->References(), before + 1) << "the deleted row's record is freed";
    list.ResetContentEx();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(contact->References(), before);

    // A list without its window refuses a ready record and frees it.
    CDisplyFindLMListBox unmade;
    // The record gets its own reference by hand through AddRef. AddItem takes ownership even when
    // it fails, so the test must not delete the record afterwards; the count back at the baseline
    // shows that it was freed.
    auto* record = new tagDFLMLBItemData;
    record->pContact = contact;
    contact->AddRef();
    EXPECT_EQ(unmade.AddItem(record), LB_ERR);
    EXPECT_EQ(contact->References(), before);
}

TEST_F(SearchList, ContactRecordsHoldTheirOwnReference)
{
    CComPtr<FakeContact> contact;
    contact.Attach(MailContact({}));
    const ULONG before = contact->References();
    const int row = list.AddItem(0, 2, 9, 0, L"甲", L"甲", contact, {}, 1);
    list.SetItemPhoneList(row, {});
    EXPECT_EQ(contact->References(), before + 1);
    const CPoint p = Middle(row);
    kit::Click(list.GetSafeHwnd(), p.x, p.y, Qt::RightButton);
    list.SendMessage(WM_COMMAND, ID_FINDLM_DELETE);
    kit::PumpMessages(20);
    // The row goes before the owner handles the notice: the record still holds the contact.
    list.DelItem(0, 2, 9);
    // One reference above the baseline again, but now it is the notice's record that holds it, as
    // the row has released its own.
    EXPECT_EQ(contact->References(), before + 1);
    auto* del = owner.Last<tagLMDelData>(WM_FINDLMLIST_NOTIFY, eFindLM_Delete);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->pContact, static_cast<IDispatch*>(contact.p));
    owner.FreeAll();
    // Freeing the record gives back its reference, which completes the balance.
    EXPECT_EQ(contact->References(), before);
}

// The call windows' list and their transfer chooser are this list with other options: given
// phones count as loaded, a mobile number of any phone type makes the message button, no
// hover-off notice, Enter chooses and calls the typed phone (the chooser: chooses only, and it
// refuses rows of other organisations). The contacts' list keeps its own answers.
TEST(SearchListOptions, EachVariantDiffersWhereItsOptionsSay)
{
    // The same number and type for which the contacts' list shows no message button, so the
    // `mobile` column reveals which variants judge by the digits.
    const tagPhoneInfoNode mobileAsWork = Phone(L"13812345678", eSYSTEM_PType_WorkPhone);
    const tagPhoneInfoNode typed = Phone(L"26000009", eSYSTEM_PType_WorkPhone, L"0755");
    const struct {
        const char* what;
        FindListOptions options;
        bool refusesOtherOrganisation, loaded, mobile, hoverOff;
        size_t calls;
    } cases[] = {
        {"contacts", FindListOptions{}, false, false, false, true, 0},
        {"call windows", FindListOptions::CallWindows(), false, true, true, false, 1},
        {"chooser", FindListOptions::Chooser(), true, true, true, false, 0},
    };
    // The options are fixed in the list's constructor, so each variant gets a new list and a
    // recorder of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComScope com;
        CRecorder owner;
        CDisplyFindLMListBox list(c.options);
        ASSERT_TRUE(list.Create(kListStyle, CRect(0, 0, 300, 200), &owner, 100));
        list.SetNotifyWnd(owner.GetSafeHwnd());
        list.SetCurOrgID(5);
        // The row belongs to organisation 7 while 5 is current. A negative result means refusal,
        // which only the chooser gives.
        EXPECT_EQ(list.AddItem(7, 3, 41, 1, L"乙", L"乙", nullptr, {}, 1) < 0, c.refusesOtherOrganisation);
        list.ResetContentEx();
        ASSERT_EQ(list.AddItem(5, 3, 40, 1, L"甲", L"甲", nullptr, {mobileAsWork}, 1), 0);
        // SetItemPhoneList is not called here, so a loaded row must come from the phones passed to
        // AddItem.
        EXPECT_EQ(list.GetRow(0)->bPhoneLoaded != FALSE, c.loaded);
        EXPECT_EQ(list.GetRow(0)->bHaveMobile != FALSE, c.mobile);

        kit::MouseMove(list.GetSafeHwnd(), 20, 190); // below the one row
        kit::PumpMessages(20);
        const auto hovers = owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Hover);
        EXPECT_EQ(!hovers.empty() && hovers.back().high == kFindLMHoverOff, c.hoverOff);

        // Enter acts on the current row, so row 0 is made current first. The notices this causes
        // are pumped and dropped before the key is tried.
        list.NextItem();
        kit::PumpMessages(20);
        owner.FreeAll();
        list.EnterKeySendMsg(&typed);
        kit::PumpMessages(20);
        EXPECT_EQ(owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Select).size(), 1u);
        EXPECT_TRUE(owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_SendSM).empty());
        const auto calls = owner.Of(WM_FINDLMLIST_NOTIFY, eFindLM_Call);
        // Select is posted once by all three variants; only the call windows' list adds a call,
        // carrying the typed 26000009 without its area code.
        ASSERT_EQ(calls.size(), c.calls);
        if (!calls.empty())
            EXPECT_EQ(std::wstring(reinterpret_cast<tagCallRequest*>(calls[0].lParam)->Members[0].TPhoneNumber),
                      L"26000009");
        owner.FreeAll();
        list.DestroyWindow();
    }
}

} // namespace
