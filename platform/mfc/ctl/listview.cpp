// The "SysListView32" class: report, icon, small-icon and list views over one flat array
// of rows (or, with LVS_OWNERDATA, only a count: the parent answers LVN_GETDISPINFO for
// what is shown), columns kept by a "SysHeader32" child, selection and focus states with
// LVN_ITEMCHANGING / LVN_ITEMCHANGED, hit tests and rectangles, scrolling by rows,
// NM_CUSTOMDRAW at every stage, owner-drawn rows (LVS_OWNERDRAWFIXED), check boxes, image
// lists, sorting through a compare callback, in-place label editing and info tips.
//
// Painting and geometry only look at the rows on screen: rows have one height, so a row's
// place is arithmetic and nothing walks the whole array to paint or scroll.

#include "mfc/core/core.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/ctl/listview_internal.h"
#include "mfc/ctl/message_groups.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <span>
#include <type_traits>

namespace vl::mfc::ctl {

namespace {

// Release arms this timer with the double-click time and Press kills it, so the second press of a
// double click cancels the editor the first click had asked for. WM_TIMER acts on this id alone.
constexpr UINT_PTR kEditTimer = 0x4C56;  // the pause between a click on a selected label and its editor
// Track compares with > on each axis: a pointer 4 pixels from the press is still a click, 5 pixels
// starts a drag.
constexpr int kDragDistance = 4;
constexpr int kLabelPad = 2;    // around the first column's label
constexpr int kSubItemPad = 6;  // before a sub-item's text
constexpr int kTextMax = 260;   // LVN_GETDISPINFO's buffer, in characters

// Texts live in one pool per list rather than a heap block per cell: inserting a
// whole address book makes no allocation per row for its texts.
struct TextRef {
    // `chunk` indexes TextPool::m_chunks; `pos` and `len` count characters within that chunk. A
    // `len` of 0 is the empty text whatever the other two hold, so a default TextRef needs no
    // storage.
    uint32_t chunk = 0;
    uint32_t pos = 0;
    uint32_t len = 0;
};

// Texts in chunks that never move: filling a list touches each page once and copies
// nothing as it grows. Cleared, it keeps its chunks for the next fill.
class TextPool {
public:
    // Null, empty and oversized texts give the default TextRef, which Get turns into an empty
    // view. Other texts go whole into one chunk, never split across two. With a chunk of 32768
    // characters and 32760 of them used, a text of 20 goes to the next chunk at pos 0, and the 8
    // characters left over stay unused until Clear.
    TextRef Put(const wchar_t* s, size_t n)
    {
        TextRef r;
        if (!s || n == 0 || n > UINT32_MAX)
            return r;
        // The search moves forward from m_cur, so a full chunk is not tried again by later calls.
        // The size is tested chunk by chunk because the chunks kept by Clear may differ in size.
        while (m_cur < m_chunks.size() && m_chunks[m_cur].used + n > m_chunks[m_cur].size)
            ++m_cur;
        if (m_cur == m_chunks.size()) {
            // A text longer than kChunk gets a chunk of exactly its own length, which the next Put
            // then finds full.
            size_t size = std::max(kChunk, n);
            // Left unfilled: every character is written by Put before Get may read it.
            m_chunks.push_back(Chunk{std::make_unique_for_overwrite<wchar_t[]>(size), size, 0});
        }
        Chunk& c = m_chunks[m_cur];
        std::copy_n(s, n, c.data.get() + c.used);
        r.chunk = uint32_t(m_cur);
        r.pos = uint32_t(c.used);
        r.len = uint32_t(n);
        c.used += n;
        // Counts what was put since the last Clear, including texts that rows have since given up.
        // The list's Put weighs its waste against this total.
        m_stored += n;
        return r;
    }
    // The view points into the chunk itself. It survives further calls to Put, since chunks do not
    // move, but not Clear followed by new texts, nor CompactPool, which frees the old chunks. A
    // reference reaching past what its chunk has used gives an empty view instead of stray
    // characters.
    std::wstring_view Get(TextRef r) const
    {
        if (r.len == 0 || r.chunk >= m_chunks.size() || size_t(r.pos) + r.len > m_chunks[r.chunk].used)
            return {};
        return std::wstring_view(m_chunks[r.chunk].data.get() + r.pos, r.len);
    }
    // References made before this call mean nothing afterwards, so the rows holding them must go
    // at the same time, as DeleteAll does.
    void Clear()
    {
        for (Chunk& c : m_chunks)
            c.used = 0;
        m_cur = 0;
        m_stored = 0;
    }
    size_t Stored() const { return m_stored; }
    // Exchanging the vectors hands over the chunk buffers without moving a character, so
    // references made by one pool hold in the other. CompactPool depends on this when it installs
    // its new pool.
    void Swap(TextPool& o)
    {
        m_chunks.swap(o.m_chunks);
        std::swap(m_cur, o.m_cur);
        std::swap(m_stored, o.m_stored);
    }

private:
    static constexpr size_t kChunk = size_t(1) << 15;  // characters
    struct Chunk {
        std::unique_ptr<wchar_t[]> data;
        size_t size = 0, used = 0;
    };
    std::vector<Chunk> m_chunks;
    size_t m_cur = 0;
    size_t m_stored = 0;
};

// One cell beyond a row's first. With `callback` set, SetItem stores an empty `text` and CellOf
// asks the parent for it; an image of I_IMAGECALLBACK is asked for in the same way.
struct Sub {
    TextRef text;
    bool callback = false;
    int image = I_IMAGENONE;
};

// A row's sub-items are a run in the list's one array of them (see SubOf): no heap block
// per row, and a row stays plain bytes, so inserting in the middle or growing the rows
// moves memory rather than running a constructor per row.
struct SubRun {
    // The run keeps count <= room. With at 10, count 2 and room 3, sub-items 1 and 2 are subs[10]
    // and subs[11], and subs[12] is a spare slot that the next sub-item can take without moving
    // the run.
    uint32_t at = 0;     // where the run starts
    uint32_t count = 0;  // sub-items 1..count were set
    uint32_t room = 0;   // slots the run owns from `at`
};

// One stored row. `state` holds the LVIS_ bits, the state image among them, and `id` lets code
// that sent the parent a notification find the row again when its index has changed. Ids start at
// 1 and are not handed back when a row goes.
struct Item {
    uint32_t id = 0;  // stays with the row while others come and go around it
    TextRef text;
    bool callback = false;
    int image = I_IMAGENONE;
    UINT state = 0;
    LPARAM lParam = 0;
    int indent = 0;
    SubRun subs;
};
// A member with its own constructor or destructor, a std::wstring for instance, would stop the
// build here. Texts and sub-items are kept as offsets into shared arrays for that reason.
static_assert(std::is_trivially_copyable_v<Item>, "rows are moved as bytes");

// The header child keeps the width, order and text of a column; this keeps the rest. `subItem`
// names the cell the column shows, which need not equal the column's own index when the program
// gave LVCF_SUBITEM.
struct Column {
    int fmt = LVCFMT_LEFT;
    int subItem = 0;
    int image = -1;
};

// `widths` and `left` go by column index, `order` by place on screen. Widths {100, 50, 80} shown
// in order {2, 0, 1} give left {80, 180, 0} and total 230.
struct Columns {
    std::vector<int> widths, order, left;  // left: x of each column (by index) before scrolling
    int total = 0;
};

// The whole state of one list window, made at WM_NCCREATE and dropped at WM_NCDESTROY. A
// notification runs the parent's code, which may move rows or destroy the window, so after one the
// code looks at `alive` and compares `mutation` with the value it noted before, then finds its row
// again by id.
struct ListView : StateBase {
    DWORD style = 0;  // the window's style, kept as WM_STYLECHANGED tells it
    std::vector<Item> items;
    TextPool pool;              // the rows' texts
    size_t poolWaste = 0;       // characters of texts replaced or deleted
    std::vector<Sub> subs;      // every row's sub-items, a run per row
    // SubOf has CompactSubs squeeze the array once more than 4096 slots, and more than half of the
    // array, are waste.
    size_t subsWaste = 0;       // slots of runs given up (rows deleted or moved on)
    Columns cols;               // the header's layout, while `colsValid`
    bool colsValid = false;
    uint32_t nextId = 1;
    uint64_t mutation = 0;  // bumped whenever rows come, go or move

    // LVS_OWNERDATA: a count, and the states the control keeps itself.
    int odCount = 0;
    // Being ordered, the set lets NextItem find the next selected row without testing the rows
    // between, and lets SetItemCount cut off the tail when the list shrinks.
    std::set<int> odSel;
    int odFocus = -1;

    std::vector<Column> columns;
    HWND header = nullptr;
    // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE, which are 0, 1 and 2, so a message's
    // wParam can index it once it is checked against that range.
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    COLORREF bk = 0, text = 0, textBk = 0;
    DWORD ex = 0;
    // State bits the parent keeps instead of the control. AskParent passes them as the state mask
    // and drops whatever else comes back.
    UINT callbackMask = 0;

    // Each view scrolls with its own offset, and ClampScroll brings just the present view's offset
    // back into range. A change of view sets the four of them to 0.
    int top = 0;        // report view: the first row shown
    int scrollX = 0;    // report view: pixels scrolled to the left
    int scrollY = 0;    // icon views: pixels scrolled up
    int scrollCol = 0;  // list view: columns scrolled to the left
    int rowHeight = 16;
    int textHeight = 14;
    int listColumnWidth = 0;  // list view: set by LVM_SETCOLUMNWIDTH, else measured
    bool listWidthDirty = true;
    int measuredWidth = 0;       // list views: the widest label
    bool rowsMeasured = false;   // owner-drawn rows: the parent answered WM_MEASUREITEM

    // The fixed end of a Shift selection. It is a row index, so ShiftIndexes has to carry it along
    // when rows are inserted or deleted, and Sort drops it.
    int mark = -1;
    int hot = -1;
    bool focused = false;
    // Set while UpdateScroll runs. Setting a scroll bar can resize the client area and bring
    // WM_SIZE back into the list; that handler and ListViewHeaderChanged test this flag and leave
    // the layout to the loop already running.
    bool inLayout = false;
    RECT client{};
    int headerHeight = 0;  // shown above the rows in the report view
    // What the scroll bars were last set to (nMax < nMin: not yet).
    struct BarState {
        int max = -1, page = 0, pos = 0;
        bool set = false;
    } bars[2];
    bool barsStale = false;  // rows were added since the bars were last set (ScrollAfterInsert)

    // A press being followed.
    bool pressing = false;
    bool dragStarted = false;
    // A row index, -1 when the press hit no row, or -2 for a press on a check box, whose release
    // sends the click and leaves the selection as it is.
    int pressItem = -1;
    int pressSub = 0;
    POINT pressAt{};
    // Both flags are settled at the press and acted on at the release, because until then the
    // press may still turn into a drag of the selected rows.
    bool editOnRelease = false;
    bool narrowOnRelease = false;

    // In-place label editing.
    HWND edit = nullptr;
    // The row being edited is known by id, as its index can change while the editor is open.
    // `editIndex` serves as the search hint, and as the only key under LVS_OWNERDATA, whose rows
    // have no ids.
    uint32_t editId = 0;
    int editIndex = -1;
    // EndEdit returns at once while this is set, so nothing that its notifications or the closing
    // editor set off can end the same edit twice.
    bool editEnding = false;
    int pendingEdit = -1;

    // Info tips.
    HWND tip = nullptr;
    int tipItem = -1, tipSub = -1;
    std::wstring tipText;
};

StateTable<ListView>& Lists()
{
    // A pointer to a heap table rather than a static object: no destructor runs at exit, so a
    // message that arrives very late still finds the table in place.
    static auto* t = new StateTable<ListView>();
    return *t;
}

DWORD StyleOf(const ListView& lv)
{
    return lv.style;
}

UINT View(const ListView& lv)
{
    return lv.style & LVS_TYPEMASK;
}

std::wstring_view Str(const ListView& lv, TextRef r)
{
    return lv.pool.Get(r);
}

void CompactPool(ListView& lv);

// Sub-item k is element k - 1 of the span. The span points into lv.subs, so it must be taken again
// after anything that grows or compacts that array, such as SubOf.
std::span<Sub> SubsOf(ListView& lv, const Item& it)
{
    return std::span<Sub>(lv.subs).subspan(it.subs.at, it.subs.count);
}

// Stores a text; what `old` held counts as waste, and much waste is squeezed out.
TextRef Put(ListView& lv, const wchar_t* s, TextRef old = {})
{
    lv.poolWaste += old.len;
    // Squeezing copies the live texts, so it waits until the waste passes 1048576 characters and
    // is more than half of what was stored. With 3 million stored, 1.6 million of waste sets it
    // off and 1.2 million does not.
    if (lv.poolWaste > (1u << 20) && lv.poolWaste * 2 > lv.pool.Stored())
        CompactPool(lv);
    if (!s || !*s)
        return TextRef{};
    return lv.pool.Put(s, std::wcslen(s));
}

// Copies the texts that rows and their sub-items still refer to into a new pool, rewriting each
// reference on the way, then swaps the pools so that the old chunks are freed. A TextRef held in a
// local variable is not rewritten: after this call it would point into the wrong place, so it must
// be read from the row again.
void CompactPool(ListView& lv)
{
    TextPool fresh;
    auto move = [&](TextRef& r) {
        std::wstring_view v = Str(lv, r);
        r = fresh.Put(v.data(), v.size());
    };
    for (Item& it : lv.items) {
        move(it.text);
        for (Sub& su : SubsOf(lv, it))
            move(su.text);
    }
    lv.pool.Swap(fresh);
    lv.poolWaste = 0;
}

// A row about to go: its texts and its run of sub-items count as waste.
void ForgetRow(ListView& lv, const Item& it)
{
    // The run's sub-items are read through the row, so this has to come before the row is erased.
    // The run is given up with its whole room, spare slots included, since no other row can use
    // them until CompactSubs.
    lv.poolWaste += it.text.len;
    for (const Sub& su : SubsOf(lv, it))
        lv.poolWaste += su.text.len;
    lv.subsWaste += it.subs.room;
}

// Copies each row's used slots in row order and drops the spare ones. Afterwards room equals
// count, so the next new sub-item of a row moves its run to the end of the array once more.
void CompactSubs(ListView& lv)
{
    std::vector<Sub> fresh;
    // The std::min keeps this unsigned subtraction from wrapping below zero.
    fresh.reserve(lv.subs.size() - std::min(lv.subsWaste, lv.subs.size()));
    for (Item& it : lv.items) {
        auto from = lv.subs.begin() + it.subs.at;
        uint32_t at = uint32_t(fresh.size());
        fresh.insert(fresh.end(), from, from + it.subs.count);
        it.subs.at = at;
        it.subs.room = it.subs.count;
    }
    lv.subs.swap(fresh);
    lv.subsWaste = 0;
}

// Row i's sub-item `sub` (1..), made with those before it (empty) when the row has fewer. A
// run without room moves to the end of the array with room for every column.
Sub& SubOf(ListView& lv, int i, int sub)
{
    // Sub-item `sub` sits in slot sub - 1, so the number also says how many slots the run must
    // have.
    uint32_t n = uint32_t(sub);
    if (n > lv.items[size_t(i)].subs.room) {
        // Compacting changes where runs start and how long the array is, so it has to come before
        // `at` is taken below.
        if (lv.subsWaste > 4096 && lv.subsWaste * 2 > lv.subs.size())
            CompactSubs(lv);
        SubRun& r = lv.items[size_t(i)].subs;
        // In a list of five columns the first sub-item set on a row gets a run of max(5 - 1, 1) =
        // 4 slots, so the other three can follow without another move.
        uint32_t room = std::max(uint32_t(lv.columns.size() > 1 ? lv.columns.size() - 1 : 0), n);
        uint32_t at = uint32_t(lv.subs.size());
        // The resize may move the whole array, which is why the copy below works from indexes and
        // a fresh begin(). `r` stays good because it refers to the row and not to this array.
        lv.subs.resize(size_t(at) + room);
        std::copy_n(lv.subs.begin() + r.at, r.count, lv.subs.begin() + at);
        lv.subsWaste += r.room;
        r.at = at;
        r.room = room;
    }
    SubRun& r = lv.items[size_t(i)].subs;
    if (n > r.count) {
        // Slots past the count may hold what a deleted column left.
        std::fill(lv.subs.begin() + r.at + r.count, lv.subs.begin() + r.at + n, Sub{});
        r.count = n;
    }
    return lv.subs[size_t(r.at) + n - 1];
}

bool Report(const ListView& lv)
{
    return View(lv) == LVS_REPORT;
}

bool OwnerData(const ListView& lv)
{
    return StyleOf(lv) & LVS_OWNERDATA;
}

// The owner-draw style counts in the report view alone; in the other views the list paints its
// rows itself even when the style is set.
bool OwnerDraw(const ListView& lv)
{
    return Report(lv) && (StyleOf(lv) & LVS_OWNERDRAWFIXED);
}

int Count(const ListView& lv)
{
    return OwnerData(lv) ? lv.odCount : int(lv.items.size());
}

bool Valid(const ListView& lv, int i)
{
    return i >= 0 && i < Count(lv);
}

// The client rectangle as last measured: after a size change, and whenever the scroll
// bars were set (they come and go with the content).
RECT Client(const ListView& lv)
{
    return lv.client;
}

void MeasureClient(ListView& lv)
{
    GetClientRect(lv.hwnd, &lv.client);
}

// CLR_NONE and CLR_DEFAULT are markers and not colours to paint with, so both give way to the
// fallback. TakeLook passes CLR_NONE as the fallback to fold the two into one.
COLORREF Resolve(COLORREF c, COLORREF fallback)
{
    return c == CLR_DEFAULT || c == CLR_NONE ? fallback : c;
}

// `hint` is where the row was last seen. It is tried first, so a row that has not moved costs one
// comparison; otherwise the rows are walked, and -1 means that the row is gone.
int IndexOfId(const ListView& lv, uint32_t id, int hint)
{
    if (hint >= 0 && hint < int(lv.items.size()) && lv.items[size_t(hint)].id == id)
        return hint;
    for (size_t i = 0; i < lv.items.size(); ++i)
        if (lv.items[i].id == id)
            return int(i);
    return -1;
}

// --- notifications -------------------------------------------------------------------------------

LRESULT Notify(ListView& lv, UINT code, NMHDR* hdr)
{
    return NotifyParent(lv.hwnd, hdr, code);
}

// Item -1 stands for no single row: ClearOthers and SelectRange use it to report a change over
// many owner-data rows at once, and HeaderNotify uses it for a column click, with the column in
// `sub`.
LRESULT NotifyItem(ListView& lv, UINT code, int item, int sub = 0, UINT newState = 0, UINT oldState = 0,
                   UINT changed = 0, POINT at = {}, LPARAM lParam = 0)
{
    NMLISTVIEW nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    nm.uChanged = changed;
    nm.ptAction = at;
    nm.lParam = lParam;
    return Notify(lv, code, &nm.hdr);
}

// GetKeyState gives a negative value while the key is down.
UINT KeyFlags()
{
    return (GetKeyState(VK_MENU) < 0 ? LVKF_ALT : 0) | (GetKeyState(VK_CONTROL) < 0 ? LVKF_CONTROL : 0) |
           (GetKeyState(VK_SHIFT) < 0 ? LVKF_SHIFT : 0);
}

// A click changes no state by itself, so the old and new states are both the row's present one.
// They and lParam are filled in for a stored row only; under LVS_OWNERDATA there is nothing here
// to fill them from.
LRESULT NotifyActivate(ListView& lv, UINT code, int item, int sub, POINT at)
{
    NMITEMACTIVATE nm;
    nm.iItem = item;
    nm.iSubItem = sub;
    nm.ptAction = at;
    if (!OwnerData(lv) && Valid(lv, item)) {
        nm.lParam = lv.items[size_t(item)].lParam;
        nm.uOldState = nm.uNewState = lv.items[size_t(item)].state;
    }
    nm.uKeyFlags = KeyFlags();
    return Notify(lv, code, &nm.hdr);
}

// What the parent says a row shows (owner data, or text and images left to it).
struct Shown {
    std::wstring text;
    int image = I_IMAGENONE;
    int indent = 0;
    UINT state = 0;
};

Shown AskParent(ListView& lv, int i, int sub, UINT mask, const Item* item)
{
    Shown out;
    NMLVDISPINFOW di;
    // Zeroed, so a parent that ignores the request leaves an empty text behind. The extra
    // character keeps a terminator even when the 260 offered are all used.
    wchar_t buf[kTextMax + 1] = {};
    di.item.mask = mask;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = kTextMax;
    di.item.iImage = I_IMAGENONE;
    di.item.stateMask = lv.callbackMask;
    if (item)
        di.item.lParam = item->lParam;
    Notify(lv, LVN_GETDISPINFOW, &di.hdr);
    // The parent either fills the buffer or points at text of its own.
    if ((mask & LVIF_TEXT) && di.item.pszText && di.item.pszText != LPSTR_TEXTCALLBACKW) {
        // The text is read up to 260 characters, wherever the pointer now leads, and copied at
        // once: `buf` ends with this call, and a buffer of the parent's is not the list's to keep.
        const wchar_t* s = di.item.pszText;
        size_t n = 0;
        while (n < size_t(kTextMax) && s[n])
            ++n;
        out.text.assign(s, n);
    }
    if (mask & LVIF_IMAGE)
        out.image = di.item.iImage;
    if (mask & LVIF_INDENT)
        out.indent = di.item.iIndent;
    // Bits outside the callback mask are the control's own, so the parent's word on them is
    // dropped.
    if (mask & LVIF_STATE)
        out.state = di.item.state & lv.callbackMask;
    return out;
}

// A cell as drawn or asked for. May ask the parent, who may change the list meanwhile:
// callers check `alive` and the count afterwards.
Shown CellOf(ListView& lv, int i, int sub, bool wantImage)
{
    Shown s;
    if (OwnerData(lv)) {
        // With owner data the parent is asked each time, as the control stores no cell. The indent
        // belongs to the row's first cell, and the state is left out here; DrawFirstCell asks for
        // it separately.
        UINT mask = LVIF_TEXT | (wantImage ? LVIF_IMAGE : 0) | (sub == 0 ? LVIF_INDENT : 0);
        return AskParent(lv, i, sub, mask, nullptr);
    }
    const Item& it = lv.items[size_t(i)];
    if (sub == 0) {
        UINT mask = (it.callback ? LVIF_TEXT : 0) | (wantImage && it.image == I_IMAGECALLBACK ? LVIF_IMAGE : 0);
        if (mask) {
            // While the parent answers it may insert or delete rows, which would leave `it`
            // dangling. The copy serves as the source of lParam for the question and of the image
            // and indent afterwards.
            Item copy = it;
            s = AskParent(lv, i, 0, mask, &copy);
            // Read from the row as it is now: the pool may have been compacted during the call, so
            // a view taken earlier could point at freed text.
            if (!(mask & LVIF_TEXT) && lv.alive && Valid(lv, i))
                s.text = Str(lv, lv.items[size_t(i)].text);
            if (!(mask & LVIF_IMAGE))
                s.image = copy.image;
            s.indent = copy.indent;
            return s;
        }
        s.text = Str(lv, it.text);
        s.image = it.image;
        s.indent = it.indent;
        return s;
    }
    // A sub-item past the run's count was not set yet, so the cell comes back as the default:
    // empty text and I_IMAGENONE.
    if (sub - 1 < int(it.subs.count)) {
        const Sub& su = SubsOf(lv, it)[size_t(sub - 1)];
        UINT mask = (su.callback ? LVIF_TEXT : 0) | (wantImage && su.image == I_IMAGECALLBACK ? LVIF_IMAGE : 0);
        if (mask) {
            Item copy = it;
            Sub subCopy = su;
            // The text is copied out before the parent runs, for neither the sub-item array nor
            // the pool has to be the same when it returns.
            std::wstring text(Str(lv, su.text));
            s = AskParent(lv, i, sub, mask, &copy);
            if (!(mask & LVIF_TEXT))
                s.text = text;
            if (!(mask & LVIF_IMAGE))
                s.image = subCopy.image;
            return s;
        }
        s.text = Str(lv, su.text);
        s.image = su.image;
    }
    return s;
}

// --- states ----------------------------------------------------------------------------------------

UINT StateOf(const ListView& lv, int i)
{
    if (!Valid(lv, i))
        return 0;
    // An owner-data row has no stored state: it is put together from the selection set and the
    // focus index, so it can report these two bits and no others.
    if (OwnerData(lv))
        return (lv.odSel.count(i) ? LVIS_SELECTED : 0) | (lv.odFocus == i ? LVIS_FOCUSED : 0);
    return lv.items[size_t(i)].state;
}

void Invalidate(ListView& lv);
void InvalidateItem(ListView& lv, int i);

// One row's state change, told before (a parent answering TRUE keeps the row as it is)
// and after. False when refused, or when the row is gone after the parent was asked.
bool SetState(ListView& lv, int& i, UINT state, UINT mask);

// Takes `bits` off every row but `except`.
bool ClearOthers(ListView& lv, int except, UINT bits)
{
    // Owner-data rows are cleared in one go: no LVN_ITEMCHANGING is sent, and one LVN_ITEMCHANGED
    // for item -1 covers them together. Nothing is sent when `except` was the only row with the
    // bits.
    if (OwnerData(lv)) {
        bool any = false;
        if (bits & LVIS_SELECTED) {
            std::set<int> old;
            old.swap(lv.odSel);
            if (except >= 0 && old.count(except))
                lv.odSel.insert(except);
            for (int k : old)
                if (k != except)
                    InvalidateItem(lv, k), any = true;
        }
        if ((bits & LVIS_FOCUSED) && lv.odFocus >= 0 && lv.odFocus != except) {
            InvalidateItem(lv, lv.odFocus);
            lv.odFocus = -1;
            any = true;
        }
        if (any)
            NotifyItem(lv, LVN_ITEMCHANGED, -1, 0, 0, bits, LVIF_STATE);
        return lv.alive;
    }
    for (int k = 0; k < Count(lv); ++k) {
        if (k == except || !(lv.items[size_t(k)].state & bits))
            continue;
        // SetState moves the index it is given along with the row and sets it to -1 when the row
        // is gone, so it gets a copy and the loop keeps its own counter. A row whose change the
        // parent refuses keeps its bits, and the loop goes on.
        int j = k;
        SetState(lv, j, 0, bits);
        if (!lv.alive)
            return false;
        if (j < 0)
            k = -1;  // the rows moved under us: look again from the start
    }
    return lv.alive;
}

// For a stored row the order is: ask with LVN_ITEMCHANGING, take the bit off other rows where just
// one may have it, write the state, then tell with LVN_ITEMCHANGED. `i` follows the row through
// these notifications, so callers use its value after the call and not a copy from before.
bool SetState(ListView& lv, int& i, UINT state, UINT mask)
{
    if (!Valid(lv, i))
        return false;
    UINT old = StateOf(lv, i);
    // Bits outside the mask stay as they were: a row both selected and focused, given state 0 and
    // mask LVIS_SELECTED, ends up focused only.
    UINT now = (old & ~mask) | (state & mask);
    // A change that changes nothing succeeds without a word to the parent.
    if (now == old)
        return true;
    bool single = StyleOf(lv) & LVS_SINGLESEL;
    if (OwnerData(lv)) {
        if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED) && lv.odFocus >= 0 && lv.odFocus != i) {
            InvalidateItem(lv, lv.odFocus);
            lv.odFocus = -1;
        }
        if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && single)
            if (!ClearOthers(lv, i, LVIS_SELECTED))
                return false;
        if (now & LVIS_SELECTED)
            lv.odSel.insert(i);
        else
            lv.odSel.erase(i);
        if (now & LVIS_FOCUSED)
            lv.odFocus = i;
        else if (lv.odFocus == i)
            lv.odFocus = -1;
        InvalidateItem(lv, i);
        NotifyItem(lv, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE);
        return lv.alive;
    }
    uint32_t id = lv.items[size_t(i)].id;
    // The id and the mutation count are noted before the parent is first asked; relocate needs
    // both to tell whether the row moved.
    uint64_t before = lv.mutation;
    if (NotifyItem(lv, LVN_ITEMCHANGING, i, 0, now, old, LVIF_STATE, {}, lv.items[size_t(i)].lParam))
        return false;
    // Brings `i` up to date after the parent ran, and fails when the window or the row is gone.
    // Renewing `before` means the next call searches again only if something moved since this one.
    auto relocate = [&] {
        if (!lv.alive)
            return false;
        if (lv.mutation != before) {
            i = IndexOfId(lv, id, i);
            before = lv.mutation;
        }
        return i >= 0;
    };
    if (!relocate())
        return false;
    // One focused row; one selected row in a single-selection list.
    if ((now & LVIS_FOCUSED) && !(old & LVIS_FOCUSED))
        if (!ClearOthers(lv, i, LVIS_FOCUSED) || !relocate())
            return false;
    if ((now & LVIS_SELECTED) && !(old & LVIS_SELECTED) && single)
        if (!ClearOthers(lv, i, LVIS_SELECTED) || !relocate())
            return false;
    Item& it = lv.items[size_t(i)];
    // Worked out again from the row as it stands now, since the notifications above may have let
    // the parent change other bits of it.
    old = it.state;
    now = (old & ~mask) | (state & mask);
    it.state = now;
    InvalidateItem(lv, i);
    NotifyItem(lv, LVN_ITEMCHANGED, i, 0, now, old, LVIF_STATE, {}, it.lParam);
    return relocate();
}

