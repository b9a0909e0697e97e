// End to end: the skinned controls gallery's dialog with the real skin engine and the
// project's skin as the build draws it. Every item gets its record, a hovered skinned
// button shows the hover cell of the skin's own button picture, and the download bar shows
// the skin's fill pieces.
#include "gallery_dialog.h"

#include "mfc/testkit/testkit.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit = vl::mfc::test;

namespace {

// Opens the gallery dialog with the skin folder the build produced and compares what the controls
// show on screen with pixels read from the same picture files. The fixture applies the skin before
// creating the dialog and shuts the skin engine down after destroying it. Input and painting
// travel through the message loop, so the tests pump messages until a state or colour appears
// instead of reading it at once.
std::wstring SkinFolder()
{
    // Without the variable the skin is looked for below the current directory.
    const char* bin = std::getenv("VELMOR_BIN_DIR");
    return (QString::fromUtf8(bin ? bin : ".") + "/skin/Default").toStdWString();
}

// The channels are taken apart and put together again because a QRgb holds red in its high colour
// byte and a COLORREF in its low one, so the raw values cannot be compared.
COLORREF FilePixel(const QImage& img, int x, int y)
{
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

class Gallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CSkinnedGalleryDlg::ApplySkin(SkinFolder())) << "the skin is drawn by the build";
        ASSERT_TRUE(dlg.Create(IDD_SKINNED_GALLERY));
        kit::PumpMessages(50);
    }
    // Also runs when SetUp failed, so the dialog may have no window. The window goes before the
    // engine, as its controls hold pointers to the engine's records.
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        CSkinResourceManager::UnInitaliseVarnex();
    }
    QImage SkinPicture(const wchar_t* name) const
    {
        return QImage(QString::fromStdWString(SkinFolder() + L"/" + name));
    }
    CSkinnedGalleryDlg dlg{SkinFolder()};
};

} // namespace

TEST_F(Gallery, EveryItemWearsTheRecordOfItsType)
{
    // The part and the window are the same control seen through two base classes, so the test can
    // match the handle stored by the skin side with the real one.
    struct Item {
        const char* name;
        CSkinResourceBase* part;
        CWnd* wnd;
        int type;
    };
    const Item items[] = {
        {"title", &dlg.m_title, &dlg.m_title, eSRT_Static},
        {"dial", &dlg.m_dial, &dlg.m_dial, eSRT_Button},
        {"arrow", &dlg.m_arrow, &dlg.m_arrow, eSRT_Button},
        {"hold", &dlg.m_hold, &dlg.m_hold, eSRT_Button},
        {"mode", &dlg.m_mode, &dlg.m_mode, eSRT_SearchButton},
        {"panel", &dlg.m_panel, &dlg.m_panel, eSRT_TModeArrowButton},
        {"check", &dlg.m_show, &dlg.m_show, eSRT_CheckBox},
        {"radio", &dlg.m_callBack, &dlg.m_callBack, eSRT_RadioBox},
        {"edit", &dlg.m_name, &dlg.m_name, eSRT_EditControl},
        {"hot key", &dlg.m_hotKey, &dlg.m_hotKey, eSRT_EditControl},
        {"system bar", &dlg.m_system, &dlg.m_system, eSRT_ProgressControl},
    };
    for (const Item& i : items) {
        EXPECT_EQ(i.part->m_hSkinWnd, i.wnd->GetSafeHwnd()) << i.name;
        EXPECT_EQ(i.part->m_nResourceType, i.type) << i.name;
        // Compares pointers, not contents: the control must use the manager's own record for its
        // type.
        EXPECT_EQ(i.part->m_pResource, CSkinResourceManager::GetAssignResourceByType(i.type)) << i.name;
        EXPECT_NE(i.part->m_pResource, nullptr) << i.name;
    }
}

