// The multi-party window opened by the factory for dialog type 4, offscreen: its frame and what
// the page reports to it, its set-up with the parties it was opened with, the contact trees its
// loader fills, and closing, also in the middle of loading.
#include "mcall_parties.h"
#include "qpui_fakes.h"
#include "selectphone_fakes.h"

#include "MCOutTabPage.h"
#include "MCallDlg.h"

#include "win/codepage.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace qpuitest;
using namespace qpui;

namespace {

// The directory of the transfer tests (organisation 5 the current one, 6 another) with the
// personal contacts (organisation 0) beside it, served by the contact service.
struct MultiCallFixture : CallFixture {
    CComPtr<selphonetest::ContactService> contacts;
    std::unique_ptr<vltest::ClassRegistration> regContacts;
    std::vector<std::tuple<MCBox, std::wstring, std::wstring>> boxes;
    int boxAnswer = IDCANCEL;

    static HRESULT CreateContacts(IUnknown*, REFIID iid, void** ppv)
    {
        return s_contacts ? s_contacts->QueryInterface(iid, ppv) : E_FAIL;
    }
    static inline IUnknown* s_contacts = nullptr;

    void SetUp() override
    {
        CallFixture::SetUp();
        contacts = selphonetest::Directory();
        CComPtr<selphonetest::Org> personal = selphonetest::Make<selphonetest::Org>();
        personal->id = 0;
        personal->name = L"个人";
        personal->members->items = {selphonetest::Member(11, 0, L"王朋友", L"", {{0, L"", L"13900000011"}}),
            selphonetest::Member(12, 0, L"1号客户")};
        contacts->orgs->items.insert(contacts->orgs->items.begin(), personal);
        s_contacts = contacts->GetUnknown();
        regContacts = std::make_unique<vltest::ClassRegistration>(CLSID_VLContactService, &CreateContacts);
        account->orgId = 5;
        CMCOutTabPageCtrl::s_messageBox = [this](MCBox kind, const CString& caption, const CString& text, bool) {
            boxes.emplace_back(kind, caption.GetString(), text.GetString());
            return boxAnswer;
        };
    }
    void TearDown() override
    {
        selphonetest::g_holdMembers = false;
        CallFixture::TearDown();
        CMCOutTabPageCtrl::s_messageBox = nullptr;
        regContacts.reset();
        s_contacts = nullptr;
        selphonetest::g_memberDelayMs = 0;
    }

