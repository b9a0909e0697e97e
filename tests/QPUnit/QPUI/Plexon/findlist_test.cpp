// The call windows' search result list over the real phone-number server: sorted rows, the
// phones-wanted notice, the menus and their caps, the call button, the hover and chosen
// notices with their records, keyboard moves, and the chooser's variant.
#include "FindLMListBox.h"
#include "MenuEx.h"
#include "CallRequest.h"
#include "plexon_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace pxtest;
using namespace plexon;

namespace {

// With owner drawing, LBS_HASSTRINGS makes the list box keep the text itself, so GetText works and
// LBS_SORT can order the rows. Because of the sort, the row index depends on the text, not on the
// order of adding.
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_SORT |
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

tagPhoneInfoNode Phone(std::wstring number, LONG type = eSYSTEM_PType_WorkPhone, std::wstring area = L"0755")
{
    tagPhoneInfoNode p;
    p.nPhoneType = type;
    p.strCountryCode = L"86";
    p.strAreaCode = area;
    p.strPhoneNumber = std::move(number);
    return p;
}

// The empty area code sets a mobile apart from the work phones, which default to 0755.
tagPhoneInfoNode Mobile(std::wstring number)
{
    return Phone(std::move(number), eSYSTEM_PType_MobilePhone, L"");
}

// A contact object that only counts its references.
struct Counted : IDispatch {
    // Starts at 1 for the test's own hold on the stack object. Release never deletes, so the count
    // can still be read after the last holder has let go.
    std::atomic<ULONG> refs{1};
    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
};

class ComScope {
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~ComScope()
    {
        // Whatever COM objects the helper holds must be released while the apartment still exists,
        // so this comes before CoUninitialize.
        CPhoneHelper::Reset();
        CoUninitialize();
    }
};

template <class List>
struct ListFixture : ::testing::Test {
    // Declared first, so COM is up before the spy and the list are built and goes down only after
    // both are destroyed.
    ComScope com;
    Spy spy{{WM_FINDLMLIST_NOTIFY}, 320, 400};
    List list;
    void SetUp() override
    {
        ASSERT_TRUE(list.Create(kStyle, CRect(0, 0, 300, 350), spy.wnd(), 100));
        list.SetNotifyWnd(spy.hwnd());
        // A static shared by every menu in the process. It is cleared before and after each test
        // so that no test inherits a changed value.
        CMenuBase::s_m_bPlainMenuEnable = 0;
    }
    void TearDown() override
    {
        list.DestroyWindow();
        CMenuBase::s_m_bPlainMenuEnable = 0;
    }
    // The contact id is 40 plus the row count before adding: the first row gets 40, the second 41.
    // The name is the display text, and the name with "#" is the second text. Returns the row's
    // index, or -1 when the list refuses it.
    int Row(const wchar_t* name, const CPhoneInfoList& phones = {}, long org = 5, IDispatch* contact = nullptr)
    {
        return list.AddItem(org, 11, 40 + list.GetCount(), 1, name, CString(name) + L"#", contact, phones, 1);
    }
    // Notices heard so far by code; freed as their receiver would.
    std::vector<Notice> Heard(WORD code)
    {
        // Pumping first lets posted notices arrive. Nothing is removed here, so counts add up over
        // calls until Forget, and the lParam pointers stay usable until then.
        kit::PumpMessages(20);
        std::vector<Notice> out;
        for (const Notice& n : spy.Of(WM_FINDLMLIST_NOTIFY))
            if (LOWORD(n.wParam) == code)
                out.push_back(n);
        return out;
    }
    void Forget()
    {
        // Late notices are collected first, so their records are freed now instead of turning up
        // in the next step's counts.
        kit::PumpMessages(20);
        for (const Notice& n : spy.Of(WM_FINDLMLIST_NOTIFY)) {
            // lParam carries no type, so the code alone decides which record is deleted. The right
            // type matters because its destructor runs, and a chosen record gives back its contact
            // reference there. Hover and phones-wanted notices fall to the default and are not
            // deleted.
            switch (LOWORD(n.wParam)) {
            case eFindLMCall: delete reinterpret_cast<tagCallRequest*>(n.lParam); break;
            case eFindLMMessage: delete reinterpret_cast<tagFindLMMessageRequest*>(n.lParam); break;
            case eFindLMChosen: delete reinterpret_cast<tagFindLMChosen*>(n.lParam); break;
            default: break;
            }
        }
        // The freed pointers must not stay in the list, or the next Forget would delete them
        // again.
        spy.heard.clear();
    }
    CPoint Middle(int row)
    {
        CRect r;
        list.GetItemRect(row, &r);
        return r.CenterPoint();
    }
    void Hover(int row)
    {
        const CPoint p = Middle(row);
        kit::MouseMove(list.GetSafeHwnd(), p.x, p.y);
        // Paints the row in its hovered state at once, before a test reads the button rectangle
        // from its record.
        list.UpdateWindow();
        kit::PumpMessages(20);
    }
};

using FindList = ListFixture<CCallFindLMListBox>;
using ChooserList = ListFixture<CSpDisplyFindLMListBox>;

TEST_F(FindList, RowsFollowTheSortedOrderOfTheirTexts)
{
    for (const wchar_t* name : {L"Zhao", L"an", L"Li", L"Bo"})
        Row(name);
    // The sort ignores case: by character codes "an" would come last, after "Zhao".
    const wchar_t* sorted[] = {L"an", L"Bo", L"Li", L"Zhao"};
    ASSERT_EQ(list.GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        CString text;
        list.GetText(i, text);
        EXPECT_EQ(std::wstring(text.GetString()), sorted[i]);
        // The record must move with its text, since both are reached by the same row index.
        ASSERT_NE(list.GetRow(i), nullptr);
        EXPECT_EQ(std::wstring(list.GetRow(i)->strDisplay.GetString()), sorted[i]);
    }
    list.DelItem(5, 11, 41); // "an" was the second added
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(std::wstring(list.GetRow(0)->strDisplay.GetString()), L"Bo");
}

TEST_F(FindList, KeysMoveTheHighlightAndPhonesAreAskedForUntilLoaded)
{
    Row(L"a", {Phone(L"26000001")});
    Row(L"b");
    Row(L"c");
    list.NextItem(); // no current row: row 0, which came with its phones
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_TRUE(list.GetRow(0)->dwFlags & kRowHighlight);
    // Row 0 was added with a phone, so highlighting it asks for nothing.
    EXPECT_TRUE(Heard(eFindLMPhones).empty());
    list.NextItem();
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_FALSE(list.GetRow(0)->dwFlags & kRowHighlight);
    auto wanted = Heard(eFindLMPhones);
    ASSERT_EQ(wanted.size(), 1u);
    EXPECT_EQ(HIWORD(wanted[0].wParam), 1);
    // An empty list still counts as an answer. Without that, a contact with no phones would be
    // asked for on every visit.
    list.SetItemPhoneList(1, {});
    list.PreItem();
    list.NextItem();
    EXPECT_EQ(Heard(eFindLMPhones).size(), 1u); // loaded: never again
    list.NextItem();
    list.NextItem(); // on the last row: nothing
    EXPECT_EQ(list.GetCurSel(), 2);
    // The total since the start of the test: one for row 1 and one for row 2. The extra key press
    // on the last row added none.
    EXPECT_EQ(Heard(eFindLMPhones).size(), 2u);
    list.SetCurSel(-1);
    list.PreItem(); // no current row: the last
    EXPECT_EQ(list.GetCurSel(), 2);
}

TEST_F(FindList, MenusLeaveOutRepeatsAndStopAtTheirCommandRanges)
{
    tagDFLMLBItemData row;
    row.PhoneList = {Phone(L"26000001"), Phone(L"26000002"), Phone(L"26000001"), Mobile(L"13800138000")};
    // Four phones with 26000001 twice leave three call entries.
    EXPECT_EQ(BuildRowMenu(row, 1, 0).size(), 3u);
    const auto menu = BuildRowMenu(row, 2, 0);
    // Three phones, a separator and the details entry. The separator is an entry left at its
    // default values.
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[3], FindLMMenuEntry{});
    EXPECT_EQ(menu[4], (FindLMMenuEntry{L"查看资料", ID_FINDLM_DETAIL}));
    EXPECT_EQ(menu[0].text.rfind(L"加入会议", 0), 0u);

