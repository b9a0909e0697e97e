// The contact trees: lookups and the phone comparison over records, the item menu, and on a
// window the group counts, clicks, marks, notices, menu commands and the drag token; a
// picture of an organisation tree.
#include "ContactTrees.h"
#include "MenuEx.h"
#include "plexon_test_util.h"
#include "common/xtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

using namespace pxtest;

namespace {

tagPhoneInfo Phone(std::wstring country, std::wstring area, std::wstring number, std::wstring ext = L"",
                   LONG type = 0)
{
    tagPhoneInfo p;
    p.nPhoneType = type;
    p.strCountryCode = std::move(country);
    p.strAreaCode = std::move(area);
    p.strPhoneNumber = std::move(number);
    p.strExtention = std::move(ext);
    return p;
}

// Records as an owner keeps them: every part and phone array lives in the store.
struct Store {
    // Deques, because growing one at the end leaves references to its elements valid. The records
    // hold raw pointers into members, groups and phones, which a reallocating vector would leave
    // dangling.
    std::deque<tagTreeItemPMData> records;
    std::deque<tagTreeItemMemberPart> members;
    std::deque<tagTreeItemGroupPart> groups;
    std::deque<std::vector<tagPhoneInfo>> phones;
    std::vector<tagTreeItemPMData*> list;