    CMCallDlg* OpenGroup(GroupParties& p)
    {
        VARIANT v = p.Variant();
        std::thread engineThread([&] { server->OpenSCall(4, &v); });
        engineThread.join();
        if (!vl::mfc::test::PumpUntil([&] { return Window() && Window()->GetPage() && Window()->GetPage()->GetSafeHwnd(); }, 5000))
            return nullptr;
        return Window();
    }
    CMCallDlg* Window()
    {
        CSUINode* node = Factory() ? Factory()->GetMultiCallNode() : nullptr;
        return node && node->m_pMainWnd && ::IsWindow(node->m_pMainWnd->GetSafeHwnd())
            ? static_cast<CMCallDlg*>(node->m_pMainWnd)
            : nullptr;
    }
    tagMCallWindowState Read(CMCallDlg* w)
    {
        tagMCallWindowState state;
        w->SendMessage(WM_MCALL_READ_STATE, 0, reinterpret_cast<LPARAM>(&state));
        return state;
    }
    bool Loaded(CMCallDlg* w)
    {
        return vl::mfc::test::PumpUntil([&] { return !w->GetPage()->Loading(); }, 5000);
    }
    static bool Has(const std::vector<std::wstring>& texts, const std::wstring& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

using MultiCallWindow = MultiCallFixture;

TEST_F(MultiCallWindow, OpenedWithTheSeatAndTwoMembersShowsThreeIdleCardsWithoutThePanel)
{
    Start();
    GroupParties p({{L"赵一", "13500000001", 73, 5}, {L"钱二", "13500000002"}});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(Loaded(w));
    vl::mfc::test::PumpMessages(50);
    tagMCallWindowState s = Read(w);
    EXPECT_TRUE(s.bInfoPageHidden);
    EXPECT_EQ(CMCallDlg::kBaseWidth, s.nWidth);
    EXPECT_EQ(CMCallDlg::kHeight, s.nHeight);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(2, s.cards[i].nMode) << "card " << i;
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(0, s.cards[i].nMode) << "card " << i;
    EXPECT_EQ(std::wstring(L"赵一"), s.cards[1].szName);
    // The seat's number as its card shows it is the window's answering phone.
    EXPECT_NE(std::wstring::npos, std::wstring(s.cards[0].szNumber).find(L"88880000"));
    EXPECT_EQ(L"当前接听话机:" + std::wstring(s.cards[0].szNumber), s.szPhone);
    EXPECT_EQ(std::wstring(L"多方通话未发起..."), s.szStatus);
    EXPECT_NE(-1, s.lMainSession) << "the page asked the server for its main session";
    // The member of the current organisation is marked in its tree and held by its card.
    CMCOutTabPageCtrl* page = w->GetPage();
    tagTreeItemPMData* zhang = page->EnterpriseTree().FindMemberById(73);
    ASSERT_NE(nullptr, zhang);
    EXPECT_EQ(zhang->hItem, page->GetCard(1).GetItemData());
}


// The window hears the engine from the moment it opens: a conference started with its button
// dials the first member with the seat in front, the seat's ring-back and answer reach card 0,
// and the member's talking and conference-talk events reach its card.
TEST_F(MultiCallWindow, AStartedConferenceShowsTheEnginesSeatAndMemberEventsOnTheCards)
{
    Start();
    GroupParties p({{L"赵一", "13500000001"}, {L"钱二", "13500000002"}});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(Loaded(w));
    CMCOutTabPageCtrl* page = w->GetPage();
    const LONG cookie = Read(w).lMainSession;
    const size_t queries = tel->Queries().size();
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kMCBtnStart, BN_CLICKED), 0);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return tel->Queries().size() >= queries + 2; }, 3000));
    tel->FireDuration(2, 600, ULONG(cookie));
    tel->FireDuration(2, 600, ULONG(cookie));
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).cards[1].lSessionID > 0; }, 3000));
    const LONG first = Read(w).cards[1].lSessionID;
    {
        std::lock_guard l(engine->lock);
        engine->states[0] = 3;
        engine->states[first] = 1;
    }
    // The seat rings back, then answers while ringing back (the engine's event type 7).
    State(0, 2, nullptr, 20);
    State(0, 4, nullptr, 7);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).cards[0].nMode == 4; }, 3000))
        << "card 0: mode " << Read(w).cards[0].nMode << " " << vl::WideToUtf8(Read(w).cards[0].szTip);
    EXPECT_NE(std::wstring::npos, std::wstring(Read(w).szLog).find(L"主叫话机已经接通，正在呼叫被叫..."));
    {
        std::lock_guard l(engine->lock);
        engine->states[0] = 4;
        engine->states[first] = 6;
    }
    State(first, 4, nullptr, 21);
    State(first, 6, nullptr, 11);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).cards[1].nMode == 4; }, 3000));
    // The first member joined: the second one is dialled now.
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).cards[2].lSessionID > first; }, 3000))
        << vl::WideToUtf8(Read(w).cards[2].szTip);
}

// The start button pressed while the directory is still loading: the duration queries carry
// the page's main session from the moment the window opens, so their answers, which come
// after the loader has reported, are the page's own and the seat is dialled.
TEST_F(MultiCallWindow, AConferenceStartedBeforeTheDirectoryIsLoadedDialsOnItsDurationAnswers)
{
    Start();
    // A held directory keeps the loader's first report back until after the click.
    selphonetest::g_holdMembers = true;
    GroupParties p({{L"赵一", "13500000001"}, {L"钱二", "13500000002"}});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    CMCOutTabPageCtrl* page = w->GetPage();
    const LONG session = Read(w).lMainSession;
    EXPECT_NE(-1, session) << "the page has its main session before its loader reports";
    const size_t queries = tel->Queries().size();
    page->SendMessage(WM_COMMAND, MAKEWPARAM(kMCBtnStart, BN_CLICKED), 0);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return tel->Queries().size() >= queries + 2; }, 3000));
    const std::vector<vltest::FakeTelephoneService::Query> asked = tel->Queries();
    EXPECT_TRUE(page->Loading()) << "the click came before the loader's report";
    selphonetest::g_holdMembers = false;
    ASSERT_TRUE(Loaded(w));
    EXPECT_EQ(session, Read(w).lMainSession) << "the loader's report keeps the page's session";
    for (size_t i = queries; i < asked.size(); ++i) {
        EXPECT_EQ(ULONG(session), asked[i].cookie);
        tel->FireDuration(2, 600, asked[i].cookie);
    }
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).cards[1].lSessionID > 0; }, 3000))
        << "status " << vl::WideToUtf8(Read(w).szStatus) << ", log " << vl::WideToUtf8(Read(w).szLog);
    EXPECT_EQ(std::wstring::npos, std::wstring(Read(w).szLog).find(L"查询余额失败"));
}

