// The contacts window's panels on a real X server with the project's skin, logged in to the
// service double's demo scenario: the personal and enterprise tabs with their trees, the
// hover card over its shadow and the search drop-down, the dial pad's field picture and the
// search bar over what lies under it. Their pictures are kept beside the build (linkman-*.png).
#include "ContactsWindowService.h"
#include "DialPhonePanel.h"
#include "EnterpriseLMPanel.h"
#include "FindLMPanel.h"
#include "LMShortInfoPanel.h"
#include "linkman_session.h"

#include "SkinResource.h"
#include "SkinResourceManager.h"
#include "common/xtest.h"
#include "common/project_skin.h"
#include "common/painted_parent.h"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace shell;

namespace {

using namespace lmtest;

::testing::Environment* const kSession = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

using vl::mfc::xtest::PngPath;

using vltest::SkinFolder;

class ContactsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "no X display";
        static bool themed = [] {
            CSkinResourceManager::InitaliseVarnex();
            CString theme = vltest::ThemePath();
            return CSkinResourceManager::SetApplicationTheme(theme, COLORREF(-1));
        }();
        ASSERT_TRUE(themed) << "the build draws the skin";
        ASSERT_TRUE(Session::Instance()->online) << "not logged in to the double";
    }
    Session& s() { return *Session::Instance(); }
    // The dial pad expanded and drawn afresh inside the main window.
    CDialPhonePanel& ExpandedDialPad()
    {
        CDialPhonePanel& pad = s().panel->DialPad();
        if (!pad.IsExpanded())
            pad.Toggle(true);
        s().main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        kit::PumpMessages(400);
        return pad;
    }
    void ShowPage(int type)
    {
        CHMenuPageControl& tab = s().panel->TabStrip();
        for (int i = 0; i < tab.GetPageCount(); ++i)
            if (tab.GetPageAt(i)->dwType == DWORD(type)) {
                tab.SelPage(type);
                s().panel->SendMessage(WM_HMENUPAGE_NOTIFY, 0, reinterpret_cast<LPARAM>(tab.GetPageAt(i)));
            }
        s().panel->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        kit::PumpMessages(400);
    }
};

TEST_F(ContactsOnX, BothTabsWithTheirTrees)
{
    CMFMidPanel& panel = *s().panel;
    ShowPage(CMFMidPanel::eView_Personal);
    ASSERT_EQ(panel.CurrentView(), CMFMidPanel::eView_Personal);
    EXPECT_GT(panel.PersonalTree().GetCount(), 3u);
    EXPECT_TRUE(panel.PersonalTree().IsWindowVisible());
    EXPECT_TRUE(kit::SaveWindowPng(s().main->GetSafeHwnd(), PngPath("linkman-personal.png")));

    ShowPage(CMFMidPanel::eView_Enterprise);
    ASSERT_EQ(panel.CurrentView(), CMFMidPanel::eView_Enterprise);
    CELMTree& tree = panel.EnterprisePanel().Tree();
    EXPECT_TRUE(tree.IsWindowVisible());
    EXPECT_GT(tree.GetCount(), 1u);
    if (LMTREEITEMDATA* top = tree.FindGroupByName(L"维摩通信"))
        tree.Expand(top->hItem, TVE_EXPAND);
    kit::PumpMessages(300);
    EXPECT_TRUE(kit::SaveWindowPng(s().main->GetSafeHwnd(), PngPath("linkman-enterprise.png")));
}

