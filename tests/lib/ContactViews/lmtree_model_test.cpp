// The contact trees' item model over the real contacts application synchronised from the
// double: inserting and updating contacts, the group counts up the ancestor chain, the
// searches, the lazy loads and the phone rule, the two sort orders, and the write-back of
// expansion and order when the tree is reset.
#include "lmtree_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace lmtreetest;

// The trees' owners in other modules fill and read the records' kind word by number (the
// main program's memo and call-history notices, the group-mail and group-message windows).
TEST(TreeItemKinds, KindsKeepTheNumbersTheOwnersRead)
{
    EXPECT_EQ(int(eLMItem_Contact), 0);
    EXPECT_EQ(int(eLMItem_Group), 1);
    // The pickers number their kinds the other way round from the trees: 0 is a contact in a tree
    // but a group in a picker, so a kind word cannot pass between them unchanged.
    EXPECT_EQ(int(ePickerItem_Group), 0);
    EXPECT_EQ(int(ePickerItem_Member), 1);
}

// Gives each test a freshly filled personal and enterprise tree, both reporting to one owner. The
// books behind them are shared by the whole program, so whatever a test writes through to the
// application outlives the test unless it is put back.
class TreeModel : public ::testing::Test {
protected:
    // Declared before the trees and therefore destroyed after them, so the owner's window and its
    // recorded notices are still there while the trees go.
    CTreeOwner owner;
    CPLMTree personal;
    CELMTree enterprise;
    MessageBoxes boxes;

    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body but still runs TearDown. Without this check
        // a synchronisation that timed out would show up as a series of unrelated lookup failures.
        ASSERT_TRUE(Books::Get().Ready()) << "the double's synchronisation did not finish";
        ASSERT_TRUE(personal.Create(kTreeStyle, CRect(0, 0, 280, 380), &owner, 1));
        ASSERT_TRUE(enterprise.Create(kTreeStyle, CRect(0, 0, 280, 380), &owner, 2));
        personal.SetNotifyWnd(owner.GetSafeHwnd());
        enterprise.SetNotifyWnd(owner.GetSafeHwnd());
        // Organisation 0 is the personal book and 500 the first company of the scenario. The fill
        // follows SetNotifyWnd, so the owner is already known while items are inserted.
        lmtreefill::FillPersonal(personal, Books::Get().Org(0));
        lmtreefill::FillOrganisation(enterprise, Books::Get().Org(500));
    }
    void TearDown() override
    {
        personal.DestroyWindow();
        enterprise.DestroyWindow();
        // Collapsing comes after both windows are gone, so an expansion written back while they
        // close is cleared too.
        Books::Get().CollapseAll();
        CPhoneHelper::Reset();
    }
    // Walks the siblings in display order, which is what lets the sorting checks compare whole
    // lists. A null parent means the top level.
    std::vector<std::wstring> Children(CLMTreeBase& tree, HTREEITEM parent)
    {
        std::vector<std::wstring> out;
        for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c))
            out.push_back(tree.GetItemText(c).GetString());
        return out;
    }
    // Dereferences the lookup without a check, so the group must exist. Tests that expect a group
    // to be gone ask FindGroupById instead.
    int Count(CLMTreeBase& tree, INT groupId) { return tree.FindGroupById(groupId)->contactCount; }
};

TEST_F(TreeModel, FillsTheBooksFromTheApplication)
{
    // Groups with their objects, contacts under their groups, the counts of all levels.
    EXPECT_EQ(personal.GetLMGroupAllCount(), 5);
    EXPECT_EQ(personal.GetShareLMGroupAllCount(), 1);
    EXPECT_EQ(personal.GetLMGroupWithoutShareAllCount(), 4);
    ASSERT_TRUE(personal.FindItemById(0, 1, 11));
    EXPECT_EQ(personal.FindItemById(0, 1, 11)->groupName, L"我的好友");
    EXPECT_TRUE(personal.FindItemById(0, 1, 11)->object);
    // Counts include nested departments. Contacts 21 and 22 sit in 5001 and 23 in its child 5002,
    // giving 3 for 5001; adding 24 in 5004 and 25 in the root itself gives 5.
    EXPECT_EQ(Count(enterprise, 5000), 5);
    EXPECT_EQ(Count(enterprise, 5001), 3);
    EXPECT_EQ(Count(enterprise, 5002), 1);
    // Contact 22 is the one the scenario gives status 1, which arrives in the tree as unconfirmed.
    EXPECT_EQ(enterprise.FindItemByOrgIdAndLMIdAndKLMType(500, 22)->confirmed, 0);
    EXPECT_EQ(enterprise.FindGroupByName(L"销售部")->groupId, 5001);
    EXPECT_EQ(enterprise.FindGroupByType(0)->groupId, 5000);
}

