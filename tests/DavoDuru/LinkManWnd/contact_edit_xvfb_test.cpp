// The contact editing windows on a real X server with the project's skin, logged in to the
// service double's demo scenario: a contact added with a mobile number from the middle
// panel's add command reaches the double's contact server and the personal tree, then its
// details open from the tree. The pictures of every window are kept beside the build
// (contact-*.png).
#include "LMDetailDlg.h"
#include "LMEditDlg.h"
#include "LMGroupDlg.h"
#include "LMPhoneDlg.h"
#include "LMRegistry.h"
#include "linkman_session.h"

#include "ContactsWindowService.h"
#include "BitmapEx.h"
#include "SkinResource.h"
#include "SkinResourceManager.h"
#include "SystemTipDlg.h"
#include "win/codepage.h"
#include "common/xtest.h"
#include "common/project_skin.h"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace shell;

namespace {

using namespace lmtest;

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new EndingSessionEnvironment);

using vl::mfc::xtest::PngPath;

// Gives an empty string when the pointer is null or the window has not been created, so a
// comparison against expected text fails with a readable message instead of crashing the run.
CString TextOf(CWnd* wnd)
{
    CString text;
    if (wnd && wnd->GetSafeHwnd())
        wnd->GetWindowText(text);
    return text;
}

// Repaints a window and saves its picture under the given name. The null check ends only this
// helper, not the calling test.
void Snap(CWnd* wnd, const char* name)
{
    ASSERT_NE(wnd, nullptr);
    // Invalidating the window with its children and frame, then painting at once, keeps stale
    // content out of the picture; the message pumping that follows lets posted work finish before
    // the surface is read.
    wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveWindowPng(wnd->GetSafeHwnd(), PngPath(name))) << name;
}

// The skin frame's bottom picture lies across the foot of the window, under its buttons: the
// picture's top line and its last line show at the left edge, where no button stands.
void ExpectSkinFoot(CWnd* wnd, const char* name)
{
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    ASSERT_TRUE(frame && frame->BottomBkImageInUse.Height() > 1) << "the skin has no frame bottom picture";
    CBitmapEx& band = frame->BottomBkImageInUse;
    CDC memory;
    memory.CreateCompatibleDC(nullptr);
    // A bitmap must be selected into a device context before its pixels can be read. The skin's
    // shared picture is only borrowed, so the old bitmap goes back in before the context is
    // destroyed.
    CBitmap* old = memory.SelectObject(&band);
    const COLORREF line = memory.GetPixel(0, 0), foot = memory.GetPixel(0, band.Height() - 1);
    memory.SelectObject(old);
    ASSERT_NE(line, foot) << "a picture whose lines differ shows where it was drawn";
    CRect client;
    wnd->GetClientRect(&client);
    const HWND h = wnd->GetSafeHwnd();
    // With a client height of 400 and a picture 40 high, the picture's top line is expected at y =
    // 360 and its last line at y = 399. Row 359 must differ from the top line, which catches a
    // band that starts too high.
    EXPECT_EQ(kit::SurfacePixel(h, 3, client.bottom - band.Height()), line) << name;
    EXPECT_EQ(kit::SurfacePixel(h, 3, client.bottom - 1), foot) << name;
    EXPECT_NE(kit::SurfacePixel(h, 3, client.bottom - band.Height() - 1), line) << name << ": the band is higher";
}

