// The theme reader: small theme files with generated images, read through
// SetApplicationTheme, checked record by record.
#include "SkinPictureCache.h"
#include "SkinResourceManager.h"
#include "common/project_skin.h"
#include "common/varnex_test_util.h"

#include "win/codepage.h"
#include "win/files.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

using namespace vxtest;

namespace {

// A theme folder: images written on demand, theme.xml from the text given.
struct Theme {
    Folder folder;
    // Writes a picture of one colour. The same name written again replaces the file, which the
    // cache tests use to change a picture without changing its size.
    void Image(const std::wstring& name, int w, int h, COLORREF c = RGB(40, 90, 160))
    {
        folder.Save(name, Solid(w, h, c));
    }
    // Applies `xml` (UTF-8, wrapped in a declaration unless it has one) with the loaded look.
    bool Apply(const std::string& xml, COLORREF base = 0)
    {
        // rfind with position 0 can match only at the start, so this is a prefix test: text that
        // brings its own declaration, and with it its own encoding, is written unchanged.
        const std::string text =
            xml.rfind("<?xml", 0) == 0 ? xml : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xml;
        // The file name is fixed, so a second Apply on one Theme overwrites the first text, while
        // the images stay in the folder.
        CString path(folder.Write(L"theme.xml", text).c_str());
        return CSkinResourceManager::SetApplicationTheme(path, base);
    }
};

// Returns the record installed for a type, or null if there is none. The cast is unchecked: T has
// to be the class the reader makes for that type. Fetch the pointer again after another Apply,
// which drops the previous theme's records.
template <typename T>
T* Record(int type)
{
    return static_cast<T*>(CSkinResourceManager::GetAssignResourceByType(type));
}

std::string Std(const std::string& body)
{
    return "<xmlRoot><StdControlRes>" + body + "</StdControlRes></xmlRoot>";
}

// Builds an element with a BkImage child. The attributes go in as they stand, so an empty string
// leaves the reader to its defaults.
std::string Strip(const char* element, const std::string& attributes, const char* file = "strip.bmp")
{
    return std::string("<") + element + "><BkImage " + attributes + ">" + file + "</BkImage></" + element + ">";
}

} // namespace

TEST(ThemeReader, StripsAreCutIntoStateRectangles)
{
    struct Case {
        const char* name;
        int width;
        std::string attributes;
        std::vector<CRect> states;  // the rest empty
    };
    const int h = 20;
    // A frame is (width - (nCount - 1)) / nCount wide, rounded down, and the next starts one
    // separator further: (100 - 3) / 4 = 24, so frames start at 0, 25, 50 and 75. With a separator
    // of 3 they start 27 apart and the last ends at 105, past the 100-pixel strip. An absent
    // nCount means one frame over the full width, whereas 0 or text that is no number leaves all
    // four states empty.
    const Case cases[] = {
        {"four frames", 100, "nCount=\"4\" HSeparator=\"1\"",
         {CRect(0, 0, 24, h), CRect(25, 0, 49, h), CRect(50, 0, 74, h), CRect(75, 0, 99, h)}},
        // The frame width subtracts nCount - 1 pixels whatever the separator.
        {"wide separator", 100, "nCount=\"4\" HSeparator=\"3\"",
         {CRect(0, 0, 24, h), CRect(27, 0, 51, h), CRect(54, 0, 78, h), CRect(81, 0, 105, h)}},
        {"no count", 60, "", {CRect(0, 0, 60, h)}},
        {"count 0", 60, "nCount=\"0\"", {}},
        {"count not a number", 60, "nCount=\"x3\"", {}},
        // More frames than the record holds: the first four.
        {"six frames", 65, "nCount=\"6\" HSeparator=\"1\"",
         {CRect(0, 0, 10, h), CRect(11, 0, 21, h), CRect(22, 0, 32, h), CRect(33, 0, 43, h)}},
    };
    for (const Case& c : cases) {
        Theme t;
        t.Image(L"strip.bmp", c.width, h);
        ASSERT_TRUE(t.Apply(Std(Strip("Button", c.attributes)))) << c.name;
        auto* r = Record<tagButtonResource>(eSRT_Button);
        ASSERT_NE(r, nullptr) << c.name;
        // States the case does not list are compared with an empty rectangle, so that a frame too
        // many fails as well.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(r->rcState[i], i < c.states.size() ? c.states[i] : CRect()) << c.name << " state " << i;
    }
}

TEST(ThemeReader, CheckBoxStripsHoldSixFramesAtMost)
{
    Theme t;
    t.Image(L"strip.bmp", 87, 10);  // 8 frames of 10 with 1-pixel separators
    ASSERT_TRUE(t.Apply(Std("<CheckBox crBkgnd=\"1,2,3\" crFrame=\"4,5,6\"><BkImage nCount=\"8\">strip.bmp</BkImage>"
                            "</CheckBox>")));
    auto* r = Record<tagCheckBoxResource>(eSRT_CheckBox);
    ASSERT_NE(r, nullptr);
    // A frame is (87 - 7) / 8 = 10 pixels wide. With no HSeparator given the step is still 11, so
    // the state at index 5 starts at 5 x 11 = 55.
    EXPECT_EQ(r->rcState[5], CRect(55, 0, 65, 10));
    EXPECT_EQ(r->crBkgnd, RGB(1, 2, 3));
    EXPECT_EQ(r->crFrame, RGB(4, 5, 6));
}