    // Fourteen different numbers, ending in 10 to 23, so only the caps can shorten these menus,
    // not the removal of repeats.
    tagDFLMLBItemData many;
    for (int i = 0; i < 14; ++i)
        many.PhoneList.push_back(Mobile(L"138001380" + std::to_wstring(10 + i)));
    const auto sms = BuildRowMenu(many, 0, 0);
    // The message range holds eleven ids and the call range ten, so the same phones give menus of
    // different lengths.
    ASSERT_EQ(sms.size(), 11u);
    EXPECT_EQ(sms.back().id, ID_FINDLM_SM_LAST);
    EXPECT_EQ(sms[0].text.rfind(L"短信 ", 0), 0u);
    const auto calls = BuildRowMenu(many, 1, 0);
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls.back().id, ID_FINDLM_CALL_LAST);
    // The ids are kept in the phones for the commands.
    EXPECT_EQ(many.PhoneList.front().dwMenuItemId, ID_FINDLM_CALL_FIRST);
    // The fourteenth phone is past the cap and keeps id 0, which means it has no menu item.
    EXPECT_EQ(many.PhoneList.back().dwMenuItemId, 0u);

    // Extensions are left out of the right-button menu of a personal list only.
    tagDFLMLBItemData ext;
    ext.PhoneList = {Phone(L"8001", eSYSTEM_PType_SubPhone, L"")};
    // Organisation 0 is the personal list. The extension is dropped there, leaving the separator
    // and the details entry; under organisation 5 it makes a third.
    EXPECT_EQ(BuildRowMenu(ext, 2, 0).size(), 2u);
    EXPECT_EQ(BuildRowMenu(ext, 2, 5).size(), 3u);
}

