// Both contact trees in the project's skin, side by side in one main window, filled from the
// synchronised books: the window is kept as contact-trees.png in the build folder.
#include "lmtree_fixture.h"
#include "common/project_skin.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace lmtreetest;

// Falls back to the current directory when the variable is unset. The picture path adds "/.." to
// this result, so the file lands one level above it.
std::string BinDir()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return bin ? bin : ".";
}

TEST(ContactTreesShot, BothTreesInTheProjectSkin)
{
    // Checked before the skin library starts, so a failure here returns with nothing to shut down.
    ASSERT_TRUE(Books::Get().Ready()) << "the double's synchronisation did not finish";
    CSkinResourceManager::InitaliseVarnex();
    CString theme = vltest::ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0)) << "the skin is drawn by the build";
    {
        MessageBoxes boxes;
        CTreeOwner main(620, 420);
        CWnd left, right, rightInner;
        left.CreateEx(0, AfxRegisterWndClass(0), L"left", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 410), &main, 1);
        right.CreateEx(0, AfxRegisterWndClass(0), L"right", WS_CHILD | WS_VISIBLE, CRect(320, 10, 610, 410), &main, 2);
        // Fills the right panel exactly (290 by 400) and adds one window level, main > right >
        // inner > tree, because the enterprise tree sits one level deeper than the personal one
        // when it looks for its main window.
        rightInner.CreateEx(0, AfxRegisterWndClass(0), L"inner", WS_CHILD | WS_VISIBLE, CRect(0, 0, 290, 400), &right,
                            3);
        CPLMTree personal;
        CELMTree enterprise;
        ASSERT_TRUE(personal.Create(kTreeStyle, CRect(0, 0, 290, 400), &left, 4));
        ASSERT_TRUE(enterprise.Create(kTreeStyle, CRect(0, 0, 290, 400), &rightInner, 5));
        // Both trees are skinned under the same type, eSRT_LMTree, so the one record fetched by
        // that type below gives the background expected of them.
        CSkinResourceManager::SkinControl(eSRT_LMTree, &personal);
        CSkinResourceManager::SkinControl(eSRT_LMTree, &enterprise);
        ::SetForegroundWindow(main.GetSafeHwnd());

        lmtreefill::FillPersonal(personal, Books::Get().Org(0));
        personal.MakeSort(TVI_ROOT, eLMTreeSort_Personal);
        lmtreefill::FillOrganisation(enterprise, Books::Get().Org(500));
        enterprise.MakeSort(TVI_ROOT, eLMTreeSort_Enterprise);
        for (INT group : {1, 3})
            personal.Expand(personal.FindGroupById(group)->hItem, TVE_EXPAND);
        for (INT group : {5000, 5001, 5002})
            enterprise.Expand(enterprise.FindGroupById(group)->hItem, TVE_EXPAND);
        // Numbers loaded as a pointer pass would load them; one contact selected, one hovered.
        for (auto [tree, org, group, id] : {std::tuple<CLMTreeBase*, INT, INT, INT>{&personal, 0, 1, 11},
                                           {&personal, 0, 3, 13}, {&enterprise, 500, 5001, 21},
                                           {&enterprise, 500, 5002, 23}})
            tree->GetItemPhoneList(tree->FindItemById(org, group, id));
        personal.SelectItem(personal.FindItemById(0, 3, 13)->hItem);
        enterprise.SelectItem(enterprise.FindItemById(500, 5002, 23)->hItem);
        // Contact 11 has a row rectangle only because group 1 was expanded above. FALSE asks for
        // the whole row, of which just the vertical centre is used.
        CRect row;
        personal.GetItemRect(personal.FindItemById(0, 1, 11)->hItem, &row, FALSE);
        kit::MouseMove(personal.GetSafeHwnd(), 60, row.CenterPoint().y);
        kit::PumpMessages(100);
        // Paints frames and child windows before returning, so the picture shows the final
        // selection and hover state.
        main.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        kit::PumpMessages(100);

        auto* record = static_cast<tagLMTreeControlResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_LMTree));
        ASSERT_TRUE(record);
        // The tree is 400 pixels high, so y = 390 tests the empty area under the last row. Filling
        // in enough extra rows to reach it would break this check.
        EXPECT_EQ(kit::SurfacePixel(personal.GetSafeHwnd(), 140, 390), record->crBkgnd);
        EXPECT_TRUE(kit::SaveWindowPng(main.GetSafeHwnd(), BinDir() + "/../contact-trees.png"));
        // Destroyed explicitly while both tree objects are still whole and their parent windows
        // exist.
        personal.DestroyWindow();
        enterprise.DestroyWindow();
    }
    // The books outlive this test, so they are collapsed again here, as the TreeView fixture does
    // in its TearDown.
    Books::Get().CollapseAll();
    // Comes after the inner block, whose end has already destroyed every skinned window.
    CSkinResourceManager::UnInitaliseVarnex();
}

} // namespace
