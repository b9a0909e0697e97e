// The tree view: items and walks, expansion and its notifications, selection, check
// boxes, hit tests and item rectangles, scrolling, sorting, custom draw, label editing,
// info tips, drag start and drag images, and items deleted from inside their own
// notifications.
#include "ctl_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

constexpr int kId = 7;

// Declared early because the image callback test needs it before its definition further down. The
// caller owns the list it returns.
HIMAGELIST RedSquare();

// What the parent heard from the tree, with the items the notifications named.
struct Event {
    // For codes that do not carry an NMTREEVIEWW, only this field is filled; the action stays 0
    // and both items stay null.
    UINT code;
    UINT action;
    HTREEITEM oldItem;
    HTREEITEM newItem;
};

// Shared setup for the tree tests. Make creates the control and installs one WM_NOTIFY handler on
// the parent, which logs the notification in events and then answers with the function the test
// stored in react, if there is one. The helpers wrap single messages, so the tests exercise the
// window procedure and not a C++ class. Make has to come first, since the other helpers send to
// the window it creates.
class TreeTest : public ::testing::Test {
protected:
    Parent p{320, 240};
    HWND tree = nullptr;
    std::vector<Event> events;
    // Answers (and side effects) per notification code.
    std::map<UINT, std::function<LRESULT(NMHDR*)>> react;

    // Returns void because ASSERT_TRUE leaves the function with a plain return. Tests that need
    // other styles or a smaller client area pass them here.
    void Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, int w = 200,
              int h = 160)
    {
        tree = p.Create(WC_TREEVIEWW, style, 0, 0, w, h, kId);
        ASSERT_TRUE(tree);
        p.on[WM_NOTIFY] = [this](WPARAM, LPARAM lParam, bool& handled) -> LRESULT {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            // Notifications from other windows, such as a tip, are declined and stay out of the
            // log.
            if (hdr->hwndFrom != tree) {
                handled = false;
                return 0;
            }
            Event e{hdr->code, 0, nullptr, nullptr};
            // Only the codes listed here are read as NMTREEVIEWW. Other notifications have
            // different or shorter structures, and reading these fields from them would go past
            // their end.
            switch (hdr->code) {
            case TVN_SELCHANGINGW:
            case TVN_SELCHANGEDW:
            case TVN_ITEMEXPANDINGW:
            case TVN_ITEMEXPANDEDW:
            case TVN_DELETEITEMW:
            case TVN_BEGINDRAGW: {
                auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
                e.action = nm->action;
                e.oldItem = nm->itemOld.hItem;
                e.newItem = nm->itemNew.hItem;
                break;
            }
            default:
                break;
            }
            // Custom draw arrives with every paint, so logging it would upset the tests that
            // compare the complete list of codes.
            if (hdr->code != NM_CUSTOMDRAW)
                events.push_back(e);
            // The event is logged before the reaction runs, so notifications raised by the
            // reaction appear after the one that caused them. With no reaction the answer is 0,
            // which lets the action go ahead. A reaction must not clear react, because it is
            // running from the function object stored there.
            auto it = react.find(hdr->code);
            return it == react.end() ? 0 : it->second(hdr);
        };
    }

    // Inserts an item with text and data only. By default it becomes the last top-level item, and
    // the result is the new handle, or null if the insertion is refused.
    HTREEITEM Add(const wchar_t* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST, LPARAM data = 0)
    {
        TVINSERTSTRUCTW is{};
        is.hParent = parent;
        is.hInsertAfter = after;
        is.item.mask = TVIF_TEXT | TVIF_PARAM;
        is.item.pszText = const_cast<LPWSTR>(text);
        is.item.lParam = data;
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    }

    HTREEITEM Next(HTREEITEM h, UINT code)
    {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(h)));
    }

    // The buffer starts zeroed, so a handle the tree refuses gives an empty string. Text of 128
    // characters or more is cut to fit.
    std::wstring Text(HTREEITEM h)
    {
        wchar_t buf[128] = {};
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = h;
        it.pszText = buf;
        it.cchTextMax = 128;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        return buf;
    }

    UINT State(HTREEITEM h, UINT mask = 0xFFFF)
    {
        return UINT(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(h), mask));
    }

    BOOL Expand(HTREEITEM h, UINT code)
    {
        return BOOL(SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(h)));
    }

    // FALSE means the change did not happen, for example because the parent refused it.
    BOOL Select(HTREEITEM h)
    {
        return BOOL(SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(h)));
    }

    BOOL Delete(HTREEITEM h) { return BOOL(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(h))); }

    // TVM_GETITEMRECT takes the item handle in the first bytes of the same RECT it fills in, so
    // the handle is written over r before the call. When the answer is false, as for an item
    // inside a collapsed parent, r holds no usable rectangle.
    bool ItemRect(HTREEITEM h, RECT& r, bool textOnly)
    {
        *reinterpret_cast<HTREEITEM*>(&r) = h;
        return SendMessageW(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)) != 0;
    }

    // Takes client coordinates, returns null when no item is hit, and always reports through flags
    // which part or side was found.
    HTREEITEM Hit(int x, int y, UINT& flags)
    {
        TVHITTESTINFO ht{};
        ht.pt = POINT{x, y};
        auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&ht)));
        flags = ht.flags;
        return h;
    }

    std::vector<UINT> Codes() const
    {
        std::vector<UINT> out;
        for (auto& e : events)
            out.push_back(e.code);
        return out;
    }

    // RDW_UPDATENOW paints before the call returns; the short pump then lets queued work that
    // follows a paint finish.
    void Paint()
    {
        RedrawWindow(tree, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        PumpMessages(20);
    }
};

// --- items and walks ------------------------------------------------------------------------------

