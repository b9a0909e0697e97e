// The transfer chooser: the order of its directory, the target it stores, its loader (with a
// window closing while it still reads), the account's transfer type in the real database
// server, and the window's keys, buttons and refusals, offscreen.
#include "selectphone_fixture.h"
#include "selectphone_rows.h"

#include "MsgBoxes.h"
#include "SelectPhoneDlg.h"
#include "XStatic.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>

using namespace qpui;

namespace {

namespace kit = vl::mfc::test;
using namespace selphonetest;

tagTreeItemPMData Item(int kind, int order, const wchar_t* name)
{
    tagTreeItemPMData t;
    t.nKind = kind;
    t.nOrder = order;
    lmtree::SetRecordName(t, name);
    return t;
}

TEST(TransferTreeOrder, UnassignedLastMembersFirstThenOrderThenSystemCodePageBytes)
{
    const struct {
        tagTreeItemPMData a, b;
        int expected;
    } cases[] = {
        {Item(0, 0, L"未分配部门"), Item(1, 9, L"张三"), 1},
        {Item(0, 5, L"市场部"), Item(0, 0, L"未分配部门"), -1},
        {Item(1, 3, L"未分配部门"), Item(0, 0, L"市场部"), -1}, // a member of that name is a member
        {Item(1, 9, L"王"), Item(0, 0, L"部"), -1},
        {Item(0, 1, L"市场部"), Item(0, 2, L"研发部"), -1},
        {Item(0, 2, L"甲"), Item(0, 1, L"乙"), 1},
        // 李 is C0EE and 张 D5C5 in the system code page, although 张 comes first in Unicode.
        {Item(1, 0, L"张三"), Item(1, 0, L"李四"), 1},
        {Item(1, 0, L"李"), Item(1, 0, L"李四"), -1},
        {Item(1, 0, L"abc"), Item(1, 0, L"abc"), 0},
        {Item(1, 0, L"B"), Item(1, 0, L"a"), -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareTransferTreeItems(&c.a, &c.b), c.expected) << std::wstring(c.a.szName) << " / " << std::wstring(c.b.szName);
    }
    const tagTreeItemPMData one = Item(1, 0, L"x");
    EXPECT_EQ(CompareTransferTreeItems(nullptr, &one), 0);
    EXPECT_EQ(CompareTransferTreeItems(&one, nullptr), 0);
}

TEST(TransferHead, ContactSexChoosesThePicture)
{
    for (auto [sex, head] : {std::pair {2, 0}, {-1, 0}, {0, 1}, {1, 2}, {3, 0}})
        EXPECT_EQ(TransferHeadImage(sex), head) << sex;
}

std::string Str(const char* s)
{
    return s ? s : "(null)";
}

TEST(TransferTarget, TheNumberComesFromTheGivenPhoneTheExtensionOrTheExclusivePhone)
{
    PHONE_INFO typed {0, const_cast<char*>("86"), const_cast<char*>("010"), const_cast<char*>("88880000"), nullptr};
    PHONE_INFO noNumber {0, nullptr, const_cast<char*>("010"), const_cast<char*>(""), nullptr};
    const struct {
        const wchar_t* extension;
        std::vector<std::tuple<BYTE, std::wstring, std::wstring>> phones;
        const PHONE_INFO* given;
        int stored, type;
        const char *area, *number;
    } cases[] = {
        {L"8101", {{5, L"0755", L"26000001"}}, nullptr, 1, 6, "(null)", "8101"},
        {L"", {{0, L"", L"13800000001"}, {5, L"0755", L"26000002"}}, nullptr, 1, 5, "0755", "26000002"},
        {L"", {{0, L"", L"13800000001"}}, nullptr, 0, 0, "", ""},
        {L"8101", {}, &typed, 1, 0, "010", "88880000"},
        {L"8101", {}, &noNumber, 1, 6, "(null)", "8101"},
    };
    for (const auto& c : cases) {
        CTransferTarget target;
        auto contact = Member(73, 5, L"张工", c.extension, c.phones);
        EXPECT_EQ(target.Set(contact, L"张工", c.given, 1), c.stored) << c.extension;
        if (!c.stored) {
            EXPECT_EQ(target.phone.pstrPhone, nullptr);
            EXPECT_EQ(target.strName, L"");
            continue;
        }
        EXPECT_EQ(target.phone.nPhoneType, c.type);
        EXPECT_EQ(Str(target.phone.pstrArea), c.area);
        EXPECT_EQ(Str(target.phone.pstrPhone), c.number);
        EXPECT_EQ(target.lContactId, 73);
        EXPECT_EQ(target.lOrgId, 5);
        EXPECT_EQ(target.nType, 1);
    }
    // A failed choice keeps the colleague chosen before.
    CTransferTarget target;
    ASSERT_EQ(target.Set(Member(73, 5, L"张工", L"8101"), L"张工", nullptr, 0), 1);
    EXPECT_EQ(target.Set(Member(75, 5, L"王工"), L"王工", nullptr, 0), 0);
    EXPECT_EQ(target.strName, L"张工");
    EXPECT_EQ(Str(target.phone.pstrPhone), "8101");
    EXPECT_EQ(target.Set(nullptr, L"x", &typed, 0), 0);
}

TEST(DirectoryLoader, ReadsOnlyTheCurrentOrganisationWithItsNestedDepartments)
{
    auto service = Directory();
    CDirectoryLoader loader;
    loader.Read(service, 5);
    std::vector<std::wstring> lines;
    for (auto& item : loader.Take())
        lines.push_back(std::to_wstring(item.nParent) + L" " + item.strText);
    const std::vector<std::wstring> expected = {L"-1 北方公司", L"0 张总(8001)", L"0 李秘书", L"0 未分配部门", L"3 赵临时",
        L"0 研发部", L"5 张工(8101)", L"5 李工", L"5 王工", L"5 测试组", L"9 陈测", L"0 市场部"};
    EXPECT_EQ(lines, expected);
    for (LONG personal : {0, 7}) {
        CDirectoryLoader none;
        none.Read(service, personal);
        EXPECT_TRUE(none.Take().empty()) << personal;
    }
}

// ---- the window -------------------------------------------------------------------------------------

struct Chooser : ::testing::Test {
    ChooserWorld world;
    CComPtr<ContactService>& service = world.directory;

