// The selection tree and the short-message picker: check-state propagation by clicks, the
// hit tests of the check box and the rows, tooltips of cut names, the searches, the
// selection setters and counts, the drag payload (also after the record is gone), and the
// row looks on the surface.
#include "picker_fixture.h"

#include "SkinResourceManager.h"
#include "mfc/afxole.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using namespace pickertest;

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT;
// The row height from which the pixel tests work out their positions. A 9-pixel box in a 20-pixel
// row has its middle at 1 + (20 - 9) / 2 + 4 = 10 below the row's top.
constexpr int kRow = 20;

// A picker in a recording owner window, empty until a test adds items. The owner is declared
// before the tree and so outlives it, and TearDown destroys the tree's window while the records
// its items point to still exist.
class PickerTree : public ::testing::Test {
protected:
    CSpy owner;
    CSPMTree tree;
    PickerRecords records;
    // Short names for the items, so that the tests can state expected states as sets of names. It
    // may also hold an item that has no record.
    std::map<std::string, HTREEITEM> items;

    void SetUp() override
    {
        ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 260, 400), &owner, 2107));
        tree.SetItemHeight(kRow);
        tree.SetNotifyWnd(owner.GetSafeHwnd());
    }
    void TearDown() override { tree.DestroyWindow(); }

    // 全部 ─ A (a1 a2 a3), B (B1 (b11 b12), b2), C (c1, a bare item, c3), E (no children)
    void Fill()
    {
        HTREEITEM root = items["root"] = records.Group(tree, nullptr, L"全部", 1);
        HTREEITEM a = items["A"] = records.Group(tree, root, L"我的好友", 10);
        items["a1"] = records.Member(tree, a, L"张三", 101, 0, 0);
        items["a2"] = records.Member(tree, a, L"李四", 102, 0, 1);
        items["a3"] = records.Member(tree, a, L"王五", 103, 0, 2);
        HTREEITEM b = items["B"] = records.Group(tree, root, L"同事", 20);
        HTREEITEM b1 = items["B1"] = records.Group(tree, b, L"研发", 21);
        items["b11"] = records.Member(tree, b1, L"赵六", 201);
        items["b12"] = records.Member(tree, b1, L"钱七", 202);
        items["b2"] = records.Member(tree, b, L"孙八", 203);
        HTREEITEM c = items["C"] = records.Group(tree, root, L"客户", 30);
        items["c1"] = records.Member(tree, c, L"周九", 301);
        // Sits between two members on purpose: a walk over C's children meets an item without
        // record before it reaches c3.
        items["bare"] = tree.InsertItem(L"(无记录)", c);
        items["c3"] = records.Member(tree, c, L"吴十", 303);
        items["E"] = records.Group(tree, root, L"空组", 40);
        // Parents come before their nested groups, and only after all children are inserted. E has
        // nothing to expand.
        for (const char* g : {"root", "A", "B", "B1", "C"})
            tree.Expand(items[g], TVE_EXPAND);
        Repaint(tree);
    }
    // `at` throws for a name that Fill did not add, where operator[] would quietly insert a null
    // handle. The result is null for the bare item.
    tagTreeItemData* Rec(const std::string& name) { return tree.GetRecord(items.at(name)); }
    // Collects the names whose check state is not zero. The item without record is skipped, so
    // "bare" can never appear in an expected set.
    std::set<std::string> Full()
    {
        std::set<std::string> out;
        for (const auto& [name, item] : items)
            if (tagTreeItemData* r = tree.GetRecord(item); r && r->checkState)
                out.insert(name);
        return out;
    }
    // Asked for anew each time, since expanding or collapsing a group moves the rows below it.
    CRect Row(const std::string& name)
    {
        CRect r;
        tree.GetItemRect(items.at(name), &r, FALSE);
        return r;
    }
    // A click on the item's check box (at `dx` from its left), after the paint that placed it.
    void ClickBox(const std::string& name, int dx = 6)
    {
        Repaint(tree);
        const CRect r = Row(name);
        // The default offset of 6 lies well inside the 14 pixels, 0 to 13, that count as the check
        // box.
        kit::Click(tree.GetSafeHwnd(), Rec(name)->checkLeft + dx, r.CenterPoint().y);
        kit::PumpMessages(10);
    }
};