TEST(ThemeReader, QuickDialButtonsUseTheirFirstAndSecondFrames)
{
    Theme t;
    // Holds two frames of (61 - 1) / 2 = 30 pixels, the second from x = 31.
    t.Image(L"qd.bmp", 61, 18);
    ASSERT_TRUE(t.Apply("<xmlRoot><MainFrame><QDBtnTemplateManage><BkImage nCount=\"2\">qd.bmp</BkImage>"
                        "</QDBtnTemplateManage><QDBtnStartCall><BkImage nCount=\"2\" HSeparator=\"1\">qd.bmp</BkImage>"
                        "</QDBtnStartCall></MainFrame></xmlRoot>"));
    auto* manage = Record<tagButtonResource>(eSRT_QDBtnTemplateManage);
    auto* start = Record<tagButtonResource>(eSRT_QDBtnStartCall);
    ASSERT_TRUE(manage && start);
    // QDBtnTemplateManage shows its first frame in all four states; QDBtnStartCall does so in the
    // first three and takes the second frame for the fourth only.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(manage->rcState[i], CRect(0, 0, 30, 18));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(start->rcState[i], CRect(0, 0, 30, 18));
    EXPECT_EQ(start->rcState[3], CRect(31, 0, 61, 18));
    // The frame record is there as well, with its defaults.
    auto* frame = Record<tagFrameResource>(eSRT_MainFrame);
    ASSERT_NE(frame, nullptr);
    // Neither value is in the theme: 33 and red are what the record holds when nothing is read for
    // them.
    EXPECT_EQ(frame->nCloseWidth, 33);
    EXPECT_EQ(frame->crFrameLine, RGB(255, 0, 0));
}

TEST(ThemeReader, GridsAreCutIntoCellsOfAtMostTwoByFour)
{
    Theme t;
    t.Image(L"grid.bmp", 100, 40);
    ASSERT_TRUE(t.Apply("<xmlRoot><SearchLMPanel><SearchButton>"
                        "<BkImage nRow=\"2\" nColumn=\"4\" HVSeparator=\"2\">grid.bmp</BkImage>"
                        "</SearchButton></SearchLMPanel><MakePhonePanel><TModeArrowButton>"
                        "<ArrowBkImage>grid.bmp</ArrowBkImage></TModeArrowButton></MakePhonePanel></xmlRoot>"));
    auto* search = Record<tagTModeButtonResource>(eSRT_SearchButton);
    ASSERT_NE(search, nullptr);
    // Here the separators are taken off at their full width, unlike in strips: (100 - 3 x 2) / 4 =
    // 23 wide and (40 - 2) / 2 = 19 high. Cell [1][2] starts at x = 2 x 25 = 50 and y = 19 + 2 =
    // 21.
    EXPECT_EQ(search->rcCell[0][0], CRect(0, 0, 23, 19));
    EXPECT_EQ(search->rcCell[1][2], CRect(50, 21, 73, 40));
    // Without rows and columns the arrow button has no cells.
    auto* arrow = Record<tagTModeArrowButtonResource>(eSRT_TModeArrowButton);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->rcCell[0][0], CRect());
    EXPECT_EQ(arrow->nCellWidth, 0);
    EXPECT_EQ(arrow->nCellHeight, 0);

    // A grid of 3 x 5: the cells beyond two rows and four columns are not kept.
    Theme big;
    // Five columns and three rows without a separator: 50 / 5 = 10 and 30 / 3 = 10. The arrow
    // image takes its columns from nColum, while the search button above has nColumn.
    big.Image(L"grid.bmp", 50, 30);
    ASSERT_TRUE(big.Apply("<xmlRoot><MakePhonePanel><TModeArrowButton>"
                          "<ArrowBkImage nRow=\"3\" nColum=\"5\">grid.bmp</ArrowBkImage>"
                          "</TModeArrowButton></MakePhonePanel></xmlRoot>"));
    // Fetched again, because the pointer from the first theme is stale once another is applied.
    arrow = Record<tagTModeArrowButtonResource>(eSRT_TModeArrowButton);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->nCellWidth, 10);
    EXPECT_EQ(arrow->nCellHeight, 10);
    // The last cell kept starts at 3 x 10 = 30 and 1 x 10 = 10. Its size comes from the full 3 x 5
    // grid, not from the part that is kept.
    EXPECT_EQ(arrow->rcCell[1][3], CRect(30, 10, 40, 20));
}

