// The skinned system combo box: its frame with and without a record, the drop button drawn
// from the record's image as the mouse hovers and presses, the selection by item data, the
// tip, and the same control skinned by the real engine with the project's skin.
#include "ComboBoxExten.h"
#include "common/skin_fake.h"
#include "common/project_skin.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vxtest;

namespace {

// Checks the combo box by reading painted pixels back after a forced repaint. ExtenOnSpy
// subclasses a system combo box on a spy window; tests then give it no record, a record with one
// plain colour per button cell, or the record of the real skin, and compare its frame and button
// with the expected colours. The remaining tests cover selection by item data and the tip, and
// need no painting.
constexpr int kComboId = 520;
// Indexed by button state: 0 normal, 1 hover, 2 pressed. The four colours differ, so one sampled
// pixel tells which cell was drawn.
const std::vector<COLORREF> kCells = {RGB(200, 0, 0), RGB(0, 200, 0), RGB(0, 0, 200), RGB(90, 90, 90)};

// The spy is declared first because the combo box is made on it; members are destroyed in reverse
// order, so the combo box goes before its parent.
struct ExtenOnSpy {
    Spy spy;
    CComboBoxExten combo;
    ExtenOnSpy()
    {
        combo.SubclassWindow(spy.Child(L"ComboBox", CBS_DROPDOWN | WS_VSCROLL, 20, 20, 160, 22, kComboId));
    }
    HWND h() const { return combo.GetSafeHwnd(); }
    // State changes are checked only after this call: it repaints at once, then pumps messages so
    // that pending work is done before a pixel is read.
    void Repaint()
    {
        combo.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        kit::PumpMessages(20);
    }
    COLORREF Button() const
    {
        // Three pixels in from the corner keeps the sample off the button's edge.
        const CRect b = combo.GetButtonRect();
        return kit::SurfacePixel(h(), b.left + 3, b.top + 3);
    }
};

using vltest::ThemePath;

} // namespace

TEST(ComboBoxExten, WithoutARecordTwoFramesOverTheSystemCombo)
{
    ExtenOnSpy c;
    EXPECT_EQ(c.combo.m_hSkinWnd, c.h());
    c.Repaint();
    EXPECT_EQ(kit::SurfacePixel(c.h(), 40, 0), RGB(88, 146, 222));
    EXPECT_EQ(kit::SurfacePixel(c.h(), 0, 10), RGB(88, 146, 222));
    EXPECT_EQ(kit::SurfacePixel(c.h(), 40, 1), RGB(255, 255, 255));
    // Taken before the frame colour changes, to show later that the new colour reaches the frame
    // alone.
    const COLORREF systemButton = c.Button();
    c.combo.SetFrameColor(RGB(10, 120, 30));
    // The edit and list colours are stored only.
    c.combo.SetEditBKColor(RGB(1, 2, 3));
    c.combo.SetListBoxBKColor(RGB(1, 2, 3));
    c.Repaint();
    EXPECT_EQ(kit::SurfacePixel(c.h(), 40, 0), RGB(10, 120, 30));
    EXPECT_EQ(c.Button(), systemButton) << "the system's own button stays";
}

TEST(ComboBoxExten, RecordImageFollowsHoverAndPress)
{
    ExtenOnSpy c;
    auto record = MakeComboRecord(kCells, RGB(30, 60, 90), RGB(255, 255, 255));
    // Type 4 is the same number the engine test uses to fetch the combo box record and to skin the
    // control.
    FakeSkin::Install(c.combo, 4, record.get());
    c.Repaint();
    EXPECT_EQ(kit::SurfacePixel(c.h(), 40, 0), RGB(30, 60, 90)) << "the record's frame";
    EXPECT_EQ(c.Button(), kCells[0]) << "normal";

    const CRect b = c.combo.GetButtonRect();
    const CPoint in = b.CenterPoint();
    kit::MouseMove(c.h(), in.x, in.y);
    c.Repaint();
    EXPECT_TRUE(c.combo.IsHovering());
    EXPECT_EQ(c.Button(), kCells[1]) << "hover";

    c.combo.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(in.x, in.y));
    // Closes any list the press has dropped; the pressed cell must still show afterwards, so the
    // pressed state does not depend on an open list.
    c.combo.ShowDropDown(FALSE);
    c.Repaint();
    EXPECT_EQ(c.Button(), kCells[2]) << "pressed";
    kit::MouseMove(c.h(), 10, in.y);
    c.Repaint();
    EXPECT_EQ(c.Button(), kCells[2]) << "still pressed over the text";
    // The release comes at x = 10, over the text, and must still end the press although it misses
    // the button.
    c.combo.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, in.y));
    c.Repaint();
    EXPECT_FALSE(c.combo.IsPressed());
    // Only the pressed cell is ruled out here; the normal cell is required once the mouse has
    // left.
    EXPECT_NE(c.Button(), kCells[2]) << "released";
    c.combo.SendMessage(WM_MOUSELEAVE);
    c.Repaint();
    EXPECT_EQ(c.Button(), kCells[0]) << "left";

    // A disabled combo box shows no disabled image.
    c.combo.EnableWindow(FALSE);
    c.Repaint();
    EXPECT_EQ(c.Button(), kCells[0]);
}