TEST_F(FindList, TheCallButtonCallsAtOnceOrOpensTheCallMenu)
{
    // A single phone is called at once, and so is an extension that comes first in an organisation
    // list, even with another phone behind it. Otherwise the menu opens.
    const struct {
        const char* what;
        CPhoneInfoList phones;
        long org;
        bool atOnce;
    } cases[] = {
        {"one phone", {Phone(L"26000001")}, 0, true},
        {"an extension first in an organisation list",
         {Phone(L"8001", eSYSTEM_PType_SubPhone, L""), Phone(L"26000001")}, 5, true},
        {"an extension first in a personal list", {Phone(L"8001", eSYSTEM_PType_SubPhone, L""), Phone(L"26000001")}, 0,
         false},
        {"two phones", {Phone(L"26000001"), Phone(L"26000002")}, 5, false},
    };
    for (const auto& c : cases) {
        list.ResetContentEx();
        list.SetCurOrgID(c.org);
        const int row = Row(L"张三", c.phones);
        // The button rectangle is read from the record only after the row has been hovered and
        // painted.
        Hover(row);
        tagDFLMLBItemData* record = list.GetRow(row);
        ASSERT_FALSE(record->rcDPButton.IsRectEmpty()) << c.what;
        const CPoint b = record->rcDPButton.CenterPoint();
        kit::Click(list.GetSafeHwnd(), b.x, b.y);
        auto calls = Heard(eFindLMCall);
        EXPECT_EQ(calls.size(), c.atOnce ? 1u : 0u) << c.what;
        // Exactly one of the two happens: a call notice or an open menu.
        EXPECT_EQ(list.GetOpenMenu() != nullptr && list.IsMenuPopup(), !c.atOnce) << c.what;
        if (c.atOnce && !calls.empty()) {
            const auto* request = reinterpret_cast<tagCallRequest*>(calls[0].lParam);
            EXPECT_EQ(std::wstring(request->Members[0].TPhoneNumber), c.phones.front().strPhoneNumber);
            EXPECT_EQ(request->Members[0].nPhoneType, c.phones.front().nPhoneType);
        }
        EXPECT_TRUE(Heard(eFindLMChosen).empty()) << c.what; // a button press chooses nothing
        // A menu left open would be taken for the next case's result. The object can outlast its
        // window, so both are checked.
        if (list.GetOpenMenu() && list.GetOpenMenu()->GetSafeHwnd())
            list.GetOpenMenu()->DestroyWindow();
        Forget();
    }
}