TEST(ThemeReader, CaptionFontHeightFaceAndPaddings)
{
    struct Case {
        std::string attributes;
        LONG height;
        std::wstring face;
    };
    // Longer than LOGFONT's lfFaceName, which has room for 32 characters including the terminator:
    // 31 of the 40 remain.
    const std::string longFace(40, 'F');
    // A height of 50 or -14 is taken as given, 60 is too large and gives 25, and an absent one
    // gives 12. Without FFace the face is Tahoma.
    const Case cases[] = {
        {"nHeight=\"60\"", 25, L"Tahoma"},
        {"nHeight=\"50\" FFace=\"Liberation Sans\"", 50, L"Liberation Sans"},
        {"nHeight=\"-14\"", -14, L"Tahoma"},
        {"", 12, L"Tahoma"},
        {"FFace=\"" + longFace + "\"", 12, std::wstring(31, L'F')},
    };
    for (const Case& c : cases) {
        Theme t;
        ASSERT_TRUE(t.Apply("<xmlRoot><NorFrame><FrameRes><Title><Text TColor=\"1,2,3\" LPadding=\"26\" " +
                            c.attributes + "/></Title></FrameRes></NorFrame></xmlRoot>"));
        auto* r = Record<tagFrameResource>(eSRT_NorFrame);
        ASSERT_NE(r, nullptr);
        LOGFONTW lf{};
        ASSERT_TRUE(r->TitleFont.GetLogFont(&lf)) << c.attributes;
        EXPECT_EQ(lf.lfHeight, c.height) << c.attributes;
        // None of the cases names a weight or a character set: bold and GB2312 are what the reader
        // puts in by itself.
        EXPECT_EQ(lf.lfWeight, FW_BOLD);
        EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
        EXPECT_EQ(std::wstring(lf.lfFaceName), c.face) << c.attributes;
        EXPECT_EQ(r->TColor, RGB(1, 2, 3));
        EXPECT_EQ(r->LPadding, 26);
        EXPECT_EQ(r->TPadding, 0);
    }
    // Without Text: black caption, no font.
    Theme t;
    ASSERT_TRUE(t.Apply("<xmlRoot><NorFrame><FrameRes><Title/></FrameRes></NorFrame></xmlRoot>"));
    auto* r = Record<tagFrameResource>(eSRT_NorFrame);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->TColor, 0u);
    EXPECT_EQ(r->TitleFont.GetSafeHandle(), nullptr);
}

TEST(ThemeReader, CaptionButtonsLieSideBySideOnePixelApart)
{
    Theme t;
    t.Image(L"sys.bmp", 135, 16);
    ASSERT_TRUE(t.Apply("<xmlRoot><NorFrame><FrameRes><SystemButton nCloseWidth=\"40\" nTopOff=\"\" nRightOff=\"3\">"
                        "<Normal>sys.bmp</Normal><Hover>sys.bmp</Hover><Down>sys.bmp</Down></SystemButton>"
                        "</FrameRes></NorFrame></xmlRoot>"));
    auto* r = Record<tagFrameResource>(eSRT_NorFrame);
    ASSERT_NE(r, nullptr);
    // Each button starts one pixel after the end of the one before: widths of 33, 33, 33 and the
    // given 40 put the starts at 0, 34, 68 and 102. The close button ends at 102 + 40 = 142, since
    // its right edge comes from nCloseWidth and not from the 135-pixel image; the height is the
    // image's.
    EXPECT_EQ(r->rcMinButton, CRect(0, 0, 33, 16));
    EXPECT_EQ(r->rcMaxButton, CRect(34, 0, 67, 16));
    EXPECT_EQ(r->rcRestoreButton, CRect(68, 0, 101, 16));
    EXPECT_EQ(r->rcCloseButton, CRect(102, 0, 142, 16));
    EXPECT_EQ(r->nRightOff, 3);
    // nTopOff is present but empty, which gives 1 and not 0.
    EXPECT_EQ(r->nTopOff, 1);
    EXPECT_EQ(r->SysBtnDown.Width(), 135);
}

TEST(ThemeReader, FlagsAndColoursFollowTheirTextForms)
{
    struct Case {
        const char* flag;
        bool on;
    };
    // The word true switches the flag on in each of the three spellings; 1 and yes count as off,
    // like an empty value.
    for (Case c : {Case{"true", true}, Case{"TRUE", true}, Case{"True", true}, Case{"1", false}, Case{"yes", false},
                   Case{"", false}}) {
        Theme t;
        ASSERT_TRUE(t.Apply(Std(std::string("<ListControl bNeedSkinScrollBar=\"") + c.flag + "\"/>")));
        auto* r = Record<tagListControlResource>(eSRT_ListControl);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->bNeedSkinScrollBar, c.on) << c.flag;
    }
    struct Colour {
        const char* text;
        COLORREF value;
    };
    // A colour needs three numbers that fit a byte. One component too large, as in 1,2,300, drops
    // the whole value and not just that part. The fallback 0x0000FF is red, because a COLORREF
    // keeps red in its low byte.
    for (Colour c : {Colour{"10,20,30", RGB(10, 20, 30)}, Colour{"", 0x0000FF}, Colour{"10,20", 0x0000FF},
                     Colour{"red", 0x0000FF}, Colour{"1,2,300", 0x0000FF}}) {
        Theme t;
        ASSERT_TRUE(t.Apply(Std(std::string("<Static crFrame=\"") + c.text + "\"/>")));
        auto* r = Record<tagStaticResource>(eSRT_Static);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->crFrame, c.value) << c.text;
        EXPECT_EQ(r->crText, 0x0000FFu) << "absent";
        EXPECT_EQ(r->crBkgnd, 0x0000FFu) << "absent";
    }
}