    tagTreeItemPMData* Member(const wchar_t* name, LONG contact, LONG org, LONG type,
                              std::vector<tagPhoneInfo> held = {})
    {
        auto& r = records.emplace_back();
        r.nKind = eTreeItemMember;
        lmtree::SetRecordName(r, name);
        auto& m = members.emplace_back();
        m.lContactId = contact;
        m.lOrgId = org;
        m.nContactType = type;
        if (!held.empty()) {
            auto& ph = phones.emplace_back(std::move(held));
            m.pPhones = ph.data();
            m.nPhoneCount = int(ph.size());
        }
        r.pMember = &m;
        list.push_back(&r);
        return &r;
    }
    tagTreeItemPMData* Group(const wchar_t* name, LONG id, int count = 0)
    {
        auto& r = records.emplace_back();
        r.nKind = eTreeItemGroup;
        lmtree::SetRecordName(r, name);
        auto& g = groups.emplace_back();
        g.lGroupId = id;
        g.nMemberCount = count;
        r.pGroup = &g;
        list.push_back(&r);
        return &r;
    }
};

// ---- functions over records ----------------------------------------------------------------------

TEST(TreeRecords, CmpPhoneMatchesCountryCodesThenTheNumberParts)
{
    // The comparison is not symmetric: an empty code and 1 are equal one way round and different
    // the other, so callers must keep the argument order. The length rule counts characters:
    // 13800138000 has 11 and ignores area and extension, 1380013800 has exactly 10 and does not.
    const struct {
        tagPhoneInfo a, b;
        bool equal;
    } cases[] = {
        // Country codes: an empty code in b needs "86" in a; an empty code in a matches any.
        {Phone(L"86", L"0755", L"26000001"), Phone(L"", L"0755", L"26000001"), true},
        {Phone(L"1", L"0755", L"26000001"), Phone(L"", L"0755", L"26000001"), false},
        {Phone(L"", L"0755", L"26000001"), Phone(L"1", L"0755", L"26000001"), true},
        {Phone(L"", L"0755", L"26000001"), Phone(L"", L"0755", L"26000001"), true},
        {Phone(L"0086", L"0755", L"26000001"), Phone(L"86", L"0755", L"26000001"), true},
        {Phone(L"852", L"0755", L"26000001"), Phone(L"86", L"0755", L"26000001"), false},
        // More than 10 characters: the number alone decides.
        {Phone(L"86", L"0755", L"13800138000"), Phone(L"86", L"010", L"13800138000", L"12"), true},
        {Phone(L"86", L"0755", L"1380013800"), Phone(L"86", L"010", L"1380013800"), false},
        {Phone(L"86", L"0755", L"1380013800", L"1"), Phone(L"86", L"0755", L"1380013800", L"2"), false},
        {Phone(L"86", L"0755", L"1380013800", L"1"), Phone(L"86", L"0755", L"1380013800", L"1"), true},
        // Exact comparisons: no case folding, no trimming.
        {Phone(L"86", L"0755", L"8001", L"a"), Phone(L"86", L"0755", L"8001", L"A"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lmtree::CmpPhone(c.a, c.b), c.equal)
            << "'" << CStringA(c.a.strCountryCode.c_str()).GetString() << "' " << c.a.strPhoneNumber.size() << " vs '"
            << CStringA(c.b.strCountryCode.c_str()).GetString() << "'";
}

TEST(TreeRecords, ChangeMainHeadTurnsTheSexIntoAHeadPicture)
{
    // 0 and 1 move up by one; 2 and values out of range, negative ones included, give 0.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2, 0}, {-1, 0}, {3, 0}};
    for (auto [sex, head] : cases)
        EXPECT_EQ(lmtree::ChangeMainHead(sex), head) << sex;
}

TEST(TreeRecords, FindMemberByIdDoesNotNarrowByTheSecondId)
{
    Store s;
    s.Group(L"研发部", 11);
    auto* first = s.Member(L"张三", 7, 5, 1);
    s.Member(L"张三", 7, 3, 1);
    // Both members have contact id 7. Asking with organisation 3 still returns the first in the
    // list, whose organisation is 5.
    EXPECT_EQ(lmtree::FindMemberById(s.list, 7, 3), first);
    EXPECT_EQ(lmtree::FindMemberById(s.list, 8, -1), nullptr);
    EXPECT_EQ(lmtree::FindGroupById(s.list, 11), s.list[0]);
    EXPECT_EQ(lmtree::FindGroupById(s.list, 7), nullptr);
}

// The type 1 record of the same name stands first in the list and must be passed over; the
// lower-case query shows that case counts.
TEST(TreeRecords, FindStrangerByNameWantsAnExactNameAndTypeZero)
{
    Store s;
    s.Member(L"Li", 1, 0, 1);
    auto* stranger = s.Member(L"Li", 0, 0, 0);
    EXPECT_EQ(lmtree::FindStrangerByName(s.list, L"Li"), stranger);
    EXPECT_EQ(lmtree::FindStrangerByName(s.list, L"li"), nullptr);
}

// A single matching contact wins over a stranger, and a lone stranger is taken when no contact
// matches. Two matching contacts give null, since the number does not tell which one is meant.
TEST(TreeRecords, FindMemberByPhoneGivesTheOnlyContactOrElseTheOnlyStranger)
{
    const tagPhoneInfo mobile = Phone(L"+86", L"", L"13800138000");
    // Phones are given as a flat array of four strings apiece: country code, area code, number,
    // extension. The 0755 here does not hinder a match with the held phone, which has no area
    // code, because a number of 11 characters decides alone.
    const std::vector<std::wstring> given{L"", L"0755", L"13800138000", L""};
    {
        Store s; // two contacts with one mobile number
        s.Member(L"甲", 1, 5, 1, {mobile});
        // The matching number is this member's second phone, so the search has to go past the
        // first entry of a member's array.
        s.Member(L"乙", 2, 5, 1, {Phone(L"86", L"", L"02600000"), mobile});
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, given, 0), nullptr);
    }
    {
        Store s; // a contact and a stranger: the contact
        s.Member(L"陌生", 0, 0, 0, {mobile});
        auto* contact = s.Member(L"甲", 1, 5, 1, {mobile});
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, given, 0), contact);
    }
    {
        Store s; // a lone stranger; "+86" held matches an empty code given
        auto* stranger = s.Member(L"陌生", 0, 0, 0, {mobile});
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, given, 0), stranger);
    }
    {
        Store s; // one contact under two groups counts twice
        s.Member(L"甲", 1, 5, 1, {mobile});
        s.Member(L"甲", 1, 5, 1, {mobile});
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, given, 0), nullptr);
    }
    {
        Store s; // the second entry of the array; too short an array finds nothing
        auto* contact = s.Member(L"甲", 1, 5, 1, {Phone(L"86", L"0755", L"26000001", L"8")});
        // Entry 1 occupies strings 4 to 7, and its code written +8-6 compares equal to 86. Entry 2
        // would need strings 8 to 11 of an array that ends at 7.
        const std::vector<std::wstring> two{L"", L"", L"1", L"", L"+8-6", L"0755", L"26000001", L"8"};
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, two, 1), contact);
        EXPECT_EQ(lmtree::FindMemberByPhone(s.list, two, 2), nullptr);
    }
}

