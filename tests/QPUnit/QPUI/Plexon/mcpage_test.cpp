// The multi-party page base: the two tree orders as tables (no window), the sort of tree
// children with an order that is not consistent, the page's children and their places, the
// panel toggle and its notices, Escape, the hint, the head list, and a picture of the page.
#include "MCTabPageCtrl.h"
#include "plexon_test_util.h"
#include "win/codepage.h"
#include "win/merge_sort.h"
#include "common/xtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

using namespace pxtest;

namespace {

// ---- the orders ---------------------------------------------------------------------------------------

struct Item {
    bool group;
    const wchar_t* name;
    int order = 0;
    LONG status = 1;  // members only
};

struct Records {
    std::deque<tagTreeItemPMData> records;
    std::deque<tagTreeItemMemberPart> members;
    tagTreeItemPMData* Make(const Item& item)
    {
        tagTreeItemPMData& r = records.emplace_back();
        r.nKind = item.group ? eTreeItemGroup : eTreeItemMember;
        r.nOrder = item.order;
        lmtree::SetRecordName(r, item.name);
        if (!item.group) {
            members.emplace_back().nStatus = item.status;
            r.pMember = &members.back();
        }
        return &r;
    }
};

Item G(const wchar_t* name, int order = 0)
{
    return {true, name, order};
}
Item M(const wchar_t* name, int order = 0, LONG status = 1)
{
    return {false, name, order, status};
}

struct Case {
    Item a, b;
    int expected;
};

std::string Describe(const Case& c)
{
    auto one = [](const Item& i) {
        return std::string(i.group ? "group " : "member ") + std::to_string(i.order) + " [" +
               std::string(vl::WideToUtf8(i.name)) + "]";
    };
    return one(c.a) + " vs " + one(c.b);
}

// Each case's answer from the comparator and from the tree callback that wraps it.
template <size_t N>
void ExpectOrder(const Case (&cases)[N], int (*compare)(const tagTreeItemPMData&, const tagTreeItemPMData&),
                 PFNTVCOMPARE callback)
{
    Records r;
    for (const Case& c : cases) {
        tagTreeItemPMData* a = r.Make(c.a);
        tagTreeItemPMData* b = r.Make(c.b);
        EXPECT_EQ(compare(*a, *b), c.expected) << Describe(c);
        EXPECT_EQ(callback(LPARAM(a), LPARAM(b), 1), c.expected) << Describe(c);
    }
}

TEST(MCPageOrder, Personal)
{
    const Case cases[] = {
        // Members before groups.
        {G(L"同事"), M(L"Bob"), 1},
        {M(L"Bob"), G(L"同事"), -1},
        // "我的好友" first, tested on the first item first: two of them give -1 either way.
        {G(L"我的好友", 5), G(L"我的好友", 1), -1},
        {G(L"我的好友", 1), G(L"我的好友", 5), -1},
        {G(L"同事", -9), G(L"我的好友", 9), 1},
        {G(L"我的好友"), G(L"陌生人"), -1},
        {G(L"陌生人"), G(L"我的好友"), 1},
        // "陌生人" last, whatever the orders.
        {G(L"陌生人", -100), G(L"同事", 100), 1},
        {G(L"同事", 100), G(L"陌生人", -100), -1},
        // Other groups by order.
        {G(L"A", 2), G(L"B", 1), 1},
        {G(L"B", 1), G(L"A", 2), -1},
        {G(L"B", 3), G(L"A", 3), 0},
        // Letter and Chinese names by bytes among themselves (GBK: 李 C0EE before 张 D5C5).
        {M(L"Bob"), M(L"alice"), -1},
        {M(L"张三"), M(L"李四"), 1},
        {M(L"Bob"), M(L"张三"), -1},
        {M(L"张三"), M(L"Bob"), 1},
        {M(L"张三"), M(L"bob"), 1},
        {M(L"bob"), M(L"bob"), 0},
        // Names led by digits or signs come after them...
        {M(L"Bob"), M(L"123"), -1},
        {M(L"bob"), M(L"123"), -1},
        {M(L"张三"), M(L"123"), -1},
        {M(L"123"), M(L"bob"), 1},
        {M(L"123"), M(L"张三"), 1},
        {M(L"+86"), M(L"bob"), 1},
        // ...except with an upper-case name second: then bytes, and the digit goes first.
        {M(L"123"), M(L"Bob"), -1},
        {M(L"123"), M(L"456"), -1},
        {M(L"456"), M(L"123"), 1},
        // Whole names against the bounds: "Z" and "Yzz" are upper-case names, "Za" is not;
        // "z" is lower-case, "za" is not.
        {M(L"Z"), M(L"1"), -1},
        {M(L"1"), M(L"Z"), -1},
        {M(L"1"), M(L"Yzz"), -1},
        {M(L"Za"), M(L"1"), 1},
        {M(L"1"), M(L"Za"), -1},
        {M(L"1"), M(L"z"), 1},
        {M(L"1"), M(L"za"), -1},
        {M(L"za"), M(L"1"), 1},
    };
    ExpectOrder(cases, &mcpage::ComparePersonal, &CMCTabPageCtrl::PersonalSortCompareFunc);
}

TEST(MCPageOrder, Enterprise)
{
    const Case cases[] = {
        // "未分配部门" last, before anything else is looked at.
        {G(L"未分配部门", -5), G(L"研发部", 5), 1},
        {G(L"研发部", 5), G(L"未分配部门", -5), -1},
        {G(L"未分配部门"), M(L"Bob"), 1},
        {M(L"Bob"), G(L"未分配部门"), -1},
        // Members before groups.
        {M(L"Bob", 9), G(L"研发部", 0), -1},
        {G(L"研发部", 0), M(L"Bob", 9), 1},
        // A member marked absent (low byte of the status 0) last.
        {M(L"Bob", 0, 0), M(L"Ann", 9), 1},
        {M(L"Ann", 9), M(L"Bob", 0, 0x100), -1},
        {M(L"Ann", 9), M(L"Bob", 0, 0x101), 1},
        // By order, then by GBK name (财 B2C6 before 研 D1D0).
        {G(L"财务部", 3), G(L"研发部", 1), 1},
        {G(L"研发部", 3), G(L"财务部", 3), 1},
        {G(L"财务部", 3), G(L"研发部", 3), -1},
        {M(L"Ann", 2), M(L"Ann", 2), 0},
    };
    ExpectOrder(cases, &mcpage::CompareEnterprise, &CMCTabPageCtrl::EnterpriseSortCompareFunc);
}

TEST(MCPageOrder, NullArgumentsGiveZero)
{
    Records r;
    const LPARAM a = LPARAM(r.Make(M(L"Bob"))), b = LPARAM(r.Make(G(L"陌生人")));
    for (auto* f : {&CMCTabPageCtrl::PersonalSortCompareFunc, &CMCTabPageCtrl::EnterpriseSortCompareFunc}) {
        EXPECT_EQ(f(0, b, 1), 0);
        EXPECT_EQ(f(a, 0, 1), 0);
        EXPECT_EQ(f(a, b, 0), 0);
        EXPECT_NE(f(a, b, 1), 0);
    }
}

// Any answers, even random ones, leave a permutation of the input; consistent answers sort
// and keep equal elements in their order.
TEST(MCPageOrder, MergeSortKeepsEveryElementWhateverTheAnswers)
{
    std::mt19937 random(53);
    for (size_t n : {0u, 1u, 2u, 7u, 64u, 333u}) {
        std::vector<int> items(n);
        for (size_t i = 0; i < n; ++i)
            items[i] = int(i);
        std::vector<int> sorted = items;
        vl::MergeSortBy(sorted, [&](int, int) { return random() % 2 == 0; });
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, items) << n;

        std::vector<std::pair<int, int>> keyed;
        for (size_t i = 0; i < n; ++i)
            keyed.push_back({int(random() % 5), int(i)});
        auto expected = keyed;
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
        vl::MergeSortBy(keyed, [](auto& a, auto& b) { return a.first < b.first; });
        EXPECT_EQ(keyed, expected) << n;
    }
}

