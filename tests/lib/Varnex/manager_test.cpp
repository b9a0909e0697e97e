// The resource manager and the skinned-window base: installing the loaded or the tinted
// look, re-tinting, going back, who owns which bitmap, and skinning windows by type id.
#include "SkinResourceManager.h"
#include "common/scrollbar_recorder.h"
#include "common/skin_fake.h"
#include "common/varnex_test_util.h"

#include "kxhelp/Color.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

using namespace vxtest;
using M = CSkinResourceManager;

namespace {

const COLORREF kBlue = RGB(37, 99, 235);
const COLORREF kGrey = RGB(120, 120, 120);
const COLORREF kGreen = RGB(22, 163, 74);

// A theme with a button strip of blue, grey and magenta columns, a static, a list box, a
// list control, an edit and the scroll-bar image.
struct TintTheme {
    Folder folder;
    CString path;
    TintTheme(bool listWantsBars = true)
    {
        folder.Save(L"btn.bmp", Picture(3, 2, [](int x, int) { return x == 0 ? kBlue : x == 1 ? kGrey : kKey; }));
        folder.Save(L"sb.bmp", Solid(111, 111, kBlue));
        const std::string bars = listWantsBars ? "true" : "false";
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xmlRoot><StdControlRes>"
                                "<Static crFrame=\"37,99,235\" crText=\"0,0,0\" crBkgnd=\"37,99,235\"/>"
                                "<Button><BkImage>btn.bmp</BkImage></Button>"
                                "<ListControl crFrame=\"0,0,0\" bNeedSkinScrollBar=\"" +
                                bars +
                                "\"/><EditControl crFrame=\"203,213,225\"/>"
                                "<ScrollBarControl>sb.bmp</ScrollBarControl></StdControlRes>"
                                "<SetUpFrame><LADetailListBox crTextSel=\"0,0,0\" crFrame=\"37,99,235\"/></SetUpFrame>"
                                "</xmlRoot>";
        path = CString(folder.Write(L"theme.xml", xml).c_str());
    }
    bool Apply(COLORREF base) { return M::SetApplicationTheme(path, base); }
};

tagButtonResource* Button()
{
    return static_cast<tagButtonResource*>(M::GetAssignResourceByType(eSRT_Button));
}

// A window handle for a part, destroyed at the end of the test.
struct Window {
    HWND hwnd;
    Window()
        : hwnd(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~Window() { DestroyWindow(hwnd); }
};

struct Part : CSkinResourceBase {
    explicit Part(HWND h) { m_hSkinWnd = h; }
};

bool PostedSize(HWND hwnd)
{
    MSG msg;
    bool found = false;
    while (PeekMessageW(&msg, hwnd, WM_SIZE, WM_SIZE, PM_REMOVE))
        found = found || (msg.wParam == SIZE_RESTORED && msg.lParam == 0);
    return found;
}

} // namespace

TEST(SkinManager, LoadedLookWithoutATintColour)
{
    TintTheme t;
    for (COLORREF base : {COLORREF(0), COLORREF(0xFFFFFFFF), M::GetSystemOriginalityColor()}) {
        ASSERT_TRUE(t.Apply(base));
        EXPECT_FALSE(M::IsSystemBaseColorEnable()) << base;
        EXPECT_EQ(M::GetSystemBaseColor(), M::GetSystemOriginalityColor());
        tagButtonResource* b = Button();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->BkImageInUse.GetSafeHandle(), b->BkImage.GetSafeHandle());
        EXPECT_TRUE(b->BkImageInUse.IsAttachedWithoutDelete());
        EXPECT_EQ(b->BkImageTinted.GetSafeHandle(), nullptr);
        auto* s = static_cast<tagStaticResource*>(M::GetAssignResourceByType(eSRT_Static));
        EXPECT_EQ(s->crFrameInUse, s->crFrame);
    }
}

