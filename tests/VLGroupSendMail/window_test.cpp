// The group-mail window: recipient marks in both trees and both lists, common groups, the
// trees' order, the layout, the searches and drops between the lists.
#include "window_fixture.h"

#include "win/codepage.h"

namespace {

using namespace gsmtest;

class Marks : public WindowTest {};

TEST_F(Marks, OneRowPerContactCountedOverEverySelection)
{
    StoreGroup(L"{11111111-1111-4111-8111-111111111111}", L"G", {{a, 1}});
    Open();
    EXPECT_EQ(dlg->ToLabelText(), L"收件人[0]");
    EXPECT_EQ(dlg->CcLabelText(), L"抄送[0]");
    CGMPMTree& contacts = dlg->ContactTree();
    CGMPMTree& groups = dlg->GroupTree();
    const HTREEITEM inTree = Contact(L"A");
    const HTREEITEM inGroup = Member(L"G", L"A");
    ASSERT_TRUE(inTree && inGroup);

    contacts.ClickItem(inTree, kColTo, 1, 1);
    EXPECT_EQ(Rows(dlg->ToList()), std::vector<std::wstring> {L"A(a@x.com)"});
    groups.ClickItem(inGroup, kColTo, 1, 1);
    ASSERT_EQ(dlg->ToList().GetCount(), 1);
    EXPECT_EQ(Uses(dlg->ToList(), 0), 2);
    kit::PumpMessages(20);
    EXPECT_EQ(dlg->ToLabelText(), L"收件人[1]");

    groups.ClickItem(inGroup, kColTo, 0, 1);  // counted down: the tree still holds it
    ASSERT_EQ(dlg->ToList().GetCount(), 1);
    EXPECT_EQ(Record(contacts, inTree)->checkBox[kColTo].checked, 1);
    groups.ClickItem(inGroup, kColTo, 1, 1);
    contacts.ClickItem(inTree, kColTo, 0, 1);  // the contacts tree removes it at once
    EXPECT_EQ(dlg->ToList().GetCount(), 0);
    EXPECT_EQ(Record(groups, inGroup)->checkBox[kColTo].checked, 0);
    kit::PumpMessages(20);
    EXPECT_EQ(dlg->ToLabelText(), L"收件人[0]");
}

TEST_F(Marks, AGroupsCcMarkShowsInTheContactsTreeAndARemovedRowClearsBothTrees)
{
    StoreGroup(L"{22222222-2222-4222-8222-222222222222}", L"G", {{c, 2}});
    Open();
    dlg->GroupTree().ClickItem(Member(L"G", L"C"), kColCc, 1, 1);
    EXPECT_EQ(Rows(dlg->CcList()), std::vector<std::wstring> {L"C(c@x.com)"});
    EXPECT_EQ(Record(dlg->ContactTree(), Contact(L"C"))->checkBox[kColCc].checked, 1);

    dlg->CcList().DeleteItemEx(0, 1);  // the row's delete button
    EXPECT_EQ(dlg->CcList().GetCount(), 0);
    EXPECT_EQ(Record(dlg->ContactTree(), Contact(L"C"))->checkBox[kColCc].checked, 0);
    EXPECT_EQ(Record(dlg->GroupTree(), Member(L"G", L"C"))->checkBox[kColCc].checked, 0);
}

TEST_F(Marks, AnOrganisationAddsItsContactsWithMailboxes)
{
    Open();
    CGMPMTree& contacts = dlg->ContactTree();
    EXPECT_EQ(Record(contacts, Contact(L"N"))->checkBox[kColTo].state, 3);
    EXPECT_EQ(Record(contacts, Contact(L"空部门"))->checkBox[kColTo].state, 3);
    contacts.ClickItem(Contact(L"公司"), kColTo, 1, 1);
    EXPECT_EQ(Rows(dlg->ToList()), (std::vector<std::wstring> {L"A(a@x.com)", L"B(b@x.com)", L"C(c@x.com)"}));
    EXPECT_EQ(Record(contacts, Contact(L"N"))->checkBox[kColTo].checked, 0);
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GSM_CLEAR_TO, BN_CLICKED), 0);
    EXPECT_EQ(dlg->ToList().GetCount(), 0);
    EXPECT_EQ(Record(contacts, Contact(L"A"))->checkBox[kColTo].checked, 0);
}

