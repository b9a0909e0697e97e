// The middle and enterprise panels against the real contacts application and service
// manager, logged in through the service layer to the service double's demo scenario: the
// trees filled from the router's login messages in their real order, a relogin that adds
// nothing, a group renamed through the tree and recorded by the double's contact server, the
// failure tips, the tabs, the offline commands and the enterprise panel's identities.
#include "linkman_session.h"

#include "MessageRouter.h"
#include "ServiceMAgent.h"
#include "WindowRegistries.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace shell;

namespace {

using namespace lmtest;

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

// Hands the panels a router message without any service having caused it. The panels may act on it
// only when messages are pumped, so callers pump before they check, and a payload has to outlive
// that pumping.
void PostRouter(INT type, INT param, void* payload = nullptr, INT size = 0)
{
    tagRouterMessage msg;
    msg.nType = type;
    msg.nParam = param;
    msg.pPayload = payload;
    msg.nPayloadSize = size;
    CMessageRouter::GetInstance()->Subject().PostRouterMsg(&msg);
}

LMTREEITEMDATA* GroupNamed(CLMTreeBase& tree, const wchar_t* name)
{
    return tree.FindGroupByName(name);
}

// All these tests share one session, which is logged in when the first of them asks for it, so
// what one test changes is there for the next. The order of definition matters: the first test
// looks for the group 朋友, which the second renames, and expects the enterprise tab that the login
// opened.
class Panels : public ::testing::Test {
protected:
    // The session makes its panel and host whether or not the login succeeds, so these references
    // are valid in either case. The assertion in SetUp then keeps a test's body from running
    // without a login.
    Session& s = *Session::Instance();
    CMFMidPanel& panel = *s.panel;
    RecordingHost& host = *s.host;
    CWnd& main() { return *s.main; }
    void SetUp() override
    {
        ASSERT_TRUE(s.online) << "not logged in to the double";
        // Only the tips and the opened windows are cleared for each test. A test that counts group
        // messages has to clear that list itself.
        host.tips.clear();
        host.opened.clear();
    }
};

TEST_F(Panels, PersonalTreeFilledOnceAndEnterpriseTreeListsTheOrganisations)
{
    CPLMTree& tree = panel.PersonalTree();
    for (const wchar_t* name : {L"同事", L"朋友", L"陌生人"})
        EXPECT_NE(GroupNamed(tree, name), nullptr) << "personal group missing";
    // The size after the real login is the measure for the repeated one: if the second message
    // filled the tree again, the registry would grow.
    const size_t items = tree.Registry().Size();
    EXPECT_GT(items, 4u);
    // A second login message after a relogin adds nothing.
    PostRouter(eRouterMsg_LoggedIn1, 0);
    kit::PumpMessages(300);
    EXPECT_EQ(tree.Registry().Size(), items);
    EXPECT_EQ(tree.GetEnableDealWithLMOPerationFlag(), 1);

    // The demo user logs in with the identity of its first organisation: only that one.
    CEnterpriseLMPanel& org = panel.EnterprisePanel();
    EXPECT_GE(org.OrgCount(), 3);
    EXPECT_EQ(org.Identity(), 20001);
    CELMTree& orgTree = org.Tree();
    EXPECT_NE(orgTree.FindGroupByName(L"维摩通信"), nullptr);
    EXPECT_EQ(orgTree.FindGroupByName(L"云帆贸易"), nullptr);
    EXPECT_FALSE(org.CreateButton().IsWindowVisible());
    EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Enterprise) << "an organisation identity opens its tab";
}

TEST_F(Panels, GroupRenameRecordedByTheContactServer)
{
    CPLMTree& tree = panel.PersonalTree();
    LMTREEITEMDATA* group = GroupNamed(tree, L"朋友");
    ASSERT_NE(group, nullptr);
    // Cleared after the login and just before the rename, so that the request looked for at the
    // end comes from the rename and not from earlier traffic.
    s.dbl->Do(R"({"cmd":"clear"})");
    tagLMTreeRenameGroup rename;
    rename.groupId = group->groupId;
    CopyText(rename.name, L"老朋友");
    rename.object = group->object;
    // Sends the panel the notification the tree gives when a name has been edited, with the
    // operation in the low word of wParam. SendMessage waits for the handler, so the structure can
    // live on the stack.
    panel.SendMessage(WM_LMTREE_NOTIFY, MAKEWPARAM(eLMTree_RenameGroup, 0), reinterpret_cast<LPARAM>(&rename));
    // The new name reaches the tree only after the request has gone to the contact server and
    // back, hence the long wait.
    ASSERT_TRUE(kit::PumpUntil([&] { return GroupNamed(tree, L"老朋友") != nullptr; }, 20000))
        << "the tree shows the new name once the service reports it";
    EXPECT_TRUE(host.tips.empty());
    // The tree alone could show a name the server never got, so the double's own list of groups is
    // read as well, as JSON text.
    const gltest::Json groups = s.dbl->Do(R"({"cmd":"get","key":"contacts.groups"})");
    std::ostringstream text;
    boost::property_tree::write_json(text, groups);
    EXPECT_NE(text.str().find("老朋友"), std::string::npos) << text.str();
    EXPECT_FALSE(s.dbl->Received(R"(,"class":2)").empty()) << "the rename went to the contact server";
}

