// The group-mail trees: group and member rows with their counts and hint, the searches, and
// the recipient tree's three boxes with the order of its notifications, disabled boxes,
// group editing, renaming, right clicks and the forwarded menu commands.
#include "picker_fixture.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace pickertest;

constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT;
constexpr int kRow = 24;

// Makes tree rows together with the records they point to. Deques are used because adding at the
// end never moves existing elements: the tree's item data and the groupData and memberData
// pointers hold addresses into them. The records must last as long as the tree's window.
struct GMRecords {
    std::deque<tagGMTreeItemPMData> items;
    std::deque<tagGMTreeMemberData> members;
    std::deque<tagGMTreeGroupData> groups;

    static void Name(tagGMTreeItemPMData& r, const std::wstring& name)
    {
        // Longer names are cut to 63 characters, which leaves room for the terminating null.
        const size_t n = std::min<size_t>(name.size(), 63);
        std::wmemcpy(r.name, name.c_str(), n);
        r.name[n] = 0;
    }
    // As the group-mail window fills the tree: the third box hidden on its rows.
    template <class Tree>
    HTREEITEM Group(Tree& tree, HTREEITEM parent, const std::wstring& name, LONG id, const wchar_t* editName = L"")
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent ? parent : TVI_ROOT);
        tagGMTreeItemPMData& r = items.emplace_back();
        Name(r, name);
        r.hItem = item;
        r.checkBox[2].shown = 0;
        tagGMTreeGroupData& g = groups.emplace_back();
        // The id is what FindGroupById looks for. The rename text decides whether a double click
        // may start renaming; an empty one, the default, forbids it.
        g.groupId = id;
        g.editName = editName;
        r.groupData = &g;
        // The record is attached last, when all its fields are set.
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
    // Adds a contact row below a group. By default it is enabled and of type 1; a test passes type
    // 0 to make a stranger. The parent is stored in the member data as well as in the tree.
    HTREEITEM Member(CGMPMTree& tree, HTREEITEM parent, const std::wstring& name, LONG id, bool enabled = true,
                     int contactType = 1, IDispatch* object = nullptr)
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent);
        tagGMTreeItemPMData& r = items.emplace_back();
        r.kind = 1;
        Name(r, name);
        r.hItem = item;
        r.checkBox[2].shown = 0;
        tagGMTreeMemberData& m = members.emplace_back();
        m.hParentItem = parent;
        m.contactId = id;
        m.contactType = contactType;
        m.object = object;
        // The remainder spreads the members over three heads: id 50, for example, passes 2.
        m.headIndex = CGMPMTree::ChangeMainHead(id % 3);
        r.memberData = &m;
        tree.SetCheckEnable(&r, enabled ? 1 : 0);
        // A last argument of 1 adds one member to the group's count and 0 takes one away, so the
        // three members of the fixture leave the group at 3.
        tree.UpdateGMGroupLMCount(item, 100, 1);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
};

// A recipient tree with three groups: one with two enabled members and a disabled one, one that is
// empty, and one with a rename text. TearDown destroys the window first, because the records are
// destroyed before the tree object.
class GMTree : public ::testing::Test {
protected:
    CSpy owner;
    CGMPMTree tree;
    GMRecords records;
    HTREEITEM group = nullptr, m1 = nullptr, m2 = nullptr, off = nullptr, empty = nullptr, own = nullptr;

