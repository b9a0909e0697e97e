// The contact gallery's builders make and fill every editing view: each control comes up
// filled as the gallery pictures show it.
#include "AMLinkManListBox.h"
#include "AMLinkManTabCtrl.h"
#include "LABaseListBox.h"
#include "LACorporationCardListBox.h"
#include "LMDetailListBox.h"
#include "fixtures_a.h"
#include "common/skin_fake.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vxtest;

namespace {

// Runs one gallery builder in a spy window and owns the control it returns. The parent is declared
// before the control, so it is still there when the control goes.
struct Built {
    Spy spy{800, 600, {}};
    std::shared_ptr<CWnd> card = FrameworkParent(spy);
    std::unique_ptr<CWnd> control;
    Built(std::unique_ptr<CWnd> (*build)(CWnd*, const CRect&), CRect place)
    {
        control = build(card.get(), place);
        kit::PumpMessages(20);
        // Pictures are written only when the environment variable names a folder. The builder's
        // address serves as the file name, which keeps the builders apart within one run.
        if (const char* dir = std::getenv("VARNEX_CONTACT_FIXTURE_PNGS"); dir && control)
            kit::SaveWindowPng(spy.hwnd(), std::string(dir) + "/" + std::to_string(reinterpret_cast<uintptr_t>(build)) + ".png");
    }
    ~Built()
    {
        // A control whose window was never made, or is already gone, is only deleted.
        if (control && control->GetSafeHwnd())
            control->DestroyWindow();
    }
    // Gives null if the control is missing or of another class, so one ASSERT_TRUE checks both.
    template <class T>
    T* As()
    {
        return dynamic_cast<T*>(control.get());
    }
};

// Each block ends its control and window before the next builder runs.
TEST(ContactGalleryFixtures, EveryBuilderMakesAFilledControl)
{
    {
        Built b(BuildContactEditorList, CRect(0, 0, 450, 330));
        auto* list = b.As<CAMLinkManListBox>();
        ASSERT_TRUE(list);
        EXPECT_EQ(list->KeptPhones().size(), 1u) << "the fax is kept without a row";
        // Filling the list must not count as an edit by the user.
        EXPECT_FALSE(list->CheckChanged());
    }
    {
        Built b(BuildContactDetailList, CRect(0, 0, 450, 330));
        ASSERT_TRUE(b.As<CLMDetailListBox>());
        EXPECT_GT(b.As<CLMDetailListBox>()->GetCount(), 6);
    }
    {
        Built b(BuildEditorTabs, CRect(0, 0, 200, 24));
        ASSERT_TRUE(b.As<CAMLinkManTabCtrl>());
        EXPECT_EQ(b.As<CAMLinkManTabCtrl>()->FindDownItem()->nIndex, 1);
    }
    {
        Built b(BuildSettingsTabs, CRect(0, 0, 360, 32));
        ASSERT_TRUE(b.As<CAMLinkManTabCtrl>());
        // The pages don't all fit into 360 pixels, so the arrows appear.
        EXPECT_TRUE(b.As<CAMLinkManTabCtrl>()->AreArrowsShown());
    }
    {
        Built b(BuildPersonalCardList, CRect(0, 0, 380, 330));
        ASSERT_TRUE(b.As<CLABaseListBox>());
        // Starting from -1 proves that the 1 below came from the call.
        int kind = -1;
        SYSTEMTIME date{};
        b.As<CLABaseListBox>()->GetLAPersonBirthday(kind, date);
        EXPECT_EQ(kind, 1);
    }
    {
        Built b(BuildEnterpriseCardList, CRect(0, 0, 360, 380));
        ASSERT_TRUE(b.As<CLACorporationCardListBox>());
        EXPECT_GT(b.As<CLACorporationCardListBox>()->GetCount(), 8);
    }
    {
        Built b(BuildCorporationCardTab, CRect(0, 0, 300, 60));
        EXPECT_TRUE(b.control);
    }
}

} // namespace