    void SetUp() override
    {
        ASSERT_TRUE(world.SetUp());
        // The account's settings as its login leaves them, with the type "at once".
        ASSERT_TRUE(EnsureSettingsRow());
        CComPtr<IDataBase> db;
        ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_DataBase, &db));
        StoreTransferType(db, L"1001", 0);
    }
    void TearDown() override { world.TearDown(); }
    // Runs a chooser with `drive` once it is up; its modal result.
    INT_PTR Run(const std::function<void(CSelectPhoneDlg&)>& drive, bool waitForTree = true)
    {
        CSelectPhoneDlg dlg;
        dlg.SetOpenPos(40, 30);
        QTimer::singleShot(0, [&] {
            kit::PumpMessages(20);
            if (waitForTree) {
                EXPECT_TRUE(kit::PumpUntil([&] { return !dlg.IsLoading(); }, 5000));
            }
            drive(dlg);
            if (::IsWindow(dlg.GetSafeHwnd()) && ::IsWindowVisible(dlg.GetSafeHwnd()))
                dlg.SendMessage(WM_CLOSE);
        });
        return dlg.DoModal();
    }
    static int StoredType()
    {
        CComPtr<IDataBase> db;
        if (FAILED(vl::com::CreateInstance(CLSID_DataBase, &db)) || !db)
            return -1;
        return ReadTransferType(db, L"1001");
    }
};

// Closes the chooser's box once it shows; its text.
std::wstring TakeBox(CSelectPhoneDlg& dlg, const std::function<void()>& act)
{
    std::wstring text;
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CWnd* box = dlg.OpenBox();
        if (!box || seen)
            return;
        seen = true;
        text = dlg.LastBoxText();
        box->PostMessage(WM_CLOSE);
    });
    poll.start();
    act();
    kit::PumpUntil([&] { return seen && !dlg.OpenBox(); }, 3000);
    poll.stop();
    return text;
}