int SelectedCount(const ListView& lv)
{
    if (OwnerData(lv))
        return int(lv.odSel.size());
    return int(std::count_if(lv.items.begin(), lv.items.end(), [](const Item& it) { return it.state & LVIS_SELECTED; }));
}

int FocusedItem(const ListView& lv)
{
    if (OwnerData(lv))
        return lv.odFocus;
    for (size_t i = 0; i < lv.items.size(); ++i)
        if (lv.items[i].state & LVIS_FOCUSED)
            return int(i);
    return -1;
}

// --- geometry ----------------------------------------------------------------------------------------

// The header's layout, read again after the header says it changed. Callers that let the
// parent run while they use it take a copy.
const Columns& ColumnsOf(const ListView& clv)
{
    // The const_cast lets callers with a const list fill the cache. The result is a reference to
    // that cache, and the next reading of the header overwrites what it refers to.
    auto& lv = const_cast<ListView&>(clv);
    if (lv.colsValid)
        return lv.cols;
    Columns& c = lv.cols;
    c = Columns{};
    // On failure `colsValid` stays false, so the next call asks the header again.
    if (!lv.header || !HeaderColumns(lv.header, c.widths, c.order))
        return c;
    c.left.assign(c.widths.size(), 0);
    // Columns are laid side by side in screen order, and each left edge is filed under the
    // column's index. An index out of range is passed over.
    for (int i : c.order) {
        if (i < 0 || size_t(i) >= c.widths.size())
            continue;
        c.left[size_t(i)] = c.total;
        c.total += c.widths[size_t(i)];
    }
    lv.colsValid = true;
    return c;
}

// 0 outside the report view, so geometry code can add it without asking which view is shown.
int HeaderHeight(const ListView& lv)
{
    return Report(lv) && lv.header ? lv.headerHeight : 0;
}

// Without an image list the size is 0 by 0, and layouts that add it simply leave no room for an
// icon.
SIZE IconSize(const ListView& lv, int which)
{
    int cx = 0, cy = 0;
    if (lv.images[which])
        ImageList_GetIconSize(lv.images[which], &cx, &cy);
    return SIZE{cx, cy};
}

bool HasStateArea(const ListView& lv)
{
    return (lv.ex & LVS_EX_CHECKBOXES) || lv.images[LVSIL_STATE];
}

// A state image list takes precedence over the built-in check boxes. The 16 by 16 area has room
// for the 13-pixel box that DrawCheckBox centres in it.
SIZE StateSize(const ListView& lv)
{
    if (lv.images[LVSIL_STATE])
        return IconSize(lv, LVSIL_STATE);
    if (lv.ex & LVS_EX_CHECKBOXES)
        return SIZE{16, 16};
    return SIZE{0, 0};
}

int TextWidth(const ListView& lv, std::wstring_view s)
{
    HDC hdc = GetDC(lv.hwnd);
    if (!hdc)
        return int(s.size()) * 7;
    HGDIOBJ old = SelectObject(hdc, ControlFont(lv.hwnd));
    SIZE sz{0, 0};
    GetTextExtentPoint32W(hdc, s.data(), int(s.size()), &sz);
    SelectObject(hdc, old);
    ReleaseDC(lv.hwnd, hdc);
    return sz.cx;
}

// When no device context can be had, the text height of the last measuring stays in use.
void MeasureFont(ListView& lv)
{
    HDC hdc = GetDC(lv.hwnd);
    if (hdc) {
        HGDIOBJ old = SelectObject(hdc, ControlFont(lv.hwnd));
        lv.textHeight = TextHeight(hdc);
        SelectObject(hdc, old);
        ReleaseDC(lv.hwnd, hdc);
    }
}

void ComputeRowHeight(ListView& lv)
{
    if (OwnerDraw(lv) && lv.rowsMeasured)
        return;  // the parent's answer to WM_MEASUREITEM holds
    // The tallest of text, small icon and state image sets the row height. A text height of 14
    // with 16-pixel icons gives max(16, 17) = 17. The result is at least 1 because rows are found
    // by dividing by it.
    int h = lv.textHeight + 2;
    h = std::max<int>(h, IconSize(lv, LVSIL_SMALL).cy + 1);
    h = std::max<int>(h, StateSize(lv).cy + 1);
    lv.rowHeight = std::max(h, 1);
}