TEST_F(MultiCallWindow, OpenedWithOnePartyKeepsThePanelAndFollowsItsToggle)
{
    Start();
    GroupParties p({});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    vl::mfc::test::PumpMessages(50);
    tagMCallWindowState s = Read(w);
    EXPECT_FALSE(s.bInfoPageHidden);
    EXPECT_EQ(CMCallDlg::kBaseWidth + 199, s.nWidth);
    // The page's panel toggle narrows and widens the window; the height stays.
    for (int delta : {-199, 199, -199}) {
        const int before = Read(w).nWidth;
        w->SendMessage(WM_MCPAGE_INFOPAGE, WPARAM(INT_PTR(delta)), 0);
        ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return Read(w).nWidth == before + delta; }, 2000)) << delta;
        EXPECT_EQ(CMCallDlg::kHeight, Read(w).nHeight);
    }
}

TEST_F(MultiCallWindow, TheBottomBandShowsWhatThePageReports)
{
    Start();
    GroupParties p({});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    struct Case {
        LPARAM code;
        std::wstring value; // a heap string for codes 3 and 10, else seconds
        std::wstring status, time, phone;
    };
    const std::wstring keep = L"(unchanged)";
    const Case cases[] = {
        {0, L"3725", keep, L"01:02:05", keep},
        {0, L"0", keep, L"00:00:00", keep},
        {2, L"", L"通话时间：", keep, keep},
        {3, L"呼叫中", L"呼叫中", keep, keep},
        {3, L"", L"", keep, keep}, // an empty string is freed too
        {10, L"13800000000", keep, keep, L"当前接听话机:13800000000"},
        {1, L"", L"多方通话已结束", L"", keep},
        {7, L"", keep, keep, keep},
    };
    for (const Case& c : cases) {
        const std::wstring status = w->GetStatusText(), time = w->GetTimeText(), phone = w->GetPhoneText();
        WPARAM value = 0;
        if (c.code == 3 || c.code == 10)
            value = reinterpret_cast<WPARAM>(new std::wstring(c.value));
        else if (c.code == 0)
            value = WPARAM(std::stoi(c.value));
        w->SendMessage(WM_MC_PROGRESS, value, c.code);
        EXPECT_EQ(c.status == keep ? status : c.status, w->GetStatusText()) << c.code;
        EXPECT_EQ(c.time == keep ? time : c.time, w->GetTimeText()) << c.code;
        EXPECT_EQ(c.phone == keep ? phone : c.phone, w->GetPhoneText()) << c.code;
    }
}

TEST_F(MultiCallWindow, KeysNeverCloseItAndTheCloseButtonAsksThePage)
{
    Start();
    GroupParties p({{L"赵一", "13500000001"}});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(Loaded(w));
    for (WPARAM key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
        MSG msg {w->GetSafeHwnd(), WM_KEYDOWN, key, 0};
        EXPECT_TRUE(w->PreTranslateMessage(&msg)) << key;
        ::PostMessage(w->GetPage()->GetSafeHwnd(), WM_KEYDOWN, key, 0);
        ::PostMessage(w->GetSafeHwnd(), WM_COMMAND, key == VK_ESCAPE ? IDCANCEL : IDOK, 0);
    }
    vl::mfc::test::PumpMessages(100);
    ASSERT_EQ(w, Window()) << "still open";
    // The system menu's close asks the page, which closes a conference not started.
    w->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return Window() == nullptr; }, 3000));
    EXPECT_EQ(0, Displayed() & 2);
}


