// The project's own skin, as the build draws it beside the programs: every record the
// theme format defines, every image loaded and of a geometry its readers can cut.
#include "SkinRecordWalk.h"
#include "SkinResourceManager.h"
#include "common/varnex_test_util.h"
#include "common/project_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

// The 74 type ids of the theme format.
std::set<int> AllTypeIds()
{
    // The groups don't overlap: 14 + 21 + 17 + 16 + 6 = 74. As a set drops duplicates silently, an
    // id added twice would not raise the total.
    std::set<int> ids;
    for (int i = 1; i <= 14; ++i)
        ids.insert(i);
    for (int i : {50, 51, 52, 53, 60, 117, 150, 151, 180, 181, 200, 201, 202, 220, 221, 250, 280, 300, 320, 330, 331})
        ids.insert(i);
    for (int i = 100; i <= 116; ++i)
        ids.insert(i);
    for (int i = 251; i <= 266; ++i)
        ids.insert(i);
    for (int i = 400; i <= 405; ++i)
        ids.insert(i);
    return ids;
}

using vltest::ThemePath;

// The cast is not checked at run time, so the caller must pair the type id with its own record
// struct. A missing record comes back as null, and most callers here use the result at once.
template <typename T>
T* Record(int type)
{
    return static_cast<T*>(CSkinResourceManager::GetAssignResourceByType(type));
}

// Frames side by side that tile the whole strip, one pixel apart.
void ExpectStrip(int type, const CBitmapEx& image, const CRect* states, int frames)
{
    SCOPED_TRACE(type);
    // A fatal failure leaves only this helper; the calling test goes on with its next strip.
    ASSERT_NE(image.GetSafeHandle(), nullptr);
    for (int i = 0; i < frames; ++i) {
        EXPECT_FALSE(states[i].IsRectEmpty()) << "state " << i;
        // Each frame is measured against the first, so one cell of another width is reported with
        // the strip's type id from the trace.
        EXPECT_EQ(states[i].Width(), states[0].Width());
        EXPECT_EQ(states[i].Height(), image.Height());
    }
    // The right edge is exclusive, so it equals the width when the last frame ends on the image's
    // last column. Four frames of 20 with one pixel between them need 4 * 20 + 3 = 83.
    EXPECT_EQ(states[frames - 1].right, image.Width());
}

class ProjectSkin : public ::testing::Test {
protected:
    // Runs before each test, so each starts from a freshly set theme with base colour 0, even
    // after the test that tints it. If the theme can't be set, the fatal failure here keeps the
    // test body from running.
    void SetUp() override
    {
        CString path = ThemePath();
        ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(path, 0)) << "the skin is drawn by the build";
    }
};

} // namespace

TEST_F(ProjectSkin, HasARecordForEveryTypeIdAndEveryImageLoaded)
{
    for (int id : AllTypeIds()) {
        void* record = CSkinResourceManager::GetAssignResourceByType(id);
        // Fatal, because the walk below would otherwise be given a null record.
        ASSERT_NE(record, nullptr) << id;
        // The walk hands over the images of a record one by one, so the return inside the lambda
        // skips a single image, not the whole record.
        varnex::ForEachImage(id, record, [&](const varnex::ImageTriple& image) {
            // The edit's image has no element in the theme format, and each list box reads
            // only some of the five image lists (checked below).
            if (id == eSRT_EditControl || varnex::RecordClassOf(id) == varnex::RecordClass::ListBox)
                return;
            EXPECT_NE(image.loaded.GetSafeHandle(), nullptr) << id;
            // Without a tint the image in use shares the handle of the loaded one; the last test
            // shows the other case.
            EXPECT_EQ(image.inUse.GetSafeHandle(), image.loaded.GetSafeHandle()) << id;
        });
    }
}