TEST(ThemeReader, ReadingOnlyGoesForward)
{
    Theme t;
    t.Image(L"strip.bmp", 10, 10);
    // Button stands before Static: Static is found, Button no more.
    ASSERT_TRUE(t.Apply(Std(Strip("Button", "") + "<Static crFrame=\"1,1,1\"/>")));
    // Static is looked for first, which passes over Button; the later search for Button starts
    // behind it and finds nothing. A theme therefore has to list its elements in the order the
    // reader asks for them.
    EXPECT_NE(Record<tagStaticResource>(eSRT_Static), nullptr);
    EXPECT_EQ(Record<tagButtonResource>(eSRT_Button), nullptr);

    // A missing number key: the others are there.
    std::string keys;
    // A search that finds nothing must leave the reading place where it was: looking for
    // NumButton3 would otherwise run past keys 4 to 9 and lose them too.
    for (int k = 0; k <= 9; ++k)
        if (k != 3)
            keys += Strip(("NumButton" + std::to_string(k)).c_str(), "");
    ASSERT_TRUE(t.Apply("<xmlRoot><MakePhonePanel>" + keys + "</MakePhonePanel></xmlRoot>"));
    // Relies on the types from eSRT_NumButton0 on being consecutive, in key order.
    for (int k = 0; k <= 9; ++k)
        EXPECT_EQ(Record<tagButtonResource>(eSRT_NumButton0 + k) != nullptr, k != 3) << k;

    // Unknown elements are skipped wherever they stand; the empty last section is read as
    // nothing.
    ASSERT_TRUE(t.Apply("<xmlRoot><Extra/><StdControlRes><Unknown/><Static/></StdControlRes>"
                        "<MakePhoneShortcutPanel><Static/></MakePhoneShortcutPanel></xmlRoot>"));
    EXPECT_NE(Record<tagStaticResource>(eSRT_Static), nullptr);
    // No record stands behind -1 or 2: the lookup answers null for them, as it does for a type the
    // theme left out.
    EXPECT_EQ(CSkinResourceManager::GetAssignResourceByType(-1), nullptr);
    EXPECT_EQ(CSkinResourceManager::GetAssignResourceByType(2), nullptr);
}

TEST(ThemeReader, LineItemsTakeCountAndDefaultColours)
{
    Theme t;
    ASSERT_TRUE(t.Apply("<xmlRoot><MakePhonePanel><TModeArrowButton crText=\"1,2,3\">"
                        "<EnableLineItems nCount=\"2\"><Item crBegin=\"1,1,1\" crEnd=\"2,2,2\"/>"
                        "<Item crMid=\"3,3,3\"/><Item crMid=\"9,9,9\"/></EnableLineItems>"
                        "<DisEnableLineItems nCount=\"-1\"/></TModeArrowButton></MakePhonePanel></xmlRoot>"));
    auto* r = Record<tagTModeArrowButtonResource>(eSRT_TModeArrowButton);
    ASSERT_NE(r, nullptr);
    // Asserted before the lines are indexed. nCount fixes how many items are kept, so the third
    // Item of this theme is dropped and only indexes 0 and 1 may be used.
    ASSERT_EQ(r->nEnableLineCount, 2);
    ASSERT_NE(r->pEnableLines, nullptr);
    EXPECT_EQ(r->pEnableLines[0].crBegin, RGB(1, 1, 1));
    // Every missing colour has a fallback of its own: crMid becomes red and crBegin white, while
    // the colours given beside them are kept.
    EXPECT_EQ(r->pEnableLines[0].crMid, RGB(255, 0, 0));
    EXPECT_EQ(r->pEnableLines[0].crEnd, RGB(2, 2, 2));
    EXPECT_EQ(r->pEnableLines[1].crBegin, RGB(255, 255, 255));
    EXPECT_EQ(r->pEnableLines[1].crMid, RGB(3, 3, 3));
    // The negative count is stored as given but no lines are made for it, so code that walks
    // pDisableLines has to check that the count is above 0 or the pointer is not null.
    EXPECT_EQ(r->nDisableLineCount, -1);
    EXPECT_EQ(r->pDisableLines, nullptr);
    EXPECT_EQ(r->crText, RGB(1, 2, 3));
}

TEST(ThemeReader, ListBoxesReadTheirFlagAndImageLists)
{
    Theme t;
    t.Image(L"sex.bmp", 32, 16);
    t.Image(L"io.bmp", 48, 16);
    ASSERT_TRUE(t.Apply("<xmlRoot><TXLogPanel><TXRecordListBox bNeedSkinScrollBar=\"true\" crTextSel=\"0,0,0\">"
                        "<IoTypeImageList nImageCount=\"3\">io.bmp</IoTypeImageList><SMImageList>io.bmp</SMImageList>"
                        "</TXRecordListBox></TXLogPanel><SearchLMResultPanel>"
                        "<ListBox bNeedSkinScrollBar=\"true\" bNeedSkin=\"false\">"
                        "<SexImageList nImageCount=\"2\">sex.bmp</SexImageList></ListBox></SearchLMResultPanel>"
                        "</xmlRoot>"));
    auto* log = Record<tagListBoxResource>(eSRT_TXRecordListBox);
    auto* result = Record<tagListBoxResource>(eSRT_SearchLMResultListBox);
    ASSERT_TRUE(log && result);
    EXPECT_TRUE(log->bNeedSkinScrollBar);
    EXPECT_EQ(log->nIoTypeImageCount, 3);
    EXPECT_EQ(log->IoTypeImageList.Width(), 48);
    // A missing count does not keep the image from loading: count 0 and a valid bitmap can stand
    // together, so the count must not be used as a divisor unchecked.
    EXPECT_EQ(log->nSMImageCount, 0);  // no count given
    EXPECT_NE(log->SMImageList.GetSafeHandle(), nullptr);
    // Black given in the theme stays black, so 0 is not mistaken for a missing colour.
    EXPECT_EQ(log->crTextSel, 0u);
    EXPECT_EQ(log->crItemHoverBkgnd, 0x0000FFu);  // absent: red
    // The result list takes its flag from bNeedSkin only.
    EXPECT_FALSE(result->bNeedSkinScrollBar);
    EXPECT_EQ(result->nSexImageCount, 2);
}