TEST_F(Gallery, HoveredButtonShowsTheSkinPicturesHoverCell)
{
    const QImage strip = SkinPicture(L"button.bmp");
    ASSERT_FALSE(strip.isNull());
    auto* rec = static_cast<tagButtonResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_Button));
    ASSERT_NE(rec, nullptr);
    const CRect normal = rec->rcState[eBtnNormal], hover = rec->rcState[eBtnHover];
    ASSERT_FALSE(hover.IsRectEmpty());

    CRect rc;
    dlg.m_dial.GetClientRect(&rc);
    // Inside the face, clear of the corners and of the centred caption: the nine-grid keeps
    // the 4-pixel edge column and stretches it down.
    const int x = 2, y = rc.Height() / 2;
    // Takes the cell's middle row, which lies in the stretched part of the nine-grid, so it can be
    // compared with the middle of a button of another height.
    const COLORREF hoverFace = FilePixel(strip, hover.left + x, hover.top + hover.Height() / 2);
    const COLORREF normalFace = FilePixel(strip, normal.left + x, normal.top + normal.Height() / 2);
    ASSERT_NE(hoverFace, normalFace) << "the two cells must differ for the check to mean anything";

    const HWND button = dlg.m_dial.GetSafeHwnd();
    EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(button, x, y) == normalFace; }))
        << std::hex << kit::SurfacePixel(button, x, y) << " vs " << normalFace;
    kit::MouseMove(button, rc.Width() / 2, rc.Height() / 2);
    // Waits for the state before looking at the pixel, so that a failure tells a missed hover from
    // a wrong picture.
    ASSERT_TRUE(kit::PumpUntil([&] { return dlg.m_dial.GetState() == eBtnHover; }));
    EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(button, x, y) == hoverFace; }))
        << std::hex << kit::SurfacePixel(button, x, y) << " vs " << hoverFace;

    // The pointer moved on to the dialog: the normal face again.
    CRect status;
    dlg.m_status.GetWindowRect(&status);
    dlg.ScreenToClient(&status);
    // Aims 2 pixels in from the status label's left and 6 above its top, a point given in the
    // dialog's own client coordinates.
    kit::MouseMove(dlg.GetSafeHwnd(), status.left + 2, status.top - 6);
    EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(button, x, y) == normalFace; }))
        << std::hex << kit::SurfacePixel(button, x, y) << " vs " << normalFace << " hovering "
        << dlg.m_dial.IsHovering() << " state " << dlg.m_dial.GetState();
}

TEST_F(Gallery, DownloadBarTakesThePostedPercentageAndTheSkinsPieces)
{
    // The position arrives by a posted message, so it is not there yet when the dialog has just
    // been created.
    ASSERT_TRUE(kit::PumpUntil([&] { return dlg.m_download.GetPos() == 65; }));
    dlg.m_download.Invalidate(FALSE);
    const QImage fill = SkinPicture(L"progress_fill.bmp");
    ASSERT_FALSE(fill.isNull());
    // The middle piece (from x 7) stretched across the filled part.
    const COLORREF middle = FilePixel(fill, 9, fill.height() / 2);
    CRect rc;
    dlg.m_download.GetClientRect(&rc);
    const HWND bar = dlg.m_download.GetSafeHwnd();
    // At 65 percent a bar 200 wide is filled up to about 130, so a third of the width (66) lies in
    // the fill and nine tenths (180) in the bare track.
    EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(bar, rc.Width() / 3, rc.Height() / 2) == middle; }));
    // Past the fill, the track's middle piece.
    const QImage track = SkinPicture(L"progress_track.bmp");
    EXPECT_EQ(kit::SurfacePixel(bar, rc.Width() * 9 / 10, rc.Height() / 2), FilePixel(track, 9, track.height() / 2));
}

TEST_F(Gallery, HoldButtonReportsPressAndReleaseToTheDialog)
{
    const HWND hold = dlg.m_hold.GetSafeHwnd();
    kit::MouseDown(hold, 5, 5);
    // The press must be seen before the release is sent, otherwise the status could be back at 0
    // before 2 was ever observed.
    ASSERT_TRUE(kit::PumpUntil([&] { return dlg.m_nHoldStatus == 2; }));
    kit::MouseUp(hold, 5, 5);
    EXPECT_TRUE(kit::PumpUntil([&] { return dlg.m_nHoldStatus == 0; }));
}
