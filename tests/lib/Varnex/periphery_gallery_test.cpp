// End to end: the periphery gallery's page with the real skin engine and the project's skin
// as the build draws it. The separator shows its record's colour and picture in use, the
// hovered tree member the record's hover colours.
#include "periphery_page.h"

#include "mfc/testkit/testkit.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit = vl::mfc::test;

namespace {

std::wstring SkinFolder()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return (QString::fromUtf8(bin ? bin : ".") + "/skin/Default").toStdWString();
}

class PeripheryGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CPeripheryPage::ApplySkin(SkinFolder())) << "the skin is drawn by the build";
        ASSERT_TRUE(page.CreatePage());
        kit::PumpMessages(50);
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
        CSkinResourceManager::UnInitaliseVarnex();
    }
    CPeripheryPage page;
};

void Repaint(CWnd& w)
{
    w.Invalidate(TRUE);
    w.UpdateWindow();
    kit::PumpMessages(20);
}

} // namespace

TEST_F(PeripheryGallery, SeparatorPaintsItsRecordInUse)
{
    auto* rec = page.m_separator.m_pSeparatorControlResource;
    ASSERT_NE(rec, nullptr) << "the skin has a separator record";
    ASSERT_TRUE(rec->BkImageInUse.GetSafeHandle());
    Repaint(page.m_separator);
    HWND h = page.m_separator.GetSafeHwnd();
    CRect rc;
    page.m_separator.GetClientRect(&rc);
    // The picture is the record's background colour with a line along its top.
    EXPECT_EQ(kit::SurfacePixel(h, rc.Width() / 2, rc.bottom - 1), rec->crBkgndInUse);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&rec->BkImageInUse);
    const COLORREF line = mem.GetPixel(rec->BkImageInUse.Width() / 2, 0);
    mem.SelectObject(old);
    EXPECT_EQ(kit::SurfacePixel(h, rc.Width() / 2, 0), line);
    EXPECT_NE(line, rec->crBkgndInUse);
}

TEST_F(PeripheryGallery, HoveredMemberShowsTheRecordsHoverColours)
{
    auto* rec = page.m_tree.m_pTreeControlResource;
    ASSERT_NE(rec, nullptr) << "the skin has a tree record";
    HWND h = page.m_tree.GetSafeHwnd();
    CRect line;
    page.m_tree.GetItemRect(page.m_member, &line, FALSE);
    kit::MouseMove(h, line.left + 60, line.CenterPoint().y);
    ASSERT_EQ(page.m_tree.GetHoverItem(), page.m_member);
    Repaint(page.m_tree);
    EXPECT_EQ(kit::SurfacePixel(h, line.right - 4, line.CenterPoint().y), rec->HoverItem.crBkgndInUse);
    EXPECT_EQ(kit::SurfacePixel(h, line.right - 1, line.CenterPoint().y), rec->HoverItem.crTextInUse);
    // The other rows keep the record's background.
    CRect other;
    page.m_tree.GetItemRect(page.m_tree.GetRootItem(), &other, FALSE);
    EXPECT_EQ(kit::SurfacePixel(h, other.right - 4, other.CenterPoint().y), rec->crBkgnd);
}
