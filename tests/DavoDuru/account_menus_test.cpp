// The account menus filled from a fake authentication layer: the identity rows, the answer
// phones with their states, buttons and the add row, the outgoing numbers with their tips and
// the buy row, and rows beyond a menu's command ids left out.
#include "layer_fakes.h"
#include "service_stubs.h"
#include "ServiceMAgent.h"

#include "MenuEx.h"
#include "PhoneMenus.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

using namespace shell;

using namespace svctest;

namespace {

// A status of -1 marks an organisation that the identity menu leaves out.
struct Org {
    LONGLONG id;
    const wchar_t* name;
    SHORT status = 0;
};

// Fields not set here stay zero: not bound, not a hard seat phone, not receiving messages. Tests
// switch these on afterwards.
tagVLALayerPhoneNode Seat(LONGLONG key, const wchar_t* number, int kind = 1, bool validated = true)
{
    tagVLALayerPhoneNode p {};
    p.llMainKeyId = key;
    p.nType = kind;
    wcscpy(p.TPhoneNumber, number);
    p.bValidation = validated;
    return p;
}

// Feeds the menu builders from plain vectors. The organisation argument of the queries is ignored,
// so one set of phones serves whichever identity is current.
class Utility : public StubAuthUtility {
public:
    LONGLONG identity = 5;
    std::vector<Org> orgs;
    // Without a value, GetBindSeatPhone answers S_FALSE, which stands for an account with no bound
    // phone.
    std::optional<tagVLALayerPhoneNode> bound;
    std::vector<tagVLALayerPhoneNode> seats;
    std::vector<tagVLALayerOutPhone> outs;
    USHORT strategy = 0;
    bool listsEmptyAnswer = false;  // S_FALSE from the list queries

    HRESULT GetIdentify(LONGLONG* id) override
    {
        *id = identity;
        return S_OK;
    }
    HRESULT GetOrgList(tagVLALayerOrgArray* a) override
    {
        if (listsEmptyAnswer)
            return S_FALSE;
        // Only the short name is filled, so the row texts checked below come from that field.
        FillLayerArray(a, orgs, [](tagVLALayerOrgDetail& d, const Org& o) {
            d.llOrgId = o.id;
            d.pstrShortName = CoTaskText(o.name);
            d.nStatus = o.status;
        });
        return S_OK;
    }
    HRESULT GetBindSeatPhone(tagVLALayerPhoneNode* p) override
    {
        if (!bound)
            return S_FALSE;
        *p = *bound;
        return S_OK;
    }
    HRESULT GetSeatPhoneList(LONGLONG, tagVLALayerPhoneArray* a) override
    {
        if (listsEmptyAnswer)
            return S_FALSE;
        // The bound phone is put at the front of a copy, so it reaches the builder twice, by
        // GetBindSeatPhone and in this list. The menu has to show it once.
        std::vector<tagVLALayerPhoneNode> all = seats;
        if (bound)
            all.insert(all.begin(), *bound);
        FillLayerArray(a, all);
        return S_OK;
    }
    HRESULT GetOrgUPSMRecvStrategy(LONGLONG, USHORT* s) override
    {
        *s = strategy;
        return S_OK;
    }
    HRESULT GetOutPhoneList(LONGLONG, tagVLALayerOutPhoneArray* a) override
    {
        if (listsEmptyAnswer)
            return S_FALSE;
        FillLayerArray(a, outs);
        return S_OK;
    }
};

// The layer with the fake utility, the agent and an owner window for the menus.
struct Desk {
    // The order of the members matters: `hooks` takes the address of `log`, and `guard` is built
    // from `hooks`.
    RecordingLog log;
    ShellHooks hooks = [this] {
        ShellHooks h;
        h.log = &log;
        return h;
    }();
    HooksGuard guard {hooks};
    CVLServiceLayer layer;
    // Desk keeps this reference besides the layer's, so a test may release layer.m_pUtility and
    // the destructor can still release its own.
    Utility* utility = Make<Utility>();
    // Uses the predefined STATIC class, so no window class has to be registered. Without
    // WS_VISIBLE the window stays hidden and serves only as a handle for the menus.
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CVLServiceMAgent* agent = nullptr;
    Desk()
    {
        // The layer is given its utility and made the current instance before the agent is
        // fetched, so the agent is not used without them. Desk does not release the agent.
        layer.m_pUtility = utility;
        CVLServiceLayer::SetInstance(&layer);
        agent = CVLServiceMAgent::GetInstance();
    }
    // The tests declare their menus after the Desk, so those are destroyed first and the owner
    // window outlives them.
    ~Desk()
    {
        DestroyWindow(owner);
        CVLServiceLayer::SetInstance(nullptr);
        layer.m_pUtility.Release();
        utility->Release();
    }
};

struct Row {
    UINT id;
    eMenuItemType type;
    DWORD state;
    std::wstring text;
    LONGLONG data;
};

// Takes separators along with items, in menu order, for the tests that check the layout as well as
// the contents.
std::vector<Row> Rows(CMenuBase& menu)
{
    std::vector<Row> out;
    for (tagMenuItemBase* item : menu.Items())
        out.push_back({item->nID, item->eType, item->dwState, item->strText.GetString(), item->llData});
    return out;
}

// Leaves separators out, so a position here is not a position in Items().
std::vector<UINT> Ids(CMenuBase& menu)
{
    std::vector<UINT> out;
    for (tagMenuItemBase* item : menu.Items())
        if (item->eType == eMenuItemType_Item)
            out.push_back(item->nID);
    return out;
}

// The cast is unchecked and relies on the menu holding rows of this type. An id that is not there
// gives null.
tagMenuItemSetPhone* SeatRow(CSetPhoneMenu& menu, UINT id)
{
    return static_cast<tagMenuItemSetPhone*>(menu.FindItem(id));
}

} // namespace

