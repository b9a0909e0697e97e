// End to end: the report lists' gallery page with the real skin engine and the project's skin
// as the build draws it. The skinned owner-drawn list and the conversation frame themselves in
// the engine's in-use frame colours of their types; the list with per-cell editors draws its
// own two-tone border; the conversation shows its emoticons as pictures.
#include "report_page.h"

#include "mfc/testkit/testkit.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit = vl::mfc::test;

namespace {

std::wstring BinFolder()
{
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return QString::fromUtf8(bin ? bin : ".").toStdWString();
}

std::wstring SkinFolder()
{
    return BinFolder() + L"/skin/Default";
}

COLORREF WindowPixel(HWND hwnd, int x, int y)
{
    HDC dc = GetWindowDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

class ReportGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CReportGalleryPage::ApplySkin(SkinFolder())) << "the skin is drawn by the build";
        ASSERT_TRUE(page.Build(0, 0, BinFolder() + L"/report_gallery_emoticons"));
        kit::PumpMessages(50);
    }
    void TearDown() override
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
        CSkinResourceManager::UnInitaliseVarnex();
    }
    CReportGalleryPage page;
};

} // namespace

TEST_F(ReportGallery, ListsWearTheEnginesListRecord)
{
    void* record = CSkinResourceManager::GetAssignResourceByType(eSRT_ListControl);
    ASSERT_NE(record, nullptr);
    for (CSkinResourceBase* part : {static_cast<CSkinResourceBase*>(&page.m_tasks),
                                    static_cast<CSkinResourceBase*>(&page.m_rows),
                                    static_cast<CSkinResourceBase*>(&page.m_sounds)}) {
        EXPECT_EQ(part->m_nResourceType, int(eSRT_ListControl));
        EXPECT_EQ(part->m_pResource, record);
    }
}

TEST_F(ReportGallery, FramesUseTheColoursInUse)
{
    auto* record = static_cast<tagListControlResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_ListControl));
    ASSERT_NE(record, nullptr);
    page.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    kit::PumpMessages(20);

    // The owner-drawn list: the skin's frame colour in use, on every side.
    CRect w;
    page.m_tasks.GetWindowRect(&w);
    const HWND tasks = page.m_tasks.GetSafeHwnd();
    for (CPoint p : {CPoint(0, w.Height() / 2), CPoint(w.Width() - 1, w.Height() / 2), CPoint(w.Width() / 2, 0),
                     CPoint(w.Width() / 2, w.Height() - 1)})
        EXPECT_EQ(WindowPixel(tasks, p.x, p.y), record->crFrameInUse) << p.x << "," << p.y;

    // After a change of base colour the frame follows the tinted record.
    CSkinResourceManager::SetSystemBaseColor(RGB(22, 163, 74));
    page.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    kit::PumpMessages(20);
    record = static_cast<tagListControlResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_ListControl));
    EXPECT_EQ(WindowPixel(tasks, 0, w.Height() / 2), record->crFrameInUse);
    CSkinResourceManager::CancelSystemColorChanged();

    // The conversation: the rich-edit record's frame colour in use.
    auto* talk = static_cast<tagRichEditControlResource*>(
        CSkinResourceManager::GetAssignResourceByType(eSRT_RichEditControl));
    ASSERT_NE(talk, nullptr);
    EXPECT_EQ(page.m_talk.m_pResource, talk);
    page.m_talk.GetWindowRect(&w);
    int framed = 0;
    for (int x = 0; x < 4; ++x)
        framed += WindowPixel(page.m_talk.GetSafeHwnd(), x, w.Height() / 2) == talk->crFrameInUse ? 1 : 0;
    EXPECT_EQ(framed, 1);

    // The list with per-cell editors keeps its own border while it has no focus.
    page.m_rows.GetWindowRect(&w);
    EXPECT_EQ(WindowPixel(page.m_rows.GetSafeHwnd(), 0, w.Height() / 2), CXListCore::kBorderBlue);
    EXPECT_EQ(WindowPixel(page.m_rows.GetSafeHwnd(), 0, 0), CXListCore::kBorderLight);
}

TEST_F(ReportGallery, PageShowsItsRowsButtonsAndEmoticons)
{
    // Every emoticon code of the conversation became a picture: "/:D", "/:)", "/:P", "/:O",
    // "/:(" and the two system lines' pictures.
    CString text;
    page.m_talk.GetWindowText(text);
    EXPECT_EQ(text.Find(L"/:D"), -1);
    EXPECT_EQ(text.Find(L"/:P"), -1);
    EXPECT_NE(text.Find(L"不要迟到哦"), -1);
    EXPECT_EQ(page.m_tasks.GetItemCount(), 4);
    EXPECT_EQ(page.m_rows.GetItemCount(), 5);
    EXPECT_FALSE(page.m_rows.GetEnabled(3));
    for (int r = 0; r < 4; ++r) {
        ASSERT_NE(page.m_sounds.GetButton(r, 3), nullptr);
        EXPECT_EQ(page.m_sounds.GetButton(r, 3)->GetDlgCtrlID(), int(3000 + r * 10 + 3));
    }
}
