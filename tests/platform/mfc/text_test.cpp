// Fonts and text: face mapping, LOGFONT heights and metrics, DrawText layout flags
// measured against GetTextExtentPoint32, text output by pixels, device capabilities.

#include "mfc/afx.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks fonts, text measuring and text drawing by rendering into small white bitmaps in memory
// and looking at metrics, rectangles and leftover pixels. TextDc owns the DC and its bitmap and
// reports the box around the ink; FontGuard owns a font. A guard declared before its DC outlives
// it, so the font is out of the DC before it is deleted. Many expected sizes are measured with the
// same font in the same DC, which keeps them independent of the fonts installed. The last tests
// cover device capabilities and MulDiv.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A white memory DC of its own size with one font selected.
class TextDc {
public:
    TextDc(int w, int h, HFONT font = nullptr) : m_w(w), m_h(h)
    {
        m_dc = CreateCompatibleDC(nullptr);
        m_bmp = CreateCompatibleBitmap(m_dc, w, h);
        // The bitmap has to be in the DC before Clear, since a new memory DC has only a one-pixel
        // surface to paint on.
        m_oldBmp = SelectObject(m_dc, m_bmp);
        Clear();
        if (font)
            Select(font);
    }
    ~TextDc()
    {
        // The original objects go back first, because GDI does not delete a bitmap that is still
        // selected into a DC.
        if (m_oldFont)
            SelectObject(m_dc, m_oldFont);
        SelectObject(m_dc, m_oldBmp);
        DeleteObject(m_bmp);
        DeleteDC(m_dc);
    }
    void Select(HFONT f)
    {
        HGDIOBJ old = SelectObject(m_dc, f);
        // Only the first call keeps the previous font. On later calls the previous font is one a
        // test selected, and restoring that would leave the DC holding a test's font.
        if (!m_oldFont)
            m_oldFont = old;
    }
    // Besides painting white this resets the text colour and the transparent mode. Font, text
    // alignment and background colour stay as the test left them, so a later step must set those
    // again if it needs others.
    void Clear()
    {
        RECT all{0, 0, m_w, m_h};
        HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        FillRect(m_dc, &all, white);
        SetTextColor(m_dc, kBlack);
        SetBkMode(m_dc, TRANSPARENT);
    }
    // The box around every pixel that is not white; empty when nothing was drawn.
    RECT Ink() const
    {
        // The box starts inside out, so the first ink pixel sets all four sides. Right and bottom
        // are exclusive: a single pixel at (3, 4) gives {3, 4, 4, 5}.
        RECT r{m_w, m_h, -1, -1};
        for (int y = 0; y < m_h; ++y)
            for (int x = 0; x < m_w; ++x)
                if (GetPixel(m_dc, x, y) != kWhite) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        // Still -1 means that no pixel differed from white.
        if (r.right < 0)
            return RECT{0, 0, 0, 0};
        return r;
    }
    // A failed measurement is recorded as a test failure, but the caller still carries on with the
    // size returned.
    SIZE Extent(const std::wstring& s) const
    {
        SIZE sz{};
        EXPECT_TRUE(GetTextExtentPoint32W(m_dc, s.c_str(), int(s.size()), &sz));
        return sz;
    }
    TEXTMETRICW Metrics() const
    {
        TEXTMETRICW tm;
        EXPECT_TRUE(GetTextMetricsW(m_dc, &tm));
        return tm;
    }
    // Lets a TextDc be passed directly to GDI calls; ownership of the handle stays here.
    operator HDC() const { return m_dc; }

private:
    int m_w, m_h;
    HDC m_dc = nullptr;
    HBITMAP m_bmp = nullptr;
    HGDIOBJ m_oldBmp = nullptr;
    // Null until the first Select, which tells the destructor whether there is a font to put back.
    HGDIOBJ m_oldFont = nullptr;
};