// ---- the page ----------------------------------------------------------------------------------------

constexpr UINT kTemplate = 2300;
constexpr int kWidth = 460 + 199, kHeight = 400;

class Page : public CMCTabPageCtrl {
public:
    explicit Page(CWnd* parent) : CMCTabPageCtrl(kTemplate, parent) {}
    CPMTree& Personal() { return m_PersonalTree; }
    CPMTree& Enterprise() { return m_EnterpriseTree; }
    CMulitCallLMTabCtrl& Tab() { return m_LMTab; }
    CImageCtrl& Bar() { return m_stHideInfo; }
    plexon::CButtonSEx& Hint() { return m_btnTreeHint; }
    plexon::CButtonSEx& Tool(UINT id)
    {
        return id == IDC_MCPAGE_CALENDAR ? m_btnCalendar : (id == IDC_MCPAGE_RECORD ? m_btnRecord : m_btnMemorandum);
    }
};

class MCPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page.Create(kTemplate, spy.wnd()));
        page.MoveWindow(0, 0, kWidth, kHeight);
        kit::PumpMessages(10);
    }
    // What the page's message filter does with the mouse over a point of the page.
    void Hover(int x, int y)
    {
        CPoint at(x, y);
        page.ClientToScreen(&at);
        MSG move{};
        move.hwnd = page.GetSafeHwnd();
        move.message = WM_MOUSEMOVE;
        move.pt = at;
        page.PreTranslateMessage(&move);
    }
    CRect Place(UINT id)
    {
        CWnd* child = page.GetDlgItem(int(id));
        CRect r;
        if (!child)
            return r;
        child->GetWindowRect(&r);
        page.ScreenToClient(&r);
        return r;
    }
    Spy spy{{WM_MCPAGE_INFOPAGE}, kWidth, kHeight};
    Page page{spy.wnd()};
};

