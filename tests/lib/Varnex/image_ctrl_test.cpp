// The picture reader (files, memory, Base64, bitmaps of pictures) and the picture control's
// painting: background, centring and fitting, icon, grey state, frame, repaints and tip.
#include "ImageReader.h"
#include "res/picture_ids.h"
#include "common/skin_fake.h"
#include "mfc/file.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The picture is encoded through a buffer in memory, which gives tests the bytes of a real file
// without writing one.
std::string Encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes.toStdString();
}

const BYTE* Bytes(const std::string& s)
{
    return reinterpret_cast<const BYTE*>(s.data());
}

// A picture control on a spy window, 40 x 30 at (10, 10), counting its paints.
class CountingImageCtrl : public CImageCtrl {
public:
    int paints = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Paints are counted before the message is passed on. The base class must still get it, as
        // an unhandled WM_PAINT leaves the window invalid and would be sent again.
        if (message == WM_PAINT)
            ++paints;
        return CImageCtrl::WindowProc(message, wParam, lParam);
    }
};

struct Hosted {
    // The spy owns the parent window and is declared first, so the control is destroyed before it.
    Spy spy;
    CountingImageCtrl ctrl;
    explicit Hosted(int w = 40, int h = 30)
    {
        ctrl.SubclassWindow(spy.Child(L"STATIC", 0, 10, 10, w, h, 500));
        // The first paint runs here, so that tests start from a settled window.
        kit::PumpMessages(20);
    }
    void Repaint()
    {
        // No erase is asked for, which matters to the backdrop test, where an erase changes what
        // is shown.
        ctrl.Invalidate(FALSE);
        ctrl.UpdateWindow();
        kit::PumpMessages(10);
    }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(ctrl.GetSafeHwnd(), x, y); }
    // The box of pixels of colour c.
    CRect Box(COLORREF c, int w = 40, int h = 30) const
    {
        // The box starts inside out, so the first match sets all four sides. Right and bottom are
        // exclusive: a single pixel at (3, 4) gives (3, 4, 4, 5). Without a match the box stays
        // inside out.
        CRect r(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (At(x, y) == c)
                    r = CRect(std::min<int>(r.left, x), std::min<int>(r.top, y), std::max<int>(r.right, x + 1),
                              std::max<int>(r.bottom, y + 1));
        return r;
    }
};

} // namespace

TEST(ImageReader, LoadFromFileKeepsOrDropsThePicture)
{
    Folder folder;
    const std::wstring png = folder.Save(L"p.png", Solid(6, 4, kRed));
    const std::wstring text = folder.Write(L"t.txt", "not a picture at all");
    const std::wstring empty = folder.Write(L"e.png", "");
    CImageReader reader;
    // For a load by path, 1 means that the file could be read, not that it held a picture.
    // HasPicture or GetImageSize has to tell the two apart.
    EXPECT_EQ(reader.Load(png.c_str()), 1);
    CSize size;
    EXPECT_EQ(reader.GetImageSize(nullptr, size), 1);
    EXPECT_EQ(size, CSize(6, 4));
    EXPECT_EQ(reader.GetBitmapFilePath(), CString(png.c_str()));
    // A file that is not a picture: loaded as far as the reader goes, but nothing in it.
    for (const std::wstring& path : {text, empty}) {
        EXPECT_EQ(reader.Load(path.c_str()), 1);
        EXPECT_FALSE(reader.HasPicture());
        // A failed size query also clears the size passed in, so the 6 x 4 from before does not
        // linger.
        EXPECT_EQ(reader.GetImageSize(nullptr, size), 0);
        EXPECT_EQ(size, CSize(0, 0));
    }
    EXPECT_EQ(reader.Load(folder.Path(L"missing.png").c_str()), 0);
    EXPECT_EQ(reader.Load(static_cast<LPCWSTR>(nullptr)), 0);
}