// Deletes the font at the end of the scope. A DC that still uses the font should be gone, or have
// another font selected, by then.
struct FontGuard {
    HFONT h;
    explicit FontGuard(HFONT f) : h(f) {}
    ~FontGuard() { DeleteObject(h); }
    operator HFONT() const { return h; }
};

// The sign of the height matters: negative asks for a character height, positive for a cell
// height. Width, angles, precision and quality are left to the font mapper.
HFONT MakeFont(const wchar_t* face, int height, int weight = FW_NORMAL)
{
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Gives the face the DC really uses, which can differ from the name the font was created with.
std::wstring FaceOf(HDC dc)
{
    wchar_t face[64] = {};
    GetTextFaceW(dc, 64, face);
    return face;
}

// The family fontconfig, with the system's rules and the program's mapping, matches for a face.
QString FontconfigChoice(const wchar_t* face)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray name = QString::fromWCharArray(face).toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    // FcFontMatch expects both substitutions beforehand: first the configured rules, where a face
    // mapping takes effect, then the defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* chosen = nullptr;
    // The string belongs to the matched pattern, so it is copied into the QString before the
    // pattern is destroyed. With no match the family stays empty.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &chosen) == FcResultMatch)
        family = QString::fromUtf8(reinterpret_cast<const char*>(chosen));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

// The pixels of a DC's ink, cropped to it: glyphs compared wherever their baseline sits.
std::vector<COLORREF> InkPixels(const TextDc& dc)
{
    const RECT ink = dc.Ink();
    std::vector<COLORREF> pixels;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    // The width is appended because equal pixel runs can have different shapes: 2 by 6 and 3 by 4
    // both hold 12 pixels. It also means that a blank DC yields one element, not none.
    pixels.push_back(COLORREF(ink.right - ink.left));
    return pixels;
}

TEST(Fonts, WindowsFacesResolveToInstalledFonts)
{
    struct Case {
        const wchar_t* face;
        bool cjk;
    };
    const Case cases[] = {
        {L"宋体", true},          {L"新宋体", true},         {L"SimSun", true},
        {L"NSimSun", true},       {L"微软雅黑", true},       {L"Microsoft YaHei", true},
        {L"Tahoma", false},       {L"Arial", false},         {L"Arial Rounded MT", false},
        {L"Microsoft Sans Serif", false}, {L"MS Sans Serif", false}, {L"MS Shell Dlg", false},
        {L"MS Shell Dlg 2", false},
    };
    // The face mapping comes from this configuration file, so without it the rows below could not
    // be judged.
    ASSERT_NE(std::strlen(vl::mfc::FontConfigFile()), 0u) << "fonts.conf beside the program";
    const QStringList installed = QFontDatabase::families();
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.face).toStdString());
        FontGuard f(MakeFont(c.face, -12));
        TextDc dc(10, 10, f);
        QString family = QString::fromStdWString(FaceOf(dc));
        EXPECT_TRUE(installed.contains(family)) << family.toStdString();
        // The answer has to be a substitute, so a row fails on a machine where the Windows face
        // itself gets chosen.
        EXPECT_NE(family, QString::fromWCharArray(c.face));
        // The layer hands Qt the family itself; it must be the one fontconfig picks for the face.
        EXPECT_EQ(family, FontconfigChoice(c.face));
        if (c.cjk) {
            // A face that has the characters, not a box from a fallback.
            EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
                << family.toStdString();
        }
    }
}