TEST_F(PickerTree, ChecksPropagateDownAndUp)
{
    using Names = std::set<std::string>;
    // In the second case the ticked root fills all but c3, which lies behind the bare item;
    // unticking b11 then empties B1, B and root, while their other descendants stay ticked. In the
    // third, b11 completes B1, which completes B together with b2, and B was the last empty group
    // under root. C counts as ticked there by its own state, although c3 is empty.
    struct Case {
        const char* what;
        Names before;  // ticked through ClickItem first
        const char* clicked;
        Names after;
    } cases[] = {
        {"ticking a group ticks every descendant", {}, "B", {"B", "B1", "b11", "b12", "b2"}},
        {"unticking a member empties every ancestor", {"root"}, "b11",
         {"A", "a1", "a2", "a3", "b12", "b2", "C", "c1", "E"}},
        {"ticking the last empty member fills its group and so on upwards", {"A", "b12", "b2", "C", "E"}, "b11",
         {"root", "A", "a1", "a2", "a3", "B", "B1", "b11", "b12", "b2", "C", "c1", "E"}},
        {"a child without record stops the walk: its later siblings keep their state", {}, "C", {"C", "c1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        items.clear();
        records = PickerRecords();
        tree.DeleteAllItems();
        Fill();
        // ClickItem sets up the state without notifying the owner. The check for exactly one
        // notification after the real click relies on that.
        for (const std::string& n : c.before)
            tree.ClickItem(items[n], 1);
        ClickBox(c.clicked);
        EXPECT_EQ(Full(), c.after);
        ASSERT_EQ(owner.Of(WM_SBASETREE_CLICK).size(), 1u);
        EXPECT_EQ(owner.Of(WM_SBASETREE_CLICK)[0].ctrl, 2107);
        // The notification names the record that was clicked, not the ancestors or descendants
        // whose state changed with it.
        EXPECT_EQ(owner.Of(WM_SBASETREE_CLICK)[0].record, Rec(c.clicked));
        // Cleared so that the next case counts its own notification only.
        owner.heard.clear();
    }
}

TEST_F(PickerTree, ClickHandlerWritesTheClickedItemIntoTheExtension)
{
    Fill();
    // Emptied first, so that a value found afterwards must come from the click. The fixture had
    // stored the parent here, whereas the click stores the item itself.
    Rec("b11")->memberData->hItem = nullptr;
    Rec("B1")->groupData->hItem = nullptr;
    ClickBox("b11");
    ClickBox("B1");
    EXPECT_EQ(Rec("b11")->memberData->hItem, items["b11"]);
    EXPECT_EQ(Rec("B1")->groupData->hItem, items["B1"]);
}

TEST_F(PickerTree, EmptyGroupShowsNoBoxButKeepsItsCheckAndIcon)
{
    Fill();
    tree.Expand(items["root"], TVE_EXPAND);
    Repaint(tree);
    // A and E are both top-level children of the root: same level, same positions.
    EXPECT_EQ(Rec("A")->checkLeft, Rec("E")->checkLeft);
    // 16 is the gap of 7 plus the box width of 9, which makes this the column of the box's left
    // edge.
    const int boxX = Rec("A")->checkLeft - 16;  // the box lies 7 pixels plus its width before the check
    const CRect a = Row("A"), e = Row("E");
    const int boxY = 1 + (kRow - 9) / 2 + 4;  // the middle of the box's left edge
    // The same spot shows the grey edge of the box on A and the white background on E, which has
    // no children.
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), boxX, a.top + boxY), RGB(128, 128, 128));
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), boxX, e.top + boxY), RGB(255, 255, 255));
    // The folder icon sits at the same place on both rows.
    const int iconX = Rec("A")->checkLeft + 9 + 9 + 7, iconY = 1 + (kRow - 13) / 2 + 6;
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), iconX, a.top + iconY),
              kit::SurfacePixel(tree.GetSafeHwnd(), iconX, e.top + iconY));
    // Without this check the comparison above would also pass if neither row had an icon and both
    // pixels were white.
    EXPECT_NE(kit::SurfacePixel(tree.GetSafeHwnd(), iconX, e.top + iconY), RGB(255, 255, 255));
}

