// The settings window's two card pages on the offscreen surface, over a scripted
// authentication layer and the database server's province and city tables: the personal card
// filled, checked and written back; the enterprise cards one tab per organisation.
#include "account_fakes.h"
#include "layer_fakes.h"

#include "SetupCardPages.h"
#include "SetupDlg.h"
#include "SystemTipDlg.h"
#include "VLServiceLayer.h"
#include "VLAuthUtilityLayer_records.h"

#include "mfc/testkit/testkit.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <memory>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace accounttest;

namespace {

// A plain top-level window in the place of the settings window; the card pages are created as its
// children.
class PageOwner : public CWnd {
public:
    bool Make()
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"设置", WS_POPUP | WS_VISIBLE, 0, 0, 520, 460, nullptr, nullptr)
            != FALSE;
    }
};

// Starts from the shared seat record and clears the answer-phone mark, so the pages see an
// ordinary contact number.
tagVLALayerPhoneNode Phone(int kind, const wchar_t* area, const wchar_t* number, LONGLONG key)
{
    tagVLALayerPhoneNode p = SeatPhone(key, kind, area, number);
    p.bIsAnswerPhone = 0;
    return p;
}

// An outgoing number with a fixed country and area code, so records differ in key, type and
// number. The zeroed record supplies the terminators, which wcsncpy leaves out when a text fills
// its count.
tagVLALayerOutPhone Out(LONGLONG key, int type, const wchar_t* number)
{
    tagVLALayerOutPhone p {};
    p.llMainKeyId = key;
    p.eType = tagEVLALayerOutPhoneType(type);
    std::wcsncpy(p.TCountryCode, L"86", 15);
    std::wcsncpy(p.TAreaCode, L"0755", 15);
    std::wcsncpy(p.TPhoneNumber, number, 63);
    return p;
}

// A null window reads as empty text, so a control the page failed to create shows up as a failed
// comparison and not as a crash.
std::wstring TextOf(CWnd* wnd)
{
    CString text;
    if (wnd)
        wnd->GetWindowText(text);
    return text.GetString();
}

// Puts a scripted utility behind the global service layer and a recorder in place of the message
// boxes, then lets each test create the page it needs. The destructor undoes the global changes,
// so the tests do not affect each other.
class CardPagesTest : public ::testing::Test {
protected:
    // Hooks() hands out the address of log, which is declared before m_guard and so already exists
    // when the guard is built.
    CardPagesTest() : m_guard(Hooks())
    {
        utility = svctest::Make<AccountUtility>();
        CVLServiceLayer::SetInstance(&layer);
        layer.m_pUtility = utility;
        // The answerer notes each box's text and answers OK at once, so a check that complains
        // does not wait for a user. The previous answerer comes back as the result and is kept for
        // the destructor.
        m_answerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        EXPECT_TRUE(owner.Make());
        // The page index is a global that the enterprise test changes, so its value is kept here
        // and put back at the end.
        m_previousPage = g_nSetupPageIndex;
    }
    ~CardPagesTest() override
    {
        g_nSetupPageIndex = m_previousPage;
        // A test may never have created the page or may have destroyed it already; a live page has
        // to go before its owner window.
        if (person.GetSafeHwnd())
            person.DestroyWindow();
        if (corp.GetSafeHwnd())
            corp.DestroyWindow();
        owner.DestroyWindow();
        // The recorder's lambda holds this fixture, so it must be replaced before the fixture is
        // gone.
        SetSystemTipAnswerer(m_answerer);
        CVLServiceLayer::SetInstance(nullptr);
        // The layer gives up its reference first, then the fixture drops its own.
        layer.m_pUtility.Release();
        utility->Release();
    }
    ShellHooks Hooks()
    {
        ShellHooks h;
        h.log = &log;
        return h;
    }
    // The personal card of `detail`, shown as the settings window shows it.
    void OpenPerson(tagVLALayerLADetail& detail)
    {
        // A failed assertion returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(person.Create(CSetupLAPersonCardInfoPage::IDD, &owner));
        person.SetOwnerWnd(owner.m_hWnd);
        person.FillPersonCard(&detail);
        // Gives messages posted while the card was filled the chance to run before the test looks
        // at the controls.
        kit::PumpMessages(20);
    }
    // The detail points into the caller's vector and strings instead of copying them. The vector
    // must outlive the detail and must not grow after this call, or pArray would dangle.
    tagVLALayerLADetail Detail(std::vector<tagVLALayerPhoneNode>& phones, const wchar_t* birthday = L"1985-01-31")
    {
        tagVLALayerLADetail d {};
        d.pstrName = const_cast<LPWSTR>(L"李雷");
        d.pstrBirthdayDT = const_cast<LPWSTR>(birthday);
        // The tests expect this key to appear as the city 深圳市 in the province 广东省.
        d.llLocation = 225;
        d.llHomeTown = 225;
        d.PhoneArray.nSize = INT(phones.size());
        d.PhoneArray.pArray = phones.data();
        return d;
    }
    CLABaseListBox& Card() { return person.m_lstCard; }