    void SetUp() override
    {
        // The control id 1030 comes back in each notification and is checked there.
        ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 300, 400), &owner, 1030));
        tree.SetItemHeight(kRow);
        tree.SetNotifyWnd(owner.GetSafeHwnd());
        group = records.Group(tree, nullptr, L"销售部", 10);
        m1 = records.Member(tree, group, L"张三", 1);
        m2 = records.Member(tree, group, L"李四", 2);
        off = records.Member(tree, group, L"无邮箱", 3, false);
        empty = records.Group(tree, nullptr, L"空组", 20);
        own = records.Group(tree, nullptr, L"我的收件组", 30, L"我的收件组");
        tree.Expand(group, TVE_EXPAND);
        // The pointer is parked below the rows, so none starts out hovered. Six rows of 24 pixels
        // end at 144, far above 395.
        kit::MouseMove(tree.GetSafeHwnd(), 5, 395);
        Repaint(tree);
    }
    void TearDown() override { tree.DestroyWindow(); }

    tagGMTreeItemPMData* Rec(HTREEITEM item) { return tree.GetRecord(item); }
    // Repaints before asking for the box, so that the rectangle matches the present layout. The
    // assertion leaves only this helper, not the test that called it, so a missing box is reported
    // and the click is left out.
    void ClickBox(HTREEITEM item, int box)
    {
        Repaint(tree);
        CRect r;
        ASSERT_TRUE(tree.GetBoxRect(item, box, r));
        kit::Click(tree.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        kit::PumpMessages(10);
    }
    // Lists the records of the notifications in the order they arrived. Comparing addresses shows
    // which row each one was about, which the codes alone can't tell.
    std::vector<const void*> Records() const
    {
        std::vector<const void*> out;
        for (const Heard& h : owner.Of(WM_GMTREE_NOTIFY))
            out.push_back(h.record);
        return out;
    }
};

// In the recorded story each entry is a code and a value: 0:0 is a tick in the first box, 1:0 a
// clearing there, and 0:1 a tick in the second box.
TEST_F(GMTree, TickingAndClearingAGroupReportEachChange)
{
    // The disabled member is passed over, so there are three messages for a group with three
    // members.
    ClickBox(group, 0);
    // The group, then each enabled member, once.
    EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), "0:0 0:0 0:0");
    EXPECT_EQ(Records(), (std::vector<const void*>{Rec(group), Rec(m1), Rec(m2)}));
    EXPECT_EQ(owner.Of(WM_GMTREE_NOTIFY)[0].ctrl, 1030);
    EXPECT_EQ(owner.Of(WM_GMTREE_NOTIFY)[0].wParam, WPARAM(0));
    EXPECT_EQ(Rec(group)->checkBox[0].checked, 1);
    EXPECT_EQ(Rec(off)->checkBox[0].checked, 0);
    EXPECT_EQ(Rec(m1)->checkBox[1].checked, 0);  // other columns untouched

    owner.heard.clear();
    ClickBox(group, 0);
    // Clearing reports the group once and every enabled member twice.
    EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), "1:0 1:0 1:0 1:0 1:0");
    EXPECT_EQ(Records(), (std::vector<const void*>{Rec(group), Rec(m1), Rec(m1), Rec(m2), Rec(m2)}));
    EXPECT_EQ(Rec(m1)->checkBox[0].checked, 0);

    owner.heard.clear();
    // A tick on a single member is reported for that member alone, with the column in the value.
    ClickBox(m1, 1);
    EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), "0:1");
}

TEST_F(GMTree, GroupWithoutMembersCannotStayTicked)
{
    // The group takes the tick and drops it again within the same click, so the owner hears both
    // changes and the box ends up clear.
    ClickBox(empty, 0);
    EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), "0:0 1:0");
    EXPECT_EQ(Rec(empty)->checkBox[0].checked, 0);
}

TEST_F(GMTree, DisabledBoxNeitherReactsNorBlocksFull)
{
    CRect r;
    // A disabled box still has a place and a rectangle; only its reaction to the click is missing.
    // Its state stays at 3.
    ASSERT_TRUE(tree.GetBoxRect(off, 0, r));
    kit::Click(tree.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_TRUE(owner.Of(WM_GMTREE_NOTIFY).empty());
    EXPECT_EQ(Rec(off)->checkBox[0].checked, 0);
    EXPECT_EQ(Rec(off)->checkBox[0].state, 3);
    // After the first click one enabled member is still clear. The second completes the group,
    // whose own box is then ticked.
    ClickBox(m1, 0);
    ClickBox(m2, 0);
    EXPECT_EQ(Rec(group)->checkBox[0].checked, 1);  // the disabled member counts as full
    EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), "0:0 0:0");  // the group follows silently
    // Three refusals, each answered with 0: a disabled record, box 3 when the indexes run from 0
    // to 2, and a null record.
    EXPECT_EQ(tree.SetCheckWithMsg(Rec(off), 0, 1, 1), 0);
    EXPECT_EQ(tree.SetCheckWithMsg(Rec(m1), 3, 1, 1), 0);
    EXPECT_EQ(tree.SetCheckWithMsg(nullptr, 0, 1, 1), 0);
}

