// The contact trees on screen and under the pointer: row painting with the test skin, the
// hover notices in order, the menus and what their commands send, group mail, the in-place
// group edit, group deletion and dragging groups.
#include "lmtree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace lmtreetest;

// The main window, a panel inside it, and (for the enterprise tree) one more level: the trees
// look at the window they belong to, to know whether it is in front.
struct Host {
    CTreeOwner main;
    CWnd panel;
    CWnd inner;
    explicit Host(bool enterpriseDepth)
    {
        panel.CreateEx(0, AfxRegisterWndClass(0), L"panel", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 400), &main, 10);
        if (enterpriseDepth)
            inner.CreateEx(0, AfxRegisterWndClass(0), L"inner", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 400), &panel,
                           11);
        ::SetForegroundWindow(main.GetSafeHwnd());
    }
    CWnd* Parent() { return inner.GetSafeHwnd() ? &inner : &panel; }
};

template <class Tree, bool Enterprise>
class TreeView : public ::testing::Test {
protected:
    Host host{Enterprise};
    Tree tree;
    std::unique_ptr<tagLMTreeControlResource> skin = TreeSkin();
    MessageBoxes boxes;

    void SetUp() override
    {
        ASSERT_TRUE(Books::Get().Ready()) << "the double's synchronisation did not finish";
        ASSERT_TRUE(tree.Create(kTreeStyle, CRect(0, 0, 280, 380), host.Parent(), 1));
        vxtest::FakeSkin::Install(tree, eSRT_LMTree, skin.get());
        tree.SetNotifyWnd(host.main.GetSafeHwnd());
        CMenuBase::s_m_bMenuEnable = 0;
    }
    void TearDown() override
    {
        tree.DestroyWindow();
        CMenuBase::s_m_bMenuEnable = 0;
        Books::Get().CollapseAll();
        CPhoneHelper::Reset();
    }
    CRect Row(HTREEITEM item)
    {
        CRect r;
        tree.GetItemRect(item, &r, FALSE);
        return r;
    }
    CRect Label(HTREEITEM item)
    {
        CRect r;
        tree.GetItemRect(item, &r, TRUE);
        return r;
    }
    COLORREF Pixel(int x, int y) { return kit::SurfacePixel(tree.GetSafeHwnd(), x, y); }
    void Move(CPoint p)
    {
        kit::MouseMove(tree.GetSafeHwnd(), p.x, p.y);
        kit::PumpMessages(30);
    }
    void RightClick(HTREEITEM item)
    {
        const CRect r = Row(item);
        tree.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(r.left + 40, r.CenterPoint().y));
    }
    // A chosen item: its menu closes first, then the command arrives.
    void Command(UINT id)
    {
        if (CMenuEx* menu = tree.GetPopupMenu(); menu && menu->GetSafeHwnd()) {
            menu->DestroyWindow();
            kit::PumpMessages(10);
        }
        tree.SendMessage(WM_COMMAND, id, 0);
        kit::PumpMessages(10);
    }
    std::vector<std::wstring> Menu() { return MenuTexts(tree.GetPopupMenu()); }
    bool Has(const std::wstring& text)
    {
        const auto m = Menu();
        return std::find(m.begin(), m.end(), text) != m.end();
    }
};

using PersonalView = TreeView<CPLMTree, false>;
using EnterpriseView = TreeView<CELMTree, true>;

// --- painting ----------------------------------------------------------------------------------

TEST_F(PersonalView, HoveredAndSelectedContactRows)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    LMTREEITEMDATA* friends = tree.FindGroupById(1);
    tree.Expand(friends->hItem, TVE_EXPAND);
    LMTREEITEMDATA* zhang = tree.FindItemById(0, 1, 11);
    LMTREEITEMDATA* li = tree.FindItemById(0, 1, 12);
    const CRect r = Row(zhang->hItem);
    const int mid = r.CenterPoint().y;

    kit::PumpMessages(30);
    // Hovered: both buttons, the message button 25 pixels left of the dial button; the
    // frame's outer line on the right (no scroll bar: 3 pixels in) and the gradient's top.
    Move(CPoint(Label(zhang->hItem).left + 4, mid));
    EXPECT_EQ(zhang->dialRect, CRect(CPoint(r.right - 35, r.top + (r.Height() - 16) / 2), CSize(16, 16)));
    EXPECT_EQ(Pixel(r.right - 35 + 8, mid), kDialColour);
    EXPECT_EQ(Pixel(r.right - 60 + 8, mid), kMessageColour);
    EXPECT_EQ(Pixel(r.right - 4, mid), RGB(204, 239, 254));
    EXPECT_EQ(Pixel(r.right - 80, r.top + 3), RGB(204, 239, 254));

    // A contact whose only number has two characters gets no button.
    const CRect lr = Row(li->hItem);
    Move(CPoint(Label(li->hItem).left + 4, lr.CenterPoint().y));
    EXPECT_EQ(li->hasPhone, 0);
    EXPECT_NE(Pixel(lr.right - 35 + 8, lr.CenterPoint().y), kDialColour);
    EXPECT_EQ(Pixel(lr.right - 4, lr.CenterPoint().y), RGB(204, 239, 254));

    // Selected: the selected frame and the buttons, with the pointer elsewhere.
    tree.SelectItem(zhang->hItem);
    Move(CPoint(5, 370));
    EXPECT_EQ(Pixel(r.right - 4, mid), RGB(154, 223, 254));
    EXPECT_EQ(Pixel(r.right - 35 + 8, mid), kDialColour);
    // The head picture is the contact's sex cell.
    EXPECT_EQ(Pixel(zhang->headRect.left + 2, zhang->headRect.top + 2), kHeadColours[0]);
}

