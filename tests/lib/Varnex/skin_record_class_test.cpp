// Every skinned control reads the record installed in its skin part only through that
// record's own class: handed a record of another class, it draws exactly as it does with no
// record at all, and never reads the record through the wrong type.
#include "BannerCtrl.h"
#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "ComboBoxExten.h"
#include "EditEx.h"
#include "EditLimitText.h"
#include "ListCtrlEx.h"
#include "TreeCtrlEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace vxtest;

namespace {

// One skinned control on the spy: its window, its skin part and how it is made to paint.
struct Subject {
    CWnd& wnd;
    CSkinResourceBase& part;
    std::function<void()> paint;
};

using Check = std::function<void(const Subject&)>;

// Paints synchronously: RDW_UPDATENOW sends the paint messages before RedrawWindow returns, and
// RDW_FRAME takes in the border as well. The pump afterwards lets posted messages be handled
// before the surface is sampled.
void Redraw(CWnd& w)
{
    w.RedrawWindow(nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    kit::PumpMessages(10);
}

// The owner-draw request the parent would relay, for the buttons drawn that way.
void DrawRequest(CButton& b)
{
    Redraw(b);
    // Zeroed, so itemState is 0 and the button is drawn neither pressed, focused nor disabled; the
    // two drawings of one check then differ only by the record.
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.hwndItem = b.GetSafeHwnd();
    // The caller owns this DC: it has to stay valid through DrawItem and is given back right
    // after.
    dis.hDC = ::GetDC(dis.hwndItem);
    ::GetClientRect(dis.hwndItem, &dis.rcItem);
    b.DrawItem(&dis);
    ::ReleaseDC(dis.hwndItem, dis.hDC);
    kit::PumpMessages(10);
}

// Samples every second pixel of the client area in both directions, row by row: a 90 x 24 client
// gives 45 x 12 = 540 colours. Two results can be compared only if the window kept its size in
// between.
std::vector<COLORREF> Pixels(CWnd& w)
{
    CRect rc;
    w.GetClientRect(&rc);
    std::vector<COLORREF> out;
    for (int y = 0; y < rc.Height(); y += 2)
        for (int x = 0; x < rc.Width(); x += 2)
            out.push_back(kit::SurfacePixel(w.GetSafeHwnd(), x, y));
    return out;
}

template <class Button>
void OnButton(Spy& spy, DWORD style, const Check& check)
{
    Button b;
    b.SubclassWindow(spy.Child(L"BUTTON", style, 10, 10, 90, 24, 101, L"Text"));
    // The control is window and skin part at once, hence the same object twice. The check runs
    // before this call returns, so the lambda may hold it by reference.
    check({b, b, [&b] { DrawRequest(b); }});
    b.DestroyWindow();
}

template <class Edit>
void OnEdit(Spy& spy, const Check& check)
{
    Edit e;
    e.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 170, 34), spy.wnd(), 102);
    e.EnableBkgndBitmap(TRUE);
    e.SetWindowText(L"text");
    check({e, e, [&e] { Redraw(e); }});
    e.DestroyWindow();
}

struct Case {
    const char* name;
    // Creates the control, calls the check once for each window to be tested, and destroys the
    // control before returning.
    std::function<void(Spy&, const Check&)> make;
};

TEST(SkinRecordClass, EveryControlGivenAnotherClassOfRecordDrawsUnskinned)
{
    const Case cases[] = {
        {"CButtonEx", [](Spy& s, const Check& c) { OnButton<CButtonEx>(s, BS_PUSHBUTTON, c); }},
        {"CCheckBoxEx", [](Spy& s, const Check& c) { OnButton<CCheckBoxEx>(s, BS_AUTOCHECKBOX, c); }},
        {"CRadioBtnEx", [](Spy& s, const Check& c) { OnButton<CRadioBtnEx>(s, BS_AUTORADIOBUTTON, c); }},
        {"CEditEx", [](Spy& s, const Check& c) { OnEdit<CEditEx>(s, c); }},
        {"CEditLimitText", [](Spy& s, const Check& c) { OnEdit<CEditLimitText>(s, c); }},
        {"CListCtrlEx and its header",
            [](Spy& s, const Check& c) {
                CListCtrlEx list;
                list.SubclassWindow(
                    s.Child(L"SysListView32", LVS_REPORT | LVS_OWNERDRAWFIXED | WS_BORDER, 10, 10, 200, 120, 103));
                list.InsertColumn(0, L"任务", LVCFMT_LEFT, 120);
                list.InsertItem(0, L"i");
                kit::PumpMessages(20);
                c({list, list, [&list] { Redraw(list); }});
                // The header is a window with a skin part of its own, so it is checked separately,
                // and only if it was created.
                if (list.GetHeader().GetSafeHwnd())
                    c({list.GetHeader(), list.GetHeader(), [&list] { Redraw(list.GetHeader()); }});
                list.DestroyWindow();
            }},
        {"CComboBoxExten",
            [](Spy& s, const Check& c) {
                CComboBoxExten combo;
                combo.SubclassWindow(s.Child(L"ComboBox", CBS_DROPDOWN | WS_VSCROLL, 10, 10, 160, 22, 104));
                c({combo, combo, [&combo] { Redraw(combo); }});
                combo.DestroyWindow();
            }},
        {"CTreeCtrlEx",
            [](Spy& s, const Check& c) {
                CTreeCtrlEx tree;
                tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 150, 110), s.wnd(), 105);
                tree.InsertItem(L"group");
                c({tree, tree, [&tree] { Redraw(tree); }});
                tree.DestroyWindow();
            }},
        {"CSeparatorCtrl",
            [](Spy& s, const Check& c) {
                CSeparatorCtrl sep;
                // Only 4 pixels high: with every second row sampled, two rows of 50 pixels are
                // compared.
                sep.CreateEx(0, AfxRegisterWndClass(0), nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 14),
                    s.wnd(), 106);
                c({sep, sep, [&sep] { Redraw(sep); }});
                sep.DestroyWindow();
            }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Spy spy(400, 300, {});
        // Held to the end of the pass, so that it outlives the control created and destroyed
        // inside make.
        std::shared_ptr<CWnd> host = FrameworkParent(spy);
        k.make(spy, [](const Subject& s) {
            s.paint();
            // The reference picture, taken while no record is installed; it has to come before
            // Install.
            const std::vector<COLORREF> unskinned = Pixels(s.wnd);
            // A static's record, one of the smallest, on the heap: a read through a larger
            // class runs past it.
            auto other = std::make_unique<tagStaticResource>();
            other->crFrameInUse = RGB(200, 0, 0);
            FakeSkin::Install(s.part, eSRT_Static, other.get());
            s.paint();
            EXPECT_EQ(Pixels(s.wnd), unskinned);
            // Emptied before `other` frees the record at the end of this lambda: the control lives
            // on until make destroys it, and for the list the check can run a second time.
            FakeSkin::Install(s.part, 0, nullptr);
        });
    }
}

} // namespace
