// The personal card list box: its rows and layout, the birthday choosers and their reading,
// the quotas, fills without notices, and the numbers it has no row for, handed back after the
// rows.
#include "LABaseListBox.h"
#include "contact_fixtures.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vxtest;

namespace {

// Drives the personal card list box through a real window and checks what it shows, what it gives
// back and which notices it raises. Each test makes a Card, whose box reports to the Spy window.
// The usual path is to fill the box through a setter, act on its controls, then read the rows with
// a getter and the notices with Codes. Filling is mostly silent and user changes are not, so many
// tests check that no notice came as well as that one did. Codes empties the record each time, so
// calls to it split a test into steps.
constexpr int kBoxId = 611;

// Deletes the nodes its list still holds when the test ends. It is used for the lists a getter
// fills with nodes the caller has to free, and for input nodes made with new.
template <class T>
struct Owned {
    std::list<T*> list;
    ~Owned()
    {
        for (T* p : list)
            delete p;
    }
};

// The member order matters: parent is made from spy, and box is created under parent. Destruction
// runs the other way round, so the box goes first.
struct Card {
    Spy spy{420, 520, {WM_LABASELIST_NOTIFY}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    CLABaseListBox box;

    explicit Card(int height = 500)
    {
        box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_NOTIFY, CRect(0, 0, 400, height),
                   parent.get(), kBoxId);
        box.InitListBox(spy.hwnd(), tagLALBDisplyAttribute{1});
        // Lets the messages of the set-up arrive and then forgets them, so that each test starts
        // with an empty record.
        kit::PumpMessages(20);
        spy.heard.clear();
    }
    // Destroys the window while the parent and the spy still exist, since members are only torn
    // down after this body.
    ~Card() { box.DestroyWindow(); }

    std::vector<WORD> Codes()
    {
        // Pumps first so that posted notices are counted too, then takes the code from the high
        // word of wParam. Everything heard is cleared afterwards, so a second call reports only
        // what came in between.
        kit::PumpMessages(20);
        std::vector<WORD> codes;
        for (const Message& m : spy.Of(WM_LABASELIST_NOTIFY))
            codes.push_back(HIWORD(m.wParam));
        spy.heard.clear();
        return codes;
    }
    // Acts as a click on the control with this id. SendMessage returns only after the box has
    // handled it, so the result can be checked on the next line.
    void Command(UINT id, UINT code = BN_CLICKED) { box.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), 0); }
    std::vector<eLAItemMode> Lines()
    {
        std::vector<eLAItemMode> out;
        for (int i = 0; i < box.GetCount(); ++i)
            out.push_back(static_cast<tagLALBItemData*>(box.GetItemDataPtr(i))->eMode);
        return out;
    }
    // Rows are kept for reuse and bFree marks those not in the list, so the size of the vector
    // would not tell how many are shown.
    int Shown(const std::vector<tagLALBItemData*>& rows)
    {
        int n = 0;
        for (auto* r : rows)
            n += r->bFree ? 0 : 1;
        return n;
    }
    static CString Text(CWnd* w)
    {
        CString s;
        w->GetWindowText(s);
        return s;
    }
    // The copies live only until this function returns. Tests that read the box afterwards
    // therefore rely on it holding none of these pointers.
    void Phones(std::list<tagPhoneInfoNode> phones)
    {
        std::vector<std::unique_ptr<tagPhoneInfoNode>> keep;
        std::list<tagPhoneInfoNode*> list;
        for (auto& p : phones) {
            keep.push_back(std::make_unique<tagPhoneInfoNode>(p));
            list.push_back(keep.back().get());
        }
        box.SetLADLinkPhone(list);
    }
    // Right and bottom are outside the area, as usual for a CRect. Any pixel that is not pure
    // white counts, including the soft edge of a letter.
    bool NonWhiteIn(const CRect& r)
    {
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (kit::SurfacePixel(box.GetSafeHwnd(), x, y) != RGB(255, 255, 255))
                    return true;
        return false;
    }
};