    // Declared before the guard, so it also outlives the guard when members are destroyed in
    // reverse order.
    svctest::RecordingLog log;
    svctest::HooksGuard m_guard;
    CVLServiceLayer layer;
    AccountUtility* utility = nullptr;
    std::vector<std::wstring> boxes;
    SystemTipAnswerer m_answerer;
    PageOwner owner;
    CSetupLAPersonCardInfoPage person;
    CSetupLACorporationCardInfoPage corp;
    int m_previousPage = 0;
};

} // namespace

TEST(PersonCardBirthday, StoredDatesAsShown)
{
    // Each case gives a stored date and the four texts the card should offer. Type 0 is a solar
    // birthday, type 1 a lunar one.
    struct Case {
        const char* rule;
        const wchar_t* stored;
        INT type;
        const wchar_t *kind, *year, *month, *day;
    } cases[] = {
        {"a year before 1922 keeps month and day", L"1900-05-20 00:00:00", 0, L"公历", L"1980年", L"5月", L"20日"},
        {"a year after this one", L"2999-05-20", 0, L"公历", L"1980年", L"5月", L"20日"},
        {"no date at all", L"soon", 0, L"公历", L"1980年", L"1月", L"1日"},
        {"a day past the month's end", L"1985-02-30", 0, L"公历", L"1985年", L"2月", L"1日"},
        {"a lunar birthday", L"2023-01-22", 1, L"农历", L"2023(癸卯)", L"正月", L"初一"},
    };
    // An unusable part is replaced alone: year 1900 becomes 1980 but 20 May stays, and 30 February
    // 1985 keeps year and month and falls back to day 1. Text without a date gives 1 January 1980.
    // The lunar case stores a solar date, and 22 January 2023 comes out as the first day of the
    // first lunar month.
    for (const Case& c : cases) {
        tagVLALayerLADetail d {};
        d.pstrBirthdayDT = const_cast<LPWSTR>(c.stored);
        d.nBirthdayType = c.type;
        // BirthdayOf is static and works on the record alone, so these cases need no window.
        const auto texts = CSetupLAPersonCardInfoPage::BirthdayOf(d);
        EXPECT_EQ(texts.kind, c.kind) << c.rule;
        EXPECT_EQ(texts.year, c.year) << c.rule;
        EXPECT_EQ(texts.month, c.month) << c.rule;
        EXPECT_EQ(texts.day, c.day) << c.rule;
    }
}