TEST(IdentityMenu, CurrentFirstCheckedAndClosedOrganisationsLeftOut)
{
    Desk d;
    // The current identity is 5, so A公司 moves ahead of B公司 although it is listed second. C公司 is
    // closed and uses up no id: the personal entry with id 0 follows directly as 32955.
    d.utility->orgs = {{6, L"B公司"}, {5, L"A公司"}, {7, L"C公司", -1}, {0, L"个人"}};
    CMenuEx menu;
    ASSERT_EQ(d.agent->BuildIdentityMenu(&menu), 1);
    const std::vector<Row> rows = Rows(menu);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, 32953u);
    EXPECT_EQ(rows[0].text, L"A公司");
    EXPECT_EQ(rows[0].state, kMenuItemChecked);
    EXPECT_EQ(rows[0].data, 5);
    EXPECT_EQ(rows[1].id, 32954u);
    EXPECT_EQ(rows[1].text, L"B公司");
    EXPECT_EQ(rows[1].state, 0u);
    EXPECT_EQ(rows[1].data, 6);
    // The personal identity shows when the list has it.
    EXPECT_EQ(rows[2].id, 32955u);
    EXPECT_EQ(rows[2].data, 0);
    // The caller creates the window itself.
    EXPECT_EQ(menu.GetSafeHwnd(), nullptr);
}

TEST(IdentityMenu, NothingToShow)
{
    Desk d;
    CMenuEx empty;
    EXPECT_EQ(d.agent->BuildIdentityMenu(&empty), 0);
    // The list has an entry that would be shown, so the result 0 can only come from the refused
    // query.
    d.utility->orgs = {{5, L"A"}};
    d.utility->listsEmptyAnswer = true;
    CMenuEx refused;
    EXPECT_EQ(d.agent->BuildIdentityMenu(&refused), 0);
    // Drops the layer's pointer alone; the Desk's own reference keeps the fake alive until the
    // destructor.
    d.layer.m_pUtility.Release();
    CMenuEx withoutUtility;
    EXPECT_EQ(d.agent->BuildIdentityMenu(&withoutUtility), 0);
    EXPECT_TRUE(refused.Items().empty());
}