TEST(CardList, InitShowsSixLinesWithATallNameRow)
{
    Card c;
    EXPECT_EQ(c.Lines(), (std::vector<eLAItemMode>{eLAItemMode_Name, eLAItemMode_BirthDay, eLAItemMode_Exclusive,
                                                   eLAItemMode_LinkPhone, eLAItemMode_IM, eLAItemMode_Email}));
    EXPECT_EQ(c.box.GetItemHeight(0), 80);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(c.box.GetItemHeight(i), 25) << i;

    // Paints at once, because the checks below read pixels from the window's surface.
    c.box.UpdateWindow();
    kit::PumpMessages(20);
    // The birthday group's label starts at the 80-pixel border; the band above it, beside the
    // head picture, carries no label; each further 25-pixel line draws its group label.
    EXPECT_FALSE(c.NonWhiteIn(CRect(0, 56, 60, 80)));
    EXPECT_TRUE(c.NonWhiteIn(CRect(0, 80, 50, 105)));
    EXPECT_TRUE(c.NonWhiteIn(CRect(0, 105, 50, 130)));
    EXPECT_FALSE(c.NonWhiteIn(CRect(0, 130, 50, 155))) << "the phone group has no label under a direct line";
    // The controls of each line sit 20 pixels high in the middle of their band.
    CRect r;
    c.box.m_pBirthDayItemData->pYearCombo->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates; the expected values count from the box's own corner.
    c.box.ScreenToClient(&r);
    // The birthday line covers 80 to 105. Of its 25 pixels 20 go to the control, and half of the
    // remaining 5, rounded down, puts its top at 82.
    EXPECT_EQ(r, CRect(122, 82, 200, 102));
    c.box.PhoneRows()[0]->pInfoEdit->GetWindowRect(&r);
    c.box.ScreenToClient(&r);
    // The phone line is the third after the name row: 80 + 25 + 25 = 130, and the same 2 pixels
    // give 132.
    EXPECT_EQ(r, CRect(164, 132, 334, 152));
    // The links of the name and first e-mail rows never show.
    EXPECT_FALSE(c.box.m_pNameItemData->pChangeHeadLink->IsWindowVisible());
    EXPECT_FALSE(c.box.EmailRows()[0]->pActiveLink->IsWindowVisible());
    EXPECT_TRUE(c.box.m_pNameItemData->pHeadImage->IsWindowVisible());
}

TEST(CardList, BirthdayChoosersCoverTheYearsAndDays)
{
    Card c;
    tagLALBItemData* b = c.box.m_pBirthDayItemData;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    CComboBoxDropWnd& years = b->pYearCombo->m_dropWnd;
    // Both ends count, hence the + 1: in 2024 the list would hold 103 years. The current year is
    // read from the clock, so the test holds in later years.
    EXPECT_EQ(years.GetAllCout(), now.wYear - 1922 + 1);
    EXPECT_EQ(years.GetDescriptionByKey(1922), L"1922年");
    EXPECT_EQ(years.GetDescriptionByKey(now.wYear), CString(std::to_wstring(now.wYear).c_str()) + L"年");
    // A key that is not in the list gives an empty text, which shows that the list stops at this
    // year.
    EXPECT_TRUE(years.GetDescriptionByKey(now.wYear + 1).IsEmpty());
    EXPECT_EQ(b->pMonthCombo->GetAllCout(), 12);
    EXPECT_EQ(b->pDateCombo->GetAllCout(), 31);
    EXPECT_EQ(b->pGregorianCombo->GetAllCout(), 2);
    EXPECT_EQ(Card::Text(b->pYearCombo), L"1980年");
}

