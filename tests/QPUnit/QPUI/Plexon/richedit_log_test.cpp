// The picture rich edit and the multi-party action log: pictures as objects with their
// records' ids at UTF-16 positions, the record list and its ids, file and emoticon pictures,
// the layout of a log entry with its time following TZ, and the log starting again once full.
#include "MultiCallRichEdit.h"
#include "plexon_test_util.h"
#include "common/richedit_objects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace pxtest;
using plexon::CMultiCallRichEdit;

namespace {

std::wstring Text(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return std::wstring(static_cast<LPCWSTR>(s));
}

using Obj = vltest::RichObject;
constexpr auto Objects = vltest::RichObjects;

HBITMAP Bitmap(int w = 6, int h = 5)
{
    return ::CreateBitmap(w, h, 1, 32, nullptr);
}

// A small 24-bit BMP file of one colour.
void WriteBmp(const std::filesystem::path& path)
{
    const int w = 2, h = 2, row = 8, size = 54 + row * h;
    unsigned char b[54 + 16] = {'B', 'M'};
    auto put = [&b](int at, unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = (v >> (8 * i)) & 0xFF;
    };
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, w, 4);
    put(22, h, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, row * h, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            b[54 + y * row + x * 3] = 200;
            b[54 + y * row + x * 3 + 2] = 30;
        }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b), size);
}

class RichEditLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(log.CreateCtrl(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                                   CRect(0, 0, 283, 120), parent.wnd(), 212));
    }
    Spy parent{{}, 400, 300};
    CMultiCallRichEdit log;
};

TEST_F(RichEditLog, PicturesTakeTheirRecordsIdAtUtf16PositionsAndAtZeroGoToTheEnd)
{
    // A character outside the basic plane takes two positions, a break one.
    log.AppendWindowText(L"a\U00020000\r\nb");
    log.SetSel(0, 0);
    const struct {
        int position;
        int answer;  // where the picture lands, and what the record keeps
    } cases[] = {
        {0, 6},   // a, two units, break, b: 5 positions, the picture the 6th
        {-1, 7},  // negative: also the end
        {1, 1},   // above 0: right there, whatever the selection
    };
    DWORD user = 100;
    for (const auto& c : cases) {
        EXPECT_EQ(log.InsertBitmap(Bitmap(), c.position, eQWImageType_Png, user++), c.answer) << c.position;
        const INSERTIMGINFO* info = log.GetImages().back();
        EXPECT_EQ(info->nPosition, c.answer);
        EXPECT_EQ(info->eType, eQWImageType_Png);
    }
    ASSERT_EQ(log.GetImages().size(), 3u);
    EXPECT_EQ(log.GetImages()[0]->dwUserData, 100u);
    EXPECT_EQ(log.GetImages()[2]->dwUserData, 102u);
    // The objects carry the ids 0, 1, 2, not the callers' values; the first two moved on by one
    // when the third came in front of them.
    EXPECT_EQ(Objects(log), (std::vector<Obj>{{1, 2}, {6, 0}, {7, 1}}));
    EXPECT_EQ(log.GetNextImageId(), 3u);

    // Reset frees every record and starts the ids again.
    log.Reset();
    EXPECT_TRUE(log.GetImages().empty());
    EXPECT_EQ(Text(log), L"");
    EXPECT_EQ(log.InsertBitmap(Bitmap(), 0, eQWImageType_Bmp, 0), 1);
    EXPECT_EQ(log.GetImages().back()->nId, 0u);
    EXPECT_EQ(Objects(log), (std::vector<Obj>{{0, 0}}));
}