TEST(Fonts, ChineseTextInALatinFaceComesFromTheChineseFace)
{
    // Tahoma and Arial map to Latin families without Chinese; their Chinese characters must
    // still be the CJK face's glyphs, not boxes.
    const std::wstring text = L"中文号码";
    FontGuard chinese(MakeFont(L"宋体", -12));
    TextDc reference(80, 24, chinese);
    TextOutW(reference, 2, 2, text.c_str(), int(text.size()));
    const std::vector<COLORREF> expected = InkPixels(reference);
    // More than the width entry alone, so the reference really has ink; otherwise two blank
    // results would compare equal.
    ASSERT_GT(expected.size(), 1u);
    for (const wchar_t* face : {L"Tahoma", L"Arial", L"MS Shell Dlg 2"}) {
        SCOPED_TRACE(QString::fromWCharArray(face).toStdString());
        FontGuard latin(MakeFont(face, -12));
        TextDc dc(80, 24, latin);
        TextOutW(dc, 2, 2, text.c_str(), int(text.size()));
        // Both texts use the same size, so the glyphs must match pixel for pixel once cropped,
        // even if the Latin face puts its baseline elsewhere.
        EXPECT_EQ(InkPixels(dc), expected);
    }
}

TEST(Fonts, NegativeHeightIsTheCharacterPositiveTheCell)
{
    for (const wchar_t* face : {L"宋体", L"Tahoma", L"Arial"}) {
        for (int h : {12, 13, 16, 24}) {
            SCOPED_TRACE(QString::fromWCharArray(face).toStdString() + " " + std::to_string(h));
            FontGuard chr(MakeFont(face, -h));
            FontGuard cell(MakeFont(face, h));
            // The same number with both signs, so the two readings of the height can be compared
            // side by side.
            TextDc a(10, 10, chr), b(10, 10, cell);
            TEXTMETRICW ta = a.Metrics(), tb = b.Metrics();
            // -h: the em is h, the cell is larger by the internal leading.
            EXPECT_EQ(ta.tmHeight - ta.tmInternalLeading, h);
            EXPECT_GE(ta.tmHeight, h);
            EXPECT_EQ(ta.tmHeight, ta.tmAscent + ta.tmDescent);
            // +h: the cell is h (a pixel less when rounding the face's proportions gives it).
            EXPECT_LE(tb.tmHeight, h);
            EXPECT_GE(tb.tmHeight, h - 1);
            EXPECT_LE(tb.tmHeight - tb.tmInternalLeading, h);
            EXPECT_GE(ta.tmHeight, tb.tmHeight);
            // The extent is the full line height, even for a letter that fills only part of it.
            EXPECT_EQ(a.Extent(L"x").cy, ta.tmHeight);
        }
    }
}