TEST_F(TreeTest, InsertPlacesItemsWhereAsked)
{
    // The order builds up as b, then b d, then a b d, then a b c d. TVI_SORT then places "Bb"
    // after "b" and before "c", which only works if letter case is ignored.
    Make();
    HTREEITEM b = Add(L"b");
    HTREEITEM d = Add(L"d");
    HTREEITEM a = Add(L"a", TVI_ROOT, TVI_FIRST);
    HTREEITEM c = Add(L"c", TVI_ROOT, b);  // after a named sibling
    HTREEITEM bb = Add(L"Bb", TVI_ROOT, TVI_SORT);
    ASSERT_TRUE(a && b && c && d && bb);
    std::vector<std::wstring> order;
    for (HTREEITEM h = Next(nullptr, TVGN_ROOT); h; h = Next(h, TVGN_NEXT))
        order.push_back(Text(h));
    EXPECT_EQ(order, (std::vector<std::wstring>{L"a", L"b", L"Bb", L"c", L"d"}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
    // A sibling of another parent is no place to insert after: the item goes last.
    HTREEITEM child = Add(L"x", a);
    // child belongs to a, not to b, so it cannot serve as the position. b has no other children,
    // which makes y its first and only child.
    HTREEITEM odd = Add(L"y", b, child);
    EXPECT_EQ(Next(b, TVGN_CHILD), odd);
    EXPECT_EQ(Next(odd, TVGN_PARENT), b);
}

TEST_F(TreeTest, WalksAnswerEveryRelation)
{
    Make();
    HTREEITEM a = Add(L"a"), b = Add(L"b");
    HTREEITEM a1 = Add(L"a1", a), a2 = Add(L"a2", a);
    HTREEITEM a21 = Add(L"a21", a2);
    // Opens a but leaves a2 closed, so the visible rows are a, a1, a2, b, and a21 is hidden. The
    // cases about visible neighbours depend on this.
    Expand(a, TVE_EXPAND);
    struct Case {
        const char* what;
        HTREEITEM from;
        UINT code;
        HTREEITEM want;
    } cases[] = {
        {"root", nullptr, TVGN_ROOT, a},
        {"next sibling", a, TVGN_NEXT, b},
        {"no next sibling", b, TVGN_NEXT, nullptr},
        {"previous sibling", a2, TVGN_PREVIOUS, a1},
        {"parent", a21, TVGN_PARENT, a2},
        {"a top-level item has no parent", a, TVGN_PARENT, nullptr},
        {"child", a, TVGN_CHILD, a1},
        {"child of the root", nullptr, TVGN_CHILD, a},
        {"next visible goes into an expanded item", a, TVGN_NEXTVISIBLE, a1},
        {"next visible skips a collapsed branch", a2, TVGN_NEXTVISIBLE, b},
        {"previous visible", b, TVGN_PREVIOUSVISIBLE, a2},
        {"hidden items have no visible neighbours", a21, TVGN_NEXTVISIBLE, nullptr},
        {"first visible", nullptr, TVGN_FIRSTVISIBLE, a},
        {"last visible", nullptr, TVGN_LASTVISIBLE, b},
        {"no caret yet", nullptr, TVGN_CARET, nullptr},
    };
    for (auto& c : cases)
        EXPECT_EQ(Next(c.from, c.code), c.want) << c.what;
}

// Writes the fields in one message and reads them back in another. The item starts with data 42
// and is changed to 99, so the value read back must come from the update and not from the
// insertion.
TEST_F(TreeTest, ItemDataRoundTrips)
{
    Make();
    HTREEITEM a = Add(L"first", TVI_ROOT, TVI_LAST, 42);
    TVITEMW it{};
    it.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_TEXT;
    it.hItem = a;
    it.lParam = 99;
    it.iImage = 3;
    it.iSelectedImage = 4;
    it.state = TVIS_BOLD;
    // Only state bits named in stateMask are changed, so the other states of the item are left
    // alone.
    it.stateMask = TVIS_BOLD;
    it.pszText = const_cast<LPWSTR>(L"联系人 contact");
    EXPECT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it)));
    TVITEMW got{};
    wchar_t buf[4] = {};
    got.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_TEXT | TVIF_CHILDREN;
    got.hItem = a;
    got.stateMask = 0xFFFF;
    got.pszText = buf;
    // The size counts the terminator, so 4 leaves room for three characters: the three Chinese
    // ones, without the space and the word after them.
    got.cchTextMax = 4;  // cut to fit, terminated
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
    EXPECT_EQ(got.lParam, 99);
    EXPECT_EQ(got.iImage, 3);
    EXPECT_EQ(got.iSelectedImage, 4);
    EXPECT_TRUE(got.state & TVIS_BOLD);
    // Nobody set cChildren, so the tree works it out from the items it really has.
    EXPECT_EQ(got.cChildren, 0);
    EXPECT_EQ(std::wstring(buf), L"联系人");
}

// A handle kept after its item was deleted must not reach a newer item, even if the storage is
// used again. Each message that gets the old handle has to fail or give nothing, and b must come
// through unharmed.
TEST_F(TreeTest, StaleHandlesAreRefused)
{
    Make();
    HTREEITEM a = Add(L"a");
    ASSERT_TRUE(Delete(a));
    HTREEITEM b = Add(L"b");  // may reuse a's slot
    EXPECT_NE(a, b);
    EXPECT_FALSE(Delete(a));
    EXPECT_FALSE(Select(a));
    EXPECT_EQ(Text(a), L"");
    EXPECT_EQ(Next(a, TVGN_NEXT), nullptr);
    EXPECT_EQ(Text(b), L"b");
}

// The item stores no text, only the callback marker. The tree passes the item's lParam along with
// the request, which lets one handler serve many items: 5 gives "five" and other data gives
// "other".
TEST_F(TreeTest, TextCallbackAsksTheParent)
{
    Make();
    react[TVN_GETDISPINFOW] = [](NMHDR* hdr) -> LRESULT {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        if (di->item.mask & TVIF_TEXT)
            wcsncpy(di->item.pszText, di->item.lParam == 5 ? L"five" : L"other", size_t(di->item.cchTextMax));
        return 0;
    };
    TVINSERTSTRUCTW is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_PARAM;
    is.item.pszText = LPSTR_TEXTCALLBACKW;
    is.item.lParam = 5;
    auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    EXPECT_EQ(Text(h), L"five");
}

// The item's picture is decided by the parent at paint time. The handler always answers image 0,
// the red square, so a red pixel next to the label proves that the answer was used.
TEST_F(TreeTest, ImageCallbackAsksTheParentWhilePainting)
{
    Make();
    HIMAGELIST images = RedSquare();
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    int asked = 0;
    react[TVN_GETDISPINFOW] = [&](NMHDR* hdr) -> LRESULT {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        if (di->item.mask & TVIF_IMAGE) {
            ++asked;
            di->item.iImage = 0;
        }
        return 0;
    };
    TVINSERTSTRUCTW is{};
    is.hParent = TVI_ROOT;
    is.hInsertAfter = TVI_LAST;
    is.item.mask = TVIF_TEXT | TVIF_IMAGE;
    is.item.pszText = const_cast<LPWSTR>(L"pictured");
    is.item.iImage = I_IMAGECALLBACK;
    auto h = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&is)));
    Paint();
    // The exact count is left open, since more than one paint may ask again.
    EXPECT_GT(asked, 0);
    RECT label;
    ASSERT_TRUE(ItemRect(h, label, true));
    // The 16-pixel image ends where the label begins, so 6 pixels to the left is column 10 of the
    // image, well clear of its masked 4x4 corner.
    EXPECT_EQ(SurfacePixel(tree, label.left - 6, (label.top + label.bottom) / 2), RGB(255, 0, 0));
    // The tree does not own the image list, so it is detached before the list is destroyed.
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

TEST_F(TreeTest, ALabelWiderThanTheClientScrollsSideways)
{
    // A client only 120 pixels wide makes the label overflow, which is what brings the horizontal
    // bar.
    Make(TVS_HASBUTTONS | TVS_LINESATROOT, 120, 100);
    HTREEITEM a = Add(L"a label much wider than the tree is");
    Paint();
    PumpMessages(20);
    EXPECT_TRUE(GetWindowLongPtrW(tree, GWL_STYLE) & WS_HSCROLL);
    RECT before, after;
    ASSERT_TRUE(ItemRect(a, before, true));
    SendMessageW(tree, WM_HSCROLL, SB_LINERIGHT, 0);
    ASSERT_TRUE(ItemRect(a, after, true));
    // Scrolling right moves the content to the left, so the label's left edge gets smaller.
    EXPECT_LT(after.left, before.left);
    SendMessageW(tree, WM_HSCROLL, SB_LEFT, 0);
    ASSERT_TRUE(ItemRect(a, after, true));
    EXPECT_EQ(after.left, before.left);
    // With TVS_NOHSCROLL no bar comes.
    SetWindowLongPtrW(tree, GWL_STYLE, (GetWindowLongPtrW(tree, GWL_STYLE) & ~WS_HSCROLL) | TVS_NOHSCROLL);
    Add(L"another label much wider than the tree is");
    Paint();
    PumpMessages(20);
    EXPECT_FALSE(GetWindowLongPtrW(tree, GWL_STYLE) & WS_HSCROLL);
}

// --- expansion ----------------------------------------------------------------------------------

TEST_F(TreeTest, ExpandAndCollapseTellTheParentBeforeAndAfter)
{
    Make();
    HTREEITEM a = Add(L"a");
    Add(L"a1", a);
    // The first expansion sets TVIS_EXPANDEDONCE and sends both notifications. The collapse and
    // the toggle after it find that bit set and stay silent.
    ASSERT_TRUE(Expand(a, TVE_EXPAND));
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    EXPECT_TRUE(State(a) & TVIS_EXPANDEDONCE);
    ASSERT_TRUE(Expand(a, TVE_COLLAPSE));
    EXPECT_FALSE(State(a) & TVIS_EXPANDED);
    // Once expanded, programmatic expansion and collapse go quietly.
    ASSERT_TRUE(Expand(a, TVE_TOGGLE));
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    // Three calls to Expand, but just the two notifications of the first one.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, TVN_ITEMEXPANDINGW);
    EXPECT_EQ(events[0].action, TVE_EXPAND);
    EXPECT_EQ(events[0].newItem, a);
    EXPECT_EQ(events[1].code, TVN_ITEMEXPANDEDW);
    EXPECT_EQ(events[1].newItem, a);
}