TEST_F(RichEditLog, FailedInsertionsKeepNoRecordAndUseNoId)
{
    EXPECT_EQ(log.InsertBitmap(nullptr, 0, eQWImageType_Bmp, 0), -1);
    EXPECT_EQ(log.InsertBitmap(L"x", nullptr, 0, eQWImageType_Bmp, 0), -1);
    EXPECT_EQ(log.InsertBitmap(nullptr, L"/nowhere/x.bmp", 0, eQWImageType_Bmp, 0), -1);
    EXPECT_EQ(log.InsertBitmap(L"x", L"/nowhere/x.bmp", 0, eQWImageType_Bmp, 0), -1);
    INSERTIMGINFO outside;
    EXPECT_EQ(log.InsertBitmap(nullptr, &outside), -1);
    // The emoticon by number: its file is missing.
    log.SetBmpEmotionFileFolderPath(L"/nowhere");
    EXPECT_EQ(log.InsertEmotion(3, 0, eQWImageType_Bmp, 0), -1);
    EXPECT_TRUE(log.GetImages().empty());
    EXPECT_EQ(log.GetNextImageId(), 0u);
    EXPECT_TRUE(Objects(log).empty());
    EXPECT_EQ(Text(log), L"");
    // The animated forms embed nothing.
    EXPECT_EQ(log.InsertGifImage(L"a", 1), 0);
    EXPECT_EQ(log.InsertGifImage(1), 0);
    EXPECT_TRUE(Objects(log).empty());
}

TEST_F(RichEditLog, FilePicturesKeepNameAndPathAndReplaceTheirPlace)
{
    const auto dir = std::filesystem::temp_directory_path() / ("vlrichedit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The emoticon folders name their pictures "<number>.gif" whatever the kind.
    WriteBmp(dir / "7.gif");
    WriteBmp(dir / "pic.bmp");
    log.SetBmpEmotionFileFolderPath(dir.wstring().c_str());
    EXPECT_EQ(log.GetBmpFilePath(7, L""), CString((dir / "7.gif").wstring().c_str()));
    EXPECT_EQ(log.GetBmpFilePath(-1, L"pic.bmp"), CString((dir / "pic.bmp").wstring().c_str()));
    EXPECT_EQ(log.GetBmpFilePath(-1, L""), CString());

    log.AppendWindowText(L"hello [x] world");
    EXPECT_EQ(log.InsertEmotion(7, 0, eQWImageType_Bmp, 9), 16);
    ASSERT_EQ(log.GetImages().size(), 1u);
    EXPECT_STREQ(log.GetImages()[0]->pszName, L"7.bmp");
    EXPECT_EQ(std::wstring(log.GetImages()[0]->pszPath), (dir / "7.gif").wstring());

    const std::wstring pic = (dir / "pic.bmp").wstring();
    EXPECT_EQ(log.ReplaceFixPositionWithBitmap(L"pic", pic.c_str(), 6, 3, eQWImageType_Bmp, 1), 6);
    EXPECT_EQ(Text(log), L"hello \uFFFC world\uFFFC");
    EXPECT_EQ(Objects(log), (std::vector<Obj>{{6, 1}, {13, 0}}));
    // An unreadable file replaces nothing.
    EXPECT_EQ(log.ReplaceFixPositionWithBitmap(L"x", L"/nowhere/x.bmp", 1, 3, eQWImageType_Bmp, 1), -1);
    EXPECT_EQ(Text(log), L"hello \uFFFC world\uFFFC");
    std::filesystem::remove_all(dir);
}

TEST_F(RichEditLog, CharacterFormatGoesOnlyToASelection)
{
    log.AppendWindowText(L"abcdef");
    CHARFORMATW red;
    red.dwMask = CFM_COLOR;
    red.crTextColor = RGB(255, 0, 0);
    log.SetSel(2, 2);
    log.SetSelCharFromat(red);
    log.SetSel(0, 6);
    CHARFORMATW cf;
    log.GetSelectionCharFormat(cf);
    EXPECT_NE(cf.crTextColor, RGB(255, 0, 0));
    log.SetSel(1, 3);
    log.SetSelCharFromat(red);
    log.SetSel(1, 3);
    log.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(255, 0, 0));
    log.SetSel(0, 1);
    log.GetSelectionCharFormat(cf);
    EXPECT_NE(cf.crTextColor, RGB(255, 0, 0));
}

// The local time in the zone TZ names, now.
std::wstring LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    wchar_t text[32] = {};
    std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