// Asks the parent for the height of an owner-drawn report row.
void MeasureRows(ListView& lv)
{
    if (!OwnerDraw(lv))
        return;
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_LISTVIEW;
    mis.CtlID = UINT(GetWindowLongPtrW(lv.hwnd, GWLP_ID));
    mis.itemID = 0;
    mis.itemWidth = UINT(std::max<LONG>(Client(lv).right, 0));
    // The ordinary text row is offered as the height, so a parent that leaves the field alone gets
    // that.
    mis.itemHeight = UINT(lv.textHeight + 2);
    HWND parent = GetParent(lv.hwnd);
    if (parent)
        SendMessageW(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (!lv.alive)
        return;
    // Kept at 1 or more, since scrolling and hit tests divide by the row height. With
    // `rowsMeasured` set, ComputeRowHeight leaves the value alone until a style change clears the
    // flag.
    lv.rowHeight = int(std::max(1u, mis.itemHeight));
    lv.rowsMeasured = true;
}

// A new row's text widens the list view's columns without measuring every row again.
void WidenForText(ListView& lv, TextRef t)
{
    UINT view = View(lv);
    if (lv.listWidthDirty || (view != LVS_LIST && view != LVS_SMALLICON))
        return;
    // The width can only grow here. While the measurement is dirty the function does nothing,
    // because CellSize will measure the labels anyway. Finding a narrower widest label, after a
    // delete or a changed text, needs that full pass.
    lv.measuredWidth = std::clamp(std::max(lv.measuredWidth, TextWidth(lv, Str(lv, t))), 40, 300);
}

// The cell of one item in the icon, small-icon and list views.
SIZE CellSize(ListView& lv)
{
    UINT view = View(lv);
    if (view == LVS_ICON) {
        SIZE ic = IconSize(lv, LVSIL_NORMAL);
        // Room for the icon and two lines of label. Without an image list and with a text height
        // of 14, a cell is max(75, 43) = 75 wide and 32 + 28 + 10 = 70 high.
        return SIZE{std::max<LONG>(75, ic.cx + 43), std::max<LONG>(ic.cy, 32) + 2 * lv.textHeight + 10};
    }
    // A width set by the program makes measuring pointless, so the labels are walked only when
    // there is none and something changed since the last time.
    if (lv.listWidthDirty && lv.listColumnWidth <= 0) {
        int widest = 0;
        // Measured once per change, not per paint; owner data has no texts to measure.
        if (!OwnerData(lv)) {
            HDC hdc = GetDC(lv.hwnd);
            HGDIOBJ old = hdc ? SelectObject(hdc, ControlFont(lv.hwnd)) : nullptr;
            for (const Item& it : lv.items) {
                SIZE sz{0, 0};
                std::wstring_view t = Str(lv, it.text);
                if (hdc)
                    GetTextExtentPoint32W(hdc, t.data(), int(t.size()), &sz);
                widest = std::max<int>(widest, sz.cx);
            }
            if (hdc) {
                SelectObject(hdc, old);
                ReleaseDC(lv.hwnd, hdc);
            }
        }
        // The limits keep a list of empty labels from getting columns too thin to use, and one
        // very long label from stretching the columns past 300 pixels of text.
        lv.measuredWidth = std::clamp(widest, 40, 300);
        lv.listWidthDirty = false;
    }
    // A widest label of 100 with 16-pixel icons and no state images gives 100 + 16 + 0 + 4 + 4 =
    // 124.
    int w = lv.listColumnWidth > 0 ? lv.listColumnWidth
                                   : lv.measuredWidth + IconSize(lv, LVSIL_SMALL).cx + StateSize(lv).cx + 2 * kLabelPad + 4;
    return SIZE{std::max(w, 1), lv.rowHeight};
}

// At least 1 even in a window lower than a row, since callers divide by it.
int RowsPerColumn(ListView& lv)
{
    return std::max(1, int(Client(lv).bottom) / std::max(1, lv.rowHeight));
}

// At least 1 for the same reason: row and column in the icon views come from dividing the index by
// this.
int PerRow(ListView& lv)
{
    return std::max(1, int(Client(lv).right / std::max<LONG>(1, CellSize(lv).cx)));
}

// Rows that show whole in the report view (at least one for paging).
int FullRows(const ListView& lv)
{
    // A client height of 200 with a header of 20 and rows of 17 shows 180 / 17 = 10 whole rows. It
    // can be 0 in a very low window, so callers that page or scroll by it raise it to 1
    // themselves.
    int h = int(Client(lv).bottom) - HeaderHeight(lv);
    return std::max(0, h / std::max(1, lv.rowHeight));
}

// In the report view `bounds` spans the columns, while `label` ends with the first one. The state
// and icon rectangles have no width when there is nothing to show in them, so PtInRect cannot hit
// them.
struct Parts {
    RECT bounds{}, state{}, icon{}, label{};
};

// Where an item and its pieces are, in client coordinates.
Parts PartsOf(ListView& lv, int i, const Columns* cols = nullptr)
{
    Parts p;
    UINT view = View(lv);
    SIZE st = StateSize(lv);
    if (view == LVS_REPORT) {
        if (!cols)
            cols = &ColumnsOf(lv);
        // With a header of 20, rows of 17 and top at 5, row 7 begins at 20 + 2 * 17 = 54. Rows
        // above the page come out above the header's lower edge, and callers leave them out.
        int y = HeaderHeight(lv) + (i - lv.top) * lv.rowHeight;
        p.bounds = RECT{-lv.scrollX, y, cols->total - lv.scrollX, y + lv.rowHeight};
        // The user may have dragged the first column elsewhere, so its left edge comes from the
        // layout and is not taken as 0.
        int x0 = cols->widths.empty() ? -lv.scrollX : cols->left[0] - lv.scrollX;
        int w0 = cols->widths.empty() ? 0 : cols->widths[0];
        int x = x0;
        if (!OwnerData(lv) && Valid(lv, i))
            x += lv.items[size_t(i)].indent * std::max<LONG>(IconSize(lv, LVSIL_SMALL).cx, 16);
        // State image, icon and label stand side by side, each beginning where the one before
        // ends. The indent pushes them along by whole icon widths, at least 16 pixels each: an
        // indent of 2 starts 32 pixels in.
        p.state = RECT{x, y, x + st.cx, y + lv.rowHeight};
        x += st.cx;
        SIZE ic = IconSize(lv, LVSIL_SMALL);
        p.icon = RECT{x, y, x + ic.cx, y + lv.rowHeight};
        x += ic.cx;
        // The std::max keeps the label from getting a negative width when the column is narrower
        // than what precedes the label.
        p.label = RECT{x, y, std::max(x, x0 + w0), y + lv.rowHeight};
        return p;
    }
    SIZE cell = CellSize(lv);
    int x, y;
    if (view == LVS_LIST) {
        int rows = RowsPerColumn(lv);
        // Rows fill a column downwards before the next begins. With 10 rows to a column and one
        // column scrolled away, row 23 sits in the first visible column at the fourth place.
        x = (i / rows - lv.scrollCol) * cell.cx;
        y = (i % rows) * cell.cy;
    } else {
        int per = PerRow(lv);
        // Cells fill a line from left to right: with 4 to a line, item 9 is the second cell of the
        // third line.
        x = (i % per) * cell.cx;
        y = (i / per) * cell.cy - lv.scrollY;
    }
    p.bounds = RECT{x, y, x + cell.cx, y + cell.cy};
    if (view == LVS_ICON) {
        SIZE ic = IconSize(lv, LVSIL_NORMAL);
        // Without an image list the place of a 32 by 32 icon is kept free, matching the minimum
        // CellSize allows for.
        if (ic.cx == 0)
            ic = SIZE{32, 32};
        int ix = x + (cell.cx - ic.cx) / 2;
        p.icon = RECT{ix, y + 2, ix + ic.cx, y + 2 + ic.cy};
        // The state image stands just left of the icon, with its lower edge level with the icon's.
        p.state = RECT{ix - st.cx, p.icon.bottom - st.cy, ix, p.icon.bottom};
        p.label = RECT{x + 2, p.icon.bottom + 2, x + cell.cx - 2, p.icon.bottom + 2 + 2 * lv.textHeight + 4};
        return p;
    }
    p.state = RECT{x, y, x + st.cx, y + cell.cy};
    SIZE ic = IconSize(lv, LVSIL_SMALL);
    p.icon = RECT{p.state.right, y, p.state.right + ic.cx, y + cell.cy};
    p.label = RECT{p.icon.right, y, x + cell.cx, y + cell.cy};
    return p;
}

// A report cell: column `col`'s stretch of row i.
RECT CellRect(const ListView& lv, const Columns& c, int i, int col)
{
    // `col` is the header's column index. One out of range gives a rectangle of no width at the
    // row's own height, which nothing can hit or paint.
    int y = HeaderHeight(lv) + (i - lv.top) * lv.rowHeight;
    if (col < 0 || col >= int(c.widths.size()))
        return RECT{0, y, 0, y + lv.rowHeight};
    int x = c.left[size_t(col)] - lv.scrollX;
    return RECT{x, y, x + c.widths[size_t(col)], y + lv.rowHeight};
}

void Invalidate(ListView& lv)
{
    InvalidateRect(lv.hwnd, nullptr, TRUE);
}

void InvalidateItem(ListView& lv, int i)
{
    if (!Valid(lv, i))
        return;
    RECT c = Client(lv);
    if (Report(lv)) {
        // A row off the page has nothing to paint; no need to lay out its parts.
        int y = HeaderHeight(lv) + (i - lv.top) * lv.rowHeight;
        if (y >= c.bottom || y + lv.rowHeight <= c.top)
            return;
    }
    RECT r = PartsOf(lv, i).bounds;
    if (Report(lv)) {
        // The row's parts end with the last column, but an owner-drawn row is painted to the
        // client's edge, so the full width is marked.
        r.left = 0;
        r.right = c.right;
    }
    RECT vis;
    // IntersectRect is false when no part of the item is on screen, and then no paint is asked
    // for.
    if (IntersectRect(&vis, &r, &c))
        InvalidateRect(lv.hwnd, &vis, TRUE);
}

// --- scrolling ---------------------------------------------------------------------------------------

int MaxTop(const ListView& lv)
{
    // The highest top row that still fills the page: 100 rows with 10 to a page give 90, which
    // puts row 99 at the bottom.
    return std::max(0, Count(lv) - std::max(1, FullRows(lv)));
}

int ListColumns(ListView& lv)
{
    int rows = RowsPerColumn(lv);
    // Rounded up, so 23 rows at 10 to a column make 3 columns.
    return (Count(lv) + rows - 1) / rows;
}

int IconContentHeight(ListView& lv)
{
    int per = PerRow(lv);
    return ((Count(lv) + per - 1) / per) * CellSize(lv).cy;
}

// Callers may set an offset to any value and leave it to this function to bring it back. The inner
// std::max(0, ...) matters when the content is smaller than the window: std::clamp needs an upper
// bound no lower than its lower one.
void ClampScroll(ListView& lv)
{
    RECT c = Client(lv);
    switch (View(lv)) {
    case LVS_REPORT:
        lv.top = std::clamp(lv.top, 0, MaxTop(lv));
        lv.scrollX = std::clamp(lv.scrollX, 0, std::max(0, ColumnsOf(lv).total - int(c.right)));
        break;
    case LVS_LIST: {
        int full = std::max(1, int(c.right / std::max<LONG>(1, CellSize(lv).cx)));
        lv.scrollCol = std::clamp(lv.scrollCol, 0, std::max(0, ListColumns(lv) - full));
        break;
    }
    default:
        lv.scrollY = std::clamp(lv.scrollY, 0, std::max(0, IconContentHeight(lv) - int(c.bottom)));
        break;
    }
}

void PlaceHeader(ListView& lv);

// Sets a bar unless it holds these values already; true when it may have come or gone.
bool SetBar(ListView& lv, int bar, int max, int page, int pos)
{
    // An empty list gives -1 here, which is raised to 0.
    max = std::max(0, max);
    page = std::max(page, 0);
    auto& b = lv.bars[bar == SB_VERT ? 1 : 0];
    if (b.set && b.max == max && b.page == page && b.pos == pos)
        return false;  // a bar unchanged is not drawn again
    // A bar scrolls when its range is larger than its page: 100 rows with 10 to a page give max 99
    // and 100 > 10, while 5 rows give 5 > 10, which is false. The result is true when this answer
    // changed or the bar was never set.
    bool wasScrollable = b.set && b.max + 1 > b.page;
    bool scrollable = max + 1 > page;
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = UINT(page);
    si.nPos = pos;
    SetScrollInfo(lv.hwnd, bar, &si, TRUE);
    bool flipped = !b.set || wasScrollable != scrollable;
    b = {max, page, pos, true};
    return flipped;
}

// The bars follow the content; showing or hiding one changes the client area, so the
// layout runs again until it settles.
void UpdateScroll(ListView& lv)
{
    if (lv.inLayout || !lv.alive)
        return;
    // From here WM_SIZE messages caused by the bars only measure the client area again, and the
    // loop below uses the result.
    lv.inLayout = true;
    lv.barsStale = false;
    HWND hwnd = lv.hwnd;
    // One bar can call for the other: a vertical bar makes the client narrower, so the columns may
    // no longer fit, and the horizontal bar then takes room from the rows. Three passes bound this
    // even if the bars keep changing.
    for (int pass = 0; pass < 3 && lv.alive; ++pass) {
        RECT before = Client(lv);
        ClampScroll(lv);
        bool flipped = false;
        if (StyleOf(lv) & LVS_NOSCROLL) {
            flipped |= SetBar(lv, SB_VERT, 0, 0, 0);
            flipped |= SetBar(lv, SB_HORZ, 0, 0, 0);
        } else {
            RECT c = Client(lv);
            switch (View(lv)) {
            case LVS_REPORT: {
                int n = Count(lv);
                flipped |= SetBar(lv, SB_VERT, n - 1, std::max(1, FullRows(lv)), lv.top);
                flipped |= SetBar(lv, SB_HORZ, ColumnsOf(lv).total - 1, int(c.right), lv.scrollX);
                break;
            }
            case LVS_LIST: {
                int full = std::max(1, int(c.right / std::max<LONG>(1, CellSize(lv).cx)));
                flipped |= SetBar(lv, SB_HORZ, ListColumns(lv) - 1, full, lv.scrollCol);
                flipped |= SetBar(lv, SB_VERT, 0, 0, 0);
                break;
            }
            default:
                flipped |= SetBar(lv, SB_VERT, IconContentHeight(lv) - 1, int(c.bottom), lv.scrollY);
                flipped |= SetBar(lv, SB_HORZ, 0, 0, 0);
                break;
            }
        }
        if (!IsWindow(hwnd))
            return;
        if (!flipped)
            break;
        MeasureClient(lv);
        RECT after = Client(lv);
        // The client area did not change, so another pass would lay out the same thing.
        if (EqualRect(&before, &after))
            break;
        // The header has to fit the new client width before the next pass counts the rows below
        // it.
        PlaceHeader(lv);
    }
    lv.inLayout = false;
}

// A row added to a report whose vertical bar scrolls already changes only that bar's range.
// It is set at the next paint or the next other message to the list, as a Qt view lays out
// on its next event, rather than once for every row of a bulk insert. A bar that would come
// or go is set at once: it changes the client area.
void ScrollAfterInsert(ListView& lv)
{
    const auto& v = lv.bars[1];
    // With a vertical bar that scrolls already, one more row can only lengthen its range, so the
    // client area stays as it is and the setting of the bar can wait.
    bool rangeOnly = Report(lv) && !(StyleOf(lv) & LVS_NOSCROLL) && !lv.inLayout && v.set && v.max + 1 > v.page;
    if (!rangeOnly) {
        UpdateScroll(lv);
        return;
    }
    if (lv.barsStale)
        return;
    lv.barsStale = true;
    // The paint that sets the bar comes even when the new rows are below the page.
    RECT c = Client(lv);
    // A strip one pixel high at the bottom is enough to bring a WM_PAINT, and ListViewProc sets
    // the stale bars before that message is handled.
    RECT edge{0, std::max<LONG>(c.bottom - 1, 0), c.right, c.bottom};
    InvalidateRect(lv.hwnd, &edge, FALSE);
}

// Messages a bulk insert sends for every row: the bars may stay stale through them.
bool KeepsBarsStale(UINT msg)
{
    // Messages not named here make ListViewProc run UpdateScroll first. One may be added only if
    // its handler depends on neither the scroll position nor the range the bars were set to.
    switch (msg) {
    case LVM_INSERTITEMW:
    case LVM_SETITEMW:
    case LVM_SETITEMTEXTW:
    case LVM_GETITEMCOUNT:
    case WM_DESTROY:  // the rows go anyway
    case WM_NCDESTROY:
        return true;
    default:
        return false;
    }
}

void PlaceHeader(ListView& lv)
{
    if (!lv.header)
        return;
    bool show = Report(lv) && !(StyleOf(lv) & LVS_NOCOLUMNHEADER);
    if (!show) {
        // With no header shown the rows begin at the top of the client area.
        lv.headerHeight = 0;
        if (IsWindowVisible(lv.header))
            ShowWindow(lv.header, SW_HIDE);
        return;
    }
    RECT c = Client(lv);
    RECT r = c;
    WINDOWPOS wp;
    HDLAYOUT l;
    // The header answers HDM_LAYOUT with its own place in `wp` and shrinks `r` to what is left for
    // the rows. A header 20 high leaves r.top at 20, which becomes headerHeight.
    l.prc = &r;
    l.pwpos = &wp;
    if (!SendMessageW(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&l)))
        return;
    // The header scrolls sideways with the rows.
    int width = std::max<int>(c.right + lv.scrollX, ColumnsOf(lv).total);
    // The rows begin where the layout left the rectangle (a header subclass may scale it).
    lv.headerHeight = std::max<int>(0, r.top - c.top);
    // The header is moved left by scrollX and made wide enough to reach the client's right edge
    // all the same. A client width of 300 scrolled by 50 over columns of 320 gives max(350, 320) =
    // 350, running from -50 to 300. This call also shows the header, which is created hidden.
    SetWindowPos(lv.header, nullptr, -lv.scrollX, wp.y, width, wp.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Relayout(ListView& lv)
{
    // The order matters: the header is laid out in the measured client area, and the bars need the
    // header's height to know how many rows fit.
    MeasureClient(lv);
    PlaceHeader(lv);
    UpdateScroll(lv);
    Invalidate(lv);
}

void SetTop(ListView& lv, int top)
{
    int old = lv.top;
    lv.top = top;
    // The offset is clamped before it is compared, so scrolling on past either end neither sets
    // the bar nor repaints.
    ClampScroll(lv);
    if (lv.top != old) {
        UpdateScroll(lv);
        Invalidate(lv);
    }
}

void SetScrollX(ListView& lv, int x)
{
    int old = lv.scrollX;
    lv.scrollX = x;
    ClampScroll(lv);
    if (lv.scrollX != old) {
        // The header is a window of its own and has to be moved along with the cells under it.
        PlaceHeader(lv);
        UpdateScroll(lv);
        Invalidate(lv);
    }
}

void ScrollBy(ListView& lv, int dx, int dy)
{
    switch (View(lv)) {
    case LVS_REPORT: {
        // Pixels become rows by rounding to the nearest, the same way up and down. With rows of
        // 17, a dy of 25 is (25 + 8) / 17 = 1 row and 26 is 2. A small dy that rounds to 0 still
        // moves one row, so that it is not lost.
        int rows = dy >= 0 ? (dy + lv.rowHeight / 2) / lv.rowHeight : -((-dy + lv.rowHeight / 2) / lv.rowHeight);
        if (dy != 0 && rows == 0)
            rows = dy > 0 ? 1 : -1;
        SetTop(lv, lv.top + rows);
        SetScrollX(lv, lv.scrollX + dx);
        break;
    }
    case LVS_LIST: {
        int cw = std::max<LONG>(1, CellSize(lv).cx);
        // Rounded up to whole columns in either direction: with columns 124 wide, a dx of 1 moves
        // one column and 125 moves two. The list view does not scroll vertically, so dy has no
        // effect.
        lv.scrollCol += dx >= 0 ? (dx + cw - 1) / cw : -((-dx + cw - 1) / cw);
        UpdateScroll(lv);
        Invalidate(lv);
        break;
    }
    default:
        // May run past the ends here; UpdateScroll clamps it before it is used.
        lv.scrollY += dy;
        UpdateScroll(lv);
        Invalidate(lv);
        break;
    }
}

bool EnsureVisible(ListView& lv, int i, bool partialOk)
{
    if (!Valid(lv, i))
        return false;
    RECT c = Client(lv);
    switch (View(lv)) {
    case LVS_REPORT: {
        // With top 5 and a page of 10, rows 5 to 14 show whole. Row 15 counts as partly shown if
        // pixels are left below them; otherwise top becomes 15 - 10 + 1 = 6, which makes it the
        // last whole row.
        int full = std::max(1, FullRows(lv));
        if (i < lv.top)
            SetTop(lv, i);
        else if (i >= lv.top + full) {
            bool partlyShown = i == lv.top + full && HeaderHeight(lv) + full * lv.rowHeight < c.bottom;
            if (!(partialOk && partlyShown))
                SetTop(lv, i - full + 1);
        }
        return true;
    }
    case LVS_LIST: {
        int rows = RowsPerColumn(lv);
        int col = i / rows;
        int full = std::max(1, int(c.right / std::max<LONG>(1, CellSize(lv).cx)));
        if (col < lv.scrollCol)
            lv.scrollCol = col;
        else if (col >= lv.scrollCol + full)
            lv.scrollCol = col - full + 1;
        UpdateScroll(lv);
        Invalidate(lv);
        return true;
    }
    default: {
        RECT b = PartsOf(lv, i).bounds;
        // Scrolls by no more than needed: an item above the window is brought to the top edge, one
        // below it to the bottom edge.
        if (b.top < 0)
            lv.scrollY += b.top;
        else if (b.bottom > c.bottom && !(partialOk && b.top < c.bottom))
            lv.scrollY += b.bottom - c.bottom;
        UpdateScroll(lv);
        Invalidate(lv);
        return true;
    }
    }
}

// --- hit tests ---------------------------------------------------------------------------------------

// The item under a client point, with LVHT_ flags; in the report view also the column.
LVHITTESTINFO HitTest(ListView& lv, POINT p, bool subItems)
{
    LVHITTESTINFO ht;
    ht.pt = p;
    ht.iItem = -1;
    ht.iSubItem = 0;
    RECT c = Client(lv);
    if (!PtInRect(&c, p)) {
        // Left and right combine with above and below, so a point past a corner carries two flags.
        ht.flags = (p.y < c.top ? LVHT_ABOVE : 0) | (p.y >= c.bottom ? LVHT_BELOW : 0) |
                   (p.x < c.left ? LVHT_TOLEFT : 0) | (p.x >= c.right ? LVHT_TORIGHT : 0);
        return ht;
    }
    ht.flags = LVHT_NOWHERE;
    int n = Count(lv);
    // Tries the state image, the icon and then the label. When the point is in none of them `ht`
    // is left untouched, and each caller decides what that means.
    auto classify = [&](const Parts& parts, int i) {
        if (HasStateArea(lv) && PtInRect(&parts.state, p))
            ht.flags = LVHT_ONITEMSTATEICON;
        else if (PtInRect(&parts.icon, p))
            ht.flags = LVHT_ONITEMICON;
        else if (PtInRect(&parts.label, p))
            ht.flags = LVHT_ONITEMLABEL;
        else
            return false;
        ht.iItem = i;
        return true;
    };
    if (Report(lv)) {
        int hh = HeaderHeight(lv);
        if (p.y < hh)
            return ht;
        // Found by division, without walking the rows: with a header of 20, rows of 17 and top at
        // 5, a y of 60 is row 5 + 40 / 17 = 7.
        int i = lv.top + (p.y - hh) / std::max(1, lv.rowHeight);
        if (i >= n)
            return ht;
        const Columns& cols = ColumnsOf(lv);
        int col = -1;
        for (size_t k = 0; k < cols.widths.size(); ++k) {
            RECT r = CellRect(lv, cols, i, int(k));
            if (p.x >= r.left && p.x < r.right)
                col = int(k);
        }
        if (col < 0)
            return ht;
        if (col == 0) {
            Parts parts = PartsOf(lv, i, &cols);
            if (!classify(parts, i)) {
                ht.flags = LVHT_ONITEMLABEL;  // the label's stretch of the first column
                ht.iItem = i;
            }
        } else if (subItems || (lv.ex & LVS_EX_FULLROWSELECT) || OwnerDraw(lv)) {
            // Right of the first column the row is hit only when the caller asks for sub-items, or
            // when full-row selection or owner drawing makes the whole width part of the row.
            // Otherwise the point counts as empty space.
            ht.flags = LVHT_ONITEMLABEL;
            ht.iItem = i;
            if (subItems && (lv.ex & LVS_EX_SUBITEMIMAGES) && lv.images[LVSIL_SMALL]) {
                RECT r = CellRect(lv, cols, i, col);
                if (p.x < r.left + IconSize(lv, LVSIL_SMALL).cx)
                    ht.flags = LVHT_ONITEMICON;
            }
        }
        if (ht.iItem >= 0 && subItems)
            ht.iSubItem = col;
        return ht;
    }
    // The other views: the cell under the point, then its pieces.
    SIZE cell = CellSize(lv);
    int i;
    if (View(lv) == LVS_LIST) {
        int rows = RowsPerColumn(lv);
        // A strip too low for another whole row can remain under the last one, and a point there
        // hits nothing. The icon views treat the strip right of the last cell alike.
        int row = p.y / std::max<LONG>(1, cell.cy);
        if (row >= rows)
            return ht;
        i = (p.x / std::max<LONG>(1, cell.cx) + lv.scrollCol) * rows + row;
    } else {
        int per = PerRow(lv);
        int col = p.x / std::max<LONG>(1, cell.cx);
        if (col >= per)
            return ht;
        i = ((p.y + lv.scrollY) / std::max<LONG>(1, cell.cy)) * per + col;
    }
    if (i < 0 || i >= n)
        return ht;
    Parts parts = PartsOf(lv, i);
    if (View(lv) != LVS_ICON && !OwnerData(lv)) {
        // The label ends with its text.
        int w = TextWidth(lv, Str(lv, lv.items[size_t(i)].text)) + 2 * kLabelPad;
        parts.label.right = std::min<LONG>(parts.label.right, parts.label.left + w);
    }
    classify(parts, i);
    return ht;
}

// --- items ---------------------------------------------------------------------------------------------

int CompareText(std::wstring_view a, std::wstring_view b)
{
    // Compares character by character in lower case; when one text begins with the other, the
    // shorter comes first. "ABC" equals "abc", and "abc" comes before "abcd".
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto x = std::towlower(wint_t(a[i])), y = std::towlower(wint_t(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// LPSTR_TEXTCALLBACKW is a marker and not an address to read, so this test has to come before any
// use of the text.
bool IsCallback(LPCWSTR s)
{
    return s == LPSTR_TEXTCALLBACKW;
}

// Keeps the stored row indexes with their rows. An insertion at 3 turns 3 into 4 and leaves 2. A
// deletion at 3 turns 3 into -1 and 5 into 4. Negative values mean no row, or a press on a check
// box, and pass through. The row being edited is followed by its id instead.
void ShiftIndexes(ListView& lv, int at, int delta)
{
    auto shift = [&](int& v) {
        if (v < 0)
            return;
        if (delta < 0 && v == at)
            v = -1;
        else if (v >= at + (delta < 0 ? 1 : 0))
            v += delta;
    };
    shift(lv.mark);
    shift(lv.hot);
    shift(lv.pressItem);
    shift(lv.pendingEdit);
    shift(lv.tipItem);
}

// Rows at or past `from` moved: what shows them is painted again.
void InvalidateFrom(ListView& lv, int from)
{
    RECT c = Client(lv);
    if (Report(lv)) {
        int y = HeaderHeight(lv) + (from - lv.top) * lv.rowHeight;
        if (y >= c.bottom)
            return;
        RECT r{0, std::max<LONG>(y, 0), c.right, c.bottom};
        InvalidateRect(lv.hwnd, &r, TRUE);
        return;
    }
    Invalidate(lv);
}

LRESULT InsertItem(ListView& lv, const LVITEMW* in)
{
    // Sub-items come with SetItem later, and owner-data rows are not stored, so both are refused.
    // The index returned can differ from the one asked for, because of the clamping and the sorted
    // styles below.
    if (!in || in->iSubItem != 0 || OwnerData(lv))
        return -1;
    Item it;
    it.id = lv.nextId++;
    if (in->mask & LVIF_TEXT) {
        it.callback = IsCallback(in->pszText);
        if (!it.callback && in->pszText)
            it.text = Put(lv, in->pszText);
    }
    if (in->mask & LVIF_IMAGE)
        it.image = in->iImage;
    if (in->mask & LVIF_PARAM)
        it.lParam = in->lParam;
    if (in->mask & LVIF_INDENT)
        it.indent = in->iIndent;
    if (in->mask & LVIF_STATE)
        it.state = in->state & in->stateMask;
    // State image 1 is the empty check box. Without a state image no box would be drawn, so a new
    // row gets this one unless the program gave its own.
    if ((lv.ex & LVS_EX_CHECKBOXES) && !(it.state & LVIS_STATEIMAGEMASK))
        it.state |= INDEXTOSTATEIMAGEMASK(1);
    int n = Count(lv);
    // An index past the end appends the row, so a program may pass a very large number to mean the
    // last place.
    int index = std::clamp(in->iItem, 0, n);
    DWORD style = StyleOf(lv);
    if ((style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) && !it.callback) {
        bool down = style & LVS_SORTDESCENDING;
        // A binary search, which relies on the rows being in order already. It gives the place
        // after rows with an equal text, so equals stay in the order they came. A row whose text
        // is left to the parent has nothing to compare here and goes where it was asked to.
        auto pos = std::upper_bound(lv.items.begin(), lv.items.end(), it, [&lv, down](const Item& a, const Item& b) {
            int r = CompareText(Str(lv, a.text), Str(lv, b.text));
            return down ? r > 0 : r < 0;
        });
        index = int(pos - lv.items.begin());
    }
    // One focused row; one selected row in a single-selection list.
    if (it.state & LVIS_FOCUSED)
        for (Item& o : lv.items)
            o.state &= ~LVIS_FOCUSED;
    if ((it.state & LVIS_SELECTED) && (style & LVS_SINGLESEL))
        for (Item& o : lv.items)
            o.state &= ~LVIS_SELECTED;
    lv.items.insert(lv.items.begin() + index, std::move(it));
    // The count, the stored indexes and the scroll range are put right before LVN_INSERTITEM goes
    // out, so the parent finds the row in place if it looks at the list from its handler.
    ++lv.mutation;
    ShiftIndexes(lv, index, +1);
    WidenForText(lv, lv.items[size_t(index)].text);
    ScrollAfterInsert(lv);
    InvalidateFrom(lv, index);
    NotifyItem(lv, LVN_INSERTITEM, index);
    return index;
}

// Sets the given fields of an item or sub-item (LVM_SETITEM, LVM_SETITEMTEXT).
BOOL SetItem(ListView& lv, const LVITEMW* in)
{
    if (!in || !Valid(lv, in->iItem) || in->iSubItem < 0)
        return FALSE;
    int i = in->iItem;
    if (OwnerData(lv)) {
        // Only the states are the control's to keep.
        if (in->iSubItem != 0 || !(in->mask & LVIF_STATE))
            return FALSE;
        return SetState(lv, i, in->state, in->stateMask) ? TRUE : FALSE;
    }
    if (in->iSubItem > 0) {
        // A list of five columns accepts sub-items 1 to 4.
        if (in->iSubItem >= std::max<int>(1, int(lv.columns.size())))
            return FALSE;
        Sub& su = SubOf(lv, i, in->iSubItem);
        if (in->mask & LVIF_TEXT) {
            su.callback = IsCallback(in->pszText);
            TextRef t = Put(lv, su.callback ? nullptr : in->pszText, su.text);
            // The pool may have been squeezed: the sub-item is looked up again.
            SubsOf(lv, lv.items[size_t(i)])[size_t(in->iSubItem - 1)].text = t;
        }
        Sub& s = SubsOf(lv, lv.items[size_t(i)])[size_t(in->iSubItem - 1)];
        if (in->mask & LVIF_IMAGE)
            s.image = in->iImage;
        InvalidateItem(lv, i);
        return TRUE;
    }
    // The state is kept out of this group because SetState below sends its own pair of
    // notifications for it.
    UINT fields = in->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT);
    if (fields) {
        uint32_t id = lv.items[size_t(i)].id;
        uint64_t before = lv.mutation;
        LPARAM param = lv.items[size_t(i)].lParam;
        // The parent may refuse the change by answering nonzero. `fields` tells it which members
        // are about to change, and until here nothing of the row has been written.
        if (NotifyItem(lv, LVN_ITEMCHANGING, i, 0, 0, 0, fields, {}, param) || !lv.alive)
            return FALSE;
        // The parent may have moved the row while it was asked, so it is looked up again by id
        // before anything is written.
        if (lv.mutation != before && (i = IndexOfId(lv, id, i)) < 0)
            return FALSE;
        Item& it = lv.items[size_t(i)];
        if (in->mask & LVIF_TEXT) {
            it.callback = IsCallback(in->pszText);
            TextRef t = Put(lv, it.callback ? nullptr : in->pszText, it.text);
            lv.items[size_t(i)].text = t;
            lv.listWidthDirty = true;  // the widest may have become narrower
        }
        if (in->mask & LVIF_IMAGE)
            it.image = in->iImage;
        if (in->mask & LVIF_PARAM)
            it.lParam = in->lParam;
        if (in->mask & LVIF_INDENT)
            it.indent = in->iIndent;
        InvalidateItem(lv, i);
        before = lv.mutation;
        NotifyItem(lv, LVN_ITEMCHANGED, i, 0, 0, 0, fields, {}, it.lParam);
        // The fields are set by now, so the answer is TRUE even if the row or the list went away
        // during the notification; just the state change has no row left to go to.
        if (!lv.alive || (lv.mutation != before && (i = IndexOfId(lv, id, i)) < 0))
            return TRUE;
    }
    if (in->mask & LVIF_STATE)
        SetState(lv, i, in->state, in->stateMask);
    return TRUE;
}

BOOL GetItem(ListView& lv, LVITEMW* io)
{
    if (!io || !Valid(lv, io->iItem) || io->iSubItem < 0)
        return FALSE;
    int i = io->iItem;
    bool wantImage = io->mask & LVIF_IMAGE;
    if (io->mask & (LVIF_TEXT | LVIF_IMAGE | LVIF_INDENT)) {
        Shown s = CellOf(lv, i, io->iSubItem, wantImage);
        // CellOf may have asked the parent, which can have removed the row or destroyed the list
        // in the meantime.
        if (!lv.alive || !Valid(lv, i))
            return FALSE;
        if ((io->mask & LVIF_TEXT) && io->pszText && io->cchTextMax > 0) {
            // The text is cut to fit and always ended with a zero: with room for 5 characters,
            // "Monday" comes back as "Mond".
            size_t n = std::min(s.text.size(), size_t(io->cchTextMax - 1));
            std::copy_n(s.text.begin(), n, io->pszText);
            io->pszText[n] = 0;
        }
        if (wantImage)
            io->iImage = s.image;
        if (io->mask & LVIF_INDENT)
            io->iIndent = s.indent;
    }
    if (io->mask & LVIF_PARAM)
        io->lParam = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
    if (io->mask & LVIF_STATE)
        io->state = StateOf(lv, i) & io->stateMask;
    return TRUE;
}

BOOL DeleteItem(ListView& lv, int i)
{
    if (!Valid(lv, i))
        return FALSE;
    if (OwnerData(lv)) {
        NotifyItem(lv, LVN_DELETEITEM, i);
        if (!lv.alive || !Valid(lv, i))
            return FALSE;
        std::set<int> sel;
        // The set is built anew with later rows moved up by one: with rows 2, 5 and 7 selected,
        // deleting 5 leaves 2 and 6.
        for (int k : lv.odSel)
            if (k != i)
                sel.insert(k > i ? k - 1 : k);
        lv.odSel.swap(sel);
        if (lv.odFocus == i)
            lv.odFocus = -1;
        else if (lv.odFocus > i)
            --lv.odFocus;
        --lv.odCount;
    } else {
        uint32_t id = lv.items[size_t(i)].id;
        // The count is noted here because the parent may delete or move rows from its own handler;
        // the row is then found again by id.
        uint64_t before = lv.mutation;
        // Told before it goes: the parent may still read the row (and free what lParam holds).
        NotifyItem(lv, LVN_DELETEITEM, i, 0, 0, 0, 0, {}, lv.items[size_t(i)].lParam);
        if (!lv.alive)
            return FALSE;
        if (lv.mutation != before && (i = IndexOfId(lv, id, i)) < 0)
            return TRUE;  // the parent deleted it already
        // Compared by id, as editIndex is only where the row stood when the editor was opened.
        if (lv.editId == id && lv.edit) {
            DestroyWindow(lv.edit);
            lv.edit = nullptr;
        }
        // Has to come before the erase, as the waste is counted from the row's own references.
        ForgetRow(lv, lv.items[size_t(i)]);
        lv.items.erase(lv.items.begin() + i);
    }
    ++lv.mutation;
    // The deleted row may have had the widest label, and only a new measuring can tell.
    lv.listWidthDirty = true;
    ShiftIndexes(lv, i, -1);
    UpdateScroll(lv);
    InvalidateFrom(lv, i);
    return TRUE;
}

BOOL DeleteAll(ListView& lv)
{
    NMLISTVIEW nm;
    nm.iItem = -1;
    // TRUE: the parent needs no LVN_DELETEITEM for each row.
    bool quiet = Notify(lv, LVN_DELETEALLITEMS, &nm.hdr) != 0;
    if (!lv.alive)
        return FALSE;
    if (lv.edit) {
        DestroyWindow(lv.edit);
        lv.edit = nullptr;
    }
    // What the notifications need of the rows; the arrays keep their room for a refill.
    std::vector<LPARAM> gone(lv.items.size());
    for (size_t k = 0; k < lv.items.size(); ++k)
        gone[k] = lv.items[k].lParam;
    lv.items.clear();
    lv.pool.Clear();
    lv.poolWaste = 0;
    lv.subs.clear();
    lv.subsWaste = 0;
    // Kept for the notifications below, which name each row by its old index after the count has
    // gone to 0.
    int goneCount = lv.odCount;
    lv.odCount = 0;
    lv.odSel.clear();
    lv.odFocus = -1;
    // nextId runs on past this point, so an id remembered from before the clearing does not match
    // a row added after it.
    ++lv.mutation;
    lv.mark = lv.hot = lv.pressItem = lv.pendingEdit = lv.tipItem = -1;
    lv.top = lv.scrollY = lv.scrollCol = 0;
    lv.listWidthDirty = true;
    UpdateScroll(lv);
    Invalidate(lv);
    // The rows left the list first, so whatever the parent does meanwhile it finds it empty.
    if (!quiet) {
        if (OwnerData(lv)) {
            // `alive` is tested on each turn, since any of these calls may lead the parent to
            // destroy the window.
            for (int k = 0; k < goneCount && lv.alive; ++k)
                NotifyItem(lv, LVN_DELETEITEM, k);
        } else {
            for (size_t k = 0; k < gone.size() && lv.alive; ++k)
                NotifyItem(lv, LVN_DELETEITEM, int(k), 0, 0, 0, 0, {}, gone[k]);
        }
    }
    return TRUE;
}

BOOL Sort(ListView& lv, PFNLVCOMPARE cmp, LPARAM data, bool byIndex)
{
    if (!cmp || OwnerData(lv))
        return FALSE;
    // The callback sees the rows where they were until the sort is done, so it may read
    // them by index; a callback that changes the list ends the sort unapplied.
    uint64_t before = lv.mutation;
    size_t n = lv.items.size();
    // Indexes are sorted and not the rows: an order of {2, 0, 1} means that the old row 2 becomes
    // row 0. The lParam values are copied too, so the comparison does not reach into lv.items,
    // which the callback could change.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<LPARAM> params(n);
    for (size_t k = 0; k < n; ++k)
        params[k] = lv.items[k].lParam;
    // Holding the shared state keeps `self` readable even if the callback destroys the window in
    // the middle of the sort.
    auto self = Lists().Find(lv.hwnd);
    bool broken = false;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (broken || !self->alive || self->mutation != before) {
            // Once broken, two rows compare as equal without another call to the parent, and the
            // sort runs out harmlessly. Its result is thrown away below.
            broken = true;
            return false;
        }
        // By index the callback gets the rows' places from before the sort, otherwise their lParam
        // values. Only a negative answer puts `a` first, so rows it calls equal keep their order.
        int r = byIndex ? cmp(LPARAM(a), LPARAM(b), data) : cmp(params[size_t(a)], params[size_t(b)], data);
        return r < 0;
    });
    if (broken || !lv.alive || lv.mutation != before || lv.items.size() != n)
        return FALSE;
    std::vector<Item> sorted;
    sorted.reserve(n);
    for (int k : order)
        sorted.push_back(std::move(lv.items[size_t(k)]));
    lv.items.swap(sorted);
    // Rows have moved, so code that notes this count will look its row up by id. The stored
    // indexes below are dropped rather than translated.
    ++lv.mutation;
    lv.mark = lv.hot = lv.pendingEdit = lv.pressItem = -1;
    Invalidate(lv);
    return TRUE;
}

int FindItem(ListView& lv, int start, const LVFINDINFOW* fi)
{
    if (!fi)
        return -1;
    int n = Count(lv);
    if (OwnerData(lv)) {
        // The control has no texts to search, so the parent does the search. Its answer is used
        // only if it names an existing row.
        NMLVFINDITEMW nm;
        nm.iStart = start + 1;
        nm.lvfi = *fi;
        LRESULT r = Notify(lv, LVN_ODFINDITEMW, &nm.hdr);
        return lv.alive && Valid(lv, int(r)) ? int(r) : -1;
    }
    std::wstring want = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz ? fi->psz : L"";
    // The search begins after `start`, so -1 begins with row 0. With 5 rows, start 3 and
    // LVFI_WRAP, the order is 4, 0, 1, 2, 3, and the start row itself comes last. Without the flag
    // only row 4 is tried.
    int from = std::clamp(start + 1, 0, n);
    int span = (fi->flags & LVFI_WRAP) ? n : n - from;
    for (int k = 0; k < span; ++k) {
        int i = (from + k) % std::max(n, 1);
        const Item& it = lv.items[size_t(i)];
        std::wstring_view text = Str(lv, it.text);
        if (fi->flags & LVFI_PARAM) {
            if (it.lParam == fi->lParam)
                return i;
            continue;
        }
        if (fi->flags & LVFI_PARTIAL) {
            if (text.size() >= want.size() && CompareText(text.substr(0, want.size()), want) == 0)
                return i;
        } else if (fi->flags & LVFI_STRING) {
            if (CompareText(text, want) == 0)
                return i;
        }
    }
    return -1;
}

int NextItem(ListView& lv, int start, UINT flags)
{
    // The LVNI_ state flags have the same values as the LVIS_ bits, so they can be compared with a
    // row's state directly. With none of them given, any row matches.
    UINT want = flags & (LVNI_FOCUSED | LVNI_SELECTED | LVNI_CUT | LVNI_DROPHILITED);
    int n = Count(lv);
    auto match = [&](int i) { return (StateOf(lv, i) & want) == want; };
    if (flags & (LVNI_ABOVE | LVNI_BELOW | LVNI_TOLEFT | LVNI_TORIGHT)) {
        if (!Valid(lv, start))
            return -1;
        // A direction becomes a step in the row index. In the report view sideways has no
        // neighbour and gives 0. In the list view left and right jump over a whole column of rows,
        // and in the icon views above and below jump over a line.
        int step = 1;
        UINT view = View(lv);
        if (view == LVS_REPORT)
            step = (flags & LVNI_ABOVE) ? -1 : (flags & LVNI_BELOW) ? 1 : 0;
        else if (view == LVS_LIST) {
            int rows = RowsPerColumn(lv);
            step = (flags & LVNI_ABOVE) ? -1 : (flags & LVNI_BELOW) ? 1 : (flags & LVNI_TOLEFT) ? -rows : rows;
        } else {
            int per = PerRow(lv);
            step = (flags & LVNI_ABOVE) ? -per : (flags & LVNI_BELOW) ? per : (flags & LVNI_TOLEFT) ? -1 : 1;
        }
        if (step == 0)
            return -1;
        for (int i = start + step; i >= 0 && i < n; i += step)
            if (match(i))
                return i;
        return -1;
    }
    if (OwnerData(lv) && want == LVNI_SELECTED) {
        // Goes straight to the next selected row instead of testing those in between, which counts
        // with very long owner-data lists. A start of -1 gives the first one.
        auto it = lv.odSel.upper_bound(start);
        return it == lv.odSel.end() ? -1 : *it;
    }
    for (int i = std::max(start + 1, 0); i < n; ++i)
        if (match(i))
            return i;
    return -1;
}

// --- columns -------------------------------------------------------------------------------------------

int HeaderFormat(int lvfmt)
{
    // The justify bits have the same values in list and header formats, so they are copied over as
    // they are.
    int f = HDF_STRING | (lvfmt & LVCFMT_JUSTIFYMASK);
    if (lvfmt & LVCFMT_IMAGE)
        f |= HDF_IMAGE;
    if (lvfmt & LVCFMT_BITMAP_ON_RIGHT)
        f |= HDF_BITMAP_ON_RIGHT;
    return f;
}

LRESULT InsertColumn(ListView& lv, int index, const LVCOLUMNW* in)
{
    if (!in || !lv.header)
        return -1;
    index = std::clamp(index, 0, int(lv.columns.size()));
    Column col;
    if (in->mask & LVCF_FMT)
        col.fmt = in->fmt;
    if (index == 0)
        col.fmt = (col.fmt & ~LVCFMT_JUSTIFYMASK) | LVCFMT_LEFT;  // the first column's text is always to the left
    // Unless the program names another, a column shows the sub-item with its own index.
    col.subItem = (in->mask & LVCF_SUBITEM) ? in->iSubItem : index;
    if (in->mask & LVCF_IMAGE)
        col.image = in->iImage;
    HDITEMW hi;
    hi.mask = HDI_FORMAT | HDI_WIDTH | HDI_TEXT;
    hi.fmt = HeaderFormat(col.fmt);
    hi.cxy = (in->mask & LVCF_WIDTH) ? std::max(0, in->cx) : 0;
    hi.pszText = (in->mask & LVCF_TEXT) && in->pszText && in->pszText != LPSTR_TEXTCALLBACKW ? in->pszText
                                                                                              : const_cast<LPWSTR>(L"");
    if (in->mask & LVCF_IMAGE) {
        hi.mask |= HDI_IMAGE;
        hi.iImage = in->iImage;
    }
    if (in->mask & LVCF_ORDER) {
        hi.mask |= HDI_ORDER;
        hi.iOrder = in->iOrder;
    }
    // Entered before the header is told, so whatever code that message sets off finds no header
    // column without its entry here. It is taken out again if the header refuses.
    lv.columns.insert(lv.columns.begin() + index, col);
    LRESULT r = SendMessageW(lv.header, HDM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&hi));
    if (!lv.alive)
        return -1;
    if (r < 0) {
        lv.columns.erase(lv.columns.begin() + index);
        return -1;
    }
    Relayout(lv);
    return index;
}

BOOL GetColumn(ListView& lv, int index, LVCOLUMNW* io)
{
    if (!io || index < 0 || index >= int(lv.columns.size()))
        return FALSE;
    const Column& c = lv.columns[size_t(index)];
    HDITEMW hi;
    // Width, order and text are read from the header, which is their only keeper. Format, sub-item
    // and image come from lv.columns. The text goes straight into the caller's buffer.
    hi.mask = HDI_WIDTH | HDI_ORDER | ((io->mask & LVCF_TEXT) ? HDI_TEXT : 0);
    hi.pszText = io->pszText;
    hi.cchTextMax = io->cchTextMax;
    SendMessageW(lv.header, HDM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&hi));
    if (io->mask & LVCF_FMT)
        io->fmt = c.fmt;
    if (io->mask & LVCF_WIDTH)
        io->cx = hi.cxy;
    if (io->mask & LVCF_SUBITEM)
        io->iSubItem = c.subItem;
    if (io->mask & LVCF_IMAGE)
        io->iImage = c.image;
    if (io->mask & LVCF_ORDER)
        io->iOrder = hi.iOrder;
    return TRUE;
}