TEST_F(TreeTest, RefusedExpansionLeavesTheItemClosed)
{
    Make();
    HTREEITEM a = Add(L"a");
    Add(L"a1", a);
    // A non-zero answer to TVN_ITEMEXPANDING refuses the change, so the matching TVN_ITEMEXPANDED
    // must not follow.
    react[TVN_ITEMEXPANDINGW] = [](NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_FALSE(Expand(a, TVE_EXPAND));
    EXPECT_FALSE(State(a) & TVIS_EXPANDED);
    EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW}));
}

TEST_F(TreeTest, ItemsWithoutChildrenDoNotExpand)
{
    Make();
    HTREEITEM a = Add(L"a");
    EXPECT_FALSE(Expand(a, TVE_EXPAND));
    EXPECT_TRUE(events.empty());
    // Children promised by cChildren expand (the parent fills them in at TVN_ITEMEXPANDING).
    TVITEMW it{};
    // With cChildren set to 1 the tree believes the item has children although none exist, which
    // is how a program delays filling a branch until it is opened.
    it.mask = TVIF_CHILDREN;
    it.hItem = a;
    it.cChildren = 1;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    // The child is inserted while the expansion is in progress, so the tree has to look at the
    // children again once the parent has answered.
    react[TVN_ITEMEXPANDINGW] = [&](NMHDR*) -> LRESULT {
        Add(L"late", a);
        return 0;
    };
    EXPECT_TRUE(Expand(a, TVE_EXPAND));
    EXPECT_EQ(Text(Next(a, TVGN_NEXTVISIBLE)), L"late");
}

TEST_F(TreeTest, CollapseResetDeletesTheChildrenAndNotifiesAgain)
{
    Make();
    HTREEITEM a = Add(L"a");
    HTREEITEM a1 = Add(L"a1", a);
    Expand(a, TVE_EXPAND);
    events.clear();
    // TVE_COLLAPSERESET also deletes the children and clears TVIS_EXPANDEDONCE. This is why the
    // collapse notifies although a has been opened before, and why the deletion is reported
    // between the two expansion codes.
    ASSERT_TRUE(Expand(a, TVE_COLLAPSE | TVE_COLLAPSERESET));
    EXPECT_EQ(Next(a, TVGN_CHILD), nullptr);
    EXPECT_FALSE(State(a) & TVIS_EXPANDEDONCE);
    std::vector<UINT> want{TVN_ITEMEXPANDINGW, TVN_DELETEITEMW, TVN_ITEMEXPANDEDW};
    EXPECT_EQ(Codes(), want);
    EXPECT_EQ(events[1].oldItem, a1);
}

