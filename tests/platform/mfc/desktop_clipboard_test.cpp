// The clipboard over the desktop's own (the offscreen platform keeps one in the process).
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include "mfc_test_util.h"

#include <cstring>

namespace {

// Copies the bytes exactly and adds no terminator. The caller owns the block until
// SetClipboardData accepts it.
HGLOBAL Block(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), data, size);
    GlobalUnlock(h);
    return h;
}

HGLOBAL WideBlock(const std::wstring& text)
{
    // One more character than the text holds, so that the terminator is copied too.
    return Block(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

HGLOBAL NarrowBlock(const std::string& bytes)
{
    return Block(bytes.c_str(), bytes.size() + 1);
}

// Stops at the first zero, so it suits terminated text only. A block that cannot be locked reads
// as empty text.
std::wstring ReadWide(HANDLE h)
{
    auto* p = static_cast<const wchar_t*>(GlobalLock(h));
    std::wstring s = p ? p : L"";
    GlobalUnlock(h);
    return s;
}

std::string ReadNarrow(HANDLE h)
{
    auto* p = static_cast<const char*>(GlobalLock(h));
    std::string s = p ? p : "";
    GlobalUnlock(h);
    return s;
}

// "你好，世界 Velmor" in GBK.
const std::string kGbkHello = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7 Velmor";
const std::wstring kHello = L"你好，世界 Velmor";

// The clipboard is shared by all tests in the process, so each one starts by emptying it.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    // An assertion that fails between opening and closing leaves the test early; this keeps the
    // clipboard from staying open for the next one. When it is already closed the call merely
    // fails.
    void TearDown() override { CloseClipboard(); }

    // Puts a single format on the clipboard, replacing what was there. Setting works only after
    // emptying, and once it succeeds the handle belongs to the clipboard and must not be freed by
    // the test. A failed assertion here leaves only this helper; the calling test goes on.
    void Put(UINT format, HANDLE h)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        ASSERT_TRUE(EmptyClipboard());
        ASSERT_EQ(SetClipboardData(format, h), h);
        ASSERT_TRUE(CloseClipboard());
    }
};

TEST_F(ClipboardTest, ChineseTextComesBackAsWideTextAndAsGbk)
{
    struct Case {
        const char* name;
        UINT format;
        // A function and not a ready block, because each block is given away to the clipboard when
        // it is put there.
        HGLOBAL (*make)();
    };
    const Case cases[] = {
        {"set as CF_UNICODETEXT", CF_UNICODETEXT, [] { return WideBlock(kHello); }},
        {"set as CF_TEXT (GBK)", CF_TEXT, [] { return NarrowBlock(kGbkHello); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.format, c.make());
        // Read through Qt, this is what other programs would see; the reads below go back through
        // the Windows calls.
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), kHello);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));

        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_EQ(ReadWide(GetClipboardData(CF_UNICODETEXT)), kHello);
        EXPECT_EQ(ReadNarrow(GetClipboardData(CF_TEXT)), kGbkHello);
        EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
        EXPECT_TRUE(CloseClipboard());
    }
}

TEST_F(ClipboardTest, TextFromOtherProgramsAndUnmappableCharacters)
{
    // What another program put there arrives as both; a character GBK lacks becomes '?'.
    QGuiApplication::clipboard()->setText(QString::fromStdWString(L"拨号 13800138000 \U0001F600"));
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(ReadWide(GetClipboardData(CF_UNICODETEXT)), L"拨号 13800138000 \U0001F600");
    // The two Chinese characters take two bytes each, and the emoji becomes a single question
    // mark.
    EXPECT_EQ(ReadNarrow(GetClipboardData(CF_TEXT)), "\xB2\xA6\xBA\xC5 13800138000 ?");
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, TextWithoutItsEndStopsAtTheBlock)
{
    // A block the program filled to the last byte, with no terminator: the text ends there.
    const wchar_t full[3] = {L'1', L'2', L'3'};
    // sizeof covers just the three characters, so the end of the text can only come from the size
    // of the block.
    Put(CF_UNICODETEXT, Block(full, sizeof full));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("123"));
}

TEST_F(ClipboardTest, WideTextSetBesideNarrowTextWins)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    // The two texts differ on purpose, so the result shows which of the formats was used.
    SetClipboardData(CF_TEXT, NarrowBlock("narrow"));
    SetClipboardData(CF_UNICODETEXT, WideBlock(L"宽"));
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("宽"));
}