TEST(CardList, BirthdaysReadBackCheckedAndConverted)
{
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const CString nextYear = CString(std::to_wstring(now.wYear + 1).c_str()) + L"年";
    struct Case {
        const char* what;
        const wchar_t* kind;
        CString year;
        const wchar_t* month;
        const wchar_t* day;
        int expectedKind;
        WORD y, m, d;
    };
    // Wrong parts are replaced singly: a future year becomes 1980 while month and day stay, and a
    // day past the month's end becomes 1 while year and month stay. For the lunar case, that year
    // began on 27 January 1990 and its first month had 29 days, so the first day of the second
    // month is 25 February.
    const Case cases[] = {
        {"a Gregorian date", L"公历", L"1975年", L"6月", L"30日", 0, 1975, 6, 30},
        {"a lunar date comes back converted", L"农历", L"1990年", L"2月", L"1日", 1, 1990, 2, 25},
        {"a year after this one", L"公历", nextYear, L"3月", L"3日", 0, 1980, 3, 3},
        {"a day past the month's end", L"公历", L"1999年", L"2月", L"30日", 0, 1999, 2, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Card c;
        tagLALBItemData* b = c.box.m_pBirthDayItemData;
        // The chooser ends at this year, so next year's text is added first; otherwise it could
        // not be selected and the check on reading would not be reached.
        b->pYearCombo->AddItemIntoList(now.wYear + 1, nextYear, 0);
        c.box.SetLAPersonBirthday(k.kind, k.year, k.month, k.day);
        // Starts at a value that no case expects, so a getter that leaves it alone fails the
        // comparison.
        int kind = -1;
        SYSTEMTIME date{};
        c.box.GetLAPersonBirthday(kind, date);
        EXPECT_EQ(kind, k.expectedKind);
        EXPECT_EQ(date.wYear, k.y);
        EXPECT_EQ(date.wMonth, k.m);
        EXPECT_EQ(date.wDay, k.d);
    }
}

TEST(CardList, LunarBirthdayTellsTheOwnerAtOnce)
{
    Card c;
    // The empty year, month and day leave the calendar kind as the only thing to set.
    c.box.SetLAPersonBirthday(L"农历", L"", L"", L"");
    // Sent, not posted: both are in the record before any pumping; first by the chooser's own
    // change (the box's id), then by the setter itself (control id 0).
    const auto notes = c.spy.Of(WM_LABASELIST_NOTIFY);
    // Reads the record directly, because Codes would pump messages and hide whether the notices
    // were sent or posted.
    ASSERT_EQ(notes.size(), 2u);
    // The code 6 is in the high word and the control id in the low one: 611 is 0x263, which gives
    // 0x60263.
    EXPECT_EQ(notes[0].wParam, WPARAM(MAKEWPARAM(kBoxId, 6)));
    EXPECT_EQ(notes[1].wParam, WPARAM(0x60000));
    EXPECT_EQ(Card::Text(c.box.m_pBirthDayItemData->pGregorianCombo), L"农历");
}

TEST(CardList, BaseInfoShowsDashesForEmptyPlacesAndReadsThemBack)
{
    Card c;
    // The blanks around the name are trimmed. The four empty places read back as three dashes, so
    // a caller has to treat that text as no place given.
    c.box.SetLADBaseInfo(0, L"  赵六 ", 2, L"", L"", L"", L"");
    CString name, lp, lc, cp, cc;
    int sex = -1;
    c.box.GetLADBaseInfo(name, sex, lp, lc, cp, cc);
    EXPECT_EQ(name, L"赵六");
    EXPECT_EQ(sex, 2);
    for (const CString& place : {lp, lc, cp, cc})
        EXPECT_EQ(place, L"---");
    EXPECT_EQ(c.box.GetHeadImageId(), 1030u);
    EXPECT_TRUE(c.Codes().empty());

    // A second call that changes a province tells the owner although notices are held back.
    c.box.SetLADBaseInfo(1, L"赵六", 0, L"北京", L"", L"浙江", L"");
    std::vector<WORD> codes = c.Codes();
    // The two provinces give codes 4 and 5. Code 0, which edits in the other tests raise, must
    // stay away, because the fill itself is no change by the user.
    EXPECT_NE(std::find(codes.begin(), codes.end(), 4), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), 5), codes.end());
    EXPECT_EQ(std::find(codes.begin(), codes.end(), 0), codes.end());
    EXPECT_EQ(c.box.GetHeadImageId(), 1028u);
}

TEST(CardList, HeadPicturesFollowTheSelectorAndSex)
{
    struct Case {
        LONG flag;
        int sex;
        UINT id;
    };
    // Each flag has its own three pictures. With flag 0 the sex value 7 is given 1030, the same
    // picture that sex 2 gets in the base info test.
    const Case cases[] = {{1, 0, 1028}, {1, 1, 1029}, {1, 2, 1027}, {0, 0, 1031}, {0, 1, 1026}, {0, 7, 1030}};
    for (const Case& k : cases)
        EXPECT_EQ(CLABaseListBox::HeadImageId(k.flag, k.sex), k.id) << k.flag << "/" << k.sex;
}