BOOL SetColumn(ListView& lv, int index, const LVCOLUMNW* in)
{
    if (!in || index < 0 || index >= int(lv.columns.size()))
        return FALSE;
    Column& c = lv.columns[size_t(index)];
    HDITEMW hi;
    if (in->mask & LVCF_FMT) {
        // Clearing the justify bits leaves LVCFMT_LEFT, which is 0, so the first column stays
        // aligned to the left whatever is asked.
        c.fmt = index == 0 ? (in->fmt & ~LVCFMT_JUSTIFYMASK) : in->fmt;
        hi.mask |= HDI_FORMAT;
        hi.fmt = HeaderFormat(c.fmt);
    }
    if (in->mask & LVCF_SUBITEM)
        c.subItem = in->iSubItem;
    if (in->mask & LVCF_IMAGE) {
        c.image = in->iImage;
        hi.mask |= HDI_IMAGE;
        hi.iImage = in->iImage;
    }
    if (in->mask & LVCF_WIDTH) {
        hi.mask |= HDI_WIDTH;
        hi.cxy = std::max(0, in->cx);
    }
    if ((in->mask & LVCF_TEXT) && in->pszText) {
        hi.mask |= HDI_TEXT;
        hi.pszText = in->pszText;
    }
    if (in->mask & LVCF_ORDER) {
        hi.mask |= HDI_ORDER;
        hi.iOrder = in->iOrder;
    }
    if (hi.mask)
        SendMessageW(lv.header, HDM_SETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&hi));
    if (lv.alive)
        Relayout(lv);
    return TRUE;
}

// The widest text of a column (LVSCW_AUTOSIZE): the one walk over every row, on request.
int AutoWidth(ListView& lv, int col, bool useHeader)
{
    int widest = 0;
    int sub = lv.columns[size_t(col)].subItem;
    HDC hdc = GetDC(lv.hwnd);
    HGDIOBJ old = hdc ? SelectObject(hdc, ControlFont(lv.hwnd)) : nullptr;
    auto width = [&](std::wstring_view s) {
        SIZE sz{0, 0};
        if (hdc)
            GetTextExtentPoint32W(hdc, s.data(), int(s.size()), &sz);
        return int(sz.cx);
    };
    if (!OwnerData(lv))
        for (const Item& it : lv.items) {
            if (sub == 0)
                widest = std::max(widest, width(Str(lv, it.text)));
            else if (sub - 1 < int(it.subs.count))
                widest = std::max(widest, width(Str(lv, SubsOf(lv, it)[size_t(sub - 1)].text)));
        }
    // Adds what stands around the text. For the first column with 16-pixel icons and no state
    // images this is 4 + 16 + 0 + 4 = 24, for the others 12. Texts left to the parent are stored
    // empty and add no width of their own.
    widest += col == 0 ? 2 * kLabelPad + IconSize(lv, LVSIL_SMALL).cx + StateSize(lv).cx + 4 : 2 * kSubItemPad;
    if (useHeader) {
        wchar_t buf[kTextMax] = {};
        HDITEMW hi;
        hi.mask = HDI_TEXT;
        hi.pszText = buf;
        hi.cchTextMax = kTextMax;
        SendMessageW(lv.header, HDM_GETITEMW, WPARAM(col), reinterpret_cast<LPARAM>(&hi));
        widest = std::max(widest, width(buf) + 12);
    }
    if (hdc) {
        SelectObject(hdc, old);
        ReleaseDC(lv.hwnd, hdc);
    }
    return widest;
}

