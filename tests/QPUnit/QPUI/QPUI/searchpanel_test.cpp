// The contact search bars over a scripted contact service, with a clock the test moves: when
// a search runs, what it asks, the drop-down's height, the chooser's typed-number choice, the
// typed-number call request and the delete button; a picture of an open drop-down.
#include "SearchPanel.h"

#include "CallRequest.h"
#include "ContactTrees.h"
#include "VLContactAppCom_i.h"
#include "VLContactApp_records.h"
#include "common/contact_service_stub.h"
#include "common/fake_call_window.h"
#include "mfc/testkit/testkit.h"
#include "common/manual_search_delay.h"
#include "common/xtest.h"
#include "common/contact_object_stubs.h"
#include "common/fake_contact.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;

using ManualDelay = ManualSearchDelay;

// A scripted object with one reference, the caller's to release.
template <class T>
T* Make()
{
    CComObject<T>* p = nullptr;
    CComObject<T>::CreateInstance(&p);
    // CreateInstance leaves a new object at a count of zero, so without this the first AddRef and
    // Release pair made on it elsewhere would destroy it.
    p->AddRef();
    return p;
}

// The search reads the ids, name, sex, extension and phones of a contact.
using Contact = vltest::FakeContact;

using Collect = ContactListCollect;

// Finds the contacts whose name or extension holds the condition; remembers every condition.
class Directory : public CComObjectRootEx<CComMultiThreadModel>, public ContactServiceStub {
public:
    BEGIN_COM_MAP(Directory)
        COM_INTERFACE_ENTRY(IVLContactService)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    std::vector<CComPtr<IContact>> people;
    std::vector<std::wstring> asked;
    // While set, FuzzyQuery still returns S_OK but puts a VT_I4 value where the collection's
    // address belongs, so a caller has to look at the variant's type and not just at the result.
    bool badAnswer = false;
    HRESULT FuzzyQuery(BSTR condition, LONG, VARIANT* out) override
    {
        // COM allows a null BSTR for an empty string, while a std::wstring must not be built from
        // a null pointer. An empty condition finds everybody here, because find of an empty text
        // succeeds at position 0.
        const std::wstring text(condition ? condition : L"");
        // Recorded before the answer is chosen, so a query that gets the wrong kind of answer
        // counts as well.
        asked.push_back(text);
        if (badAnswer) {
            VariantInit(out);
            out->vt = VT_I4;
            out->lVal = 7;
            return S_OK;
        }
        Collect* found = Make<Collect>();
        for (auto& p : people) {
            // The downcast holds only because Add fills people with Contact objects; no other
            // IContact implementation may be put in the list.
            auto* c = static_cast<Contact*>(p.p);
            bool hit = c->name->find(text) != std::wstring::npos ||
                       (!c->subPhone->empty() && c->subPhone->find(text) != std::wstring::npos);
            for (auto& phone : c->phones)
                hit = hit || phone.number.text.find(text) != std::wstring::npos;
            if (hit)
                found->items.push_back(p);
        }
        VariantInit(out);
        // The result is a bare address, so VariantClear releases nothing and the receiver takes
        // over the reference Make added. The cast matters: a void pointer keeps no type, so it has
        // to be the IContactCollect address that the receiver casts back to.
        out->vt = VT_BYREF;
        out->byref = static_cast<IContactCollect*>(found);
        return S_OK;
    }
    // The contact gets no phones; a test that needs some sets them afterwards through people.
    void Add(const wchar_t* name, LONG org, LONG id, const wchar_t* sub = L"")
    {
        Contact* c = Make<Contact>();
        c->name = name;
        c->org = org;
        c->group = 11;
        c->id = id;
        c->sex = 1;
        c->subPhone = sub;
        c->hasContent = true;
        people.emplace_back();
        // Attach takes over Make's reference; a plain assignment would add a second one that
        // nobody releases.
        people.back().Attach(static_cast<IContact*>(c));
    }
};

using vl::mfc::xtest::PngPath;