TEST(Fonts, PointSizesAre96PerInchAndMetricsFollowTheLogFont)
{
    CFont point;
    // The size is in tenths of a point: 90 is 9 points, and 9 * 96 / 72 = 12, stored as -12
    // because it is a character height.
    ASSERT_TRUE(point.CreatePointFont(90, L"宋体"));
    LOGFONTW lf;
    ASSERT_EQ(point.GetLogFont(&lf), int(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -12);

    LOGFONTW bold{};
    bold.lfHeight = -14;
    bold.lfWeight = FW_BOLD;
    bold.lfItalic = TRUE;
    bold.lfUnderline = TRUE;
    bold.lfCharSet = GB2312_CHARSET;
    std::wcscpy(bold.lfFaceName, L"Tahoma");
    FontGuard f(CreateFontIndirectW(&bold));
    TextDc dc(10, 10, f);
    TEXTMETRICW tm = dc.Metrics();
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmItalic, 1);
    EXPECT_EQ(tm.tmUnderlined, 1);
    EXPECT_EQ(tm.tmCharSet, GB2312_CHARSET);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);

    // A face name is at most 31 characters and always terminated.
    LOGFONTW longName{};
    lf.lfHeight = -12;
    // Fills all 32 places and leaves no terminator, so creating the font has to cut the name to 31
    // characters and end it itself.
    std::wmemset(longName.lfFaceName, L'A', LF_FACESIZE);
    FontGuard g(CreateFontIndirectW(&longName));
    LOGFONTW back;
    ASSERT_EQ(GetObjectW(g, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(std::wcslen(back.lfFaceName), size_t(LF_FACESIZE - 1));
}

TEST(Fonts, CharacterWidthsAddUpToTheExtent)
{
    FontGuard latin(MakeFont(L"Tahoma", -13));
    TextDc dc(10, 10, latin);
    INT w[2];
    ASSERT_TRUE(GetCharWidthW(dc, 'i', 'i', &w[0]));
    ASSERT_TRUE(GetCharWidthW(dc, 'W', 'W', &w[1]));
    EXPECT_LT(w[0], w[1]);
    INT abc[3];
    // One width is written for each character of the inclusive range, so a to c needs room for
    // three.
    ASSERT_TRUE(GetCharWidth32W(dc, 'a', 'c', abc));
    EXPECT_EQ(abc[0] + abc[1] + abc[2], dc.Extent(L"abc").cx);

    FontGuard cjk(MakeFont(L"宋体", -12));
    dc.Select(cjk);
    INT ni[2];
    ASSERT_TRUE(GetCharWidthW(dc, 0x4F60, 0x4F60, &ni[0]));  // 你
    ASSERT_TRUE(GetCharWidthW(dc, 0x597D, 0x597D, &ni[1]));  // 好
    EXPECT_EQ(ni[0] + ni[1], dc.Extent(L"你好").cx);
    EXPECT_GE(ni[0], 11);  // a full-width character is about one em wide

    int fit = 0;
    INT dx[4];
    SIZE all;
    // The limit is two characters and one pixel. With 12-pixel characters that is 25, and the
    // third would end at 36, so two fit. The positions and the total size still cover all four
    // characters, which is why dx[3] equals the full width.
    ASSERT_TRUE(GetTextExtentExPointW(dc, L"你好世界", 4, ni[0] * 2 + 1, &fit, dx, &all));
    EXPECT_EQ(fit, 2);
    EXPECT_EQ(dx[3], all.cx);
    // A range whose first character lies after its last is refused.
    EXPECT_FALSE(GetCharWidthW(dc, 'z', 'a', w));
}

// --- DrawText ------------------------------------------------------------------------------------

struct CalcCase {
    const wchar_t* face;
    const wchar_t* text;
};

// Latin, Chinese and mixed text, since each takes its glyphs or its break points differently.
const CalcCase kTexts[] = {
    {L"Tahoma", L"Hello, world"},
    {L"宋体", L"你好，世界"},
    {L"宋体", L"呼叫转移 Call forwarding"},
};

TEST(DrawText, CalcRectOfOneLineIsTheTextExtent)
{
    for (const CalcCase& c : kTexts) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        FontGuard f(MakeFont(c.face, -12));
        TextDc dc(10, 10, f);
        SIZE ext = dc.Extent(c.text);
        for (UINT flags : {DT_CALCRECT | DT_SINGLELINE, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER,
                           DT_CALCRECT | DT_WORDBREAK}) {
            // The odd origin shows that left and top stay put. The rectangle starts with no
            // height, so the bottom has to be computed, and it is wide enough that word breaking
            // has nothing to break.
            RECT r{5, 7, 1000, 7};
            int h = DrawTextW(dc, c.text, -1, &r, flags);
            EXPECT_EQ(r.left, 5);
            EXPECT_EQ(r.top, 7);
            EXPECT_EQ(r.right - r.left, ext.cx) << flags;
            EXPECT_EQ(r.bottom - r.top, ext.cy) << flags;
            EXPECT_EQ(h, ext.cy);
        }
    }
}

