// The recipient list and the group-mail search list: their row controls and notifications,
// the use count and the released-later records, the searches, the chosen row and Enter, and
// the empty-list hint on the surface.
#include "picker_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using namespace pickertest;

// Drives two owner-drawn list boxes through simulated mouse input and direct calls, then checks
// what their owner heard, what the row records hold and which pixels were painted. Each fixture
// creates its list in a 260 by 200 area under a spy window and takes click targets from the list's
// own layout, so the tests hold no button positions of their own. A test adds heap-made records,
// clicks, lets the message queue run and compares the spy's story, a string of code and row pairs
// such as "3:-1". The notices of the recipient list give -1 as the row, while those of the search
// list give the row's index.
constexpr DWORD kListStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

// The record is handed to the list when it is added, and from then on the list releases it. A
// caller that still needs it after its row is gone may read it until the list is emptied.
tagSelectEdtLBItemDetailData* Recipient(const wchar_t* text, const wchar_t* address = L"", LONG uses = 0)
{
    auto* r = new tagSelectEdtLBItemDetailData;
    r->text = text;
    r->address = address;
    r->useCount = uses;
    return r;
}

// Clicks go through the window as a user's would, while rows are added by direct calls. Test
// methods run between SetUp and TearDown, so the window exists throughout.
class RecipientList : public ::testing::Test {
protected:
    CSpy owner;
    CSelectEditListBox list;

    void SetUp() override
    {
        ASSERT_TRUE(list.Create(kListStyle, CRect(0, 0, 260, 200), &owner, 1023));
        list.SetNotifyWnd(owner.GetSafeHwnd());
        // Parks the pointer in the bottom right corner, below the few rows a test adds, so that a
        // row does not start out hovered.
        kit::MouseMove(list.GetSafeHwnd(), 250, 195);
    }
    void TearDown() override { list.DestroyWindow(); }

    // Works from the record and the row's present rectangle. The parts must be asked for again
    // after rows move or controls are shown or hidden, and the row must exist because its record
    // is dereferenced.
    CSelectEditListBox::RowParts Parts(int row)
    {
        CRect r;
        list.GetItemRect(row, &r);
        return CSelectEditListBox::Layout(*list.GetItemData(row), r);
    }
    // The queue is run after the click so that whatever the click posted has been handled before
    // the test looks at the owner or the rows.
    void ClickAt(CPoint p)
    {
        kit::Click(list.GetSafeHwnd(), p.x, p.y);
        kit::PumpMessages(10);
    }
};

TEST_F(RecipientList, DeleteButtonReportsThenRemovesTheRow)
{
    list.AppendItem(Recipient(L"张三 <zs@example.com>"));
    list.AppendItem(Recipient(L"李四 <ls@example.com>"));
    list.AppendItem(Recipient(L"王五 <ww@example.com>"));
    // Kept so that the record can be read after its row has gone.
    tagSelectEdtLBItemDetailData* second = list.GetItemData(1);
    // The record is still there while the owner is told.
    owner.onHeard = [&](const Heard& h) {
        EXPECT_EQ(list.GetCount(), 3);
        EXPECT_EQ(static_cast<const tagSelectEdtLBItemDetailData*>(h.record)->text, L"李四 <ls@example.com>");
    };
    ClickAt(Parts(1).del.CenterPoint());
    // Emptying the list reports its rows as well, and the count of three expected in the callback
    // would not hold then.
    owner.onHeard = nullptr;
    EXPECT_EQ(owner.Story(WM_SELECTEDITLIST_NOTIFY), "3:-1");
    EXPECT_EQ(owner.Of(WM_SELECTEDITLIST_NOTIFY)[0].ctrl, 1023);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetItemData(1)->text, L"王五 <ww@example.com>");
    // The third row has moved from 2 to 1, and the index stored in its record must move with it.
    EXPECT_EQ(list.GetItemData(1)->index, 1);
    // Released later: the record stays readable until the list is emptied.
    EXPECT_EQ(list.ReleasedCount(), 1u);
    EXPECT_EQ(second->text, L"李四 <ls@example.com>");
    list.ResetContentEx();
    EXPECT_EQ(list.ReleasedCount(), 0u);
}