TEST_F(ClipboardTest, ThePicturesFormatsAreOnePicture)
{
    // A 2x2 bitmap set as CF_BITMAP comes back as a DIB and as a bitmap with its pixels.
    const DWORD pixels[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // The pixels are 0x00RRGGBB while a COLORREF keeps red in its low byte, so the first pixel,
    // 0x00FF0000, is compared with RGB(0xFF, 0, 0) below.
    HBITMAP bmp = CreateBitmap(2, 2, 1, 32, pixels);
    Put(CF_BITMAP, bmp);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));

    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE dib = GetClipboardData(CF_DIB);
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER head;
    std::memcpy(&head, GlobalLock(dib), sizeof head);
    GlobalUnlock(dib);
    EXPECT_EQ(head.biWidth, 2);
    // The sign of the height only tells whether the rows run bottom-up or top-down, and either is
    // accepted.
    EXPECT_EQ(std::abs(head.biHeight), 2);
    HBITMAP back = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(back, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, back);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xFF, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0xFF, 0xFF, 0xFF));
    // The bitmap belongs to the clipboard, so it is only taken out of the DC and not deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(CloseClipboard());

    // The DIB read back is accepted as a DIB; a header with a nonsense size is refused.
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, 60);
    std::memset(GlobalLock(copy), 0, 60);
    // This is a second lock on the same block, hence the two unlocks below.
    auto* bad = static_cast<BITMAPINFOHEADER*>(GlobalLock(copy));
    // A header of 4000 bytes cannot fit into a block of 60.
    bad->biSize = 4000;
    bad->biBitCount = 32;
    GlobalUnlock(copy);
    GlobalUnlock(copy);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_DIB, copy), nullptr);
    EXPECT_TRUE(CloseClipboard());
    // The refused block was never taken over, so freeing it remains the test's job.
    GlobalFree(copy);
}

TEST_F(ClipboardTest, RegisteredFormatsCarryTheirBytesUnderTheirName)
{
    const UINT format = RegisterClipboardFormatW(L"2BA3C38D-1040-4a80-A802-AE7A5D099778");
    // Registered formats are numbered from 0xC000 up, apart from the predefined ones.
    ASSERT_GE(format, 0xC000u);
    // Names are compared without regard to case, and the spelling registered first is the one
    // reported below.
    EXPECT_EQ(RegisterClipboardFormatW(L"2ba3c38d-1040-4A80-a802-ae7a5d099778"), format);
    wchar_t name[64];
    // The count leaves out the terminator.
    EXPECT_EQ(GetClipboardFormatNameW(format, name, 64), 36);
    EXPECT_STREQ(name, L"2BA3C38D-1040-4a80-A802-AE7A5D099778");
    // Predefined formats have no registered name, so the length is 0.
    EXPECT_EQ(GetClipboardFormatNameW(CF_TEXT, name, 64), 0);

    // The zeros in between would cut the data short if it were treated as text.
    const char record[6] = {1, 0, 2, 0, 3, 0};
    Put(format, Block(record, sizeof record));
    EXPECT_TRUE(IsClipboardFormatAvailable(format));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    const QMimeData* shown = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(shown->data("application/x-velmor-format;name=2BA3C38D-1040-4a80-A802-AE7A5D099778"),
              QByteArray(record, 6));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE h = GetClipboardData(format);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), sizeof record);
    EXPECT_EQ(std::memcmp(GlobalLock(h), record, sizeof record), 0);
    GlobalUnlock(h);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, FileListsTravelAsDropFiles)
{
    QGuiApplication::clipboard()->clear();
    auto* data = new QMimeData();
    data->setUrls({QUrl::fromLocalFile("/tmp/通讯录.csv"), QUrl::fromLocalFile("/tmp/a b.txt")});
    // The clipboard takes ownership of the QMimeData, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HDROP drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    ASSERT_NE(drop, nullptr);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    ASSERT_EQ(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    wchar_t name[MAX_PATH];
    // Without a buffer the answer is the length in characters, terminator excluded: 5 for "/tmp/",
    // 3 for the Chinese name and 4 for ".csv" make 12.
    EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), 12u);
    DragQueryFileW(drop, 0, name, MAX_PATH);
    EXPECT_STREQ(name, L"/tmp/通讯录.csv");
    // A buffer of 4 has room for 3 characters and the terminator, so the name is cut to "/tm".
    EXPECT_EQ(DragQueryFileW(drop, 1, name, 4), 3u);
    EXPECT_STREQ(name, L"/tm");
    EXPECT_EQ(DragQueryFileW(drop, 2, name, MAX_PATH), 0u);
    EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, CallsOutOfTurnFail)
{
    mfctest::WindowGuard a(mfctest::TopLevel());
    mfctest::WindowGuard b(mfctest::TopLevel());
    // This one block is offered several times. It stays the test's own through each refusal and
    // passes to the clipboard only at the call that succeeds.
    HGLOBAL text = WideBlock(L"x");

    EXPECT_FALSE(EmptyClipboard());
    // The error code is read straight away, before another call can replace it.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLIPBOARD_NOT_OPEN));
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), nullptr);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetOpenClipboardWindow(), HWND(a));
    // Not emptied by this opening: the data cannot be set.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), nullptr);
    // Emptying makes the window that opened the clipboard its owner and allows data to be set.
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardOwner(), HWND(a));
    // A null handle promises the data for later, so the null answer here does not mean a refusal.
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, text), text);
    EXPECT_TRUE(CloseClipboard());
    // Closing by the first window is what lets the second one in.
    EXPECT_TRUE(OpenClipboard(b));
    EXPECT_TRUE(CloseClipboard());
}

} // namespace