TEST(SkinManager, TintColourInstallsRecolouredCopies)
{
    TintTheme t;
    ASSERT_TRUE(t.Apply(kGreen));
    EXPECT_TRUE(M::IsSystemBaseColorEnable());
    EXPECT_EQ(M::GetSystemBaseColor(), kGreen);
    tagButtonResource* b = Button();
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->BkImageTinted.GetSafeHandle(), nullptr);
    EXPECT_EQ(b->BkImageInUse.GetSafeHandle(), b->BkImageTinted.GetSafeHandle());
    const auto loaded = Pixels(static_cast<HBITMAP>(b->BkImage.GetSafeHandle()));
    const auto tinted = Pixels(static_cast<HBITMAP>(b->BkImageTinted.GetSafeHandle()));
    ASSERT_EQ(tinted.size(), 6u);
    EXPECT_EQ(loaded[0], kBlue);  // the loaded copy stays as read
    // Blue takes the base hue with its own lightness and saturation; grey and the key stay.
    const tagHLS was = CColor::Rgb2Hls(kBlue), now = CColor::Rgb2Hls(tinted[0]);
    EXPECT_NEAR(now.hue, CColor::Rgb2Hls(kGreen).hue, 2);
    EXPECT_NEAR(now.lightness, was.lightness, 2);
    EXPECT_NEAR(now.saturation, was.saturation, 2);
    EXPECT_EQ(tinted[1], kGrey);
    EXPECT_EQ(tinted[2], kKey);

    // Colours: the black-to-base rule holds for the list box, not for the static.
    auto* s = static_cast<tagStaticResource*>(M::GetAssignResourceByType(eSRT_Static));
    auto* lb = static_cast<tagListBoxResource*>(M::GetAssignResourceByType(eSRT_LADetailListBox));
    auto* lc = static_cast<tagListControlResource*>(M::GetAssignResourceByType(eSRT_ListControl));
    EXPECT_EQ(s->crTextInUse, 0u);
    EXPECT_EQ(lb->crTextSelInUse, kGreen);
    EXPECT_EQ(lc->crFrameInUse, kGreen);
    EXPECT_NEAR(CColor::Rgb2Hls(s->crFrameInUse).hue, CColor::Rgb2Hls(kGreen).hue, 2);
    // The background of a static is drawn as loaded.
    EXPECT_EQ(s->crBkgnd, kBlue);
}

TEST(SkinManager, TintingTwiceEqualsOnceAndCancellingRestoresTheLoadedLook)
{
    TintTheme t;
    ASSERT_TRUE(t.Apply(kGreen));
    tagButtonResource* b = Button();
    const auto once = Pixels(static_cast<HBITMAP>(b->BkImageInUse.GetSafeHandle()));
    M::GetSkinResourceMagager().CreateNewResourceBaseSystemColor();
    EXPECT_EQ(Pixels(static_cast<HBITMAP>(b->BkImageInUse.GetSafeHandle())), once);

    M::CancelSystemColorChanged();
    EXPECT_FALSE(M::IsSystemBaseColorEnable());
    EXPECT_EQ(b->BkImageInUse.GetSafeHandle(), b->BkImage.GetSafeHandle());
    EXPECT_EQ(Pixels(static_cast<HBITMAP>(b->BkImageInUse.GetSafeHandle())),
              Pixels(static_cast<HBITMAP>(b->BkImage.GetSafeHandle())));
    auto* lb = static_cast<tagListBoxResource*>(M::GetAssignResourceByType(eSRT_LADetailListBox));
    EXPECT_EQ(lb->crTextSelInUse, 0u);
    EXPECT_EQ(lb->crFrameInUse, kBlue);

    // A new base colour re-tints without changing the flag; the same one does nothing.
    M::SetSystemBaseColor(RGB(220, 38, 38));
    EXPECT_FALSE(M::IsSystemBaseColorEnable());
    EXPECT_EQ(b->BkImageInUse.GetSafeHandle(), b->BkImageTinted.GetSafeHandle());
    EXPECT_NE(Pixels(static_cast<HBITMAP>(b->BkImageInUse.GetSafeHandle())), once);
    M::SetSystemBaseColorWithoutChange(kGreen);
    EXPECT_EQ(M::GetSystemBaseColor(), kGreen);
}

TEST(SkinManager, EveryBitmapOfATintedThemeIsDeletedOnce)
{
    TintTheme t;
    Folder empty;
    CString nothing(empty.Write(L"theme.xml", "<xmlRoot/>").c_str());
    ASSERT_TRUE(M::SetApplicationTheme(nothing, 0));
    const size_t start = LiveGdiObjects();
    ASSERT_TRUE(t.Apply(kGreen));
    EXPECT_GT(LiveGdiObjects(), start);
    M::GetSkinResourceMagager().CreateNewResourceBaseSystemColor();
    M::CancelSystemColorChanged();
    ASSERT_TRUE(M::SetApplicationTheme(nothing, 0));
    EXPECT_EQ(LiveGdiObjects(), start);
}