TEST(ThemeReader, PageControlHeightsAndTrees)
{
    Theme t;
    t.Image(L"g.bmp", 100, 26);
    ASSERT_TRUE(t.Apply("<xmlRoot><StdControlRes><TreeControl crFrame=\"1,1,1\"><ITEM>"
                        "<HoverItem crBkgnd=\"2,2,2\" crText=\"3,3,3\"/></ITEM></TreeControl></StdControlRes>"
                        "<SetUpFrame><PageControl><GBtnNormalBkImage>g.bmp</GBtnNormalBkImage></PageControl>"
                        "</SetUpFrame><LinkManPanel><LMTree><Item><SelectItem crFrame=\"4,4,4\"/></Item>"
                        "<GroupArrow>g.bmp</GroupArrow></LMTree></LinkManPanel></xmlRoot>"));
    auto* page = Record<tagOptionControlPanelResource>(eSRT_PageControl);
    ASSERT_NE(page, nullptr);
    // The image is 26 pixels high and the button height comes out two more. Without an image, as
    // in the second theme below, it is 32.
    EXPECT_EQ(page->nGroupButtonHeight, 28);
    EXPECT_EQ(page->nItemHeight, 20);
    auto* tree = Record<tagTreeControlResource>(eSRT_TreeControl);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->HoverItem.crBkgnd, RGB(2, 2, 2));
    EXPECT_EQ(tree->SelectItem.crBkgnd, 0x0000FFu);  // its initial value: no SelectItem
    EXPECT_FALSE(tree->bNeedSkinScrollBar);
    auto* lm = Record<tagLMTreeControlResource>(eSRT_LMTree);
    ASSERT_NE(lm, nullptr);
    EXPECT_EQ(lm->SelectItem.crFrame, RGB(4, 4, 4));
    EXPECT_EQ(lm->SelectItem.crText, 0x0000FFu);
    EXPECT_EQ(lm->GroupArrow.Height(), 26);

    // g.bmp still lies in the folder, but this theme does not name it, so the button height falls
    // back to its default and the item height comes from the attribute.
    ASSERT_TRUE(t.Apply("<xmlRoot><SetUpFrame><PageControl nItemHeight=\"24\"/></SetUpFrame></xmlRoot>"));
    page = Record<tagOptionControlPanelResource>(eSRT_PageControl);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->nGroupButtonHeight, 32);
    EXPECT_EQ(page->nItemHeight, 24);
}