TEST_F(RichEditLog, AnEntryIsMarkTimeBreakIndentedTextBreak)
{
    ZoneScope zone("Asia/Shanghai");
    log.SetTextColor(RGB(111, 111, 111));
    const std::wstring before = LocalNow();
    log.InsertActionDetailText(L"主叫话机已经接通，正在呼叫被叫...");
    const std::wstring after = LocalNow();

    const std::wstring text = Text(log);
    ASSERT_GT(text.size(), 21u);
    EXPECT_EQ(text[0], L'\uFFFC');
    const std::wstring time = text.substr(1, 19);
    EXPECT_TRUE(time == before || time == after) << std::string(time.begin(), time.end());
    EXPECT_EQ(text.substr(20), L"\r\n主叫话机已经接通，正在呼叫被叫...\r\n");

    // The mark is a kept record with id 0 and user value 0 at the start.
    ASSERT_EQ(log.GetImages().size(), 1u);
    EXPECT_EQ(log.GetImages()[0]->nId, 0u);
    EXPECT_EQ(log.GetImages()[0]->nPosition, 1);
    EXPECT_EQ(Objects(log), (std::vector<Obj>{{0, 0}}));

    // Time in the time colour, the text in the text colour, indented 150 twips; the next
    // paragraph starts back at -150.
    CHARFORMATW cf;
    log.SetSel(2, 10);
    log.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(0, 0, 0));
    PARAFORMAT pf;
    log.GetParaFormat(pf);
    EXPECT_NE(pf.dxStartIndent, 150);
    log.SetSel(22, 25);
    log.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, RGB(111, 111, 111));
    log.GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 150);
    EXPECT_EQ(pf.wAlignment, PFA_LEFT);
    log.SetSel(-1, -1);
    log.GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, -150);

    // A second entry's mark takes id 1.
    log.InsertActionDetailText(L"您已经离开了会议!");
    ASSERT_EQ(log.GetImages().size(), 2u);
    EXPECT_EQ(log.GetImages()[1]->nId, 1u);
}

TEST_F(RichEditLog, TheTimeFollowsTheZone)
{
    std::wstring shanghai, utc;
    for (int attempt = 0; attempt < 3; ++attempt) {
        log.Reset();
        {
            ZoneScope zone("Etc/GMT-8");
            log.InsertActionDetailText(L"a");
        }
        {
            ZoneScope zone("UTC");
            log.InsertActionDetailText(L"b");
            utc = LocalNow();
        }
        const std::wstring text = Text(log);
        shanghai = text.substr(1, 19);
        if (text.substr(text.find(L'b') - 21, 19) == utc)
            break;  // both read within one second
    }
    const std::wstring text = Text(log);
    const std::wstring second = text.substr(text.find(L'b') - 21, 19);
    ASSERT_EQ(second, utc);
    // Eight hours apart: the hour fields differ by 8 modulo 24.
    const int h1 = std::stoi(shanghai.substr(11, 2)), h2 = std::stoi(second.substr(11, 2));
    EXPECT_EQ((h1 - h2 + 24) % 24, 8);
}

TEST_F(RichEditLog, TheViewFollowsTheLastEntry)
{
    for (int i = 0; i < 20; ++i)
        log.InsertActionDetailText(L"呼叫超时");
    EXPECT_TRUE(kit::PumpUntil([&] { return log.GetFirstVisibleLine() > 0; }, 2000));
    // The last line is the empty one after the last break; the view reaches it.
    const int lines = log.GetLineCount();
    EXPECT_GE(log.GetFirstVisibleLine(), lines - 10);
}