TEST_F(TreeTest, ClicksOnTheButtonAlwaysNotify)
{
    Make();
    HTREEITEM a = Add(L"a");
    Add(L"a1", a);
    Add(L"b");
    // Opening and closing once sets TVIS_EXPANDEDONCE, after which messages would expand without a
    // word. The click below must notify all the same.
    Expand(a, TVE_EXPAND);
    Expand(a, TVE_COLLAPSE);
    events.clear();
    RECT r;
    ASSERT_TRUE(ItemRect(a, r, false));
    int indent = int(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    int mid = (r.top + r.bottom) / 2;
    UINT flags = 0;
    // With TVS_LINESATROOT a top-level item's button sits in the first indent column, so its
    // centre is at half the indent.
    EXPECT_EQ(Hit(indent / 2, mid, flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMBUTTON);
    Click(tree, indent / 2, mid);
    PumpMessages(10);
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    std::vector<UINT> want{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW};
    // A click may also bring selection and mouse notifications, so just the two expansion codes
    // are kept for the comparison.
    std::vector<UINT> got;
    for (UINT c : Codes())
        if (c == TVN_ITEMEXPANDINGW || c == TVN_ITEMEXPANDEDW)
            got.push_back(c);
    EXPECT_EQ(got, want);
}

TEST_F(TreeTest, ExpandingAndCollapsingMovesTheRowsBelow)
{
    Make();
    HTREEITEM a = Add(L"a");
    for (int k = 0; k < 3; ++k)
        Add(L"child", a);
    HTREEITEM b = Add(L"b");
    RECT r;
    ASSERT_TRUE(ItemRect(b, r, false));
    int h = int(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
    // While a is closed, b is the second row, so its top is one row height down.
    EXPECT_EQ(r.top, h);
    Expand(a, TVE_EXPAND);
    ASSERT_TRUE(ItemRect(b, r, false));
    // a and its three children take four rows, so b starts at 4 * h.
    EXPECT_EQ(r.top, 4 * h);
    Expand(a, TVE_COLLAPSE);
    ASSERT_TRUE(ItemRect(b, r, false));
    EXPECT_EQ(r.top, h);
    // Hidden children have no rectangle.
    EXPECT_FALSE(ItemRect(Next(a, TVGN_CHILD), r, false));
}

// --- selection --------------------------------------------------------------------------------------

TEST_F(TreeTest, SelectionTellsOldAndNewAndMayBeRefused)
{
    Make();
    HTREEITEM a = Add(L"a"), b = Add(L"b");
    ASSERT_TRUE(Select(a));
    // Drops what selecting a sent, so that the two events below belong to the move from a to b.
    events.clear();
    ASSERT_TRUE(Select(b));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, TVN_SELCHANGINGW);
    EXPECT_EQ(events[0].oldItem, a);
    EXPECT_EQ(events[0].newItem, b);
    // The selection was changed by a message and not by mouse or keyboard, and that is reported as
    // TVC_UNKNOWN.
    EXPECT_EQ(events[0].action, TVC_UNKNOWN);
    EXPECT_EQ(events[1].code, TVN_SELCHANGEDW);
    EXPECT_TRUE(State(b) & TVIS_SELECTED);
    EXPECT_FALSE(State(a) & TVIS_SELECTED);

    // Refusing at TVN_SELCHANGING must leave the caret on b and make the message answer FALSE.
    react[TVN_SELCHANGINGW] = [](NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_FALSE(Select(a));
    EXPECT_EQ(Next(nullptr, TVGN_CARET), b);
}

TEST_F(TreeTest, SelectingAHiddenItemOpensItsParents)
{
    Make();
    HTREEITEM a = Add(L"a");
    HTREEITEM a1 = Add(L"a1", a);
    HTREEITEM a11 = Add(L"a11", a1);
    // The item is two levels deep and both ancestors are closed, so one selection has to open a as
    // well as a1.
    ASSERT_TRUE(Select(a11));
    EXPECT_TRUE(State(a) & TVIS_EXPANDED);
    EXPECT_TRUE(State(a1) & TVIS_EXPANDED);
    RECT r;
    EXPECT_TRUE(ItemRect(a11, r, true));
}

TEST_F(TreeTest, CollapsingOverTheCaretSelectsTheCollapsedItem)
{
    Make();
    HTREEITEM a = Add(L"a");
    HTREEITEM a1 = Add(L"a1", a);
    // Selecting a1 opens a on the way and marks it as expanded once. The collapse below therefore
    // sends no expansion notifications, and the log holds just the two for the caret moving up to
    // a.
    Select(a1);
    events.clear();
    Expand(a, TVE_COLLAPSE);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    std::vector<UINT> want{TVN_SELCHANGINGW, TVN_SELCHANGEDW};
    EXPECT_EQ(Codes(), want);
}

TEST_F(TreeTest, DeletingTheCaretSelectsANeighbour)
{
    Make();
    HTREEITEM a = Add(L"a"), b = Add(L"b"), c = Add(L"c");
    Select(b);
    Delete(b);
    // The next sibling is preferred. When c, the last one, goes, the caret falls back to the
    // previous sibling a, and with nothing left it becomes null.
    EXPECT_EQ(Next(nullptr, TVGN_CARET), c);
    Delete(c);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    Delete(a);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), nullptr);
}

TEST_F(TreeTest, KeysWalkExpandAndCollapse)
{
    Make();
    HTREEITEM a = Add(L"a");
    HTREEITEM a1 = Add(L"a1", a);
    HTREEITEM b = Add(L"b");
    SetFocus(tree);
    Select(a);
    // The steps run in sequence on one tree, so each row gives the state after its key, starting
    // from a selected and closed. Left first goes from the child to its parent and then closes it;
    // End can then reach b as the last visible row.
    struct Step {
        int key;
        HTREEITEM caret;
        bool aExpanded;
    } steps[] = {
        {Qt::Key_Right, a, true},   // opens
        {Qt::Key_Right, a1, true},  // into the first child
        {Qt::Key_Down, b, true},
        {Qt::Key_Up, a1, true},
        {Qt::Key_Left, a, true},    // up to the parent
        {Qt::Key_Left, a, false},   // closes
        {Qt::Key_End, b, false},
        {Qt::Key_Home, a, false},
    };
    for (auto& s : steps) {
        KeyPress(tree, s.key);
        PumpMessages(5);
        EXPECT_EQ(Next(nullptr, TVGN_CARET), s.caret) << "key " << s.key;
        EXPECT_EQ(bool(State(a) & TVIS_EXPANDED), s.aExpanded) << "key " << s.key;
    }
}

// --- check boxes -------------------------------------------------------------------------------------

TEST_F(TreeTest, CheckBoxesAreStateImagesOneAndTwo)
{
    Make(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
    HTREEITEM a = Add(L"checked?");
    HTREEITEM b = Add(L"second");
    // State images sit in bits 12 to 15 of the item state, so index 1, unticked, is 0x1000 and
    // index 2, ticked, is 0x2000. A new item starts unticked without being told.
    EXPECT_EQ(State(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    EXPECT_TRUE(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0));
    Paint();
    RECT r;
    ASSERT_TRUE(ItemRect(a, r, false));
    UINT flags = 0;
    int indent = int(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    // The state image comes directly after the button column, as there is no ordinary image list
    // here. Eight pixels into it is well inside the box.
    int boxX = indent + 8, mid = (r.top + r.bottom) / 2;
    EXPECT_EQ(Hit(boxX, mid, flags), a);
    EXPECT_EQ(flags, TVHT_ONITEMSTATEICON);
    // The box is empty, then ticked by a click.
    COLORREF window = GetSysColor(COLOR_WINDOW);
    EXPECT_EQ(SurfacePixel(tree, boxX, mid + 1), window);
    Click(tree, boxX, mid);
    PumpMessages(10);
    EXPECT_EQ(State(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    Paint();
    bool ink = false;
    // Looks through the 9 by 9 pixels around the centre for the text colour, so the test does not
    // depend on the exact shape of the tick.
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            ink = ink || SurfacePixel(tree, boxX + dx, mid + dy) == GetSysColor(COLOR_WINDOWTEXT);
    EXPECT_TRUE(ink);
    Click(tree, boxX, mid);
    PumpMessages(10);
    EXPECT_EQ(State(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // The space bar ticks the caret's box.
    Select(b);
    SetFocus(tree);
    KeyPress(tree, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    PumpMessages(10);
    EXPECT_EQ(State(b, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
}

TEST_F(TreeTest, CheckBoxStyleSetAfterCreationStillGivesBoxes)
{
    Make(TVS_HASBUTTONS);
    HTREEITEM a = Add(L"a");
    // The item exists before the style is added, so setting the style has to give existing items
    // state image 1 and not only new ones.
    SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_CHECKBOXES);
    EXPECT_EQ(State(a, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    CTreeCtrl ctl;
    ctl.Attach(tree);
    EXPECT_FALSE(ctl.GetCheck(a));
    ctl.SetCheck(a, TRUE);
    EXPECT_TRUE(ctl.GetCheck(a));
    // The window still belongs to the fixture's parent, so the wrapper lets go of the handle
    // before it is destroyed.
    ctl.Detach();
}

// --- geometry -----------------------------------------------------------------------------------------

TEST_F(TreeTest, HitTestNamesEachPartOfARow)
{
    Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 1, 0);
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    HTREEITEM a = Add(L"label text");
    // The child gives the item a button; without one, the first case would have nothing to hit.
    Add(L"child", a);
    RECT full, label;
    ASSERT_TRUE(ItemRect(a, full, false));
    ASSERT_TRUE(ItemRect(a, label, true));
    int indent = int(SendMessageW(tree, TVM_GETINDENT, 0, 0));
    int mid = (full.top + full.bottom) / 2;
    EXPECT_EQ(full.left, 0);
    EXPECT_EQ(label.left, indent + 16);  // after the button column and the image
    RECT c;
    GetClientRect(tree, &c);
    struct Case {
        const char* what;
        int x, y;
        UINT flags;
        bool onItem;
    } cases[] = {
        {"button", indent / 2, mid, TVHT_ONITEMBUTTON, true},
        {"image", indent + 8, mid, TVHT_ONITEMICON, true},
        {"label", (label.left + label.right) / 2, mid, TVHT_ONITEMLABEL, true},
        {"right of the label", label.right + 5, mid, TVHT_ONITEMRIGHT, true},
        {"below the last row", 20, int(c.bottom) - 2, TVHT_NOWHERE, false},
        {"above the client", 20, -3, TVHT_ABOVE, false},
        {"left of the client", -3, mid, TVHT_TOLEFT, false},
        {"right of the client", int(c.right) + 3, mid, TVHT_TORIGHT, false},
    };
    // Points on the row must return a, including the empty space to the right of the label. Points
    // outside the client area or below the last row must return null, with the flag naming the
    // side.
    for (auto& k : cases) {
        UINT flags = 0;
        HTREEITEM h = Hit(k.x, k.y, flags);
        EXPECT_EQ(flags, k.flags) << k.what;
        EXPECT_EQ(h, k.onItem ? a : nullptr) << k.what;
    }
    ImageList_Destroy(images);
}

TEST_F(TreeTest, ItemHeightIsEvenUnlessAskedOtherwise)
{
    Make();
    HTREEITEM a = Add(L"a"), b = Add(L"b");
    struct Case {
        int set;
        // Without TVS_NONEVENHEIGHT an odd height is rounded down to the next even one, so 25
        // becomes 24.
        int want;
    } cases[] = {{26, 26}, {20, 20}, {25, 24}};
    for (auto& c : cases) {
        SendMessageW(tree, TVM_SETITEMHEIGHT, WPARAM(c.set), 0);
        EXPECT_EQ(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0), c.want);
        RECT r;
        ASSERT_TRUE(ItemRect(b, r, false));
        // b is the second row, so its top equals one row height and moves as soon as the height is
        // set.
        EXPECT_EQ(r.top, c.want);
        EXPECT_EQ(r.bottom - r.top, c.want);
    }
    (void)a;
}

TEST_F(TreeTest, EnsureVisibleScrollsAndFirstVisibleFollows)
{
    Make(TVS_HASBUTTONS | TVS_LINESATROOT | WS_VSCROLL);
    std::vector<HTREEITEM> items;
    for (int k = 0; k < 60; ++k)
        items.push_back(Add((L"item " + std::to_wstring(k)).c_str()));
    // The item to be shown is inside a closed branch, so the tree first has to open items[50] and
    // then scroll.
    HTREEITEM inner = Add(L"deep", items[50]);
    ASSERT_TRUE(SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(inner)));
    EXPECT_TRUE(State(items[50]) & TVIS_EXPANDED);
    RECT r, c;
    ASSERT_TRUE(ItemRect(inner, r, false));
    GetClientRect(tree, &c);
    EXPECT_GE(r.top, 0);
    EXPECT_LE(r.bottom, c.bottom);
    HTREEITEM first = Next(nullptr, TVGN_FIRSTVISIBLE);
    EXPECT_NE(first, items[0]);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(tree, SB_VERT, &si);
    // The range starts at zero: 60 items and the opened child make 61 rows, numbered 0 to 60.
    EXPECT_EQ(si.nMax, 60);  // 61 rows
    // Rows up to item 50 have the same number as their index in items, since the one extra row
    // comes after it. The index can therefore be compared directly with the scroll position, which
    // counts rows and not pixels.
    int firstIndex = int(std::find(items.begin(), items.end(), first) - items.begin());
    EXPECT_EQ(si.nPos, firstIndex);
    int page = int(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0));
    EXPECT_EQ(int(si.nPage), page);
    // Scrolling to the top brings the first item back.
    SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[0]);
    SendMessageW(tree, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[1]);
    // With TVGN_FIRSTVISIBLE this message scrolls the item to the top and does not select it.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(items[10]));
    EXPECT_EQ(Next(nullptr, TVGN_FIRSTVISIBLE), items[10]);
}

// --- sorting ------------------------------------------------------------------------------------------

int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM sortParam)
{
    // The third argument is the value the caller put in TVSORTCB, passed through unchanged.
    EXPECT_EQ(sortParam, 77);
    // A positive result puts a after b, so larger data comes first: for data 1 and 4 the answer is
    // 1, and the item with 4 leads.
    return a < b ? 1 : a > b ? -1 : 0;
}

TEST_F(TreeTest, SortingByTextAndByCallback)
{
    Make();
    HTREEITEM parent = Add(L"p");
    // Inserted out of order both by text and by data, so neither sort can pass by leaving the
    // children where they are.
    Add(L"delta", parent, TVI_LAST, 4);
    Add(L"Alpha", parent, TVI_LAST, 1);
    Add(L"charlie", parent, TVI_LAST, 3);
    Add(L"bravo", parent, TVI_LAST, 2);
    auto order = [&] {
        std::vector<std::wstring> out;
        for (HTREEITEM h = Next(parent, TVGN_CHILD); h; h = Next(h, TVGN_NEXT))
            out.push_back(Text(h));
        return out;
    };
    ASSERT_TRUE(SendMessageW(tree, TVM_SORTCHILDREN, 0, reinterpret_cast<LPARAM>(parent)));
    EXPECT_EQ(order(), (std::vector<std::wstring>{L"Alpha", L"bravo", L"charlie", L"delta"}));
    TVSORTCB sort{parent, &ByDataDescending, 77};
    ASSERT_TRUE(SendMessageW(tree, TVM_SORTCHILDRENCB, 0, reinterpret_cast<LPARAM>(&sort)));
    // The data values run 4, 3, 2, 1, the exact reverse of the text order before, which shows that
    // the callback made the decision.
    EXPECT_EQ(order(), (std::vector<std::wstring>{L"delta", L"charlie", L"bravo", L"Alpha"}));
    // The walks agree with the new order both ways.
    HTREEITEM last = Next(Next(Next(Next(parent, TVGN_CHILD), TVGN_NEXT), TVGN_NEXT), TVGN_NEXT);
    // The fourth child is now "Alpha", so the one before it is "bravo". This checks the backward
    // links, which the order walk does not use.
    EXPECT_EQ(Text(Next(last, TVGN_PREVIOUS)), L"bravo");
}

// --- painting ---------------------------------------------------------------------------------------

TEST_F(TreeTest, CustomDrawStagesAndTheirAnswers)
{
    Make();
    HTREEITEM a = Add(L"MMMM"), b = Add(L"WWWW");
    std::vector<std::pair<DWORD, HTREEITEM>> stages;
    // The handler reads this by reference, so changing it later changes the answer without
    // installing a new handler.
    DWORD preAnswer = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    react[NM_CUSTOMDRAW] = [&](NMHDR* hdr) -> LRESULT {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
        auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        // dwItemSpec names an item only in the item stages, so null is stored for the stages of
        // the whole control.
        stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwDrawStage & CDDS_ITEM ? item : nullptr});
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT: return preAnswer;
        case CDDS_ITEMPREPAINT:
            if (item == b)
                return CDRF_SKIPDEFAULT;
            // The colour goes back to the tree through the structure, while the return value
            // separately asks for a post-paint call for this item.
            cd->clrTextBk = RGB(0, 200, 0);
            return CDRF_NOTIFYPOSTPAINT;
        }
        return CDRF_DODEFAULT;
    };
    Paint();
    // a gets a post-paint stage because its answer asked for one. b answered CDRF_SKIPDEFAULT and
    // gets none. The closing CDDS_POSTPAINT comes from the flag in preAnswer.
    std::vector<std::pair<DWORD, HTREEITEM>> want{
        {CDDS_PREPAINT, nullptr}, {CDDS_ITEMPREPAINT, a}, {CDDS_ITEMPOSTPAINT, a}, {CDDS_ITEMPREPAINT, b},
        {CDDS_POSTPAINT, nullptr}};
    EXPECT_EQ(stages, want);
    RECT la, lb;
    ASSERT_TRUE(ItemRect(a, la, true));
    ASSERT_TRUE(ItemRect(b, lb, true));
    // The answer's background colour fills a's label; b, skipped, shows no text.
    EXPECT_EQ(SurfacePixel(tree, la.left + 1, la.top + 1), RGB(0, 200, 0));
    bool text = false;
    // Every pixel of b's label must still have the window colour, since a single one that differs
    // would mean the text was drawn after all.
    for (int x = lb.left; x < lb.right; ++x)
        for (int y = lb.top; y < lb.bottom; ++y)
            text = text || SurfacePixel(tree, x, y) != GetSysColor(COLOR_WINDOW);
    EXPECT_FALSE(text);
    // Without NOTIFYITEMDRAW there are no item stages.
    stages.clear();
    preAnswer = CDRF_DODEFAULT;
    Paint();
    EXPECT_EQ(stages, (std::vector<std::pair<DWORD, HTREEITEM>>{{CDDS_PREPAINT, nullptr}}));
}

TEST_F(TreeTest, TheFocusedSelectionIsHighlighted)
{
    // TVS_HASLINES is left out on purpose, because full-row selection has no effect together with
    // it.
    Make(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_FULLROWSELECT);
    HTREEITEM a = Add(L"selected");
    Add(L"other");
    // Without TVS_SHOWSELALWAYS the selection is highlighted only while the tree has the focus.
    SetFocus(tree);
    Select(a);
    Paint();
    RECT label, c;
    ASSERT_TRUE(ItemRect(a, label, true));
    GetClientRect(tree, &c);
    EXPECT_EQ(SurfacePixel(tree, label.left + 1, label.top + 2), GetSysColor(COLOR_HIGHLIGHT));
    // Full-row select runs the highlight to the right edge.
    EXPECT_EQ(SurfacePixel(tree, c.right - 3, label.top + 2), GetSysColor(COLOR_HIGHLIGHT));
}

// --- label editing ------------------------------------------------------------------------------------

TEST_F(TreeTest, LabelEditAcceptedCancelledOrRefused)
{
    Make(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM a = Add(L"old name");
    std::wstring ended;
    bool endedNull = false;
    LRESULT accept = TRUE;
    react[TVN_ENDLABELEDITW] = [&](NMHDR* hdr) -> LRESULT {
        auto* di = reinterpret_cast<NMTVDISPINFOW*>(hdr);
        // A null text in TVN_ENDLABELEDIT means the edit was cancelled, which differs from an edit
        // that ended with an empty name.
        endedNull = di->item.pszText == nullptr;
        ended = di->item.pszText ? di->item.pszText : L"";
        EXPECT_EQ(di->item.hItem, a);
        return accept;
    };
    struct Case {
        const char* what;
        int key;
        LRESULT accept;
        const wchar_t* name;
        bool cancelled;
    } cases[] = {
        {"enter, accepted", Qt::Key_Return, TRUE, L"new name", false},
        {"enter, refused by the parent", Qt::Key_Return, FALSE, L"new name", false},
        {"escape", Qt::Key_Escape, TRUE, L"new name", true},
    };
    // Each round puts the old name back first, because the accepted case really renames the item.
    for (auto& k : cases) {
        TVITEMW it{};
        it.mask = TVIF_TEXT;
        it.hItem = a;
        it.pszText = const_cast<LPWSTR>(L"old name");
        SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        accept = k.accept;
        events.clear();
        auto edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(a)));
        ASSERT_TRUE(edit) << k.what;
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0)), edit);
        wchar_t buf[64] = {};
        GetWindowTextW(edit, buf, 64);
        EXPECT_EQ(std::wstring(buf), L"old name") << k.what;
        SetWindowTextW(edit, L"new name");
        KeyPress(edit, k.key);
        PumpMessages(10);
        EXPECT_FALSE(IsWindow(edit)) << k.what;
        EXPECT_EQ(endedNull, k.cancelled) << k.what;
        // The new name stays only in the first case. The second is refused by the parent, and in
        // the third the parent's TRUE changes nothing because the edit was cancelled.
        bool renamed = k.accept && !k.cancelled;
        EXPECT_EQ(Text(a), renamed ? L"new name" : L"old name") << k.what;
        auto codes = Codes();
        auto begin = std::find(codes.begin(), codes.end(), UINT(TVN_BEGINLABELEDITW));
        // A missing begin notification also fails here, because the search would then return the
        // end of the list, which is not less than anything in it.
        EXPECT_LT(begin, std::find(codes.begin(), codes.end(), UINT(TVN_ENDLABELEDITW))) << k.what;
    }
    // TRUE to the begin notification refuses the edit, so no edit window is made and the message
    // answers 0.
    react[TVN_BEGINLABELEDITW] = [](NMHDR*) -> LRESULT { return TRUE; };
    EXPECT_EQ(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(a)), 0);
}