TEST_F(MCPage, ChildrenTakeTheirPlaces)
{
    const struct {
        UINT id;
        CRect place;
    } places[] = {
        {2000, CRect(21, 59, 136, 163)},   {2001, CRect(161, 59, 276, 163)},  {2002, CRect(301, 59, 416, 163)},
        {2003, CRect(21, 176, 136, 280)},  {2004, CRect(161, 176, 276, 280)}, {2005, CRect(301, 176, 416, 280)},
        {IDC_MCPAGE_ACTIONLOG, CRect(28, 305, 311, kHeight - 9)},
        {IDC_MCPAGE_INFOBAR, CRect(450, 38, 460, 376)},
        // The tools are made 35 x 35 and then take their 28 x 28 images' size.
        {IDC_MCPAGE_CALENDAR, CRect(15, 5, 43, 33)},
        {IDC_MCPAGE_MEMORANDUM, CRect(50, 5, 78, 33)},
        {IDC_MCPAGE_RECORD, CRect(85, 5, 113, 33)},
        {IDC_MCPAGE_LMTAB, CRect(kWidth - 199, 67, kWidth - 1, kHeight - 27)},
        {IDC_MCPAGE_TREEHINT, CRect(kWidth - 198, kHeight - 26, kWidth - 2, kHeight - 1)},
    };
    for (const auto& p : places) {
        const CRect got = Place(p.id);
        EXPECT_EQ(got, p.place) << p.id << ": " << got.left << "," << got.top << "," << got.right << ","
                                << got.bottom;
    }
    EXPECT_EQ(page.GetTabRect(), CRect(kWidth - 199, 67, kWidth - 1, kHeight - 27));

    // The trees live in the tab, one per page, 26 pixels a row.
    EXPECT_EQ(page.Personal().GetParent()->GetSafeHwnd(), page.Tab().GetSafeHwnd());
    EXPECT_EQ(page.Personal().GetDlgCtrlID(), int(IDC_MCPAGE_PERSONALTREE));
    EXPECT_EQ(page.Enterprise().GetDlgCtrlID(), int(IDC_MCPAGE_ENTERPRISETREE));
    EXPECT_EQ(page.Personal().GetItemHeight(), 26);
    EXPECT_EQ(page.Personal().GetNotifyWnd(), page.GetSafeHwnd());
    ASSERT_EQ(page.Tab().GetPageCount(), 2);
    EXPECT_EQ(page.Tab().GetPage(0)->strCaption, CString(L"个人通讯录"));
    EXPECT_EQ(page.Tab().GetPage(0)->hPanel, page.Personal().GetSafeHwnd());
    EXPECT_EQ(page.Tab().GetPage(1)->strCaption, CString(L"企业通讯录"));
    EXPECT_EQ(page.Tab().GetPage(1)->hPanel, page.Enterprise().GetSafeHwnd());
    EXPECT_EQ(page.Tab().GetSelPage(), 1u);

    // Card 0 is the seat, in mode 4 with its sample text until the owner sets it.
    EXPECT_EQ(page.GetCard(0).GetWorkMode(), 4u);
    CString name, number;
    page.GetCard(0).GetCtrlText(name, number);
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(page.GetCallItemByWndHandle(page.GetCard(4).GetSafeHwnd()), &page.GetCard(4));
    EXPECT_EQ(page.GetCallItemByWndHandle(page.GetSafeHwnd()), nullptr);
    EXPECT_EQ(page.GetCallItemByWndHandle(nullptr), nullptr);

    // The tools start disabled; only the memorandum is switched on, by the owner.
    for (UINT id : {IDC_MCPAGE_CALENDAR, IDC_MCPAGE_MEMORANDUM, IDC_MCPAGE_RECORD})
        EXPECT_FALSE(page.Tool(id).IsWindowEnabled()) << id;
    page.EnableMemorandumBtn(1);
    EXPECT_TRUE(page.Tool(IDC_MCPAGE_MEMORANDUM).IsWindowEnabled());
    page.EnableMemorandumBtn(0);
    EXPECT_FALSE(page.Tool(IDC_MCPAGE_MEMORANDUM).IsWindowEnabled());

    EXPECT_EQ(page.GetActionLog().GetTextColor(), RGB(111, 111, 111));
    EXPECT_EQ(page.GetActionLog().GetTTextCorlor(), RGB(0, 0, 0));
}