TEST(ThemeReader, ImageNamesMayNotLeaveTheThemeFolder)
{
    Theme t;
    t.Image(L"ok.bmp", 10, 10);
    // A picture just outside the theme folder, which a theme must not reach.
    Folder outside;
    // This picture would load if it were reached, so a null image shows that the name was refused
    // and not that the file was bad.
    const std::wstring stray = outside.Save(L"stray.bmp", Solid(10, 10, RGB(1, 1, 1)));
    // The theme text is written as UTF-8, while the folder helper returns a wide path.
    const std::string strayUtf8 = QString::fromStdWString(stray).toStdString();
    // A folder named like a picture: nothing to read.
    ASSERT_TRUE(QDir(t.folder.dir.path()).mkdir(QStringLiteral("folder.bmp")));
    struct Case {
        std::string name;
        bool loaded;
    };
    // sub/../ok.bmp is refused as well, although by its text it leads back to ok.bmp. An absolute
    // path, backslashes and a drive letter fare no better than a leading ../.
    const Case cases[] = {{"ok.bmp", true},     {"../ok.bmp", false},       {"sub/../ok.bmp", false},
                          {strayUtf8, false},   {"..\\ok.bmp", false},      {"C:\\skin\\ok.bmp", false},
                          {"missing.bmp", false}, {"folder.bmp", false}, {"", false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(t.Apply(Std("<ScrollBarControl>" + c.name + "</ScrollBarControl>"))) << c.name;
        auto* r = Record<tagImageResource>(eSRT_ScrollBarControl);
        ASSERT_NE(r, nullptr) << c.name;  // the record is there whatever its image
        // Image and ImageInUse are filled from the same name, so they load or stay empty together.
        EXPECT_EQ(r->Image.GetSafeHandle() != nullptr, c.loaded) << c.name;
        EXPECT_EQ(r->ImageInUse.GetSafeHandle() != nullptr, c.loaded) << c.name;
    }
}

TEST(ThemeReader, UnreadableFilesAndAMissingRootAreReported)
{
    Theme t;
    // A good theme goes first, so that there is a record for the failing ones to clear.
    ASSERT_TRUE(t.Apply(Std("<Static/>")));
    ASSERT_NE(Record<tagStaticResource>(eSRT_Static), nullptr);
    struct Case {
        const char* name;
        std::string xml;
    };
    // Apply puts a declaration before the second case only. The other two bring their own, the
    // third naming an encoding that the reader does not accept.
    const Case cases[] = {
        {"not XML", "<?xml version=\"1.0\"?><xmlRoot><Static>"},
        {"no xmlRoot", "<root><StdControlRes><Static/></StdControlRes></root>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><xmlRoot/>"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(t.Apply(c.xml)) << c.name;
        // The previous theme is gone and nothing replaced it.
        EXPECT_EQ(Record<tagStaticResource>(eSRT_Static), nullptr) << c.name;
    }
    // The folder none is not created, so here the file itself cannot be opened; that gives FALSE
    // just like bad XML.
    CString missing(t.folder.Path(L"none/theme.xml").c_str());
    EXPECT_FALSE(CSkinResourceManager::SetApplicationTheme(missing, 0));
}

TEST(ThemeReader, GbkThemesAreDecodedByTheirDeclaration)
{
    Theme t;
    const std::wstring face = L"宋体";
    // The text has its own declaration, so Apply writes these bytes as they are and the face name
    // is really GBK in the file. Read as UTF-8, it would not come out as the two characters of
    // `face`.
    const std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?><xmlRoot><NorFrame><FrameRes><Title>"
                            "<Text FFace=\"" +
                            vl::WideToGbk(face) + "\"/></Title></FrameRes></NorFrame></xmlRoot>";
    ASSERT_TRUE(t.Apply(xml));
    auto* r = Record<tagFrameResource>(eSRT_NorFrame);
    ASSERT_NE(r, nullptr);
    LOGFONTW lf{};
    r->TitleFont.GetLogFont(&lf);
    EXPECT_EQ(std::wstring(lf.lfFaceName), face);
}

TEST(ThemeReader, APictureNamedAgainIsDecodedOnceUntilItsFileChanges)
{
    Theme t;
    t.Image(L"strip.bmp", 40, 10, RGB(40, 90, 160));
    t.folder.Write(L"bad.bmp", "no picture");
    // Three elements share the strip; the static names a file that does not decode.
    const std::string xml = Std("<Static/>" + Strip("Button", "nCount=\"4\"") + Strip("CheckBox", "nCount=\"4\"") +
                                Strip("RadioBox", "nCount=\"4\"") + "<ScrollBarControl>bad.bmp</ScrollBarControl>");
    // The cache is a shared object whose counters keep running, so the steps below check
    // differences and not totals.
    auto& cache = varnex::SkinPictureCache::Get();
    struct Step {
        const char* name;
        COLORREF colour;  // rewritten before the step, CLR_INVALID: left as it is
        size_t decodes;
    };
    // The first load decodes strip.bmp once for its three elements and bad.bmp once, 2 in all, so
    // a failed decode counts too. The second load decodes nothing, which means the failure is
    // remembered as well. After the rewrite only the strip is decoded again, though its size is
    // unchanged.
    const Step steps[] = {
        {"first load", CLR_INVALID, 2},
        {"same files again", CLR_INVALID, 0},
        {"strip rewritten, same size", RGB(200, 30, 30), 1},
    };
    COLORREF shown = RGB(40, 90, 160);
    for (const Step& step : steps) {
        if (step.colour != CLR_INVALID) {
            t.Image(L"strip.bmp", 40, 10, step.colour);
            shown = step.colour;
        }
        const size_t before = cache.Decodes();
        ASSERT_TRUE(t.Apply(xml)) << step.name;
        const CBitmapEx* images[] = {&Record<tagButtonResource>(eSRT_Button)->BkImage,
                                     &Record<tagCheckBoxResource>(eSRT_CheckBox)->BkImage,
                                     &Record<tagRadioBoxResource>(eSRT_RadioBox)->BkImage};
        for (const CBitmapEx* image : images) {
            ASSERT_NE(image->GetSafeHandle(), nullptr) << step.name;
            EXPECT_EQ(image->Width(), 40) << step.name;
            EXPECT_EQ(image->Height(), 10) << step.name;
            // Reading the pixels is what draws the bitmap, and drawing is what decodes it; a count
            // taken before this loop would miss the strip.
            const std::vector<COLORREF> pixels = Pixels(static_cast<HBITMAP>(image->GetSafeHandle()));
            // The picture has one colour over 40 x 10 = 400 pixels, so an old picture shown after
            // the rewrite would bring the count to 0.
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), shown), 400) << step.name;
        }
        // Counted once every bitmap was drawn: a picture is decoded when first drawn.
        EXPECT_EQ(cache.Decodes() - before, step.decodes) << step.name;
        // Each record owns a bitmap of its own.
        EXPECT_NE(images[0]->GetSafeHandle(), images[1]->GetSafeHandle()) << step.name;
        EXPECT_EQ(Record<tagImageResource>(eSRT_ScrollBarControl)->Image.GetSafeHandle(), nullptr) << step.name;
    }
    // The two are strip.bmp and bad.bmp: the failed picture has an entry, and the rewritten strip
    // replaced its old one instead of adding a third.
    EXPECT_EQ(cache.Size(), 2u);
    // A picture too large to hold is decoded each time it is named and drawn; named alone,
    // it has its size and no decode.
    t.Image(L"big.bmp", 400, 300);
    // Run twice, because if the 400 x 300 picture were held, the second pass would show no decode.
    for (int i = 0; i < 2; ++i) {
        const size_t before = cache.Decodes();
        ASSERT_TRUE(t.Apply(Std("<ScrollBarControl>big.bmp</ScrollBarControl>")));
        const CBitmapEx& image = Record<tagImageResource>(eSRT_ScrollBarControl)->Image;
        EXPECT_EQ(image.Width(), 400);
        EXPECT_EQ(image.Height(), 300);
        // Checked after the size was read and before the pixels are: this order shows that Width
        // and Height need no decode.
        EXPECT_EQ(cache.Decodes() - before, 0u);
        const std::vector<COLORREF> pixels = Pixels(static_cast<HBITMAP>(image.GetSafeHandle()));
        EXPECT_EQ(pixels.size(), 400u * 300u);
        EXPECT_EQ(cache.Decodes() - before, 1u);
    }
    // A theme of another folder lets them go.
    Theme other;
    // This theme names no picture at all; the change of folder is enough to empty the cache.
    ASSERT_TRUE(other.Apply(Std("<Static/>")));
    EXPECT_EQ(cache.Size(), 0u);
}