// A visible owner window that keeps what the bars post to it.
struct Owner {
    HWND hwnd = nullptr;
    // The window procedure is a lambda without captures and cannot reach an Owner, so it records
    // through this pointer. It names the list of the Owner made last, so only one Owner may be
    // alive at a time.
    static inline std::vector<MSG>* sink = nullptr;
    std::vector<MSG> heard;
    Owner()
    {
        // A static local registers the class once per process; each test makes its own Owner, and
        // registering the same class name again would fail.
        static ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if ((m == WM_FINDPANEL_NOTIFY || m == plexon::WM_FINDLMLIST_NOTIFY) && sink)
                    sink->push_back(MSG{h, m, w, l, 0, {}});
                return DefWindowProcW(h, m, w, l);
            };
            wc.lpszClassName = L"SearchPanelOwner";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        // The window has to be visible itself, because IsWindowVisible is true for a child only
        // when its parents are visible too.
        hwnd = CreateWindowExW(0, L"SearchPanelOwner", L"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
        sink = &heard;
    }
    ~Owner()
    {
        // Recording stops before the requests are freed, so nothing is added to the list while the
        // window goes.
        sink = nullptr;
        // A call notice hands its heap request to the receiver, which is this window. Other
        // notices own nothing: the one with wParam 9 points into a phone array that its test frees
        // itself.
        for (const MSG& m : heard)
            if (m.message == plexon::WM_FINDLMLIST_NOTIFY && LOWORD(m.wParam) == plexon::eFindLMCall)
                delete reinterpret_cast<tagCallRequest*>(m.lParam);
        DestroyWindow(hwnd);
    }
    std::vector<WPARAM> PanelNotices()
    {
        std::vector<WPARAM> out;
        for (const MSG& m : heard)
            if (m.message == WM_FINDPANEL_NOTIFY)
                out.push_back(m.wParam);
        return out;
    }
};

// Members are destroyed in reverse order, so the bar goes before the directory, the delay and the
// owner window it was given. Keep the bar last.
template <class Bar>
struct BarFixture : ::testing::Test {
    Owner owner;
    ManualDelay delay;
    CComPtr<Directory> directory;
    Bar bar;

    void SetUp() override
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        directory.Attach(Make<Directory>());
        // The tests count on these three: 张 finds the first two, 8001 only the first, and 8003
        // only the one outside organisation 5.
        directory->Add(L"张三", 5, 7, L"8001");
        directory->Add(L"张四", 5, 8, L"8002");
        directory->Add(L"李四", 6, 9, L"8003"); // another organisation
        bar.SetSearchDelay(&delay);
        bar.SetContactService(directory);
        // The 5 has to equal the organisation of the first two contacts, or the chooser's bar
        // would not offer them.
        bar.SetAccountFacts({[] { return LONGLONG(5); }, [] { return CString(L"0755"); }});
        ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 230, 38), CWnd::FromHandle(owner.hwnd), 1120));
        bar.SetNotifyWnd(owner.hwnd);
        kit::PumpMessages(20);
    }
    void TearDown() override
    {
        bar.DestroyWindow();
        CPhoneHelper::Reset();
    }
    void Type(const wchar_t* text)
    {
        // The edit tells the bar itself (EN_UPDATE), as it does for a key.
        bar.Edit().SetWindowText(text);
    }
    int DropHeight()
    {
        CRect r;
        bar.DropDown().GetWindowRect(&r);
        return r.Height();
    }
};

using ChooserBar = BarFixture<CSpFindLMPanel>;
using PageBar = BarFixture<CFindLMPanel>;

TEST(FindDropDown, HeightIsOneRowMoreThanTheHitsUpToTwelve)
{
    // A row is 25 pixels high: 12 hits give 13 * 25 = 325. From 13 hits on the height stays at
    // 200, which is 8 rows, and without a list it is 25 whatever the count.
    const struct {
        bool list;
        int rows, height;
    } cases[] = {{false, 5, 25}, {true, 0, 25}, {true, 1, 50}, {true, 12, 325}, {true, 13, 200}, {true, 40, 200}};
    for (const auto& c : cases)
        EXPECT_EQ(FindDropDownHeight(c.list, c.rows), c.height) << c.rows;
}

// How many pixels of a button's picture are in the icons' colour at rest, the button kept as a
// picture in the build folder.
int RestPixels(CWnd& button, const char* name)
{
    const std::string file = PngPath(name);
    // A picture that cannot be saved gives -1, which fails every "more than 10 pixels" check.
    if (!kit::SaveWindowPng(button.GetSafeHwnd(), file))
        return -1;
    const QImage image(QString::fromStdString(file));
    int n = 0;
    // Only exact matches count, so blended pixels at an icon's edge are left out. An image that
    // did not load has no size and gives 0.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == QColor(107, 114, 128);
    return n;
}