TEST_F(PersonalView, NoHoverLookWhileTheMainWindowIsBehind)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    LMTREEITEMDATA* friends = tree.FindGroupById(1);
    tree.Expand(friends->hItem, TVE_EXPAND);
    LMTREEITEMDATA* zhang = tree.FindItemById(0, 1, 11);
    const CRect r = Row(zhang->hItem);
    CTreeOwner other(50, 50);
    ::SetForegroundWindow(other.GetSafeHwnd());
    Move(CPoint(Label(zhang->hItem).left + 4, r.CenterPoint().y));
    EXPECT_EQ(tree.GetHoverDrawFlag(), 0);
    EXPECT_EQ(Pixel(r.right - 4, r.CenterPoint().y), kBackground);
    // The main window comes back: one repaint brings the look back.
    ::SetForegroundWindow(host.main.GetSafeHwnd());
    EXPECT_TRUE(kit::PumpUntil([&] { return tree.GetHoverDrawFlag() == 1; }, 2000));
    kit::PumpMessages(30);
    EXPECT_EQ(Pixel(r.right - 4, r.CenterPoint().y), RGB(204, 239, 254));
}

TEST_F(EnterpriseView, UnconfirmedMarkStaysInsideALongRow)
{
    lmtreefill::FillOrganisation(tree, Books::Get().Org(500));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    tree.Expand(tree.FindGroupById(5000)->hItem, TVE_EXPAND);
    tree.Expand(tree.FindGroupById(5001)->hItem, TVE_EXPAND);
    LMTREEITEMDATA* qian = tree.FindItemById(500, 5001, 22);
    tree.UpdateItem(500, 5001, 5001, 22, L"钱七钱七钱七钱七钱七钱七钱七钱七钱七钱七钱七钱七", 2, {}, {}, 0, 0, 0, 1,
                    kLMItemDefault, 2, nullptr);
    ASSERT_EQ(qian->confirmed, 0);
    kit::PumpMessages(30);
    const CRect r = Row(qian->hItem);
    int rightmostGrey = -1;
    for (int x = r.left; x < r.right; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            if (Pixel(x, y) == RGB(150, 150, 150))
                rightmostGrey = std::max(rightmostGrey, x);
    EXPECT_GT(rightmostGrey, r.right / 2);
    EXPECT_LT(rightmostGrey, r.right);
}

TEST_F(EnterpriseView, WithoutSkinRecordWhiteAndARedBorder)
{
    tree.InstallSkinResource(eSRT_LMTree, nullptr, nullptr);
    lmtreefill::FillOrganisation(tree, Books::Get().Org(600));
    tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    kit::PumpMessages(30);
    EXPECT_EQ(Pixel(100, 300), RGB(255, 255, 255));
    EXPECT_EQ(vxtest::WindowPixel(tree.GetSafeHwnd(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(vxtest::WindowPixel(tree.GetSafeHwnd(), 279, 200), RGB(255, 0, 0));
    // With the record: its background and frame.
    vxtest::FakeSkin::Install(tree, eSRT_LMTree, skin.get());
    tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    kit::PumpMessages(30);
    EXPECT_EQ(Pixel(100, 300), kBackground);
    EXPECT_EQ(vxtest::WindowPixel(tree.GetSafeHwnd(), 0, 0), kFrame);
}

// --- hover notices ---------------------------------------------------------------------------

TEST_F(PersonalView, HoverNoticesInOrder)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.Expand(tree.FindGroupById(1)->hItem, TVE_EXPAND);
    LMTREEITEMDATA* zhang = tree.FindItemById(0, 1, 11);
    const CRect r = Row(zhang->hItem);
    kit::PumpMessages(30);
    host.main.Clear();
    Move(CPoint(Label(zhang->hItem).left + 4, r.CenterPoint().y));
    Move(CPoint(r.right - 10, r.CenterPoint().y));
    Move(Row(tree.FindGroupById(1)->hItem).CenterPoint());
    kit::MouseLeave(tree.GetSafeHwnd());
    tree.SendMessage(WM_MOUSELEAVE);
    kit::PumpMessages(20);
    const auto hovers = host.main.Of(eLMTree_Hover);
    ASSERT_GE(hovers.size(), 4u);
    std::vector<WORD> kinds;
    for (const Notice& n : hovers)
        if (kinds.empty() || kinds.back() != n.high)
            kinds.push_back(n.high);
    EXPECT_EQ(kinds, (std::vector<WORD>{kLMHoverContact, kLMHoverOff, kLMHoverGroup, kLMHoverOff}));
    for (const Notice& n : hovers) {
        EXPECT_EQ(n.lParam, reinterpret_cast<LPARAM>(CLMTreeBase::GetHoverInfo()));
    }
    // The contact's notice carries its ids and the row's corner on the screen.
    const Notice& first = hovers.front();
    EXPECT_EQ(first.hover.orgId, 0);
    EXPECT_EQ(first.hover.groupId, 1);
    EXPECT_EQ(first.hover.contactId, 11);
    CPoint corner = r.TopLeft();
    tree.ClientToScreen(&corner);
    EXPECT_EQ(CPoint(first.hover.x, first.hover.y), corner);
    EXPECT_EQ(hovers.back().hover.contactType, 3);
    // Over a button the tip says what it does, and the cursor is the library's.
    Move(zhang->dialRect.CenterPoint());
    EXPECT_TRUE(tree.IsOverButton());
}

// --- menus and commands ----------------------------------------------------------------------

TEST_F(PersonalView, GroupMenusFollowPermissionsAndImport)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.EnableDealWithLMOPeration(1);
    tree.EnableDealWithLMGroupOPeration(1);
    CComObject<FakeImExport>* io = nullptr;
    CComObject<FakeImExport>::CreateInstance(&io);
    CComPtr<IDispatch> ioRef(static_cast<IDispatch*>(io));
    tree.SetImExortLinkmanObjec(ioRef);
    tree.SetImExortLinkmanObjec(nullptr);  // keeps the object

    struct Case {
        const char* what;
        INT group;
        emContactIOState state;
        std::vector<std::wstring> items;
    };
    const std::vector<Case> cases = {
        {"unshared group, nothing running", 3, eContactIOState_Stop,
         {L"添加联系人", L"添加分组", L"重命名", L"删除分组", L"-", L"多方通话", L"多人短信", L"群发邮件"}},
        {"import running", 3, eContactIOState_Running,
         {L"添加联系人", L"添加分组", L"重命名 x", L"删除分组 x", L"-", L"多方通话", L"多人短信", L"群发邮件"}},
        {"shared group", 4, eContactIOState_Stop,
         {L"添加联系人 x", L"添加分组", L"重命名 x", L"删除分组 x", L"-", L"多方通话", L"多人短信", L"群发邮件"}},
        {"strangers (public flag 4)", 2, eContactIOState_Stop, {L"删除分组", L"群发邮件"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        io->state = c.state;
        RightClick(tree.FindGroupById(c.group)->hItem);
        EXPECT_EQ(Menu(), c.items);
    }
    // A delete requested once is not offered again until the owner removes the group.
    RightClick(tree.FindGroupById(3)->hItem);
    io->state = eContactIOState_Stop;
    Command(ID_LMTREE_DELGROUP);
    RightClick(tree.FindGroupById(3)->hItem);
    EXPECT_TRUE(Has(L"删除分组 x"));
}

TEST_F(PersonalView, ASingleUnsharedGroupOffersNoDeleteAndNoMove)
{
    CComPtr<IDepartment> shared = Books::Get().Department(0, 4), colleagues = Books::Get().Department(0, 3);
    tree.InsertGroup(0, -1, 3, 0, L"同事", 0, 7, 0, 1, kLMItemDefault, colleagues);
    tree.InsertGroup(0, -1, 4, 0, L"共享组", 0, 1, 0, 2, kLMItemDefault, shared);
    tree.InsertItemEx(0, 3, 13, L"Abc", 2, {}, {}, 0, 7, 0, 0, kLMItemDefault, 2, Books::Get().Contact(0, 13));
    tree.EnableDealWithLMGroupOPeration(1);
    tree.Expand(tree.FindGroupById(3)->hItem, TVE_EXPAND);
    RightClick(tree.FindGroupById(3)->hItem);
    EXPECT_FALSE(Has(L"删除分组"));
    RightClick(tree.FindItemById(0, 3, 13)->hItem);
    EXPECT_FALSE(Has(L"移动联系人移至"));
}

TEST_F(PersonalView, ContactMenuAndItsCommands)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.EnableDealWithLMOPeration(1);
    tree.EnableDialPhoneOPeration(1);
    tree.Expand(tree.FindGroupById(1)->hItem, TVE_EXPAND);
    tree.Expand(tree.FindGroupById(2)->hItem, TVE_EXPAND);
    LMTREEITEMDATA* zhang = tree.FindItemById(0, 1, 11);
    RightClick(zhang->hItem);
    auto items = Menu();
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(items[0].rfind(L"短信 (", 0), 0u);
    EXPECT_EQ(items[1].rfind(L"拨打 (", 0), 0u);
    EXPECT_EQ(items[2].rfind(L"拨打 (", 0), 0u);
    EXPECT_EQ(items[3], L"-");
    EXPECT_EQ(std::vector<std::wstring>(items.begin() + 4, items.end()),
              (std::vector<std::wstring>{L"发送邮件", L"查看通话记录", L"查看备忘录", L"移动联系人移至", L"删除联系人",
                                         L"-", L"查看资料", L"修改资料"}));
    // The move sub-menu: every unshared group but the contact's own, ids from 40000.
    std::map<UINT, INT> expected{{ID_LMTREE_MOVE_FIRST, 2}, {ID_LMTREE_MOVE_FIRST + 1, 3}, {ID_LMTREE_MOVE_FIRST + 2, 5}};
    EXPECT_EQ(tree.GetGroupMap(), expected);

    // A call from the menu: one party with the head picture; the memo names the record.
    host.main.Clear();
    Command(ID_LMTREE_DIAL_FIRST);
    Command(ID_LMTREE_MEMO);
    Command(ID_LMTREE_MOVE_FIRST + 1);
    ASSERT_TRUE(host.main.Last<tagCallRequest>(eLMTree_Call));
    const tagCallRequest* call = host.main.Last<tagCallRequest>(eLMTree_Call);
    EXPECT_EQ(call->nRequestType, 0);
    EXPECT_EQ(call->nMemberCount, 1);
    EXPECT_EQ(std::wstring(call->Members[0].TName), L"张三");
    EXPECT_EQ(std::wstring(call->Members[0].TDepartment), L"我的好友");
    EXPECT_EQ(std::wstring(call->Members[0].TPhoneNumber), L"13800138000");
    EXPECT_EQ(call->Members[0].nHeadImage, 1);
    const LMTREEITEMDATA* memo = host.main.Last<LMTREEITEMDATA>(eLMTree_Memo);
    ASSERT_TRUE(memo);
    EXPECT_NE(memo, zhang) << "a copy of the owner's own";
    EXPECT_EQ(memo->contactId, 11);
    EXPECT_EQ(memo->contactName, zhang->contactName);
    EXPECT_EQ(memo->object, nullptr);
    const auto* move = host.main.Last<tagLMTreeMoveLinkMan>(eLMTree_MoveLinkMan);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->oldGroupId, 1);
    EXPECT_EQ(move->newGroupId, 3);
    EXPECT_EQ(move->contactId, 11);

    // Deleting asks first; No sends nothing.
    boxes.answer = IDNO;
    Command(ID_LMTREE_DELLINKMAN);
    EXPECT_TRUE(host.main.Of(eLMTree_DelLinkMan).empty());
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().text, L"是否确认要删除联系人 张三 的所有信息？");

    // A stranger's menu, and the request to add it as a contact (the owner passes type 0).
    tree.DeleteItemEx(0, 2, 15, 0, 0);
    LMTREEITEMDATA* stranger = tree.InsertItemEx(0, 2, 15, L"13512345678", 2, {}, {}, 0, 4, 0, 0, kLMItemDefault, 0,
                                                 Books::Get().Contact(0, 15));
    ASSERT_TRUE(stranger);
    RightClick(stranger->hItem);
    EXPECT_TRUE(Has(L"添加为联系人"));
    EXPECT_TRUE(Has(L"从陌生人分组中删除"));
    Command(ID_LMTREE_ADDSTRANGER);
    const auto* add = host.main.Last<tagAddLinkManRequest>(eLMTree_AddStranger);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->kind, 3);
    EXPECT_EQ(add->flag, 1);
    EXPECT_EQ(add->phone.strPhoneNumber, L"13512345678");
    EXPECT_EQ(add->target.value, 15);
}