// Builds the menu with a simple formatter of area, hyphen and number. With formatAll false the
// formatter fails for the number "bad", which lets a test see that such a phone is left out.
std::vector<lmtree::MenuEntry> Menu(const tagTreeItemPMData& member, std::wstring_view group, LONG org,
                                    bool formatAll = true)
{
    return lmtree::BuildItemMenu(member, group, org, [formatAll](const tagPhoneInfo& p, std::wstring& text) {
        if (!formatAll && p.strPhoneNumber == L"bad")
            return false;
        text = p.strAreaCode + L"-" + p.strPhoneNumber;
        return true;
    });
}

TEST(TreeItemMenu, PhonesThenDetailsWithExtensionsOnlyInAnOrganisation)
{
    Store s;
    auto* m = s.Member(L"张三", 1, 5, 1,
                       {Phone(L"86", L"0755", L"26000001"), Phone(L"86", L"", L"8001", L"", 6),
                        Phone(L"86", L"0755", L"26000001"), Phone(L"86", L"", L"13800138000"),
                        Phone(L"86", L"", L"bad")});
    using E = lmtree::MenuEntry;
    // An id is 32921 plus the phone's place in the array, and skipped phones leave gaps. Here
    // phone 1 is of type 6 with no organisation current, phone 2 repeats the text of phone 0 and
    // phone 4 cannot be formatted, which leaves 32921 and 32921 + 3 = 32924.
    EXPECT_EQ(Menu(*m, L"研发部", 0, false),
              (std::vector<E>{{L"加入会议0755-26000001", 32921}, {L"加入会议-13800138000", 32924}, {}, {L"查看资料", 32940}}));
    // With organisation 5 current, phone 1 appears under 32922 and the other ids do not shift.
    EXPECT_EQ(Menu(*m, L"研发部", 5, false),
              (std::vector<E>{{L"加入会议0755-26000001", 32921},
                              {L"加入会议-8001", 32922},
                              {L"加入会议-13800138000", 32924},
                              {},
                              {L"查看资料", 32940}}));
    // Under the strangers' group there are no details; with no phones either, no menu at all.
    auto* stranger = s.Member(L"138", 0, 0, 0, {Phone(L"86", L"", L"13800138000")});
    // The separator follows the phones whether or not details come after it, so this menu ends in
    // one.
    EXPECT_EQ(Menu(*stranger, L"陌生人", 0), (std::vector<E>{{L"加入会议-13800138000", 32921}, {}}));
    auto* bare = s.Member(L"139", 0, 0, 0);
    EXPECT_TRUE(Menu(*bare, L"陌生人", 0).empty());
    EXPECT_EQ(Menu(*bare, L"", 0), (std::vector<E>{{L"查看资料", 32940}}));
}

TEST(TreeItemMenu, OnlyTheSixteenPhonesOfTheCommandRangeAreOffered)
{
    std::vector<tagPhoneInfo> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(Phone(L"86", L"0755", std::to_wstring(26000000 + i)));
    Store s;
    auto* m = s.Member(L"多号", 1, 5, 1, many);
    const auto menu = Menu(*m, L"研发部", 5);
    ASSERT_EQ(menu.size(), 16u + 2u);
    EXPECT_EQ(menu[15].id, ID_LMTREE_PHONE_LAST);
    // Phone 19 would have had the id of "查看资料".
    EXPECT_EQ(menu[17], (lmtree::MenuEntry{L"查看资料", ID_LMTREE_LOOKDETAIL}));
}

// ---- on a window ---------------------------------------------------------------------------------------

using vl::mfc::xtest::PngPath;