TEST_F(Chooser, TheTreeShowsTheCurrentOrganisationInTheDirectorysOrder)
{
    std::vector<std::wstring> lines;
    Run([&](CSelectPhoneDlg& dlg) {
        lines = dlg.TreeLines();
        EXPECT_FALSE(dlg.TransferButton().IsWindowEnabled()) << "nothing typed or clicked yet";
        CRect rc;
        dlg.GetWindowRect(&rc);
        EXPECT_EQ(rc, CRect(40, 30, 290, 452));
        // The tree is the page of the contact-source strip below the bar.
        EXPECT_EQ(dlg.Tree().GetParent()->GetSafeHwnd(), dlg.Tabs().GetSafeHwnd());
        EXPECT_EQ(dlg.Tabs().GetDlgCtrlID(), int(CSelectPhoneDlg::IDC_TAB));
        CRect strip, tree;
        dlg.Tabs().GetWindowRect(&strip);
        dlg.Tree().GetWindowRect(&tree);
        EXPECT_EQ(strip, CRect(41, 110, 289, 450));
        EXPECT_TRUE(::IsWindowVisible(dlg.Tree().GetSafeHwnd()));
        EXPECT_GT(tree.top, strip.top) << "below the page's caption";
        EXPECT_GT(tree.Height(), 250);
        EXPECT_TRUE(strip.PtInRect(tree.TopLeft()) && strip.PtInRect(CPoint(tree.right - 1, tree.bottom - 1)));
        kit::SaveWindowPng(dlg.GetSafeHwnd(), "selectphone-tree.png");
    });
    const std::vector<std::wstring> expected = {L"0:北方公司", L"1:李秘书", L"1:张总(8001)", L"1:市场部", L"1:研发部",
        L"2:李工", L"2:王工", L"2:张工(8101)", L"2:测试组", L"3:陈测", L"1:未分配部门", L"2:赵临时"};
    EXPECT_EQ(lines, expected);
}

TEST_F(Chooser, APersonalIdentityGivesAnEmptyTree)
{
    world.account->orgId = 0;
    Run([&](CSelectPhoneDlg& dlg) {
        EXPECT_TRUE(dlg.TreeLines().empty());
        EXPECT_EQ(dlg.OrgId(), 0);
        // The search text still drives the transfer button.
        dlg.FindEdit().SetWindowText(L"8101");
        kit::PumpMessages(30);
        EXPECT_TRUE(dlg.TransferButton().IsWindowEnabled());
        EXPECT_TRUE(kit::PumpUntil([&] { return !service->asked.empty(); }, 3000)) << "the bar searches";
        dlg.FindEdit().SetWindowText(L"");
        kit::PumpMessages(30);
        EXPECT_FALSE(dlg.TransferButton().IsWindowEnabled());
    });
}