// An object that frees itself with its last reference, as the contact application's do.
class SelfFreeingDispatch : public IDispatch {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        const ULONG left = ULONG(--m_refs);
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

private:
    int m_refs = 1;
};

// The tree deletes the item between the notices' post and their handling (the book changed
// under the menu): every notice still carries what the owner reads, an object reference or a
// record copy of its own, and the owner frees them.
TEST_F(PersonalView, NoticesCarryTheirOwnReferenceOrCopyPastTheItemsDeletion)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.EnableDealWithLMOPeration(1);
    tree.Expand(tree.FindGroupById(2)->hItem, TVE_EXPAND);
    const std::vector<std::pair<UINT, WORD>> commands = {
        {ID_LMTREE_CHECKDETAIL, eLMTree_ShowDetail},
        {ID_LMTREE_MODIFYDETAIL, eLMTree_ModifyDetail},
        {ID_LMTREE_ADDLINKMAN, eLMTree_AddLinkMan},
        {ID_LMTREE_DELLINKMAN, eLMTree_DelLinkMan},
        {ID_LMTREE_DELSTRANGER, eLMTree_DelStranger},
        {ID_LMTREE_MEMO, eLMTree_Memo},
        {ID_LMTREE_CALLHISTORY, eLMTree_CallHistory},
    };
    boxes.answer = IDYES;
    for (const auto& [command, code] : commands) {
        SCOPED_TRACE(code);
        auto* object = new SelfFreeingDispatch;
        LMTREEITEMDATA* item =
            tree.InsertItemEx(0, 2, 77, L"王五", 0, {}, {}, 0, 4, 0, 0, kLMItemDefault, 0, object);
        ASSERT_TRUE(item);
        object->Release();  // the tree's reference is the only one left
        RightClick(item->hItem);
        if (CMenuEx* menu = tree.GetPopupMenu(); menu && menu->GetSafeHwnd()) {
            menu->DestroyWindow();
            kit::PumpMessages(10);
        }
        host.main.Clear();
        tree.SendMessage(WM_COMMAND, command, 0);
        ASSERT_TRUE(tree.DeleteItemEx(0, 2, 77, 0, 0));
        kit::PumpMessages(20);
        const auto heard = host.main.Of(code);
        ASSERT_EQ(heard.size(), 1u);
        if (code == eLMTree_Memo || code == eLMTree_CallHistory)
            EXPECT_EQ(heard[0].name, CString(L"王五"));
        else
            EXPECT_EQ(heard[0].objectRefs, 1u) << "the notice's own reference";
        host.main.Clear();  // frees the copy, releases (and so frees) the object
    }
}

