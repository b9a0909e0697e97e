// The combo boxes with 10,000 items: opening the key/value combo box's list (the list box
// filled and painted once), and one key typed into the self-drawn combo box with drop-down
// completion on (collecting the matches and opening the drop-down with them).
#include "AdvComboBox.h"
#include "ComboBoxExx.h"
#include "DropWnd.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kItems = 10000;

HWND Host()
{
    static HWND host = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                         nullptr, nullptr);
    return host;
}

void OpenKeyValueList(benchmark::State& state)
{
    CComboBoxExx combo;
    combo.SubclassWindow(::CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE, 10, 10, 150, 22, Host(),
                                           nullptr, nullptr, nullptr));
    for (int i = 0; i < kItems; ++i)
        combo.AddItemIntoList(i, CString((L"联系人 " + std::to_wstring(i)).c_str()), 0);
    // The shown item decides how far the list scrolls to show it.
    combo.SetWindowTextW(CString((L"联系人 " + std::to_wstring(state.range(0))).c_str()));
    for (auto _ : state) {
        // Any change to the items refills the list box at the next opening.
        combo.AddItemIntoList(-1, L"", 0);
        combo.PopDropDowList();
        combo.m_dropWnd.GetListBox().UpdateWindow();
        state.PauseTiming();
        combo.m_dropWnd.ShowWindow(SW_HIDE);
        state.ResumeTiming();
    }
}
BENCHMARK(OpenKeyValueList)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

void DropDownCompletionKey(benchmark::State& state)
{
    CAdvComboBox combo;
    HWND h = ::CreateWindowExW(0, L"SuperComboBox", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 10, 40, 150, 22,
                               Host(), nullptr, nullptr, nullptr);
    for (int i = 0; i < kItems; ++i)
        combo.AddString((L"item " + std::to_wstring(i)).c_str());
    combo.SubclassWindow(h);
    combo.ModifyComboStyle(0, ACBS_AUTOSUGGEST);
    CEdit* edit = combo.GetEditPart();
    edit->SetFocus();
    bool flip = false;
    for (auto _ : state) {
        // "item 1" and "item 2" each begin about a tenth of the items.
        edit->SetWindowText(flip ? L"item 1" : L"item 2");
        flip = !flip;
    }
    combo.ShowDropDown(FALSE);
}
BENCHMARK(DropDownCompletionKey)->Unit(benchmark::kMillisecond);

} // namespace