TEST_F(GMTree, WithGroupEditingAMemberTickLeavesTheGroupAlone)
{
    // The same two clicks tick the group in the test above. With editing on, the group's box no
    // longer follows its members.
    tree.EnableGroupItemEdit(1);
    ClickBox(m1, 0);
    ClickBox(m2, 0);
    EXPECT_EQ(Rec(group)->checkBox[0].checked, 0);
}

TEST_F(GMTree, RenameEndsWithoutCodeFourForEmptyOrSameText)
{
    tree.EnableGroupItemEdit(1);
    CEditLimitText* edit = tree.GetGroupEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetDlgCtrlID(), int(kGMTreeEditId));
    EXPECT_EQ(edit->GetLimitText(), UINT(kGMTreeNameLimit));
    EXPECT_FALSE(edit->IsWindowVisible());

    // A group without a rename text does not start renaming.
    Repaint(tree);
    // The label rectangle is read after a repaint, and the offset of (4, 8) puts the click on the
    // name itself.
    CPoint name = Rec(group)->groupData->labelRect.TopLeft() + CPoint(4, 8);
    kit::DoubleClick(tree.GetSafeHwnd(), name.x, name.y);
    kit::PumpMessages(10);
    EXPECT_EQ(tree.IsEditing(), 0);

    // The order matters: the second case types the name the group still has, so the case that
    // really changes it must come last.
    struct Case {
        const wchar_t* typed;
        bool renamed;
    } cases[] = {{L"", false}, {L"我的收件组", false}, {L"新的组名", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
        owner.heard.clear();
        Repaint(tree);
        // The position is read again in each round, after the repaint.
        name = Rec(own)->groupData->labelRect.TopLeft() + CPoint(4, 8);
        kit::DoubleClick(tree.GetSafeHwnd(), name.x, name.y);
        kit::PumpMessages(10);
        ASSERT_EQ(tree.IsEditing(), 1);
        EXPECT_TRUE(edit->IsWindowVisible());
        edit->SetWindowText(c.typed);
        // Moving the focus to the tree is what ends the renaming here, with no key pressed. The
        // pump lets the edit's report arrive before the checks.
        tree.SetFocus();  // the edit reports the loss of the focus
        kit::PumpMessages(20);
        EXPECT_EQ(tree.IsEditing(), 0);
        EXPECT_FALSE(edit->IsWindowVisible());
        // Code 3 comes in every round. Code 4 follows it only if the text is neither empty nor the
        // name the group already had.
        EXPECT_EQ(owner.Story(WM_GMTREE_NOTIFY), c.renamed ? "3:0 4:0" : "3:0");
    }
    // The new name has to reach both the tree item and the record, since the two hold separate
    // copies of it.
    EXPECT_EQ(tree.GetItemText(own), L"新的组名");
    EXPECT_EQ(std::wstring(Rec(own)->name), L"新的组名");

    // Typing stops at 15 characters.
    tree.SetEditMode(1);
    // The edit is emptied first, so the whole limit is available to the typed text: of 20
    // characters sent, 15 remain.
    edit->SetWindowText(L"");
    edit->SetFocus();
    kit::TypeText(edit->GetSafeHwnd(), std::wstring(20, L'a'));
    kit::PumpMessages(10);
    CString typed;
    edit->GetWindowText(typed);
    EXPECT_EQ(typed.GetLength(), kGMTreeNameLimit);
    // A left click ends the renaming.
    kit::Click(tree.GetSafeHwnd(), 5, 395);
    kit::PumpMessages(10);
    EXPECT_EQ(tree.IsEditing(), 0);
}