TEST_F(PersonalView, ButtonsCallAndMessage)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.Expand(tree.FindGroupById(3)->hItem, TVE_EXPAND);
    LMTREEITEMDATA* abc = tree.FindItemById(0, 3, 13);
    const CRect r = Row(abc->hItem);
    Move(CPoint(Label(abc->hItem).left + 4, r.CenterPoint().y));
    host.main.Clear();
    // One number: the dial button calls it at once, without a head picture.
    kit::Click(tree.GetSafeHwnd(), abc->dialRect.CenterPoint().x, abc->dialRect.CenterPoint().y);
    kit::PumpMessages(20);
    const auto* call = host.main.Last<tagCallRequest>(eLMTree_Call);
    ASSERT_TRUE(call);
    EXPECT_EQ(std::wstring(call->Members[0].TPhoneNumber), L"13900139000");
    EXPECT_EQ(call->Members[0].nHeadImage, 0);
    // The message button and a double click open a conversation with the mobile number.
    kit::Click(tree.GetSafeHwnd(), abc->smRect.CenterPoint().x, abc->smRect.CenterPoint().y);
    kit::PumpMessages(20);
    tree.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(Label(abc->hItem).left + 4, r.CenterPoint().y));
    kit::PumpMessages(20);
    const auto messages = host.main.Of(eLMTree_SendSM);
    ASSERT_EQ(messages.size(), 2u);
    for (const Notice& n : messages) {
        const auto* request = reinterpret_cast<tagSMessageRequest*>(n.lParam);
        EXPECT_EQ(request->contactId, 13);
        EXPECT_EQ(request->phone.strPhoneNumber, L"13900139000");
        EXPECT_EQ(request->phone.nPhoneType, 0);
    }
}