// --- info tips ---------------------------------------------------------------------------------------

TEST_F(TreeTest, InfoTipTextComesFromTheParent)
{
    Make(TVS_HASBUTTONS | TVS_INFOTIP);
    HTREEITEM a = Add(L"with a tip", TVI_ROOT, TVI_LAST, 31);
    auto tips = reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(tips);
    react[TVN_GETINFOTIPW] = [&](NMHDR* hdr) -> LRESULT {
        auto* tip = reinterpret_cast<NMTVGETINFOTIPW*>(hdr);
        EXPECT_EQ(tip->hItem, a);
        EXPECT_EQ(tip->lParam, 31);
        // The buffer arrives holding the item's own label, so a parent that leaves it alone would
        // get the label as the tip. This handler replaces it.
        EXPECT_EQ(std::wstring(tip->pszText), L"with a tip");
        wcsncpy(tip->pszText, L"电话 12345", size_t(tip->cchTextMax));
        return 0;
    };
    RECT label;
    ASSERT_TRUE(ItemRect(a, label, true));
    // The pointer has to be over the item first, since the request below does not say which item
    // is meant.
    MouseMove(tree, label.left + 3, label.top + 3);
    PumpMessages(10);
    // Plays the part of the tip control: the test sends the text request itself instead of waiting
    // for a tip to appear. The tree must turn it into TVN_GETINFOTIP and return the parent's text
    // through lpszText.
    NMTTDISPINFOW di{};
    di.hdr.hwndFrom = tips;
    di.hdr.code = TTN_GETDISPINFOW;
    di.hdr.idFrom = 1;
    SendMessageW(tree, WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&di));
    ASSERT_TRUE(di.lpszText);
    EXPECT_EQ(std::wstring(di.lpszText), L"电话 12345");
}