TEST_F(Panels, FailedEventsShowTheirTipsAndAFailedAddNone)
{
    // The result travels in the message's param. A null tip means that the failure must pass
    // silently, as it does for the two added events; the five others each show exactly one tip.
    // The item count taken before the loop must still hold after it, since a failed event may not
    // touch the tree.
    struct Case {
        INT type, result;
        const wchar_t* tip;
    } cases[] = {
        {eRouterMsg_GroupModified, 3, L"修改分组名称失败！"},
        {eRouterMsg_GroupDeleted, 5, L"删除分组失败！"},
        {eRouterMsg_ContactModified, 9, L"修改联系人失败！"},
        {eRouterMsg_ContactDeleted, 11, L"删除联系人失败！"},
        {eRouterMsg_ContactMoved, 13, L"移动联系人失败！"},
        {eRouterMsg_GroupAdded, 1, nullptr},
        {eRouterMsg_ContactAdded, 7, nullptr},
    };
    const size_t items = panel.PersonalTree().Registry().Size();
    for (const Case& c : cases) {
        host.tips.clear();
        tagDepartmentEventInfo info {0, 999, nullptr};
        PostRouter(c.type, c.result, &info, INT(sizeof info));
        kit::PumpMessages(150);
        if (c.tip) {
            ASSERT_EQ(host.tips.size(), 1u) << c.type;
            EXPECT_EQ(host.tips[0], c.tip);
        } else {
            EXPECT_TRUE(host.tips.empty()) << c.type;
        }
    }
    EXPECT_EQ(panel.PersonalTree().Registry().Size(), items);
}

TEST_F(Panels, TabsAndOfflineCommands)
{
    CHMenuPageControl& tab = panel.TabStrip();
    const tagHMenuPageControlPage *personal = nullptr, *enterprise = nullptr;
    // The pages are found by their type and not by their position, so the test does not depend on
    // the order of the tabs. The pointers are needed below as the payload of the page
    // notification.
    for (int i = 0; i < tab.GetPageCount(); ++i) {
        if (tab.GetPageAt(i)->dwType == CMFMidPanel::eView_Personal)
            personal = tab.GetPageAt(i);
        else if (tab.GetPageAt(i)->dwType == CMFMidPanel::eView_Enterprise)
            enterprise = tab.GetPageAt(i);
    }
    ASSERT_NE(personal, nullptr);
    ASSERT_NE(enterprise, nullptr);
    // Selects the personal page whatever view the test before left. The next notification for the
    // same page is then sure to be a second click, which has another meaning.
    panel.SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(personal));
    ASSERT_EQ(panel.CurrentView(), CMFMidPanel::eView_Personal);

    // A second click on the selected page collapses or expands every group.
    CPLMTree& tree = panel.PersonalTree();
    LMTREEITEMDATA* group = GroupNamed(tree, L"同事");
    ASSERT_NE(group, nullptr);
    const UINT before = tree.GetItemState(group->hItem, TVIS_EXPANDED) & TVIS_EXPANDED;
    panel.SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(personal));
    const UINT after = tree.GetItemState(group->hItem, TVIS_EXPANDED) & TVIS_EXPANDED;
    EXPECT_NE(before, after);
    EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Personal);

    // Another page while a group name is edited keeps the personal page.
    main().SetForegroundWindow();
    tree.AddNewGroup();
    ASSERT_TRUE(kit::PumpUntil([&] { return tree.IsAddGroupOrModifyGroupMode() != 0; }, 3000));
    panel.SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(enterprise));
    EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Personal);
    // Ends the name editing. The same notification that was refused a moment ago must now switch
    // to the enterprise page, which shows that the editing alone held it back.
    panel.SendMessage(WM_POPUP_CLOSE, 0, 0);
    kit::PumpMessages(100);
    host.tips.clear();
    panel.SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(enterprise));
    EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Enterprise);
    EXPECT_TRUE(panel.EnterprisePanel().IsWindowVisible());
    EXPECT_FALSE(tree.IsWindowVisible());

    // Offline: both add commands refuse with the tip and leave the view.
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    // The connection stays up; only the recorded state is changed and later put back. The session
    // is shared, so the tests that follow rely on the old state being restored.
    const LONG state = layer->GetLoginState();
    layer->SetLoginState(eLoginState_Idle);
    for (UINT id : {UINT(CMFMidPanel::ID_ADD_LINKMAN), UINT(CMFMidPanel::ID_ADD_GROUP)}) {
        host.tips.clear();
        panel.SendMessage(WM_COMMAND, id, 0);
        ASSERT_EQ(host.tips.size(), 1u);
        EXPECT_EQ(host.tips[0], L"客户端已掉线，请上线后再次尝试！");
        EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Enterprise);
    }
    layer->SetLoginState(state);
    // The same command that was refused offline now switches to the personal view and has the host
    // open the add window, so the refusals above came from the login state.
    panel.SendMessage(WM_COMMAND, CMFMidPanel::ID_ADD_LINKMAN, 0);
    EXPECT_EQ(panel.CurrentView(), CMFMidPanel::eView_Personal);
    ASSERT_FALSE(host.opened.empty());
    EXPECT_EQ(host.opened.back(), L"add:0:");
    // Import and export without their server do nothing; nothing runs.
    EXPECT_EQ(panel.IsImExportRunning(), 0);
}