TEST(DrawText, WordBreakWrapsWithinTheWidth)
{
    struct Case {
        const wchar_t* face;
        const wchar_t* text;
        const wchar_t* fitsOneLine;  // the widest first line that must fit
        int lines;
    };
    // Chinese text may break between characters: eight of them at a width of three give lines of
    // 3, 3 and 2. In the last row the carriage return and line feed together make one break and
    // the lone line feed another, hence three lines.
    const Case cases[] = {
        {L"Tahoma", L"alpha beta gamma", L"alpha beta", 2},
        {L"宋体", L"你好世界你好世界", L"你好世", 3},
        {L"宋体", L"你好 world 世界", L"你好 world", 2},
        {L"Tahoma", L"one\r\ntwo\nthree", L"three", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        FontGuard f(MakeFont(c.face, -12));
        TextDc dc(10, 10, f);
        // The width is measured from the wanted first line, so the break has to fall exactly after
        // it whatever the font's real widths are.
        int width = dc.Extent(c.fitsOneLine).cx;
        RECT r{0, 0, width, 0};
        int h = DrawTextW(dc, c.text, -1, &r, DT_CALCRECT | DT_WORDBREAK);
        EXPECT_EQ(h, c.lines * dc.Metrics().tmHeight);
        EXPECT_EQ(r.bottom, h);
        EXPECT_LE(r.right, width);
        EXPECT_GT(r.right, 0);
    }
}

TEST(DrawText, AWordLongerThanTheLineBreaksOnlyInEditControlMode)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(10, 10, f);
    const wchar_t* text = L"supercalifragilistic word";
    int word = dc.Extent(L"supercalifragilistic").cx;
    RECT plain{0, 0, word / 2, 0};
    DrawTextW(dc, text, -1, &plain, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(plain.right, word);  // widened to the word, as GDI does
    EXPECT_EQ(plain.bottom, 2 * dc.Metrics().tmHeight);

    RECT edit{0, 0, word / 2, 0};
    DrawTextW(dc, text, -1, &edit, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL);
    EXPECT_LE(edit.right, word / 2);
    // At half its own width the long word takes at least two lines, and the second word is
    // expected on a further one.
    EXPECT_GE(edit.bottom, 3 * dc.Metrics().tmHeight);
}

TEST(DrawText, EllipsesShortenTheTextToTheWidth)
{
    struct Case {
        const wchar_t* face;
        const wchar_t* text;
        UINT flag;
        const wchar_t* keeps;  // what the shortened text must end with
    };
    // DT_PATH_ELLIPSIS cuts in the middle and keeps what follows the last backslash; a text
    // without a backslash keeps its end instead.
    const Case cases[] = {
        {L"Tahoma", L"A rather long caption text", DT_END_ELLIPSIS, L"..."},
        {L"宋体", L"这是一个很长的标题文字", DT_END_ELLIPSIS, L"..."},
        {L"宋体", L"这是一个很长的标题文字", DT_WORD_ELLIPSIS, L"..."},
        {L"Tahoma", L"C:\\Program Files\\Velmor\\skins\\default.xml", DT_PATH_ELLIPSIS, L"...\\default.xml"},
        {L"Tahoma", L"abcdefghijklmnopqrstuvwxyz", DT_PATH_ELLIPSIS, L"z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromWCharArray(c.text).toStdString());
        FontGuard f(MakeFont(c.face, -12));
        TextDc dc(300, 40, f);
        std::wstring full = c.text;
        // Two thirds of the full width, so each text is too long and has to be shortened.
        int width = dc.Extent(full).cx * 2 / 3;
        // A writable copy, because DT_MODIFYSTRING writes the shortened text back into the buffer.
        std::wstring buf = full;
        RECT r{0, 0, width, 20};
        DrawTextW(dc, buf.data(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | c.flag | DT_MODIFYSTRING);
        // Read up to the terminator: the buffer's own size still counts the original length.
        std::wstring shown = buf.c_str();
        EXPECT_NE(shown, full);
        EXPECT_LE(dc.Extent(shown).cx, width);
        EXPECT_EQ(shown.substr(shown.size() - std::wcslen(c.keeps)), c.keeps) << QString::fromStdWString(shown).toStdString();
        EXPECT_NE(shown.find(L"..."), std::wstring::npos);
        RECT ink = dc.Ink();
        EXPECT_LE(ink.right, width);  // drawn within the rectangle

        // Text that fits is left alone.
        std::wstring small = L"ok";
        RECT wide{0, 0, 300, 20};
        DrawTextW(dc, small.data(), -1, &wide, DT_SINGLELINE | c.flag | DT_MODIFYSTRING);
        EXPECT_EQ(small, L"ok");
    }
}

TEST(DrawText, PrefixMarksAreStrippedUnlessNoPrefix)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(200, 40, f);
    struct Case {
        const wchar_t* text;
        UINT flags;
        // The extent call treats an ampersand as an ordinary character, so the expected width is
        // measured from the text as it should appear.
        const wchar_t* measuredAs;
    };
    const Case cases[] = {
        {L"&File", 0, L"File"},
        {L"&File", DT_NOPREFIX, L"&File"},
        {L"Save && quit", 0, L"Save & quit"},
        {L"Trailing&", 0, L"Trailing"},
    };
    for (const Case& c : cases) {
        RECT r{0, 0, 0, 0};
        DrawTextW(dc, c.text, -1, &r, DT_CALCRECT | DT_SINGLELINE | c.flags);
        EXPECT_EQ(r.right, dc.Extent(c.measuredAs).cx) << QString::fromWCharArray(c.text).toStdString();
    }
    // The mnemonic is underlined below the baseline; DT_HIDEPREFIX leaves it out.
    RECT r{0, 0, 200, 40};
    DrawTextW(dc, L"&File", -1, &r, DT_SINGLELINE);
    RECT shown = dc.Ink();
    // Without this the first underline would still be there and count as ink of the second
    // drawing.
    dc.Clear();
    DrawTextW(dc, L"&File", -1, &r, DT_SINGLELINE | DT_HIDEPREFIX);
    RECT hidden = dc.Ink();
    // No letter of "File" reaches below the baseline, so any ink lower down can only be the
    // underline.
    EXPECT_GT(shown.bottom, hidden.bottom);
    EXPECT_GE(shown.bottom, dc.Metrics().tmAscent + 2);
}

TEST(DrawText, AlignmentPlacesTheInkAndClipsToTheRectangle)
{
    FontGuard f(MakeFont(L"宋体", -12));
    TextDc dc(200, 60, f);
    const wchar_t* text = L"你好";
    SIZE ext = dc.Extent(text);
    RECT box{20, 10, 180, 50};
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    RECT ink = dc.Ink();
    // The box is 160 wide. A text of 24 would start at 20 + 68 = 88; the tolerance allows for
    // blank columns at the sides of the glyphs.
    int expectLeft = 20 + (160 - ext.cx) / 2;
    EXPECT_NEAR(ink.left, expectLeft, 2);
    EXPECT_NEAR(ink.right, expectLeft + ext.cx, 2);
    int centre = (ink.top + ink.bottom) / 2;
    EXPECT_NEAR(centre, 30, 3);

    dc.Clear();
    DrawTextW(dc, text, -1, &box, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
    ink = dc.Ink();
    EXPECT_LE(ink.right, 180);
    // The text ends at the box edge, but its last glyph may leave up to two blank columns there.
    EXPECT_GE(ink.right, 180 - 2);
    EXPECT_LE(ink.bottom, 50);

    // Clipped to the rectangle unless DT_NOCLIP.
    dc.Clear();
    // Half the text's width, so an unclipped drawing must run past the right edge.
    RECT narrow{20, 10, 20 + ext.cx / 2, 50};
    DrawTextW(dc, text, -1, &narrow, DT_SINGLELINE);
    EXPECT_LE(dc.Ink().right, narrow.right);
    dc.Clear();
    DrawTextW(dc, text, -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
    EXPECT_GT(dc.Ink().right, narrow.right);
}

TEST(DrawText, OpaqueBackgroundAndTabs)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(300, 30, f);
    // Set after the DC is built, because its constructor makes the background transparent.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 0, 0));
    RECT r{0, 0, 300, 30};
    DrawTextW(dc, L"ab", -1, &r, DT_SINGLELINE);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    // The background colour fills the text's own cells, not the whole rectangle, so a point far to
    // the right stays white.
    EXPECT_EQ(GetPixel(dc, 250, 0), kWhite);

    TEXTMETRICW tm = dc.Metrics();
    RECT calc{0, 0, 0, 0};
    DrawTextW(dc, L"a\tb", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // The first tab stop is eight average characters in, and "a" ends before it. With an average
    // of 6 the "b" starts at 48, whatever the width of "a".
    EXPECT_EQ(calc.right, 8 * tm.tmAveCharWidth + dc.Extent(L"b").cx);
}

TEST(DrawText, DrawTextExMarginsNarrowTheLine)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(200, 30, f);
    std::wstring text = L"margin";
    SIZE ext = dc.Extent(text);
    DRAWTEXTPARAMS p;
    p.iLeftMargin = 10;
    p.iRightMargin = 5;
    RECT calc{0, 0, 0, 0};
    DrawTextExW(dc, text.data(), -1, &calc, DT_CALCRECT | DT_SINGLELINE, &p);
    // The measured width includes both margins, 10 + 5.
    EXPECT_EQ(calc.right, ext.cx + 15);
    EXPECT_EQ(p.uiLengthDrawn, text.size());

    RECT box{0, 0, 200, 30};
    DrawTextExW(dc, text.data(), -1, &box, DT_SINGLELINE | DT_RIGHT, &p);
    RECT ink = dc.Ink();
    // The right margin moves the edge from 200 to 195; two columns of slack cover the blank side
    // of the last glyph.
    EXPECT_LE(ink.right, 195);
    EXPECT_GE(ink.right, 193);

    DRAWTEXTPARAMS bad;
    // A size that fits no version of the struct makes the call fail and return 0.
    bad.cbSize = 3;
    EXPECT_EQ(DrawTextExW(dc, text.data(), -1, &box, DT_SINGLELINE, &bad), 0);
}

// --- TextOut and ExtTextOut -------------------------------------------------------------------------

TEST(TextOut, AlignmentAndTheCurrentPosition)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(300, 60, f);
    SIZE ext = dc.Extent(L"Hi");
    // With TA_RIGHT the x given is where the text ends. Alignment belongs to the DC and survives
    // Clear, so each step below sets its own.
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutW(dc, 100, 10, L"Hi", 2);
    RECT ink = dc.Ink();
    EXPECT_LE(ink.right, 100);
    EXPECT_GE(ink.left, 100 - ext.cx);

    dc.Clear();
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    TextOutW(dc, 10, 40, L"Hi", 2);
    ink = dc.Ink();
    // Neither letter goes below the baseline at 40; since the bottom is exclusive, 41 is the
    // limit.
    EXPECT_LE(ink.bottom, 41);
    EXPECT_GE(ink.top, 40 - dc.Metrics().tmAscent);

    dc.Clear();
    // Now the coordinates passed to TextOutW are ignored: the text starts at the current position,
    // which then moves on by its width.
    SetTextAlign(dc, TA_UPDATECP);
    MoveToEx(dc, 5, 5, nullptr);
    TextOutW(dc, 0, 0, L"Hi", 2);
    TextOutW(dc, 0, 0, L"Hi", 2);  // goes on where the first ended
    ink = dc.Ink();
    EXPECT_GE(ink.left, 5);
    EXPECT_GT(ink.right, 5 + ext.cx);
    EXPECT_LE(ink.right, 5 + 2 * ext.cx);
    POINT pos;
    // MoveToEx hands back the position it replaces, which is how the end of the second text is
    // read.
    MoveToEx(dc, 0, 0, &pos);
    EXPECT_EQ(pos.x, 5 + 2 * ext.cx);
}

TEST(TextOut, ExtTextOutOpaqueClippedAndPlaced)
{
    FontGuard f(MakeFont(L"Tahoma", -12));
    TextDc dc(200, 40, f);
    SetBkColor(dc, RGB(0, 0, 255));
    RECT r{10, 5, 60, 25};
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));  // a fill, as FillSolidRect does
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(0, 0, 255));
    // Right and bottom are exclusive, so (59, 24) is the last filled pixel and (60, 25) is already
    // outside. The fill happens although the background mode is transparent.
    EXPECT_EQ(GetPixel(dc, 59, 24), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 60, 25), kWhite);

    dc.Clear();
    RECT clip{10, 5, 20, 25};
    // Four wide letters need far more than the ten columns of the rectangle, so the clip has
    // something to cut.
    ExtTextOutW(dc, 10, 5, ETO_CLIPPED, &clip, L"WWWW", 4, nullptr);
    RECT ink = dc.Ink();
    EXPECT_LE(ink.right, 20);
    EXPECT_GE(ink.left, 10);

    dc.Clear();
    // One advance per character replaces the font's own. Two narrow letters can span 50 pixels
    // only if these distances are used.
    INT dx[2] = {50, 50};
    ExtTextOutW(dc, 10, 5, 0, nullptr, L"ii", 2, dx);
    ink = dc.Ink();
    EXPECT_GE(ink.right - ink.left, 50);  // the second character is 50 pixels on
}