TEST(IdentityMenu, OrganisationsBeyondTheIdRangeAreLeftOut)
{
    Desk d;
    // The ids 32953 to 33001 allow 49 rows, so of 60 organisations 11 are left out, and the log
    // gives that number. None of them has the current id 5, so no row is moved to the front.
    for (int i = 0; i < 60; ++i)
        d.utility->orgs.push_back({100 + i, L"机构"});
    CMenuEx menu;
    ASSERT_EQ(d.agent->BuildIdentityMenu(&menu), 1);
    const std::vector<UINT> ids = Ids(menu);
    ASSERT_EQ(ids.size(), 49u);
    EXPECT_EQ(ids.front(), 32953u);
    EXPECT_EQ(ids.back(), 33001u);
    EXPECT_TRUE(d.log.Has(L"11 rows beyond"));
}

TEST(SeatPhoneMenu, BoundPhoneFirstThenTheOthersAndTheAddRow)
{
    Desk d;
    tagVLALayerPhoneNode bound = Seat(900, L"13800000000", 0);
    bound.bBind = 1;
    d.utility->bound = bound;
    // Three special cases in one list: 901 is an ordinary phone, 902 has an empty number and must
    // vanish, 903 is not validated and must lose its button commands.
    d.utility->seats = {Seat(901, L"13900000000", 0), Seat(902, L"", 2), Seat(903, L"01088889999", 1, false)};
    CSetPhoneMenu menu;
    ASSERT_EQ(d.agent->BuildSeatPhoneMenu(&menu, TRUE, d.owner), 1);
    EXPECT_EQ(Ids(menu), (std::vector<UINT>{32910, 32911, 32912, 32918}));
    const std::vector<Row> rows = Rows(menu);
    // Every phone row is followed by its separator; the empty number takes no row and no id.
    std::vector<eMenuItemType> types;
    for (const Row& r : rows)
        types.push_back(r.type);
    EXPECT_EQ(types, (std::vector<eMenuItemType>{eMenuItemType_Item, eMenuItemType_Separator, eMenuItemType_Item,
                                                 eMenuItemType_Separator, eMenuItemType_Item, eMenuItemType_Separator,
                                                 eMenuItemType_Item}));
    // A separator repeats the text of the phone row above it.
    EXPECT_EQ(rows[0].text, rows[1].text);
    EXPECT_FALSE(rows[0].text.empty());

    // The detail image follows the phone's kind, 0 for 900 and 901 and 1 for 903. A phone row
    // whose button does nothing keeps its image with command 0, while the add row has no buttons
    // at all and holds -1 for both.
    struct Expect {
        UINT id;
        DWORD state;
        LONGLONG data;
        int image, detail, right;
        UINT rightCommand;
        int del;
        UINT delCommand;
    } expects[] = {
        {32910, kPhoneAnswers, 900, -1, 0, 0, 32919, 0, 32920},
        {32911, 0, 901, -1, 0, 0, 32919, 0, 32920},
        // Not validated: the mark, no button commands.
        {32912, 0, 903, 0, 1, 0, 0, 0, 0},
        {32918, 0, 0, 1, -1, -1, UINT(-1), -1, UINT(-1)},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        tagMenuItemSetPhone* row = SeatRow(menu, e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->dwState, e.state);
        EXPECT_EQ(row->llData, e.data);
        EXPECT_EQ(row->nImage, e.image);
        EXPECT_EQ(row->nDetailImage, e.detail);
        EXPECT_EQ(row->nRightImage, e.right);
        EXPECT_EQ(row->nRightCommand, e.rightCommand);
        EXPECT_EQ(row->nDelImage, e.del);
        EXPECT_EQ(row->nDelCommand, e.delCommand);
        // The edit tip belongs to the phone rows; the add row has none.
        EXPECT_EQ(std::wstring(row->strToolTip.GetString()), e.id == 32918 ? L"" : L"编辑");
    }
    EXPECT_EQ(std::wstring(SeatRow(menu, 32918)->strText.GetString()), L"新增话机");

    // The window is made for the owner, 160 wide, selection allowed.
    ASSERT_NE(menu.GetSafeHwnd(), nullptr);
    EXPECT_EQ(menu.GetCommandWnd(), d.owner);
    EXPECT_EQ(menu.GetNotifyWnd(), d.owner);
    EXPECT_EQ(menu.GetMenuWidth(), 160);
    EXPECT_TRUE(menu.IsCanSelect());
    EXPECT_EQ(menu.GetOriginMenuID(), 32910u);
}