class ContactEditOnX : public ::testing::Test {
protected:
    // Text of each system tip raised during a test, in order; the first one explains a failed
    // save.
    std::vector<std::wstring> tips;
    SystemTipAnswerer m_previous;
    void SetUp() override
    {
        // Skipping here bypasses the test body, but TearDown still runs, which is why it repeats
        // this platform check.
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        // The static initialiser loads the skin once per process, and later tests reuse its
        // result.
        static bool themed = [] {
            CSkinResourceManager::InitaliseVarnex();
            CString theme = vltest::ThemePath();
            return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
        }();
        ASSERT_TRUE(themed) << "the build draws the skin";
        ASSERT_TRUE(Session::Instance()->online) << "not logged in to the double";
        OpenLMRegistryLocks();
        RegisterContactsWindowService();
        // The program's own host: the panel's commands open the real windows.
        SetLinkManHost(nullptr);
        // Answers each tip with OK so that no message box waits for a user. The lambda captures
        // the fixture, so TearDown has to replace it before the fixture is destroyed.
        m_previous = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            tips.push_back(r.text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        if (QGuiApplication::platformName() != "xcb")
            return;
        // Windows close first, while this fixture's tip answerer and the real host are still in
        // place; only then are the previous answerer and the session's host restored.
        CloseAllAMLinkManWindows(5000);
        CloseAllLMDetailWindows(5000);
        SetSystemTipAnswerer(m_previous);
        SetLinkManHost(Session::Instance()->host);
    }
    Session& s() { return *Session::Instance(); }
};

TEST_F(ContactEditOnX, AddAContactFromTheMiddlePanelThenOpenItsDetails)
{
    CMFMidPanel& panel = *s().panel;
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CMFMidPanel::ID_ADD_LINKMAN, 0), 0);
    CAMLinkManDlg* dlg = nullptr;
    ASSERT_TRUE(kit::PumpUntil([&] {
        // The body runs at most once per poll, because h is cleared after the first pass. The
        // dynamic cast leaves dlg null if a window of another class has this title, and polling
        // goes on.
        for (HWND h = ::FindWindowW(nullptr, L"添加联系人"); h; h = nullptr)
            dlg = dynamic_cast<CAMLinkManDlg*>(CWnd::FromHandle(h));
        return dlg != nullptr;
    }, 5000));
    kit::PumpMessages(300);
    CAMLinkManListBox& list = dlg->m_list;
    // Focus goes to the field first, so the typed text arrives as keyboard input would; the group
    // is set directly as the combo's text.
    list.NameRow()->pEdit->SetFocus();
    kit::TypeText(list.NameRow()->pEdit->GetSafeHwnd(), L"冯八");
    list.NameRow()->pGroupCombo->SetWindowTextW(L"朋友");
    list.PhoneRows()[0]->pEdit->SetFocus();
    kit::TypeText(list.PhoneRows()[0]->pEdit->GetSafeHwnd(), L"13700000088");
    kit::PumpMessages(200);
    Snap(dlg, "contact-add.png");
    ExpectSkinFoot(dlg, "add window");
    dlg->m_tab.SetCurrentSelPage(1);
    kit::PumpMessages(200);
    Snap(dlg, "contact-add-other.png");
    dlg->m_tab.SetCurrentSelPage(0);
    kit::PumpMessages(200);

    CRect ok;
    // The client rectangle starts at 0,0, so its centre is already in the button's own
    // coordinates: a button of 80 by 24 is clicked at 40,12.
    dlg->m_btnOK.GetClientRect(&ok);
    ASSERT_TRUE(dlg->m_btnOK.IsWindowEnabled());
    kit::Click(dlg->m_btnOK.GetSafeHwnd(), ok.CenterPoint().x, ok.CenterPoint().y);
    // A closed window is the sign that the save went through. The failure text reads dlg, which is
    // reasonable only because it is built when the window count has not reached zero.
    ASSERT_TRUE(kit::PumpUntil([&] { return AMLinkManWindowCount() == 0; }, 20000))
        << (tips.empty() ? std::string("no tip") : vl::WideToUtf8(tips[0])) << ", pending "
        << dlg->IsRequestPending();

    // The double's contact server holds it, and the personal tree shows it.
    int id = 0;
    const gltest::Json contacts = s().dbl->Do(R"({"cmd":"get","key":"contacts.private_contacts"})");
    // Looks for the new contact by name; id stays 0 if no entry matches, and the assertion below
    // rejects that.
    if (auto value = contacts.get_child_optional("value"))
        for (auto& kv : *value)
            if (vl::Utf8ToWide(kv.second.get("name", std::string())) == L"冯八")
                id = std::stoi(kv.second.get("id", std::string("0")));
    ASSERT_GT(id, 0) << "the contact server recorded the new contact";
    LMTREEITEMDATA* item = nullptr;
    // The tree may catch up later than the server, so the lookup is repeated for up to ten
    // seconds, and the lambda leaves the found entry in item for the steps below.
    ASSERT_TRUE(kit::PumpUntil(
        [&] { return (item = panel.PersonalTree().FindItemByOrgIdAndLMIdAndKLMType(0, id)) != nullptr; }, 10000));
    EXPECT_EQ(item->contactName, L"冯八");
    Snap(s().main.get(), "contact-added-tree.png");

    // Its details, from the tree's detail command (the notice carries a reference of its own).
    item->object->AddRef();
    panel.SendMessage(WM_LMTREE_NOTIFY, MAKEWPARAM(eLMTree_ShowDetail, 0), reinterpret_cast<LPARAM>(item->object));
    CCheckLMDetailDlg* detail = nullptr;
    ASSERT_TRUE(kit::PumpUntil([&] {
        if (HWND h = ::FindWindowW(nullptr, L"联系人详细信息"))
            detail = dynamic_cast<CCheckLMDetailDlg*>(CWnd::FromHandle(h));
        return detail != nullptr;
    }, 5000));
    kit::PumpMessages(300);
    // Name and group must come back as they were entered in the add window.
    EXPECT_EQ(TextOf(detail->m_list.NameRow()->pValueEdit), L"冯八");
    EXPECT_EQ(TextOf(detail->m_list.NameRow()->pThirdEdit), L"朋友");
    Snap(detail, "contact-detail.png");
    ExpectSkinFoot(detail, "detail window");
    detail->m_tab.SetCurrentSelPage(1);
    kit::PumpMessages(200);
    Snap(detail, "contact-detail-other.png");
}