TEST_F(EnterpriseView, MenusAndCollections)
{
    lmtreefill::FillOrganisation(tree, Books::Get().Org(600));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    tree.EnableDialPhoneOPeration(0);
    tree.Expand(tree.FindGroupById(6000)->hItem, TVE_EXPAND);

    struct Case {
        const char* what;
        INT group;
        std::vector<std::wstring> items;
    };
    // 6001 holds 3 members with phones and a sub-department of 4: 7 with phones (too many for a
    // multi-party call); 120 mobiles in 6003, 100 in 6004.
    const std::vector<Case> cases = {
        {"department of 7 with phones", 6001,
         {L"我的组织", L"全部展开", L"-", L"多方通话 x", L"多人短信", L"群发邮件"}},
        {"101 mobiles and more", 6003, {L"我的组织", L"全部展开", L"-", L"多方通话 x", L"多人短信 x", L"群发邮件"}},
        {"100 mobiles", 6004, {L"我的组织", L"全部展开", L"-", L"多方通话 x", L"多人短信", L"群发邮件"}},
        {"sub-department of 4", 6002, {L"我的组织", L"全部展开", L"-", L"多方通话", L"多人短信", L"群发邮件"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.group == 6002)
            tree.Expand(tree.FindGroupById(6001)->hItem, TVE_EXPAND);
        tree.FindGroupById(c.group)->publicFlag = 1;
        RightClick(tree.FindGroupById(c.group)->hItem);
        EXPECT_EQ(Menu(), c.items);
    }
    tree.Expand(tree.FindGroupById(6001)->hItem, TVE_COLLAPSE);
    tree.FindGroupById(6001)->publicFlag = 3;
    RightClick(tree.FindGroupById(6001)->hItem);
    EXPECT_EQ(Menu(), (std::vector<std::wstring>{L"群发邮件"}));

    // A multi-party call from the department: its three members, then two of the sub-department.
    host.main.Clear();
    Command(ID_LMTREE_GROUPMULTICALL);
    const auto* call = host.main.Last<tagCallRequest>(eLMTree_MultiCall);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->nRequestType, 3);
    EXPECT_EQ(call->nMemberCount, 5);
    int inSub = 0;
    for (int i = 0; i < call->nMemberCount; ++i)
        inSub += call->Members[i].nDepartmentId == 6002 ? 1 : 0;
    EXPECT_EQ(inSub, 2);

    // The space menu, with dialling off.
    tree.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 370));
    EXPECT_EQ(Menu(), (std::vector<std::wstring>{L"全部折叠", L"-", L"多方通话 x", L"多人短信"}));
    Command(ID_LMTREE_SENDMOREMSG);
    ASSERT_FALSE(host.main.Of(eLMTree_GroupSM).empty());
    EXPECT_EQ(host.main.Of(eLMTree_GroupSM).back().lParam, -2);
}