TEST(CardList, NinePhonesFillEightRowsAndTheRestComeBack)
{
    Card c;
    std::list<tagPhoneInfoNode> phones;
    const LONG types[] = {0, 0, 0, 1, 1, 1, 2, 3, 0};
    int i = 0;
    // The counter becomes the last digit, so the ninth number, 13800000008, can be told apart when
    // it comes back.
    for (LONG t : types)
        phones.push_back(contactfx::Phone(t, L"1380000000" + std::to_wstring(i++)));
    tagPhoneInfoNode fax = contactfx::Phone(4, L"62000009", L"010");
    fax.lPhoneMainKeyId = 99;
    // The fax goes in at the third place to show that it takes no row: eight ordinary numbers
    // still get one.
    phones.insert(std::next(phones.begin(), 2), fax);
    phones.push_back(contactfx::Phone(5, L"95000001"));
    c.Phones(phones);

    EXPECT_EQ(c.Shown(c.box.PhoneRows()), 8);
    // With all eight rows in use there is nothing left to add, so the button on the first row is
    // disabled.
    EXPECT_FALSE(c.box.PhoneRows()[0]->pADButton->IsWindowEnabled());
    EXPECT_TRUE(c.Codes().empty());
    EXPECT_FALSE(c.box.CheckChanged());

    Owned<tagPhoneInfoNode> back;
    EXPECT_EQ(c.box.GetLADLinkPhone(back.list), 1);
    // Eight rows plus three numbers without a row: the fax, the ninth phone and the one of type 5.
    ASSERT_EQ(back.list.size(), 11u);
    auto it = back.list.begin();
    // For shown rows strPhoneNumber comes back empty and is left for the caller to fill, as the
    // update test below does. The loop leaves the iterator on the ninth entry, where the numbers
    // without a row begin in the order they were given.
    for (int row = 0; row < 8; ++row, ++it)
        EXPECT_TRUE((*it)->strPhoneNumber.empty());
    EXPECT_EQ((*it)->nPhoneType, 4);
    EXPECT_EQ((*it)->lPhoneMainKeyId, 99);
    EXPECT_EQ((*it)->strAreaCode, L"010");
    ++it;
    EXPECT_EQ((*it)->strPhoneNumber, L"13800000008");
    ++it;
    EXPECT_EQ((*it)->nPhoneType, 5);

    // Deleting a row gives the add button back and moves the owner's view.
    c.Command(c.box.PhoneRows()[3]->nADButtonID);
    EXPECT_TRUE(c.box.PhoneRows()[0]->pADButton->IsWindowEnabled());
    EXPECT_EQ(c.Codes(), std::vector<WORD>{0});
}

// A card filled again (a refresh) gives back the numbers without a row once, not once per fill.
TEST(CardList, ARefillKeepsTheNumbersWithoutARowOnce)
{
    Card c;
    // Two equal fills: numbers kept aside must be replaced by the second fill and not added to, or
    // each would come back twice.
    for (int fill = 0; fill < 2; ++fill)
        c.Phones({contactfx::Phone(0, L"13800000000"), contactfx::Phone(4, L"62000009", L"010"),
            contactfx::Phone(5, L"95000001")});
    Owned<tagPhoneInfoNode> back;
    EXPECT_EQ(c.box.GetLADLinkPhone(back.list), 1);
    int faxes = 0, exclusives = 0;
    for (const tagPhoneInfoNode* p : back.list) {
        // Adds 1 for each match, as a true comparison counts as 1.
        faxes += p->nPhoneType == 4;
        exclusives += p->nPhoneType == 5;
    }
    EXPECT_EQ(faxes, 1);
    EXPECT_EQ(exclusives, 1);
    // A refill without numbers leaves none of the earlier card's behind.
    c.Phones({});
    Owned<tagPhoneInfoNode> none;
    c.box.GetLADLinkPhone(none.list);
    for (const tagPhoneInfoNode* p : none.list)
        EXPECT_TRUE(p->nPhoneType != 4 && p->nPhoneType != 5);
}