TEST_F(ContactsOnX, HoverCardOverItsShadowAndTheSearchDropDown)
{
    CLMShortInfoPanel card;
    ASSERT_TRUE(card.Create(SkinFolder()));
    SetHoverCard(&card);
    // The first contact of the personal book.
    LMTREEITEMDATA* contact = nullptr;
    for (auto& [item, record] : s().panel->PersonalTree().Registry().Entries())
        if (record->kind == 0 && record->contactId > 0 && record->contactType != 0) {
            contact = record;
            break;
        }
    ASSERT_NE(contact, nullptr);
    tagLMHoverInfo hover;
    hover.orgId = contact->orgId;
    hover.contactId = contact->contactId;
    hover.contactType = contact->contactType;
    hover.y = 150;
    card.ShowContactCard(hover);
    kit::PumpMessages(400);
    EXPECT_TRUE(card.IsWindowVisible());
    EXPECT_TRUE(card.Shadow().IsWindowVisible());
    EXPECT_EQ(card.Name(), std::wstring(contact->contactName.GetString()));
    EXPECT_TRUE(card.Shadow().HasLayeredContent());
    EXPECT_TRUE(kit::SaveWindowPng(card.GetSafeHwnd(), PngPath("linkman-hovercard.png")));
    EXPECT_TRUE(kit::SaveScreenPng(PngPath("linkman-hovercard-screen.png")));
    card.HideCard();
    SetHoverCard(nullptr);

    CFindLMPanel bar;
    ASSERT_TRUE(bar.Create(s().main.get(), 1120));
    bar.MoveWindow(5, 5, 290, 28);
    bar.ShowWindow(SW_SHOW);
    kit::PumpMessages(100);
    const std::wstring name(contact->contactName.GetString());
    bar.Edit().SetWindowTextW(name.substr(0, 1).c_str());
    bar.RunQuery();
    kit::PumpMessages(400);
    EXPECT_TRUE(bar.DropDown().IsWindowVisible());
    EXPECT_GT(bar.DropDown().List().GetCount(), 0);
    EXPECT_TRUE(kit::SaveWindowPng(bar.DropDown().GetSafeHwnd(), PngPath("linkman-dropdown.png")));
    bar.DestroyWindow();
}

// Before any organisation, the enterprise panel shows the skin's picture (type 201) at its own
// size, centred, 10 pixels below the top, with the "创建组织" button under it; the search bar's
// add button has its skin face (type 221) at the button's own size.
TEST_F(ContactsOnX, TheMainWindowsHoverCardIsMadeWhenFirstWanted)
{
    CContactsWindowService service;
    ASSERT_TRUE(service.CreateHoverCard(s().main.get()));
    EXPECT_EQ(service.HoverCard(), nullptr);
    // Hiding a card that was never made makes none.
    service.HideHoverCard();
    HideHoverCard();
    EXPECT_EQ(service.HoverCard(), nullptr);

    CLMShortInfoPanel* card = GetHoverCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card, service.HoverCard());
    EXPECT_TRUE(::IsWindow(card->Shadow().GetSafeHwnd()));
    EXPECT_FALSE(card->IsWindowVisible());
    EXPECT_EQ(GetHoverCard(), card);
    EXPECT_TRUE(service.CreateHoverCard(s().main.get()));
    EXPECT_EQ(GetHoverCard(), card);
}

TEST_F(ContactsOnX, TheSkinPicturesOfTheEnterprisePanelAndTheAddButton)
{
    auto* picture =
        static_cast<tagImageResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_EnterpriseLMBkgndImage));
    ASSERT_TRUE(picture && picture->ImageInUse.GetSafeHandle());
    const int w = picture->ImageInUse.Width(), h = picture->ImageInUse.Height();
    CEnterpriseLMPanel panel;
    ASSERT_TRUE(panel.Create(s().main.get()));
    panel.MoveWindow(0, 0, 240, 360);
    panel.ShowWindow(SW_SHOW);
    panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kit::PumpMessages(300);
    ASSERT_EQ(panel.OrgCount(), 0);
    EXPECT_TRUE(kit::SaveWindowPng(panel.GetSafeHwnd(), PngPath("linkman-enterprise-empty.png")));
    const HWND hwnd = panel.GetSafeHwnd();
    const COLORREF white = RGB(255, 255, 255);
    // The picture's own rows and columns, and white just outside them.
    auto span = [&](bool down, int at) {
        int first = -1, last = -1;
        for (int i = 0; i < (down ? 200 : 240); ++i) {
            const COLORREF c = down ? kit::SurfacePixel(hwnd, at, i) : kit::SurfacePixel(hwnd, i, at);
            if (c != white) {
                first = first < 0 ? i : first;
                last = i;
            }
        }
        return std::make_pair(first, last);
    };
    EXPECT_EQ(span(true, 120), std::make_pair(CEnterpriseLMPanel::kPictureTop, CEnterpriseLMPanel::kPictureTop + h - 1));
    EXPECT_EQ(span(false, CEnterpriseLMPanel::kPictureTop + h / 2), std::make_pair((240 - w) / 2, (240 - w) / 2 + w - 1));
    EXPECT_EQ(panel.GetDlgItem(CEnterpriseLMPanel::kButtonId)->GetSafeHwnd(), panel.CreateButton().GetSafeHwnd());
    // The button's face is stretched over its width: no key colour may show in its middle.
    for (int x = 8; x < 200; x += 24)
        EXPECT_NE(kit::SurfacePixel(panel.CreateButton().GetSafeHwnd(), x, 12), RGB(255, 0, 255)) << x;
    panel.DestroyWindow();

    CFindLMPanel bar;
    ASSERT_TRUE(bar.Create(s().main.get(), 1120));
    CSize face;
    bar.AddButton().BkgndImageSize(face);
    EXPECT_EQ(face, CSize(26, 21));
    bar.DestroyWindow();
}