// The service manager's contact service hands the organisation collection over by address,
// with one reference that becomes the caller's.
class ByAddressContactService : public selphonetest::ContactService {
public:
    HRESULT GetOrgs(LONG, VARIANT* v) override
    {
        IOrgCollect* collection = nullptr;
        orgs->QueryInterface(__uuidof(IOrgCollect), reinterpret_cast<void**>(&collection));
        *v = vl::com::ByRefVariant(collection);
        return S_OK;
    }
};

TEST_F(MultiCallWindow, TheLoaderTakesTheCollectionHandedOverByAddressAndReleasesIt)
{
    CComPtr<ByAddressContactService> byAddress = selphonetest::Make<ByAddressContactService>();
    byAddress->orgs = contacts->orgs;
    s_contacts = byAddress->GetUnknown();
    const ULONG held = byAddress->orgs->AddRef();
    byAddress->orgs->Release();
    Start();
    GroupParties p({});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(Loaded(w));
    const std::vector<std::wstring> enterprise = w->GetPage()->TreeTexts(1), personal = w->GetPage()->TreeTexts(0);
    EXPECT_TRUE(Has(enterprise, L"张总(8001)"));
    EXPECT_TRUE(Has(personal, L"王朋友"));
    const ULONG now = byAddress->orgs->AddRef();
    byAddress->orgs->Release();
    EXPECT_EQ(held, now) << "the handed-over reference is released once the trees are read";
}

TEST_F(MultiCallWindow, TheLoaderLeavesOtherOrganisationsOutAndShowsExtensions)
{
    Start();
    GroupParties p({});
    CMCallDlg* w = OpenGroup(p);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(Loaded(w));
    CMCOutTabPageCtrl* page = w->GetPage();
    const std::vector<std::wstring> enterprise = page->TreeTexts(1), personal = page->TreeTexts(0);
    EXPECT_TRUE(Has(enterprise, L"北方公司"));
    EXPECT_TRUE(Has(enterprise, L"张总(8001)"));
    EXPECT_TRUE(Has(enterprise, L"张工(8101)"));
    EXPECT_TRUE(Has(enterprise, L"陈测")) << "sub-departments are read";
    EXPECT_FALSE(Has(enterprise, L"南方公司"));
    EXPECT_FALSE(Has(enterprise, L"外人")) << "another organisation's member";
    EXPECT_FALSE(Has(enterprise, L"王朋友"));
    EXPECT_TRUE(Has(personal, L"王朋友"));
    EXPECT_TRUE(Has(personal, L"1号客户"));
    EXPECT_FALSE(Has(personal, L"张总(8001)"));
    EXPECT_EQ(5, page->EnterpriseTree().GetCurOrgID());
    // The enterprise tree is sorted: "未分配部门" after the other departments.
    const auto at = [&](const wchar_t* t) { return std::find(enterprise.begin(), enterprise.end(), t) - enterprise.begin(); };
    EXPECT_LT(at(L"研发部"), at(L"未分配部门"));
    EXPECT_LT(at(L"市场部"), at(L"未分配部门"));
    // Each group counts every member below it, sub-departments included.
    const std::pair<LONG, int> counts[] = {{500, 7}, {501, 4}, {503, 1}, {502, 0}, {509, 1}};
    for (const auto& [group, members] : counts) {
        tagTreeItemPMData* record = page->EnterpriseTree().FindGroupById(group);
        ASSERT_NE(nullptr, record) << group;
        EXPECT_EQ(members, record->pGroup->nMemberCount) << group;
    }
}


TEST_F(MultiCallWindow, AClosedWindowWaitsForItsLoaderWithNothingTouchedAfterItsFree)
{
    Start();
    // A slow directory: every member read takes a while, so the window closes mid-load.
    selphonetest::g_memberDelayMs = 150;
    for (int round = 0; round < 2; ++round) {
        // The first round's load is held until the refusal has been seen, however slow the machine.
        selphonetest::g_holdMembers = round == 0;
        GroupParties p({{L"赵一", "13500000001"}});
        CMCallDlg* w = OpenGroup(p);
        ASSERT_NE(nullptr, w);
        ASSERT_TRUE(w->GetPage()->Loading());
        const HWND hwnd = w->GetSafeHwnd();
        if (round == 0) {
            // While loading, the close button is refused after a short wait, with a box.
            boxes.clear();
            w->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
            ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return !boxes.empty(); }, 3000));
            EXPECT_EQ(L"正在获取联系人数据，请稍后进行关闭操作", std::get<2>(boxes.front()));
            EXPECT_EQ(w, Window());
            selphonetest::g_holdMembers = false;
            // Closed by the window's own close: the loader is stopped and joined.
            w->PostMessage(WM_CLOSE);
        } else {
            // The factory going closes it at once.
            server->FreeUIFactory();
        }
        ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return !::IsWindow(hwnd) && Window() == nullptr; }, 5000));
    }
}