TEST(TextOut, MarlettGlyphsAreDrawnAsShapes)
{
    FontGuard f(MakeFont(L"Marlett", -16));
    TextDc dc(40, 40, f);
    TEXTMETRICW tm = dc.Metrics();
    // The height asked for is a character height, yet the whole cell is 16 too, so this face has
    // no internal leading and each glyph sits in a 16 by 16 square.
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(dc.Extent(L"6").cx, 16);
    TextOutW(dc, 0, 0, L"6", 1);  // the down arrow
    RECT ink = dc.Ink();
    ASSERT_GT(ink.right, ink.left);
    // Wide at the top, a point at the bottom, in the middle of the cell.
    auto rowWidth = [&](int y) {
        int n = 0;
        for (int x = 0; x < 16; ++x)
            n += GetPixel(dc, x, y) != kWhite;
        return n;
    };
    EXPECT_GT(rowWidth(ink.top), rowWidth(ink.bottom - 1));
    EXPECT_NEAR((ink.left + ink.right) / 2, 8, 1);
    EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);

    dc.Clear();
    TextOutW(dc, 0, 0, L"r", 1);  // the close cross touches the cell's corners' diagonals
    // Columns 5 and 10 mirror each other in a 16-pixel cell, so the two samples hit both arms of
    // the cross.
    EXPECT_NE(GetPixel(dc, 5, 5), kWhite);
    EXPECT_NE(GetPixel(dc, 10, 5), kWhite);
}