TEST_F(ProjectSkin, ButtonStripsTileTheirImages)
{
    for (int id : AllTypeIds()) {
        if (varnex::RecordClassOf(id) != varnex::RecordClass::Button)
            continue;
        auto* r = Record<tagButtonResource>(id);
        // This strip holds two cells, not four, and is checked after the loop.
        if (id == eSRT_QDBtnTemplateManage)
            continue;
        // Works only while the ids from the first to the last of these buttons stay consecutive.
        if (id >= eSRT_QDBtnStartCall && id <= eSRT_QDBtnSaveRecord) {
            // Normal and disabled.
            EXPECT_EQ(r->rcState[3].right, r->BkImage.Width()) << id;
            // The disabled state is the second frame of the image and not the fourth: it starts
            // one separator pixel after the normal one.
            EXPECT_EQ(r->rcState[3].left, r->rcState[0].right + 1) << id;
            continue;
        }
        ExpectStrip(id, r->BkImage, r->rcState, 4);
    }
    auto* manage = Record<tagButtonResource>(eSRT_QDBtnTemplateManage);
    // Two cells and the separator between them: cells of 30 need an image 61 wide.
    EXPECT_EQ(manage->rcState[0].Width() * 2 + 1, manage->BkImage.Width());
    auto* check = Record<tagCheckBoxResource>(eSRT_CheckBox);
    // Check boxes and radio buttons carry six states where buttons and the combo box have four.
    ExpectStrip(eSRT_CheckBox, check->BkImage, check->rcState, 6);
    auto* radio = Record<tagRadioBoxResource>(eSRT_RadioBox);
    ExpectStrip(eSRT_RadioBox, radio->BkImage, radio->rcState, 6);
    auto* combo = Record<tagComboBoxResource>(eSRT_CombBox);
    ExpectStrip(eSRT_CombBox, combo->BkImage, combo->rcState, 4);
}

TEST_F(ProjectSkin, ButtonsWithIconsHaveBoth)
{
    // The types 100, 115, 116 and 117 are in the theme format too, but no icons are asked of them
    // here.
    for (int id : {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114}) {
        auto* r = Record<tagButtonResource>(id);
        EXPECT_NE(r->IconNormal.GetSafeHandle(), nullptr) << id;
        EXPECT_NE(r->IconHover.GetSafeHandle(), nullptr) << id;
        EXPECT_EQ(r->IconNormal.Width(), r->IconHover.Width()) << id;
    }
    auto* tabs = Record<tagHMenuPageControlResource>(eSRT_HMenuPageControl);
    // Pointers, so the loop looks at the record's own icons and makes no copies of the icon
    // objects.
    for (CIconEx* icon : {&tabs->PersonalLinkManIconNormal, &tabs->PersonalLinkManIconDown,
                          &tabs->EnterpriseLinkManIconNormal, &tabs->EnterpriseLinkManIconDown,
                          &tabs->RecentlyLinkManIconNormal, &tabs->RecentlyLinkManIconDown})
        EXPECT_NE(icon->GetSafeHandle(), nullptr);
}

TEST_F(ProjectSkin, FramesFitTheirCaptionBordersAndButtons)
{
    for (int id : {eSRT_MainFrame, eSRT_NorFrame}) {
        SCOPED_TRACE(id);
        auto* f = Record<tagFrameResource>(id);
        // The left piece sets the caption height that the middle and right pieces must share, and
        // that the buttons must fit into.
        const int caption = f->TitleLeft.Height();
        EXPECT_GT(caption, 0);
        EXPECT_EQ(f->TitleMid.Height(), caption);
        EXPECT_EQ(f->TitleRight.Height(), caption);
        EXPECT_GT(f->TitleMid.Width(), 5);  // stretched, not tiled
        // The caption buttons: four side by side, one pixel apart, inside the caption.
        for (CBitmapEx* b : {&f->SysBtnNormal, &f->SysBtnHover, &f->SysBtnDown}) {
            // One set of button rectangles serves the normal, hover and pressed images, so all
            // three must have the same size. The close button is the last of the four, and its
            // right edge is the image's width.
            EXPECT_EQ(b->Width(), f->rcCloseButton.right);
            EXPECT_EQ(b->Height(), f->nCloseHeight);
        }
        // The offset counts from the top: buttons 18 high set 4 down need a caption of at least
        // 22.
        EXPECT_LE(f->nTopOff + f->nCloseHeight, caption);
        EXPECT_EQ(f->LRBorderLeft.Width(), f->LRBorderRight.Width());
        EXPECT_EQ(f->BottomLeft.Height(), f->BottomMid.Height());
        EXPECT_EQ(f->BottomRight.Height(), f->BottomMid.Height());
        EXPECT_NE(f->Icon.GetSafeHandle(), nullptr);
        EXPECT_EQ(f->Icon.Width(), 16);
        EXPECT_NE(f->TitleFont.GetSafeHandle(), nullptr);
        EXPECT_GT(f->TopBkImage.Height(), 0);
        EXPECT_GT(f->BottomBkImage.Height(), 0);
    }
}