TEST_F(CardPagesTest, PersonCardShowsPlacesAndAShorterMonthSelectsItsLastDay)
{
    std::vector<tagVLALayerPhoneNode> phones = {Phone(0, L"", L"13912345678", 1)};
    tagVLALayerLADetail d = Detail(phones);
    OpenPerson(d);
    tagLALBItemData* name = Card().m_pNameItemData;
    ASSERT_TRUE(name);
    EXPECT_EQ(TextOf(name->pLocusCityCombo), L"深圳市");
    EXPECT_EQ(TextOf(name->pLocusProvinceCombo), L"广东省");
    tagLALBItemData* birthday = Card().m_pBirthDayItemData;
    ASSERT_TRUE(birthday);
    EXPECT_EQ(TextOf(birthday->pDateCombo), L"31日");
    // The stored birthday is 31 January 1985. February of that year has 28 days, so the selected
    // 31st no longer exists.
    birthday->pMonthCombo->SetWindowTextW(L"2月");
    // The month was set from code, so the test sends the page the list's notification itself;
    // handling it corrects the day and marks the card as modified.
    person.SendMessage(WM_LABASELIST_NOTIFY, MAKEWPARAM(IDC_CARD_PERSON_LIST, 0), 0);
    EXPECT_EQ(TextOf(birthday->pDateCombo), L"28日");
    EXPECT_TRUE(person.IsModified());
}