TEST_F(TreeModel, ASecondInsertOfAContactUpdatesTheFirst)
{
    LMTREEITEMDATA* first = personal.FindItemById(0, 1, 11);
    const size_t before = personal.Registry().Size();
    LMTREEITEMDATA* again = personal.InsertItemEx(0, 1, 11, L"张三丰", 1, {}, {}, 0, 6, 0, 9, kLMItemDefault, 2,
                                                  Books::Get().Contact(0, 11));
    // The same record must come back, not an equal one: its address and tree item stay valid for
    // whoever holds them, and the registry does not grow.
    EXPECT_EQ(again, first);
    EXPECT_EQ(personal.Registry().Size(), before);
    EXPECT_EQ(first->contactName, L"张三丰");
    EXPECT_EQ(first->sex, 1);
    EXPECT_EQ(first->publicFlag, 6);
    EXPECT_EQ(first->sortOrder, 9);
    EXPECT_EQ(personal.GetItemText(first->hItem), L"张三丰");
    // Group 1 holds contacts 11 and 12, so counting the update as an insert would give 3 here.
    EXPECT_EQ(Count(personal, 1), 2);
}

TEST_F(TreeModel, UpdateAcrossGroupsMovesAndResetsConfirmation)
{
    LMTREEITEMDATA* old = enterprise.FindItemById(500, 5001, 22);
    ASSERT_TRUE(old);
    // Set by hand so that the later check for an empty text proves the move cleared it.
    old->extraText = L"外出";
    // The ids are organisation, old group, new group and contact. The contact starts unconfirmed,
    // so finding it confirmed afterwards shows that the move reset the flag.
    ASSERT_TRUE(enterprise.UpdateItem(500, 5001, 5004, 22, L"钱七", 2, {}, {}, 0, 0, 0, 1, kLMItemDefault, 2,
                                      Books::Get().Contact(500, 22)));
    // The record is looked up again under the new group, because the test does not rely on the old
    // pointer surviving the move.
    LMTREEITEMDATA* moved = enterprise.FindItemById(500, 5004, 22);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(enterprise.FindItemById(500, 5001, 22));
    EXPECT_EQ(moved->confirmed, 1);
    EXPECT_TRUE(moved->extraText.IsEmpty());
    EXPECT_EQ(moved->groupName, L"研发部");
}

TEST_F(TreeModel, CountsFollowEveryAncestor)
{
    // The steps build on one another: each starts from the tree the previous one left, so they
    // cannot be reordered or run alone. The four numbers are the expected counts of 5000, 5001,
    // 5002 and 5004, with -1 for a department that must no longer exist.
    struct Step {
        const char* what;
        std::function<void()> act;
        int root, sales, south, research;
    };
    // Inserting into 5002 raises it from 1 to 2, its parent 5001 from 3 to 4 and the root from 5
    // to 6. The move to 5004 takes one from 5002 and 5001 and adds one to 5004, while the root
    // stays at 6 because both branches hang below it. Deleting 5002 takes its remaining contact 23
    // out of both ancestors.
    const std::vector<Step> steps = {
        {"fill", [] {}, 5, 3, 1, 1},
        {"insert under the nested department",
         [&] { enterprise.InsertItemEx(500, 5002, 90, L"新人", 2, {}, {}, 0, 0, 0, 5, kLMItemDefault, 2, nullptr); },
         6, 4, 2, 1},
        {"move it to research", [&] { enterprise.ChangeItemGroup(500, 5002, 5004, 90, 2); }, 6, 3, 1, 2},
        {"move to the same group changes nothing", [&] { enterprise.ChangeItemGroup(500, 5004, 5004, 90, 2); }, 6, 3,
         1, 2},
        {"delete it", [&] { enterprise.DeleteItemEx(500, 5004, 90, 2, 0); }, 5, 3, 1, 1},
        {"delete the nested department", [&] { enterprise.DeleteGroup(500, 0, 5002); }, 4, 2, -1, 1},
    };
    for (const Step& s : steps) {
        s.act();
        SCOPED_TRACE(s.what);
        EXPECT_EQ(Count(enterprise, 5000), s.root);
        EXPECT_EQ(Count(enterprise, 5001), s.sales);
        if (s.south >= 0)
            EXPECT_EQ(Count(enterprise, 5002), s.south);
        else
            EXPECT_FALSE(enterprise.FindGroupById(5002));
        EXPECT_EQ(Count(enterprise, 5004), s.research);
    }
}