TEST_F(GMTree, RightClicksAndMenuCommandsGoToTheWindow)
{
    CRect r;
    // The click is 60 pixels into the row at mid height, and the notification must carry that same
    // point in the tree's coordinates.
    tree.GetItemRect(group, &r, FALSE);
    kit::Click(tree.GetSafeHwnd(), r.left + 60, r.CenterPoint().y, Qt::RightButton);
    kit::PumpMessages(10);
    ASSERT_EQ(owner.Of(WM_GMTREE_NOTIFY).size(), 1u);
    const Heard menu = owner.Of(WM_GMTREE_NOTIFY)[0];
    EXPECT_EQ(menu.code, eGMTree_GroupMenu);
    EXPECT_EQ(menu.value, 0);
    EXPECT_EQ(menu.record, Rec(group));
    ASSERT_TRUE(menu.hasPoint);
    EXPECT_EQ(menu.point, CPoint(r.left + 60, r.CenterPoint().y));

    owner.heard.clear();
    tree.GetItemRect(m1, &r, FALSE);
    // On a member the tree only remembers the record and sends no group menu code. The commands
    // below act on this remembered record.
    kit::Click(tree.GetSafeHwnd(), r.left + 60, r.CenterPoint().y, Qt::RightButton);
    kit::PumpMessages(10);
    EXPECT_TRUE(owner.Of(WM_GMTREE_NOTIFY).empty());
    EXPECT_EQ(tree.GetRightClickedRecord(), Rec(m1));
    // The distance from the first phone command travels as the value, so the fourth command
    // arrives as 3.
    tree.SendMessage(WM_COMMAND, ID_GMTREE_PHONE_FIRST + 3);
    tree.SendMessage(WM_COMMAND, ID_GMTREE_LOOKDETAIL);
    ASSERT_EQ(owner.Of(WM_LMTREE_MAKEPHONE).size(), 1u);
    EXPECT_EQ(owner.Of(WM_LMTREE_MAKEPHONE)[0].record, Rec(m1));
    EXPECT_EQ(owner.Of(WM_LMTREE_MAKEPHONE)[0].value, 3);
    ASSERT_EQ(owner.Of(WM_LMTREE_LOOKDETAIL).size(), 1u);

    // Empty space: no record, no detail.
    owner.heard.clear();
    // This point is below the last row, so the click also clears the record remembered from the
    // member. The detail command then has nothing to refer to and isn't forwarded.
    kit::Click(tree.GetSafeHwnd(), 40, 390, Qt::RightButton);
    kit::PumpMessages(10);
    EXPECT_EQ(tree.GetRightClickedRecord(), nullptr);
    tree.SendMessage(WM_COMMAND, ID_GMTREE_LOOKDETAIL);
    EXPECT_TRUE(owner.Of(WM_LMTREE_LOOKDETAIL).empty());
}