// --- dragging ----------------------------------------------------------------------------------------

TEST_F(TreeTest, PressAndMoveBeginsADragAShortOneIsAClick)
{
    Make();
    HTREEITEM a = Add(L"drag me");
    RECT label;
    ASSERT_TRUE(ItemRect(a, label, true));
    int x = label.left + 4, y = (label.top + label.bottom) / 2;
    POINT dragAt{-1, -1};
    react[TVN_BEGINDRAGW] = [&](NMHDR* hdr) -> LRESULT {
        dragAt = reinterpret_cast<NMTREEVIEWW*>(hdr)->ptDrag;
        return 0;
    };
    struct Case {
        const char* what;
        int dx;
        // The notification that should result. A press ends either as a drag or as a click, so the
        // checks below require one and exclude the other.
        UINT last;
    } cases[] = {{"moved past the drag distance", 12, TVN_BEGINDRAGW}, {"moved two pixels", 2, NM_CLICK}};
    for (auto& k : cases) {
        events.clear();
        MouseDown(tree, x, y);
        MouseMove(tree, x + k.dx, y);
        MouseUp(tree, x + k.dx, y);
        PumpMessages(10);
        ASSERT_FALSE(events.empty()) << k.what;
        std::vector<UINT> codes = Codes();
        bool dragged = std::find(codes.begin(), codes.end(), UINT(TVN_BEGINDRAGW)) != codes.end();
        bool clicked = std::find(codes.begin(), codes.end(), UINT(NM_CLICK)) != codes.end();
        EXPECT_EQ(dragged, k.last == TVN_BEGINDRAGW) << k.what;
        EXPECT_EQ(clicked, k.last == NM_CLICK) << k.what;
    }
    // ptDrag reports where the button went down, not where the pointer had got to, so the 12-pixel
    // move does not show. The second case starts no drag and leaves the value alone.
    EXPECT_EQ(dragAt.x, x);
    EXPECT_EQ(dragAt.y, y);
    // With TVS_DISABLEDRAGDROP nothing is dragged.
    SetWindowLongPtrW(tree, GWL_STYLE, GetWindowLongPtrW(tree, GWL_STYLE) | TVS_DISABLEDRAGDROP);
    events.clear();
    MouseDown(tree, x, y);
    // 20 pixels is further than the move that started a drag above, so the style alone must be
    // what prevents it.
    MouseMove(tree, x + 20, y);
    MouseUp(tree, x + 20, y);
    PumpMessages(10);
    auto codes = Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), UINT(TVN_BEGINDRAGW)), 0);
}

// An image list with one 16x16 red image whose top-left 4x4 corner is masked out.
HIMAGELIST RedSquare()
{
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 1, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC: a bitmap compatible with a fresh memory DC would be monochrome.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT all{0, 0, 16, 16}, corner{0, 0, 4, 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), key = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &all, red);
    FillRect(dc, &corner, key);
    // The bitmap must not be selected into a DC when it is handed to the image list.
    SelectObject(dc, old);
    DeleteDC(dc);
    // Pixels in the key colour become transparent, which is how the corner gets masked. The list
    // keeps a copy, so the bitmap can be deleted right after.
    ImageList_AddMasked(list, bmp, RGB(255, 0, 255));
    DeleteObject(bmp);
    DeleteObject(red);
    DeleteObject(key);
    return list;
}

RECT WindowRectOf(HWND h)
{
    RECT r{};
    GetWindowRect(h, &r);
    return r;
}