TEST_F(TreeModel, RefusalsAndMissingOwners)
{
    const size_t before = enterprise.Registry().Size();
    // A group whose parent is missing inserts nothing; a contact without its group neither.
    EXPECT_FALSE(enterprise.InsertGroup(500, 7777, 7001, 0, L"孤儿组", 0, 1, 0, 0, kLMItemDefault, nullptr));
    EXPECT_FALSE(enterprise.InsertItemEx(500, 7001, 1, L"无组", 2, {}, {}, 0, 0, 0, 0, kLMItemDefault, 2, nullptr));
    EXPECT_EQ(enterprise.Registry().Size(), before);
    // Updating a group that is not there tells the user.
    EXPECT_FALSE(enterprise.UpdateGroupName(7001, L"新名"));
    // Asserted rather than expected, since the next lines index the first box and would read past
    // an empty list.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"没有找到组:新名，更新组失败！");
    EXPECT_EQ(boxes.shown[0].caption, L"修改联系人组名");
    // A second insert of a group id updates it.
    EXPECT_EQ(enterprise.InsertGroup(500, 5000, 5004, 0, L"研究院", 0, 1, 0, 3, kLMItemDefault, nullptr),
              enterprise.FindGroupById(5004));
    // Finding the group by its new name and no longer by the old one shows that the update renamed
    // the existing group instead of adding a second.
    EXPECT_EQ(enterprise.FindGroupByName(L"研究院")->order, 3);
    EXPECT_FALSE(enterprise.FindGroupByName(L"研发部"));
    // Selecting by ids ignores organisation -1 and contact 0.
    enterprise.SelTreeItemByLMOrgIdAndLMIdAndLMType(-1, 21, 2);
    enterprise.SelTreeItemByLMOrgIdAndLMIdAndLMType(500, 0, 2);
    EXPECT_EQ(enterprise.GetSelectedItem(), nullptr);
    enterprise.SelTreeItemByLMOrgIdAndLMIdAndLMType(500, 21, 2);
    EXPECT_EQ(enterprise.GetSelectedItem(), enterprise.FindItemById(500, 5001, 21)->hItem);
}

TEST_F(TreeModel, LazyLoadsAndThePhoneRule)
{
    LMTREEITEMDATA* zhang = personal.FindItemById(0, 1, 11);
    LMTREEITEMDATA* li = personal.FindItemById(0, 1, 12);
    // The fill hands over the contact objects but leaves the number lists empty until they are
    // asked for; phonesPending marks that state.
    EXPECT_TRUE(zhang->phones.empty());
    EXPECT_EQ(personal.GetItemPhoneList(zhang), 1);
    personal.GetItemEmailList(zhang);
    EXPECT_EQ(zhang->phonesPending, 0);
    ASSERT_EQ(zhang->phones.size(), 2u);
    EXPECT_EQ(zhang->hasPhone, 1);
    EXPECT_EQ(zhang->hasMobile, 1);
    // The scenario lists the mobile first and the landline second, and the load keeps that order.
    EXPECT_EQ(zhang->phones.front().bMobilePhone, 1);
    EXPECT_EQ(zhang->phones.back().bMobilePhone, 0);
    ASSERT_EQ(zhang->emails.size(), 1u);
    EXPECT_EQ(zhang->emails.front().strEmail, L"zs@example.com");
    // Loaded once: a second load reads nothing more.
    personal.GetItemPhoneList(zhang);
    EXPECT_EQ(zhang->phones.size(), 2u);

    // A contact whose only number has two characters has no phone after the load...
    EXPECT_EQ(personal.GetItemPhoneList(li), 0);
    // The short number is still stored as an entry, with bValidationPhone 0; it just does not
    // count as a phone.
    EXPECT_EQ(li->hasPhone, 0);
    EXPECT_EQ(li->phones.front().bValidationPhone, 0);
    // ...but an in-place update with that list marks it as having one.
    CLMPhoneList two{li->phones.front()};
    personal.UpdateItem(0, 1, 1, 12, L"李四", 1, two, {}, 0, 7, 0, 0, kLMItemDefault, 2, nullptr);
    EXPECT_EQ(li->hasPhone, 1);

    // An object that is not a contact keeps the record's lists.
    LMTREEITEMDATA* placeholder =
        personal.InsertItemEx(0, 3, 99, L"外人", 2, {}, {}, 0, 7, 0, 0, kLMItemDefault, 2, Books::Get().Org(0));
    // The personal organisation stands in for a contact here. The load answers 0 and leaves
    // phonesPending set, so the record still counts as not loaded.
    EXPECT_EQ(personal.GetItemPhoneList(placeholder), 0);
    EXPECT_EQ(placeholder->phonesPending, 1);
}