TEST_F(EnterpriseView, GroupMailLimit)
{
    GroupMailServer server;
    lmtreefill::FillOrganisation(tree, Books::Get().Org(600));
    tree.Expand(tree.FindGroupById(6000)->hItem, TVE_EXPAND);
    // 241 mailboxes in 6005: refused with a tip; 240 in 6006: the group-mail window opens.
    RightClick(tree.FindGroupById(6005)->hItem);
    Command(ID_LMTREE_SENDMAIL);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, L"您的邮件接收人过多，请分开发送。");
    EXPECT_EQ(boxes.shown[0].caption, L"系统提示");
    EXPECT_TRUE(server.Mail().opened.empty());
    RightClick(tree.FindGroupById(6006)->hItem);
    Command(ID_LMTREE_SENDMAIL);
    ASSERT_EQ(server.Mail().opened.size(), 1u);
    EXPECT_EQ(server.Mail().opened[0].vt, VT_BYREF);
    EXPECT_EQ(server.Mail().opened[0].byref, static_cast<void*>(tree.FindGroupById(6006)->object));
    EXPECT_EQ(server.Mail().opened[0].type, eGSMOpenDlgType_byObject);
    // The window closes with the tree.
    tree.DestroyWindow();
    EXPECT_EQ(server.Mail().closed, 1);
}

TEST_F(EnterpriseView, MailBatchesGoOutOnATimer)
{
    Launches launches;
    lmtreefill::FillOrganisation(tree, Books::Get().Org(600));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
    // Addresses of 240 members, the first batch full after about 70 of them; one entry that is
    // no address is left out.
    LMTREEITEMDATA* first = tree.FindItemById(600, 6006, 6600);
    ASSERT_TRUE(first);
    tree.GetAllItemPhoneAndEmail(tree.FindGroupById(6006)->hItem);
    first->emails.front().strEmail = L"x@y.com?cc=evil@z.com";
    CString text;
    int batches = 0, count = 0;
    tree.GetMailBoxString(tree.FindGroupById(6006)->hItem, text, 1, batches, count);
    EXPECT_GE(batches, 2);
    // The first batch went out at once; the others wait for the timer.
    ASSERT_EQ(launches.argv.size(), 1u);
    EXPECT_EQ(launches.argv[0][0], L"xdg-email");
    EXPECT_EQ(launches.argv[0][1].rfind(L"mailto:m6601@example.com;", 0), 0u);
    EXPECT_EQ(launches.argv[0][1].find(L"evil"), std::wstring::npos);
    EXPECT_EQ(tree.PendingMailBatches(), size_t(batches - 1));
    tree.SendMessage(WM_TIMER, kLMTreeMailTimer);
    EXPECT_EQ(launches.argv.size(), 2u);
    EXPECT_EQ(tree.IsFoxmailDefaultMail(), 0);
}

// --- group editing, deletion and drag ------------------------------------------------------------