TEST(ComboBoxExten, SelectionByItemDataTakesTheLastMatch)
{
    ExtenOnSpy c;
    for (int i = 0; i < 7; ++i) {
        c.combo.AddString(L"item");
        // Items 2 and 5 carry 42 and the others their own index, so 42 has two matches and 99 has
        // none.
        c.combo.SetItemData(i, DWORD_PTR(i == 2 || i == 5 ? 42 : i));
    }
    c.combo.SetCurSelByItemData(42);
    EXPECT_EQ(c.combo.GetCurSel(), 5);
    c.combo.SetCurSelByItemData(99);
    EXPECT_EQ(c.combo.GetCurSel(), 5) << "no match changes nothing";
    c.combo.EnableAutoHScroll(TRUE);
    EXPECT_NE(c.combo.GetStyle() & CBS_AUTOHSCROLL, 0u);
    c.combo.EnableAutoHScroll(FALSE);
    EXPECT_EQ(c.combo.GetStyle() & CBS_AUTOHSCROLL, 0u);
}

TEST(ComboBoxExten, TipShowsTheTextOfTheComboWhenItHasNoneOfItsOwn)
{
    ExtenOnSpy c;
    c.combo.SetToolTipText(L"");
    c.combo.SetWindowText(L"account 7");
    // The message goes straight to PreTranslateMessage, where the tip window is created on demand;
    // the same message is used with the switch off and then on.
    MSG m{c.h(), WM_MOUSEMOVE, 0, 0, 0, {}};
    c.combo.PreTranslateMessage(&m);
    EXPECT_EQ(c.combo.GetToolTip().GetSafeHwnd(), nullptr) << "the tip switch is off";
    c.combo.EnableToolTipEx(TRUE);
    c.combo.PreTranslateMessage(&m);
    ASSERT_NE(c.combo.GetToolTip().GetSafeHwnd(), nullptr);
    CString tip;
    c.combo.GetToolTip().GetText(tip, &c.combo);
    EXPECT_EQ(tip, CString(L"account 7"));
}

// The real skin engine with the project's skin: the frame in the engine's in-use frame
// colour, the button from the normal cell of the sample image.
TEST(ComboBoxExten, SkinnedByTheEngineWithTheProjectSkin)
{
    CString path = ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(path, 0)) << "the skin is drawn by the build";
    auto* record = static_cast<tagComboBoxResource*>(CSkinResourceManager::GetAssignResourceByType(4));
    ASSERT_NE(record, nullptr);
    ExtenOnSpy c;
    CSkinResourceManager::SkinControl(4, &c.combo);
    ASSERT_EQ(c.combo.m_pComboBoxResource, record);
    c.Repaint();
    EXPECT_EQ(kit::SurfacePixel(c.h(), 40, 0), record->crFrameInUse);

    // A pixel of the normal cell that is not the transparent key.
    const CRect& cell = record->rcState[0];
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, record->BkImageInUse.GetSafeHandle());
    // The loops below stay within the smaller of cell and button, so neither is read outside its
    // bounds, and stop at the first pixel that is not the key.
    const CRect b = c.combo.GetButtonRect();
    bool compared = false;
    for (int y = 0; y < std::min(cell.Height(), b.Height()) && !compared; ++y)
        for (int x = 0; x < std::min(cell.Width(), b.Width()) && !compared; ++x) {
            const COLORREF want = mem.GetPixel(cell.left + x, cell.top + y);
            if (want == kKey)
                continue;
            EXPECT_EQ(kit::SurfacePixel(c.h(), b.left + x, b.top + y), want) << x << "," << y;
            compared = true;
        }
    ::SelectObject(mem, old);
    // Without this check a cell made up wholly of the key colour, or an empty one, would pass with
    // nothing compared.
    EXPECT_TRUE(compared);
}
