// The chooser's organisation tree with 10,000 members under 50 departments: filling it the way
// its owner does (an item, a record and SetItemData per member), the first paint of the top
// level, and a phone lookup over every record.
#include "ContactTrees.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <string>

namespace {

// Holds what the tree's items point to. Deques, because emplace_back leaves the addresses of
// earlier elements valid, while a growing vector would move them under the raw pointers kept in
// items and records. It has to outlive the tree's use of it, so the benchmarks declare it before
// the tree.
struct Org {
    std::deque<tagTreeItemPMData> records;
    std::deque<tagTreeItemMemberPart> members;
    std::deque<tagTreeItemGroupPart> groups;
    std::deque<tagPhoneInfo> phones;
};

void Fill(CSPLMTree& tree, Org& org, int memberCount)
{
    constexpr int kDepartments = 50;
    auto& top = org.records.emplace_back();
    lmtree::SetRecordName(top, L"深圳总公司");
    top.pGroup = &org.groups.emplace_back();
    HTREEITEM root = tree.InsertItem(L"深圳总公司");
    // Record and item refer to each other: the record keeps the handle, the item data the record's
    // address. Departments and members are tied the same way.
    top.hItem = root;
    tree.SetItemData(root, DWORD_PTR(&top));
    for (int d = 0; d < kDepartments; ++d) {
        const std::wstring name = L"部门" + std::to_wstring(d);
        auto& dept = org.records.emplace_back();
        lmtree::SetRecordName(dept, name);
        dept.pGroup = &org.groups.emplace_back();
        HTREEITEM group = tree.InsertItem(name.c_str(), root);
        dept.hItem = group;
        tree.SetItemData(group, DWORD_PTR(&dept));
        // Members are dealt out in steps of 50: with 10,000 of them department 3 gets 3, 53, 103
        // up to 9953, and each department 200.
        for (int m = d; m < memberCount; m += kDepartments) {
            const std::wstring person = L"员工" + std::to_wstring(m);
            auto& rec = org.records.emplace_back();
            rec.nKind = eTreeItemMember;
            lmtree::SetRecordName(rec, person);
            auto& part = org.members.emplace_back();
            part.hParent = group;
            part.lContactId = m + 1;
            part.lOrgId = 5;
            part.nContactType = 1;
            auto& phone = org.phones.emplace_back();
            phone.strCountryCode = L"86";
            // Eight digits after 138 make every number distinct and 11 digits long: member 0 has
            // 13810000000, member 9999 has 13810009999.
            phone.strPhoneNumber = L"138" + std::to_wstring(10000000 + m);
            part.pPhones = &phone;
            part.nPhoneCount = 1;
            rec.pMember = &part;
            HTREEITEM item = tree.InsertItem(person.c_str(), group);
            rec.hItem = item;
            tree.SetItemData(item, DWORD_PTR(&rec));
            // Comes last, when the item already carries its complete record.
            tree.UpdateGroupLMCount(item, TRUE);
        }
    }
    // Only the root is opened; the departments stay closed, so the members are filled in but not
    // painted.
    tree.Expand(root, TVE_EXPAND);
}

struct Window {
    CWnd parent;
    Window() { parent.CreateEx(0, AfxRegisterWndClass(0), L"tree", WS_POPUP | WS_VISIBLE, CRect(0, 0, 260, 420), nullptr, 0); }
    ~Window() { parent.DestroyWindow(); }
};

void BM_TreeFillAndFirstPaint(benchmark::State& state)
{
    const int members = int(state.range(0));
    Window w;
    for (auto _ : state) {
        Org org;
        CSPLMTree tree;
        tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 250, 400), &w.parent, 1130);
        tree.SetItemHeight(24);
        Fill(tree, org, members);
        // Paints at once instead of leaving it to a later message, so the first paint falls within
        // the measured time.
        tree.UpdateWindow();
        // Taking the window down is kept out of the time; it happens while the records still
        // exist.
        state.PauseTiming();
        tree.DestroyWindow();
        state.ResumeTiming();
    }
    state.counters["members"] = members;
}
BENCHMARK(BM_TreeFillAndFirstPaint)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_TreeFindMemberByPhone(benchmark::State& state)
{
    Window w;
    Org org;
    CSPLMTree tree;
    tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 250, 400), &w.parent, 1130);
    Fill(tree, org, int(state.range(0)));
    tagPhoneInfo wanted;
    // The number of the member inserted last, 13810009999 for 10,000: a lookup going through the
    // records in the order they were filled meets it at the very end.
    wanted.strPhoneNumber = L"138" + std::to_wstring(10000000 + state.range(0) - 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(tree.FindMemberByPhone(&wanted));
    tree.DestroyWindow();
}
BENCHMARK(BM_TreeFindMemberByPhone)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