TEST(ImageReader, LoadFromAnOpenFileOrArchiveReadsFromWhereItStands)
{
    // A picture stored after a little header of its own, as a document keeps one: the reader
    // takes what follows the part the caller has already read.
    Folder folder;
    const std::string png = Encoded(Solid(7, 5, kBlue), "PNG");
    const std::string header = "HDR1";
    const std::wstring path = folder.Write(L"doc.bin", header + png);
    const std::wstring text = folder.Write(L"t.txt", "HDR1 not a picture");
    struct Case {
        const char* name;
        const std::wstring& path;
        bool viaArchive;
        CSize want;
    } cases[] = {{"file", path, false, CSize(7, 5)},
                 {"archive", path, true, CSize(7, 5)},
                 {"file, no picture", text, false, CSize(0, 0)},
                 {"archive, no picture", text, true, CSize(0, 0)}};
    for (const Case& k : cases) {
        CImageReader reader;
        // The reader starts with a 7 x 5 picture, so the cases without a picture also show that a
        // load from a file or archive drops the old one, unlike a load from memory.
        ASSERT_EQ(reader.Load(Bytes(png), int(png.size())), 1) << "a picture to be replaced";
        CFile file;
        ASSERT_TRUE(file.Open(k.path.c_str(), CFile::modeRead | CFile::shareDenyWrite)) << k.name;
        BOOL loaded = 0;
        if (k.viaArchive) {
            // An archive reads ahead into a buffer of its own, so the file's position says nothing
            // about how far the caller has got. The reader has to continue from the archive
            // itself.
            CArchive ar(&file, CArchive::load);
            DWORD magic = 0;
            ar >> magic;
            // The bytes of "HDR1" are 48 44 52 31 in hex, which read as a little-endian number
            // give 0x31524448.
            EXPECT_EQ(magic, 0x31524448u) << k.name;
            loaded = reader.Load(ar);
        } else {
            char skip[4];
            ASSERT_EQ(file.Read(skip, 4), 4u);
            loaded = reader.Load(file);
        }
        EXPECT_EQ(loaded, 1) << k.name;
        CSize size;
        // A wanted width of 0 stands for no picture, for which the size query returns 0.
        EXPECT_EQ(reader.GetImageSize(nullptr, size), k.want.cx ? 1 : 0) << k.name;
        EXPECT_EQ(size, k.want) << k.name;
        EXPECT_TRUE(file.IsOpen()) << k.name << ": the caller's file stays open";
        EXPECT_TRUE(reader.GetBitmapFilePath().IsEmpty()) << k.name << ": only a load by path keeps a path";
    }
}

TEST(ImageReader, LoadFromAnImageResource)
{
    CImageReader reader;
    EXPECT_EQ(reader.Load(UINT(IDI_VX_IMAGE)), 1);
    CSize size;
    EXPECT_EQ(reader.GetImageSize(nullptr, size), 1);
    EXPECT_EQ(size, CSize(16, 12));
    // A resource that is not found leaves the earlier picture in place, as the next check shows.
    EXPECT_EQ(reader.Load(UINT(IDP_VX_TIP16)), 0);  // a PNG resource is not of kind IMAGE
    EXPECT_TRUE(reader.HasPicture());
}

TEST(ImageReader, MemoryAndBase64LoadsKeepThePictureOnFailure)
{
    const std::string png = Encoded(Solid(5, 3, kBlue), "PNG");
    const std::string garbage = "xyzxyz";
    CImageReader reader;
    EXPECT_EQ(reader.Load(Bytes(png), int(png.size())), 1);
    // None of these loads may touch the 5 x 3 picture already held: the new bytes replace it only
    // once they have proved to be a picture.
    const struct {
        const char* name;
        const BYTE* bytes;
        int length;
        BOOL result;
    } memory[] = {{"null", nullptr, 10, 0}, {"zero length", Bytes(png), 0, 0}, {"garbage", Bytes(garbage), 6, 0}};
    for (const auto& c : memory) {
        EXPECT_EQ(reader.Load(c.bytes, c.length), c.result) << c.name;
        EXPECT_TRUE(reader.HasPicture()) << c.name;
    }
    const QByteArray b64 = QByteArray::fromStdString(Encoded(Solid(9, 2, kRed), "PNG")).toBase64();
    const struct {
        const char* name;
        std::string text;
        BOOL result;
        CSize size;  // the picture held afterwards
    } base64[] = {
        {"garbage", "!!!! not base64 ????", 1, CSize(5, 3)},
        {"base64 of text", QByteArray("just some words").toBase64().toStdString(), 1, CSize(5, 3)},
        {"picture", b64.toStdString(), 1, CSize(9, 2)},
    };
    for (const auto& c : base64) {
        EXPECT_EQ(reader.LoadAndDecodebyBase64(c.text.c_str(), int(c.text.size())), c.result) << c.name;
        CSize size;
        reader.GetImageSize(nullptr, size);
        EXPECT_EQ(size, c.size) << c.name;
    }
    // Only a null pointer or a zero length makes the Base64 load return 0 here.
    EXPECT_EQ(reader.LoadAndDecodebyBase64(nullptr, 4), 0);
    EXPECT_EQ(reader.LoadAndDecodebyBase64("AAAA", 0), 0);
}

TEST(ImageReader, CopiesShareThePicture)
{
    const std::string png = Encoded(Solid(5, 3, kBlue), "PNG");
    CImageReader a;
    a.Load(Bytes(png), int(png.size()));
    CImageReader b(a);
    // Freeing the original before looking at the copy shows that Free gives up only the reader's
    // own hold on the picture.
    a.Free();
    CSize size;
    EXPECT_EQ(b.GetImageSize(nullptr, size), 1);
    EXPECT_EQ(size, CSize(5, 3));
}