TEST_F(RichEditLog, AFullLogStartsAgainBeforeTheNextLine)
{
    const std::wstring chunk(1000, L'话');
    int entries = 0;
    while (log.GetWindowTextLength() <= CMultiCallRichEdit::kMaxLogLength) {
        log.AppendActionLine(RGB(255, 0, 0), chunk.c_str());
        ++entries;
    }
    EXPECT_EQ(entries, 11);  // 24 characters of mark, time and breaks, plus the text
    EXPECT_EQ(log.GetImages().size(), 11u);
    EXPECT_EQ(log.GetTextColor(), RGB(255, 0, 0));

    log.AppendActionLine(RGB(0, 0, 255), L"网络已中断！");
    const std::wstring text = Text(log);
    EXPECT_EQ(text.substr(20), L"\r\n网络已中断！\r\n");
    ASSERT_EQ(log.GetImages().size(), 1u);
    EXPECT_EQ(log.GetImages()[0]->nId, 0u);
    EXPECT_EQ(log.GetTextColor(), RGB(0, 0, 255));

    // At exactly the limit nothing is emptied.
    log.Reset();
    log.AppendWindowText(std::wstring(CMultiCallRichEdit::kMaxLogLength, L'x').c_str());
    log.AppendActionLine(RGB(0, 0, 0), L"x");
    EXPECT_EQ(log.GetWindowTextLength(), CMultiCallRichEdit::kMaxLogLength + 24 + 1);
}

TEST_F(RichEditLog, FormatAndStyleHelpers)
{
    log.SetEventMask(ENM_CHANGE);
    log.SetEditEventMask(ENM_LINK | ENM_SELCHANGE);
    EXPECT_EQ(log.GetEventMask(), DWORD(ENM_CHANGE | ENM_LINK | ENM_SELCHANGE));
    EXPECT_TRUE(log.SendMessage(EM_GETAUTOURLDETECT, 0, 0));

    log.AppendWindowText(L"line");
    log.SetSel(0, 0);
    log.SetShowLineSpace(40);
    PARAFORMAT2 pf;
    log.GetParaFormat(pf);
    EXPECT_EQ(pf.dxStartIndent, 40);
    EXPECT_EQ(pf.dxOffset, 40);
    EXPECT_EQ(pf.wAlignment, PFA_LEFT);

    ::SetWindowLongW(log.GetSafeHwnd(), GWL_EXSTYLE, LONG(WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY));
    log.SetTransparantBG();
    EXPECT_EQ(log.GetExStyle(), DWORD(WS_EX_TRANSPARENT));

    EXPECT_FALSE(log.GetEditFont(nullptr));
    EXPECT_FALSE(log.SetEditFont(nullptr));
    LOGFONTW font{};
    EXPECT_TRUE(log.GetEditFont(&font));
    EXPECT_EQ(font.lfWidth, 200);
    EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
    std::wcscpy(font.lfFaceName, L"宋体");
    font.lfHeight = 120;  // tenths of a point
    EXPECT_TRUE(log.SetEditFont(&font));
}

TEST_F(RichEditLog, TheFrameFollowsTheMouse)
{
    EXPECT_FALSE(log.IsHovering());
    kit::MouseMove(log.GetSafeHwnd(), 20, 20);
    kit::PumpMessages(20);
    EXPECT_TRUE(log.IsHovering());
    kit::MouseLeave(log.GetSafeHwnd());
    EXPECT_TRUE(kit::PumpUntil([&] { return !log.IsHovering(); }, 1000));
}

TEST_F(RichEditLog, TextHelpers)
{
    log.SetWindowTextEx(L"one\r\ntwo\r\nthree");
    EXPECT_EQ(log.FindSubString(L"two"), 4);
    EXPECT_EQ(log.FindSubString(L"four"), -1);
    log.SelFixLine(1);
    long a = 0, b = 0;
    log.GetSel(a, b);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 8);
    log.WantSomeBackSpace(3);
    log.WantRuturn();
    EXPECT_EQ(Text(log), L"one\r\ntwo\r\nthree   \r\n");
    log.SetWindowTextEx(L"new");
    EXPECT_EQ(Text(log), L"new");
    CString got;
    EXPECT_EQ(log.GetWindowTextEx(got), 0);
    EXPECT_EQ(got, CString(L"new"));
    log.ReadOnly(TRUE);
    EXPECT_TRUE(log.GetStyle() & ES_READONLY);
    log.Writable(TRUE);
    EXPECT_FALSE(log.GetStyle() & ES_READONLY);
}

} // namespace