// Every picture of the project's skin, named by a theme and drawn later, has the size and
// the pixels it has when decoded at once; naming it decodes nothing.
TEST(ThemeReader, ASkinPictureDrawnLaterIsThePictureDecodedAtOnce)
{
    auto& cache = varnex::SkinPictureCache::Get();
    int pictures = 0;
    for (const auto& file : std::filesystem::directory_iterator(vltest::SkinFolder())) {
        if (file.path().extension() != ".bmp")
            continue;
        SCOPED_TRACE(file.path().filename().string());
        ++pictures;
        std::string bytes;
        ASSERT_TRUE(vl::ReadWholeFile(file.path().string(), bytes));
        CBitmapEx now;
        // Decoded here straight from the bytes, without the cache, as the yardstick for the one
        // loaded below.
        ASSERT_TRUE(now.LoadImageBytes(reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()), 0));
        CBitmapEx later;
        const size_t decodes = cache.Decodes();
        ASSERT_TRUE(cache.Load(vl::Utf8ToWide(file.path().string()), later));
        // Checked before the pixels are touched, since reading them decodes the picture and raises
        // the count.
        EXPECT_EQ(cache.Decodes(), decodes);
        EXPECT_EQ(later.Width(), now.Width());
        EXPECT_EQ(later.Height(), now.Height());
        EXPECT_EQ(Pixels(static_cast<HBITMAP>(later.GetSafeHandle())), Pixels(static_cast<HBITMAP>(now.GetSafeHandle())));
    }
    // Keeps the test from passing on an empty or wrong folder, where the loop would compare
    // nothing.
    EXPECT_GT(pictures, 50);
}

// A file is trusted by its stamp only once the stamp is older than any file system's
// time-stamp coarseness: then a rewrite, even to the same size, is still read. A settled
// picture is read when first drawn, so what it shows is the file as it is then.
TEST(ThemeReader, ASettledPictureIsReadAgainOnlyOnceItIsWritten)
{
    Theme t;
    t.Image(L"strip.bmp", 40, 10, RGB(40, 90, 160));
    t.Image(L"late.bmp", 40, 10, RGB(40, 90, 160));
    t.Image(L"gone.bmp", 40, 10, RGB(40, 90, 160));
    const std::string xml = Std(Strip("Button", "nCount=\"4\""));
    auto& cache = varnex::SkinPictureCache::Get();
    // All three pictures are written before the wait, so all are settled after it. It lasts just
    // longer than the two-second steps in which FAT keeps write times.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    struct Step {
        const char* name;
        COLORREF colour;  // rewritten before the step, CLR_INVALID: left as it is
        size_t reads;
        size_t decodes;
    };
    // Reads and decodes part in the last row: the stamp is still fresh, so the file is read again,
    // but its bytes are the same and need no new decode. That row holds only shortly after the
    // rewrite; with a long wait before it, the file would be settled and the read would fall away.
    const Step steps[] = {
        {"first load", CLR_INVALID, 1, 1},
        {"settled, same file", CLR_INVALID, 0, 0},
        {"rewritten, same size", RGB(200, 30, 30), 1, 1},
        {"freshly written, read again", CLR_INVALID, 1, 0},
    };
    COLORREF shown = RGB(40, 90, 160);
    for (const Step& step : steps) {
        if (step.colour != CLR_INVALID) {
            t.Image(L"strip.bmp", 40, 10, step.colour);
            shown = step.colour;
        }
        const size_t reads = cache.Reads(), decodes = cache.Decodes();
        ASSERT_TRUE(t.Apply(xml)) << step.name;
        const CBitmapEx& image = Record<tagButtonResource>(eSRT_Button)->BkImage;
        ASSERT_NE(image.GetSafeHandle(), nullptr) << step.name;
        const std::vector<COLORREF> pixels = Pixels(static_cast<HBITMAP>(image.GetSafeHandle()));
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), shown), 400) << step.name;
        // Counted once the bitmap was drawn: a settled file is read when first drawn.
        EXPECT_EQ(cache.Reads() - reads, step.reads) << step.name;
        EXPECT_EQ(cache.Decodes() - decodes, step.decodes) << step.name;
    }

    // Named while settled, then written or removed before anything drew them.
    struct Late {
        const char* file;
        COLORREF colour;  // written after the naming; CLR_INVALID: the file is removed
        COLORREF shown;
    };
    // A rewritten file shows its new colour; a removed one is drawn black, at the size its headers
    // gave when it was named.
    const Late lates[] = {
        {"late.bmp", RGB(10, 200, 10), RGB(10, 200, 10)},
        {"gone.bmp", CLR_INVALID, RGB(0, 0, 0)},
    };
    for (const Late& late : lates) {
        SCOPED_TRACE(late.file);
        const size_t reads = cache.Reads();
        ASSERT_TRUE(t.Apply(Std(Strip("Button", "nCount=\"4\"", late.file))));
        EXPECT_EQ(cache.Reads(), reads) << "named by its headers";
        const std::wstring name = vl::Utf8ToWide(late.file);
        // The change has to come between the naming above and the first reading of pixels below. A
        // file written before the naming would no longer be a settled one.
        if (late.colour != CLR_INVALID)
            t.Image(name, 40, 10, late.colour);
        else
            ASSERT_TRUE(vl::DeleteFile(t.folder.Path(name)));
        const CBitmapEx& image = Record<tagButtonResource>(eSRT_Button)->BkImage;
        ASSERT_NE(image.GetSafeHandle(), nullptr);
        EXPECT_EQ(image.Width(), 40);
        const std::vector<COLORREF> pixels = Pixels(static_cast<HBITMAP>(image.GetSafeHandle()));
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), late.shown), 400);
        // The removed file counts as well: the failed attempt to read it is one read.
        EXPECT_EQ(cache.Reads() - reads, 1u);
    }
}