TEST(ImageReader, LoadImageExRendersOverWhite)
{
    Folder folder;
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // Just this one pixel is opaque. Its neighbour stays transparent and must come out white,
    // because the bitmap is drawn over a white ground.
    img.setPixel(0, 0, qRgb(255, 0, 0));
    const std::wstring png = folder.Save(L"a.png", img);
    // The caller owns the returned bitmap and has to delete it.
    HBITMAP bitmap = CImageReader::LoadImageEx(png.c_str());
    ASSERT_NE(bitmap, nullptr);
    const std::vector<COLORREF> px = Pixels(bitmap);
    ASSERT_EQ(px.size(), 8u);
    EXPECT_EQ(px[0], kRed);
    EXPECT_EQ(px[1], kWhite);
    ::DeleteObject(bitmap);
    EXPECT_EQ(CImageReader::LoadImageEx(folder.Write(L"x.png", "nope").c_str()), nullptr);
    EXPECT_EQ(CImageReader::LoadImageEx(folder.Path(L"missing.png").c_str()), nullptr);
    EXPECT_EQ(CImageReader::MakeBitmapHandle(nullptr, kWhite), nullptr);
}

TEST(ImageCtrl, PictureIsCentredOrFittedToItsArea)
{
    Folder folder;
    const struct {
        // The picture is placed by halves around the middle of its area, here (20, 15). A width of
        // 10 spans 15 to 25. A width of 9 is halved to 4 and spans 16 to 24, so odd sizes lose a
        // pixel. A side longer than the area is cut down to it by itself: 60 x 6 becomes 40 x 6,
        // without keeping the proportions. The space frame takes 2 more pixels off each side, so
        // 15 to 25 becomes 17 to 23.
        const char* name;
        CSize picture;
        CRect area;  // set with SetImagePosition; empty: the client area
        BOOL space;
        CRect expect;
    } cases[] = {
        {"centred in the client", CSize(10, 6), CRect(), FALSE, CRect(15, 12, 25, 18)},
        {"odd sizes", CSize(9, 5), CRect(), FALSE, CRect(16, 13, 24, 17)},
        {"wider than the client", CSize(60, 6), CRect(), FALSE, CRect(0, 12, 40, 18)},
        {"higher than the client", CSize(10, 50), CRect(), FALSE, CRect(15, 0, 25, 30)},
        {"in an area", CSize(4, 4), CRect(0, 0, 20, 10), FALSE, CRect(8, 3, 12, 7)},
        {"space frame", CSize(10, 6), CRect(), TRUE, CRect(17, 14, 23, 16)},
    };
    for (const auto& c : cases) {
        // Each case gets a new control, as area and space settings would otherwise carry over.
        Hosted h;
        h.ctrl.SetBitmapImage(folder.Save(L"p.png", Solid(c.picture.cx, c.picture.cy, kRed)).c_str(), 0xFFFFFFFF);
        if (!c.area.IsRectEmpty())
            h.ctrl.SetImagePosition(c.area.left, c.area.top, c.area.Width(), c.area.Height());
        h.ctrl.DrawSpaceFrame(c.space);
        h.Repaint();
        EXPECT_EQ(h.Box(kRed), c.expect) << c.name;
        EXPECT_EQ(h.At(0, 29), c.expect.PtInRect(CPoint(0, 29)) ? kRed : kWhite) << c.name;
    }
}

TEST(ImageCtrl, ImagePositionWithoutSizeTakesThePictureSize)
{
    Hosted h;
    h.ctrl.SetImagePosition(3, 4, 0, 0);
    EXPECT_TRUE(h.ctrl.GetImageArea().IsRectEmpty());  // no picture: the whole client is used
    const std::string png = Encoded(Solid(5, 3, kBlue), "PNG");
    h.ctrl.Load(Bytes(png), int(png.size()));
    // One zero is enough to take both sides from the picture. The height 7 is dropped and the 5 x
    // 3 picture gives 3 + 5 = 8 and 4 + 3 = 7 for right and bottom.
    h.ctrl.SetImagePosition(3, 4, 0, 7);
    EXPECT_EQ(h.ctrl.GetImageArea(), CRect(3, 4, 8, 7));
}