TEST_F(GMTree, HoveredBoxShowsHoverAndLeavingResetsIt)
{
    CRect r;
    // Only the box under the pointer changes to state 1; its neighbour in the same row stays at 0.
    ASSERT_TRUE(tree.GetBoxRect(m1, 1, r));
    kit::MouseMove(tree.GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_EQ(Rec(m1)->checkBox[1].state, 1);
    EXPECT_EQ(Rec(m1)->checkBox[0].state, 0);
    Repaint(tree);
    // The hover picture's frame is blue.
    EXPECT_EQ(kit::SurfacePixel(tree.GetSafeHwnd(), r.left, r.CenterPoint().y), RGB(37, 140, 235));
    kit::MouseLeave(tree.GetSafeHwnd());
    kit::PumpMessages(10);
    EXPECT_EQ(Rec(m1)->checkBox[1].state, 0);
    EXPECT_EQ(tree.GetHoverItem(), nullptr);
    // Leaving resets hovered boxes to 0, but a disabled box must keep state 3.
    EXPECT_EQ(Rec(off)->checkBox[1].state, 3);
}

TEST_F(GMTree, BoxesSitRightToLeftAndHiddenOnesTakeNoPlace)
{
    CRect row, b0, b1, b2;
    tree.GetItemRect(m1, &row, FALSE);
    ASSERT_TRUE(tree.GetBoxRect(m1, 0, b0));
    ASSERT_TRUE(tree.GetBoxRect(m1, 1, b1));
    EXPECT_FALSE(tree.GetBoxRect(m1, 2, b2));
    // Boxes are placed from the row's right end, the first one 40 pixels in and each further one
    // 30 more to the left. In a row ending at 300 they start at 260 and 230.
    EXPECT_EQ(b0.left, row.right - 15 - 25);
    EXPECT_EQ(b1.left, b0.left - 30);
    // A box is 15 high, so in a row of 24 it sits 4 pixels below the top; the half pixel is
    // dropped.
    EXPECT_EQ(b0.top, row.top + (kRow - 15) / 2);
    // With the first box hidden, the second moves into its place instead of leaving a gap, and the
    // search for the row's first visible box finds that one.
    Rec(m1)->checkBox[0].shown = 0;
    ASSERT_TRUE(tree.GetBoxRect(m1, 1, b1));
    EXPECT_EQ(b1.left, row.right - 15 - 25);
    CRect first;
    EXPECT_TRUE(tree.GetItemCheckBRect(m1, first));
    EXPECT_EQ(first.left, row.right - 15 - 25);
    // A null item gives FALSE and also empties the rectangle, so nothing is left of the values
    // from the call before.
    EXPECT_FALSE(tree.GetItemCheckBRect(nullptr, first));
    EXPECT_TRUE(first.IsRectEmpty());
}

TEST_F(GMTree, CountsSearchesAndHeads)
{
    EXPECT_EQ(Rec(group)->groupData->memberCount, 3);
    // Four removals from a count of 3: the last one must leave it at 0 instead of going to -1.
    tree.UpdateGMGroupLMCount(m1, 1, 0);
    tree.UpdateGMGroupLMCount(m1, 1, 0);
    tree.UpdateGMGroupLMCount(m1, 1, 0);
    tree.UpdateGMGroupLMCount(m1, 1, 0);
    EXPECT_EQ(Rec(group)->groupData->memberCount, 0);

    // An arbitrary address that serves only as a value to be found again; the test never calls
    // through it.
    auto* object = reinterpret_cast<IDispatch*>(0x1234);
    // This stranger of type 0 shares its name with the first contact, which has type 1. The search
    // by name must therefore look at the type too.
    HTREEITEM stranger = records.Member(tree, empty, L"张三", 50, true, 0, object);
    EXPECT_EQ(tree.FindStrangerByName(L"张三")->hItem, stranger);  // not the contact of the same name
    EXPECT_EQ(tree.FindStrangerByName(L"李四"), nullptr);
    EXPECT_EQ(tree.FindMemberByLMObject(object)->hItem, stranger);
    // The same id is found with -1 as the second argument but not with 7, which no member here
    // carries as its type.
    EXPECT_EQ(tree.FindMemberById(2, -1)->hItem, m2);
    EXPECT_EQ(tree.FindMemberById(2, 7), nullptr);
    EXPECT_EQ(tree.FindGroupById(30)->hItem, own);
    tree.SetItemData(tree.InsertItem(L"x", own), 0);  // a null record in the registry is skipped
    EXPECT_EQ(tree.FindGroupById(31), nullptr);
}

// --- the base tree's rows ------------------------------------------------------------------------

class GMBase : public ::testing::Test {
protected:
    CSpy owner;
    CGMBaseTree tree;
    GMRecords records;

    // This tree gets no notify window, since these tests look at its drawing and its expanding.
    // The pointer is again parked below the rows.
    void SetUp() override
    {
        ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 240, 300), &owner, 1031));
        tree.SetItemHeight(kRow);
        kit::MouseMove(tree.GetSafeHwnd(), 5, 295);
    }
    void TearDown() override { tree.DestroyWindow(); }
};