TEST_F(CardPagesTest, PersonCardChecksInOrderNameNumberKindDuplicateEmail)
{
    // Several cases carry more than one mistake to fix the order: the emptied name comes with the
    // bad number 12 and the name is reported, and with 12 and 0755 both bad the box names the
    // first row.
    struct Case {
        const char* rule;
        bool clearName;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> rows; // kind, typed number
        std::wstring box; // empty: the card may be sent
        const wchar_t* email = nullptr;
    } cases[] = {
        {"an emptied name", true, {{L"办公电话", L"12"}}, L"姓名不能为空！"},
        {"a number that is none", false, {{L"办公电话", L"12"}, {L"手机号码", L"0755"}},
         L"您输入的电话号码 12 无效，请重新输入！"},
        {"a mobile under an office kind", false, {{L"办公电话", L"13912345678"}},
         L"您输入的电话号码 13912345678 与电话号码类型不符合，请重新输入！"},
        {"the same number twice", false, {{L"手机号码", L"13912345678"}, {L"手机号码", L"13912345678"}},
         L"联系电话不能相同！"},
        {"a malformed e-mail after good numbers", false, {{L"手机号码", L"13912345678"}},
         L"邮箱地址格式错误，请输入正确的邮箱地址！", L"li@@example.cn"},
        {"good numbers", false, {{L"手机号码", L"13912345678"}, {L"办公电话", L"0755-26888888"}}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        // Two stored rows, a mobile and an office number. A case that lists one row leaves the
        // second as stored, so that one has to pass the checks.
        std::vector<tagVLALayerPhoneNode> phones = {Phone(0, L"", L"13900000001", 1), Phone(1, L"0755", L"26000001", 2)};
        tagVLALayerLADetail d = Detail(phones);
        tagVLALayerEmailNode mail {};
        mail.nType = 1;
        std::wcscpy(mail.TEmail, L"lilei@example.cn");
        // One e-mail, borrowed from the local record above, which lives until the page is
        // destroyed at the end of the pass.
        d.EmailArray = {1, &mail};
        OpenPerson(d);
        // Drops anything recorded while the card opened, so the comparison below sees the boxes of
        // the check alone.
        boxes.clear();
        if (c.email) {
            ASSERT_FALSE(Card().EmailRows().empty());
            tagLALBItemData* row = Card().EmailRows()[0];
            ASSERT_TRUE(row->pEmailNode);
            // The row's record and its edit control both get the malformed address, so they agree
            // whichever one the check reads.
            row->pEmailNode->strEmail = c.email;
            row->pInfoEdit->SetWindowText(c.email);
        }
        if (c.clearName) {
            // Blanks alone count as an empty name.
            Card().m_pNameItemData->pNameEdit->SetWindowText(L"  ");
            // An empty name is refused only when it was changed; the next test shows that an
            // untouched one passes.
            Card().m_bNameChanged = TRUE;
        }
        const auto& rows = Card().PhoneRows();
        // Bounded by both lists, so a page that made fewer rows than the case needs fails in the
        // comparison and not by a bad index.
        for (size_t i = 0; i < c.rows.size() && i < rows.size(); ++i) {
            rows[i]->pTypeCombo->SetWindowTextW(c.rows[i].first);
            rows[i]->pInfoEdit->SetWindowText(c.rows[i].second);
            if (rows[i]->pPhoneNode)
                rows[i]->pPhoneNode->bValidation = 0;
        }
        // Reports the edits made directly on the controls before the check runs.
        Card().SendContentChnagedNotifyMessage();
        EXPECT_EQ(person.ValidateInput(), c.box.empty());
        // Exactly one box for a bad card: the check stops at its first complaint instead of
        // listing them all.
        EXPECT_EQ(boxes, c.box.empty() ? std::vector<std::wstring>() : std::vector<std::wstring>({c.box}));
        // The page is created anew in each pass, and the records it was filled from end with this
        // one.
        person.DestroyWindow();
    }
}

TEST_F(CardPagesTest, PersonCardUntouchedOrWithAnUntouchedEmptyNamePasses)
{
    std::vector<tagVLALayerPhoneNode> phones;
    tagVLALayerLADetail d = Detail(phones);
    // A detail without a name opens with an empty name field, which the user has not emptied.
    d.pstrName = nullptr;
    OpenPerson(d);
    EXPECT_TRUE(person.ValidateInput());
    // Some other change to the card is reported while the name flag stays off, so saving is not
    // blocked by a name that was missing from the start.
    Card().SendContentChnagedNotifyMessage();
    Card().m_bNameChanged = FALSE;
    EXPECT_TRUE(person.ValidateInput());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CardPagesTest, SavingTheCardKeepsTheFaxAndTheNinthNumber)
{
    std::vector<tagVLALayerPhoneNode> phones;
    for (int i = 1; i <= 9; ++i)
        phones.push_back(Phone(0, L"", (L"1390000000" + std::to_wstring(i)).c_str(), i));
    // The fax goes in the middle, at index 2, so a loss or a shift of the neighbouring numbers
    // would show. It is added before Detail takes the vector's pointer, since an insertion can
    // move the elements.
    phones.insert(phones.begin() + 2, Phone(4, L"0755", L"26888888", 100)); // a fax
    tagVLALayerLADetail d = Detail(phones);
    OpenPerson(d);
    tagVLALayerLADetail written {};
    // Fills written with data that the test must give back, which FreeLayerDetail does at the end.
    person.WriteUserDetail(&written);
    std::vector<std::wstring> numbers;
    for (INT i = 0; i < written.PhoneArray.nSize; ++i)
        numbers.push_back(written.PhoneArray.pArray[i].TPhoneNumber);
    // Nine mobiles and the fax: numbers the card may not show for editing must still be written
    // back.
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), L"26888888"), numbers.end());
    EXPECT_NE(std::find(numbers.begin(), numbers.end(), L"13900000009"), numbers.end());
    for (INT i = 0; i < written.PhoneArray.nSize; ++i)
        if (std::wstring(written.PhoneArray.pArray[i].TPhoneNumber) == L"26888888") {
            // Kind and key come back unchanged, so the fax is still the same record and not a new
            // number with the same digits.
            EXPECT_EQ(written.PhoneArray.pArray[i].nType, 4);
            EXPECT_EQ(written.PhoneArray.pArray[i].llMainKeyId, 100);
        }
    EXPECT_EQ(std::wstring(written.pstrName), L"李雷");
    // Only the date part is compared, as the written text may go on with a time.
    EXPECT_EQ(std::wstring(written.pstrBirthdayDT).substr(0, 10), L"1985-01-31");
    EXPECT_EQ(written.llLocation, 225);
    vlau::FreeLayerDetail(&written);
}