BOOL SetColumnWidth(ListView& lv, int col, int cx)
{
    if (View(lv) == LVS_LIST) {
        if (col != 0)
            return FALSE;
        // The list view has a single width for its columns. A value of 0 or less, which includes
        // the autosize codes, ends up as 0 and makes CellSize go back to the measured width.
        lv.listColumnWidth = std::max(0, cx);
        Relayout(lv);
        return TRUE;
    }
    if (col < 0 || col >= int(lv.columns.size()))
        return FALSE;
    if (cx == LVSCW_AUTOSIZE || cx == LVSCW_AUTOSIZE_USEHEADER) {
        int w = AutoWidth(lv, col, cx == LVSCW_AUTOSIZE_USEHEADER);
        if (cx == LVSCW_AUTOSIZE_USEHEADER && col == int(lv.columns.size()) - 1) {
            // The last column takes what is left of the client width.
            Columns c = ColumnsOf(lv);
            // With a client width of 400 and 250 taken by the other columns, the last column
            // becomes at least 150 wide, and wider if its text needs it.
            int rest = int(Client(lv).right) - (c.total - c.widths[size_t(col)]);
            w = std::max(w, rest);
        }
        cx = w;
    }
    HDITEMW hi;
    hi.mask = HDI_WIDTH;
    hi.cxy = std::max(0, cx);
    SendMessageW(lv.header, HDM_SETITEMW, WPARAM(col), reinterpret_cast<LPARAM>(&hi));
    if (lv.alive)
        Relayout(lv);
    return TRUE;
}

BOOL DeleteColumn(ListView& lv, int col)
{
    if (col < 0 || col >= int(lv.columns.size()))
        return FALSE;
    // Read before the erase below, since the rows' cells are cleared by this number and not by the
    // column's index.
    int sub = lv.columns[size_t(col)].subItem;
    lv.columns.erase(lv.columns.begin() + col);
    SendMessageW(lv.header, HDM_DELETEITEM, WPARAM(col), 0);
    if (!lv.alive)
        return TRUE;
    // The sub-item that column showed goes with it.
    if (sub > 0)
        for (Item& it : lv.items)
            if (sub - 1 < int(it.subs.count)) {
                std::span<Sub> run = SubsOf(lv, it);
                lv.poolWaste += run[size_t(sub - 1)].text.len;
                // Later sub-items move down one slot: {a, b, c} without sub-item 2 becomes {a, c}.
                // The slot freed at the end stays in the run's room, and SubOf clears it before it
                // is used again.
                std::copy(run.begin() + sub, run.end(), run.begin() + (sub - 1));
                --it.subs.count;
            }
    // The sub-items after the deleted one now have a number one lower, so columns showing them
    // must follow: deleting the one that shows 1 turns 2 and 3 into 1 and 2. When the column
    // showed the row's own label, sub-item 0, nothing is renumbered.
    for (Column& c : lv.columns)
        if (c.subItem > sub && sub > 0)
            --c.subItem;
    Relayout(lv);
    return TRUE;
}

// --- painting ----------------------------------------------------------------------------------------

void DrawCheckBox(HDC hdc, const RECT& area, bool checked)
{
    int size = 13;
    int x = area.left + (area.right - area.left - size) / 2;
    int y = area.top + (area.bottom - area.top - size) / 2;
    RECT box{x, y, x + size, y + size};
    Fill(hdc, box, GetSysColor(COLOR_WINDOW));
    Edge(hdc, box, true);
    if (checked) {
        COLORREF c = GetSysColor(COLOR_WINDOWTEXT);
        // The tick is drawn three times, each a pixel lower, to make the stroke 3 pixels thick.
        // The first pass covers (3,5) and (4,6), then (5,6), (6,5), (7,4) and (8,3), counted from
        // the box's corner.
        for (int k = 0; k < 3; ++k) {
            // A tick: down two steps, then up four.
            for (int s = 0; s < 2; ++s)
                Fill(hdc, RECT{x + 3 + s, y + 5 + s + k, x + 4 + s, y + 6 + s + k}, c);
            for (int s = 0; s < 4; ++s)
                Fill(hdc, RECT{x + 5 + s, y + 6 - s + k, x + 6 + s, y + 7 - s + k}, c);
        }
    }
}

// What a row or cell is about to be drawn with. TakeLook writes the parent's choices into it.
// PaintReport copies it for each cell, so a choice made for one cell does not carry over to the
// next.
struct RowLook {
    COLORREF text, textBk;  // textBk CLR_NONE: the list's background shows
    bool highlight;          // drawn in the selection colours
    HFONT font;
};

void DrawText(HDC hdc, const std::wstring& s, RECT r, UINT align)
{
    // DT_NOPREFIX keeps an ampersand in a text as it is, where DrawTextW would otherwise underline
    // the character after it.
    DrawTextW(hdc, s.c_str(), int(s.size()), &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
}

UINT Align(int fmt)
{
    switch (fmt & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return DT_RIGHT;
    case LVCFMT_CENTER: return DT_CENTER;
    default: return DT_LEFT;
    }
}

// The first column's pieces: check box or state image, icon, label. Returns false when the
// parent changed the list while asked for what the row shows.
bool DrawFirstCell(ListView& lv, HDC hdc, int i, const Parts& parts, const RowLook& look, bool fullRow)
{
    UINT state = StateOf(lv, i);
    Shown s = CellOf(lv, i, 0, true);
    if (!lv.alive || !Valid(lv, i))
        return false;
    // An owner-data row has no state image of its own; if the callback mask covers those bits, the
    // parent is asked for them. That is one more chance for it to change the list, hence the
    // second check below.
    if (OwnerData(lv) && (lv.callbackMask & LVIS_STATEIMAGEMASK))
        state |= AskParent(lv, i, 0, LVIF_STATE, nullptr).state;
    if (!lv.alive || !Valid(lv, i))
        return false;
    // The state image number sits in bits 12 to 15, counted from 1, and 0 means none.
    // INDEXTOSTATEIMAGEMASK(2) is 0x2000 and gives 2: image 1 of the state list, or a checked box.
    int stateImage = int((state & LVIS_STATEIMAGEMASK) >> 12);
    if (lv.images[LVSIL_STATE] && stateImage > 0)
        ImageList_Draw(lv.images[LVSIL_STATE], stateImage - 1, hdc, parts.state.left,
                       parts.state.top + (parts.state.bottom - parts.state.top - StateSize(lv).cy) / 2, ILD_TRANSPARENT);
    else if ((lv.ex & LVS_EX_CHECKBOXES) && stateImage > 0)
        DrawCheckBox(hdc, parts.state, stateImage == 2);
    int image = s.image;
    HIMAGELIST il = View(lv) == LVS_ICON ? lv.images[LVSIL_NORMAL] : lv.images[LVSIL_SMALL];
    if (il && image >= 0) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(il, &cx, &cy);
        // The overlay number occupies the same bits in the item state as in the ImageList_Draw
        // style, so it is passed on without shifting. A row that is only a drop target keeps its
        // plain icon.
        UINT fs = ILD_TRANSPARENT | ((look.highlight && (state & LVIS_SELECTED)) ? ILD_SELECTED : 0) |
                  (state & LVIS_OVERLAYMASK);
        ImageList_Draw(il, image, hdc, parts.icon.left, parts.icon.top + (parts.icon.bottom - parts.icon.top - cy) / 2,
                       fs);
    }
    RECT label = parts.label;
    if (View(lv) == LVS_ICON) {
        if (look.highlight)
            Fill(hdc, label, GetSysColor(COLOR_HIGHLIGHT));
        else if (look.textBk != CLR_NONE)
            Fill(hdc, label, look.textBk);
        SetTextColor(hdc, look.text);
        RECT tr = label;
        DrawTextW(hdc, s.text.c_str(), int(s.text.size()), &tr,
                  DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS | DT_EDITCONTROL);
        return true;
    }
    // With `fullRow` set the caller has already dealt with what lies behind the label, and only
    // the text is drawn. Otherwise the background goes behind the text's own width, which is
    // measured only when there is a colour to fill with.
    if (!fullRow) {
        // Only the label's own stretch shows the selection.
        int w = 0;
        if (look.highlight || look.textBk != CLR_NONE) {
            SIZE sz{0, 0};
            GetTextExtentPoint32W(hdc, s.text.c_str(), int(s.text.size()), &sz);
            w = sz.cx + 2 * kLabelPad;
        }
        RECT bg{label.left, label.top, std::min<LONG>(label.right, label.left + w), label.bottom};
        if (look.highlight)
            Fill(hdc, bg, GetSysColor(COLOR_HIGHLIGHT));
        else if (look.textBk != CLR_NONE)
            Fill(hdc, bg, look.textBk);
    }
    SetTextColor(hdc, look.text);
    RECT tr{label.left + kLabelPad, label.top, label.right - kLabelPad, label.bottom};
    DrawText(hdc, s.text, tr, DT_LEFT);
    return true;
}

bool DrawSubCell(ListView& lv, HDC hdc, int i, int col, RECT cell, const RowLook& look)
{
    const Column& c = lv.columns[size_t(col)];
    bool images = (lv.ex & LVS_EX_SUBITEMIMAGES) && lv.images[LVSIL_SMALL];
    Shown s = CellOf(lv, i, c.subItem, images);
    if (!lv.alive || !Valid(lv, i))
        return false;
    SetTextColor(hdc, look.text);
    RECT tr{cell.left + kSubItemPad, cell.top, cell.right - kSubItemPad, cell.bottom};
    // With an image the text starts 2 pixels after it and not at the usual pad: a 16-pixel icon
    // puts the text 20 pixels into the cell.
    if (images && s.image >= 0) {
        SIZE ic = IconSize(lv, LVSIL_SMALL);
        ImageList_Draw(lv.images[LVSIL_SMALL], s.image, hdc, cell.left + 2, cell.top + (cell.bottom - cell.top - ic.cy) / 2,
                       ILD_TRANSPARENT);
        tr.left = cell.left + 2 + ic.cx + 2;
    }
    DrawText(hdc, s.text, tr, Align(c.fmt));
    return true;
}

// One such struct serves a row's prepaint, its cells and its postpaint, so a field that a stage
// does not set keeps what the stage before, or the parent, left in it.
struct CustomDraw {
    NMLVCUSTOMDRAW cd;
    LRESULT Send(ListView& lv, DWORD stage)
    {
        cd.nmcd.dwDrawStage = stage;
        return Notify(lv, NM_CUSTOMDRAW, &cd.nmcd.hdr);
    }
};

// The colours a row or cell offers the parent; returns the background offered, so that
// a background the parent leaves alone keeps the list's own (it may be CLR_NONE).
COLORREF OfferLook(CustomDraw& cd, const ListView& lv, const RowLook& look)
{
    cd.cd.clrText = look.text;
    cd.cd.clrTextBk = look.textBk == CLR_NONE ? Resolve(lv.bk, GetSysColor(COLOR_WINDOW)) : look.textBk;
    return cd.cd.clrTextBk;
}

// What the parent chose, when it answered CDRF_NEWFONT.
void TakeLook(const CustomDraw& cd, HDC hdc, COLORREF offeredBk, RowLook& look)
{
    look.text = cd.cd.clrText;
    // A background equal to the one offered counts as untouched, and the look keeps what it had,
    // so no fill is added in the list's own colour.
    if (cd.cd.clrTextBk != offeredBk)
        look.textBk = Resolve(cd.cd.clrTextBk, CLR_NONE);
    // The parent hands over a font by selecting it into the device context, so that is where it is
    // read back from.
    look.font = static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
}

void PaintReport(ListView& lv, HDC hdc, const RECT& update, LRESULT pre)
{
    HWND hwnd = lv.hwnd;
    RECT c = Client(lv);
    // A copy, because the parent runs during the loop and may change the columns; a reference to
    // the cache could then change under the paint.
    Columns cols = ColumnsOf(lv);
    int hh = HeaderHeight(lv);
    int rh = std::max(1, lv.rowHeight);
    // Only rows that meet the update area are drawn. With a header of 20, rows of 17 and top at 5,
    // an update from 54 to 88 gives first 5 + 34 / 17 = 7 and last 5 + 84 / 17 = 9, so rows 7 and
    // 8.
    int first = lv.top + std::max(0, int(update.top) - hh) / rh;
    int last = lv.top + std::max(0, int(update.bottom) - hh + rh - 1) / rh;  // one past
    last = std::min(last, Count(lv));
    bool fullRow = (lv.ex & LVS_EX_FULLROWSELECT) != 0;
    // Without focus the selection is shown only if the program asked for LVS_SHOWSELALWAYS, and
    // then in the grey colours chosen below.
    bool showSel = lv.focused || (StyleOf(lv) & LVS_SHOWSELALWAYS);
    bool enabled = IsWindowEnabled(hwnd);
    COLORREF textDefault = enabled ? Resolve(lv.text, GetSysColor(COLOR_WINDOWTEXT)) : GetSysColor(COLOR_GRAYTEXT);
    COLORREF bkDefault = lv.textBk == CLR_NONE || lv.textBk == CLR_DEFAULT ? CLR_NONE : lv.textBk;
    UINT ctlId = UINT(GetWindowLongPtrW(hwnd, GWLP_ID));
    HWND parent = GetParent(hwnd);
    if (OwnerData(lv) && first < last) {
        // Tells the parent which rows are about to be asked for, both ends included, so it can
        // fetch them together. It may change the count while it does so, hence the new limit
        // below.
        NMLVCACHEHINT hint;
        hint.iFrom = first;
        hint.iTo = last - 1;
        Notify(lv, LVN_ODCACHEHINT, &hint.hdr);
        if (!lv.alive)
            return;
        last = std::min(last, Count(lv));
    }
    HFONT listFont = ControlFont(hwnd);
    for (int i = first; i < last && i < Count(lv); ++i) {
        Parts parts = PartsOf(lv, i, &cols);
        RECT row = parts.bounds;
        UINT state = StateOf(lv, i);
        bool selected = (state & LVIS_SELECTED) || (state & LVIS_DROPHILITED);
        bool isFocus = lv.focused && (state & LVIS_FOCUSED);
        LPARAM param = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
        if (OwnerDraw(lv)) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_LISTVIEW;
            dis.CtlID = ctlId;
            dis.itemID = UINT(i);
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (selected && showSel ? ODS_SELECTED : 0) | (isFocus ? ODS_FOCUS : 0) |
                            (enabled ? 0 : ODS_DISABLED);
            dis.hwndItem = hwnd;
            dis.hDC = hdc;
            dis.rcItem = row;
            dis.rcItem.right = std::max<LONG>(row.right, c.right);
            dis.itemData = ULONG_PTR(param);
            // Saving and restoring the device context keeps whatever the parent selects or sets
            // for one row from reaching the next.
            int saved = SaveDC(hdc);
            if (parent)
                SendMessageW(parent, WM_DRAWITEM, ctlId, reinterpret_cast<LPARAM>(&dis));
            if (!lv.alive)
                return;
            RestoreDC(hdc, saved);
            continue;
        }
        RowLook look{textDefault, bkDefault, selected && showSel, listFont};
        int saved = SaveDC(hdc);
        LRESULT itemAnswer = CDRF_DODEFAULT;
        CustomDraw cd;
        // The parent hears of single rows only if it asked for that in its answer to
        // CDDS_PREPAINT; likewise it hears of cells only if its answer for the row asks for them.
        if (pre & CDRF_NOTIFYITEMDRAW) {
            cd.cd.nmcd.hdc = hdc;
            cd.cd.nmcd.rc = row;
            cd.cd.nmcd.dwItemSpec = DWORD_PTR(i);
            cd.cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (isFocus ? CDIS_FOCUS : 0) |
                                    (enabled ? 0 : CDIS_DISABLED) | (i == lv.hot ? CDIS_HOT : 0);
            cd.cd.nmcd.lItemlParam = param;
            COLORREF offeredBk = OfferLook(cd, lv, look);
            itemAnswer = cd.Send(lv, CDDS_ITEMPREPAINT);
            if (!lv.alive)
                return;
            // The row vanished during the notification. The device context is restored before
            // leaving, so that the save above stays paired.
            if (i >= Count(lv)) {
                RestoreDC(hdc, saved);
                break;
            }
            if (itemAnswer & CDRF_NEWFONT)
                TakeLook(cd, hdc, offeredBk, look);
        }
        // Without CDRF_NEWFONT whatever the parent selected does not stay.
        SelectObject(hdc, look.font);
        if (!(itemAnswer & CDRF_SKIPDEFAULT)) {
            if (look.highlight) {
                // The selection colours win over a text colour the parent gave for the row. A list
                // without focus uses the button colours instead.
                look.text = lv.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
                if (fullRow) {
                    RECT hr = row;
                    Fill(hdc, hr, lv.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DFACE));
                }
            } else if (fullRow && look.textBk != CLR_NONE) {
                Fill(hdc, row, look.textBk);
            }
            SetBkMode(hdc, TRANSPARENT);
            bool perCell = (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) != 0;
            for (int col : cols.order) {
                if (col >= int(lv.columns.size()))
                    continue;
                RECT cell = CellRect(lv, cols, i, col);
                // Cells scrolled out of sight or without width are skipped before the parent is
                // asked for their text.
                if (cell.right <= 0 || cell.left >= c.right || cell.right <= cell.left)
                    continue;
                RowLook cellLook = look;
                int cellSaved = 0;
                LRESULT subAnswer = CDRF_DODEFAULT;
                if (perCell) {
                    cellSaved = SaveDC(hdc);
                    cd.cd.nmcd.rc = cell;
                    cd.cd.iSubItem = lv.columns[size_t(col)].subItem;
                    // The cell is offered the row's look, so a parent that colours a single cell
                    // starts afresh from the row each time.
                    COLORREF offeredBk = OfferLook(cd, lv, look);
                    subAnswer = cd.Send(lv, CDDS_ITEMPREPAINT | CDDS_SUBITEM);
                    if (!lv.alive)
                        return;
                    if (i >= Count(lv) || col >= int(lv.columns.size())) {
                        RestoreDC(hdc, cellSaved);
                        break;
                    }
                    if (subAnswer & CDRF_NEWFONT)
                        TakeLook(cd, hdc, offeredBk, cellLook);
                    SelectObject(hdc, cellLook.font);
                }
                if (!(subAnswer & CDRF_SKIPDEFAULT)) {
                    // For the first column without full-row selection or per-cell drawing, the
                    // fill is left to DrawFirstCell, which covers only the stretch of the text.
                    if (!cellLook.highlight && cellLook.textBk != CLR_NONE && (perCell || col != 0 || fullRow))
                        Fill(hdc, cell, cellLook.textBk);
                    bool ok;
                    if (col == 0) {
                        Parts p = parts;
                        p.label.right = cell.right;
                        RowLook firstLook = cellLook;
                        if (!fullRow && firstLook.highlight)
                            firstLook.textBk = CLR_NONE;
                        ok = DrawFirstCell(lv, hdc, i, p, firstLook, fullRow || (perCell && !cellLook.highlight));
                    } else {
                        RowLook subLook = cellLook;
                        if (!fullRow && subLook.highlight)
                            subLook.text = textDefault;  // only the first column shows the selection
                        ok = DrawSubCell(lv, hdc, i, col, cell, subLook);
                    }
                    if (!lv.alive)
                        return;
                    // The parent changed the list while it was asked for the text. The rest of the
                    // row's cells are given up, and the saved cell context is restored first.
                    if (!ok) {
                        if (perCell)
                            RestoreDC(hdc, cellSaved);
                        break;
                    }
                }
                if (perCell) {
                    if (subAnswer & CDRF_NOTIFYPOSTPAINT) {
                        cd.Send(lv, CDDS_ITEMPOSTPAINT | CDDS_SUBITEM);
                        if (!lv.alive)
                            return;
                    }
                    RestoreDC(hdc, cellSaved);
                }
            }
            if (isFocus && i < Count(lv)) {
                RECT fr = fullRow ? row : parts.label;
                // Without full-row selection the focus rectangle fits the label's text, so the
                // text is asked for again and measured in the font now selected.
                if (!fullRow) {
                    Shown s = CellOf(lv, i, 0, false);
                    if (!lv.alive)
                        return;
                    SIZE sz{0, 0};
                    GetTextExtentPoint32W(hdc, s.text.c_str(), int(s.text.size()), &sz);
                    fr.right = std::min<LONG>(fr.right, fr.left + sz.cx + 2 * kLabelPad);
                }
                SetTextColor(hdc, look.highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textDefault);
                FocusRect(hdc, fr);
            }
        }
        if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
            cd.cd.nmcd.rc = row;
            cd.cd.iSubItem = 0;
            cd.Send(lv, CDDS_ITEMPOSTPAINT);
            if (!lv.alive)
                return;
        }
        RestoreDC(hdc, saved);
    }
    if (lv.ex & LVS_EX_GRIDLINES) {
        // A line stands on the last pixel of each column and of each row. The horizontal ones go
        // on below the last row to the bottom of the client: with a header of 20 and rows of 17
        // they fall at 36, 53 and so on.
        COLORREF g = GetSysColor(COLOR_3DFACE);
        for (int col : cols.order) {
            if (col >= int(cols.widths.size()))
                continue;
            int x = cols.left[size_t(col)] + cols.widths[size_t(col)] - 1 - lv.scrollX;
            if (x >= 0 && x < c.right)
                Fill(hdc, RECT{x, hh, x + 1, c.bottom}, g);
        }
        for (int y = hh + rh - 1; y < c.bottom; y += rh)
            Fill(hdc, RECT{0, y, std::min<LONG>(c.right, cols.total - lv.scrollX), y + 1}, g);
    }
}