TEST_F(Panels, EnterpriseGroupMessageAndExpandedStateAcrossARelogin)
{
    CEnterpriseLMPanel& org = panel.EnterprisePanel();
    host.groupMessages.clear();
    // For this operation lParam carries a plain number and not a pointer to a structure as for a
    // rename or a delete.
    org.SendMessage(WM_LMTREE_NOTIFY, MAKEWPARAM(eLMTree_GroupSM, 0), LPARAM(-2));
    ASSERT_EQ(host.groupMessages.size(), 2u);
    EXPECT_EQ(host.groupMessages[0], -2);
    EXPECT_EQ(host.groupMessages[1], -2);
    EXPECT_EQ(host.opened.back(), L"group:123456");

    CELMTree& tree = org.Tree();
    LMTREEITEMDATA* top = tree.FindGroupByName(L"维摩通信");
    ASSERT_NE(top, nullptr);
    // The state is read and then reversed, so the test works from either starting state. A tree
    // that fell back to a fixed state on relogin would pass only by chance if the wanted state
    // were assumed.
    const bool wasExpanded = (tree.GetItemState(top->hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
    tree.Expand(top->hItem, wasExpanded ? TVE_COLLAPSE : TVE_EXPAND);
    PostRouter(eRouterMsg_LoggedIn1, 0);
    kit::PumpMessages(500);
    // Looked up again because the relogin may have replaced the item, and the pointer from before
    // must not be used after it.
    top = tree.FindGroupByName(L"维摩通信");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ((tree.GetItemState(top->hItem, TVIS_EXPANDED) & TVIS_EXPANDED) != 0, !wasExpanded);
    // Edits the enterprise tree does not offer change nothing.
    const size_t items = tree.Registry().Size();
    auto* del = new tagLMTreeDelGroup;
    org.SendMessage(WM_LMTREE_NOTIFY, MAKEWPARAM(eLMTree_DelGroup, 0), reinterpret_cast<LPARAM>(del));
    EXPECT_EQ(tree.Registry().Size(), items);
}

TEST_F(Panels, PersonalIdentityListsTheOrganisationsFromIndexOne)
{
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    ASSERT_TRUE(layer->m_pAccount);
    layer->m_pAccount->SwitchIdentify(0, 0);
    CEnterpriseLMPanel& org = panel.EnterprisePanel();
    // The switch is completed by the service some time after the call, so the tree is reloaded
    // only when the new identity is reported; reloading earlier could list the organisations of
    // the old one.
    ASSERT_TRUE(kit::PumpUntil([&] { return CVLServiceMAgent::GetInstance()->GetIdentify() == 0; }, 20000));
    org.ReloadTree();
    EXPECT_EQ(org.Identity(), 0);
    EXPECT_NE(org.Tree().FindGroupByName(L"维摩通信"), nullptr);
    EXPECT_NE(org.Tree().FindGroupByName(L"云帆贸易"), nullptr);
    EXPECT_EQ(org.Tree().FindGroupByName(L"同事"), nullptr) << "the personal book is the other tab's";
    // Puts back the identity the login gave, because the session outlives this test, and reloads
    // the tree to match.
    layer->m_pAccount->SwitchIdentify(20001, 0);
    kit::PumpUntil([&] { return CVLServiceMAgent::GetInstance()->GetIdentify() == 20001; }, 20000);
    org.ReloadTree();
}

// A user of the personal organisation alone: the picture and the button, not the tree.
TEST(EnterprisePanelAlone, PersonalOnlyUserSeesTheCreateButton)
{
    CMainStandIn main(100, 100, 300, 500);
    CEnterpriseLMPanel panel;
    ASSERT_TRUE(panel.Create(&main));
    panel.MoveWindow(0, 0, 300, 400);
    panel.ShowWindow(SW_SHOW);
    kit::PumpMessages(20);
    EXPECT_EQ(panel.OrgCount(), 0);
    EXPECT_TRUE(panel.CreateButton().IsWindowVisible());
    EXPECT_FALSE(panel.Tree().IsWindowVisible());
    CString caption;
    panel.CreateButton().GetWindowText(caption);
    EXPECT_EQ(std::wstring(caption.GetString()), L"创建组织");
    CRect button;
    // The button's screen rectangle is turned into panel coordinates. In the 300 x 400 panel it
    // leaves 10 pixels at each side and ends 15 above the bottom: 10 to 290 across, 360 to 385
    // down.
    panel.CreateButton().GetWindowRect(&button);
    panel.ScreenToClient(&button);
    EXPECT_EQ(button, CRect(10, 360, 290, 385));
}

} // namespace