TEST_F(ContactEditOnX, SmallDialogs)
{
    tagPhoneInfoNode phone;
    phone.strShowNumber = L"075586001234";
    // Create makes the dialog modeless, so the test keeps control, and each dialog is destroyed
    // explicitly before its stack object goes away.
    CEditLinkPhoneDlg number(&phone);
    ASSERT_TRUE(number.Create(IDD_EDITLINKPHONE, nullptr));
    number.ShowWindow(SW_SHOW);
    Snap(&number, "contact-phone-entry.png");
    // The single stored number has to be split for editing: from 075586001234 the area field
    // receives 0755.
    EXPECT_EQ(TextOf(&number.m_edtArea), L"0755");
    number.DestroyWindow();

    CAddNewLMGroupDlg group;
    ASSERT_TRUE(group.Create(IDD_ADDNEWLMGROUP, nullptr));
    group.ShowWindow(SW_SHOW);
    Snap(&group, "contact-new-group.png");
    ExpectSkinFoot(&group, "new-group dialog");
    group.DestroyWindow();

    CAddLMConflictTipDlg conflict;
    conflict.SetConflictName(L"赵敏");
    conflict.SetSuggestion(L"赵敏(2)");
    ASSERT_TRUE(conflict.Create(IDD_LMCONFLICT, nullptr));
    conflict.ShowWindow(SW_SHOW);
    Snap(&conflict, "contact-name-conflict.png");
    ExpectSkinFoot(&conflict, "name-conflict dialog");
    conflict.Choose(CAddLMConflictTipDlg::eChoice_Merge);
    // IsWindowVisible is also false when a parent is hidden, so this check relies on the dialog
    // itself having been shown above.
    EXPECT_FALSE(conflict.GetDlgItem(IDC_CONFLICT_NAME)->IsWindowVisible()) << "merging needs no name";
    conflict.DestroyWindow();
}

} // namespace