TEST_F(ProjectSkin, GridsListsAndTheScrollBarHaveTheirGeometry)
{
    auto* sb = Record<tagImageResource>(eSRT_ScrollBarControl);
    EXPECT_GE(sb->Image.Width(), 111);
    EXPECT_GE(sb->Image.Height(), 111);
    // The scroll-bar grid keeps the key colour in its unused sixth column.
    const auto px = vxtest::Pixels(static_cast<HBITMAP>(sb->Image.GetSafeHandle()));
    // Columns are 19 pixels apart, so the sixth starts at 5 * 19 = 95 and the pixel read is number
    // 97. The width of at least 111 keeps that index within the first row of pixels.
    EXPECT_EQ(px[size_t(5 * 19 + 2)], vxtest::kKey);

    auto* search = Record<tagTModeButtonResource>(eSRT_SearchButton);
    // Two rows of four cells: the last one must end at the image's right and bottom edges.
    EXPECT_EQ(search->rcCell[1][3].right, search->BkImage.Width());
    EXPECT_EQ(search->rcCell[1][3].bottom, search->BkImage.Height());
    auto* arrow = Record<tagTModeArrowButtonResource>(eSRT_TModeArrowButton);
    EXPECT_GT(arrow->nCellWidth, 0);
    EXPECT_EQ(arrow->rcCell[1][3].right, arrow->ArrowBkImage.Width());
    EXPECT_EQ(arrow->nEnableLineCount, 2);
    EXPECT_EQ(arrow->nDisableLineCount, 2);

    // Image lists: square cells, as many as they say.
    auto* log = Record<tagListBoxResource>(eSRT_TXRecordListBox);
    const std::pair<CBitmapEx*, int> lists[] = {{&log->IoTypeImageList, log->nIoTypeImageCount},
                                                {&log->AddLMImageList, log->nAddLMImageCount},
                                                {&log->DPhoneImageList, log->nDPhoneImageCount},
                                                {&log->SMImageList, log->nSMImageCount}};
    for (auto [image, count] : lists) {
        // Needed beside the width check, since a count of 0 with an image of no width would
        // satisfy that one as 0 = 0.
        EXPECT_GT(count, 0);
        // Five cells 16 high, for example, need an image 80 wide.
        EXPECT_EQ(image->Width(), count * image->Height());
    }
    auto* result = Record<tagListBoxResource>(eSRT_SearchLMResultListBox);
    EXPECT_EQ(result->SexImageList.Width(), result->nSexImageCount * result->SexImageList.Height());
    EXPECT_TRUE(result->bNeedSkinScrollBar);

    auto* page = Record<tagOptionControlPanelResource>(eSRT_PageControl);
    // The button is two pixels higher than its picture: a picture 22 high gives 24.
    EXPECT_EQ(page->nGroupButtonHeight, page->GBtnNormalBkImage.Height() + 2);
}

TEST_F(ProjectSkin, TintsToAnotherBaseColourAndBack)
{
    CString path = ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(path, RGB(22, 163, 74)));
    // Fetched after the tinted theme is set, so the pointer belongs to that load and not to the
    // one from SetUp.
    auto* login = Record<tagButtonResource>(eSRT_LoginButton);
    // Handles are compared, not pixels: this shows which image is in use, not what the tint looks
    // like.
    EXPECT_EQ(login->BkImageInUse.GetSafeHandle(), login->BkImageTinted.GetSafeHandle());
    CSkinResourceManager::CancelSystemColorChanged();
    // The same record pointer is read again, so cancelling the colour must switch the image within
    // the record and not replace the record.
    EXPECT_EQ(login->BkImageInUse.GetSafeHandle(), login->BkImage.GetSafeHandle());
}