TEST(SeatPhoneMenu, StatesFollowTheBoundPhoneAndTheMessageStrategy)
{
    // The state joins three facts: whether the phone is the bound one, whether it receives
    // messages, and the strategy. With both phones set to receive, strategy 0 gives
    // kPhoneAnswersAndReceives and kPhoneReceivesSms. Strategy 1 overrides the same flags and
    // gives kPhoneAnswersNoSms and kPhoneNeitherNoSms.
    struct Case {
        const char* what;
        bool hasBound, boundReceives, otherReceives;
        USHORT strategy;
        DWORD boundState, otherState;
    } cases[] = {
        {"answers", true, false, false, 0, kPhoneAnswers, 0},
        {"both receive messages", true, true, true, 0, kPhoneAnswersAndReceives, kPhoneReceivesSms},
        {"only the client receives messages", true, true, true, 1, kPhoneAnswersNoSms, kPhoneNeitherNoSms},
        {"no bound phone", false, false, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Desk for each case, so no phone or strategy is carried over.
        Desk d;
        if (c.hasBound) {
            tagVLALayerPhoneNode b = Seat(900, L"13800000000", 0);
            b.bBind = 1;
            b.bUPSMessageRecver = c.boundReceives;
            d.utility->bound = b;
        }
        tagVLALayerPhoneNode other = Seat(901, L"13900000000", 0);
        other.bUPSMessageRecver = c.otherReceives;
        d.utility->seats = {other};
        d.utility->strategy = c.strategy;
        CSetPhoneMenu menu;
        ASSERT_EQ(d.agent->BuildSeatPhoneMenu(&menu, TRUE, d.owner), 1);
        // With both phones the items are the bound row, its separator, the other row and its
        // separator, which is why index 3 is the separator of 32911.
        if (c.hasBound) {
            EXPECT_EQ(SeatRow(menu, 32910)->dwState, c.boundState);
            EXPECT_EQ(SeatRow(menu, 32911)->dwState, c.otherState);
            // The separator carries the row's state.
            EXPECT_EQ(menu.Items()[3]->dwState, c.otherState);
        } else {
            // Without a bound phone the first phone takes 32910.
            EXPECT_EQ(SeatRow(menu, 32910)->llData, 901);
            EXPECT_EQ(SeatRow(menu, 32910)->dwState, c.otherState);
        }
    }
}

TEST(SeatPhoneMenu, TheOnlyPhoneKeepsItsDeleteButtonOnlyWhenHard)
{
    // Not being the bound phone plays no part here: the phone is the only one in both runs, and
    // bIsHardSeatPhone alone decides. Hard keeps image 0 and command 32920; otherwise they become
    // -1 and 0.
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard seat phone" : "other phone");
        Desk d;
        tagVLALayerPhoneNode only = Seat(901, L"13900000000", 0);
        only.bIsHardSeatPhone = hard;
        d.utility->seats = {only};
        CSetPhoneMenu menu;
        // FALSE is passed where the other tests pass TRUE, and the menu then refuses selection.
        ASSERT_EQ(d.agent->BuildSeatPhoneMenu(&menu, FALSE, d.owner), 1);
        EXPECT_EQ(SeatRow(menu, 32910)->nDelImage, hard ? 0 : -1);
        EXPECT_EQ(SeatRow(menu, 32910)->nDelCommand, hard ? 32920u : 0u);
        EXPECT_FALSE(menu.IsCanSelect());
    }
}