TEST_F(CardPagesTest, EnterpriseCardsOneTabPerOrganisationWithTheMainNumbersFirst)
{
    // Set before the page is created, so that it comes up as the current settings page; the
    // fixture's destructor restores the old value.
    g_nSetupPageIndex = eSetupPage_CorpCard;
    utility->orgs = {{5, L"甲"}, {6, nullptr}, {7, L"丙"}};
    // Organisation 7 is third in the list but gets tab index 1, because organisation 6 has no
    // short name and is left out.
    utility->identity = 7;
    // Given in the type order 1, 4, 3, 6 and expected on the card as 3, 4, 6, 1, so neither the
    // given order nor plain sorting by type would pass.
    utility->outs = {Out(1, 1, L"26000001"), Out(4, 4, L"26000004"), Out(3, 3, L"26000003"), Out(6, 6, L"26000006")};
    // Each organisation has a name of its own, which tells the test whose card is on show.
    for (LONGLONG org : {5, 7}) {
        tagVLALayerLADetail d {};
        d.llOrgId = org;
        d.pstrName = const_cast<LPWSTR>(org == 5 ? L"李雷甲" : L"李雷丙");
        utility->details[org] = d;
    }
    ASSERT_TRUE(corp.Create(CSetupLACorporationCardInfoPage::IDD, &owner));
    // The organisation without a short name has no tab and takes no tab's place.
    EXPECT_EQ(corp.TabOrgs(), std::vector<LONGLONG>({5, 7}));
    EXPECT_EQ(corp.m_tabCtrl.GetPageCount(), 2);
    EXPECT_EQ(corp.GetCurrentTab(), 1);
    corp.ShowCard(1);
    ASSERT_TRUE(corp.m_lstCard.NameRow());
    EXPECT_EQ(TextOf(corp.m_lstCard.NameRow()->pNameEdit), L"李雷丙");
    std::vector<std::wstring> shown;
    // The list mixes several kinds of rows; the phone rows that have an edit control are picked
    // out in the order shown.
    for (tagLACCItemData* row : corp.m_lstCard.ShownRows())
        if (row->eMode == eLACorporationItemMode_LinkPhone && row->pInfoEdit)
            shown.push_back(TextOf(row->pInfoEdit));
    // Stops the test here if rows are missing, since the checks below index the first four.
    ASSERT_GE(shown.size(), 4u);
    // Searched for within the text, because a row may show the area code along with the number.
    EXPECT_NE(shown[0].find(L"26000003"), std::wstring::npos);
    EXPECT_NE(shown[1].find(L"26000004"), std::wstring::npos);
    EXPECT_NE(shown[2].find(L"26000006"), std::wstring::npos);
    EXPECT_NE(shown[3].find(L"26000001"), std::wstring::npos);
    // Reports tab 0 as the new selection, and the page must reload the card from the organisation
    // behind that tab, number 5.
    corp.SendMessage(WM_AMTAB_SELCHANGE2, 0, 0);
    EXPECT_EQ(TextOf(corp.m_lstCard.NameRow()->pNameEdit), L"李雷甲");
}

TEST_F(CardPagesTest, AnIdentityOutsideTheListSelectsNoTab)
{
    utility->orgs = {{5, L"甲"}, {7, L"丙"}};
    // Organisation 9 is not in the list, so no tab matches the current identity.
    utility->identity = 9;
    ASSERT_TRUE(corp.Create(CSetupLACorporationCardInfoPage::IDD, &owner));
    EXPECT_EQ(corp.GetCurrentTab(), -1);
    // With no current tab, none may be left in state 2.
    for (int i = 0; i < corp.m_tabCtrl.GetPageCount(); ++i)
        EXPECT_NE(corp.m_tabCtrl.GetPage(i).nState, 2) << "tab " << i;
    // Forgets the reads made while the page was created, so that what follows is down to
    // ReloadCard alone.
    utility->detailReads.clear();
    corp.ReloadCard();
    // Without a current tab there is no organisation to ask about, so a reload must not fetch any
    // detail.
    EXPECT_TRUE(utility->detailReads.empty());
}