TEST_F(PickerTree, CheckBoxHitTestIsInclusiveAtItsRightEdge)
{
    Fill();
    // The box takes clicks from its left edge up to and including 13 pixels further. One pixel
    // outside on either side must neither toggle nor notify.
    struct Case {
        int dx;
        bool toggles;
    } cases[] = {{0, true}, {13, true}, {14, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        // The cases share one item, so each compares with the state just before its own click: the
        // first ticks a2, the second unticks it, and the last two leave it alone.
        const int before = Rec("a2")->checkState;
        ClickBox("a2", c.dx);
        EXPECT_EQ(Rec("a2")->checkState != before, c.toggles);
        EXPECT_EQ(owner.Of(WM_SBASETREE_CLICK).size(), c.toggles ? 1u : 0u);
        owner.heard.clear();
    }
}

TEST_F(PickerTree, RowClicksOpenGroupsAndSelectMembers)
{
    Fill();
    auto expanded = [&](const char* n) { return (tree.GetItemState(items[n], TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
    ASSERT_TRUE(expanded("B"));
    const CRect b = Row("B");
    // 20 pixels from the right edge is on the row but well away from the check box, so the click
    // counts as one on the row.
    kit::Click(tree.GetSafeHwnd(), b.right - 20, b.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_FALSE(expanded("B"));
    EXPECT_EQ(Rec("B")->checkState, 0);
    // The old rectangle still fits, because collapsing B moved only the rows below it.
    kit::Click(tree.GetSafeHwnd(), b.right - 20, b.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_TRUE(expanded("B"));

    Repaint(tree);
    const CRect a1 = Row("a1");
    kit::Click(tree.GetSafeHwnd(), a1.right - 20, a1.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_EQ(tree.GetSelectedItem(), items["a1"]);
    EXPECT_EQ(Rec("a1")->checkState, 0);
    // None of the three row clicks may reach the owner as a check notification; that message
    // belongs to the check box.
    EXPECT_TRUE(owner.Of(WM_SBASETREE_CLICK).empty());
}

TEST_F(PickerTree, TooltipsOnlyForCutNamesAndAtMost80Characters)
{
    Fill();
    // A name of 49 wide characters does not fit the 260-pixel row.
    const std::wstring longName(49, L'长');
    HTREEITEM cut = records.Member(tree, items["A"], longName, 104);
    HTREEITEM bare = tree.InsertItem(std::wstring(100, L'x').c_str(), items["A"]);
    Repaint(tree);
    // The flag is set while painting, so it is read only after the repaint above.
    EXPECT_EQ(tree.GetRecord(cut)->truncated, 1);
    EXPECT_EQ(Rec("a1")->truncated, 0);
    // The first cut paint widened the label once; later paints leave it alone.
    EXPECT_EQ(tree.GetRecord(cut)->padPending, 0);
    // The longer text is in the tree's label only. The record keeps the plain name, which is why
    // the tooltip further down still shows exactly 49 characters.
    const CString widened = tree.GetItemText(cut);
    EXPECT_GT(widened.GetLength(), int(longName.size()));
    Repaint(tree);
    EXPECT_EQ(tree.GetItemText(cut), widened);

    CRect row;
    tree.GetItemRect(cut, &row, FALSE);
    TOOLINFOW info{};
    // The hit test uses the item handle as the tool's id and the whole row as its rectangle.
    EXPECT_EQ(tree.OnToolHitTest(row.CenterPoint(), &info), reinterpret_cast<INT_PTR>(cut));
    EXPECT_EQ(info.hwnd, tree.GetSafeHwnd());
    EXPECT_EQ(CRect(info.rect), row);
    // The name of a1 fits its row, so there is no tool there and the answer is -1.
    EXPECT_EQ(tree.OnToolHitTest(Row("a1").CenterPoint(), &info), INT_PTR(-1));
    EXPECT_EQ(tree.OnToolHitTest(CPoint(10, 395), &info), INT_PTR(-1));  // below the last row

    // The text: the record's name; for an item without record, its label, cut to fit the
    // 80-character buffer with its terminating zero.
    auto tipAt = [&](HTREEITEM item) {
        CRect r;
        tree.GetItemRect(item, &r, FALSE);
        // The pointer goes to the row first, as it would before a real tooltip asks for its text.
        kit::MouseMove(tree.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        kit::PumpMessages(10);
        NMTTDISPINFOW request{};
        request.hdr.hwndFrom = owner.GetSafeHwnd();
        // The same id that OnToolHitTest returns for the item. Sending the request directly avoids
        // waiting for a tooltip window to appear.
        request.hdr.idFrom = reinterpret_cast<UINT_PTR>(item);
        request.hdr.code = TTN_NEEDTEXTW;
        tree.SendMessage(WM_NOTIFY, request.hdr.idFrom, reinterpret_cast<LPARAM>(&request));
        return std::wstring(request.szText);
    };
    EXPECT_EQ(tipAt(cut), longName);
    // 100 characters are cut to 79, which with the terminating zero fill the 80.
    EXPECT_EQ(tipAt(bare), std::wstring(79, L'x'));
}

TEST_F(PickerTree, FindMemberByPhoneReadsFourStringsPerEntry)
{
    HTREEITEM g = records.Group(tree, nullptr, L"组", 1);
    const tagPhoneInfoNode shared = Phone(L"86", L"", L"13800138000");
    // Both members get their own copy of the same number, so the search has to compare the
    // contents and not the node addresses.
    HTREEITEM twin1 = records.Member(tree, g, L"甲", 1, 0, 0, &shared);
    HTREEITEM twin2 = records.Member(tree, g, L"乙", 2, 0, 0, &shared);
    const tagPhoneInfoNode fixed = Phone(L"86", L"010", L"62345678", L"12");
    HTREEITEM office = records.Member(tree, g, L"丙", 3, 0, 0, &fixed);
    // The area is 021, yet a search with an empty area finds this member, since the 11-digit
    // number is enough.
    const tagPhoneInfoNode mobile = Phone(L"86", L"021", L"13912345678");
    HTREEITEM roaming = records.Member(tree, g, L"丁", 4, 0, 0, &mobile);
    // A member without any phone, which the search has to pass over.
    records.Member(tree, g, L"无号码", 5);
    (void)twin1;
    (void)twin2;
    struct Case {
        const char* what;
        // Four strings per entry: country code, area, number and extension. Entry n starts at 4n,
        // so entry 1 needs eight strings, and seven give no result.
        std::vector<CString> strings;
        int n;
        HTREEITEM expected;
    } cases[] = {
        {"two members holding one number give none", {L"86", L"", L"13800138000", L""}, 0, nullptr},
        {"a plus sign before the country code matches", {L"+86", L"010", L"62345678", L"12"}, 0, office},
        {"a dash too", {L"-86-", L"010", L"62345678", L"12"}, 0, office},
        {"entry 1 reads strings 4 to 7", {L"1", L"2", L"3", L"4", L"86", L"010", L"62345678", L"12"}, 1, office},
        {"fewer than 4n + 4 strings give none", {L"1", L"2", L"3", L"4", L"86", L"010", L"62345678"}, 1, nullptr},
        {"another extension does not match", {L"86", L"010", L"62345678", L"13"}, 0, nullptr},
        {"a long number matches whatever the area", {L"86", L"", L"13912345678", L""}, 0, roaming},
        {"another country does not match", {L"1", L"021", L"13912345678", L""}, 0, nullptr},
        {"an empty country code is held by any", {L"", L"010", L"62345678", L"12"}, 0, office},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagTreeItemData* found = tree.FindMemberByPhone(c.strings, c.n);
        // The fixture never fills the record's own `hItem`, so this comparison also relies on the
        // tree having stored the handle there when the record was attached.
        EXPECT_EQ(found ? found->hItem : nullptr, c.expected);
    }
}

TEST_F(PickerTree, FindByIds)
{
    HTREEITEM g1 = records.Group(tree, nullptr, L"个人", 7);
    HTREEITEM g2 = records.Group(tree, nullptr, L"企业", 8);
    // Contact 11 is added three times: once without an organisation and twice in organisation 500,
    // so that the contact id alone does not identify a record.
    HTREEITEM personal = records.Member(tree, g1, L"张三", 11, 0);
    HTREEITEM inOrg = records.Member(tree, g2, L"张三", 11, 500);
    HTREEITEM again = records.Member(tree, g1, L"张三", 11, 500);
    HTREEITEM alone = records.Member(tree, g2, L"李四", 12, 500);
    // With -1 as the organisation the search returns the first of the three, the one whose
    // organisation is 0.
    EXPECT_EQ(tree.FindMemberById(11, -1)->hItem, personal);
    EXPECT_EQ(tree.FindMemberById(11, 500)->hItem, inOrg);
    EXPECT_EQ(tree.FindMemberById(11, 600), nullptr);
    // The next match needs the same contact and the same organisation. From the last one the
    // search starts over, passes the personal record with its other organisation and comes back to
    // inOrg.
    EXPECT_EQ(tree.FindNextMemberById(tree.GetRecord(inOrg))->hItem, again);
    EXPECT_EQ(tree.FindNextMemberById(tree.GetRecord(again))->hItem, inOrg);
    // A record is never its own next match, so a single one gives null.
    EXPECT_EQ(tree.FindNextMemberById(tree.GetRecord(alone)), nullptr);
    EXPECT_EQ(tree.FindNextMemberById(tree.GetRecord(g1)), nullptr);  // no member extension
    EXPECT_EQ(tree.FindNextMemberById(nullptr), nullptr);
    EXPECT_EQ(tree.FindGroupById(8)->hItem, g2);
    EXPECT_EQ(tree.FindGroupById(9), nullptr);
    // A null record is not registered; a record registered twice is found once first.
    tree.SetItemData(alone, 0);
    // Two groups and four members. Attaching a null record to the item adds no entry, and the
    // record attached before stays registered.
    EXPECT_EQ(tree.Registry().size(), 6u);
}

TEST_F(PickerTree, SetItemSelectByIdsChangesEveryCopy)
{
    HTREEITEM g1 = records.Group(tree, nullptr, L"朋友", 1);
    HTREEITEM g2 = records.Group(tree, nullptr, L"同事", 2);
    HTREEITEM copy1 = records.Member(tree, g1, L"张三", 11, 500);
    HTREEITEM copy2 = records.Member(tree, g2, L"张三", 11, 500);
    HTREEITEM other = records.Member(tree, g2, L"李四", 12, 500);
    // Both copies change with one call, and each one's group is worked out anew: the first has no
    // other member and fills, the second still has an empty one.
    tree.SetItemSelect(500, 11, 1);
    EXPECT_EQ(tree.GetRecord(copy1)->checkState, 1);
    EXPECT_EQ(tree.GetRecord(copy2)->checkState, 1);
    EXPECT_EQ(tree.GetRecord(g1)->checkState, 1);  // its only member
    EXPECT_EQ(tree.GetRecord(g2)->checkState, 0);  // 李四 still empty
    // The overload that takes an item updates the group above it too, so 同事 is now full.
    tree.SetItemSelect(other, 1);
    EXPECT_EQ(tree.GetRecord(g2)->checkState, 1);
    // Unticking the contact empties both groups, although 李四 in the second stays ticked.
    tree.SetItemSelect(500, 11, 0);
    EXPECT_EQ(tree.GetRecord(g1)->checkState, 0);
    EXPECT_EQ(tree.GetRecord(g2)->checkState, 0);
    // The organisation first: the same ids the other way round match nothing.
    tree.SetItemSelect(11, 500, 1);
    EXPECT_EQ(tree.GetRecord(copy1)->checkState, 0);
    // An item without record is left alone.
    HTREEITEM bare = tree.InsertItem(L"x", g1);
    tree.SetItemSelect(bare, 1);
    EXPECT_EQ(tree.GetRecord(bare), nullptr);
}

TEST_F(PickerTree, MemberCountsAndHeads)
{
    HTREEITEM root = records.Group(tree, nullptr, L"全部", 1);
    HTREEITEM g = records.Group(tree, root, L"组", 2);
    HTREEITEM m = records.Member(tree, g, L"张三", 11);
    EXPECT_EQ(tree.GetRecord(g)->groupData->memberCount, 1);
    // The count covers all levels below a group, not just its direct members.
    EXPECT_EQ(tree.GetRecord(root)->groupData->memberCount, 2);  // the group and the member
    // 0 takes one off each group above the item, where 1 adds one. The first call leaves 0 in the
    // group and 1 in the root. The second brings the root to 0, while the group stays at 0 and
    // does not go negative.
    tree.UpdateGroupLMCount(m, 0);
    tree.UpdateGroupLMCount(m, 0);
    EXPECT_EQ(tree.GetRecord(g)->groupData->memberCount, 0);
    EXPECT_EQ(tree.GetRecord(root)->groupData->memberCount, 0);

    // 0 gives head 1 and 1 gives head 2; other values, negative ones included, fall back to head
    // 0.
    const std::pair<int, int> heads[] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {-1, 0}};
    for (auto [sex, head] : heads)
        EXPECT_EQ(CSPMTree::ChangeMainHead(sex), head) << sex;
}

TEST_F(PickerTree, DragPayloadIsAValueCopy)
{
    HTREEITEM g = records.Group(tree, nullptr, L"同事", 20);
    const tagPhoneInfoNode phone = Phone(L"86", L"010", L"62345678", L"8");
    HTREEITEM m = records.Member(tree, g, L"张三", 11, 500, 1, &phone);
    // Ticks the group and with it the member, so both payloads must carry a check state of 1.
    tree.ClickItem(g, 1);
    for (HTREEITEM item : {g, m}) {
        tagTreeItemData* record = tree.GetRecord(item);
        HGLOBAL block = CSPMTree::MakeDragPayload(record);
        ASSERT_NE(block, nullptr);
        tagSPMTreeDragItem out;
        // `out` holds the values themselves, so it can still be read after the block is freed
        // below.
        ASSERT_TRUE(CSPMTree::ReadDragPayload(block, out));
        ::GlobalFree(block);
        EXPECT_EQ(out.kind, record->kind);
        EXPECT_EQ(std::wstring(out.name), std::wstring(record->name));
        EXPECT_EQ(out.checkState, 1);
        // One struct serves both kinds: `hasGroup` and `hasMember` tell which part of it is
        // filled.
        if (item == g) {
            EXPECT_EQ(out.hasGroup, 1);
            EXPECT_EQ(out.groupId, 20);
            EXPECT_EQ(out.memberCount, 1);
            EXPECT_EQ(out.hasMember, 0);
        } else {
            EXPECT_EQ(out.hasMember, 1);
            EXPECT_EQ(out.contactId, 11);
            EXPECT_EQ(out.orgId, 500);
            // The member was made with sex 1, which ChangeMainHead turns into head 2.
            EXPECT_EQ(out.headIndex, 2);
            EXPECT_EQ(std::wstring(out.number), L"62345678");
            EXPECT_EQ(std::wstring(out.area), L"010");
        }
    }
    EXPECT_EQ(CSPMTree::MakeDragPayload(nullptr), nullptr);
    // Ten bytes are too few for the payload struct, so the block has to be refused and not read
    // past its end.
    HGLOBAL wrong = ::GlobalAlloc(GMEM_MOVEABLE, 10);
    tagSPMTreeDragItem out;
    EXPECT_FALSE(CSPMTree::ReadDragPayload(wrong, out));
    ::GlobalFree(wrong);
}

// A drop target that reads the picker's format when something is dropped on it.
class PayloadTarget : public COleDropTarget {
public:
    // Kept apart from `read`, so that a failing test shows whether no drop arrived or whether its
    // data could not be read.
    bool dropped = false;
    bool read = false;
    tagSPMTreeDragItem item;
    // The target has to offer an effect here and in OnDragOver, as a drop is not delivered to a
    // target that answers DROPEFFECT_NONE.
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) override { return DROPEFFECT_COPY; }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint) override
    {
        dropped = true;
        // GetGlobalData hands the block over to the caller, who frees it; it is null if the data
        // does not offer the format.
        HGLOBAL block = data->GetGlobalData(CLIPFORMAT(g_cfSPMTreeItem));
        read = CSPMTree::ReadDragPayload(block, item);
        if (block)
            ::GlobalFree(block);
        return TRUE;
    }
};

TEST_F(PickerTree, DraggedGroupArrivesAfterItsRecordIsGone)
{
    HTREEITEM g = records.Group(tree, nullptr, L"同事", 20);
    records.Member(tree, g, L"张三", 11);
    CWnd target;
    target.CreateEx(0, AfxRegisterWndClass(0), L"target", WS_POPUP | WS_VISIBLE, 320, 0, 200, 200, nullptr, nullptr);
    PayloadTarget drop;
    // Registration needs an existing window, so it follows CreateEx.
    ASSERT_TRUE(drop.Register(&target));
    kit::PumpMessages(20);
    // The owner frees the record and deletes the item while the drag runs.
    QTimer::singleShot(10, [&] {
        // By now the payload has to be complete: the tree loses the item, and with it the member
        // below.
        tree.DeleteItem(g);
        // Overwriting the record makes any late read of it show up as a wrong kind or name. Index
        // 0 is the group, the first record that was added.
        std::memset(static_cast<void*>(&records.items[0]), 0xCD, sizeof(tagTreeItemData));
        records.items[0].groupData = nullptr;
        kit::MouseMove(target.GetSafeHwnd(), 50, 50);
    });
    // The drop comes 20 milliseconds after the deletion, at a point inside the target window.
    QTimer::singleShot(30, [&] { kit::MouseUp(target.GetSafeHwnd(), 60, 60); });
    // Stands in for the notification a tree sends when a drag starts. It goes to the owner, whose
    // WindowProc leaves WM_NOTIFY to CWnd, and from there it reaches the tree.
    NMTREEVIEW begin{};
    begin.hdr.hwndFrom = tree.GetSafeHwnd();
    begin.hdr.idFrom = 2107;
    begin.hdr.code = TVN_BEGINDRAG;
    begin.itemNew.hItem = g;
    // Returns only when the drag is over, so the two timers set beforehand have to delete the
    // record and release the button while it runs.
    owner.SendMessage(WM_NOTIFY, 2107, reinterpret_cast<LPARAM>(&begin));
    EXPECT_TRUE(drop.dropped);
    // The fields checked below mean something only if the payload was read, so the test stops here
    // otherwise.
    ASSERT_TRUE(drop.read);
    EXPECT_EQ(drop.item.kind, 0);
    EXPECT_EQ(std::wstring(drop.item.name), L"同事");
    EXPECT_EQ(drop.item.groupId, 20);
    // The target is unregistered while its window still exists.
    drop.Revoke();
    target.DestroyWindow();
}

// --- the surface -------------------------------------------------------------------------------

TEST_F(PickerTree, HoverLookOnTickedAndPlainRows)
{
    Fill();
    // One of the two rows is ticked, to show that the hover look is the same with and without a
    // tick.
    tree.ClickItem(items["a2"], 1);
    for (const char* name : {"a1", "a2"}) {
        SCOPED_TRACE(name);
        const CRect r = Row(name);
        kit::MouseMove(tree.GetSafeHwnd(), r.right - 30, r.CenterPoint().y);
        kit::PumpMessages(10);
        Repaint(tree);
        const HWND h = tree.GetSafeHwnd();
        // Far enough right to be clear of the name, so the pixels show the row's background alone.
        const int x = r.right - 12;
        EXPECT_EQ(kit::SurfacePixel(h, x, r.top + 1), RGB(204, 239, 254));  // the outer frame
        EXPECT_EQ(kit::SurfacePixel(h, x, r.top + 2), RGB(251, 253, 254));  // the inner frame
        EXPECT_EQ(kit::SurfacePixel(h, x, r.top + 3), RGB(204, 239, 254));  // the gradient's top
        // The gradient has only a few rows of pixels to reach its end colour, so its last one is
        // compared with a tolerance.
        EXPECT_TRUE(Near(kit::SurfacePixel(h, x, r.bottom - 3), RGB(251, 253, 254), 4));
        // The gradient stops 5 pixels in without a scroll bar.
        EXPECT_EQ(kit::SurfacePixel(h, r.right - 5, r.top + 8), RGB(251, 253, 254));
    }
    // Off the rows the look goes with the pointer.
    kit::MouseMove(tree.GetSafeHwnd(), 5, 395);
    kit::PumpMessages(10);
    Repaint(tree);
    const CRect a1 = Row("a1");
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), a1.right - 12, a1.top + 1), RGB(255, 255, 255));
}

TEST_F(PickerTree, NoHoverLookWhileScrolling)
{
    Fill();
    const CRect r = Row("a1");
    kit::MouseMove(tree.GetSafeHwnd(), r.right - 30, r.CenterPoint().y);
    kit::PumpMessages(10);
    // The pointer stays where it is; only the scroll message takes the look away.
    tree.SendMessage(WM_VSCROLL, SB_THUMBTRACK, 0);
    Repaint(tree);
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.right - 12, r.top + 1), RGB(255, 255, 255));
    // The look returns without a new mouse move, so the tree must still know the row under the
    // pointer. The rectangle remains valid, as all rows fit the window and nothing scrolled.
    tree.SendMessage(WM_VSCROLL, SB_ENDSCROLL, 0);
    Repaint(tree);
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.right - 12, r.top + 1), RGB(204, 239, 254));
}