TEST_F(MCPage, TheBarHidesAndShowsThePanel)
{
    const struct {
        int hidden;
        int posted;
        UINT bitmap;
        const wchar_t* tip;
        int barWidth;  // once the owner has resized the page
    } steps[] = {
        {1, -199, IDB_MCPAGE_INFOSHOW, L"展开", 12},
        {0, 199, IDB_MCPAGE_INFOHIDE, L"隐藏", 10},
    };
    EXPECT_EQ(page.IsInfoPageHidden(), 0);
    EXPECT_EQ(page.GetInfoBarBitmap(), UINT(IDB_MCPAGE_INFOHIDE));
    EXPECT_EQ(page.Bar().GetTipText(), CString(L"隐藏"));
    EXPECT_TRUE(page.Bar().GetStyle() & SS_NOTIFY) << std::hex << page.Bar().GetStyle();
    for (const auto& s : steps) {
        spy.heard.clear();
        // While the panel is hidden the bar shows only under the mouse.
        Hover(454, 100);
        ASSERT_TRUE(page.Bar().IsWindowVisible());
        kit::Click(page.Bar().GetSafeHwnd(), 4, 100);
        ASSERT_TRUE(kit::PumpUntil([&] { return !spy.Of(WM_MCPAGE_INFOPAGE).empty(); }, 2000)) << s.posted;
        const auto notices = spy.Of(WM_MCPAGE_INFOPAGE);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(int(notices[0].wParam), s.posted);
        EXPECT_EQ(notices[0].lParam, 0);
        EXPECT_EQ(page.IsInfoPageHidden(), s.hidden);
        EXPECT_EQ(page.GetInfoBarBitmap(), s.bitmap);
        EXPECT_EQ(page.Bar().GetTipText(), CString(s.tip));
        page.MoveWindow(0, 0, kWidth + (s.hidden ? -199 : 0), kHeight);
        EXPECT_EQ(Place(IDC_MCPAGE_INFOBAR).Width(), s.barWidth);
        // Elsewhere the bar hides while the panel is hidden, and stays while it is shown.
        Hover(200, 300);
        EXPECT_EQ(page.Bar().IsWindowVisible(), !s.hidden);
    }
}

TEST_F(MCPage, EscapeNeverReachesTheDialog)
{
    MSG escape{};
    escape.hwnd = page.GetActionLog().GetSafeHwnd();
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    EXPECT_TRUE(page.PreTranslateMessage(&escape));
    // A real key press on the log leaves the page standing.
    page.GetActionLog().SetFocus();
    kit::KeyPress(page.GetActionLog().GetSafeHwnd(), Qt::Key_Escape);
    kit::PumpMessages(50);
    EXPECT_TRUE(::IsWindow(page.GetSafeHwnd()));
    EXPECT_TRUE(page.IsWindowVisible());
    // A message whose point lies outside the page is not the dialog's.
    MSG outside{};
    outside.hwnd = page.GetSafeHwnd();
    outside.message = WM_MOUSEMOVE;
    CRect w;
    page.GetWindowRect(&w);
    outside.pt = CPoint(w.right + 50, w.bottom + 50);
    EXPECT_FALSE(page.PreTranslateMessage(&outside));
}