// --- device capabilities and MulDiv -----------------------------------------------------------------

TEST(DeviceCaps, LogicalInchIs96AndSizesFollowTheBitmap)
{
    // The odd size cannot be mistaken for a screen's, so the two resolution values must come from
    // the selected bitmap.
    TextDc dc(123, 45);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 123);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 45);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    // No DC gives 0, not a default resolution.
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSY), 0);
    // The usual point-to-pixel conversion.
    EXPECT_EQ(-MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), -12);
}

TEST(DeviceCaps, MulDivRoundsHalfAwayFromZero)
{
    struct Case {
        int a, b, c, want;
    };
    // Halves move away from zero: 3.5 gives 4 and -3.5 gives -4, while 10 * 96 / 72 = 13.33 gives
    // 13. A zero divisor and a result beyond 32 bits both give -1: 0x40000000 * 4 / 2 is 2 to the
    // 31st. The same product divided by 4 fits again, so the multiplication itself must not
    // overflow.
    const Case cases[] = {
        {9, 96, 72, 12},   {10, 96, 72, 13},   {7, 1, 2, 4},      {-7, 1, 2, -4},       {7, -1, 2, -4},
        {5, 1, 3, 2},      {4, 1, 3, 1},       {1, 1, 0, -1},     {0x40000000, 4, 2, -1}, {0x40000000, 4, 4, 0x40000000},
        {-9, 96, -72, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

} // namespace