TEST_F(Marks, PreSelectionByDepartmentOrByContactList)
{
    Open(static_cast<IDispatch*>(static_cast<IDepartment*>(dev)));
    EXPECT_EQ(dlg->ToList().GetCount(), 3);
    kit::PumpMessages(20);
    EXPECT_EQ(dlg->ToLabelText(), L"收件人[3]");
    Close();

    FakeContact* stranger = Make<FakeContact>();  // in no tree
    stranger->name = L"S";
    stranger->mailBox = L"s@x.com";
    auto* list = new CPtrList();
    for (FakeContact* x : {a, stranger, c}) {
        x->AddRef();
        list->AddTail(static_cast<IContact*>(x));
    }
    Open(nullptr, list);
    EXPECT_EQ(Rows(dlg->ToList()), (std::vector<std::wstring> {L"A(a@x.com)", L"C(c@x.com)"}));
    Close();
    // The window released every contact of the list with itself.
    EXPECT_EQ(stranger->Release(), 0u);
}

// ---- Common groups ---------------------------------------------------------------------------------

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal digits.
bool IsBracedGuid(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        const wchar_t c = text[i];
        if (dash ? c != L'-' : !((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')))
            return false;
    }
    return true;
}

class Groups : public WindowTest {
protected:
    void Pick(FakeContact* who, int column) { dlg->ContactTree().ClickItem(Contact(*who->name), column, 1, 1); }
    void SaveAs(const std::wstring& name)
    {
        dlg->GroupNameEdit().SetWindowTextW(name.c_str());
        dlg->OnSave();
    }
    static DWORD Relation(const StoredGroup& g, LONG id)
    {
        for (const StoredEntry& e : g.entries)
            if (e.contactId == id)
                return e.state;
        return 0;
    }
};

TEST_F(Groups, SavingStoresEachContactOnceWithItsRelation)
{
    Open();
    Pick(a, kColTo);
    Pick(b, kColTo);
    Pick(c, kColCc);
    SaveAs(L"G");
    const StoredGroup* g = service->Group(L"G");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->entries.size(), 3u);
    EXPECT_EQ(Relation(*g, 101), 1u);
    EXPECT_EQ(Relation(*g, 102), 1u);
    EXPECT_EQ(Relation(*g, 103), 2u);
    EXPECT_TRUE(IsBracedGuid(g->id));
    for (const StoredEntry& e : g->entries) {
        EXPECT_TRUE(IsBracedGuid(e.id));
        EXPECT_EQ(e.groupId, g->id);
    }
    // The lists now hold the group as saved, and the tree shows it under the root.
    EXPECT_EQ(Rows(dlg->ToList()), (std::vector<std::wstring> {L"A(a@x.com)", L"B(b@x.com)"}));
    EXPECT_EQ(Rows(dlg->CcList()), std::vector<std::wstring> {L"C(c@x.com)"});
    ASSERT_TRUE(Member(L"G", L"B"));
    EXPECT_EQ(Record(dlg->GroupTree(), Find(dlg->GroupTree(), dlg->GroupTree().GetRootItem(), L"G"))
                  ->checkBox[kColDefault].checked,
              1);

    // A second group of that name is refused and stores nothing.
    SaveAs(L"G");
    EXPECT_EQ(boxes.back(), L"G分组已存在，请重新命名。");
    EXPECT_EQ(service->groups.size(), 1u);
}

TEST_F(Groups, AContactInBothListsIsStoredOnce)
{
    for (int saveCcAsTo : {0, 1}) {
        SCOPED_TRACE(saveCcAsTo);
        service->groups.clear();
        Open();
        if (saveCcAsTo)
            dlg->SendMessage(WM_HINTWND_NOTIFY, 0, 0);  // the relation box cleared
        Pick(a, kColTo);
        Pick(a, kColCc);
        Pick(c, kColCc);
        SaveAs(L"Both");
        const StoredGroup* g = service->Group(L"Both");
        ASSERT_TRUE(g);
        EXPECT_EQ(g->entries.size(), 2u);
        EXPECT_EQ(Relation(*g, 101), saveCcAsTo ? 1u : 3u);
        EXPECT_EQ(Relation(*g, 103), saveCcAsTo ? 1u : 2u);
        if (saveCcAsTo) {
            EXPECT_EQ(Rows(dlg->ToList()), (std::vector<std::wstring> {L"A(a@x.com)", L"C(c@x.com)"}));
        }
        Close();
    }
}

TEST_F(Groups, EditingKeepsTheGroupsIdAndRenewsItsEntries)
{
    StoreGroup(L"{33333333-3333-4333-8333-333333333333}", L"G", {{a, 1}, {b, 1}, {c, 2}});
    const std::vector<std::wstring> oldIds = {L"{E1}", L"{E2}", L"{E3}"};
    Open();
    CGMPMTree& groups = dlg->GroupTree();
    dlg->SetCurrentGroup(Record(groups, Find(groups, groups.GetRootItem(), L"G")));
    dlg->OnEditGroup();
    EXPECT_EQ(dlg->EditMode(), 1);
    EXPECT_EQ(dlg->ToList().GetCount(), 2);
    ASSERT_EQ(dlg->CcList().GetCount(), 1);
    dlg->ToList().DeleteItemEx(dlg->ToList().FindItem(static_cast<IContact*>(b)), 1);
    dlg->OnSave();
    ASSERT_EQ(service->groups.size(), 1u);
    const StoredGroup& g = service->groups[0];
    EXPECT_EQ(g.id, L"{33333333-3333-4333-8333-333333333333}");
    EXPECT_EQ(g.name, L"G");
    ASSERT_EQ(g.entries.size(), 2u);
    for (const StoredEntry& e : g.entries)
        EXPECT_EQ(std::find(oldIds.begin(), oldIds.end(), e.id), oldIds.end());
    EXPECT_EQ(dlg->EditMode(), 0);
    EXPECT_FALSE(Member(L"G", L"B"));
}

TEST_F(Groups, DeletingAGroupTakesItsRowsUnlessTheTreeHoldsThem)
{
    StoreGroup(L"{44444444-4444-4444-8444-444444444444}", L"G", {{a, 1}, {b, 1}});
    Open();
    CGMPMTree& groups = dlg->GroupTree();
    const HTREEITEM g = Find(groups, groups.GetRootItem(), L"G");
    groups.ClickItem(g, kColDefault, 1, 1);
    dlg->ContactTree().ClickItem(Contact(L"A"), kColTo, 1, 1);
    ASSERT_EQ(dlg->ToList().GetCount(), 2);
    dlg->SetCurrentGroup(Record(groups, g));
    dlg->OnDeleteGroup();
    EXPECT_TRUE(service->groups.empty());
    EXPECT_FALSE(Find(groups, groups.GetRootItem(), L"G"));
    EXPECT_EQ(Rows(dlg->ToList()), std::vector<std::wstring> {L"A(a@x.com)"});
}

TEST_F(Groups, AnEmptyNameIsRefused)
{
    Open();
    SaveAs(L"  ");
    EXPECT_EQ(boxes.back(), L"请输入分组名称保存为常用分组。");
    EXPECT_TRUE(service->groups.empty());
}

// ---- Order of the trees ------------------------------------------------------------------------------

tagGMTreeItemPMData Rec(const wchar_t* name, int kind, int order = 0, int status = 1)
{
    tagGMTreeItemPMData r;
    r.kind = kind;
    r.sortOrder = order;
    wcsncpy(r.name, name, 63);
    if (kind == 1) {
        static std::vector<std::unique_ptr<GSMMemberData>> keep;
        keep.push_back(std::make_unique<GSMMemberData>());
        keep.back()->status = status;
        r.memberData = keep.back().get();
    }
    return r;
}

TEST(TreeOrder, ContactComparator)
{
    struct Case {
        tagGMTreeItemPMData a, b;
        int expected;
    };
    const std::vector<Case> cases = {
        {Rec(L"我的好友", 0, 9), Rec(L"甲", 0, 0), -1},
        {Rec(L"甲", 0, 0), Rec(L"我的好友", 0, 9), 1},
        {Rec(L"陌生人", 0, 0), Rec(L"乙", 0, 5), 1},
        {Rec(L"未分配部门", 0, 0), Rec(L"乙", 0, 5), 1},
        {Rec(L"个人", 0, 0), Rec(L"陌生人", 0, 0), 1},
        {Rec(L"个人", 0, 0), Rec(L"张三", 1, 0), 1},
        {Rec(L"张三", 1, 0), Rec(L"研发部", 0, 0), -1},
        {Rec(L"张三", 1, 0, 0), Rec(L"李四", 1, 5, 1), 1},  // status 0 goes below
        {Rec(L"甲", 1, 1), Rec(L"乙", 1, 2), -1},
        // Equal order: GBK bytes, 李 (C0EE) before 张 (D5C5), and ASCII before Chinese.
        {Rec(L"李四", 1, 0), Rec(L"张三", 1, 0), -1},
        {Rec(L"阿", 1, 0), Rec(L"A", 1, 0), 1},
        {Rec(L"同名", 1, 0), Rec(L"同名", 1, 0), 0},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(CompareContactRecords(&cases[i].a, &cases[i].b), cases[i].expected) << "case " << i;
}

TEST(TreeOrder, CommonGroupComparator)
{
    const tagGMTreeItemPMData root = Rec(L"常用分组", 0), group = Rec(L"A", 0), named = Rec(L"组", 0);
    const tagGMTreeItemPMData li = Rec(L"李四", 1), zhang = Rec(L"张三", 1);
    EXPECT_EQ(CompareGroupRecords(&root, &group), -1);
    EXPECT_EQ(CompareGroupRecords(&group, &root), 1);
    EXPECT_EQ(CompareGroupRecords(&named, &zhang), 1);
    EXPECT_EQ(CompareGroupRecords(&li, &zhang), -1);
}

TEST_F(WindowTest, GroupsOfAParentComeInOrder)
{
    service->AddDep(org->deps, L"陌生人", 12, 0);
    service->AddDep(org->deps, L"我的好友", 13, 9);
    service->AddDep(org->deps, L"未分配部门", 14, 0);
    service->AddDep(org->deps, L"个人", 15, 0);
    Open();
    CGMPMTree& t = dlg->ContactTree();
    std::vector<std::wstring> names;
    for (HTREEITEM h = t.GetChildItem(Contact(L"公司")); h; h = t.GetNextSiblingItem(h))
        names.push_back(t.GetRecord(h)->name);
    EXPECT_EQ(names, (std::vector<std::wstring> {L"我的好友", L"研发部", L"空部门", L"未分配部门", L"陌生人", L"个人"}));
}

// ---- Layout ------------------------------------------------------------------------------------------------

TEST(Layout, ListsShareTheRightHalf)
{
    for (auto [w, h] : {std::pair {609, 482}, std::pair {800, 600}, std::pair {625, 521}}) {
        const GSMLayout open = ComputeGSMLayout(w, h, false, false);
        const GSMLayout closed = ComputeGSMLayout(w, h, true, true);
        EXPECT_EQ(open.toList.Height(), (h - 60) / 2);
        EXPECT_EQ(open.toList.Width(), w / 2);
        EXPECT_EQ(open.toList.left, w - w / 2);
        EXPECT_EQ(closed.ccList.Height(), open.ccList.Height() + 38);
        EXPECT_FALSE(open.groupCancelShown);
        EXPECT_TRUE(closed.groupCancelShown);
        EXPECT_EQ(closed.save.left, w - 150);
        EXPECT_EQ(open.save.left, w - 75);
        EXPECT_EQ(open.groupName.right, open.save.left - 1);
    }
}

TEST_F(WindowTest, ClosingTheHintGivesItsPlaceToTheCcList)
{
    Open();
    CRect client, to, cc;
    dlg->GetClientRect(&client);
    dlg->ToList().GetWindowRect(&to);
    dlg->CcList().GetWindowRect(&cc);
    EXPECT_EQ(to.Height(), (client.Height() - 60) / 2);
    const int before = cc.Height();
    dlg->Hint().SendMessage(WM_COMMAND, MAKEWPARAM(IDC_HINT_CLOSE, BN_CLICKED), 0);
    kit::PumpMessages(50);
    EXPECT_TRUE(dlg->HintClosed());
    dlg->CcList().GetWindowRect(&cc);
    EXPECT_EQ(cc.Height(), before + 38);
}

// ---- Searches -------------------------------------------------------------------------------------------

TEST_F(WindowTest, AChosenDepartmentPutsItsContactsInTheToList)
{
    Open();
    dlg->SendMessage(WM_FINDPANEL_SEARCH, reinterpret_cast<WPARAM>(L"研发"), IDC_GSM_FIND_CONTACTS);
    CDisplyGroupMailFindListBox& list = dlg->ContactPanel().DropDown().List();
    ASSERT_EQ(list.GetCount(), 1);
    list.EnterKeySendMsg();
    EXPECT_EQ(dlg->ToList().GetCount(), 3);
}

TEST_F(WindowTest, SearchRowsOfDepartmentsContactsAndGroups)
{
    StoreGroup(L"{66666666-6666-4666-8666-666666666666}", L"研发组", {{a, 1}});
    b->sex = 1;
    Open();
    struct Case {
        const wchar_t* text;
        UINT panel;
        std::wstring shown, second, owner;
        int head;
        bool object;
        int boxState;  // 3 for a contact without a mailbox
    };
    const Case cases[] = {
        {L"研发", IDC_GSM_FIND_CONTACTS, L"研发部", L"研发部", L"", 0, true, 0},
        {L"B", IDC_GSM_FIND_CONTACTS, L"B", L"B", L"", 2, true, 0},
        {L"N", IDC_GSM_FIND_CONTACTS, L"N", L"N", L"", 1, true, 3},
        {L"研发", IDC_GSM_FIND_GROUPS, L"研发组", L"", L"{66666666-6666-4666-8666-666666666666}", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel) + " " + vl::WideToUtf8(c.text));
        dlg->SendMessage(WM_FINDPANEL_SEARCH, reinterpret_cast<WPARAM>(c.text), c.panel);
        CDisplyGroupMailFindListBox& list =
            (c.panel == IDC_GSM_FIND_CONTACTS ? dlg->ContactPanel() : dlg->GroupPanel()).DropDown().List();
        ASSERT_EQ(list.GetCount(), 1);
        auto* row = dynamic_cast<tagGroupMailFindLBItemDetailData*>(list.GetItemData(0));
        ASSERT_TRUE(row);
        EXPECT_EQ(std::wstring(LPCWSTR(row->text)), c.shown);
        EXPECT_EQ(std::wstring(LPCWSTR(row->text2)), c.second);
        EXPECT_EQ(std::wstring(LPCWSTR(row->ownerText)), c.owner);
        EXPECT_EQ(row->headShown, 0);
        EXPECT_EQ(row->headIndex, c.head);
        EXPECT_EQ(row->object != nullptr, c.object);
        for (const tagGMCheckBox& box : row->box) {
            EXPECT_EQ(box.shown, 0);
            EXPECT_EQ(box.state, c.boxState);
        }
    }
}

// ---- Drops between the lists ------------------------------------------------------------------------------

TEST_F(WindowTest, ADroppedRowMovesWithItsCount)
{
    StoreGroup(L"{55555555-5555-4555-8555-555555555555}", L"G", {{a, 1}});
    Open();
    dlg->ContactTree().ClickItem(Contact(L"A"), kColTo, 1, 1);
    dlg->GroupTree().ClickItem(Member(L"G", L"A"), kColTo, 1, 1);
    dlg->ContactTree().ClickItem(Contact(L"B"), kColCc, 1, 1);
    ASSERT_EQ(Uses(dlg->ToList(), 0), 2);
    DragDropContext context;
    context.appValue = reinterpret_cast<DWORD_PTR>(dlg->ToList().GetItemData(0));
    CRect row;
    dlg->CcList().GetItemRect(0, &row);
    context.point = row.CenterPoint();
    dlg->SendMessage(WM_DD_DRAGDROP, IDC_GSM_CC_LIST, reinterpret_cast<LPARAM>(&context));
    EXPECT_EQ(dlg->ToList().GetCount(), 0);
    EXPECT_EQ(Rows(dlg->CcList()), (std::vector<std::wstring> {L"B(b@x.com)", L"A(a@x.com)"}));
    EXPECT_EQ(Uses(dlg->CcList(), 1), 2);
    EXPECT_EQ(Record(dlg->ContactTree(), Contact(L"A"))->checkBox[kColCc].checked, 1);
    EXPECT_EQ(Record(dlg->ContactTree(), Contact(L"A"))->checkBox[kColTo].checked, 0);
    // The moved row can still be counted away.
    dlg->CcList().DeleteItemEx(1, 0);
    dlg->CcList().DeleteItemEx(1, 0);
    EXPECT_EQ(dlg->CcList().GetCount(), 1);
}

} // namespace