TEST_F(MCPage, TheHintsSmallImageLetsTheTreesReachTheBottom)
{
    plexon::CButtonSEx& hint = page.Hint();
    CRect client;
    hint.GetClientRect(&client);
    // A point over the small image: a display object there that does not start at x 0.
    CPoint small(-1, -1);
    for (int x = client.right - 1; x >= 0 && small.x < 0; --x)
        for (int i = 0;; ++i) {
            const CRect r = hint.GetClickRectEx(CPoint(x, client.Height() / 2), i);
            if (r.IsRectEmpty())
                break;
            if (r.left != 0) {
                small = CPoint(x, client.Height() / 2);
                break;
            }
        }
    ASSERT_GE(small.x, 0);
    // A click on the words keeps the hint.
    kit::Click(hint.GetSafeHwnd(), 2, client.Height() / 2);
    kit::PumpMessages(30);
    ASSERT_TRUE(::IsWindow(hint.GetSafeHwnd()));
    kit::Click(hint.GetSafeHwnd(), small.x, small.y);
    ASSERT_TRUE(kit::PumpUntil([&] { return Place(IDC_MCPAGE_LMTAB).bottom == kHeight; }, 2000));
    EXPECT_EQ(hint.GetSafeHwnd(), nullptr);
    EXPECT_EQ(page.GetTabRect(), CRect(kWidth - 199, 67, kWidth - 1, kHeight));
}

TEST_F(MCPage, SortsEveryLevelAndSurvivesAnInconsistentOrder)
{
    Records r;
    CPMTree& tree = page.Personal();
    auto add = [&](const Item& item, HTREEITEM parent) {
        HTREEITEM h = tree.InsertItem(item.name, parent);
        tree.SetItemData(h, DWORD_PTR(r.Make(item)));
        return h;
    };
    auto names = [&](HTREEITEM parent) {
        std::vector<std::wstring> out;
        for (HTREEITEM c = tree.GetChildItem(parent); c; c = tree.GetNextSiblingItem(c))
            out.push_back(std::wstring(tree.GetRecord(c)->szName));
        return out;
    };
    HTREEITEM stranger = add(G(L"陌生人"), TVI_ROOT);
    HTREEITEM colleagues = add(G(L"同事", 2), TVI_ROOT);
    HTREEITEM friends = add(G(L"我的好友", 9), TVI_ROOT);
    add(G(L"家人", 1), TVI_ROOT);
    // 1 < B (bytes, upper-case second), B < b (bytes), b < 1 (letters first): a cycle.
    for (const wchar_t* n : {L"b", L"1", L"B", L"张三", L"1", L"bob"})
        add(M(n), colleagues);
    HTREEITEM sub = add(G(L"小组", 1), colleagues);
    add(M(L"9"), sub);
    add(M(L"Ann"), sub);
    add(M(L"小王"), friends);
    add(M(L"123"), stranger);

    page.MakePersonalSort(nullptr);  // nothing
    EXPECT_EQ(names(TVI_ROOT), (std::vector<std::wstring>{L"陌生人", L"同事", L"我的好友", L"家人"}));
    page.MakePersonalSort(TVI_ROOT);
    EXPECT_EQ(names(TVI_ROOT), (std::vector<std::wstring>{L"我的好友", L"家人", L"同事", L"陌生人"}));
    // The members of the cycle are all still there, and the group below them is sorted too.
    std::vector<std::wstring> members = names(colleagues);
    ASSERT_EQ(members.size(), 7u);
    EXPECT_EQ(members.back(), L"小组");
    std::vector<std::wstring> sortedMembers(members.begin(), members.end() - 1);
    std::sort(sortedMembers.begin(), sortedMembers.end());
    EXPECT_EQ(sortedMembers, (std::vector<std::wstring>{L"1", L"1", L"B", L"b", L"bob", L"张三"}));
    EXPECT_EQ(names(sub), (std::vector<std::wstring>{L"Ann", L"9"}));

    // The enterprise tree's order on the enterprise tree.
    CPMTree& enterprise = page.Enterprise();
    for (const Item& item : {G(L"未分配部门"), G(L"研发部", 1), G(L"财务部", 1)}) {
        HTREEITEM h = enterprise.InsertItem(item.name, TVI_ROOT);
        enterprise.SetItemData(h, DWORD_PTR(r.Make(item)));
    }
    page.MakeEnterpriseSort(TVI_ROOT);
    std::vector<std::wstring> groups;
    for (HTREEITEM c = enterprise.GetChildItem(TVI_ROOT); c; c = enterprise.GetNextSiblingItem(c))
        groups.push_back(std::wstring(enterprise.GetRecord(c)->szName));
    EXPECT_EQ(groups, (std::vector<std::wstring>{L"财务部", L"研发部", L"未分配部门"}));
}