TEST_F(PersonalView, NewAndRenamedGroupNames)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    CEditEx* edit = tree.GetGroupEdit();
    ASSERT_TRUE(edit);
    struct Case {
        const char* what;
        UINT command;
        INT renamed;  // the group whose menu is open (rename)
        const wchar_t* typed;
        const wchar_t* box;   // the tip shown, or null
        int code;             // the notice sent, or -1
        const wchar_t* sent;  // its name
    };
    const std::vector<Case> cases = {
        {"new name with full-width brackets", ID_LMTREE_ADDGROUP, 0, L" （a）'b ", nullptr, eLMTree_AddGroup,
         L"(a)＇b"},
        {"new name already there", ID_LMTREE_ADDGROUP, 0, L"同事", L"您输入的分组名称已经存在,请重新输入!", -1, nullptr},
        {"empty name", ID_LMTREE_ADDGROUP, 0, L"  ", L"请输入组名!", -1, nullptr},
        {"rename to its own name in capitals", ID_LMTREE_RENAMEGROUP, 5, L"TEAM", nullptr, -1, nullptr},
        {"rename to another group's name", ID_LMTREE_RENAMEGROUP, 5, L"我的好友",
         L"您输入的分组名称已经存在,请重新输入!", -1, nullptr},
        {"rename", ID_LMTREE_RENAMEGROUP, 5, L"小组；1//2", nullptr, eLMTree_RenameGroup, L"小组;1/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.main.Clear();
        boxes.shown.clear();
        if (c.renamed)
            RightClick(tree.FindGroupById(c.renamed)->hItem);
        Command(c.command);
        ASSERT_TRUE(edit->IsWindowVisible());
        edit->SetWindowText(c.typed);
        tree.SendMessage(WM_EDIT_NOTIFY, eEditEnter, 0);
        // The rename is sent: the owner has it as soon as the notice returns.
        if (c.code == eLMTree_RenameGroup) {
            EXPECT_EQ(host.main.Of(eLMTree_RenameGroup).size(), 1u);
        }
        kit::PumpMessages(20);
        if (c.box) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.box);
            EXPECT_EQ(boxes.shown[0].caption, L"添加组");
            // The edit stays open over the row, 150 by 20.
            EXPECT_TRUE(edit->IsWindowVisible());
            CRect placed;
            edit->GetWindowRect(&placed);
            EXPECT_EQ(placed.Size(), CSize(150, 20));
            // End it the way the owner would see no notice: with a fresh, unused name.
            edit->SetWindowText(c.renamed ? L"Team" : L"临时组");
            tree.SendMessage(WM_EDIT_NOTIFY, eEditFocusLost, 0);
            kit::PumpMessages(20);
            host.main.Clear();
        } else {
            EXPECT_TRUE(boxes.shown.empty());
        }
        EXPECT_FALSE(edit->IsWindowVisible());
        if (c.code == eLMTree_AddGroup) {
            const auto* packet = host.main.Last<tagLMTreeNewGroup>(eLMTree_AddGroup);
            ASSERT_TRUE(packet);
            EXPECT_EQ(std::wstring(packet->name), c.sent);
            EXPECT_EQ(packet->orgId, 0);
            EXPECT_EQ(packet->parentGroupId, -1);
            EXPECT_FALSE(tree.FindGroupByName(L"请输入分组名称..."));
        } else if (c.code == eLMTree_RenameGroup) {
            const auto renames = host.main.Of(eLMTree_RenameGroup);
            ASSERT_EQ(renames.size(), 1u);
            EXPECT_EQ(std::wstring(renames[0].rename.name), c.sent);
            EXPECT_EQ(renames[0].rename.groupId, c.renamed);
            EXPECT_EQ(tree.FindGroupById(c.renamed)->flags, kLMItemDefault);
        } else if (!c.box) {
            EXPECT_TRUE(host.main.Of(eLMTree_AddGroup).empty());
            EXPECT_TRUE(host.main.Of(eLMTree_RenameGroup).empty());
        }
    }
}

TEST_F(PersonalView, DeletingAGroup)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    // An empty group goes without a question; one with contacts asks; a second request of a
    // pending delete does nothing.
    RightClick(tree.FindGroupById(5)->hItem);
    Command(ID_LMTREE_DELGROUP);
    EXPECT_TRUE(boxes.shown.empty());
    RightClick(tree.FindGroupById(3)->hItem);
    boxes.answer = IDNO;
    Command(ID_LMTREE_DELGROUP);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, L"删除联系人组");
    boxes.answer = IDYES;
    Command(ID_LMTREE_DELGROUP);
    Command(ID_LMTREE_DELGROUP);
    const auto deletes = host.main.Of(eLMTree_DelGroup);
    ASSERT_EQ(deletes.size(), 2u);
    EXPECT_EQ(reinterpret_cast<tagLMTreeDelGroup*>(deletes[0].lParam)->groupId, 5);
    EXPECT_EQ(reinterpret_cast<tagLMTreeDelGroup*>(deletes[1].lParam)->groupId, 3);
    EXPECT_EQ(boxes.shown.size(), 2u);
}

TEST_F(PersonalView, DragTargets)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    HTREEITEM friends = tree.FindGroupById(1)->hItem, colleagues = tree.FindGroupById(3)->hItem;
    tree.Expand(friends, TVE_EXPAND);
    struct Case {
        const char* what;
        HTREEITEM item;
        bool lower;
        HTREEITEM target;
        BOOL before;
    };
    const std::vector<Case> cases = {
        {"lower half of an expanded group", friends, true, tree.GetChildItem(friends), TRUE},
        {"lower half of a collapsed group", colleagues, true, colleagues, FALSE},
        {"upper half of an expanded group", friends, false, friends, TRUE},
        {"upper half of a contact", tree.GetChildItem(friends), false, tree.GetChildItem(friends), TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CRect r = Row(c.item);
        BOOL before = -1;
        EXPECT_EQ(tree.GetDragTarget(c.item, CPoint(50, c.lower ? r.bottom - 1 : r.top), before), c.target);
        EXPECT_EQ(before, c.before);
    }
}