// A tree of the given class on a spy window. The company holds 研发部 with 张三 and 李四, and 未分配部门 with
// 王五; the latter group stays closed, which the click test needs.
template <class Tree>
struct TreeWindow {
    // Declared before the tree, so the parent window is destroyed after its child.
    Spy spy{{WM_LMTREE_MAKEPHONE, WM_LMTREE_LOOKDETAIL, WM_LMTREE_GETPHONES, WM_LMTREE_DBLCLK, WM_LMTREE_CLICK},
            260, 320};
    Tree tree;
    Store store;
    HTREEITEM org{}, dept{}, none{}, zhang{}, li{}, wang{};

    TreeWindow()
    {
        EXPECT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_SHOWSELALWAYS, CRect(0, 0, 240, 300), spy.wnd(), 1130));
        tree.SetItemHeight(24);
        tree.SetNotifyWnd(spy.hwnd());
        tree.SetCurOrgID(5);
        // The counts are given by hand, not derived from the members added: 未分配部门 holds 王五 yet
        // says 0, which the count test uses to probe the lower bound.
        org = Add(L"深圳总公司", TVI_ROOT, store.Group(L"深圳总公司", 5, 3));
        dept = Add(L"研发部", org, store.Group(L"研发部", 11, 2));
        zhang = Add(L"张三", dept, store.Member(L"张三", 7, 5, 1, {Phone(L"86", L"", L"8001", L"", 6)}));
        li = Add(L"李四(一个很长很长很长很长很长很长很长很长很长的名字)", dept, store.Member(L"李四", 8, 5, 1));
        none = Add(L"未分配部门", org, store.Group(L"未分配部门", 12, 0));
        wang = Add(L"王五", none, store.Member(L"王五", 9, 5, 1));
        tree.Expand(org, TVE_EXPAND);
        tree.Expand(dept, TVE_EXPAND);
        kit::PumpMessages(30);
    }
    // Ties item and record both ways: the record learns its item, a member also learns its parent
    // item, and the item data holds the record's address. Rec depends on that last link.
    HTREEITEM Add(const wchar_t* text, HTREEITEM parent, tagTreeItemPMData* record)
    {
        HTREEITEM item = tree.InsertItem(text, parent);
        record->hItem = item;
        if (record->pMember)
            record->pMember->hParent = parent;
        tree.SetItemData(item, DWORD_PTR(record));
        return item;
    }
    tagTreeItemPMData* Rec(HTREEITEM item) { return tree.GetRecord(item); }
    CPoint Centre(HTREEITEM item)
    {
        CRect r;
        // FALSE asks for the full row, not just the text, so the point is the middle of the row
        // and may lie to the right of a short caption.
        tree.GetItemRect(item, &r, FALSE);
        return r.CenterPoint();
    }
    // Pumps first so that posted notices arrive, and does not empty the spy: counts add up over a
    // test, so a later size of 1 means that nothing new came.
    std::vector<Notice> Heard(UINT msg)
    {
        kit::PumpMessages(20);
        auto out = spy.Of(msg);
        return out;
    }
};

// Adding 张三 takes 研发部 from 2 to 3 and the company from 3 to 4. Removing 王五 leaves 未分配部门 at 0 but
// still takes the company from 4 to 3: a group held at zero does not stop the climb.
TEST(ContactTree, GroupCountsClimbToTheTopAndNeverGoBelowZero)
{
    TreeWindow<CSPLMTree> w;
    w.tree.UpdateGroupLMCount(w.zhang, TRUE);
    EXPECT_EQ(w.Rec(w.dept)->pGroup->nMemberCount, 3);
    EXPECT_EQ(w.Rec(w.org)->pGroup->nMemberCount, 4);
    w.tree.UpdateGroupLMCount(w.wang, FALSE);
    EXPECT_EQ(w.Rec(w.none)->pGroup->nMemberCount, 0);
    EXPECT_EQ(w.Rec(w.org)->pGroup->nMemberCount, 3);
}