void PaintOthers(ListView& lv, HDC hdc, const RECT& update, LRESULT pre)
{
    HWND hwnd = lv.hwnd;
    int n = Count(lv);
    // Only the cells that meet the update area.
    SIZE cell = CellSize(lv);
    // Whole columns or lines are taken as soon as the update area touches them. In the list view
    // with 10 rows to a column, columns 124 wide and one scrolled away, an update from 0 to 300
    // gives rows 10 to 39, cut to the count below.
    int first = 0, last = 0;
    if (View(lv) == LVS_LIST) {
        int rows = RowsPerColumn(lv);
        first = (lv.scrollCol + update.left / std::max<LONG>(1, cell.cx)) * rows;
        last = (lv.scrollCol + (update.right + cell.cx - 1) / std::max<LONG>(1, cell.cx)) * rows;
    } else {
        int per = PerRow(lv);
        first = ((update.top + lv.scrollY) / std::max<LONG>(1, cell.cy)) * per;
        last = ((update.bottom + lv.scrollY + cell.cy - 1) / std::max<LONG>(1, cell.cy)) * per;
    }
    first = std::max(first, 0);
    last = std::min(last, n);
    if (OwnerData(lv) && first < last) {
        NMLVCACHEHINT hint;
        hint.iFrom = first;
        hint.iTo = last - 1;
        Notify(lv, LVN_ODCACHEHINT, &hint.hdr);
        if (!lv.alive)
            return;
    }
    bool showSel = lv.focused || (StyleOf(lv) & LVS_SHOWSELALWAYS);
    COLORREF textDefault = IsWindowEnabled(hwnd) ? Resolve(lv.text, GetSysColor(COLOR_WINDOWTEXT)) : GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(hdc, TRANSPARENT);
    for (int i = first; i < last && i < Count(lv); ++i) {
        Parts parts = PartsOf(lv, i);
        UINT state = StateOf(lv, i);
        bool selected = state & (LVIS_SELECTED | LVIS_DROPHILITED);
        bool isFocus = lv.focused && (state & LVIS_FOCUSED);
        RowLook look{textDefault, lv.textBk == CLR_DEFAULT ? CLR_NONE : lv.textBk, selected && showSel,
                     ControlFont(hwnd)};
        int saved = SaveDC(hdc);
        LRESULT itemAnswer = CDRF_DODEFAULT;
        CustomDraw cd;
        if (pre & CDRF_NOTIFYITEMDRAW) {
            cd.cd.nmcd.hdc = hdc;
            cd.cd.nmcd.rc = parts.bounds;
            cd.cd.nmcd.dwItemSpec = DWORD_PTR(i);
            cd.cd.nmcd.uItemState = (selected ? CDIS_SELECTED : 0) | (isFocus ? CDIS_FOCUS : 0);
            cd.cd.nmcd.lItemlParam = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
            cd.cd.clrText = look.text;
            cd.cd.clrTextBk = Resolve(lv.bk, GetSysColor(COLOR_WINDOW));
            COLORREF offeredBk = cd.cd.clrTextBk;
            itemAnswer = cd.Send(lv, CDDS_ITEMPREPAINT);
            if (!lv.alive)
                return;
            if (i >= Count(lv)) {
                RestoreDC(hdc, saved);
                break;
            }
            if (itemAnswer & CDRF_NEWFONT) {
                look.text = cd.cd.clrText;
                if (cd.cd.clrTextBk != offeredBk)
                    look.textBk = cd.cd.clrTextBk;
                look.font = static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
            }
        }
        SelectObject(hdc, look.font);
        if (!(itemAnswer & CDRF_SKIPDEFAULT)) {
            if (look.highlight) {
                look.text = lv.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_BTNTEXT);
                // The highlight is filled here to the width of the text, because DrawFirstCell is
                // told below that the background is done. In the icon view it fills the label
                // itself.
                if (View(lv) != LVS_ICON) {
                    Shown s = CellOf(lv, i, 0, false);
                    if (!lv.alive)
                        return;
                    int w = TextWidth(lv, s.text) + 2 * kLabelPad;
                    Fill(hdc, RECT{parts.label.left, parts.label.top, std::min<LONG>(parts.label.right, parts.label.left + w),
                                   parts.label.bottom},
                         lv.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DFACE));
                }
            }
            // False means the parent changed the list while the row was drawn, so the rows worked
            // out above no longer hold and the loop ends.
            if (!DrawFirstCell(lv, hdc, i, parts, look, true))
                break;
            if (isFocus) {
                SetTextColor(hdc, textDefault);
                FocusRect(hdc, parts.label);
            }
        }
        if (itemAnswer & CDRF_NOTIFYPOSTPAINT) {
            cd.Send(lv, CDDS_ITEMPOSTPAINT);
            if (!lv.alive)
                return;
        }
        RestoreDC(hdc, saved);
    }
}

void Paint(const std::shared_ptr<ListView>& self)
{
    // The caller's shared pointer keeps this state readable to the end, even when a custom-draw
    // handler destroys the window; `alive` then says so.
    ListView& lv = *self;
    HWND hwnd = lv.hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc)
        return;
    RECT c = Client(lv);
    HGDIOBJ oldFont = SelectObject(hdc, ControlFont(hwnd));
    COLORREF bk = Resolve(lv.bk, GetSysColor(COLOR_WINDOW));
    // With CLR_NONE nothing is filled, and what lies under the list shows through. WM_ERASEBKGND
    // paints nothing either, so this is the one place where the background is drawn.
    if (lv.bk != CLR_NONE)
        Fill(hdc, ps.rcPaint, IsWindowEnabled(hwnd) ? bk : GetSysColor(COLOR_3DFACE));
    NMLVCUSTOMDRAW pre;
    pre.nmcd.dwDrawStage = CDDS_PREPAINT;
    pre.nmcd.hdc = hdc;
    pre.nmcd.rc = c;
    pre.clrText = Resolve(lv.text, GetSysColor(COLOR_WINDOWTEXT));
    pre.clrTextBk = bk;
    LRESULT answer = Notify(lv, NM_CUSTOMDRAW, &pre.nmcd.hdr);
    if (!lv.alive || !IsWindow(hwnd))
        return;
    // CDRF_SKIPDEFAULT leaves out the rows only; a parent that asked for the postpaint stage still
    // gets it.
    if (!(answer & CDRF_SKIPDEFAULT)) {
        // The parent had the device context in its hands just before and may have left a font of
        // its own in it.
        SelectObject(hdc, ControlFont(hwnd));
        if (Report(lv))
            PaintReport(lv, hdc, ps.rcPaint, answer);
        else
            PaintOthers(lv, hdc, ps.rcPaint, answer);
        if (!lv.alive || !IsWindow(hwnd))
            return;
    }
    if (answer & CDRF_NOTIFYPOSTPAINT) {
        NMLVCUSTOMDRAW post;
        post.nmcd.dwDrawStage = CDDS_POSTPAINT;
        post.nmcd.hdc = hdc;
        post.nmcd.rc = c;
        Notify(lv, NM_CUSTOMDRAW, &post.nmcd.hdr);
        if (!lv.alive || !IsWindow(hwnd))
            return;
    }
    // The font goes back before EndPaint releases the device context.
    SelectObject(hdc, oldFont);
    EndPaint(hwnd, &ps);
}

// --- label editing ---------------------------------------------------------------------------------------

void EndEdit(const std::shared_ptr<ListView>& self, bool commit);

HWND BeginEdit(const std::shared_ptr<ListView>& self, int i)
{
    ListView& lv = *self;
    // There is one editor per list, so an open one is committed first. That runs the parent, and
    // `i` is checked only afterwards.
    if (lv.edit)
        EndEdit(self, true);
    if (!lv.alive || !Valid(lv, i))
        return nullptr;
    // The row is followed by its id while the parent runs (painting, asking for text).
    uint32_t id = OwnerData(lv) ? 0 : lv.items[size_t(i)].id;
    uint64_t before = lv.mutation;
    // True while the list lives and the row can still be found, with `i` moved to its present
    // place. An owner-data row has no id to follow, so any change to such a list ends the attempt.
    auto still = [&] {
        if (!lv.alive)
            return false;
        if (lv.mutation != before) {
            if (OwnerData(lv) || (i = IndexOfId(lv, id, i)) < 0)
                return false;
            before = lv.mutation;
        }
        return Valid(lv, i);
    };
    EnsureVisible(lv, i, false);
    // Paints the scrolled rows now, before the editor is laid over them. Custom-draw handlers may
    // run in this call, which is why the row is checked again.
    UpdateWindow(lv.hwnd);
    if (!still())
        return nullptr;
    Shown s = CellOf(lv, i, 0, false);
    if (!still())
        return nullptr;
    NMLVDISPINFOW di;
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = i;
    di.item.pszText = const_cast<LPWSTR>(s.text.c_str());
    di.item.state = StateOf(lv, i);
    di.item.lParam = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
    // A parent answering TRUE keeps the label as it is.
    if (Notify(lv, LVN_BEGINLABELEDITW, &di.hdr) || !still())
        return nullptr;
    Parts p = PartsOf(lv, i);
    RECT r = p.label;
    if (Report(lv)) {
        // In the report view the editor is as wide as its text plus some room to type, but stays
        // within the column unless that leaves less than 60 pixels. A text of 200 in a label of
        // 150 gets 150, and one of 30 gets 60.
        int w = TextWidth(lv, s.text) + 2 * kLabelPad + 16;
        r.right = std::max<LONG>(std::min<LONG>(r.right, r.left + std::max(w, 60)), r.left + 60);
    }
    HWND edit = CreateWindowExW(0, L"Edit", s.text.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
                                r.left, r.top, r.right - r.left, std::max<LONG>(r.bottom - r.top, lv.textHeight + 4),
                                lv.hwnd, nullptr, nullptr, nullptr);
    if (!edit || !lv.alive)
        return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(lv.hwnd)), FALSE);
    // Set before the editor is subclassed and focused, because the callback below acts only when
    // owner->edit is the window that calls it.
    lv.edit = edit;
    lv.editId = id;
    lv.editIndex = i;
    lv.editEnding = false;
    SubclassLabelEditor(edit, [](HWND e, bool keep) {
        // The owner is looked up when the callback runs and not captured, so the editor does not
        // keep the list's state alive.
        auto owner = Lists().Find(GetParent(e));
        if (owner && owner->edit == e)
            EndEdit(owner, keep);
    });
    SendMessageW(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    // Taking the focus can already have ended the edit, and then lv.edit is null and so is the
    // answer.
    return lv.alive ? lv.edit : nullptr;
}

void EndEdit(const std::shared_ptr<ListView>& self, bool commit)
{
    ListView& lv = *self;
    if (!lv.edit || lv.editEnding)
        return;
    lv.editEnding = true;
    HWND edit = lv.edit;
    std::wstring text;
    if (commit) {
        int len = GetWindowTextLengthW(edit);
        // One character more than the length, for the terminator that GetWindowTextW writes; the
        // string is then cut to what was really copied.
        text.resize(size_t(std::max(len, 0)) + 1);
        int got = GetWindowTextW(edit, text.data(), len + 1);
        text.resize(size_t(std::max(got, 0)));
    }
    bool hadFocus = GetFocus() == edit;
    int i = lv.editIndex;
    if (!OwnerData(lv))
        i = IndexOfId(lv, lv.editId, i);
    // Cleared before the window is hidden: hiding may take the focus from it, and the callback in
    // BeginEdit then finds another value here and does not end the edit again.
    lv.edit = nullptr;
    ShowWindow(edit, SW_HIDE);
    if (lv.alive && Valid(lv, i)) {
        NMLVDISPINFOW di;
        di.item.mask = LVIF_TEXT | LVIF_PARAM;
        di.item.iItem = i;
        // A null text tells the parent that the edit was cancelled.
        di.item.pszText = commit ? text.data() : nullptr;
        di.item.cchTextMax = int(text.size());
        di.item.lParam = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
        uint32_t id = lv.editId;
        // TRUE takes the new text as the label.
        LRESULT r = Notify(lv, LVN_ENDLABELEDITW, &di.hdr);
        // The parent may have moved or deleted the row in its handler, so it is looked up once
        // more. Under LVS_OWNERDATA the new text is left to the parent to keep.
        if (lv.alive && commit && r && !OwnerData(lv) && (i = IndexOfId(lv, id, i)) >= 0) {
            LVITEMW set;
            set.mask = LVIF_TEXT;
            set.iItem = i;
            set.pszText = text.data();
            SetItem(lv, &set);
        }
    }
    // The parent may have destroyed the list in its handler, and the editor, being its child, with
    // it.
    if (IsWindow(edit))
        DestroyWindow(edit);
    if (lv.alive) {
        lv.editEnding = false;
        lv.editIndex = -1;
        lv.editId = 0;
        // The focus goes back to the list only if the editor had it; when the user has clicked
        // into another window it stays there.
        if (hadFocus && IsWindow(lv.hwnd))
            SetFocus(lv.hwnd);
        Invalidate(lv);
    }
}

// --- info tips ---------------------------------------------------------------------------------------