TEST(SkinManager, ControlsAreSkinnedOnceAndUnskinnedWhenTheyGo)
{
    TintTheme t;
    ASSERT_TRUE(t.Apply(0));
    Window w;
    sbrecord::Calls().clear();
    const int skinned = M::m_nSkinControlCount, unskinned = M::m_nUnSkinControlCount;
    {
        Part part(w.hwnd);
        M::SkinControl(eSRT_ListControl, &part);
        EXPECT_EQ(part.m_nResourceType, eSRT_ListControl);
        EXPECT_EQ(part.m_pResource, M::GetAssignResourceByType(eSRT_ListControl));
        EXPECT_EQ(M::m_nSkinControlCount, skinned + 1);
        // The list control asks for skinned bars: drawn from the scroll-bar record's image.
        auto* sb = static_cast<tagImageResource*>(M::GetAssignResourceByType(eSRT_ScrollBarControl));
        ASSERT_EQ(sbrecord::Count(sbrecord::Call::Skin, w.hwnd), 1);
        EXPECT_EQ(sbrecord::Calls().back().image, &sb->ImageInUse);

        // A second skin for the same window leaves the first.
        Part second(w.hwnd);
        M::SkinControl(eSRT_Static, &second);
        EXPECT_EQ(second.m_pResource, nullptr);
        EXPECT_EQ(M::m_nSkinControlCount, skinned + 1);
        second.m_hSkinWnd = nullptr;  // not in the map: its end unskins nothing

        // Nothing to skin with: a negative id, no part, an id without record.
        Part other(nullptr);
        M::SkinControl(-1, &other);
        M::SkinControl(eSRT_Static, nullptr);
        M::SkinControl(eSRT_CheckBox, &other);
        EXPECT_EQ(other.m_pResource, nullptr);
        EXPECT_EQ(M::m_nSkinControlCount, skinned + 1);
    }
    // The part's end unskinned the window and its bars.
    EXPECT_EQ(M::m_nUnSkinControlCount, unskinned + 1);
    EXPECT_EQ(sbrecord::Count(sbrecord::Call::UnSkin, w.hwnd), 1);
    // A window that was never skinned is not counted.
    M::UnSkinControl(w.hwnd);
    EXPECT_EQ(M::m_nUnSkinControlCount, unskinned + 1);
}

TEST(SkinManager, BarsStaySystemBarsWithoutTheFlagAndEditsLayOutAgain)
{
    TintTheme t(false);
    ASSERT_TRUE(t.Apply(0));
    Window list, edit;
    sbrecord::Calls().clear();
    Part listPart(list.hwnd), editPart(edit.hwnd);
    M::SkinControl(eSRT_ListControl, &listPart);
    EXPECT_EQ(sbrecord::Count(sbrecord::Call::Skin), 0);
    PostedSize(edit.hwnd);
    M::SkinControl(eSRT_EditControl, &editPart);
    EXPECT_TRUE(PostedSize(edit.hwnd));
    // Every install posts it, also without a scroll-bar record.
    editPart.InstallSkinResource(eSRT_EditControl, editPart.m_pResource, nullptr);
    EXPECT_TRUE(PostedSize(edit.hwnd));
    EXPECT_FALSE(PostedSize(list.hwnd));

    // Type 14 is not kept as the part's record.
    void* before = listPart.m_pResource;
    listPart.InstallSkinResource(eSRT_ScrollBarControl, M::GetAssignResourceByType(eSRT_ScrollBarControl), nullptr);
    EXPECT_EQ(listPart.m_nResourceType, eSRT_ScrollBarControl);
    EXPECT_EQ(listPart.m_pResource, before);
    listPart.m_nResourceType = eSRT_ListControl;

    // A part without a window does nothing when asked to redraw.
    Part none(nullptr);
    none.m_nResourceType = eSRT_ListControl;
    none.RedrawSkinWindow();
}

TEST(SkinManager, ANewThemeGivesSkinnedWindowsItsRecordsOrNone)
{
    TintTheme t;
    ASSERT_TRUE(t.Apply(0));
    Window w;
    Part part(w.hwnd);
    M::SkinControl(eSRT_Static, &part);
    ASSERT_NE(part.m_pStaticResource, nullptr);

    TintTheme again;
    ASSERT_TRUE(again.Apply(0));
    EXPECT_EQ(part.m_pResource, M::GetAssignResourceByType(eSRT_Static));

    // A theme without a static: the window draws unskinned, not from the freed record.
    Folder folder;
    CString bare(folder.Write(L"theme.xml", "<xmlRoot><StdControlRes><Menu/></StdControlRes></xmlRoot>").c_str());
    ASSERT_TRUE(M::SetApplicationTheme(bare, 0));
    EXPECT_EQ(part.m_pResource, nullptr);
    EXPECT_EQ(part.m_nResourceType, eSRT_Static);
}