TEST_F(PersonalView, DraggingGroups)
{
    lmtreefill::FillPersonal(tree, Books::Get().Org(0));
    tree.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
    auto begin = [&](HTREEITEM item) {
        NMTREEVIEW nm{};
        nm.hdr.hwndFrom = tree.GetSafeHwnd();
        nm.hdr.idFrom = 1;
        nm.hdr.code = TVN_BEGINDRAG;
        nm.itemNew.hItem = item;
        nm.ptDrag = Row(item).CenterPoint();
        host.Parent()->SendMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&nm));
    };
    auto over = [&](HTREEITEM item, bool lower) {
        const CRect r = Row(item);
        tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, lower ? r.bottom - 2 : r.top + 1));
    };
    auto drop = [&](HTREEITEM item, bool lower) {
        const CRect r = Row(item);
        tree.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, lower ? r.bottom - 2 : r.top + 1));
    };
    auto order = [&] {
        std::vector<INT> ids;
        for (HTREEITEM c = tree.GetRootItem(); c; c = tree.GetNextSiblingItem(c))
            ids.push_back(tree.GetRecord(c)->groupId);
        return ids;
    };
    const std::vector<INT> start = order();
    ASSERT_EQ(start.front(), 1);
    ASSERT_EQ(start.back(), 2);

    // Neither special group is dragged; a drop on one of them or on a contact is refused.
    begin(tree.FindGroupById(1)->hItem);
    EXPECT_FALSE(tree.IsDragging());
    HTREEITEM colleagues = tree.FindGroupById(3)->hItem;
    begin(colleagues);
    ASSERT_TRUE(tree.IsDragging());
    over(tree.FindGroupById(2)->hItem, false);
    drop(tree.FindGroupById(2)->hItem, false);
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(order(), start);

    // Held for a second over a collapsed group, the group opens (timer 2); the target is then
    // its first child, a contact, and the drop is refused.
    begin(tree.FindGroupById(3)->hItem);
    HTREEITEM friends = tree.FindGroupById(1)->hItem;
    over(friends, true);
    EXPECT_FALSE(tree.GetItemState(friends, TVIS_EXPANDED) & TVIS_EXPANDED);
    tree.SendMessage(WM_TIMER, kLMTreeHoldTimer);
    EXPECT_TRUE(tree.GetItemState(friends, TVIS_EXPANDED) & TVIS_EXPANDED);
    EXPECT_EQ(tree.GetDropTarget(), tree.GetChildItem(friends));
    drop(friends, true);
    EXPECT_EQ(order(), start);
    tree.Expand(friends, TVE_COLLAPSE);

    // Dropped on the lower half of the group just above it, a group stays where it is.
    const std::vector<INT> sorted = order();  // 我的好友, three ordinary groups, 陌生人
    ASSERT_EQ(sorted.size(), 5u);
    begin(tree.FindGroupById(sorted[2])->hItem);
    over(tree.FindGroupById(sorted[1])->hItem, true);
    drop(tree.FindGroupById(sorted[1])->hItem, true);
    EXPECT_EQ(order(), sorted);

    // Accepted: after the target for its lower half, the record and its contacts with it.
    LMTREEITEMDATA* moved = tree.FindGroupById(3);
    const INT movedId = moved->groupId;
    const int contacts = moved->contactCount;
    std::vector<INT> expected = sorted;
    expected.erase(std::find(expected.begin(), expected.end(), movedId));
    const INT targetId = expected[3] == 2 ? expected[2] : expected[3];
    expected.insert(std::find(expected.begin(), expected.end(), targetId) + 1, movedId);
    begin(moved->hItem);
    over(tree.FindGroupById(targetId)->hItem, true);
    drop(tree.FindGroupById(targetId)->hItem, true);
    EXPECT_FALSE(tree.IsDragging());
    EXPECT_EQ(order(), expected);
    EXPECT_EQ(tree.FindGroupById(3), moved);
    EXPECT_EQ(tree.GetRecord(moved->hItem), moved);
    EXPECT_EQ(tree.GetItemText(moved->hItem), L"同事");
    EXPECT_EQ(moved->contactCount, contacts);
    EXPECT_EQ(tree.GetParentItem(tree.FindItemById(0, 3, 13)->hItem), moved->hItem);
    EXPECT_EQ(tree.QueryGroupOrderByName(L"同事"),
              int(std::find(expected.begin(), expected.end(), movedId) - expected.begin()) + 1);
}

} // namespace