void HideTip(ListView& lv)
{
    // `tipItem` is set only while a tip is up, so without one nothing is sent.
    if (lv.tip && lv.tipItem >= 0) {
        TOOLINFOW ti;
        ti.hwnd = lv.hwnd;
        ti.uId = 1;
        SendMessageW(lv.tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
    }
    lv.tipItem = lv.tipSub = -1;
}

void ShowTip(ListView& lv, int i, int sub, POINT at)
{
    if (lv.tipItem == i && lv.tipSub == sub)
        return;
    HideTip(lv);
    Shown s = CellOf(lv, i, sub, false);
    if (!lv.alive || !Valid(lv, i))
        return;
    std::vector<wchar_t> buf(1024, 0);
    size_t n = std::min(s.text.size(), buf.size() - 1);
    // The buffer starts out holding the row's own text, and the parent may write something else
    // over it. If it is unchanged or empty afterwards, no tip is shown.
    std::copy_n(s.text.begin(), n, buf.begin());
    NMLVGETINFOTIPW tip;
    tip.pszText = buf.data();
    tip.cchTextMax = int(buf.size());
    tip.iItem = i;
    tip.iSubItem = sub;
    tip.lParam = OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam;
    Notify(lv, LVN_GETINFOTIPW, &tip.hdr);
    if (!lv.alive)
        return;
    buf.back() = 0;
    std::wstring text = buf.data();
    if (text.empty() || text == s.text)
        return;  // nothing more to say than the row shows
    // The tooltip window is made at the first tip and kept for later ones. It has one tracking
    // tool with id 1, placed and switched by this code.
    if (!lv.tip) {
        lv.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0, 0,
                                 0, lv.hwnd, nullptr, nullptr, nullptr);
        if (!lv.tip || !lv.alive)
            return;
        TOOLINFOW ti;
        ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
        ti.hwnd = lv.hwnd;
        ti.uId = 1;
        ti.lpszText = const_cast<LPWSTR>(L"");
        SendMessageW(lv.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        SendMessageW(lv.tip, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    // Kept in the list's state because the tool is given a pointer to it.
    lv.tipText = text;
    TOOLINFOW ti;
    ti.hwnd = lv.hwnd;
    ti.uId = 1;
    ti.lpszText = lv.tipText.data();
    SendMessageW(lv.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
    // Set off from the pointer, down and to the right, so the pointer does not cover the tip.
    POINT sp{at.x + 12, at.y + 20};
    ClientToScreen(lv.hwnd, &sp);
    SendMessageW(lv.tip, TTM_TRACKPOSITION, 0, MAKELPARAM(sp.x, sp.y));
    SendMessageW(lv.tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    lv.tipItem = i;
    lv.tipSub = sub;
}

// --- input -----------------------------------------------------------------------------------------------

bool SelectOnly(ListView& lv, int i)
{
    // The other rows are cleared first and the row is then selected and focused in one change, so
    // the parent hears of both bits together. SetState moves `i` with the row, which makes it the
    // right value for the mark.
    if (!ClearOthers(lv, i, LVIS_SELECTED))
        return false;
    if (!SetState(lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED))
        return false;
    lv.mark = i;
    return true;
}

bool SelectRange(ListView& lv, int from, int to, bool keepOthers)
{
    // The two ends may come in either order, as a range can run upwards from the mark.
    int a = std::min(from, to), b = std::max(from, to);
    if (!keepOthers) {
        // Rows outside the range lose the selection.
        if (OwnerData(lv)) {
            std::set<int> keep;
            for (int k : lv.odSel)
                if (k >= a && k <= b)
                    keep.insert(k);
            // `keep` is a subset of the selection, so an equal size means that nothing was dropped
            // and no repaint is needed.
            if (keep.size() != lv.odSel.size()) {
                lv.odSel.swap(keep);
                Invalidate(lv);
            }
        } else {
            for (int k = 0; k < Count(lv); ++k) {
                if ((k >= a && k <= b) || !(lv.items[size_t(k)].state & LVIS_SELECTED))
                    continue;
                int j = k;
                SetState(lv, j, 0, LVIS_SELECTED);
                if (!lv.alive)
                    return false;
            }
        }
    }
    if (OwnerData(lv)) {
        bool changed = false;
        // insert().second is true only for a row that was not selected before, so a range selected
        // already brings neither a repaint nor a notification.
        for (int k = a; k <= b && k < Count(lv); ++k)
            changed |= lv.odSel.insert(k).second;
        if (changed) {
            Invalidate(lv);
            NotifyItem(lv, LVN_ITEMCHANGED, -1, 0, LVIS_SELECTED, 0, LVIF_STATE);
        }
        return lv.alive;
    }
    for (int k = a; k <= b && k < Count(lv); ++k) {
        // A copy goes to SetState, which would otherwise move the loop's own counter if the parent
        // shifts rows.
        int j = k;
        SetState(lv, j, LVIS_SELECTED, LVIS_SELECTED);
        if (!lv.alive)
            return false;
    }
    return true;
}

void PointerSelect(const std::shared_ptr<ListView>& self, int i, UINT keys, bool rightButton)
{
    ListView& lv = *self;
    bool single = StyleOf(lv) & LVS_SINGLESEL;
    if (i < 0) {
        // A click on empty space clears the selection, unless Ctrl or Shift is held or it is the
        // right button.
        if (!(keys & (MK_CONTROL | MK_SHIFT)) && !rightButton)
            ClearOthers(lv, -1, LVIS_SELECTED);
        return;
    }
    if (rightButton) {
        // A right press selects the row unless it is part of the selection already.
        if (!(StateOf(lv, i) & LVIS_SELECTED))
            SelectOnly(lv, i);
        else
            SetState(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
        return;
    }
    if (!single && (keys & MK_SHIFT) && Valid(lv, lv.mark)) {
        // The mark is put back after the range is selected, so the next Shift click turns around
        // the same row: with the mark at 3, a Shift click on 7 selects 3 to 7, and one on 1 then
        // selects 1 to 3. Ctrl held as well keeps the rows outside the range.
        int mark = lv.mark;
        if (SelectRange(lv, mark, i, keys & MK_CONTROL) && lv.alive && Valid(lv, i))
            SetState(lv, i, LVIS_FOCUSED, LVIS_FOCUSED);
        if (lv.alive)
            lv.mark = mark;
        return;
    }
    if (!single && (keys & MK_CONTROL)) {
        // A Ctrl click turns this one row over and leaves the others, and the row becomes the
        // start of a later Shift range.
        UINT now = StateOf(lv, i) & LVIS_SELECTED;
        if (SetState(lv, i, (now ? 0 : LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED) && lv.alive)
            lv.mark = i;
        return;
    }
    SelectOnly(lv, i);
}

void ToggleCheck(ListView& lv, int i)
{
    UINT st = StateOf(lv, i) & LVIS_STATEIMAGEMASK;
    // State image 2 is the checked box and 1 the empty one. A row without a state image counts as
    // unchecked and becomes checked.
    UINT next = st == INDEXTOSTATEIMAGEMASK(2) ? INDEXTOSTATEIMAGEMASK(1) : INDEXTOSTATEIMAGEMASK(2);
    if (OwnerData(lv)) {
        // The control keeps no check state for owner data. The parent is told the old and new
        // images, and has to store them and report them through the callback mask.
        NotifyItem(lv, LVN_ITEMCHANGED, i, 0, next, st, LVIF_STATE);
        return;
    }
    SetState(lv, i, next, LVIS_STATEIMAGEMASK);
}

void Press(const std::shared_ptr<ListView>& self, UINT msg, WPARAM keys, POINT p)
{
    ListView& lv = *self;
    HWND hwnd = lv.hwnd;
    bool right = msg == WM_RBUTTONDOWN || msg == WM_RBUTTONDBLCLK;
    // Read before SetFocus below changes the answer: the click that brings the focus to the list
    // must not open a label editor.
    bool hadFocus = GetFocus() == hwnd;
    if (lv.edit)
        EndEdit(self, true);
    if (!lv.alive)
        return;
    KillTimer(hwnd, kEditTimer);
    lv.pendingEdit = -1;
    if (!hadFocus) {
        SetFocus(hwnd);
        if (!lv.alive)
            return;
    }
    // The row under the point (a sub-item's cell counts only with full-row selection),
    // and the column, which clicks report either way.
    LVHITTESTINFO ht = HitTest(lv, p, false);
    ht.iSubItem = HitTest(lv, p, true).iSubItem;
    int i = ht.iItem;
    if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) {
        // The second click of a fast pair on a check box arrives as a double click, so it toggles
        // too and no click is lost.
        if (msg == WM_LBUTTONDBLCLK && i >= 0 && (ht.flags & LVHT_ONITEMSTATEICON) && (lv.ex & LVS_EX_CHECKBOXES)) {
            ToggleCheck(lv, i);
            return;
        }
        uint64_t before = lv.mutation;
        NotifyActivate(lv, right ? NM_RDBLCLK : NM_DBLCLK, i, ht.iSubItem, p);
        if (!lv.alive || right || i < 0)
            return;
        // The item is activated only if the double-click handler left the rows as they were, since
        // `i` might name another row otherwise.
        if (lv.mutation == before && Valid(lv, i))
            NotifyActivate(lv, LVN_ITEMACTIVATE, i, ht.iSubItem, p);
        return;
    }
    if (i >= 0 && (ht.flags & LVHT_ONITEMSTATEICON) && (lv.ex & LVS_EX_CHECKBOXES) && !right) {
        ToggleCheck(lv, i);
        if (!lv.alive)
            return;
        lv.pressing = true;
        lv.pressItem = -2;  // no click-selection, but NM_CLICK on release
        lv.pressSub = ht.iSubItem;
        lv.pressAt = p;
        // Set although nothing is dragged: it keeps Track from starting a drag out of a press on
        // the check box.
        lv.dragStarted = true;
        SetCapture(hwnd);
        return;
    }
    // A click on the label of the one selected, focused row of a focused list edits it.
    bool editable = !right && hadFocus && i >= 0 && (StyleOf(lv) & LVS_EDITLABELS) && (ht.flags & LVHT_ONITEMLABEL) &&
                    ht.iSubItem == 0 && (StateOf(lv, i) & (LVIS_SELECTED | LVIS_FOCUSED)) == (LVIS_SELECTED | LVIS_FOCUSED) &&
                    SelectedCount(lv) == 1 && !(keys & (MK_CONTROL | MK_SHIFT));
    // A press on a selected row leaves the selection as it is, because it may be the start of a
    // drag of the selected rows together. Release narrows it to this row if no drag came of it.
    bool keepSelection = i >= 0 && (StateOf(lv, i) & LVIS_SELECTED) && !(keys & (MK_CONTROL | MK_SHIFT)) && !right;
    if (!keepSelection)
        PointerSelect(self, i, UINT(keys), right);
    if (!lv.alive)
        return;
    lv.pressing = true;
    lv.dragStarted = false;
    lv.pressItem = Valid(lv, i) ? i : -1;
    lv.pressSub = ht.iSubItem;
    lv.pressAt = p;
    lv.editOnRelease = editable;
    lv.narrowOnRelease = keepSelection;
    // With the capture the list gets the button's release even when the pointer has left the
    // window.
    SetCapture(hwnd);
}

void Release(const std::shared_ptr<ListView>& self, UINT msg, POINT p)
{
    ListView& lv = *self;
    HWND hwnd = lv.hwnd;
    if (!lv.pressing)
        return;
    bool right = msg == WM_RBUTTONUP;
    lv.pressing = false;
    if (GetCapture() == hwnd)
        ReleaseCapture();
    if (!lv.alive)
        return;
    // A press that became a drag sends no click. Check-box presses have the flag set too and are
    // told apart by -2.
    if (lv.dragStarted && lv.pressItem != -2)
        return;
    int i = lv.pressItem;
    bool checkPress = i == -2;
    // For a check box the click names the row under the pointer at the release.
    if (checkPress)
        i = HitTest(lv, p, false).iItem;
    // A press on a selected row without keys narrows the selection to it on release.
    if (!checkPress && !right && lv.narrowOnRelease && Valid(lv, i) && SelectedCount(lv) > 1)
        SelectOnly(lv, i);
    if (!lv.alive)
        return;
    if (!checkPress && !right && Valid(lv, i) && !(StateOf(lv, i) & LVIS_FOCUSED))
        SetState(lv, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    if (!lv.alive)
        return;
    bool edit = lv.editOnRelease && Valid(lv, i);
    lv.editOnRelease = false;
    uint64_t before = lv.mutation;
    NotifyActivate(lv, right ? NM_RCLICK : NM_CLICK, Valid(lv, i) ? i : -1, lv.pressSub, p);
    if (!lv.alive)
        return;
    // The editor waits for the double-click time, as a second click may follow. If the click
    // handler changed the rows it does not open at all.
    if (edit && lv.mutation == before && Valid(lv, i)) {
        lv.pendingEdit = i;
        SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
    }
    if (right) {
        POINT sp = p;
        ClientToScreen(hwnd, &sp);
        // Sent after NM_RCLICK and in screen coordinates, which is what WM_CONTEXTMENU carries.
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(sp.x, sp.y));
    }
}

void Track(const std::shared_ptr<ListView>& self, WPARAM keys, POINT p)
{
    ListView& lv = *self;
    if (lv.pressing && !lv.dragStarted && Valid(lv, lv.pressItem) &&
        (std::abs(p.x - lv.pressAt.x) > kDragDistance || std::abs(p.y - lv.pressAt.y) > kDragDistance)) {
        // The drag is reported once: the press is over with it, and the capture is given up first
        // so that the parent can take it for its own dragging. The point reported is that of the
        // press.
        lv.dragStarted = true;
        lv.editOnRelease = false;
        int i = lv.pressItem;
        bool right = keys & MK_RBUTTON;
        if (GetCapture() == lv.hwnd)
            ReleaseCapture();
        if (!lv.alive)
            return;
        lv.pressing = false;
        NotifyItem(lv, right ? LVN_BEGINRDRAG : LVN_BEGINDRAG, i, 0, 0, 0, 0, lv.pressAt,
                   OwnerData(lv) ? 0 : lv.items[size_t(i)].lParam);
        return;
    }
    if (lv.pressing)
        return;
    LVHITTESTINFO ht = HitTest(lv, p, true);
    if (lv.ex & LVS_EX_INFOTIP) {
        if (ht.iItem >= 0) {
            TRACKMOUSEEVENT tme;
            tme.cbSize = sizeof(tme);
            tme.dwFlags = TME_HOVER | TME_LEAVE;
            tme.hwndTrack = lv.hwnd;
            tme.dwHoverTime = 400;
            // A tracking request ends once it has fired, so it is renewed with each move over a
            // row. After 400 ms of rest it brings WM_MOUSEHOVER, where the tip is shown.
            TrackMouseEvent(&tme);
            if (ht.iItem != lv.tipItem || ht.iSubItem != lv.tipSub)
                HideTip(lv);
        } else {
            HideTip(lv);
        }
    }
}

void KeyDown(const std::shared_ptr<ListView>& self, UINT vk)
{
    ListView& lv = *self;
    NMLVKEYDOWN kd;
    kd.wVKey = WORD(vk);
    Notify(lv, LVN_KEYDOWN, &kd.hdr);
    if (!lv.alive)
        return;
    int n = Count(lv);
    bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
    int from = FocusedItem(lv);
    UINT view = View(lv);
    int page = 1, step = 1, side = 0;
    switch (view) {
    // A page in the report view is one row less than fits, so a row stays in sight across the
    // jump: with 10 whole rows Page Down moves by 9.
    case LVS_REPORT: page = std::max(1, FullRows(lv) - 1); side = 0; break;
    case LVS_LIST: page = RowsPerColumn(lv); side = RowsPerColumn(lv); break;
    default: {
        // In the icon views up and down move by a line of cells and left and right by one cell.
        int per = PerRow(lv);
        step = per;
        side = 1;
        page = per * std::max(1, int(Client(lv).bottom / std::max<LONG>(1, CellSize(lv).cy)));
        break;
    }
    }
    int to = from;
    switch (vk) {
    // Without a focused row the first key press goes to row 0.
    case VK_UP: to = from < 0 ? 0 : from - step; break;
    case VK_DOWN: to = from < 0 ? 0 : from + step; break;
    case VK_LEFT:
        if (view == LVS_REPORT) {
            // Left and right do not move between rows in the report view; they scroll it by 16
            // pixels.
            SetScrollX(lv, lv.scrollX - 16);
            return;
        }
        to = from < 0 ? 0 : from - side;
        break;
    case VK_RIGHT:
        if (view == LVS_REPORT) {
            SetScrollX(lv, lv.scrollX + 16);
            return;
        }
        to = from < 0 ? 0 : from + side;
        break;
    case VK_PRIOR: to = from < 0 ? 0 : from - page; break;
    case VK_NEXT: to = from < 0 ? 0 : from + page; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_SPACE:
        if (from < 0)
            return;
        if (lv.ex & LVS_EX_CHECKBOXES) {
            ToggleCheck(lv, from);
        } else if (ctrl && !(StyleOf(lv) & LVS_SINGLESEL)) {
            UINT now = StateOf(lv, from) & LVIS_SELECTED;
            SetState(lv, from, now ? 0 : LVIS_SELECTED, LVIS_SELECTED);
        }
        return;
    case VK_RETURN: {
        NMHDR hdr;
        Notify(lv, NM_RETURN, &hdr);
        if (lv.alive && Valid(lv, from) && (StateOf(lv, from) & LVIS_SELECTED))
            NotifyActivate(lv, LVN_ITEMACTIVATE, from, 0, POINT{});
        return;
    }
    case VK_F2:
        if ((StyleOf(lv) & LVS_EDITLABELS) && Valid(lv, from))
            BeginEdit(self, from);
        return;
    default: return;
    }
    if (n == 0)
        return;
    // A step past either end stops at the first or last row: Page Down by 9 from row 95 of 100
    // gives 99.
    to = std::clamp(to, 0, n - 1);
    // Ctrl moves the focus and leaves the selection, Shift selects from the mark to the new row,
    // and no key selects the new row alone.
    if (ctrl && !shift) {
        SetState(lv, to, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (shift && !(StyleOf(lv) & LVS_SINGLESEL) && Valid(lv, lv.mark)) {
        int mark = lv.mark;
        if (SelectRange(lv, mark, to, false) && lv.alive && Valid(lv, to))
            SetState(lv, to, LVIS_FOCUSED, LVIS_FOCUSED);
        if (lv.alive)
            lv.mark = mark;
    } else {
        SelectOnly(lv, to);
    }
    if (lv.alive && Valid(lv, to))
        EnsureVisible(lv, to, false);
}

void CharSearch(ListView& lv, wchar_t ch)
{
    if (OwnerData(lv) || ch < 0x20 || lv.items.empty())
        return;
    LVFINDINFOW fi;
    fi.flags = LVFI_PARTIAL | LVFI_WRAP;
    wchar_t s[2] = {ch, 0};
    fi.psz = s;
    // The search starts after the focused row and wraps, and the match takes the focus, so typing
    // the same letter again walks through the rows that begin with it.
    int i = FindItem(lv, FocusedItem(lv), &fi);
    if (i >= 0 && SelectOnly(lv, i) && lv.alive)
        EnsureVisible(lv, i, false);
}

void SetExStyle(ListView& lv, DWORD mask, DWORD style)
{
    DWORD old = lv.ex;
    if (!mask)
        mask = 0xFFFFFFFFu;
    lv.ex = (old & ~mask) | (style & mask);
    // Rows without a state image get the empty box, as new rows do in InsertItem. When the check
    // boxes are switched off the images are cleared again, unless a state image list still needs
    // them.
    if ((lv.ex & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (Item& it : lv.items)
            if (!(it.state & LVIS_STATEIMAGEMASK))
                it.state |= INDEXTOSTATEIMAGEMASK(1);
    if (!(lv.ex & LVS_EX_CHECKBOXES) && (old & LVS_EX_CHECKBOXES) && !lv.images[LVSIL_STATE])
        for (Item& it : lv.items)
            it.state &= ~LVIS_STATEIMAGEMASK;
    if (!(lv.ex & LVS_EX_INFOTIP))
        HideTip(lv);
    ComputeRowHeight(lv);
    Relayout(lv);
}

int CountPerPage(ListView& lv)
{
    RECT c = Client(lv);
    switch (View(lv)) {
    case LVS_REPORT: return FullRows(lv);
    case LVS_LIST: return RowsPerColumn(lv) * std::max(1, int(c.right / std::max<LONG>(1, CellSize(lv).cx)));
    default: return Count(lv);
    }
}

int TopIndex(ListView& lv)
{
    switch (View(lv)) {
    case LVS_REPORT: return Count(lv) ? lv.top : 0;
    case LVS_LIST: return std::min(lv.scrollCol * RowsPerColumn(lv), std::max(0, Count(lv) - 1));
    default: return 0;
    }
}

BOOL ItemRect(ListView& lv, int i, RECT* r)
{
    if (!r || !Valid(lv, i))
        return FALSE;
    // The caller passes the LVIR_ code in the rectangle's left member, so it is read before the
    // result overwrites it.
    int code = r->left;
    Parts p = PartsOf(lv, i);
    switch (code) {
    case LVIR_BOUNDS: *r = p.bounds; break;
    case LVIR_ICON: *r = p.icon; break;
    case LVIR_LABEL: *r = p.label; break;
    case LVIR_SELECTBOUNDS: {
        RECT u;
        UnionRect(&u, &p.icon, &p.label);
        if (HasStateArea(lv))
            UnionRect(&u, &u, &p.state);
        *r = (lv.ex & LVS_EX_FULLROWSELECT) && Report(lv) ? p.bounds : u;
        break;
    }
    default: return FALSE;
    }
    return TRUE;
}

BOOL SubItemRect(ListView& lv, int i, RECT* r)
{
    if (!r || !Valid(lv, i) || !Report(lv))
        return FALSE;
    // The caller passes the sub-item in `top` and the LVIR_ code in `left`; both are read before
    // the rectangle is written.
    int sub = r->top, code = r->left;
    if (sub < 0 || sub >= std::max<int>(1, int(lv.columns.size())))
        return FALSE;
    const Columns& cols = ColumnsOf(lv);
    if (sub == 0) {
        // The first column's rectangles; its bounds are the whole row's.
        Parts p = PartsOf(lv, i, &cols);
        switch (code) {
        case LVIR_BOUNDS: *r = p.bounds; return TRUE;
        case LVIR_ICON: *r = p.icon; return TRUE;
        case LVIR_LABEL: *r = p.label; return TRUE;
        case LVIR_SELECTBOUNDS: *r = CellRect(lv, cols, i, 0); return TRUE;
        default: return FALSE;
        }
    }
    RECT cell = CellRect(lv, cols, i, sub);
    bool images = (lv.ex & LVS_EX_SUBITEMIMAGES) && lv.images[LVSIL_SMALL];
    int icx = images ? IconSize(lv, LVSIL_SMALL).cx : 0;
    switch (code) {
    case LVIR_BOUNDS:
    case LVIR_SELECTBOUNDS: *r = cell; return TRUE;
    case LVIR_ICON: *r = RECT{cell.left, cell.top, cell.left + icx, cell.bottom}; return TRUE;
    case LVIR_LABEL: *r = RECT{cell.left + icx, cell.top, cell.right, cell.bottom}; return TRUE;
    default: return FALSE;
    }
}

void SetItemCount(ListView& lv, int count, DWORD flags)
{
    if (!OwnerData(lv)) {
        // For stored rows the count is only a hint: room is reserved, and no row is added or
        // removed.
        if (count > 0)
            lv.items.reserve(size_t(count));
        return;
    }
    count = std::max(0, count);
    int old = lv.odCount;
    lv.odCount = count;
    ++lv.mutation;
    if (count < old) {
        // The set is in order, so the rows past the new end are one stretch: a count of 50 drops
        // selected rows from 50 on.
        lv.odSel.erase(lv.odSel.lower_bound(count), lv.odSel.end());
        if (lv.odFocus >= count)
            lv.odFocus = -1;
        if (lv.mark >= count)
            lv.mark = -1;
        if (lv.hot >= count)
            lv.hot = -1;
        if (lv.tipItem >= count)
            HideTip(lv);
        if (lv.edit && lv.editIndex >= count) {
            DestroyWindow(lv.edit);
            lv.edit = nullptr;
        }
    }
    if (flags & LVSICF_NOSCROLL) {
        int top = lv.top;
        UpdateScroll(lv);
        lv.top = std::min(top, MaxTop(lv));
    } else {
        UpdateScroll(lv);
    }
    // When the list only grew, the rows already shown look the same, and painting starts at the
    // first new one.
    if (!(flags & LVSICF_NOINVALIDATEALL) || count < old)
        Invalidate(lv);
    else
        InvalidateFrom(lv, std::min(old, count));
}

HWND CreateHeader(ListView& lv, const CREATESTRUCTW* cs)
{
    DWORD style = cs ? DWORD(cs->style) : StyleOf(lv);
    DWORD hs = WS_CHILD | HDS_HORZ | HDS_FULLDRAG | ((style & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS);
    // Made without a size and not visible; PlaceHeader gives it its place and shows it once the
    // report view wants it.
    return CreateWindowExW(0, WC_HEADERW, L"", hs, 0, 0, 0, 0, lv.hwnd, nullptr, cs ? cs->hInstance : nullptr, nullptr);
}

void SetView(ListView& lv, UINT view)
{
    DWORD style = DWORD(GetWindowLongPtrW(lv.hwnd, GWL_STYLE));
    if ((style & LVS_TYPEMASK) == view)
        return;
    // Changing the window's style is all that is needed here: WM_STYLECHANGED follows, and its
    // handler updates lv.style, resets the scrolling and lays the list out again.
    SetWindowLongPtrW(lv.hwnd, GWL_STYLE, LONG_PTR((style & ~LVS_TYPEMASK) | view));
}

// The header spoke to its parent (this list): column clicks become LVN_COLUMNCLICK; the
// rest goes on to the list's parent, whose answer is the header's.
LRESULT HeaderNotify(const std::shared_ptr<ListView>& self, NMHDR* hdr, WPARAM wParam, LPARAM lParam)
{
    ListView& lv = *self;
    HWND parent = GetParent(lv.hwnd);
    // The parent sees the header's notification first and may destroy the list in answer; only
    // then does the list react itself.
    LRESULT r = parent ? SendMessageW(parent, WM_NOTIFY, wParam, lParam) : 0;
    if (!lv.alive)
        return r;
    auto* nm = reinterpret_cast<NMHEADERW*>(hdr);
    switch (hdr->code) {
    case HDN_ITEMCLICKW:
        NotifyItem(lv, LVN_COLUMNCLICK, -1, nm->iItem);
        break;
    case HDN_DIVIDERDBLCLICKW:
        if (nm->iItem >= 0 && nm->iItem < int(lv.columns.size()))
            SetColumnWidth(lv, nm->iItem, LVSCW_AUTOSIZE);
        break;
    case HDN_BEGINTRACKW:
        // Dragging a divider moves the cells, and the editor would stay where it is, so it is
        // committed first.
        if (lv.edit)
            EndEdit(self, true);
        break;
    }
    return r;
}

// What WM_STYLECHANGED carries.
struct StyleChange {
    DWORD styleOld, styleNew;
};

// The window's life, size, style, font and focus, the label editor's timer, and what its
// header and editor send it.
std::optional<LRESULT> ListWindowMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lv->hwnd;
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The row height needs the font's height, MeasureRows needs the client's width, and
        // Relayout needs the header and the row height, which fixes this order. An answer of -1
        // makes the creation of the window fail.
        MeasureClient(*lv);
        MeasureFont(*lv);
        ComputeRowHeight(*lv);
        lv->header = CreateHeader(*lv, cs);
        if (!lv->alive)
            return -1;
        if (lv->header)
            SendMessageW(lv->header, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(hwnd)), FALSE);
        MeasureRows(*lv);
        if (!lv->alive)
            return -1;
        Relayout(*lv);
        return 0;
    }
    case WM_DESTROY:
        KillTimer(hwnd, kEditTimer);
        // The editor is closed without taking its text, and then the rows are deleted while the
        // window still exists, so the parent gets its LVN_DELETEITEM and can free what the rows'
        // lParam points to.
        if (lv->edit)
            EndEdit(lv, false);
        if (lv->alive)
            DeleteAll(*lv);
        if (lv->tip && IsWindow(lv->tip))
            DestroyWindow(lv->tip);
        lv->tip = nullptr;
        return 0;
    case WM_NCDESTROY:
        // The table lets go of the state here. The caller's shared pointer keeps it until this
        // message is done.
        Lists().Drop(hwnd);
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        Paint(lv);
        return 0;
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT fills with the background colour
    case WM_SIZE:
        MeasureClient(*lv);
        // During a layout the size change comes from the list's own scroll bars. UpdateScroll then
        // needs the new measure only and goes on by itself.
        if (!lv->inLayout)
            Relayout(*lv);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // Owner-drawn rows are measured again whenever the list is moved or sized, or a
        // program sends this to have the row height asked again.
        LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
        if (lv->alive)
            MeasureClient(*lv);
        if (lv->alive && OwnerDraw(*lv)) {
            MeasureRows(*lv);
            if (lv->alive)
                Relayout(*lv);
        }
        return r;
    }
    case WM_STYLECHANGED:
        if (wParam == WPARAM(GWL_STYLE)) {
            auto* ss = reinterpret_cast<const StyleChange*>(lParam);
            lv->style = DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE));
            if (ss && ((ss->styleOld ^ ss->styleNew) & LVS_TYPEMASK)) {
                // The scroll offsets count rows, pixels or columns depending on the view, so they
                // mean nothing in another one.
                lv->top = lv->scrollX = lv->scrollY = lv->scrollCol = 0;
                lv->listWidthDirty = true;
            }
            if (ss && ((ss->styleOld ^ ss->styleNew) & (LVS_OWNERDRAWFIXED | LVS_TYPEMASK))) {
                // The flag is cleared first; otherwise ComputeRowHeight would hold on to the
                // height that the parent gave for another style or view.
                lv->rowsMeasured = false;
                ComputeRowHeight(*lv);
                MeasureRows(*lv);
                if (!lv->alive)
                    return 0;
            }
            Relayout(*lv);
        }
        return 0;
    case WM_SETFONT:
        DefWindowProcW(hwnd, msg, wParam, 0);
        // The text height has to be measured before the row height, which is built on it.
        MeasureFont(*lv);
        lv->listWidthDirty = true;
        if (lv->header)
            SendMessageW(lv->header, WM_SETFONT, wParam, lParam);
        if (OwnerDraw(*lv))
            MeasureRows(*lv);
        else
            ComputeRowHeight(*lv);
        if (lv->alive)
            Relayout(*lv);
        return 0;
    case WM_ENABLE:
        Invalidate(*lv);
        return 0;
    case WM_GETDLGCODE:
        // In a dialog this brings arrow keys and characters to the list and leaves Tab and Enter
        // to the dialog.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS: {
        lv->focused = true;
        Invalidate(*lv);
        NMHDR hdr;
        Notify(*lv, NM_SETFOCUS, &hdr);
        return 0;
    }
    case WM_KILLFOCUS: {
        lv->focused = false;
        Invalidate(*lv);
        NMHDR hdr;
        Notify(*lv, NM_KILLFOCUS, &hdr);
        return 0;
    }
    case WM_TIMER:
        if (wParam == kEditTimer) {
            // A Windows timer repeats until it is killed, and the editor should open once. The row
            // may be gone or the focus elsewhere by now, so both are checked.
            KillTimer(hwnd, kEditTimer);
            int i = lv->pendingEdit;
            lv->pendingEdit = -1;
            if (Valid(*lv, i) && GetFocus() == hwnd)
                BeginEdit(lv, i);
            return 0;
        }
        break;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr && hdr->hwndFrom == lv->header && lv->header)
            return HeaderNotify(lv, hdr, wParam, lParam);
        return 0;
    }
    case WM_DRAWITEM: {
        // An owner-drawn header item: the list's parent draws it.
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        HWND parent = GetParent(hwnd);
        if (dis && dis->CtlType == ODT_HEADER && parent)
            return SendMessageW(parent, WM_DRAWITEM, wParam, lParam);
        return 0;
    }
    case WM_COMMAND:
        return 0;  // the label editor's EN_ notifications
    }
    return std::nullopt;
}

// The scroll bars, the wheel, the pointer and the keyboard.
std::optional<LRESULT> ListInputMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND hwnd = lv->hwnd;
    switch (msg) {
    case WM_VSCROLL: {
        int code = LOWORD(wParam);
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS | SIF_POS | SIF_PAGE;
        GetScrollInfo(hwnd, SB_VERT, &si);
        // The message carries a 16-bit position, which cannot express a row past 32767. The bar's
        // own 32-bit track position can, and the larger of the two is used.
        int thumb = si.nTrackPos;
        if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
            thumb = std::max<int>(thumb, SHORT(HIWORD(wParam)));
        if (Report(*lv)) {
            int page = std::max(1, FullRows(*lv));
            switch (code) {
            case SB_LINEUP: SetTop(*lv, lv->top - 1); break;
            case SB_LINEDOWN: SetTop(*lv, lv->top + 1); break;
            case SB_PAGEUP: SetTop(*lv, lv->top - page); break;
            case SB_PAGEDOWN: SetTop(*lv, lv->top + page); break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: SetTop(*lv, thumb); break;
            case SB_TOP: SetTop(*lv, 0); break;
            case SB_BOTTOM: SetTop(*lv, Count(*lv)); break;
            }
        } else if (View(*lv) != LVS_LIST) {
            int line = std::max(1, lv->textHeight);
            int page = int(Client(*lv).bottom);
            int y = lv->scrollY;
            switch (code) {
            case SB_LINEUP: y -= line; break;
            case SB_LINEDOWN: y += line; break;
            case SB_PAGEUP: y -= page; break;
            case SB_PAGEDOWN: y += page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: y = thumb; break;
            case SB_TOP: y = 0; break;
            // The full height is more than can be scrolled; ClampScroll brings it back to the last
            // page.
            case SB_BOTTOM: y = IconContentHeight(*lv); break;
            }
            ScrollBy(*lv, 0, y - lv->scrollY);
        }
        return 0;
    }
    case WM_HSCROLL: {
        int code = LOWORD(wParam);
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd, SB_HORZ, &si);
        int thumb = std::max<int>(si.nTrackPos, (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) ? SHORT(HIWORD(wParam)) : 0);
        if (View(*lv) == LVS_LIST) {
            int col = lv->scrollCol;
            int full = std::max(1, int(Client(*lv).right / std::max<LONG>(1, CellSize(*lv).cx)));
            switch (code) {
            case SB_LINELEFT: --col; break;
            case SB_LINERIGHT: ++col; break;
            case SB_PAGELEFT: col -= full; break;
            case SB_PAGERIGHT: col += full; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: col = thumb; break;
            case SB_LEFT: col = 0; break;
            case SB_RIGHT: col = ListColumns(*lv); break;
            }
            lv->scrollCol = col;
            UpdateScroll(*lv);
            Invalidate(*lv);
        } else if (Report(*lv)) {
            int x = lv->scrollX;
            int page = int(Client(*lv).right);
            switch (code) {
            case SB_LINELEFT: x -= 16; break;
            case SB_LINERIGHT: x += 16; break;
            case SB_PAGELEFT: x -= page; break;
            case SB_PAGERIGHT: x += page; break;
            case SB_THUMBPOSITION:
            case SB_THUMBTRACK: x = thumb; break;
            case SB_LEFT: x = 0; break;
            case SB_RIGHT: x = ColumnsOf(*lv).total; break;
            }
            SetScrollX(*lv, x);
        }
        return 0;
    }
    case WM_MOUSEWHEEL: {
        // Three lines to a wheel notch: a delta of 120 gives -3, so turning the wheel away scrolls
        // up. In the list view three lines come to one column.
        int lines = -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA;
        if (Report(*lv))
            SetTop(*lv, lv->top + lines);
        else
            ScrollBy(*lv, View(*lv) == LVS_LIST ? lines * CellSize(*lv).cx / 3 : 0, lines * lv->textHeight);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        HideTip(*lv);
        Press(lv, msg, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        Release(lv, msg, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSEMOVE:
        Track(lv, wParam, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_MOUSEHOVER: {
        if (!(lv->ex & LVS_EX_INFOTIP) || lv->pressing)
            return 0;
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        LVHITTESTINFO ht = HitTest(*lv, p, true);
        if (ht.iItem >= 0)
            ShowTip(*lv, ht.iItem, ht.iSubItem, p);
        return 0;
    }
    case WM_MOUSELEAVE:
        HideTip(*lv);
        return 0;
    case WM_CAPTURECHANGED:
        // When another window takes the capture the button's release will not arrive here, so the
        // press is forgotten.
        if (reinterpret_cast<HWND>(lParam) != hwnd)
            lv->pressing = false;
        return 0;
    case WM_KEYDOWN:
        HideTip(*lv);
        KeyDown(lv, UINT(wParam));
        return 0;
    case WM_CHAR:
        CharSearch(*lv, wchar_t(wParam));
        return 0;
    }
    return std::nullopt;
}

// The items: adding, reading, changing, selecting, finding, sorting and editing them.
std::optional<LRESULT> ListItemMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case LVM_GETITEMCOUNT:
        return Count(*lv);
    case LVM_INSERTITEMW:
        return InsertItem(*lv, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMW:
        return SetItem(*lv, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_GETITEMW:
        return GetItem(*lv, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_SETITEMTEXTW: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in)
            return FALSE;
        // Only the text and the sub-item are taken from the caller's struct. The row comes from
        // wParam, and whatever the struct's mask says is ignored.
        LVITEMW it;
        it.mask = LVIF_TEXT;
        it.iItem = int(wParam);
        it.iSubItem = in->iSubItem;
        it.pszText = in->pszText;
        return SetItem(*lv, &it);
    }
    case LVM_GETITEMTEXTW: {
        auto* io = reinterpret_cast<LVITEMW*>(lParam);
        if (!io || !Valid(*lv, int(wParam)))
            return 0;
        LVITEMW it;
        it.mask = LVIF_TEXT;
        it.iItem = int(wParam);
        it.iSubItem = io->iSubItem;
        it.pszText = io->pszText;
        it.cchTextMax = io->cchTextMax;
        if (!GetItem(*lv, &it) || !io->pszText || io->cchTextMax <= 0)
            return 0;
        // The length of what was copied, after any cutting to the caller's buffer.
        return LRESULT(std::wcslen(io->pszText));
    }
    case LVM_DELETEITEM:
        return DeleteItem(*lv, int(wParam));
    case LVM_DELETEALLITEMS:
        return DeleteAll(*lv);
    case LVM_SETITEMSTATE: {
        auto* in = reinterpret_cast<const LVITEMW*>(lParam);
        if (!in)
            return FALSE;
        int i = int(wParam);
        // Row -1 means every row. For owner data the set is filled or emptied directly and one
        // notification covers the change. The focus can only be taken away this way, as it belongs
        // to one row.
        if (i == -1) {
            if (OwnerData(*lv)) {
                bool sel = in->stateMask & LVIS_SELECTED, foc = in->stateMask & LVIS_FOCUSED;
                if (sel) {
                    lv->odSel.clear();
                    if (in->state & LVIS_SELECTED)
                        for (int k = 0; k < lv->odCount; ++k)
                            lv->odSel.insert(k);
                }
                if (foc && !(in->state & LVIS_FOCUSED))
                    lv->odFocus = -1;
                Invalidate(*lv);
                NotifyItem(*lv, LVN_ITEMCHANGED, -1, 0, in->state & in->stateMask, 0, LVIF_STATE);
                return TRUE;
            }
            for (int k = 0; k < Count(*lv); ++k) {
                int j = k;
                SetState(*lv, j, in->state, in->stateMask);
                if (!lv->alive)
                    return FALSE;
            }
            return TRUE;
        }
        if (!Valid(*lv, i))
            return FALSE;
        SetState(*lv, i, in->state, in->stateMask);
        // The first row that a program selects becomes the mark, so a Shift click by the user has
        // a start to extend from.
        if (lv->alive && Valid(*lv, i) && (in->stateMask & in->state & LVIS_SELECTED))
            lv->mark = lv->mark < 0 ? i : lv->mark;
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        int i = int(wParam);
        if (!Valid(*lv, i))
            return 0;
        UINT st = StateOf(*lv, i);
        return LRESULT(st & UINT(lParam));
    }
    case LVM_GETNEXTITEM:
        return NextItem(*lv, int(wParam), LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT:
        return SelectedCount(*lv);
    case LVM_GETSELECTIONMARK:
        return lv->mark;
    case LVM_SETSELECTIONMARK: {
        int old = lv->mark;
        lv->mark = Valid(*lv, int(lParam)) ? int(lParam) : -1;
        return old;
    }
    case LVM_GETHOTITEM:
        return lv->hot;
    case LVM_SETHOTITEM: {
        int old = lv->hot;
        lv->hot = Valid(*lv, int(wParam)) ? int(wParam) : -1;
        InvalidateItem(*lv, old);
        InvalidateItem(*lv, lv->hot);
        return old;
    }
    case LVM_FINDITEMW:
        return FindItem(*lv, int(wParam), reinterpret_cast<const LVFINDINFOW*>(lParam));
    case LVM_SORTITEMS:
        return Sort(*lv, reinterpret_cast<PFNLVCOMPARE>(lParam), LPARAM(wParam), false);
    case LVM_SORTITEMSEX:
        return Sort(*lv, reinterpret_cast<PFNLVCOMPARE>(lParam), LPARAM(wParam), true);
    case LVM_EDITLABELW:
        // A negative index cancels an edit in progress, without taking its text.
        if (int(wParam) < 0) {
            if (lv->edit)
                EndEdit(lv, false);
            return 0;
        }
        return reinterpret_cast<LRESULT>(BeginEdit(lv, int(wParam)));
    case LVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(lv->edit);
    case LVM_GETCALLBACKMASK:
        return LRESULT(lv->callbackMask);
    case LVM_SETCALLBACKMASK:
        lv->callbackMask = UINT(wParam);
        Invalidate(*lv);
        return TRUE;
    case LVM_SETITEMCOUNT:
        SetItemCount(*lv, int(wParam), DWORD(lParam));
        return TRUE;
    }
    return std::nullopt;
}

// Where the items are: rectangles, hit tests, scrolling and the view.
std::optional<LRESULT> ListLayoutMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case LVM_GETITEMRECT:
        return ItemRect(*lv, int(wParam), reinterpret_cast<RECT*>(lParam));
    case LVM_GETSUBITEMRECT:
        return SubItemRect(*lv, int(wParam), reinterpret_cast<RECT*>(lParam));
    case LVM_GETITEMPOSITION: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p || !Valid(*lv, int(wParam)))
            return FALSE;
        RECT b = PartsOf(*lv, int(wParam)).bounds;
        *p = POINT{b.left, b.top};
        return TRUE;
    }
    case LVM_GETVIEWRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        if (!r)
            return FALSE;
        int n = Count(*lv);
        if (n == 0) {
            *r = RECT{};
            return TRUE;
        }
        RECT a = PartsOf(*lv, 0).bounds, b = PartsOf(*lv, n - 1).bounds;
        UnionRect(r, &a, &b);
        // The last line may be shorter than the others, so the right edge comes from the end of
        // the first line: with 9 items at 4 to a line that is item 3.
        if (View(*lv) == LVS_ICON || View(*lv) == LVS_SMALLICON)
            r->right = std::max<LONG>(r->right, PartsOf(*lv, std::min(n, PerRow(*lv)) - 1).bounds.right);
        return TRUE;
    }
    case LVM_GETORIGIN: {
        auto* p = reinterpret_cast<POINT*>(lParam);
        if (!p)
            return FALSE;
        UINT view = View(*lv);
        *p = POINT{0, view == LVS_ICON || view == LVS_SMALLICON ? lv->scrollY : 0};
        return view == LVS_ICON || view == LVS_SMALLICON;
    }
    case LVM_HITTEST:
    case LVM_SUBITEMHITTEST: {
        auto* ht = reinterpret_cast<LVHITTESTINFO*>(lParam);
        if (!ht)
            return -1;
        // The point is copied first because the caller's whole struct is overwritten with the
        // result.
        POINT p = ht->pt;
        *ht = HitTest(*lv, p, msg == LVM_SUBITEMHITTEST);
        return ht->iItem;
    }
    case LVM_ENSUREVISIBLE:
        return EnsureVisible(*lv, int(wParam), LOWORD(lParam) != 0);
    case LVM_SCROLL:
        ScrollBy(*lv, int(wParam), int(lParam));
        return TRUE;
    case LVM_REDRAWITEMS:
        for (int i = std::max(0, int(wParam)); i <= int(lParam) && i < Count(*lv); ++i)
            InvalidateItem(*lv, i);
        return TRUE;
    case LVM_UPDATE:
        if (View(*lv) == LVS_LIST || View(*lv) == LVS_SMALLICON)
            lv->listWidthDirty = true;
        InvalidateItem(*lv, int(wParam));
        return TRUE;
    case LVM_ARRANGE:
        Invalidate(*lv);
        return TRUE;
    case LVM_GETTOPINDEX:
        return TopIndex(*lv);
    case LVM_GETCOUNTPERPAGE:
        return CountPerPage(*lv);
    case LVM_GETSTRINGWIDTHW: {
        auto* s = reinterpret_cast<LPCWSTR>(lParam);
        return s ? TextWidth(*lv, s) : 0;
    }
    case LVM_GETITEMSPACING: {
        SIZE cell = CellSize(*lv);
        // The low word is the horizontal spacing and the high word the vertical one. With wParam
        // set the spacing of the small views is returned, otherwise that of the icon view, which
        // is worked out as in CellSize even while another view is shown.
        if (wParam)
            return MAKELONG(WORD(std::max<LONG>(cell.cx, 1)), WORD(lv->rowHeight));
        if (View(*lv) == LVS_ICON)
            return MAKELONG(WORD(cell.cx), WORD(cell.cy));
        SIZE ic = IconSize(*lv, LVSIL_NORMAL);
        return MAKELONG(WORD(std::max<LONG>(75, ic.cx + 43)), WORD(std::max<LONG>(ic.cy, 32) + 2 * lv->textHeight + 10));
    }
    case LVM_GETVIEW:
        return View(*lv);
    case LVM_SETVIEW:
        // The LV_VIEW_ values up to LV_VIEW_LIST equal the LVS_ type bits, so the value can go
        // into the window's style as it is.
        if (wParam > LV_VIEW_LIST)
            return -1;
        SetView(*lv, UINT(wParam));
        return 1;
    }
    return std::nullopt;
}