TEST(SkinManager, FramesAreSkinnedOnceAndTheirEndDoesNotUnskinAControl)
{
    Folder folder;
    CString path(folder.Write(L"theme.xml", "<xmlRoot><MainFrame bEnableRundleFrame=\"true\"/></xmlRoot>").c_str());
    ASSERT_TRUE(M::SetApplicationTheme(path, 0));
    Window w;
    CWnd* wnd = CWnd::FromHandle(w.hwnd);
    const int skinned = M::m_nSkinControlCount, unskinned = M::m_nUnSkinControlCount;
    M::SkinFrame(eSRT_NorFrame, wnd);  // no record
    EXPECT_EQ(M::m_nSkinControlCount, skinned);
    M::SkinFrame(eSRT_MainFrame, wnd);
    M::SkinFrame(eSRT_MainFrame, wnd);
    EXPECT_EQ(M::m_nSkinControlCount, skinned + 1);
    M::ModifyWindowStyle(w.hwnd);
    sbrecord::Calls().clear();
    M::UnSkinFrame(w.hwnd);
    EXPECT_EQ(M::m_nUnSkinControlCount, unskinned + 1);
    EXPECT_EQ(sbrecord::Count(sbrecord::Call::UnSkin), 0);
    M::UnSkinFrame(w.hwnd);
    M::UnSkinFrame(nullptr);
    EXPECT_EQ(M::m_nUnSkinControlCount, unskinned + 1);
}

TEST(SkinManager, ColourChangesRedrawSkinnedWindows)
{
    TintTheme t;
    ASSERT_TRUE(t.Apply(0));
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr, nullptr,
                                nullptr);
    {
        Part part(hwnd);
        M::SkinControl(eSRT_Static, &part);
        vl::mfc::test::PumpMessages(50);
        ValidateRect(hwnd, nullptr);
        RECT r{};
        EXPECT_FALSE(GetUpdateRect(hwnd, &r, FALSE));
        M::CancelSystemColorChanged();
        EXPECT_TRUE(GetUpdateRect(hwnd, &r, FALSE));
    }
    DestroyWindow(hwnd);
}

TEST(SkinManager, StartAndEndOfTheEngine)
{
    sbrecord::Calls().clear();
    EXPECT_TRUE(M::InitaliseVarnex());
    EXPECT_EQ(sbrecord::Count(sbrecord::Call::Install), 1);
    EXPECT_TRUE(M::UnInitaliseVarnex());
    EXPECT_EQ(sbrecord::Count(sbrecord::Call::Remove), 1);
    EXPECT_EQ(M::GetSystemOriginalityColor(), CColor::Hls2Rgb(217, 105, 200));
}

TEST(SkinManager, NamesAreRegisteredWhenTheLibraryLoads)
{
    EXPECT_NE(g_cfSPMTreeItem, 0u);
    EXPECT_EQ(g_cfSPMTreeItem, RegisterClipboardFormatW(L"2BA3C38D-1040-4a80-A802-AE7A5D099778"));
    const std::pair<UINT, const wchar_t*> messages[] = {
        {WM_XCOMBOLIST_COMPLETE, L"WM_XCOMBOLIST_COMPLETE"},   {WM_XCOMBOLIST_VK_ESCAPE, L"WM_XCOMBOLIST_VK_ESCAPE"},
        {WM_XCOMBOLIST_VK_RETURN, L"WM_XCOMBOLIST_VK_RETURN"}, {WM_XCOMBOLIST_KEYDOWN, L"WM_XCOMBOLIST_KEYDOWN"},
        {WM_XCOMBOLIST_LBUTTONUP, L"WM_XCOMBOLIST_LBUTTONUP"}, {WM_XEDIT_KILL_FOCUS, L"WM_XEDIT_KILL_FOCUS"},
        {WM_XEDIT_VK_ESCAPE, L"WM_XEDIT_VK_ESCAPE"}};
    for (auto [number, name] : messages) {
        EXPECT_GE(number, 0xC000u) << name;
        EXPECT_EQ(number, RegisterWindowMessageW(name)) << name;
    }
}

namespace {

// Whether the type id is within the closed ranges.
bool In(int type, std::initializer_list<std::pair<int, int>> ranges)
{
    for (auto [first, last] : ranges)
        if (type >= first && type <= last)
            return true;
    return false;
}

} // namespace