TEST_F(GMBase, CountFollowsShortNamesAndStaysRightOfLongOnes)
{
    // One character against thirty in a row 240 pixels wide: the first name fits with room to
    // spare, the second has to be shortened.
    HTREEITEM shortName = records.Group(tree, nullptr, L"组", 1);
    HTREEITEM longName = records.Group(tree, nullptr, std::wstring(30, L'长'), 2);
    records.groups[0].memberCount = 5;
    records.groups[1].memberCount = -2;  // shows 0
    Repaint(tree);
    tagGMTreeItemPMData* a = tree.GetRecord(shortName);
    tagGMTreeItemPMData* b = tree.GetRecord(longName);
    EXPECT_EQ(a->truncated, 0);
    EXPECT_EQ(b->truncated, 1);
    CRect row;
    tree.GetItemRect(longName, &row, FALSE);
    // The long name's count ends at the row's right edge.
    EXPECT_LT(b->groupData->labelRect.right, row.right);
    // Together the two checks put the end of the long name's label within the last 40 pixels of
    // the row, between 200 and 240.
    EXPECT_GT(b->groupData->labelRect.right, row.right - 40);
    // The short name's count starts right after the name.
    EXPECT_LT(a->groupData->labelRect.right, row.right - 100);
    // A group without children still shows its triangle.
    bool triangle = false;
    // Looks along the middle of the top row, left of the label, for one pixel in the triangle's
    // grey, so its exact position and shape don't matter.
    for (int px = 0; px < a->groupData->labelRect.left; ++px)
        triangle = triangle || kit::SurfacePixel(tree.GetSafeHwnd(), px, row.Height() / 2) == RGB(128, 128, 128);
    EXPECT_TRUE(triangle);
}

TEST_F(GMBase, HintBelowALoneEmptyGroup)
{
    HTREEITEM lone = records.Group(tree, nullptr, L"最近联系人", 1);
    tree.SetInitItemText(L"暂无收件人");
    tree.EnableInitItemText(1);
    Repaint(tree);
    const CRect label = tree.GetRecord(lone)->groupData->labelRect;
    // The hint is expected 7 pixels below the group's label, in a band as high as the label that
    // runs to the tree's right edge.
    const CRect hint(label.left, label.bottom + 7, 240, label.bottom + 7 + label.Height());
    // Any pixel in the hint's grey is enough, because the exact pixels of the text depend on the
    // font.
    EXPECT_TRUE(AnyPixel(tree.GetSafeHwnd(), hint, RGB(195, 195, 195)));
    // A member in it, or the hint off, and the place stays white.
    tree.EnableInitItemText(0);
    Repaint(tree);
    EXPECT_FALSE(AnyPixel(tree.GetSafeHwnd(), hint, RGB(195, 195, 195)));
}

TEST_F(GMBase, ClickOnTheNameTogglesAndBesideItDoesNot)
{
    HTREEITEM g = records.Group(tree, nullptr, L"组", 1);
    // The group needs a child, since a tree item without one has nothing to expand.
    tree.InsertItem(L"成员", g);
    Repaint(tree);
    // Reads the state from the tree each time, so each check sees the effect of the click just
    // made.
    auto expanded = [&] { return (tree.GetItemState(g, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; };
    const CRect label = tree.GetRecord(g)->groupData->labelRect;
    // The three clicks build on each other: on the name it opens, 10 pixels left of the name it
    // closes, and far to the right nothing changes, so it stays closed.
    kit::Click(tree.GetSafeHwnd(), label.left + 2, label.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_TRUE(expanded());
    kit::Click(tree.GetSafeHwnd(), label.left - 10, label.CenterPoint().y);  // within 15 pixels left
    kit::PumpMessages(10);
    EXPECT_FALSE(expanded());
    kit::Click(tree.GetSafeHwnd(), 230, label.CenterPoint().y);
    kit::PumpMessages(10);
    EXPECT_FALSE(expanded());
}

} // namespace