TEST(SeatPhoneMenu, TheAddRowAndTheIdRange)
{
    // Phones may use 32910 to 32917, eight ids. Seven phones end at 32916 and leave room for the
    // add row; eight fill the range and the add row goes; of ten, two are dropped.
    struct Case {
        int phones;
        bool addRow;
        size_t phoneRows;
    } cases[] = {{7, true, 7}, {8, false, 8}, {10, false, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phones);
        Desk d;
        for (int i = 0; i < c.phones; ++i)
            d.utility->seats.push_back(Seat(1000 + i, L"13900000000", 1));
        CSetPhoneMenu menu;
        ASSERT_EQ(d.agent->BuildSeatPhoneMenu(&menu, TRUE, d.owner), 1);
        std::vector<UINT> ids = Ids(menu);
        EXPECT_EQ(menu.FindItem(32918) != nullptr, c.addRow);
        // The add row is the last item, so removing it leaves the phones alone to be counted.
        if (c.addRow)
            ids.pop_back();
        ASSERT_EQ(ids.size(), c.phoneRows);
        // No phone takes the add row's or the buttons' ids.
        EXPECT_EQ(ids.back(), 32910u + c.phoneRows - 1);
        EXPECT_LE(ids.back(), 32917u);
        // The log speaks of dropped phones only. With exactly eight the add row is missing, but
        // nothing is logged.
        EXPECT_EQ(d.log.Has(L"rows beyond"), c.phones > 8);
    }
}

TEST(SeatPhoneMenu, NothingWithoutTheList)
{
    Desk d;
    // Refuses the seat and the outgoing list alike, so one setting covers both builders. The seat
    // menu must not even have created its window.
    d.utility->listsEmptyAnswer = true;
    CSetPhoneMenu menu;
    EXPECT_EQ(d.agent->BuildSeatPhoneMenu(&menu, TRUE, d.owner), 0);
    EXPECT_EQ(menu.GetSafeHwnd(), nullptr);
    CDOutPhoneMenu out;
    EXPECT_EQ(d.agent->BuildOutPhoneMenu(&out, d.owner), 0);
    EXPECT_TRUE(out.Items().empty());
}

TEST(OutPhoneMenu, NumbersWithTheirTipsTheBoundOneCheckedAndTheBuyRow)
{
    Desk d;
    // Ids count the rows shown, not the entries: the second number has kind 5 and is skipped, so
    // the third takes 32922. The third is also the one passed as bound, and it gets the check
    // mark.
    d.utility->outs = {OutPhone(1, 1, L"02588880001"), OutPhone(2, 5, L"02588880002"), OutPhone(3, 3, L"02588880003", true),
                       OutPhone(4, 9, L"02588880004"), OutPhone(5, 6, L"4008880000"), OutPhone(6, 2, L"02588880006")};
    CDOutPhoneMenu menu;
    ASSERT_EQ(d.agent->BuildOutPhoneMenu(&menu, d.owner), 1);
    // Kind 5 takes no row and no id.
    EXPECT_EQ(Ids(menu), (std::vector<UINT>{32921, 32922, 32923, 32924, 32925, 32952}));
    // The detail image is the kind itself, while the tip is chosen by kind. Kind 9 has no tip of
    // its own, so its row stays in the menu with an empty one.
    struct Expect {
        UINT id;
        const wchar_t* tip;
        LONGLONG data;
        int detail;
        bool checked;
    } expects[] = {
        {32921, L"Velmor直线号", 1, 1, false}, {32922, L"企业总机", 3, 3, true}, {32923, L"", 4, 9, false},
        {32924, L"客服总机", 5, 6, false},    {32925, L"体验号码", 6, 2, false},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.id);
        auto* row = static_cast<tagMenuItemOutPhone*>(menu.FindItem(e.id));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::wstring(row->strToolTip.GetString()), e.tip);
        EXPECT_EQ(row->llData, e.data);
        EXPECT_EQ(row->nDetailImage, e.detail);
        // Tests the one bit, so other state bits on the row would not matter.
        EXPECT_EQ((row->dwState & kMenuItemChecked) != 0, e.checked);
        EXPECT_EQ(row->nImage, -1);
        EXPECT_EQ(row->nRightImage, -1);
        EXPECT_FALSE(row->strText.IsEmpty());
    }
    // The buy row has the fixed id 32952, wherever the numbers before it end.
    auto* buy = static_cast<tagMenuItemOutPhone*>(menu.FindItem(32952));
    EXPECT_EQ(std::wstring(buy->strText.GetString()), L"购买Velmor号");
    EXPECT_EQ(buy->nImage, 1);
    EXPECT_EQ(buy->nDetailImage, -1);
    EXPECT_EQ(menu.GetDetailCellWidth(), 15);
    EXPECT_EQ(menu.GetMenuWidth(), 160);
    EXPECT_EQ(menu.GetCommandWnd(), d.owner);
}