// The bar shows its search button at rest; with text, the delete button and the Enter button.
// Each mode shows its own picture alone, however often the modes change.
TEST_F(PageBar, ItsButtonsShowTheirPictures)
{
    kit::PumpMessages(20);
    const int search = RestPixels(bar.Button(), "qpui_search_button.png");
    EXPECT_GT(search, 10);
    int deleting = 0;
    // The second round enters each mode after the other has been shown, so a picture left behind
    // by the earlier mode would change the pixel count.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Type(L"张");
        delay.Advance(100);
        kit::PumpMessages(20);
        ASSERT_TRUE(bar.GetLayoutFlag());
        ASSERT_TRUE(bar.EnterButton().IsWindowVisible());
        const int shown = RestPixels(bar.Button(), "qpui_search_delete.png");
        EXPECT_GT(shown, 10);
        // The first round's count is the measure for the second.
        if (round == 0)
            deleting = shown;
        EXPECT_EQ(shown, deleting);
        EXPECT_GT(RestPixels(bar.EnterButton(), "qpui_search_enter.png"), 10);
        EXPECT_TRUE(kit::SaveWindowPng(bar.GetSafeHwnd(), PngPath("qpui_search_bar.png")));
        bar.SendMessage(WM_COMMAND, IDC_FINDPANEL_DELETE);
        kit::PumpMessages(20);
        ASSERT_FALSE(bar.GetLayoutFlag());
        EXPECT_EQ(RestPixels(bar.Button(), "qpui_search_button.png"), search) << "the search picture alone";
    }
}

TEST_F(PageBar, TheSearchRunsAHundredMillisecondsAfterTheLastKey)
{
    Type(L"张");
    EXPECT_TRUE(delay.Armed());
    // The first text is typed at 0 and the second at 60, which starts the wait again: the search
    // is due at 160, not at 100. The next step stops at 159 with nothing asked, and one more
    // millisecond runs it once, with the later text.
    delay.Advance(60);
    Type(L"张三");
    delay.Advance(99);
    EXPECT_TRUE(directory->asked.empty());
    delay.Advance(1);
    ASSERT_EQ(directory->asked.size(), 1u);
    EXPECT_EQ(directory->asked[0], L"张三");
    EXPECT_TRUE(bar.DropDown().IsWindowVisible());
    // One hit: (1 + 1) * 25.
    EXPECT_EQ(DropHeight(), 50);
    EXPECT_TRUE(bar.GetLayoutFlag());
    // The bar has one button for both jobs and changes its control id, so the id tells which mode
    // it is in.
    EXPECT_EQ(bar.Button().GetDlgCtrlID(), int(IDC_FINDPANEL_DELETE));
    // The first hit is highlighted.
    EXPECT_EQ(bar.DropDown().GetListBox()->GetCurSel(), 0);
    kit::PumpMessages(50);
    EXPECT_TRUE(kit::SaveWindowPng(bar.DropDown().GetSafeHwnd(), PngPath("qpui_search_dropdown.png")));
}

TEST_F(PageBar, ThePromptSearchesNothingAndInnerBlanksAreRemoved)
{
    Type(L"搜索联系人");
    EXPECT_FALSE(delay.Armed());
    EXPECT_FALSE(bar.GetLayoutFlag());
    Type(L"80 0 1");
    delay.Advance(100);
    ASSERT_EQ(directory->asked.size(), 1u);
    EXPECT_EQ(directory->asked[0], L"8001");
}

TEST_F(PageBar, AnAnswerOfTheWrongKindFindsNothing)
{
    directory->badAnswer = true;
    Type(L"张");
    delay.Advance(100);
    // Shows that the query was made, so the empty list below comes from the answer's type and not
    // from a search that never ran.
    ASSERT_EQ(directory->asked.size(), 1u);
    EXPECT_EQ(bar.DropDown().GetListBox()->GetCount(), 0);
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
}

TEST_F(PageBar, TwelveHitsFitAndThirteenScroll)
{
    // The names run from 王10 to 王22. 王1 finds the ten from 王10 to 王19, hence 11 rows, while 王
    // finds all thirteen and gets the fixed height.
    for (int i = 0; i < 13; ++i)
        directory->Add((L"王" + std::to_wstring(10 + i)).c_str(), 5, 100 + i);
    Type(L"王1");
    delay.Advance(100);
    EXPECT_EQ(DropHeight(), 11 * 25);
    Type(L"王");
    delay.Advance(100);
    EXPECT_EQ(bar.DropDown().GetListBox()->GetCount(), 13);
    EXPECT_EQ(DropHeight(), 200);
    kit::PumpMessages(50);
    EXPECT_TRUE(kit::SaveWindowPng(bar.DropDown().GetSafeHwnd(), PngPath("qpui_search_dropdown_13.png")));
}

