// A report list of 100,000 rows of three columns (a whole organisation's address book):
// inserting every row, painting one page, and scrolling page by page; through the window
// layer's list view, and beside it a plain Qt QTreeView over a table model doing the same.
// The insert is also timed into a QStandardItemModel, which like the list view keeps its own
// copy of every cell.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include "mfc/afx.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 600, kHeight = 400;

struct Row {
    std::wstring name, number, org;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        r.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            r.push_back(Row{L"联系人 " + std::to_wstring(i), L"+86 10 " + std::to_wstring(60000000 + i),
                            L"部门 " + std::to_wstring(i % 200)});
        return r;
    }();
    return rows;
}

// --- the window layer's list view ---

struct LayerList {
    HWND parent = nullptr;
    HWND list = nullptr;
    LayerList()
    {
        static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        parent = CreateWindowExW(0, cls, L"bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 20, kHeight + 20, nullptr,
                                 nullptr, nullptr, nullptr);
        list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 0, kWidth,
                               kHeight, parent, reinterpret_cast<HMENU>(UINT_PTR(1)), nullptr, nullptr);
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
        const wchar_t* names[] = {L"姓名", L"号码", L"部门"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW col;
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = const_cast<LPWSTR>(names[c]);
            col.cx = 180;
            SendMessageW(list, LVM_INSERTCOLUMNW, WPARAM(c), reinterpret_cast<LPARAM>(&col));
        }
    }
    ~LayerList() { DestroyWindow(parent); }
    void Fill()
    {
        const auto& rows = Rows();
        for (int i = 0; i < kRows; ++i) {
            LVITEMW it;
            it.mask = LVIF_TEXT | LVIF_PARAM;
            it.iItem = i;
            it.pszText = const_cast<LPWSTR>(rows[size_t(i)].name.c_str());
            it.lParam = i;
            SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
            LVITEMW sub;
            sub.iSubItem = 1;
            sub.pszText = const_cast<LPWSTR>(rows[size_t(i)].number.c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
            sub.iSubItem = 2;
            sub.pszText = const_cast<LPWSTR>(rows[size_t(i)].org.c_str());
            SendMessageW(list, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&sub));
        }
    }
    void Paint()
    {
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
};

void BM_LayerInsert100k(benchmark::State& state)
{
    Rows();
    LayerList l;
    for (auto _ : state) {
        l.Fill();
        state.PauseTiming();
        if (SendMessageW(l.list, LVM_GETITEMCOUNT, 0, 0) != kRows)
            state.SkipWithError("rows missing");
        SendMessageW(l.list, LVM_DELETEALLITEMS, 0, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayerInsert100k)->Unit(benchmark::kMillisecond);

void BM_LayerPaintPage(benchmark::State& state)
{
    LayerList l;
    l.Fill();
    SendMessageW(l.list, LVM_ENSUREVISIBLE, kRows / 2, FALSE);
    SendMessageW(l.list, LVM_SETITEMSTATE, kRows / 2, [] {
        static LVITEMW it;
        it.state = it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        return reinterpret_cast<LPARAM>(&it);
    }());
    for (auto _ : state)
        l.Paint();
}
BENCHMARK(BM_LayerPaintPage)->Unit(benchmark::kMillisecond);

void BM_LayerScrollPage(benchmark::State& state)
{
    LayerList l;
    l.Fill();
    l.Paint();
    for (auto _ : state) {
        SendMessageW(l.list, WM_VSCROLL, SB_PAGEDOWN, 0);
        UpdateWindow(l.list);
        if (SendMessageW(l.list, LVM_GETTOPINDEX, 0, 0) + SendMessageW(l.list, LVM_GETCOUNTPERPAGE, 0, 0) >= kRows) {
            state.PauseTiming();
            SendMessageW(l.list, WM_VSCROLL, SB_TOP, 0);
            UpdateWindow(l.list);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_LayerScrollPage)->Unit(benchmark::kMillisecond);

// --- plain Qt: a table model appended row by row under a QTreeView ---

class ContactModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const Row& r = m_rows[size_t(index.row())];
        const std::wstring& s = index.column() == 0 ? r.name : index.column() == 1 ? r.number : r.org;
        return QString::fromStdWString(s);
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char16_t* names[] = {u"姓名", u"号码", u"部门"};
        return QString::fromUtf16(names[section]);
    }
    void Append(const Row& r)
    {
        int n = int(m_rows.size());
        beginInsertRows({}, n, n);
        m_rows.push_back(r);
        endInsertRows();
    }
    void Clear()
    {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

private:
    std::vector<Row> m_rows;
};

struct QtList {
    ContactModel model;
    QTreeView view;
    QImage surface{kWidth, kHeight, QImage::Format_RGB32};
    QtList()
    {
        view.setRootIsDecorated(false);
        view.setUniformRowHeights(true);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setModel(&model);
        view.resize(kWidth, kHeight);
        for (int c = 0; c < 3; ++c)
            view.header()->resizeSection(c, 180);
        view.show();
    }
    void Fill()
    {
        for (const Row& r : Rows())
            model.Append(r);
    }
    void Paint()
    {
        view.viewport()->render(&surface);
    }
};

void BM_QtInsert100k(benchmark::State& state)
{
    Rows();
    QtList q;
    for (auto _ : state) {
        q.Fill();
        state.PauseTiming();
        if (q.model.rowCount() != kRows)
            state.SkipWithError("rows missing");
        q.model.Clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QtInsert100k)->Unit(benchmark::kMillisecond);

void BM_QtStandardInsert100k(benchmark::State& state)
{
    Rows();
    QStandardItemModel model(0, 3);
    QTreeView view;
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(kWidth, kHeight);
    view.show();
    for (auto _ : state) {
        for (const Row& r : Rows())
            model.appendRow(QList<QStandardItem*>{new QStandardItem(QString::fromStdWString(r.name)),
                                                  new QStandardItem(QString::fromStdWString(r.number)),
                                                  new QStandardItem(QString::fromStdWString(r.org))});
        state.PauseTiming();
        if (model.rowCount() != kRows)
            state.SkipWithError("rows missing");
        model.removeRows(0, model.rowCount());
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QtStandardInsert100k)->Unit(benchmark::kMillisecond);

void BM_QtPaintPage(benchmark::State& state)
{
    QtList q;
    q.Fill();
    QModelIndex mid = q.model.index(kRows / 2, 0);
    q.view.scrollTo(mid);
    q.view.setCurrentIndex(mid);
    QCoreApplication::processEvents();
    for (auto _ : state)
        q.Paint();
}
BENCHMARK(BM_QtPaintPage)->Unit(benchmark::kMillisecond);

void BM_QtScrollPage(benchmark::State& state)
{
    QtList q;
    q.Fill();
    QCoreApplication::processEvents();
    QScrollBar* bar = q.view.verticalScrollBar();
    for (auto _ : state) {
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        q.Paint();
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_QtScrollPage)->Unit(benchmark::kMillisecond);

} // namespace