// Icons are held like pictures, once for each size they are made at: a settled file is
// decoded again only once it is written, and every button still owns an icon of its own.
TEST(ThemeReader, ASettledIconIsDecodedOncePerSizeUntilItIsWritten)
{
    Theme t;
    t.folder.Save(L"i.ico", Solid(16, 16, RGB(40, 90, 160)));
    auto& cache = varnex::SkinPictureCache::Get();
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    struct Step {
        const char* name;
        int size;         // nW and nH of both icons
        COLORREF colour;  // rewritten before the step, CLR_INVALID: left as it is
        size_t decodes;   // of the two namings
    };
    // Both icons name the same file at the same size, so one decode serves two namings once the
    // file is settled. Sizes are held side by side: after 24 has been made, 16 is still there and
    // costs nothing.
    const Step steps[] = {
        {"first load", 16, CLR_INVALID, 1},
        {"settled, same file", 16, CLR_INVALID, 0},
        {"another size", 24, CLR_INVALID, 1},
        {"first size again", 16, CLR_INVALID, 0},
        // A fresh stamp proves nothing: each naming decodes the file.
        {"rewritten", 16, RGB(200, 30, 30), 2},
        {"freshly written, decoded again", 16, CLR_INVALID, 2},
    };
    COLORREF shown = RGB(40, 90, 160);
    for (const Step& step : steps) {
        if (step.colour != CLR_INVALID) {
            t.folder.Save(L"i.ico", Solid(16, 16, step.colour));
            shown = step.colour;
        }
        // Ends with the close of the start tag and the file name, so that it fits behind either
        // element name.
        const std::string icon = "nW=\"" + std::to_string(step.size) + "\" nH=\"" + std::to_string(step.size) + "\">i.ico";
        const std::string xml = "<xmlRoot><MainFrame><MFHomePageButton><IconNormal " + icon +
                                "</IconNormal><IconHover " + icon + "</IconHover></MFHomePageButton></MainFrame></xmlRoot>";
        const size_t before = cache.IconDecodes();
        ASSERT_TRUE(t.Apply(xml)) << step.name;
        // Taken straight after Apply, because icons are decoded when named, whereas pictures wait
        // until they are drawn.
        EXPECT_EQ(cache.IconDecodes() - before, step.decodes) << step.name;
        auto* r = Record<tagButtonResource>(eSRT_MFHomePageButton);
        ASSERT_NE(r, nullptr) << step.name;
        for (const CIconEx* held : {&r->IconNormal, &r->IconHover}) {
            ASSERT_NE(held->GetSafeHandle(), nullptr) << step.name;
            EXPECT_EQ(held->Width(), step.size) << step.name;
            EXPECT_EQ(held->Height(), step.size) << step.name;
            // GetIconInfo makes new copies of the colour and mask bitmaps which the caller has to
            // delete, as the end of this loop does.
            ICONINFO info {};
            ASSERT_TRUE(GetIconInfo(held->GetSafeHandle(), &info)) << step.name;
            BITMAP bm {};
            ASSERT_TRUE(::GetObject(info.hbmColor, sizeof bm, &bm)) << step.name;
            EXPECT_EQ(bm.bmWidth, step.size) << step.name;
            const std::vector<COLORREF> pixels = Pixels(info.hbmColor);
            // Scaling from 16 to 24 has to keep the one colour everywhere: 24 x 24 = 576 pixels.
            EXPECT_EQ(std::count(pixels.begin(), pixels.end(), shown), step.size * step.size) << step.name;
            ::DeleteObject(info.hbmColor);
            ::DeleteObject(info.hbmMask);
        }
        EXPECT_NE(r->IconNormal.GetSafeHandle(), r->IconHover.GetSafeHandle()) << step.name;
    }
}