// The loader read without a window: what goes to which tree, under which parent.
TEST_F(MultiCallWindow, TheLoaderReadsThePersonalAndTheCurrentOrganisationsDirectory)
{
    Start();
    CMCContactLoader loader;
    loader.Read(server, contacts, true);
    const CMCContactLoader::Facts facts = loader.GetFacts();
    EXPECT_EQ(5, facts.llCurOrg);
    EXPECT_TRUE(facts.bOrgKnown);
    EXPECT_NE(-1, facts.lMainSession);
    std::vector<CMCContactLoader::Item> items = loader.Take();
    std::vector<std::pair<int, std::wstring>> seen; // (tree, text)
    for (const auto& item : items)
        seen.emplace_back(item.nTree, item.strText);
    const auto in = [&](int tree, const wchar_t* text) {
        return std::find(seen.begin(), seen.end(), std::make_pair(tree, std::wstring(text))) != seen.end();
    };
    struct Want {
        int tree;
        const wchar_t* text;
        bool there;
    };
    const Want wants[] = {
        {1, L"北方公司", true}, {1, L"张总(8001)", true}, {1, L"张工(8101)", true}, {1, L"李工", true},
        {1, L"陈测", true}, {1, L"测试组", true}, {1, L"未分配部门", true},
        {1, L"南方公司", false}, {1, L"外人", false}, // another organisation
        {0, L"王朋友", true}, {0, L"1号客户", true}, {1, L"王朋友", false}, {0, L"个人", false},
    };
    for (const Want& w : wants)
        EXPECT_EQ(w.there, in(w.tree, w.text)) << w.tree << " " << vl::WideToUtf8(w.text);
    // Parents are items handed over before; the organisation opens, members hold their contact.
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_LT(items[i].nParent, int(i));
        if (items[i].record->data.nKind == eTreeItemMember) {
            EXPECT_NE(nullptr, items[i].record->member.pContact) << vl::WideToUtf8(items[i].strText);
            EXPECT_NE(0, items[i].record->member.lContactId);
        }
    }
    const auto org = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.strText == L"北方公司"; });
    ASSERT_NE(items.end(), org);
    EXPECT_TRUE(org->bExpand);
    EXPECT_EQ(-1, org->nParent);
    const auto chen = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.strText == L"陈测"; });
    ASSERT_NE(items.end(), chen);
    EXPECT_EQ(L"测试组", items[size_t(chen->nParent)].strText);

    // A personal user (organisation 0) sees every organisation.
    account->orgId = 0;
    CMCContactLoader all;
    all.Read(server, contacts, false);
    EXPECT_EQ(-1, all.GetFacts().lMainSession) << "asked for no session";
    bool other = false;
    for (const auto& item : all.Take())
        other = other || item.strText == L"外人";
    EXPECT_TRUE(other);
}

TEST_F(MultiCallWindow, ALoaderCancelledMidReadEndsAtItsNextItemAndIsJoined)
{
    Start();
    selphonetest::g_memberDelayMs = 40;
    std::atomic<int> batches {0};
    auto loader = std::make_unique<CMCContactLoader>();
    loader->Start(server, contacts, true, [&](bool) { ++batches; });
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return !loader->Take().empty() || !loader->Running(); }, 3000));
    EXPECT_TRUE(loader->Running());
    loader->Cancel();
    loader->Join();
    EXPECT_FALSE(loader->Running());
    EXPECT_EQ(1, batches.load()) << "the last call only";
    // Its records (and the contacts they hold) go with it; ASan sees nothing used after.
    loader.reset();
}

} // namespace