// Without force the count drops by one and the row goes when the result is exactly zero: 1 becomes
// 0 and the row goes, 3 becomes 2 and it stays, 0 becomes -1 and it stays. With force the count is
// left alone and the row goes.
TEST_F(RecipientList, DeleteItemExFollowsTheUseCount)
{
    struct Case {
        const char* what;
        LONG uses;
        int force;
        bool removed;
        LONG usesAfter;
    } cases[] = {
        {"the last use removes the row", 1, 0, true, 0},
        {"a row of no uses stays and goes below zero", 0, 0, false, -1},
        {"more uses keep the row", 3, 0, false, 2},
        {"force removes whatever the count", 3, 1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptying releases the record of the round before. It also reports rows that are still
        // there, so the owner's notices are cleared after it and not before.
        list.ResetContentEx();
        owner.heard.clear();
        list.AppendItem(Recipient(L"甲", L"a@example.com", c.uses));
        // Fetched before the deletion, since a removed row can no longer be asked for its record.
        // Reading it afterwards relies on the list's late release.
        tagSelectEdtLBItemDetailData* record = list.GetItemData(0);
        // The result is 1 and the delete notice is sent even when the row stays, so neither tells
        // the caller that a row was removed.
        EXPECT_EQ(list.DeleteItemEx(0, c.force), 1);
        EXPECT_EQ(owner.Story(WM_SELECTEDITLIST_NOTIFY), "3:-1");
        EXPECT_EQ(list.GetCount(), c.removed ? 0 : 1);
        EXPECT_EQ(record->useCount, c.usesAfter);
    }
    // Indexes outside the list, whether too high or negative, are refused with 0.
    EXPECT_EQ(list.DeleteItemEx(5, 1), 0);
    EXPECT_EQ(list.DeleteItem(-1), 0);
}

TEST_F(RecipientList, ExistenceAndSearches)
{
    // There is no object at this address. The test works as long as the list compares such
    // pointers by value and does not call through them.
    auto* object = reinterpret_cast<IDispatch*>(0x4321);
    tagSelectEdtLBItemDetailData* r = Recipient(L"张三", L"Zhang.San@Example.com");
    r->object = object;
    list.AppendItem(r);
    struct Case {
        const wchar_t* text;
        int exists;
    } cases[] = {{L"", 1}, {nullptr, 1}, {L"zhang.san@example.COM", 1}, {L"li.si@example.com", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(list.IsExist(c.text), c.exists) << (c.text ? "text" : "null");
    // A null object counts as existing here, yet FindItem below gives -1 for it. The two calls are
    // therefore not interchangeable for null.
    EXPECT_EQ(list.IsExist(static_cast<IDispatch*>(nullptr)), 1);
    EXPECT_EQ(list.IsExist(object), 1);
    EXPECT_EQ(list.IsExist(reinterpret_cast<IDispatch*>(0x999)), 0);
    EXPECT_EQ(list.FindItem(object), 0);
    EXPECT_EQ(list.FindItem(nullptr), -1);
    EXPECT_EQ(list.GetItemData(3), nullptr);
    // A null record is refused with -1 and adds no row.
    EXPECT_EQ(list.InsertItem(0, nullptr, 1), -1);
}

TEST_F(RecipientList, InsertAtTheTopRenumbersAndReports)
{
    list.AppendItem(Recipient(L"一"));
    list.AppendItem(Recipient(L"二"));
    // The result is the new row's index. With 1 as the last argument the owner gets one notice,
    // code 4.
    EXPECT_EQ(list.InsertItem(0, Recipient(L"零"), 1), 0);
    EXPECT_EQ(owner.Story(WM_SELECTEDITLIST_NOTIFY), "4:-1");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list.GetItemData(i)->index, i);
        EXPECT_EQ(list.GetItemData(i)->ctrlId, 1023);
    }
    EXPECT_EQ(list.GetItemText(0), L"零");
    EXPECT_EQ(list.AddItem(Recipient(L"首")), 0);  // no notification
    EXPECT_EQ(owner.Of(WM_SELECTEDITLIST_NOTIFY).size(), 1u);
    // The row 二 started at 1, went to 2 when 零 was inserted and to 3 when 首 was added at the top.
    EXPECT_EQ(list.GetItemData(3)->index, 3);
}

// Finding a contact's row goes through an index of the rows; every way the rows change must
// leave it answering what a walk down the list would: the first row holding the object.
TEST_F(RecipientList, FindItemFollowsTheRowsThroughEveryChange)
{
    // Four distinct made-up addresses stand for A, B, C and D. They serve as keys and point at no
    // objects.
    IDispatch* const objects[] = {reinterpret_cast<IDispatch*>(0xA0), reinterpret_cast<IDispatch*>(0xB0),
                                  reinterpret_cast<IDispatch*>(0xC0), reinterpret_cast<IDispatch*>(0xD0)};
    auto row = [&](int object, const wchar_t* address) {
        tagSelectEdtLBItemDetailData* r = Recipient(L"", address);
        r->object = objects[object];
        return r;
    };
    // The steps build on one another, so their order matters. The rows run A B C, then D A B C,
    // then D A B C A, then D B C A once the first A is deleted. The sorted B lands last, which
    // leaves the first B at 1.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::array<int, 4> rows;  // of A, B, C, D
        bool renumbered = true;   // not by a change the list was not told of
    } steps[] = {
        {"appended", [&] { list.AppendItem(row(0, L"a@x")), list.AppendItem(row(1, L"b@x")), list.AppendItem(row(2, L"c@x")); },
         {0, 1, 2, -1}},
        {"inserted at the top", [&] { list.InsertItem(0, row(3, L"d@x"), 0); }, {1, 2, 3, 0}},
        {"a second row of A", [&] { list.AppendItem(row(0, L"a2@x")); }, {1, 2, 3, 0}},
        {"the first A removed", [&] { list.DeleteItem(1); }, {3, 1, 2, 0}},
        {"a sorted row", [&] { list.AddSortItem(row(1, L"b2@x")); }, {3, 1, 2, 0}},
        {"a row removed behind the list's back",
         [&] {
             // The record is freed and the row's pointer cleared before the base class removes the
             // row, so the list cannot reach a freed record while the row goes. Calling the base
             // class directly bypasses the list's own bookkeeping. D was at the top, so A, B and C
             // each move up by one.
             delete list.GetItemData(0);
             list.SetItemDataPtr(0, nullptr);
             list.CListBox::DeleteString(0);
         },
         {2, 0, 1, -1},
         false},
        {"emptied", [&] { list.ResetContentEx(); }, {-1, -1, -1, -1}},
        {"filled again", [&] { list.AppendItem(row(2, L"c@x")); }, {-1, -1, 0, -1}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        for (int i = 0; i < 4; ++i) {
            // Objects are looked up after each step, so an index left stale by one change shows up
            // at that change and not later.
            EXPECT_EQ(list.FindItem(objects[i]), step.rows[size_t(i)]) << "object " << i;
            EXPECT_EQ(list.IsExist(objects[i]), step.rows[size_t(i)] >= 0 ? 1 : 0) << "object " << i;
        }
        for (int i = 0; step.renumbered && i < list.GetCount(); ++i)
            EXPECT_EQ(list.GetItemData(i)->index, i);
    }
    // The last step left a single row, C. The address search must find it in spite of the
    // different case and must have forgotten D's address.
    EXPECT_EQ(list.IsExist(L"C@X"), 1);
    EXPECT_EQ(list.IsExist(L"d@x"), 0);
    // B is appended at 1 and moves to 0 when C's row is deleted, so both the lookup and the stored
    // index have to follow.
    list.AppendItem(row(1, L"b@x"));
    list.DeleteItem(0);
    EXPECT_EQ(list.FindItem(objects[1]), 0);
    EXPECT_EQ(list.GetItemData(0)->index, 0);
}

// The controls are laid out from the right edge: delete starts 19 pixels in, edit at 19 + 18 = 37
// and the check box at 37 + 23 = 60, where the text area ends.
TEST_F(RecipientList, ControlsAndTheTextArea)
{
    list.AppendItem(Recipient(L"甲"));
    CRect row;
    list.GetItemRect(0, &row);
    auto p = Parts(0);
    EXPECT_EQ(p.del.left, row.right - 19);
    EXPECT_EQ(p.edit.left, p.del.left - 18);
    EXPECT_EQ(p.check.left, p.edit.left - 23);
    EXPECT_EQ(p.text.right, p.check.left);
    // The three zeros hide the check box, the edit button and the delete button of row 0.
    list.ShowItemCtrl(0, 0, 0, 0);
    CRect text;
    ASSERT_TRUE(list.GetItemTextRect(0, text));
    EXPECT_EQ(text.right, row.right);  // no controls: the text runs to the edge
    EXPECT_EQ(text.left, 8);
    // Row 4 does not exist: the rectangle query returns false and the setter 0.
    EXPECT_FALSE(list.GetItemTextRect(4, text));
    EXPECT_EQ(list.ShowItemCtrl(4, 1, 1, 1), 0);
}

// In the story 0 is a tick, 2 the edit button and 1 an untick, so clicking box, button and box
// again reads 0, 2, 1.
TEST_F(RecipientList, CheckBoxTicksEditReportsAndDisabledBoxesStay)
{
    list.AppendItem(Recipient(L"甲"));
    list.AppendItem(Recipient(L"乙"));
    ClickAt(Parts(0).check.CenterPoint());
    ClickAt(Parts(0).edit.CenterPoint());
    ClickAt(Parts(0).check.CenterPoint());
    EXPECT_EQ(owner.Story(WM_SELECTEDITLIST_NOTIFY), "0:-1 2:-1 1:-1");
    EXPECT_EQ(list.GetItemData(0)->flags & kSelEditRowTicked, 0u);

    owner.heard.clear();
    // Disabling gives the box state 3. A click on it then neither sends a notice nor changes the
    // tick.
    list.EnableItemCheckBox(1, 0);
    ClickAt(Parts(1).check.CenterPoint());
    EXPECT_TRUE(owner.Of(WM_SELECTEDITLIST_NOTIFY).empty());
    EXPECT_EQ(list.GetItemData(1)->checkTicked, 0);
    EXPECT_EQ(list.GetItemData(1)->checkState, 3);
    // The pixel is read from the painted surface, so the disabled look has to be drawn first.
    Repaint(list);
    // The disabled picture's frame is grey.
    const CRect box = Parts(1).check;
    EXPECT_EQ(kit::SurfacePixel(list.GetSafeHwnd(), box.left, box.CenterPoint().y), RGB(190, 190, 190));
    EXPECT_EQ(list.EnableItemEdtBtn(7, 0), 0);
    EXPECT_EQ(list.EnableItemDelBtn(1, 0), 1);
    // The delete button was disabled just before, so a click on it leaves both rows in place.
    ClickAt(Parts(1).del.CenterPoint());
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(RecipientList, ResetReportsEveryRowInOrder)
{
    list.AppendItem(Recipient(L"甲"));
    list.AppendItem(Recipient(L"乙"));
    // Deleted before the callback is set. Its record is still waiting for release when the list is
    // emptied, and it must not be reported a second time.
    list.DeleteItem(0);
    std::vector<std::wstring> told;
    owner.onHeard = [&](const Heard& h) {
        // The text is copied, because the records are released by the time the list has been
        // emptied.
        told.push_back(static_cast<const tagSelectEdtLBItemDetailData*>(h.record)->text.GetString());
    };
    // Appending sends no notice; otherwise 丙 would also stand at the head of the expected texts.
    list.AppendItem(Recipient(L"丙"));
    list.ResetContentEx();
    owner.onHeard = nullptr;
    EXPECT_EQ(told, (std::vector<std::wstring>{L"乙", L"丙"}));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.ReleasedCount(), 0u);
}

TEST_F(RecipientList, EmptyListHintAndItsLines)
{
    list.SetEnableInitShowItem(1, nullptr);
    Repaint(list);
    const HWND h = list.GetSafeHwnd();
    // Looks for one pixel of the hint's grey within a band, so the exact shape and place of the
    // letters do not matter.
    EXPECT_TRUE(AnyPixel(h, CRect(0, 20, 260, 45), RGB(193, 193, 193)));
    // The line under the hint is two pixels high, at y 52 and 53, and starts at x 8. The
    // neighbours at x 7, y 51 and y 54 must still be white.
    for (int y : {52, 53}) {
        EXPECT_EQ(kit::SurfacePixel(h, 130, y), RGB(233, 233, 233)) << y;
        EXPECT_EQ(kit::SurfacePixel(h, 8, y), RGB(233, 233, 233)) << y;
        EXPECT_EQ(kit::SurfacePixel(h, 7, y), RGB(255, 255, 255)) << y;
    }
    EXPECT_EQ(kit::SurfacePixel(h, 130, 51), RGB(255, 255, 255));
    EXPECT_EQ(kit::SurfacePixel(h, 130, 54), RGB(255, 255, 255));
    // One row hides them.
    list.AppendItem(Recipient(L"甲"));
    Repaint(list);
    EXPECT_EQ(kit::SurfacePixel(h, 130, 52), RGB(255, 255, 255));
    // The band starts at 29 here and not at 20, which leaves out the top strip where the new row
    // is painted.
    EXPECT_FALSE(AnyPixel(h, CRect(0, 29, 260, 45), RGB(193, 193, 193)));
}

TEST_F(RecipientList, TickedAndHoveredRowLooks)
{
    list.AppendItem(Recipient(L"甲"));
    list.AppendItem(Recipient(L"乙"));
    // Row 0 is ticked and the pointer then moves to row 1, so the two looks appear side by side on
    // different rows.
    ClickAt(Parts(0).check.CenterPoint());
    const CPoint over = Parts(1).text.CenterPoint();
    kit::MouseMove(list.GetSafeHwnd(), over.x, over.y);
    kit::PumpMessages(10);
    EXPECT_NE(list.GetItemData(1)->flags & kSelEditRowHover, 0u);
    Repaint(list);
    const HWND h = list.GetSafeHwnd();
    for (int row : {0, 1}) {
        // Both looks share the colour of the frame's top edge. They differ one pixel further down,
        // where the ticked row is paler than the hovered one.
        const CRect hover = Parts(row).hover;
        EXPECT_EQ(kit::SurfacePixel(h, hover.CenterPoint().x, hover.top), RGB(154, 223, 254)) << row;
        EXPECT_EQ(kit::SurfacePixel(h, hover.CenterPoint().x, hover.top + 1),
                  row == 0 ? RGB(241, 253, 254) : RGB(204, 239, 254))
            << row;
    }
    // Magenta is a common mask colour in bitmaps and must not show up in the painted rows.
    EXPECT_FALSE(AnyPixel(h, CRect(0, 0, 260, 60), RGB(255, 0, 255)));
    kit::MouseLeave(h);
    kit::PumpMessages(10);
    EXPECT_EQ(list.GetItemData(1)->flags & kSelEditRowHover, 0u);
}

// --- the search list ---------------------------------------------------------------------------

tagGroupMailFindLBItemDetailData* Found(const wchar_t* text)
{
    auto* r = new tagGroupMailFindLBItemDetailData;
    r->text = text;
    // Hides the third box, so these rows show two: box[0] nearest the right edge and box[1] to its
    // left.
    r->box[2].shown = 0;
    return r;
}

class SearchList : public ::testing::Test {
protected:
    CSpy owner;
    CDisplyGroupMailFindListBox list;

    void SetUp() override
    {
        ASSERT_TRUE(list.Create(kListStyle, CRect(0, 0, 260, 200), &owner, 1050));
        // The notices carry the id given here, 77, and not the window's own control id, 1050.
        list.SetNotifyWnd(owner.GetSafeHwnd(), 77);
        kit::MouseMove(list.GetSafeHwnd(), 250, 195);
    }
    void TearDown() override { list.DestroyWindow(); }
    CDisplyGroupMailFindListBox::RowParts Parts(int row)
    {
        CRect r;
        list.GetItemRect(row, &r);
        return list.Layout(*list.GetItemData(row), r);
    }
    void ClickAt(CPoint p)
    {
        kit::Click(list.GetSafeHwnd(), p.x, p.y);
        kit::PumpMessages(10);
    }
    // Reads the highlight from the row's flags, which is separate from the list box's current
    // selection. The row must exist.
    bool Chosen(int row) { return (list.GetItemData(row)->flags & kGMFindRowChosen) != 0; }
};

TEST_F(SearchList, EnterChoosesTheTopRowOrNothing)
{
    // With no rows Enter does nothing and tells the owner nothing.
    list.EnterKeySendMsg();
    EXPECT_TRUE(owner.heard.empty());
    list.AppendItem(Found(L"张三"));
    list.AppendItem(Found(L"李四"));
    // No row was selected beforehand, and Enter takes the top one: it is highlighted, becomes the
    // current selection and is reported with code 2 and the list's own record.
    list.EnterKeySendMsg();
    EXPECT_EQ(owner.Story(WM_FINDLMLIST_NOTIFY), "2:0");
    EXPECT_EQ(owner.Of(WM_FINDLMLIST_NOTIFY)[0].ctrl, 77);
    EXPECT_EQ(owner.Of(WM_FINDLMLIST_NOTIFY)[0].record, list.GetItemData(0));
    EXPECT_TRUE(Chosen(0));
    EXPECT_EQ(list.GetCurSel(), 0);
}

TEST_F(SearchList, BoxClickOnAnotherRowMovesTheHighlightWithoutChoosing)
{
    list.AppendItem(Found(L"张三"));
    list.AppendItem(Found(L"李四"));
    ClickAt(Parts(0).text.CenterPoint());
    EXPECT_EQ(owner.Story(WM_FINDLMLIST_NOTIFY), "2:0");
    EXPECT_TRUE(Chosen(0));

    owner.heard.clear();
    // Clicking a box in another row moves the highlight there but sends just the box's notice, 0
    // for checked, without the code 2 that a click on the text sends.
    ClickAt(Parts(1).box[1].CenterPoint());
    EXPECT_EQ(owner.Story(WM_FINDLMLIST_NOTIFY), "0:1");
    EXPECT_FALSE(Chosen(0));
    EXPECT_TRUE(Chosen(1));
    EXPECT_EQ(list.GetItemData(1)->box[1].checked, 1);
    // The same box again unchecks it, code 1. The owner's notices were not cleared in between, so
    // the story shows both clicks.
    ClickAt(Parts(1).box[1].CenterPoint());
    EXPECT_EQ(owner.Story(WM_FINDLMLIST_NOTIFY), "0:1 1:1");

    // A disabled box neither reacts nor changes; the click then chooses the row.
    owner.heard.clear();
    list.EnableItemCheckBox(1, 0, 0);
    ClickAt(Parts(1).box[0].CenterPoint());
    EXPECT_EQ(owner.Story(WM_FINDLMLIST_NOTIFY), "2:0");
    EXPECT_EQ(list.GetItemData(1)->box[0].checked, 0);
    EXPECT_EQ(list.GetItemData(1)->box[0].state, 3);

    // Below the last row: the highlight goes.
    owner.heard.clear();
    ClickAt(CPoint(100, 150));
    EXPECT_FALSE(Chosen(1));
    // The click below the rows clears the current selection along with the highlight, and the
    // owner is not told.
    EXPECT_EQ(list.GetCurSel(), -1);
    EXPECT_TRUE(owner.heard.empty());
}

TEST_F(SearchList, GeometryAndSetters)
{
    list.AppendItem(Found(L"张三"));
    CRect row;
    list.GetItemRect(0, &row);
    auto p = Parts(0);
    EXPECT_EQ(p.box[0].left, row.right - 35);  // no scroll range beyond 10
    // Counted from the right edge, box[0] starts 35 pixels in, box[1] at 65, and the text ends at
    // 67. The hidden third box takes no room.
    EXPECT_EQ(p.box[1].left, p.box[0].left - 30);
    EXPECT_TRUE(p.box[2].IsRectEmpty());
    EXPECT_EQ(p.text.left, 27);
    EXPECT_EQ(p.text.right, p.box[1].left - 2);
    // Without the head picture the text starts 14 pixels further left, at 13 and not 27.
    list.GetItemData(0)->headShown = 0;
    EXPECT_EQ(Parts(0).text.left, 13);
    // Box indexes run from 0 to 2. The hidden box 2 can still be set, while box 3 and a row that
    // does not exist are refused with 0.
    EXPECT_EQ(list.SetItemCheckBox(0, 2, 1), 1);
    EXPECT_EQ(list.SetItemCheckBox(0, 3, 1), 0);
    EXPECT_EQ(list.ShowItemCheckBox(3, 0, 1), 0);
    // Disabled first, so that the state of 0 checked below comes from showing the box and is not
    // just its starting value.
    list.EnableItemCheckBox(0, 0, 0);
    EXPECT_EQ(list.ShowItemCheckBox(0, 0, 1), 1);
    EXPECT_EQ(list.GetItemData(0)->box[0].state, 0);  // showing a box enables it again
    EXPECT_EQ(list.AppendItem(nullptr), -1);
    list.ResetContentEx();
    EXPECT_EQ(list.GetCount(), 0);
}

} // namespace
