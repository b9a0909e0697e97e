// The new-group dialog: the name checks, the request, and which answers end it.
#include "dialog_fixture.h"

#include "AddNewLMGroupDlg.h"
#include "ImportEngine.h"

namespace {

using contactio::CAddNewLMGroupDlg;

using NewGroupTest = DialogTest;

std::wstring NameText(CAddNewLMGroupDlg& dlg)
{
    CString text;
    dlg.m_edtName.GetWindowText(text);
    return text.GetString();
}

TEST_F(NewGroupTest, NamesThatCannotBeSent)
{
    book->AddGroupNow(L"客户");
    const struct {
        const wchar_t* name;
        const wchar_t* tip;
    } cases[] = {
        {L"", L"请输入分组名称！"},
        {L"   ", L"请输入分组名称！"},
        {L"客户", L"该分组名称已存在，请重新输入！"},
    };
    for (const auto& c : cases) {
        tips.clear();
        CAddNewLMGroupDlg dlg;
        const INT_PTR result = RunModal(dlg, [&] {
            dlg.m_edtName.SetWindowText(c.name);
            Click(dlg, IDOK);
            EXPECT_TRUE(dlg.m_btnOK.IsWindowEnabled()) << c.name;
            Click(dlg, IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL) << c.name;
        EXPECT_EQ(tips, std::vector<std::wstring> {c.tip}) << c.name;
        EXPECT_TRUE(book->requests.empty()) << c.name;
    }
}

TEST_F(NewGroupTest, TheEleventhCharacterIsRefusedAndEscapeDoesNothing)
{
    CAddNewLMGroupDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        dlg.m_edtName.SetFocus();
        kit::TypeText(dlg.m_edtName.GetSafeHwnd(), L"一二三四五六七八九十百");
        EXPECT_EQ(NameText(dlg), L"一二三四五六七八九十");
        kit::KeyPress(dlg.m_edtName.GetSafeHwnd(), Qt::Key_Escape);
        kit::PumpMessages(50);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
        EXPECT_TRUE(::IsWindowVisible(dlg.GetSafeHwnd()));
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(NewGroupTest, OnlyTheSuccessOfItsOwnRequestEndsIt)
{
    CAddNewLMGroupDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        dlg.m_edtName.SetWindowText(L" 同学 ");
        Click(dlg, IDOK);
        ASSERT_EQ(book->requests.size(), 1u);
        EXPECT_EQ(book->requests[0].groupName, L"同学");
        EXPECT_FALSE(dlg.m_btnOK.IsWindowEnabled());
        const ULONG own = book->requests[0].cookie;

        // Another window's group, then a failure of its own: the dialog stays.
        FireGroupAnswer(*book, own + 50, true);
        kit::PumpMessages(30);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
        FireGroupAnswer(*book, own, false);
        kit::PumpMessages(30);
        EXPECT_TRUE(::IsWindow(dlg.GetSafeHwnd()));
        EXPECT_EQ(tips, std::vector<std::wstring> {L"添加分组失败，请稍后重试！"});
        EXPECT_TRUE(dlg.m_btnOK.IsWindowEnabled());

        // Again, and this time the group is made.
        Click(dlg, IDOK);
        ASSERT_EQ(book->requests.size(), 2u);
        FireGroupAnswer(*book, book->requests[1].cookie, true);
    });
    EXPECT_EQ(result, IDOK);
    std::wstring name;
    dlg.GetGroupName(name);
    EXPECT_EQ(name, L"同学");
    EXPECT_NE(book->GroupByName(L"同学"), nullptr);
}

TEST_F(NewGroupTest, WithoutThePersonalBookOnlyCancelEnds)
{
    book->hasOrg = false;
    CAddNewLMGroupDlg dlg;
    const INT_PTR result = RunModal(dlg, [&] {
        dlg.m_edtName.SetWindowText(L"同学");
        Click(dlg, IDOK);
        EXPECT_FALSE(dlg.m_btnOK.IsWindowEnabled());
        EXPECT_TRUE(book->requests.empty());
        Click(dlg, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(NewGroupTest, NoContactServiceNoDialog)
{
    registration.reset();
    CAddNewLMGroupDlg dlg;
    EXPECT_EQ(dlg.DoModal(), -1);
}

} // namespace
