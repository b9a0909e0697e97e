// A contact tree of 100,000 people under 200 organisations, one of them holding 10,000:
// inserting every item, expanding the large organisation (and painting what shows), and
// painting one page — through the window layer's tree view, and the same with a plain Qt
// QTreeView over a QStandardItemModel.
#include <QApplication>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include "mfc/afx.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kOrganisations = 200;
constexpr int kPeople = 100000;
constexpr int kLarge = 10000;  // the first organisation's people
constexpr int kWidth = 320, kHeight = 600;

int PeopleIn(int org)
{
    const int rest = (kPeople - kLarge) / (kOrganisations - 1);
    if (org == 0)
        return kLarge;
    if (org == kOrganisations - 1)
        return kPeople - kLarge - rest * (kOrganisations - 2);
    return rest;
}

std::wstring OrgName(int org)
{
    return L"组织 Organisation " + std::to_wstring(org);
}

std::wstring PersonName(int org, int k)
{
    return L"联系人 " + std::to_wstring(org) + L"-" + std::to_wstring(k) + L" (13800000000)";
}

// --- the window layer --------------------------------------------------------------------------------

struct LayerTree {
    HWND host = nullptr;
    HWND tree = nullptr;
    std::vector<HTREEITEM> orgs;

    LayerTree()
    {
        static LPCWSTR cls = AfxRegisterWndClass(0);
        host = CreateWindowExW(0, cls, L"tree", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                               nullptr, nullptr);
        tree = CreateWindowExW(0, WC_TREEVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                   TVS_SHOWSELALWAYS | TVS_NOHSCROLL,
                               0, 0, kWidth, kHeight, host, nullptr, nullptr, nullptr);
        LOGFONTW lf{};
        lf.lfHeight = -12;
        wcscpy(lf.lfFaceName, L"宋体");
        static HFONT font = CreateFontIndirectW(&lf);
        SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ~LayerTree() { DestroyWindow(host); }

    HTREEITEM Insert(HTREEITEM parent, const std::wstring& text, LPARAM data)
    {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = TVI_LAST;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text.c_str());
        is.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    }

    void Fill(const std::vector<std::vector<std::wstring>>& people)
    {
        orgs.clear();
        for (int org = 0; org < kOrganisations; ++org) {
            HTREEITEM o = Insert(TVI_ROOT, OrgName(org), org);
            orgs.push_back(o);
            for (size_t k = 0; k < people[size_t(org)].size(); ++k)
                Insert(o, people[size_t(org)][k], LPARAM(k));
        }
    }

    void Paint() { RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }
};

const std::vector<std::vector<std::wstring>>& People()
{
    static const auto* all = [] {
        auto* v = new std::vector<std::vector<std::wstring>>(kOrganisations);
        for (int org = 0; org < kOrganisations; ++org)
            for (int k = 0; k < PeopleIn(org); ++k)
                (*v)[size_t(org)].push_back(PersonName(org, k));
        return v;
    }();
    return *all;
}

void BM_LayerTreeInsert(benchmark::State& state)
{
    const auto& people = People();
    for (auto _ : state) {
        state.PauseTiming();
        auto* t = new LayerTree();
        state.ResumeTiming();
        t->Fill(people);
        state.PauseTiming();
        if (SendMessageW(t->tree, TVM_GETCOUNT, 0, 0) != kPeople + kOrganisations)
            state.SkipWithError("items missing");
        delete t;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kPeople + kOrganisations));
}
BENCHMARK(BM_LayerTreeInsert)->Unit(benchmark::kMillisecond);

void BM_LayerTreeExpandLarge(benchmark::State& state)
{
    LayerTree t;
    t.Fill(People());
    t.Paint();
    for (auto _ : state) {
        SendMessageW(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(t.orgs[0]));
        t.Paint();
        state.PauseTiming();
        SendMessageW(t.tree, TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(t.orgs[0]));
        t.Paint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayerTreeExpandLarge)->Unit(benchmark::kMillisecond);

void BM_LayerTreePaintPage(benchmark::State& state)
{
    LayerTree t;
    t.Fill(People());
    SendMessageW(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(t.orgs[0]));
    SendMessageW(t.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(t.orgs[1]));
    // A page from the middle of the large organisation, one person selected.
    HTREEITEM child = reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_CHILD,
                                                               reinterpret_cast<LPARAM>(t.orgs[0])));
    for (int k = 0; k < kLarge / 2 && child; ++k)
        child = reinterpret_cast<HTREEITEM>(SendMessageW(t.tree, TVM_GETNEXTITEM, TVGN_NEXT,
                                                         reinterpret_cast<LPARAM>(child)));
    SendMessageW(t.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(child));
    t.Paint();
    for (auto _ : state)
        t.Paint();
}
BENCHMARK(BM_LayerTreePaintPage)->Unit(benchmark::kMillisecond);

// --- plain Qt ------------------------------------------------------------------------------------------

struct QtTree {
    QStandardItemModel model;
    QTreeView view;
    QtTree()
    {
        view.setUniformRowHeights(true);
        view.setHeaderHidden(true);
        view.setFont(QFont(QStringLiteral("宋体"), 9));
        view.resize(kWidth, kHeight);
        view.setModel(&model);
        view.show();
    }
    void Fill(const std::vector<std::vector<std::wstring>>& people)
    {
        QStandardItem* root = model.invisibleRootItem();
        for (int org = 0; org < kOrganisations; ++org) {
            auto* o = new QStandardItem(QString::fromStdWString(OrgName(org)));
            QList<QStandardItem*> rows;
            rows.reserve(qsizetype(people[size_t(org)].size()));
            for (const auto& name : people[size_t(org)])
                rows.append(new QStandardItem(QString::fromStdWString(name)));
            o->appendRows(rows);
            root->appendRow(o);
        }
    }
    void Paint()
    {
        QPixmap shot = view.viewport()->grab();
        benchmark::DoNotOptimize(shot);
    }
};

void BM_QtTreeInsert(benchmark::State& state)
{
    const auto& people = People();
    for (auto _ : state) {
        state.PauseTiming();
        auto* t = new QtTree();
        state.ResumeTiming();
        t->Fill(people);
        QApplication::processEvents();
        state.PauseTiming();
        delete t;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kPeople + kOrganisations));
}
BENCHMARK(BM_QtTreeInsert)->Unit(benchmark::kMillisecond);

void BM_QtTreeExpandLarge(benchmark::State& state)
{
    QtTree t;
    t.Fill(People());
    t.Paint();
    QModelIndex large = t.model.index(0, 0);
    for (auto _ : state) {
        t.view.expand(large);
        t.Paint();
        state.PauseTiming();
        t.view.collapse(large);
        t.Paint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QtTreeExpandLarge)->Unit(benchmark::kMillisecond);

void BM_QtTreePaintPage(benchmark::State& state)
{
    QtTree t;
    t.Fill(People());
    t.view.expand(t.model.index(0, 0));
    t.view.expand(t.model.index(1, 0));
    QModelIndex middle = t.model.index(kLarge / 2, 0, t.model.index(0, 0));
    t.view.setCurrentIndex(middle);
    t.view.scrollTo(middle);
    t.Paint();
    for (auto _ : state)
        t.Paint();
}
BENCHMARK(BM_QtTreePaintPage)->Unit(benchmark::kMillisecond);

} // namespace