TEST(OutPhoneMenu, NumbersBeyondTheIdRangeAreLeftOut)
{
    Desk d;
    // Numbers may use 32921 to 32951, which is 31 ids, so 9 of the 40 are left out. Unlike the add
    // row of the seat menu, the buy row stays when the range is full, which makes 32 ids in all.
    for (int i = 0; i < 40; ++i)
        d.utility->outs.push_back(OutPhone(i, 1, L"02588880000"));
    CDOutPhoneMenu menu;
    ASSERT_EQ(d.agent->BuildOutPhoneMenu(&menu, d.owner), 1);
    const std::vector<UINT> ids = Ids(menu);
    ASSERT_EQ(ids.size(), 32u);
    EXPECT_EQ(ids[30], 32951u);
    EXPECT_EQ(ids[31], 32952u);
    EXPECT_TRUE(d.log.Has(L"9 rows beyond"));
}

namespace {

// The menus with their strips reachable.
struct SeatMenu : CSetPhoneMenu {
    using CSetPhoneMenu::m_bmpDel;
    using CSetPhoneMenu::m_bmpDetail;
    using CSetPhoneMenu::m_bmpRight;
};
// The using lines only make inherited members public and add no data, so the agent fills this like
// any CDOutPhoneMenu. The same holds for SeatMenu.
struct NumberMenu : CDOutPhoneMenu {
    using CDOutPhoneMenu::m_bmpDetail;
    using CDOutPhoneMenu::m_bmpRight;
    using CMenuBase::m_bmpImage;
};

} // namespace

TEST(AccountMenuImages, ThePhoneMenusTakeTheProgramsBitmaps)
{
    Desk d;
    // One phone and one number are enough, since the bitmaps do not depend on how many rows there
    // are.
    d.utility->seats = {Seat(901, L"13900000000", 0)};
    d.utility->outs = {OutPhone(1, 1, L"02588880001")};
    SeatMenu seat;
    ASSERT_EQ(d.agent->BuildSeatPhoneMenu(&seat, TRUE, d.owner), 1);
    // The validation mark is kept in an image list, not in a strip, so its size is read from the
    // rectangle of image 0.
    ASSERT_EQ(seat.GetImageList().GetImageCount(), 1);
    IMAGEINFO info {};
    ASSERT_TRUE(seat.GetImageList().GetImageInfo(0, &info));
    EXPECT_EQ(CRect(info.rcImage).Size(), CSize(11, 11));
    NumberMenu out;
    ASSERT_EQ(d.agent->BuildOutPhoneMenu(&out, d.owner), 1);
    // Holds references into `seat` and `out`, so both menus must live as long as the table. The
    // sizes are those of whole strips: the number kinds are 105 wide, which at the detail cell
    // width of 15 makes 7 cells.
    struct Strip {
        const char* what;
        CBitmapEx& bitmap;
        CSize size;
    } strips[] = {
        {"phone kinds", seat.m_bmpDetail, {48, 12}},
        {"edit button", seat.m_bmpRight, {12, 10}},
        {"delete button", seat.m_bmpDel, {12, 10}},
        {"buy mark", out.m_bmpImage, {16, 16}},
        {"number kinds", out.m_bmpDetail, {105, 12}},
        {"number button", out.m_bmpRight, {32, 16}},
    };
    for (const Strip& s : strips) {
        SCOPED_TRACE(s.what);
        // Stops here if the bitmap was not loaded, before its width and height are asked for.
        ASSERT_NE(s.bitmap.GetSafeHandle(), nullptr);
        EXPECT_EQ(CSize(s.bitmap.Width(), s.bitmap.Height()), s.size);
    }
}