// A pixel of a picture of the skin.
COLORREF PicturePixel(CBitmapEx& picture, int x, int y)
{
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap* old = mem.SelectObject(&picture);
    const COLORREF c = mem.GetPixel(x, y);
    mem.SelectObject(old);
    return c;
}

// Expanded, the pad draws the skin's field picture (type 250) stretched over the 202 x 69 band
// behind the number field: its frame line runs along the band's edges, its corners stay
// rounded, and the panel's white shows outside the band.
TEST_F(ContactsOnX, TheDialPadDrawsTheFieldPictureBehindTheNumber)
{
    auto* field =
        static_cast<tagImageResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NumberEditBkImage));
    ASSERT_TRUE(field && field->ImageInUse.GetSafeHandle());
    CBitmapEx& picture = field->ImageInUse;
    const int pw = picture.Width(), ph = picture.Height();
    const COLORREF line = PicturePixel(picture, 0, ph / 2);
    const COLORREF inside = PicturePixel(picture, pw / 2, ph / 2);
    ASSERT_NE(line, inside) << "the picture has a frame line";

    CDialPhonePanel& pad = ExpandedDialPad();
    ASSERT_EQ(pad.IsExpanded(), 1);
    EXPECT_TRUE(kit::SaveWindowPng(s().main->GetSafeHwnd(), PngPath("linkman-dialpad-main.png")));
    EXPECT_TRUE(kit::SaveWindowPng(pad.GetSafeHwnd(), PngPath("linkman-dialpad.png")));

    CRect client;
    pad.GetClientRect(&client);
    const CRect band = CDialPhonePanel::NumberBand(client.Width(), client.Height());
    const HWND hwnd = pad.GetSafeHwnd();
    const COLORREF white = RGB(255, 255, 255);
    const int middleY = band.top + band.Height() / 2, middleX = band.left + band.Width() / 2;
    EXPECT_EQ(kit::SurfacePixel(hwnd, band.left, middleY), line) << "left edge";
    EXPECT_EQ(kit::SurfacePixel(hwnd, band.right - 1, middleY), line) << "right edge";
    EXPECT_EQ(kit::SurfacePixel(hwnd, middleX, band.bottom - 1), line) << "bottom edge, below the field";
    EXPECT_EQ(kit::SurfacePixel(hwnd, middleX, band.bottom - 8), inside) << "the picture's face";
    EXPECT_EQ(kit::SurfacePixel(hwnd, band.left, band.top), white) << "a rounded corner shows the panel";
    EXPECT_EQ(kit::SurfacePixel(hwnd, band.left - 1, middleY), white);
    EXPECT_EQ(kit::SurfacePixel(hwnd, middleX, band.bottom), white);

    pad.Toggle(true);
    EXPECT_EQ(pad.IsExpanded(), 0);
}