// The type ids the skinned-window base keeps a record for, and how it redraws each, over every
// id a theme could carry: the three tables the base works from, written out as plain numbers.
TEST(SkinManager, TheBaseKeepsAndRedrawsByTheTablesOfTypeIds)
{
    Spy spy(40, 30, {WM_NCPAINT});
    const HWND hwnd = spy.hwnd();
    // Records of the classes the base reads for the types with scroll bars; any record will
    // do for the others.
    tagTreeControlResource tree;
    tagListControlResource list;
    tagEditControlResource edit;
    tagRichEditControlResource rich;
    tagListBoxResource listBox;
    tagLMTreeControlResource lmTree;
    tagStaticResource other;
    auto recordOf = [&](int type) -> void* {
        switch (type) {
        case 8: return &tree;
        case 9: return &list;
        case 10: return &edit;
        case 11: return &rich;
        case 181:
        case 280:
        case 300:
        case 320: return &listBox;
        case 200: return &lmTree;
        default: return &other;
        }
    };
    int before = 0;
    for (int type = 0; type <= 450; ++type) {
        SCOPED_TRACE(type);
        const bool keeps = In(type, {{1, 13}, {20, 20}, {50, 53}, {60, 60}, {100, 117}, {151, 151}, {180, 181},
                                     {200, 200}, {202, 202}, {220, 221}, {251, 266}, {280, 281}, {300, 300},
                                     {320, 320}, {330, 331}, {400, 406}});
        const bool frame = In(type, {{8, 11}, {60, 60}, {181, 181}, {200, 200}, {280, 280}, {300, 300}, {320, 320}});
        const bool client = In(type, {{1, 7}, {12, 14}, {20, 20}, {50, 53}, {100, 117}, {150, 151}, {180, 180},
                                      {201, 202}, {220, 221}, {250, 266}, {281, 281}, {330, 331}, {400, 406}});
        Part part(nullptr);
        part.m_pResource = &before;
        part.InstallSkinResource(type, recordOf(type), nullptr);
        EXPECT_EQ(part.m_nResourceType, type);
        EXPECT_EQ(part.m_pResource, keeps ? recordOf(type) : &before);

        part.m_hSkinWnd = hwnd;
        vl::mfc::test::PumpMessages(1);
        ValidateRect(hwnd, nullptr);
        spy.heard.clear();
        part.RedrawSkinWindow();
        RECT r{};
        EXPECT_EQ(GetUpdateRect(hwnd, &r, FALSE) != 0, frame || client);
        EXPECT_EQ(!spy.heard.empty(), frame);
        part.m_hSkinWnd = nullptr;
        part.m_pResource = nullptr;
    }
}

// The class of record each type id of a theme is read into, over every id, as plain numbers:
// the ids are what theme files carry.
TEST(SkinManager, EveryTypeIdHasTheRecordClassOfItsTable)
{
    using C = varnex::RecordClass;
    const std::vector<std::pair<std::vector<std::pair<int, int>>, C>> table = {
        {{{1, 1}}, C::Static},
        {{{2, 2}, {50, 53}, {100, 116}, {151, 151}, {202, 202}, {221, 221}, {251, 266}, {400, 405}}, C::Button},
        {{{3, 3}}, C::CheckBox}, {{{4, 4}}, C::ComboBox}, {{{5, 5}}, C::Menu}, {{{6, 6}}, C::RadioBox},
        {{{7, 7}}, C::HeadControl}, {{{8, 8}}, C::TreeControl}, {{{9, 9}}, C::ListControl},
        {{{10, 10}}, C::EditControl}, {{{11, 11}}, C::RichEditControl}, {{{12, 12}}, C::ProgressControl},
        {{{13, 13}}, C::SeparatorControl}, {{{14, 14}, {150, 150}, {201, 201}, {250, 250}}, C::Image},
        {{{60, 60}, {117, 117}}, C::Frame}, {{{180, 180}}, C::OptionControlPanel},
        {{{181, 181}, {280, 280}, {300, 300}, {320, 320}}, C::ListBox}, {{{200, 200}}, C::LMTreeControl},
        {{{220, 220}}, C::TModeButton}, {{{330, 330}}, C::HMenuPageControl}, {{{331, 331}}, C::TModeArrowButton},
    };
    for (int type = -1; type <= 450; ++type) {
        C expected = C::None;
        for (const auto& [ranges, cls] : table)
            for (auto [first, last] : ranges)
                if (type >= first && type <= last)
                    expected = cls;
        EXPECT_EQ(varnex::RecordClassOf(type), expected) << type;
    }
}