TEST_F(TreeModel, ResetWritesExpansionAndOrderBack)
{
    // Groups reordered by hand: the personal groups' new positions become their order.
    personal.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    const auto groups = Children(personal, nullptr);
    ASSERT_EQ(groups.front(), L"我的好友");
    HTREEITEM colleagues = personal.FindGroupById(3)->hItem;
    personal.Expand(colleagues, TVE_EXPAND);
    enterprise.Expand(enterprise.FindGroupById(5000)->hItem, TVE_EXPAND);
    // Positions count from 1 and must be taken before the reset, which empties the tree.
    std::map<std::wstring, int> expected;
    int position = 0;
    for (const std::wstring& name : groups)
        expected[name] = ++position;
    // An unknown name answers the number of groups, here 5, which is the same value as the last
    // position.
    EXPECT_EQ(personal.QueryGroupOrderByName(L"不存在"), int(groups.size()));

    personal.ResetTree();
    enterprise.ResetTree();
    EXPECT_EQ(personal.GetCount(), 0u);
    EXPECT_TRUE(personal.Registry().Empty());
    // The tree is empty by now, so order and expansion are read from the application's own
    // departments. Group 3 is the one that was expanded.
    for (LONG id : {1, 2, 3, 4, 5}) {
        CComPtr<IDepartment> d = Books::Get().Department(0, id);
        CComBSTR name;
        LONG order = 0;
        VARIANT_BOOL expand = VARIANT_FALSE;
        d->get_DepartmentName(&name);
        d->get_Order(&order);
        d->get_Expand(&expand);
        SCOPED_TRACE(name.str());
        EXPECT_EQ(order, expected[name.str()]);
        EXPECT_EQ(expand != VARIANT_FALSE, id == 3);
        // Expansion is put back for the next test, while the order values stay as the reset wrote
        // them.
        d->put_Expand(VARIANT_FALSE);
    }
    // The expansion of the root item 5000 is kept on the organisation object, not on a department.
    VARIANT_BOOL orgExpand = VARIANT_FALSE;
    Books::Get().Org(500)->get_Expand(&orgExpand);
    EXPECT_NE(orgExpand, VARIANT_FALSE);
    Books::Get().Org(500)->put_Expand(VARIANT_FALSE);
    // The records let their objects go; a reset of an empty tree does nothing more.
    personal.ResetTree();
    EXPECT_EQ(personal.GetCount(), 0u);
}

// --- sorting ---------------------------------------------------------------------------------

class TreeSort : public ::testing::Test {
protected:
    CTreeOwner owner;
    CPLMTree tree;
    MessageBoxes boxes;

    void SetUp() override { ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 280, 380), &owner, 1)); }
    std::vector<std::wstring> Children(HTREEITEM parent)
    {
        std::vector<std::wstring> out;
        for (HTREEITEM c = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c))
            out.push_back(tree.GetItemText(c).GetString());
        return out;
    }
};