TEST_F(FindList, ACallMenuItemCallsThePhoneItWasMadeFor)
{
    list.SetCurOrgID(5);
    const int row = Row(L"张三", {Phone(L"26000001"), Phone(L"26000002")});
    Hover(row);
    tagDFLMLBItemData* record = list.GetRow(row);
    const CPoint b = record->rcDPButton.CenterPoint();
    kit::Click(list.GetSafeHwnd(), b.x, b.y);
    ASSERT_TRUE(list.GetOpenMenu());
    // The id was stored in the phone when the click built the menu; it is what ties a command back
    // to its number.
    const DWORD second = std::next(record->PhoneList.begin())->dwMenuItemId;
    ASSERT_NE(second, 0u);
    const struct {
        // The second command is inside the call range, but with two phones no item carries it, so
        // it must call nobody.
        UINT command;
        const wchar_t* called;
    } cases[] = {{second, L"26000002"}, {ID_FINDLM_CALL_LAST, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        list.SendMessage(WM_COMMAND, c.command);
        const auto calls = Heard(eFindLMCall);
        ASSERT_EQ(calls.size(), c.called ? 1u : 0u);
        if (c.called)
            EXPECT_EQ(std::wstring(reinterpret_cast<tagCallRequest*>(calls[0].lParam)->Members[0].TPhoneNumber),
                      c.called);
        Forget();
    }
    if (list.GetOpenMenu() && list.GetOpenMenu()->GetSafeHwnd())
        list.GetOpenMenu()->DestroyWindow();
}

TEST_F(FindList, HoverCarriesOneInItsHighWordAndChosenHoldsItsOwnReference)
{
    Counted contact;
    Row(L"a");
    Row(L"b", {}, 5, &contact);
    // One reference is the test's, the other the row's.
    EXPECT_EQ(contact.refs, 2u);
    Hover(1);
    auto hover = Heard(eFindLMHover);
    ASSERT_FALSE(hover.empty());
    // The low word 3 is the hover code that Heard filtered on; the high word is 1.
    EXPECT_EQ(hover.back().wParam, WPARAM(0x10003));
    const auto* where = reinterpret_cast<tagFindLMHover*>(hover.back().lParam);
    EXPECT_EQ(where->lContactId, list.GetRow(1)->lContactId);

    kit::Click(list.GetSafeHwnd(), Middle(1).x, Middle(1).y);
    auto chosen = Heard(eFindLMChosen);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(HIWORD(chosen[0].wParam), 1);
    auto* record = reinterpret_cast<tagFindLMChosen*>(chosen[0].lParam);
    EXPECT_EQ(record->nKind, 4);
    EXPECT_EQ(std::wstring(record->strText.GetString()), L"b#");
    EXPECT_EQ(std::wstring(record->strSecondText.GetString()), L"b");
    // The list may be reset before the owner reads the record: the contact stays alive.
    list.ResetContentEx();
    // The reset dropped the row's reference. What remains is the test's own and the one held by
    // the chosen record.
    EXPECT_EQ(contact.refs, 2u);
    // The record is deleted by hand below, so the notices are cleared without Forget, which would
    // free it too.
    spy.heard.clear();
    delete record;
    EXPECT_EQ(contact.refs, 1u);
}

TEST_F(FindList, EnterSendsChosenAndACallWithTheGivenPhoneBounded)
{
    const std::wstring longName(100, L'名');
    list.AddItem(5, 11, 42, 7, longName.c_str(), L"x", nullptr, {}, 1);
    EXPECT_EQ(list.GetRow(0)->nSex, 2); // out of range
    list.EnterKeySendMsg(nullptr); // no current row: nothing
    EXPECT_TRUE(Heard(eFindLMCall).empty());
    list.NextItem();
    // Moving onto the row sends notices of its own; they are dropped so the counts below belong to
    // Enter alone.
    Forget();
    const tagPhoneInfoNode typed = Phone(L"26000009");
    // The row has no phones, so the number in the call can only come from this argument.
    list.EnterKeySendMsg(&typed);
    EXPECT_EQ(Heard(eFindLMChosen).size(), 1u);
    auto calls = Heard(eFindLMCall);
    ASSERT_EQ(calls.size(), 1u);
    const auto* request = reinterpret_cast<tagCallRequest*>(calls[0].lParam);
    EXPECT_EQ(request->nRequestType, 0);
    EXPECT_EQ(request->nMemberCount, 1);
    EXPECT_EQ(request->Members[0].nContactId, 42);
    EXPECT_EQ(request->Members[0].nContactType, 3);
    // The name of 100 characters is cut to 63 in the request.
    EXPECT_EQ(std::wstring(request->Members[0].TName), std::wstring(63, L'名'));
    EXPECT_EQ(std::wstring(request->Members[0].TAreaCode), L"0755");
    EXPECT_EQ(std::wstring(request->Members[0].TPhoneNumber), L"26000009");
    Forget();
}

TEST_F(ChooserList, KeepsOnlyTheCurrentOrganisationAndEnterOnlyChooses)
{
    EXPECT_EQ(Row(L"a", {}, 5), -1); // no organisation yet
    list.SetCurOrgID(5);
    EXPECT_EQ(Row(L"b", {}, 7), -1);
    // Index 0 shows that the two refused rows left nothing behind in the list.
    EXPECT_EQ(Row(L"c", {}, 5), 0);
    list.NextItem();
    Forget();
    list.EnterKeySendMsg(nullptr);
    EXPECT_EQ(Heard(eFindLMChosen).size(), 1u);
    EXPECT_TRUE(Heard(eFindLMCall).empty());
    Forget();
    // No menu on the right button.
    kit::Click(list.GetSafeHwnd(), Middle(0).x, Middle(0).y, Qt::RightButton);
    EXPECT_EQ(list.GetOpenMenu(), nullptr);
}

} // namespace