TEST_F(Chooser, AUniqueExtensionTypedInTheBarIsChosenWithTypeSix)
{
    const INT_PTR result = Run([&](CSelectPhoneDlg& dlg) {
        CSpFindLMPanel& bar = dlg.FindPanel();
        // A name shows the colleagues of the organisation that hold it.
        // (The edit tells the bar of a new text itself, as it does for a key.)
        dlg.FindEdit().SetWindowText(L"工");
        EXPECT_TRUE(kit::PumpUntil([&] { return bar.DropDownVisible(); }, 3000));
        EXPECT_EQ(bar.DropDown().GetListBox()->GetCount(), 3);
        EXPECT_EQ(bar.GetChosenContact().nKind, 0);
        kit::PumpMessages(50);
        // The bar keeps its size in its delete mode; its edit leaves room for the button.
        CRect edit;
        dlg.FindEdit().GetWindowRect(&edit);
        bar.ScreenToClient(&edit);
        EXPECT_EQ(edit, CRect(4, 4, 124, 25));
        EXPECT_TRUE(SaveWithPopups(dlg.GetSafeHwnd(), {bar.DropDown().GetSafeHwnd()}, "selectphone-dropdown.png"));
        // A number that nobody holds chooses nobody.
        dlg.FindEdit().SetWindowText(L"8999");
        EXPECT_TRUE(kit::PumpUntil([&] { return service->asked.back() == L"8999" && !bar.DropDownVisible(); }, 3000));
        EXPECT_EQ(bar.GetChosenContact().nKind, 0);
        // The one extension of a colleague chooses the colleague and the extension at once.
        dlg.FindEdit().SetWindowText(L"8101");
        EXPECT_TRUE(kit::PumpUntil([&] { return bar.GetChosenContact().nKind == 4; }, 3000));
        EXPECT_EQ(bar.GetChosenContact().lContactId, 73);
        EXPECT_EQ(bar.GetChosenPhone().nPhoneType, LONG(eSYSTEM_PType_SubPhone));
        kit::PumpMessages(30);
        EXPECT_TRUE(dlg.TransferButton().IsWindowEnabled());
        dlg.SendMessage(WM_COMMAND, CSelectPhoneDlg::IDC_TRANSFER, 0);
        EXPECT_EQ(dlg.Target().phone.nPhoneType, 6);
        EXPECT_EQ(Str(dlg.Target().phone.pstrPhone), "8101");
        EXPECT_EQ(dlg.Target().lContactId, 73);
        EXPECT_EQ(dlg.Target().lOrgId, 5);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(Chooser, AClickInTheTreeHandsTheMemberToTheBarAndADoubleClickChoosesIt)
{
    std::wstring text;
    const INT_PTR result = Run([&](CSelectPhoneDlg& dlg) {
        const HWND tree = dlg.Tree().GetSafeHwnd();
        // Only the organisation opens by itself; a click on a department opens it.
        EXPECT_LT(RowPoint(dlg, L"李工").y, 0);
        const CPoint department = RowPoint(dlg, L"研发部");
        kit::Click(tree, department.x, department.y);
        kit::PumpMessages(30);
        const CPoint li = RowPoint(dlg, L"李工");
        ASSERT_GE(li.y, 0);
        kit::Click(tree, li.x, li.y);
        kit::PumpMessages(30);
        CString typed;
        dlg.FindEdit().GetWindowText(typed);
        text = LPCWSTR(typed);
        EXPECT_EQ(dlg.FindPanel().GetChosenContact().lContactId, 74);
        EXPECT_TRUE(dlg.TransferButton().IsWindowEnabled());
        const CPoint zhang = RowPoint(dlg, L"张工(8101)");
        kit::DoubleClick(tree, zhang.x, zhang.y);
        kit::PumpUntil([&] { return !::IsWindowVisible(dlg.GetSafeHwnd()); }, 3000);
        EXPECT_EQ(dlg.Target().lContactId, 73);
        EXPECT_EQ(Str(dlg.Target().phone.pstrPhone), "8101");
    });
    EXPECT_EQ(text, L"李工");
    EXPECT_EQ(result, IDOK);
}

TEST_F(Chooser, ADoubleClickedMemberWithAnExtensionIsChosenWithTypeSix)
{
    const INT_PTR result = Run([&](CSelectPhoneDlg& dlg) {
        dlg.SendMessage(WM_LMTREE_DBLCLK, 0, reinterpret_cast<LPARAM>(Record(dlg, L"张工(8101)")));
        EXPECT_TRUE(kit::PumpUntil([&] { return !::IsWindowVisible(dlg.GetSafeHwnd()); }, 3000));
        EXPECT_EQ(dlg.Target().phone.nPhoneType, 6);
        EXPECT_EQ(Str(dlg.Target().phone.pstrPhone), "8101");
        EXPECT_EQ(dlg.Target().strName, L"张工");
        EXPECT_EQ(dlg.Target().lContactId, 73);
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(Chooser, AMemberWithoutExtensionOrExclusivePhoneIsRefusedAndTheWindowStays)
{
    std::wstring byDoubleClick, byButton, byNumber;
    const INT_PTR result = Run([&](CSelectPhoneDlg& dlg) {
        byDoubleClick = TakeBox(dlg, [&] {
            dlg.PostMessage(WM_LMTREE_DBLCLK, 0, reinterpret_cast<LPARAM>(Record(dlg, L"王工")));
        });
        EXPECT_TRUE(::IsWindowVisible(dlg.GetSafeHwnd()));
        // Typed text without a chosen member: which refusal depends on whether it is a number.
        dlg.FindEdit().SetWindowText(L"无此人");
        byButton = TakeBox(dlg, [&] { dlg.PostMessage(WM_COMMAND, CSelectPhoneDlg::IDC_TRANSFER, 0); });
        dlg.FindEdit().SetWindowText(L"075526000009");
        byNumber = TakeBox(dlg, [&] { dlg.PostMessage(WM_COMMAND, CSelectPhoneDlg::IDC_TRANSFER, 0); });
        EXPECT_TRUE(::IsWindowVisible(dlg.GetSafeHwnd()));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(byDoubleClick, L"您输入的号码不存在，请重新输入！");
    EXPECT_EQ(byButton, L"您输入的联系人不存在，请重新输入！");
    EXPECT_EQ(byNumber, L"您输入的号码不存在，请重新输入！");
}

TEST_F(Chooser, AClickedMemberEnablesTheTransferButtonWhichChoosesIt)
{
    const INT_PTR result = Run([&](CSelectPhoneDlg& dlg) {
        dlg.SendMessage(WM_LMTREE_CLICK, 0, reinterpret_cast<LPARAM>(Record(dlg, L"李工")));
        kit::PumpMessages(30);
        EXPECT_TRUE(dlg.TransferButton().IsWindowEnabled());
        CString text;
        dlg.FindEdit().GetWindowText(text);
        EXPECT_EQ(text, CString(L"李工"));
        dlg.SendMessage(WM_COMMAND, CSelectPhoneDlg::IDC_TRANSFER, 0);
        EXPECT_EQ(dlg.Target().phone.nPhoneType, 5);
        EXPECT_EQ(Str(dlg.Target().phone.pstrPhone), "26000002");
    });
    EXPECT_EQ(result, IDOK);
}

TEST_F(Chooser, TheTypeMenuStoresOnlyAChangeAndRelabelsTheButton)
{
    Run([&](CSelectPhoneDlg& dlg) {
        EXPECT_EQ(dlg.TransferType(), 0);
        dlg.SendMessage(WM_COMMAND, CSelectPhoneDlg::ID_TYPE_APPLY, 0);
        EXPECT_EQ(StoredType(), 1);
        CString label;
        dlg.TransferButton().GetWindowText(label);
        EXPECT_EQ(label, CString(L"请示转接"));
        // Choosing the type it has stores nothing: the stored value changed behind its back stays.
        CComPtr<IDataBase> db;
        ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_DataBase, &db));
        StoreTransferType(db, L"1001", 7);
        dlg.SendMessage(WM_COMMAND, CSelectPhoneDlg::ID_TYPE_APPLY, 0);
        EXPECT_EQ(StoredType(), 7);
        dlg.SendMessage(WM_COMMAND, CSelectPhoneDlg::ID_TYPE_DIRECT, 0);
        EXPECT_EQ(StoredType(), 0);
        dlg.TransferButton().GetWindowText(label);
        EXPECT_EQ(label, CString(L"立即转接"));
        dlg.SendMessage(WM_COMMAND, 32930, 0); // the rest of the range does nothing
        EXPECT_EQ(dlg.TransferType(), 0);
    });
    // The next chooser opens with the stored type.
    CComPtr<IDataBase> db;
    ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_DataBase, &db));
    StoreTransferType(db, L"1001", 1);
    Run([&](CSelectPhoneDlg& dlg) { EXPECT_EQ(dlg.TransferType(), 1); });
}

TEST_F(Chooser, EnterEscapeAndSpaceDoNotEndIt)
{
    Run([&](CSelectPhoneDlg& dlg) {
        for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space})
            kit::KeyPress(dlg.FindEdit().GetSafeHwnd(), key);
        kit::PumpMessages(50);
        EXPECT_TRUE(::IsWindowVisible(dlg.GetSafeHwnd()));
        // Enter on a short number the bar found nothing for (the bar posts it as a call
        // request, which the chooser only frees) neither ends the window nor chooses anyone.
        dlg.FindEdit().SetWindowText(L"12");
        EXPECT_TRUE(kit::PumpUntil([&] { return !service->asked.empty() && service->asked.back() == L"12"; }, 3000));
        dlg.FindPanel().SendMessage(WM_EDIT_NOTIFY, 13, 0); // the edit's Enter
        kit::PumpMessages(50);
        EXPECT_TRUE(::IsWindowVisible(dlg.GetSafeHwnd()));
        EXPECT_EQ(dlg.FindPanel().GetChosenContact().nKind, 0);
    });
}

TEST_F(Chooser, TheCloseButtonWaitsForTheLoaderAndASystemCloseStopsIt)
{
    g_memberDelayMs = 200; // twelve members: seconds of reading, far beyond the close wait
    std::wstring text;
    const INT_PTR result = Run(
        [&](CSelectPhoneDlg& dlg) {
            ASSERT_TRUE(dlg.IsLoading());
            text = TakeBox(dlg, [&] { dlg.CloseByButton(); });
            EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
            // Alt+F4 while it still reads: the loader is stopped and joined, the window ends.
            dlg.SendMessage(WM_CLOSE);
        },
        false);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(text, L"正在获取联系人数据，请稍后进行关闭操作");
}

} // namespace
