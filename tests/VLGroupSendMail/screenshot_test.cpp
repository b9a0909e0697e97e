// A picture of the group-mail window with recipients and a common group, with the project's
// skin, kept in the build folder for a person to look at.
#include "window_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

using namespace gsmtest;

std::string PicturePath(const char* name)
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    std::filesystem::path dir = bin ? std::filesystem::path(bin).parent_path() : std::filesystem::current_path();
    return (dir / name).string();
}

class Picture : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        const char* bin = std::getenv("VELMOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        CString theme((std::filesystem::path(bin) / "skin" / "Default" / "theme.xml").wstring().c_str());
        ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0)) << "the skin is drawn by the build";
    }
};

TEST_F(Picture, GroupMailWindow)
{
    service->AddContact(dev->contacts, L"王五", L"wangwu@example.com", 106);
    StoreGroup(L"{66666666-6666-4666-8666-666666666666}", L"项目组", {{a, 1}, {c, 2}});
    Open();
    dlg->ContactTree().Expand(Contact(L"公司"), TVE_EXPAND);
    dlg->ContactTree().Expand(Contact(L"研发部"), TVE_EXPAND);
    dlg->GroupTree().Expand(dlg->GroupManager()->Root(), TVE_EXPAND);
    dlg->ContactTree().ClickItem(Contact(L"王五"), kColTo, 1, 1);
    dlg->GroupTree().ClickItem(Find(dlg->GroupTree(), dlg->GroupTree().GetRootItem(), L"项目组"), kColDefault, 1, 1);
    dlg->GroupNameEdit().SetWindowTextW(L"周例会");
    kit::PumpMessages(200);
    EXPECT_EQ(dlg->ToLabelText(), L"收件人[2]");
    EXPECT_EQ(dlg->CcLabelText(), L"抄送[1]");
    EXPECT_TRUE(kit::SaveWindowPng(dlg->GetSafeHwnd(), PicturePath("groupmail-window.png")));
}

} // namespace
