// The group short-message window's personal picker with 10,000 contacts in 500 groups under
// one root, filled the way the window fills it: ticking the root (the state goes down to
// every item) and unticking one contact (the walk up through its group to the root), each
// followed by the repaint of the visible rows.
#include <benchmark/benchmark.h>

#include "SPMTree.h"

#include <deque>
#include <string>

namespace {

constexpr int kGroups = 500;
constexpr int kPerGroup = 20;

struct Picker {
    HWND parent = nullptr;
    CWnd host;
    CSPMTree tree;
    std::deque<tagTreeItemData> items;
    std::deque<tagSTreeMemberData> members;
    std::deque<tagSTreeGroupData> groups;
    HTREEITEM root = nullptr, lastGroup = nullptr, lastMember = nullptr;

    Picker()
    {
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 240, 420, nullptr, nullptr, nullptr,
                                 nullptr);
        host.SubclassWindow(parent);
        tree.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | TVS_HASLINES | TVS_LINESATROOT | TVS_FULLROWSELECT,
                    CRect(0, 0, 220, 400), &host, 2107);
        tree.SetItemHeight(20);
        tree.SetNotifyWnd(parent);
        root = Group(nullptr, L"我的通讯录", 0);
        for (int g = 0; g < kGroups; ++g) {
            lastGroup = Group(root, L"组 " + std::to_wstring(g), g + 1);
            for (int m = 0; m < kPerGroup; ++m)
                lastMember = Member(lastGroup, L"联系人 " + std::to_wstring(g * kPerGroup + m), g * kPerGroup + m);
        }
        tree.Expand(root, TVE_EXPAND);
        tree.Expand(tree.GetChildItem(root), TVE_EXPAND);
        Paint();
    }
    ~Picker()
    {
        tree.DestroyWindow();
        host.UnsubclassWindow();
        DestroyWindow(parent);
    }
    HTREEITEM Group(HTREEITEM parent, const std::wstring& name, LONG id)
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent ? parent : TVI_ROOT);
        tagTreeItemData& r = items.emplace_back();
        wcsncpy(r.name, name.c_str(), 49);
        tagSTreeGroupData& d = groups.emplace_back();
        d.groupId = id;
        d.hItem = parent;
        r.groupData = &d;
        if (parent)
            tree.UpdateGroupLMCount(item, 1);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
    HTREEITEM Member(HTREEITEM parent, const std::wstring& name, LONG id)
    {
        HTREEITEM item = tree.InsertItem(name.c_str(), parent);
        tagTreeItemData& r = items.emplace_back();
        r.kind = 1;
        wcsncpy(r.name, name.c_str(), 49);
        tagSTreeMemberData& d = members.emplace_back();
        d.hItem = parent;
        d.contactId = id;
        d.headIndex = CSPMTree::ChangeMainHead(id % 3);
        r.memberData = &d;
        tree.UpdateGroupLMCount(item, 1);
        tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(&r));
        return item;
    }
    void Paint()
    {
        tree.Invalidate(FALSE);
        tree.UpdateWindow();
    }
};

Picker& Shared()
{
    static Picker* picker = new Picker;
    return *picker;
}

// Ticking the root: every group and contact becomes full; then the repaint.
void BM_TickRoot(benchmark::State& state)
{
    Picker& p = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        p.tree.SetItemSelect(p.root, 0);
        state.ResumeTiming();
        p.tree.SetItemSelect(p.root, 1);
        p.Paint();
    }
    if (p.tree.GetRecord(p.lastMember)->checkState != 1)
        state.SkipWithError("the last contact was not ticked");
}
BENCHMARK(BM_TickRoot)->Unit(benchmark::kMillisecond);

// Unticking the last contact of the last group: the walk up empties its group and the root.
void BM_UntickOneContact(benchmark::State& state)
{
    Picker& p = Shared();
    p.tree.SetItemSelect(p.root, 1);
    for (auto _ : state) {
        p.tree.SetItemSelect(p.lastMember, 0);
        p.Paint();
        state.PauseTiming();
        p.tree.SetItemSelect(p.lastMember, 1);
        state.ResumeTiming();
    }
    if (p.tree.GetRecord(p.root)->checkState != 1)
        state.SkipWithError("the root did not follow");
}
BENCHMARK(BM_UntickOneContact)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The repaint alone, for comparison.
void BM_Repaint(benchmark::State& state)
{
    Picker& p = Shared();
    for (auto _ : state)
        p.Paint();
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

} // namespace
