// Pictures of the export dialog's two steps and of the new-group dialog, kept in the build
// folder for a person to look at.
#include "dialog_fixture.h"

#include "AddNewLMGroupDlg.h"
#include "ExportDlg.h"
#include "SkinResourceManager.h"

#include <cstdlib>
#include <filesystem>

namespace {

using contactio::CAddNewLMGroupDlg;
using contactio::CExportDlg;

std::string PicturePath(const char* name)
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    std::filesystem::path dir = bin ? std::filesystem::path(bin).parent_path() : std::filesystem::current_path();
    return (dir / name).string();
}

// With the project's skin, as the program shows them.
class PictureTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        const char* bin = std::getenv("VELMOR_BIN_DIR");
        ASSERT_NE(bin, nullptr);
        CString theme((std::filesystem::path(bin) / "skin" / "Default" / "theme.xml").wstring().c_str());
        ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0)) << "the skin is drawn by the build";
    }
};

TEST_F(PictureTest, ExportDialogSteps)
{
    CExportDlg dlg;
    RunModal(dlg, [&] {
        kit::PumpMessages(150);
        EXPECT_TRUE(kit::SaveWindowPng(dlg.GetSafeHwnd(), PicturePath("contactio-export-fields.png")));
        Click(dlg, IDC_EXPORT_NEXT);
        dlg.m_edtPath.SetWindowText(L"/home/user/通讯录.csv");
        kit::PumpMessages(150);
        EXPECT_TRUE(kit::SaveWindowPng(dlg.GetSafeHwnd(), PicturePath("contactio-export-group.png")));
        Click(dlg, IDC_EXPORT_CANCEL);
    });
}

TEST_F(PictureTest, NewGroupDialog)
{
    CAddNewLMGroupDlg dlg;
    RunModal(dlg, [&] {
        dlg.m_edtName.SetWindowText(L"大学同学");
        kit::PumpMessages(150);
        EXPECT_TRUE(kit::SaveWindowPng(dlg.GetSafeHwnd(), PicturePath("contactio-new-group.png")));
        Click(dlg, IDCANCEL);
    });
}

} // namespace