// The report view's columns and its header.
std::optional<LRESULT> ListColumnMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case LVM_INSERTCOLUMNW:
        return InsertColumn(*lv, int(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNW:
        return SetColumn(*lv, int(wParam), reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNW:
        return GetColumn(*lv, int(wParam), reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_DELETECOLUMN:
        return DeleteColumn(*lv, int(wParam));
    case LVM_GETCOLUMNWIDTH: {
        if (View(*lv) == LVS_LIST)
            return CellSize(*lv).cx;
        Columns c = ColumnsOf(*lv);
        int col = int(wParam);
        return col >= 0 && col < int(c.widths.size()) ? c.widths[size_t(col)] : 0;
    }
    case LVM_SETCOLUMNWIDTH:
        // The cast to SHORT keeps the sign, which the autosize codes -1 and -2 depend on.
        return SetColumnWidth(*lv, int(wParam), SHORT(LOWORD(lParam)));
    case LVM_SETCOLUMNORDERARRAY:
        return lv->header ? SendMessageW(lv->header, HDM_SETORDERARRAY, wParam, lParam) : FALSE;
    case LVM_GETCOLUMNORDERARRAY:
        return lv->header ? SendMessageW(lv->header, HDM_GETORDERARRAY, wParam, lParam) : FALSE;
    case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(lv->header);
    }
    return std::nullopt;
}

// How the list is drawn: image lists, colours, extended styles and tips.
std::optional<LRESULT> ListLookMessage(const std::shared_ptr<ListView>& lv, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case LVM_SETIMAGELIST: {
        int which = int(wParam);
        if (which < 0 || which > 2)
            return 0;
        HIMAGELIST old = lv->images[which];
        lv->images[which] = reinterpret_cast<HIMAGELIST>(lParam);
        // The label columns include the icon's width, and the row height depends on the small and
        // state icons, so both are worked out again. The old list is handed back to the caller and
        // not destroyed here.
        lv->listWidthDirty = true;
        ComputeRowHeight(*lv);
        Relayout(*lv);
        return reinterpret_cast<LRESULT>(old);
    }
    case LVM_GETIMAGELIST:
        return int(wParam) >= 0 && int(wParam) <= 2 ? reinterpret_cast<LRESULT>(lv->images[wParam]) : 0;
    case LVM_GETBKCOLOR:
        return LRESULT(lv->bk);
    case LVM_SETBKCOLOR:
        lv->bk = COLORREF(lParam);
        Invalidate(*lv);
        return TRUE;
    case LVM_GETTEXTCOLOR:
        return LRESULT(lv->text);
    case LVM_SETTEXTCOLOR:
        lv->text = COLORREF(lParam);
        Invalidate(*lv);
        return TRUE;
    case LVM_GETTEXTBKCOLOR:
        return LRESULT(lv->textBk == CLR_DEFAULT ? Resolve(lv->bk, GetSysColor(COLOR_WINDOW)) : lv->textBk);
    case LVM_SETTEXTBKCOLOR:
        lv->textBk = COLORREF(lParam);
        Invalidate(*lv);
        return TRUE;
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return LRESULT(lv->ex);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = lv->ex;
        SetExStyle(*lv, DWORD(wParam), DWORD(lParam));
        return LRESULT(old);
    }
    case LVM_GETTOOLTIPS:
        return reinterpret_cast<LRESULT>(lv->tip);
    case LVM_SETTOOLTIPS: {
        HWND old = lv->tip;
        lv->tip = reinterpret_cast<HWND>(wParam);
        return reinterpret_cast<LRESULT>(old);
    }
    }
    return std::nullopt;
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The state is made with the window's first message that the list handles, before the
        // default handling, so later messages find it. The colours start as the system's, with a
        // text background that follows the list's own.
        auto lv = Lists().Create(hwnd);
        if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam))
            lv->style = DWORD(cs->style);
        lv->bk = GetSysColor(COLOR_WINDOW);
        lv->text = GetSysColor(COLOR_WINDOWTEXT);
        lv->textBk = CLR_DEFAULT;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    // The shared pointer is held for the whole message, so handlers can go on reading the state
    // after the parent destroyed the window. A message that comes before the state exists or after
    // it was dropped gets the default handling.
    auto lv = Lists().Find(hwnd);
    if (!lv)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    // Rows were added without setting the scroll bar. Any message outside the bulk-insert ones may
    // depend on the scroll position, so the bars are settled before it is handled.
    if (lv->barsStale && !KeepsBarsStale(msg)) {
        UpdateScroll(*lv);
        if (!lv->alive)
            return 0;
    }
    // Each group answers std::nullopt for a message that is not its own. A new message belongs in
    // the group for its subject.
    return DispatchToGroups(lv, hwnd, msg, wParam, lParam,
                            {ListWindowMessage, ListInputMessage, ListItemMessage, ListLayoutMessage,
                             ListColumnMessage, ListLookMessage});
}

// CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK and WM_RBUTTONDBLCLK; without it
// a double click would come as two plain presses.
ClassRegistration g_listView(WC_LISTVIEWW, ListViewProc, CS_DBLCLKS);

} // namespace

void ListViewHeaderChanged(HWND list)
{
    auto lv = Lists().Find(list);
    if (!lv)
        return;
    // The cached layout is dropped even during a layout, so the next ColumnsOf in that loop reads
    // the header again. Only the nested relayout is left out.
    lv->colsValid = false;
    if (lv->inLayout)
        return;
    PlaceHeader(*lv);
    UpdateScroll(*lv);
    Invalidate(*lv);
}

} // namespace vl::mfc::ctl