TEST_F(TreeSort, PersonalOrder)
{
    struct Group {
        const wchar_t* name;
        INT order;
    };
    // Ids are 100 plus the number of groups already present, which keeps them unique. The orders
    // work against the fixed places: 陌生人 has the lowest and 我的好友 the highest.
    for (const Group& g : {Group{L"陌生人", 0}, Group{L"同事", 5}, Group{L"我的好友", 9}, Group{L"家人", 3}})
        tree.InsertGroup(0, -1, 100 + INT(Children(nullptr).size()), 0, g.name, 0, 7, 0, g.order, kLMItemDefault,
                         nullptr);
    const INT group = tree.FindGroupByName(L"同事")->groupId;
    for (const wchar_t* name : {L"_x", L"张三", L"Zx", L"bcd", L"1ab", L"Abc", L"Z", L"Yy", L"李四"})
        tree.InsertItemEx(0, group, 200 + INT(Children(tree.FindGroupById(group)->hItem).size()), name, 2, {}, {}, 0,
                          7, 0, 0, kLMItemDefault, 2, nullptr);
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    // 我的好友 comes first despite order 9 and 陌生人 last despite order 0; between them 家人 with 3
    // precedes 同事 with 5.
    EXPECT_EQ(Children(nullptr), (std::vector<std::wstring>{L"我的好友", L"家人", L"同事", L"陌生人"}));
    // Letter names (a lone "Z" is one) and wide names by their CP936 bytes (李 before 张 in
    // pinyin order), then every other name by bytes.
    EXPECT_EQ(Children(tree.FindGroupById(group)->hItem),
              (std::vector<std::wstring>{L"Abc", L"Yy", L"Z", L"bcd", L"李四", L"张三", L"1ab", L"Zx", L"_x"}));
}

TEST_F(TreeSort, EnterpriseOrder)
{
    tree.InsertGroup(500, -1, 1, 0, L"公司", 0, 1, 0, 0, kLMItemDefault, nullptr);
    struct Dept {
        INT id;
        const wchar_t* name;
        INT order;
    };
    for (const Dept& d : {Dept{2, L"未分配部门", 0}, Dept{3, L"销售部", 2}, Dept{4, L"Beta", 1}, Dept{5, L"Alpha", 1}})
        tree.InsertGroup(500, 1, d.id, 0, d.name, 0, 1, 0, d.order, kLMItemDefault, nullptr);
    struct Member {
        INT id;
        const wchar_t* name;
        INT order;
        BYTE confirmed;
    };
    for (const Member& m : {Member{10, L"待定", 0, 0}, Member{11, L"乙", 2, 1}, Member{12, L"b", 1, 1},
                            Member{13, L"a", 1, 1}})
        tree.InsertItemEx(500, 1, m.id, m.name, 2, {}, {}, 0, 0, 0, m.order, kLMItemDefault, 2, nullptr, m.confirmed);
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    // Members come before departments. Among confirmed members the order value decides and the
    // name breaks ties, so a and b (both 1) precede 乙 (2); the unconfirmed 待定 follows them despite
    // order 0. Departments sort the same way, with 未分配部门 held at the end despite its 0.
    EXPECT_EQ(Children(tree.FindGroupById(1)->hItem),
              (std::vector<std::wstring>{L"a", L"b", L"乙", L"待定", L"Alpha", L"Beta", L"销售部", L"未分配部门"}));
}

TEST_F(TreeSort, TheComparisonItself)
{
    // Bare records without tree items are enough, because the comparison is called directly. Kind
    // 1 marks both as groups.
    LMTREEITEMDATA a, b;
    a.kind = b.kind = 1;
    a.groupName = L"陌生人";
    b.groupName = L"我的好友";
    const auto self = reinterpret_cast<LPARAM>(&tree);
    // Null arguments and an unknown mode compare equal.
    EXPECT_EQ(CLMTreeBase::ItemSortCompareProc(0, reinterpret_cast<LPARAM>(&b), self), 0);
    // The tree is empty, so MakeSort moves nothing here; it serves to set the mode that the
    // comparison reads through the tree passed as its third argument.
    tree.MakeSort(TVI_ROOT, ELMTreeSortMode(7));
    EXPECT_EQ(CLMTreeBase::ItemSortCompareProc(reinterpret_cast<LPARAM>(&a), reinterpret_cast<LPARAM>(&b), self), 0);
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    // Checked in both directions, since a sort callback must change sign when its arguments are
    // swapped.
    EXPECT_GT(CLMTreeBase::ItemSortCompareProc(reinterpret_cast<LPARAM>(&a), reinterpret_cast<LPARAM>(&b), self), 0);
    EXPECT_LT(CLMTreeBase::ItemSortCompareProc(reinterpret_cast<LPARAM>(&b), reinterpret_cast<LPARAM>(&a), self), 0);
}

} // namespace
