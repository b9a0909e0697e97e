// Controls of both flavours side by side in one program: each keeps the ways of its own
// flavour, and a control hands its flavour to the controls it owns.
#include "ButtonDPObj.h"
#include "ImageReader.h"
#include "ListCtrlEx.h"
#include "MenuEx.h"
#include "PhoneMenus.h"
#include "ToolTipEx.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

using namespace vxtest;
using varnex::Flavour;

// Runs the same steps for both flavours in one process and checks that neither takes on the
// other's behaviour. Each test goes through a table or loop of flavours, with a trace naming the
// one that failed. The tip and menu tests create real windows and read back delays, flags and a
// pixel, while the last test mostly asks the owned objects directly for their flavour. The two
// flags in CMenuBase are static and so shared by the cases, which is why each case starts by
// clearing them.
TEST(Flavours, EachCommonTipKeepsItsFlavoursDelays)
{
    Spy spy;
    // The first tip gets no SetFlavour call, so its row also pins down the behaviour of a newly
    // built tip.
    CToolTipCtrlEx skinned, plain;
    plain.SetFlavour(Flavour::Plain);
    const struct {
        const char* name;
        CToolTipCtrlEx* tip;
        int initial;
    } cases[] = {{"skinned", &skinned, CToolTipCtrlEx::kInitialDelayMs},
                 {"plain", &plain, CToolTipCtrlEx::kPlainAutomaticDelayMs}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.tip->Create(spy.wnd(), 0));
        ASSERT_TRUE(c.tip->AddTool(spy.wnd(), L"提示"));
        EXPECT_EQ(c.tip->GetDelayTime(TTDT_INITIAL), c.initial);
    }
}

// A skinned menu wears the menu record's frame and raises the skinned windows' flag; a plain
// one beside it keeps its grey frame and raises only its own flag.
TEST(Flavours, MenusOfBothFlavoursKeepTheirFrameAndTheirOwnFlag)
{
    tagMeunResource record;
    record.crFrameInUse = RGB(200, 0, 0);
    record.crBkgndInUse = RGB(255, 255, 255);
    const struct {
        Flavour flavour;
        COLORREF frame;
        int skinnedUp, plainUp;
    } cases[] = {{Flavour::Skinned, RGB(200, 0, 0), 1, 0}, {Flavour::Plain, CMenuBase::kPlainFrameColor, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flavour == Flavour::Plain ? "plain" : "skinned");
        // The flags outlive a single menu, so without this reset a leftover value from an earlier
        // case could pass for this menu's work.
        CMenuBase::s_m_bMenuEnable = 0;
        CMenuBase::s_m_bPlainMenuEnable = 0;
        {
            // The owner is declared before the menu, so at the end of this block the menu is
            // destroyed first, while its owner window still exists. The checks after the block
            // rely on that destruction to bring both flags back to 0.
            Spy owner;
            CMenuEx menu;
            menu.SetFlavour(c.flavour);
            menu.InstallSkinResource(eSRT_Menu, &record, nullptr);
            ASSERT_TRUE(menu.CreateMeun(owner.hwnd(), owner.hwnd()));
            EXPECT_EQ(CMenuBase::s_m_bMenuEnable, c.skinnedUp);
            EXPECT_EQ(CMenuBase::s_m_bPlainMenuEnable, c.plainUp);
            menu.AppendMenuItem(L"接通", 101, eMenuItemType_Item, 0, 0, 0, L"", -1);
            menu.MoveToFitPosition1(40, 40);
            menu.Invalidate();
            // Column 0 is the menu's outermost, so row 14 there shows the frame and no item.
            // Painting comes through the message loop, hence the wait of up to a second.
            EXPECT_TRUE(kit::PumpUntil([&] { return kit::SurfacePixel(menu.GetSafeHwnd(), 0, 14) == c.frame; }, 1000));
        }
        EXPECT_EQ(CMenuBase::s_m_bMenuEnable, 0);
        EXPECT_EQ(CMenuBase::s_m_bPlainMenuEnable, 0);
    }
}

TEST(Flavours, ControlsHandTheirFlavourToTheControlsTheyOwn)
{
    for (Flavour flavour : {Flavour::Plain, Flavour::Skinned}) {
        SCOPED_TRACE(flavour == Flavour::Plain ? "plain" : "skinned");
        CListCtrlEx list;
        list.SetFlavour(flavour);
        // No list window has been created here, so the flavour must pass from object to object and
        // not wait for creation.
        EXPECT_EQ(list.GetHeader().GetFlavour(), flavour) << "the list's header";

        CImageCtrl picture;
        picture.SetFlavour(flavour);
        EXPECT_EQ(picture.GetToolTip().GetFlavour(), flavour) << "the picture's tip";

        Spy owner;
        CMenuEx menu;
        CModifyBindPhoneMenu phones;
        // The casts give both pointers one type, which the braced list needs for the loop to
        // deduce its element type.
        for (CMenuBase* m : {static_cast<CMenuBase*>(&menu), static_cast<CMenuBase*>(&phones)}) {
            m->SetFlavour(flavour);
            ASSERT_TRUE(m->AppendMenuItem(L"转接", 102, eMenuItemType_SubMenu, 0, 0, 0, L"", -1));
            EXPECT_EQ(m->GetToolTip().GetFlavour(), flavour) << "a menu's tip";
            CMenuBase* sub = m->GetSubMenu(102);
            ASSERT_NE(sub, nullptr);
            EXPECT_EQ(sub->GetFlavour(), flavour) << "a sub-menu made after";
            EXPECT_EQ(sub->GetToolTip().GetFlavour(), flavour) << "a sub-menu's tip";
        }

        // The set's objects: those it holds when told, and those it adds later.
        HWND button = owner.Child(L"BUTTON", BS_OWNERDRAW, 10, 10, 80, 24, 7);
        CButtonDPObj set;
        CClientDC dc(owner.wnd());
        set.InitInfo(&dc, button, CRect(0, 0, 80, 24));
        // An empty set here would leave the final loop checking only the object added after
        // SetFlavour.
        ASSERT_FALSE(set.Objects().empty());
        set.SetFlavour(flavour);
        ASSERT_NE(set.AddBKTransColor(RGB(1, 2, 3)), nullptr);
        for (const auto& [id, obj] : set.Objects())
            EXPECT_EQ(obj->GetFlavour(), flavour) << "display object " << id;
    }
}