// Follows one drag from start to end. BeginDrag sets the image and its hot spot, DragEnter shows
// it, DragMove places it, and EndDrag destroys the window. With a null lock window the points are
// screen coordinates.
TEST(DragImage, FollowsScreenPointsWithANullLockWindow)
{
    HIMAGELIST list = RedSquare();
    ASSERT_TRUE(ImageList_BeginDrag(list, 0, 5, 6));
    EXPECT_EQ(vl::mfc::DragImageWindow(), nullptr);  // not shown before DragEnter
    ASSERT_TRUE(ImageList_DragEnter(nullptr, 300, 200));
    HWND shown = vl::mfc::DragImageWindow();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(GetWindowLongPtrW(shown, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetParent(shown), nullptr);
    struct Move {
        int x, y;
    } moves[] = {{300, 200}, {340, 220}, {10, 15}, {-3, 400}};
    // The window's corner is the pointer minus the hot spot (5, 6): (300, 200) gives (295, 194),
    // and (-3, 400) gives (-8, 394), so a position partly off the screen is not clamped.
    for (auto& m : moves) {
        ASSERT_TRUE(ImageList_DragMove(m.x, m.y));
        RECT r = WindowRectOf(shown);
        EXPECT_EQ(r.left, m.x - 5) << m.x << "," << m.y;
        EXPECT_EQ(r.top, m.y - 6) << m.x << "," << m.y;
        EXPECT_EQ(r.right - r.left, 16);
        EXPECT_EQ(r.bottom - r.top, 16);
    }
    PumpMessages(10);
    // The point (10, 10) lies outside the masked 4x4 corner and must show the red image.
    EXPECT_EQ(SurfacePixel(shown, 10, 10), RGB(255, 0, 0));
    // The image never takes the pointer: what is under it is found.
    RECT r = WindowRectOf(shown);
    EXPECT_NE(WindowFromPoint(POINT{r.left + 10, r.top + 10}), shown);
    // Hidden and shown again without leaving; DragLeave hides it.
    ImageList_DragShowNolock(FALSE);
    EXPECT_EQ(vl::mfc::DragImageWindow(), nullptr);
    ImageList_DragShowNolock(TRUE);
    // Hiding and showing again must keep the same window, not create a second one.
    EXPECT_EQ(vl::mfc::DragImageWindow(), shown);
    POINT at{}, hot{};
    EXPECT_TRUE(ImageList_GetDragImage(&at, &hot));
    EXPECT_EQ(hot.x, 5);
    // The position reported is the last point given to DragMove, whose y was 400, and not the
    // corner of the window.
    EXPECT_EQ(at.y, 400);
    ImageList_DragLeave(nullptr);
    EXPECT_EQ(vl::mfc::DragImageWindow(), nullptr);
    ImageList_EndDrag();
    EXPECT_FALSE(IsWindow(shown));
    // With no drag in progress a move has nothing to act on and answers FALSE.
    EXPECT_FALSE(ImageList_DragMove(1, 1));
    ImageList_Destroy(list);
}

TEST(DragImage, ALockWindowsPointsAreFromItsCorner)
{
    Parent p(200, 150);
    HIMAGELIST list = RedSquare();
    CImageList images;
    // The CImageList takes over the list and deletes it when it goes out of scope, so there is no
    // ImageList_Destroy in this test.
    images.Attach(list);
    ASSERT_TRUE(images.BeginDrag(0, CPoint(0, 0)));
    CWnd* lock = CWnd::FromHandle(p.hwnd());
    ASSERT_TRUE(CImageList::DragEnter(lock, CPoint(30, 20)));
    RECT pr = WindowRectOf(p.hwnd());
    RECT r = WindowRectOf(vl::mfc::DragImageWindow());
    // The hot spot is (0, 0), so the image's corner is the lock window's corner plus the point.
    // The offset counts from the window rectangle, not from the screen origin.
    EXPECT_EQ(r.left, pr.left + 30);
    EXPECT_EQ(r.top, pr.top + 20);
    CImageList::DragMove(CPoint(50, 60));
    r = WindowRectOf(vl::mfc::DragImageWindow());
    EXPECT_EQ(r.left, pr.left + 50);
    EXPECT_EQ(r.top, pr.top + 60);
    CImageList::DragLeave(lock);
    CImageList::EndDrag();
    // The source list is untouched by the drag.
    EXPECT_EQ(images.GetImageCount(), 1);
}

TEST_F(TreeTest, DragImageOfAnItemHoldsItsImageAndLabel)
{
    Make();
    HIMAGELIST images = RedSquare();
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    HTREEITEM a = Add(L"拖动 drag");
    CTreeCtrl ctl;
    ctl.Attach(tree);
    // The caller owns the returned list and deletes it below, after the drag has ended.
    CImageList* drag = ctl.CreateDragImage(a);
    ctl.Detach();
    ASSERT_TRUE(drag);
    RECT label;
    ASSERT_TRUE(ItemRect(a, label, true));
    int cx = 0, cy = 0;
    ImageList_GetIconSize(drag->m_hImageList, &cx, &cy);
    // The picture is the item's 16-pixel image with the label directly to its right, one row high.
    EXPECT_EQ(cx, 16 + (label.right - label.left));
    EXPECT_EQ(cy, int(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0)));
    // Dragged about the screen, it shows the item's red image.
    ASSERT_TRUE(drag->BeginDrag(0, CPoint(0, 0)));
    CImageList::DragEnter(nullptr, CPoint(100, 100));
    CImageList::DragMove(CPoint(120, 130));
    HWND shown = vl::mfc::DragImageWindow();
    ASSERT_TRUE(shown);
    PumpMessages(10);
    // Column 10 falls within the 16-pixel image, and a point just below the middle row stays clear
    // of the masked corner.
    EXPECT_EQ(SurfacePixel(shown, 10, cy / 2 + 2), RGB(255, 0, 0));
    CImageList::EndDrag();
    delete drag;
    SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
    ImageList_Destroy(images);
}

// --- items deleted inside their own notifications ---------------------------------------------------

TEST_F(TreeTest, DeletingAnItemInsideItsOwnNotificationsIsSafe)
{
    struct Case {
        const char* what;
        UINT code;
    } cases[] = {
        {"selection changing", TVN_SELCHANGINGW},
        {"selection changed", TVN_SELCHANGEDW},
        {"expanding", TVN_ITEMEXPANDINGW},
        {"expanded", TVN_ITEMEXPANDEDW},
        {"deleted (deleted again)", TVN_DELETEITEMW},
    };
    Make();
    for (auto& k : cases) {
        // One tree serves all the cases, and a null item deletes everything, so each round starts
        // empty.
        SendMessageW(tree, TVM_DELETEITEM, 0, 0);
        react.clear();
        HTREEITEM a = Add(L"a");
        HTREEITEM a1 = Add(L"a1", a);
        Add(L"a2", a);
        HTREEITEM b = Add(L"b");
        // The code is captured by value; the item handles are captured by reference and stay valid
        // until the round ends.
        react[k.code] = [&, code = k.code](NMHDR* hdr) -> LRESULT {
            auto* nm = reinterpret_cast<NMTREEVIEWW*>(hdr);
            // A deletion names its item in itemOld, while selection and expansion notifications
            // name it in itemNew.
            HTREEITEM self = code == TVN_DELETEITEMW ? nm->itemOld.hItem : nm->itemNew.hItem;
            bool expanding = code == TVN_ITEMEXPANDINGW || code == TVN_ITEMEXPANDEDW;
            if (self != (expanding ? a : a1))
                return 0;  // only the item the case is about
            // Deletes the item while the tree is still in the middle of notifying about it. In the
            // deletion case this asks for the removal of an item already on its way out, so the
            // tree has to refuse it or the handler would call itself without end.
            SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(self));
            if (code == TVN_DELETEITEMW)
                SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a));  // and its parent
            return 0;
        };
        if (k.code == TVN_SELCHANGINGW || k.code == TVN_SELCHANGEDW)
            Select(a1);
        else if (k.code == TVN_DELETEITEMW)
            Delete(a1);
        else
            Expand(a, TVE_EXPAND);
        // From here on the tree is only inspected, so no reaction may change it any more.
        react.clear();
        // The tree still walks, paints and answers.
        Paint();
        // A std::function, because the lambda has to call itself by name to go down into the
        // children.
        std::function<int(HTREEITEM)> countUnder = [&](HTREEITEM parent) {
            int n = 0;
            for (HTREEITEM h = Next(parent, TVGN_CHILD); h; h = Next(h, TVGN_NEXT))
                n += 1 + countUnder(h);
            return n;
        };
        // Starting from null counts from the top level. If the walk and the tree's own count
        // differ, an item was lost from the links or from the count.
        EXPECT_EQ(countUnder(nullptr), int(SendMessageW(tree, TVM_GETCOUNT, 0, 0))) << k.what;
        EXPECT_EQ(Text(b), L"b") << k.what;
        HTREEITEM caret = Next(nullptr, TVGN_CARET);
        // Which item ends up as caret is left open, and there may be none. If there is one, it
        // must also carry the selected state.
        if (caret) {
            EXPECT_TRUE(State(caret) & TVIS_SELECTED) << k.what;
        }
    }
}