TEST(CardList, NewPhoneRowsOfferTheTypesStillFree)
{
    Card c;
    // Three numbers of type 0 use up that type, so the new row starts with the office phone and
    // its list offers only the other three types.
    c.Phones({contactfx::Phone(0, L"13800000001"), contactfx::Phone(0, L"13800000002"),
              contactfx::Phone(0, L"13800000003")});
    c.Command(CLABaseListBox::kPhoneADId);
    tagLALBItemData* added = c.box.PhoneRows()[3];
    EXPECT_FALSE(added->bFree);
    EXPECT_EQ(Card::Text(added->pTypeCombo), L"办公电话");
    // Inserted after the phone group, before the messengers.
    EXPECT_EQ(c.Lines()[size_t(added->nIndex) + 1], eLAItemMode_IM);
    // A click on the type chooser opens its list. The keys in that list are positions counted from
    // 0, not phone types.
    c.Command(added->nTypeComboID);
    CComboBoxDropWnd& drop = added->pTypeCombo->m_dropWnd;
    ASSERT_EQ(drop.GetAllCout(), 3);
    EXPECT_EQ(drop.GetDescriptionByKey(0), L"办公电话");
    EXPECT_EQ(drop.GetDescriptionByKey(1), L"家庭电话");
    EXPECT_EQ(drop.GetDescriptionByKey(2), L"其它电话");
    drop.ShowWindow(SW_HIDE);
    EXPECT_TRUE(c.Codes().empty());
    // An empty new row deleted raises no notice.
    c.Command(added->nADButtonID);
    EXPECT_TRUE(added->bFree);
    EXPECT_TRUE(c.Codes().empty());
}

TEST(CardList, TypedNumbersAndAccountsAreChecked)
{
    Card c;
    c.Phones({contactfx::Phone(0, L"13800138000")});
    CEditEx* edit = c.box.PhoneRows()[0]->pInfoEdit;
    const CString shown = Card::Text(edit);
    edit->SetWindowText(L"(010) 6212-3456");
    EXPECT_EQ(c.Codes(), std::vector<WORD>{0});
    // The letter makes the box put back the last accepted text, and the refusal raises no notice.
    edit->SetWindowText(L"6212x");
    EXPECT_EQ(Card::Text(edit), L"(010) 6212-3456");
    EXPECT_TRUE(c.Codes().empty());

    CEditEx* im = c.box.IMRows()[0]->pInfoEdit;
    im->SetWindowText(L"12345");
    // A character outside the accepted set is refused in the same way. Only one notice is found
    // for both edits, the one from "12345".
    im->SetWindowText(L"123中");
    EXPECT_EQ(Card::Text(im), L"12345");
    EXPECT_EQ(c.Codes(), std::vector<WORD>{0});
}

TEST(CardList, UpdateSkipsRowsWithoutANumber)
{
    Card c;
    c.Phones({contactfx::Phone(0, L"13800000001"), contactfx::Phone(1, L"62000001")});
    // The first row stays in the list but has no number, so the getter passes over it and returns
    // a single node for two visible rows.
    c.box.PhoneRows()[0]->pInfoEdit->SetWindowText(L"");
    Owned<tagPhoneInfoNode> read;
    c.box.GetLADLinkPhone(read.list);
    ASSERT_EQ(read.list.size(), 1u);
    // Stands in for the caller's analysis between reading and updating: it fills the plain number
    // and the text to show.
    read.list.front()->strPhoneNumber = L"62000001";
    read.list.front()->strShowNumber = L"010-62000001";
    // The nodes are matched to rows by order, with blank rows passed over. Without that the one
    // node would land in the first row and not in the second.
    c.box.UpdateLADLinkPhone(read.list);
    EXPECT_EQ(Card::Text(c.box.PhoneRows()[1]->pInfoEdit), L"010-62000001");
    EXPECT_EQ(c.box.PhoneRows()[1]->pPhoneNode->strPhoneNumber, L"62000001");
    EXPECT_TRUE(Card::Text(c.box.PhoneRows()[0]->pInfoEdit).IsEmpty());
}