TEST_F(MCPage, HeadListIsCutFromTheBitmap)
{
    // 546 x 20: six images of 91.
    ASSERT_TRUE(page.LoadHeadList(kStrip6x91, 6, kKey));
    EXPECT_EQ(page.GetHeadList().GetImageCount(), 6);
    IMAGEINFO info{};
    ASSERT_TRUE(page.GetHeadList().GetImageInfo(0, &info));
    EXPECT_EQ(CRect(info.rcImage).Size(), CSize(91, 20));
    // A second call replaces the list.
    ASSERT_TRUE(page.LoadHeadList(kStrip90, 3, kKey));
    EXPECT_EQ(page.GetHeadList().GetImageCount(), 3);
    EXPECT_FALSE(page.LoadHeadList(kStrip90, 0, kKey));
    EXPECT_FALSE(page.LoadHeadList(9999, 3, kKey));

    CBitmap image;
    page.GetListImage(page.GetHeadList(), image, 3);  // past the end
    EXPECT_EQ(image.GetSafeHandle(), nullptr);
    page.GetListImage(page.GetHeadList(), image, 1);
    ASSERT_NE(image.GetSafeHandle(), nullptr);
    BITMAP bm{};
    image.GetBitmap(&bm);
    EXPECT_EQ(bm.bmWidth, 30);
    EXPECT_EQ(bm.bmHeight, 20);
    Surface s(30, 20, RGB(255, 255, 255));
    CDC mem;
    mem.CreateCompatibleDC(&s.dc);
    CBitmap* old = mem.SelectObject(&image);
    EXPECT_EQ(mem.GetPixel(10, 10), kCells[1]);
    mem.SelectObject(old);
}

using vl::mfc::xtest::PngPath;

TEST_F(MCPage, Picture)
{
    const struct {
        const wchar_t* name;
        const wchar_t* number;
        UINT mode;
    } cards[] = {
        {L"我的话机", L"13800138000", 4}, {L"张三", L"13912345678", 4}, {L"李四", L"02087654321", 3},
        {L"王五", L"13700001111", 2},     {L"", L"", 1},                  {L"", L"", 0},
    };
    for (int i = 0; i < 6; ++i) {
        page.GetCard(i).SetCtrlText(cards[i].name, cards[i].number);
        page.GetCard(i).SetWorkMode(cards[i].mode);
    }
    page.EnableMemorandumBtn(1);
    plexon::CMultiCallRichEdit& log = page.GetActionLog();
    log.AppendActionLine(RGB(111, 111, 111), L"主叫话机已经接通，正在呼叫被叫...");
    log.AppendActionLine(RGB(0, 128, 0), L"张三 已接通");
    log.AppendActionLine(RGB(255, 0, 0), L"王五 呼叫超时");
    Records r;
    for (const Item& g : {G(L"我的好友"), G(L"同事"), G(L"陌生人")}) {
        HTREEITEM h = page.Personal().InsertItem(g.name, TVI_ROOT);
        page.Personal().SetItemData(h, DWORD_PTR(r.Make(g)));
    }
    page.Invalidate();
    kit::PumpMessages(200);
    // The top band and the panel header in their colours.
    EXPECT_TRUE(Shows(page.GetSafeHwnd(), 200, 20, RGB(228, 240, 248)));
    EXPECT_TRUE(Shows(page.GetSafeHwnd(), kWidth - 100, 50, RGB(210, 232, 253)));
    EXPECT_TRUE(Shows(page.GetSafeHwnd(), 200, 290, RGB(254, 254, 254)));
    EXPECT_TRUE(kit::SaveWindowPng(spy.hwnd(), PngPath("mcpage_base.png")));
}

} // namespace