TEST_F(PageBar, EnterPostsATypedNumberAsACallWhileNothingIsShown)
{
    Type(L"12");
    delay.Advance(100); // nothing found: the drop-down stays hidden
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
    // 13 is the code of the Enter key.
    bar.SendMessage(WM_EDIT_NOTIFY, 13, 0);
    kit::PumpMessages(20);
    ASSERT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0].wParam, 0u);
    // Only looked at here; the request stays with the owner, which frees it at the end.
    const auto* request = reinterpret_cast<tagCallRequest*>(owner.heard[0].lParam);
    EXPECT_EQ(request->nMemberCount, 1);
    EXPECT_EQ(std::wstring(request->Members[0].TName), L"12");
    // Words are no number.
    Type(L"abc");
    delay.Advance(100);
    bar.SendMessage(WM_EDIT_NOTIFY, 13, 0);
    kit::PumpMessages(20);
    // Still the one request from the number above.
    EXPECT_EQ(owner.heard.size(), 1u);
}

TEST_F(PageBar, EnterOnAShownHitCallsItWithTheTypedNumberAsTheServerReadsIt)
{
    // The call server as the page's bar asks it to read a typed number.
    CComObject<vltest::FakeCallWindow>* server = nullptr;
    CComObject<vltest::FakeCallWindow>::CreateInstance(&server);
    // Takes the first reference, since the server comes from CreateInstance with none.
    CComPtr<IQPSUI> hold(server);
    server->translations["8001"] = {"86", "0755", "8001", ""};
    bar.SetQPSUI(hold);
    Type(L"8001");
    delay.Advance(100);
    ASSERT_TRUE(bar.DropDown().IsWindowVisible());
    kit::PumpMessages(20);
    MSG enter{bar.Edit().GetSafeHwnd(), WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    // The key is offered here as MFC's message loop offers it before dispatching; true means the
    // bar used it up.
    EXPECT_TRUE(bar.PreTranslateMessage(&enter));
    kit::PumpMessages(30);
    EXPECT_TRUE(server->calls.Has("TranslatePhoneNumber(8001)"));
    // Points into the owner's list, so no messages may run while it is in use: a new notice could
    // move the list's storage.
    const MSG* call = nullptr;
    for (const MSG& m : owner.heard)
        if (m.message == plexon::WM_FINDLMLIST_NOTIFY && m.wParam == 0)
            call = &m;
    ASSERT_NE(call, nullptr);
    const auto* request = reinterpret_cast<tagCallRequest*>(call->lParam);
    // The id is that of the highlighted hit, so the request names the contact as well as the
    // number.
    EXPECT_EQ(request->Members[0].nContactId, 7);
    EXPECT_EQ(std::wstring(request->Members[0].TAreaCode), L"0755");
    EXPECT_EQ(std::wstring(request->Members[0].TPhoneNumber), L"8001");
    EXPECT_EQ(request->Members[0].nPhoneType, 0);
}

TEST_F(PageBar, MemberPhonesComeFromTheContactAndAStrangerKeepsItsFirst)
{
    auto* person = static_cast<Contact*>(directory->people[0].p);
    person->phones = {{BYTE(eSYSTEM_PType_WorkPhone), L"86", L"0755", L"26000001", L""},
                      {BYTE(eSYSTEM_PType_MobilePhone), L"86", L"", L"13800138000", L""}};
    // Type 1 gets both phones; type 0, the stranger, gets the first one only.
    for (LONG type : {1, 0}) {
        owner.heard.clear();
        tagTreeItemMemberPart member;
        member.nContactType = type;
        member.pContact = person;
        tagTreeItemPMData record;
        record.nKind = eTreeItemMember;
        record.pMember = &member;
        bar.LoadMemberPhones(&record);
        ASSERT_NE(member.pPhones, nullptr);
        EXPECT_EQ(member.nPhoneCount, type ? 2 : 1);
        EXPECT_EQ(member.pPhones[0].strPhoneNumber, L"26000001");
        EXPECT_EQ(member.pPhones[0].strAreaCode, L"0755");
        // Only the stranger's owner hears of it, while the phone is still there to read.
        EXPECT_EQ(owner.heard.size(), type ? 0u : 1u);
        if (!type) {
            EXPECT_EQ(owner.heard[0].wParam, 9u);
            EXPECT_EQ(owner.heard[0].lParam, LPARAM(&member.pPhones[0]));
        }
        // LoadMemberPhones allocates the array and leaves it to the record's holder.
        delete[] member.pPhones;
    }
}

TEST_F(ChooserBar, AUniqueExtensionIsChosenWithTheExtensionType)
{
    Type(L"8001");
    delay.Advance(100);
    kit::PumpMessages(30); // the list's chosen notice comes back to the bar
    EXPECT_EQ(bar.GetChosenContact().nKind, 4);
    EXPECT_EQ(bar.GetChosenContact().lContactId, 7);
    EXPECT_EQ(bar.GetChosenPhone().nPhoneType, LONG(eSYSTEM_PType_SubPhone));
    EXPECT_EQ(bar.GetChosenPhone().strPhoneNumber, L"8001");
    // Enter in the edit while the hit is shown asks the chooser to act on it.
    ASSERT_TRUE(bar.DropDown().IsWindowVisible());
    kit::PumpMessages(20);
    // Drops the notices that typing caused, so that the act notice must be the only one left.
    owner.heard.clear();
    bar.SendMessage(WM_EDIT_NOTIFY, 13, 0);
    kit::PumpMessages(20);
    EXPECT_EQ(owner.PanelNotices(), (std::vector<WPARAM>{kFindPanelAct}));
    // Contacts of another organisation are not offered.
    Type(L"8003");
    delay.Advance(100);
    kit::PumpMessages(30);
    // The directory does answer with contact 9; it is the bar that leaves it out.
    EXPECT_EQ(bar.DropDown().GetListBox()->GetCount(), 0);
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
}

TEST_F(ChooserBar, ATypedNumberMatchesAnExclusivePhoneOnly)
{
    auto* desk = static_cast<Contact*>(directory->people[0].p);
    // Both phones belong to the same contact and differ in type, so the type alone decides whether
    // the typed number is chosen.
    desk->phones = {{BYTE(eSYSTEM_PType_Exclusive), L"86", L"0755", L"26000001", L""}, {BYTE(eSYSTEM_PType_WorkPhone), L"86", L"0755", L"26000002", L""}};
    Type(L"26000001");
    delay.Advance(100);
    kit::PumpMessages(30);
    EXPECT_EQ(bar.GetChosenContact().lContactId, 7);
    EXPECT_EQ(bar.GetChosenPhone().strPhoneNumber, L"26000001");
    // A work phone of the only hit chooses nothing, and the earlier choice is let go.
    Type(L"26000002");
    delay.Advance(100);
    kit::PumpMessages(30);
    EXPECT_EQ(bar.GetChosenContact().nKind, 0);
    EXPECT_TRUE(bar.GetChosenPhone().strPhoneNumber.empty());
    // The hit is still listed although it was not chosen.
    EXPECT_EQ(bar.DropDown().GetListBox()->GetCount(), 1);
}

TEST_F(ChooserBar, ATwoCharacterNumberIsNeverTakenAsANumber)
{
    // 90 is the whole extension of the only hit, just as 8001 is in the test of the unique
    // extension; only the length differs.
    directory->Add(L"前台", 5, 20, L"90");
    Type(L"90");
    delay.Advance(100);
    kit::PumpMessages(30);
    EXPECT_EQ(bar.GetChosenContact().nKind, 0);
    EXPECT_TRUE(bar.GetChosenPhone().strPhoneNumber.empty());
}

TEST_F(ChooserBar, TheDeleteButtonEmptiesTheTextAndTellsTheChooser)
{
    Type(L"张");
    delay.Advance(100);
    ASSERT_TRUE(bar.DropDown().IsWindowVisible());
    kit::PumpMessages(20);
    // Forgets what typing posted, so the first notice below comes from the delete button.
    owner.heard.clear();
    bar.SendMessage(WM_COMMAND, IDC_FINDPANEL_DELETE);
    kit::PumpMessages(20);
    EXPECT_TRUE(bar.Edit().IsPrompting());
    EXPECT_FALSE(bar.DropDown().IsWindowVisible());
    EXPECT_FALSE(bar.GetLayoutFlag());
    EXPECT_EQ(bar.Button().GetDlgCtrlID(), int(IDC_FINDPANEL_SEARCH));
    const auto notices = owner.PanelNotices();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), kFindPanelDisable);
}

TEST_F(ChooserBar, EveryTextChangeTellsTheChooserWhetherItCanAct)
{
    Type(L"张");
    // The delay is not advanced, so both notices come from the text change itself and not from a
    // search.
    Type(L"");
    kit::PumpMessages(20);
    EXPECT_EQ(owner.PanelNotices(), (std::vector<WPARAM>{kFindPanelEnable, kFindPanelDisable}));
}

} // namespace