TEST(CardList, OutgoingNumbersFillTheDirectLines)
{
    auto out = [](LONG type, const wchar_t* number) {
        auto* o = new tagOutPhoneInfoNode;
        o->nType = type;
        wcsncpy(o->TPhoneNumber, number, 63);
        return o;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<LONG, const wchar_t*>> numbers;
        int directLines;
    };
    // The card starts with one direct line, so 0 means it was removed, and 2 means one was added.
    // A hidden number never gets a line, whether alone or between others.
    const Case cases[] = {
        {"no numbers remove the line", {}, 0},
        {"a single hidden number removes the line", {{1, L"隐藏号码"}}, 0},
        {"hidden numbers among others are skipped", {{1, L"62000001"}, {1, L"隐藏号码"}, {1, L"62000002"}}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Card c;
        Owned<tagOutPhoneInfoNode> list;
        for (auto [t, n] : k.numbers)
            list.list.push_back(out(t, n));
        c.box.SetOutPhoneInfoList(L"Velmor直线号", list.list);
        int lines = 0;
        for (eLAItemMode m : c.Lines())
            lines += m == eLAItemMode_Exclusive ? 1 : 0;
        EXPECT_EQ(lines, k.directLines);
    }
}

TEST(CardList, TypedAddressesDropTheVerifiedFlagOnlyWhenTheAddressChanges)
{
    Card c;
    Owned<tagEmailInfoNode> given;
    given.list = {new tagEmailInfoNode{1, L"a@example.com", 1}};
    c.box.SetLADLinkEmail(given.list);
    tagLALBItemData* row = nullptr;
    // The row is looked up by its address, which keeps the test free of assumptions about where
    // the box puts this type.
    for (tagLALBItemData* r : c.box.EmailRows())
        if (r->pEmailNode && r->pEmailNode->strEmail == L"a@example.com")
            row = r;
    ASSERT_TRUE(row);
    struct Case {
        const wchar_t* typed;
        const wchar_t* stored;
        LONG flag;
        bool heard;
    };
    // The cases run in order on the same row. A change of letter case alone raises a notice but
    // keeps the stored spelling and the flag. A refused address changes neither, and a different
    // one is stored with the flag back at 0.
    const Case cases[] = {
        {L"A@Example.COM", L"a@example.com", 1, true},
        {L"a中@example.com", L"a@example.com", 1, false},
        {L"b@example.com", L"b@example.com", 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::string(CStringA(k.typed)));
        row->pInfoEdit->SetWindowText(k.typed);
        EXPECT_EQ(row->pEmailNode->strEmail, k.stored);
        EXPECT_EQ(row->pEmailNode->lValue, k.flag);
        // Codes clears the record, so each case counts only its own notice.
        EXPECT_EQ(c.Codes().size(), k.heard ? 1u : 0u);
        // A refused address puts back the one stored.
        EXPECT_EQ(Card::Text(row->pInfoEdit), k.heard ? k.typed : k.stored);
    }
}

TEST(CardList, EmailsGoToTheirRowsAndKeepTheirFlag)
{
    Card c;
    Owned<tagEmailInfoNode> given;
    // Type 7 has no row and is dropped: unlike phones without a row, it does not come back from
    // the getter, so four go in and three come out.
    given.list = {new tagEmailInfoNode{0, L"reg@example.com", 1}, new tagEmailInfoNode{1, L"o1@example.com", 0},
                  new tagEmailInfoNode{7, L"skip@example.com", 0}, new tagEmailInfoNode{1, L"o2@example.com", 0}};
    c.box.SetLADLinkEmail(given.list);
    EXPECT_EQ(c.Shown(c.box.EmailRows()), 3);
    EXPECT_EQ(c.Lines().back(), eLAItemMode_Email);
    Owned<tagEmailInfoNode> back;
    c.box.GetLADLinkEmail(back.list);
    ASSERT_EQ(back.list.size(), 3u);
    EXPECT_EQ(back.list.front()->strEmail, L"reg@example.com");
    // The flag returns with its address, although the box has no control in which the test could
    // have seen it.
    EXPECT_EQ(back.list.front()->lValue, 1);
    EXPECT_EQ(back.list.back()->strEmail, L"o2@example.com");
    EXPECT_TRUE(c.Codes().empty());
}

} // namespace
