// A dialog of 100 controls (25 rows of a label, an edit, a check box and a button) created
// from its template, painted once and destroyed: plain, as the window layer draws it, and
// with every item subclassed by a skinned control and dressed by the project's skin. And one
// hover repaint of a skinned push button.
#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "EditEx.h"
#include "StaticEx.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

constexpr UINT kHundred = 300;  // the template in hundred.rc
constexpr int kRows = 25;

bool ThemeApplied()
{
    static const bool applied = [] {
        CSkinResourceManager::InitaliseVarnex();
        CString theme(VARNEX_SKIN_DIR L"/theme.xml");
        return CSkinResourceManager::SetApplicationTheme(theme, 0);
    }();
    return applied;
}

void PaintAll(HWND dlg)
{
    RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

class CSkinnedHundred : public CDialog {
public:
    CSkinnedHundred() : CDialog(kHundred) {}
    std::array<CStaticEx, kRows> labels;
    std::array<CEditEx, kRows> edits;
    std::array<CCheckBoxEx, kRows> checks;
    std::array<CButtonEx, kRows> buttons;

protected:
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        for (int r = 0; r < kRows; ++r) {
            const int id = 1000 + r * 4;
            labels[r].SubclassDlgItem(id, this);
            edits[r].SubclassDlgItem(id + 1, this);
            checks[r].SubclassDlgItem(id + 2, this);
            buttons[r].SubclassDlgItem(id + 3, this);
            CSkinResourceManager::SkinControl(eSRT_Static, &labels[r]);
            CSkinResourceManager::SkinControl(eSRT_EditControl, &edits[r]);
            CSkinResourceManager::SkinControl(eSRT_CheckBox, &checks[r]);
            CSkinResourceManager::SkinControl(eSRT_Button, &buttons[r]);
        }
        return TRUE;
    }
};

void BM_HundredUnskinned(benchmark::State& state)
{
    for (auto _ : state) {
        CDialog dlg(kHundred);
        if (!dlg.Create(kHundred)) {
            state.SkipWithError("the dialog was not created");
            return;
        }
        PaintAll(dlg.GetSafeHwnd());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_HundredUnskinned)->Unit(benchmark::kMillisecond);

void BM_HundredSkinned(benchmark::State& state)
{
    if (!ThemeApplied()) {
        state.SkipWithError("the project's skin cannot be read");
        return;
    }
    for (auto _ : state) {
        CSkinnedHundred dlg;
        if (!dlg.Create(kHundred)) {
            state.SkipWithError("the dialog was not created");
            return;
        }
        PaintAll(dlg.GetSafeHwnd());
        dlg.DestroyWindow();
    }
}
BENCHMARK(BM_HundredSkinned)->Unit(benchmark::kMillisecond);

// The pointer comes over a skinned button: the hover face, icon and caption drawn off screen
// and copied to the window. The leave between two hovers is not timed.
void BM_ButtonHoverRepaint(benchmark::State& state)
{
    if (!ThemeApplied()) {
        state.SkipWithError("the project's skin cannot be read");
        return;
    }
    CSkinnedHundred dlg;
    if (!dlg.Create(kHundred)) {
        state.SkipWithError("the dialog was not created");
        return;
    }
    PaintAll(dlg.GetSafeHwnd());
    CButtonEx& button = dlg.buttons[0];
    for (auto _ : state) {
        state.PauseTiming();
        button.SendMessage(WM_MOUSELEAVE);
        state.ResumeTiming();
        button.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    }
    if (button.GetState() != eBtnHover)
        state.SkipWithError("the button did not hover");
    dlg.DestroyWindow();
}
BENCHMARK(BM_ButtonHoverRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