TEST_F(PickerTree, MagentaNeverReachesTheSurfaceAndConnectorsAreDotted)
{
    Fill();
    kit::MouseMove(tree.GetSafeHwnd(), 5, 395);  // no row under the pointer
    Repaint(tree);
    const HWND h = tree.GetSafeHwnd();
    // Covers 16 rows, one more than Fill makes, over the full width.
    EXPECT_FALSE(AnyPixel(h, CRect(0, 0, 260, 16 * kRow), RGB(255, 0, 255)));
    // The line from a member's connector to its check box: black on every second pixel.
    const CRect r = Row("a1");
    // `checkLeft` is set by painting, so it is read after the repaint; y is the middle of the row,
    // where the connector runs.
    const int x = Rec("a1")->checkLeft, y = r.top + kRow / 2;
    EXPECT_EQ(kit::SurfacePixel(h, x - 2, y), RGB(0, 0, 0));
    EXPECT_EQ(kit::SurfacePixel(h, x - 1, y), RGB(255, 255, 255));
    EXPECT_EQ(kit::SurfacePixel(h, x - 4, y), RGB(0, 0, 0));
}

// The plain selection tree draws the selection look on a selected member.
TEST(SelectionTree, SelectedMemberLook)
{
    CSpy owner;
    CSBaseTree tree;
    ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 260, 200), &owner, 7));
    tree.SetItemHeight(kRow);
    // Records on the stack, declared after the tree and so gone before it. The window is therefore
    // destroyed explicitly at the end of the test.
    tagTreeItemData group, member;
    group.kind = 0;
    member.kind = 1;
    HTREEITEM g = tree.InsertItem(L"组");
    HTREEITEM m = tree.InsertItem(L"成员", g);
    tree.SetItemData(g, reinterpret_cast<DWORD_PTR>(&group));
    tree.SetItemData(m, reinterpret_cast<DWORD_PTR>(&member));
    tree.Expand(g, TVE_EXPAND);
    tree.SelectItem(m);
    // Below the two rows, so that the hover look cannot cover the selection look.
    kit::MouseMove(tree.GetSafeHwnd(), 5, 190);
    Repaint(tree);
    CRect r;
    tree.GetItemRect(m, &r, FALSE);
    // The frame colour differs from the hover look's RGB(204, 239, 254), so the two looks cannot
    // be mistaken for each other.
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.right - 12, r.top + 1), RGB(154, 223, 254));
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.right - 12, r.top + 3), RGB(229, 245, 254));
    // A selected group gets no selection look.
    tree.SelectItem(g);
    Repaint(tree);
    tree.GetItemRect(g, &r, FALSE);
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.right - 12, r.top + 1), RGB(255, 255, 255));
    tree.DestroyWindow();
}

} // namespace