TEST(ContactTree, ClickPostsInTheChooserTreeAndGroupsToggle)
{
    TreeWindow<CSPLMTree> w;
    const HWND h = w.tree.GetSafeHwnd();
    kit::Click(h, w.Centre(w.zhang).x, w.Centre(w.zhang).y);
    auto clicks = w.Heard(WM_LMTREE_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    // The wParam is the tree's control id, by which an owner of several trees can tell them apart;
    // the lParam is the clicked record.
    EXPECT_EQ(clicks[0].wParam, WPARAM(1130));
    EXPECT_EQ(clicks[0].lParam, LPARAM(w.Rec(w.zhang)));
    EXPECT_EQ(w.tree.GetSelectedItem(), w.zhang);
    // A group row opens and closes; it posts nothing.
    kit::Click(h, w.Centre(w.none).x, w.Centre(w.none).y);
    EXPECT_TRUE(w.tree.GetItemState(w.none, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(w.Heard(WM_LMTREE_CLICK).size(), 1u);
    // The right button does nothing in the chooser tree.
    kit::Click(h, w.Centre(w.li).x, w.Centre(w.li).y, Qt::RightButton);
    EXPECT_EQ(w.tree.GetPopupMenu(), nullptr);
    EXPECT_TRUE(w.Heard(WM_LMTREE_GETPHONES).empty());
}

TEST(ContactTree, DoubleClickMarksAMemberInThePageTree)
{
    TreeWindow<CPMTree> w;
    kit::DoubleClick(w.tree.GetSafeHwnd(), w.Centre(w.li).x, w.Centre(w.li).y);
    EXPECT_EQ(w.Rec(w.li)->nMark, 1);
    EXPECT_TRUE(w.tree.IsItemSelected(w.li));
    auto dbl = w.Heard(WM_LMTREE_DBLCLK);
    ASSERT_EQ(dbl.size(), 1u);
    EXPECT_EQ(dbl[0].lParam, LPARAM(w.Rec(w.li)));
    // This overload takes the contact id, 8 for 李四, and not an item handle.
    w.tree.SetItemSelect(8, 0);
    EXPECT_EQ(w.Rec(w.li)->nMark, 0);
}

TEST(ContactTree, TheItemMenuAsksForPhonesAndItsCommandsReachTheOwner)
{
    TreeWindow<CPMTree> w;
    std::vector<tagPhoneInfo> filled{Phone(L"86", L"0755", L"26000002"), Phone(L"86", L"", L"13800138000")};
    // 李四 was added without phones. The owner fills them in while handling the request, so the
    // request has to be answered before the menu is built. The array stays with the test and must
    // outlive its use by the record.
    w.spy.onNotice = [&](const Notice& n) {
        if (n.msg != WM_LMTREE_GETPHONES)
            return;
        auto* record = reinterpret_cast<tagTreeItemPMData*>(n.lParam);
        record->pMember->pPhones = filled.data();
        record->pMember->nPhoneCount = int(filled.size());
    };
    w.tree.SetPhoneFormatter([](const tagPhoneInfo& p, std::wstring& t) {
        t = p.strPhoneNumber;
        return true;
    });
    kit::Click(w.tree.GetSafeHwnd(), w.Centre(w.li).x, w.Centre(w.li).y, Qt::RightButton);
    EXPECT_EQ(w.Heard(WM_LMTREE_GETPHONES).size(), 1u);
    ASSERT_NE(w.tree.GetPopupMenu(), nullptr);
    EXPECT_EQ(w.tree.GetRightClicked(), w.Rec(w.li));
    EXPECT_EQ(w.tree.GetMenuEntries().size(), 4u);
    // 32922 - 32921 = 1 is the phone's index, which arrives as the lParam beside the record in the
    // wParam.
    w.tree.SendMessage(WM_COMMAND, 32922);
    w.tree.SendMessage(WM_COMMAND, 32940);
    w.tree.SendMessage(WM_COMMAND, 32937); // outside the phones' range: nothing
    auto make = w.Heard(WM_LMTREE_MAKEPHONE);
    ASSERT_EQ(make.size(), 1u);
    EXPECT_EQ(make[0].wParam, WPARAM(w.Rec(w.li)));
    EXPECT_EQ(make[0].lParam, 1);
    ASSERT_EQ(w.Heard(WM_LMTREE_LOOKDETAIL).size(), 1u);
    w.tree.GetPopupMenu()->DestroyWindow();
    // A right click on empty space forgets the record: the commands then send nothing.
    kit::Click(w.tree.GetSafeHwnd(), 120, 290, Qt::RightButton);
    // Five rows of 24 pixels end at 120, so y = 290 hits no item. Were the record kept, a command
    // arriving now would still act on 李四.
    EXPECT_EQ(w.tree.GetRightClicked(), nullptr);
    w.tree.SendMessage(WM_COMMAND, 32940);
    EXPECT_EQ(w.Heard(WM_LMTREE_LOOKDETAIL).size(), 1u);
}

TEST(ContactTree, ADragNamesTheItemOnlyInsideThisProcessAndWhileTheTreeLives)
{
    // Kept outside the block so that it can still be resolved after the tree has been destroyed,
    // when the record must no longer be handed out.
    lmtree::DragPayload payload;
    tagTreeItemPMData* zhang = nullptr;
    {
        TreeWindow<CSPLMTree> w;
        zhang = w.Rec(w.zhang);
        ASSERT_TRUE(w.tree.MakeDragPayload(w.zhang, payload));
        EXPECT_EQ(CBaseTree::ResolveDragPayload(payload), zhang);
        lmtree::DragPayload foreign = payload;
        // A different process id alone must void the payload, since a record's address means
        // nothing in another process.
        foreign.processId += 1;
        EXPECT_EQ(CBaseTree::ResolveDragPayload(foreign), nullptr);
        // A copy of the first payload. Making one for 李四 replaces it, so a superseded drag
        // resolves to null while the newest one works.
        lmtree::DragPayload stale = payload;
        ASSERT_TRUE(w.tree.MakeDragPayload(w.li, payload));
        EXPECT_EQ(CBaseTree::ResolveDragPayload(stale), nullptr);
        EXPECT_EQ(CBaseTree::ResolveDragPayload(payload), w.Rec(w.li));
        EXPECT_NE(lmtree::DragFormat(), 0u);
    }
    EXPECT_EQ(CBaseTree::ResolveDragPayload(payload), nullptr);
}

TEST(ContactTree, PaintsGroupsMembersMarksAndCutNames)
{
    TreeWindow<CPMTree> w;
    w.tree.SetItemSelect(w.zhang, 1);
    w.tree.Expand(w.none, TVE_EXPAND);
    w.tree.Invalidate();
    kit::PumpMessages(100);
    // Read after the repaint above. The long caption of 李四 does not fit into the 240-pixel tree,
    // while the short ones do.
    EXPECT_TRUE(w.Rec(w.li)->bNameCut);
    EXPECT_FALSE(w.Rec(w.zhang)->bNameCut);
    EXPECT_FALSE(w.Rec(w.org)->bNameCut);
    // The check mark sits at x 13 of the marked member's row, centred and 2 pixels lower:
    // its stroke crosses column 7 of the picture at row 9.
    CRect row;
    w.tree.GetItemRect(w.zhang, &row, FALSE);
    // For a 24-pixel row, (24 - 15) / 2 = 4 in whole pixels, plus 2 puts the picture 6 below the
    // row's top; the probe lies 9 lower, at 15.
    const int top = row.top + (row.Height() - 15) / 2 + 2;
    EXPECT_NE(kit::SurfacePixel(w.tree.GetSafeHwnd(), 13 + 7, top + 9), RGB(255, 255, 255));
    w.tree.GetItemRect(w.li, &row, FALSE);
    // The same point in an unmarked row is plain white, which shows that the pixel tested above
    // comes from the mark.
    EXPECT_EQ(kit::SurfacePixel(w.tree.GetSafeHwnd(), 13 + 7, row.top + (row.Height() - 15) / 2 + 2 + 9),
              RGB(255, 255, 255));
    EXPECT_TRUE(kit::SaveWindowPng(w.spy.hwnd(), PngPath("plexon_contact_tree.png")));
}

} // namespace