TEST_F(TreeTest, DestroyingTheTreeInsideANotificationIsSafe)
{
    Make();
    HTREEITEM a = Add(L"a");
    Add(L"a1", a);
    react[TVN_ITEMEXPANDINGW] = [&](NMHDR*) -> LRESULT {
        // The window is gone when the handler returns, so TVM_EXPAND has to notice that, touch
        // nothing more and answer FALSE.
        DestroyWindow(tree);
        return 0;
    };
    EXPECT_FALSE(Expand(a, TVE_EXPAND));
    EXPECT_FALSE(IsWindow(tree));
}

TEST_F(TreeTest, EveryItemIsReportedDeletedChildrenFirst)
{
    Make();
    HTREEITEM a = Add(L"a");
    HTREEITEM a1 = Add(L"a1", a);
    HTREEITEM a11 = Add(L"a11", a1);
    HTREEITEM b = Add(L"b");
    events.clear();
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    std::vector<HTREEITEM> gone;
    for (auto& e : events)
        if (e.code == TVN_DELETEITEMW)
            gone.push_back(e.oldItem);
    // Deletion goes depth first: a11 before its parent a1, then a, and then the next top-level
    // item b. A parent that frees per-item data can therefore still rely on the ancestors of each
    // item it hears about.
    EXPECT_EQ(gone, (std::vector<HTREEITEM>{a11, a1, a, b}));
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(Next(nullptr, TVGN_ROOT), nullptr);
}

// --- CTreeCtrl -------------------------------------------------------------------------------------------

TEST_F(TreeTest, TreeCtrlWrapsTheMessages)
{
    // The same behaviour as the message tests, reached through CTreeCtrl's methods on a window it
    // did not create. The wrapper borrows the fixture's handle and detaches at the end.
    Make();
    CTreeCtrl ctl;
    ASSERT_TRUE(ctl.Attach(tree));
    HTREEITEM org = ctl.InsertItem(L"组织 org");
    HTREEITEM person = ctl.InsertItem(L"张三", org);
    ctl.SetItemData(person, 1234);
    EXPECT_EQ(ctl.GetItemData(person), DWORD_PTR(1234));
    EXPECT_EQ(ctl.GetItemText(person), CString(L"张三"));
    EXPECT_TRUE(ctl.ItemHasChildren(org));
    EXPECT_FALSE(ctl.ItemHasChildren(person));
    EXPECT_EQ(ctl.GetChildItem(org), person);
    EXPECT_EQ(ctl.GetParentItem(person), org);
    EXPECT_EQ(ctl.GetRootItem(), org);
    EXPECT_TRUE(ctl.Expand(org, TVE_EXPAND));
    EXPECT_EQ(ctl.GetNextVisibleItem(org), person);
    EXPECT_TRUE(ctl.SelectItem(person));
    EXPECT_EQ(ctl.GetSelectedItem(), person);
    CRect r;
    EXPECT_TRUE(ctl.GetItemRect(person, &r, TRUE));
    UINT flags = 0;
    EXPECT_EQ(ctl.HitTest(CPoint(r.left + 2, r.top + 2), &flags), person);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    EXPECT_EQ(ctl.GetCount(), 2u);
    // 600 characters is longer than a small fixed buffer would hold, so GetItemText must return
    // the whole text and not a cut one.
    std::wstring longText(600, L'x');
    ctl.SetItemText(person, longText.c_str());
    EXPECT_EQ(ctl.GetItemText(person).GetLength(), 600);
    EXPECT_TRUE(ctl.DeleteAllItems());
    EXPECT_EQ(ctl.GetCount(), 0u);
    ctl.Detach();
}

// --- reflection, right clicks and editing by a second click ---------------------------------------------

// A tree that handles its own drag start and painting, as the contact trees do.
class CSelfDrawnTree : public CTreeCtrl {
public:
    std::vector<HTREEITEM> dragged;
    // Counts the custom draw calls after the pre-paint stage. No post-paint is requested, so this
    // is one for each item drawn.
    int itemStages = 0;

protected:
    void OnBeginDrag(NMHDR* hdr, LRESULT* result)
    {
        dragged.push_back(reinterpret_cast<NMTREEVIEWW*>(hdr)->itemNew.hItem);
        *result = 0;
    }
    // Nothing but the pre-paint answer brings the item stages. Without CDRF_NOTIFYITEMDRAW there,
    // the counter would stay at 0.
    void OnCustomDraw(NMHDR* hdr, LRESULT* result)
    {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(hdr);
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
            *result = CDRF_NOTIFYITEMDRAW;
        else {
            ++itemStages;
            *result = CDRF_DODEFAULT;
        }
    }
    DECLARE_MESSAGE_MAP()
};

// ON_NOTIFY_REFLECT handles notifications the parent received and passed back to the control that
// sent them, so the host needs no code for them.
BEGIN_MESSAGE_MAP(CSelfDrawnTree, CTreeCtrl)
ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBeginDrag)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

TEST(TreeCtrl, ReflectedNotificationsReachTheTreeItself)
{
    // A plain CWnd without handlers, so whatever the tree records can have arrived only by
    // reflection.
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, 60, 60, 300, 200, nullptr,
                              nullptr));
    CSelfDrawnTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 150), &host, 3));
    HTREEITEM a = tree.InsertItem(L"drag me");
    tree.InsertItem(L"second");
    tree.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpMessages(10);
    // Two items painted once make two item stages.
    EXPECT_EQ(tree.itemStages, 2);
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(a, &label, TRUE));
    MouseDown(tree, label.left + 3, label.top + 3);
    // Moves 27 pixels from the press point, enough to start a drag.
    MouseMove(tree, label.left + 30, label.top + 3);
    MouseUp(tree, label.left + 30, label.top + 3);
    PumpMessages(10);
    EXPECT_EQ(tree.dragged, std::vector<HTREEITEM>{a});
    host.DestroyWindow();
}

TEST_F(TreeTest, RightClickAsksTheParentThenOffersAContextMenu)
{
    Make();
    HTREEITEM a = Add(L"right");
    int menus = 0;
    p.on[WM_CONTEXTMENU] = [&](WPARAM wParam, LPARAM, bool&) -> LRESULT {
        EXPECT_EQ(reinterpret_cast<HWND>(wParam), tree);
        ++menus;
        return 0;
    };
    RECT label;
    ASSERT_TRUE(ItemRect(a, label, true));
    struct Case {
        LRESULT answer;
        // How many context menu requests should follow. An answer of 0 lets the default handling
        // go on to WM_CONTEXTMENU, while TRUE says the parent dealt with the click and stops it.
        int menus;
    } cases[] = {{0, 1}, {TRUE, 0}};
    for (auto& c : cases) {
        menus = 0;
        events.clear();
        react[NM_RCLICK] = [&](NMHDR*) -> LRESULT { return c.answer; };
        Click(tree, label.left + 3, label.top + 3, Qt::RightButton);
        PumpMessages(10);
        auto codes = Codes();
        EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(NM_RCLICK)), codes.end());
        EXPECT_EQ(menus, c.menus) << "answer " << c.answer;
    }
}

TEST_F(TreeTest, ASecondClickOnTheSelectedLabelStartsEditing)
{
    Make(TVS_HASBUTTONS | TVS_EDITLABELS);
    HTREEITEM a = Add(L"rename me");
    RECT label;
    ASSERT_TRUE(ItemRect(a, label, true));
    Click(tree, label.left + 3, label.top + 3);  // selects
    PumpMessages(10);
    EXPECT_EQ(Next(nullptr, TVGN_CARET), a);
    // The first click only selects, so there must be no edit control yet.
    EXPECT_EQ(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0), 0);
    // Waits longer than the default double-click time of 500 ms, so the next click counts as a
    // second single click and not as a double click.
    PumpMessages(600);
    Click(tree, label.left + 3, label.top + 3);  // edits, once the double-click time passed
    EXPECT_TRUE(PumpUntil([&] { return SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0) != 0; }, 2000));
    // TRUE cancels the edit, and the edit control has to be gone as soon as the message returns.
    SendMessageW(tree, TVM_ENDEDITLABELNOW, TRUE, 0);
    EXPECT_EQ(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0), 0);
}

} // namespace