TEST(ImageCtrl, IconStretchGreyAndFrame)
{
    Hosted h;
    HICON icon = MakeIcon(8, 6, kBlue);
    h.ctrl.SetIconImage(icon);
    h.Repaint();
    // The icon is centred like a picture: 20 - 4 = 16 and 15 - 3 = 12.
    EXPECT_EQ(h.Box(kBlue), CRect(16, 12, 24, 18));

    const std::string png = Encoded(Solid(5, 3, kRed), "PNG");
    h.ctrl.Load(Bytes(png), int(png.size()));
    h.ctrl.SetStretchDraw(TRUE);
    // Setting the colour is enough for the frame to be drawn here.
    h.ctrl.SetFrameColor(kBlue);
    h.Repaint();
    EXPECT_EQ(h.At(20, 15), kRed);  // the picture wins over the icon, stretched
    EXPECT_EQ(h.At(0, 10), kBlue);  // the frame
    EXPECT_EQ(h.At(39, 29), kBlue);

    h.ctrl.SetStateMode(TRUE);
    h.Repaint();
    // Grey is the weighted brightness cut to a whole number. Pure red has only the red share,
    // 0.299 * 255 = 76.245, so 76.
    const int grey = int(0.299 * 255);
    EXPECT_EQ(h.At(20, 15), RGB(grey, grey, grey));
}

TEST(ImageCtrl, SettingsRepaintOnlyOnChange)
{
    Hosted h;
    kit::PumpMessages(20);
    // The count is taken once the first paints are done, so that only paints caused by the
    // settings are added.
    const int before = h.ctrl.paints;
    h.ctrl.SetStateMode(TRUE);
    kit::PumpMessages(20);
    // Setting the same state again must not cause a second paint.
    h.ctrl.SetStateMode(TRUE);
    kit::PumpMessages(20);
    EXPECT_EQ(h.ctrl.paints, before + 1);
    h.ctrl.SetDrawFrame(TRUE);
    // These two settings do not repaint by themselves. A caller who wants to see them at once has
    // to invalidate the control, as Repaint does in the other tests.
    h.ctrl.SetBkgndColor(kRed);
    kit::PumpMessages(20);
    EXPECT_EQ(h.ctrl.paints, before + 1);
}

TEST(ImageCtrl, BackgroundColourBitmapAndCapturedBackdrop)
{
    Hosted h;
    h.ctrl.SetBkgndColor(RGB(1, 2, 3));
    h.Repaint();
    EXPECT_EQ(h.At(20, 15), RGB(1, 2, 3));

    Folder folder;
    // Columns 0 to 2 are red and 3 to 5 carry the key colour, so x = 1 shows the bitmap and x = 4
    // what lies behind it. The setter repaints without being asked, hence no Repaint here.
    h.ctrl.SetBkgndBitmap(folder.Save(L"bk.bmp", Picture(6, 6, [](int x, int) { return x < 3 ? kRed : kKey; })).c_str());
    kit::PumpMessages(20);
    EXPECT_EQ(h.At(1, 1), kRed);
    EXPECT_EQ(h.At(4, 1), RGB(1, 2, 3));  // the key colour shows the background
    h.ctrl.SetBkgndBitmap(folder.Path(L"missing.bmp").c_str());
    kit::PumpMessages(20);
    EXPECT_EQ(h.At(1, 1), RGB(1, 2, 3));  // a failed load leaves no bitmap

    // With the captured backdrop the first paint before any erase shows the colour; an erase
    // then captures what the parent shows under the control.
    Hosted t;
    // The parent paints a colour different from the control's own, so the pixel tells which of the
    // two is showing.
    t.spy.paint = [](CDC* dc, const CRect& rc) { dc->FillSolidRect(&rc, RGB(7, 8, 9)); };
    t.ctrl.SetBkgndColor(RGB(1, 2, 3));
    t.ctrl.EnableTransBkgndMode(TRUE);
    t.Repaint();
    EXPECT_EQ(t.At(20, 15), RGB(1, 2, 3));
    ::RedrawWindow(t.spy.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    // The parent has to be painted before the control is erased, or there would be nothing of it
    // to capture.
    kit::PumpMessages(20);
    ::RedrawWindow(t.ctrl.GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    kit::PumpMessages(30);
    EXPECT_EQ(t.At(20, 15), RGB(7, 8, 9));
}

TEST(ImageCtrl, WindowTextBecomesTheTipOnMouseMove)
{
    Hosted h;
    h.ctrl.SetWindowText(L"a picture");
    // The tip window is not created along with the control but on the first mouse move, so before
    // that its handle is null.
    EXPECT_EQ(h.ctrl.GetToolTip().GetSafeHwnd(), nullptr);
    kit::MouseMove(h.ctrl.GetSafeHwnd(), 5, 5);
    kit::PumpMessages(20);
    ASSERT_NE(h.ctrl.GetToolTip().GetSafeHwnd(), nullptr);
    CString tip;
    h.ctrl.GetToolTip().GetText(tip, &h.ctrl);
    EXPECT_EQ(tip, CString(L"a picture"));
    // The child was asked for with style 0. A static control without SS_NOTIFY lets the mouse
    // through to its parent, so the control needs this style to see the moves that bring up the
    // tip.
    EXPECT_EQ(h.ctrl.GetStyle() & SS_NOTIFY, DWORD(SS_NOTIFY));
}