// Expanded, every key of the pad is a picture of its own, with no text drawn over it: no key
// colour is left in any face, the twelve keys and backspace show their symbol's ink, and no
// two keys show the same ink.
TEST_F(ContactsOnX, TheDialPadKeysShowTheirSymbols)
{
    CDialPhonePanel& pad = ExpandedDialPad();
    ASSERT_EQ(pad.IsExpanded(), 1);
    EXPECT_TRUE(kit::SaveWindowPng(pad.GetSafeHwnd(), PngPath("linkman-dialpad-keys.png")));

    // Ink: the dark or accent strokes of a symbol, never a light face.
    const auto isInk = [](COLORREF c) { return GetRValue(c) < 100; };
    const auto isKey = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 80 && GetBValue(c) > 200; };
    std::vector<std::vector<bool>> keyInks;
    const UINT ids[] = {1500, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, CDialPhonePanel::IDC_KEYSTAR,
        CDialPhonePanel::IDC_KEYHASH, CDialPhonePanel::IDC_BACKSPACE, CDialPhonePanel::IDC_CALL,
        CDialPhonePanel::IDC_MESSAGE};
    for (UINT id : ids) {
        const HWND key = ::GetDlgItem(pad.GetSafeHwnd(), int(id));
        ASSERT_TRUE(key) << id;
        CRect rc;
        ::GetClientRect(key, &rc);
        ASSERT_FALSE(rc.IsRectEmpty()) << id;
        int keyColour = 0, inked = 0;
        std::vector<bool> ink;
        for (int y = 0; y < rc.Height(); ++y)
            for (int x = 0; x < rc.Width(); ++x) {
                const COLORREF c = kit::SurfacePixel(key, x, y);
                keyColour += isKey(c);
                ink.push_back(isInk(c));
                inked += isInk(c);
            }
        EXPECT_EQ(keyColour, 0) << "key colour left in the face of " << id;
        if (id <= CDialPhonePanel::IDC_KEYHASH || id == CDialPhonePanel::IDC_BACKSPACE) {
            EXPECT_GT(inked, 15) << "no symbol on " << id;
            keyInks.push_back(ink);
        }
    }
    for (size_t a = 0; a < keyInks.size(); ++a)
        for (size_t b = a + 1; b < keyInks.size(); ++b)
            EXPECT_TRUE(keyInks[a] != keyInks[b]) << "keys " << ids[a] << " and " << ids[b] << " look alike";

    pad.Toggle(true);
    EXPECT_EQ(pad.IsExpanded(), 0);
}

// The bar keeps what lies under it when it is erased and paints from it: between its box and
// its frames, and behind the add button, the parent's colour shows instead of a flat white.
TEST_F(ContactsOnX, TheSearchBarPaintsOverWhatLiesUnderIt)
{
    PaintedParent parent(s().main.get());
    CFindLMPanel bar;
    ASSERT_TRUE(bar.Create(&parent, 1120));
    bar.MoveWindow(5, 5, 290, 28);
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    kit::PumpMessages(300);
    EXPECT_TRUE(bar.Snapshot().IsTaken());
    EXPECT_TRUE(kit::SaveWindowPng(parent.GetSafeHwnd(), PngPath("linkman-searchbar.png")));

    const HWND hwnd = bar.GetSafeHwnd();
    const int w = 290, h = 28;
    // Right of the box (which ends 30 pixels from the right) and above the add button.
    EXPECT_EQ(kit::SurfacePixel(hwnd, w - 20, 2), PaintedParent::kColour);
    EXPECT_EQ(kit::SurfacePixel(hwnd, w - 28, h / 2), PaintedParent::kColour);
    // The frames and the box are the bar's own.
    EXPECT_EQ(kit::SurfacePixel(hwnd, w / 2, 0), RGB(29, 159, 219));
    EXPECT_EQ(kit::SurfacePixel(hwnd, w - 20, 1), RGB(120, 194, 228));
    EXPECT_EQ(kit::SurfacePixel(hwnd, w - 31, h / 2), RGB(224, 229, 233));
    // Its rounded region gave way to the plain rectangle once the snapshot was taken.
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(hwnd, static_cast<HRGN>(region.GetSafeHandle())), ERROR);
    CRect box;
    region.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, w, h));
    bar.DestroyWindow();
}

} // namespace
