// The shared in-place cell editors and the clip-track display edit.
#include "InPlaceCtrl.h"
#include "ShowClipTrackEdit.h"
#include "common/skin_fake.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace vxtest;

namespace {

// What the list heard at the end of an edit: the text is copied during the notice, as the
// notice's buffer belongs to the editor.
struct EndOfEdit {
    // ListProc fills this struct by position, so the order code, from, row and column, text must
    // match its push_back.
    UINT code;
    UINT_PTR from;
    int row, column;
    std::wstring text;
};
// Shared by the tests through ListProc. A new List empties it, so the counts below start from zero
// for each list.
std::vector<EndOfEdit> g_ends;
int g_beeps = 0;

LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Every WM_NOTIFY is recorded whatever its code, so a test that expects one entry also proves
    // that no other notice reached the list. A null text pointer is stored as an empty string.
    if (msg == WM_NOTIFY) {
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(lp);
        g_ends.push_back({info->hdr.code, info->hdr.idFrom, info->item.iItem, info->item.iSubItem,
                          info->item.pszText ? std::wstring(info->item.pszText) : std::wstring()});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// A list stand-in: a framework window (so the editor's parent font and focus calls work)
// whose procedure copies the end-of-edit notices.
struct List {
    HWND hwnd = nullptr;
    CWnd wnd;
    List()
    {
        // The static initialiser runs once per process, because a class name can be registered
        // only once while several tests and loop passes each build a List.
        static ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = ListProc;
            wc.lpszClassName = L"VarnexCellList";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        hwnd = CreateWindowExW(0, L"VarnexCellList", L"list", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
        wnd.Attach(hwnd);
        g_ends.clear();
    }
    ~List()
    {
        // The shared editors are freed while their parent window still exists. The handle is then
        // detached, so that wnd no longer holds it when the window is destroyed.
        CInPlaceEdit::FreeSharedEditor();
        CInPlaceCombo::FreeSharedEditor();
        wnd.Detach();
        DestroyWindow(hwnd);
    }
};

// Counts beeps for the lifetime of the object and puts the earlier sink back afterwards. The
// lambda captures nothing, so the count lives in the global g_beeps, which starts again at zero
// here.
struct BeepRecorder {
    MessageBeepSink old;
    BeepRecorder() : old(::SetMessageBeepSink([](UINT) { ++g_beeps; })) { g_beeps = 0; }
    ~BeepRecorder() { ::SetMessageBeepSink(old); }
};

// Reads at most 255 characters plus the terminator; longer text would be cut.
std::wstring Text(HWND h)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(h, buf, 256);
    return buf;
}

// Opens the shared editor on a cell under control id 77. The check is EXPECT_TRUE because the
// fatal ASSERT macros cannot be used in a function that returns a value. The list must outlive the
// edit.
CInPlaceEdit* BeginEdit(List& list, const wchar_t* valid, const wchar_t* init, int row = 3, int col = 2)
{
    CInPlaceEdit* edit = CInPlaceEdit::SharedEditor();
    EXPECT_TRUE(edit->BeginCellEdit(WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 110, 30), &list.wnd, 77, row,
                                    col, valid, init));
    kit::PumpMessages(20);
    return edit;
}

} // namespace

TEST(InPlaceEditors, SharedEditorsAreMadeOnceAndForgotten)
{
    CInPlaceEdit* edit = CInPlaceEdit::SharedEditor();
    EXPECT_EQ(edit, CInPlaceEdit::SharedEditor());
    CInPlaceEdit::FreeSharedEditor();
    CInPlaceEdit::FreeSharedEditor();  // nothing left to free
    CInPlaceCombo* combo = CInPlaceCombo::SharedEditor();
    EXPECT_EQ(combo, CInPlaceCombo::SharedEditor());
    CInPlaceCombo::FreeSharedEditor();
}

TEST(InPlaceEditors, EditReportsInitialTextOnEscapeAndShownTextOnEnter)
{
    // Both passes type 42 after "old": Escape reports the starting text "old", while Enter reports
    // what the window shows, "old42".
    struct Case {
        int key;
        const wchar_t* reported;
    } cases[] = {{Qt::Key_Escape, L"old"}, {Qt::Key_Return, L"old42"}};
    for (const Case& c : cases) {
        List list;
        CInPlaceEdit* edit = BeginEdit(list, L"", L"old");
        HWND h = edit->GetSafeHwnd();
        ASSERT_TRUE(h);
        EXPECT_EQ(Text(h), L"old");
        EXPECT_EQ(::GetFocus(), h);
        // End moves the caret behind "old", so the typed digits are appended wherever the caret or
        // selection was at first.
        kit::KeyPress(h, Qt::Key_End);
        kit::TypeText(h, L"42");
        kit::KeyPress(h, c.key);
        // The handle is polled with a time limit, so an editor that fails to close gives a failed
        // check and not a hang.
        kit::PumpUntil([&] { return !::IsWindow(h); }, 2000);
        ASSERT_EQ(g_ends.size(), 1u) << c.key;
        EXPECT_EQ(g_ends[0].code, UINT(LVN_ENDLABELEDITW));
        EXPECT_EQ(g_ends[0].from, 77u);
        EXPECT_EQ(g_ends[0].row, 3);
        EXPECT_EQ(g_ends[0].column, 2);
        EXPECT_EQ(g_ends[0].text, c.reported);
        EXPECT_FALSE(::IsWindow(h)) << "the editor closes after its report";
        // This must be compared inside the loop body, since the List destructor frees the shared
        // editor at the end of each pass.
        EXPECT_EQ(CInPlaceEdit::SharedEditor(), edit) << "the object stays for the next cell";
    }
}

TEST(InPlaceEditors, ComboReportsInitialChoiceOnEscapeAndPickedOneOnEnter)
{
    struct Case {
        int key;
        const wchar_t* reported;
    } cases[] = {{Qt::Key_Escape, L"two"}, {Qt::Key_Return, L"three"}};
    for (const Case& c : cases) {
        List list;
        CStringList choices;
        for (const wchar_t* s : {L"one", L"two", L"three"})
            choices.AddTail(s);
        CInPlaceCombo* combo = CInPlaceCombo::SharedEditor();
        // The last argument is the index of the initial choice: 1 selects "two", which is the text
        // Escape must report.
        ASSERT_TRUE(combo->BeginCellEdit(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(0, 0, 100, 120), &list.wnd,
                                         78, 5, 1, choices, L"", 1));
        kit::PumpMessages(20);
        HWND h = combo->GetSafeHwnd();
        EXPECT_EQ(combo->GetCount(), 3);
        EXPECT_EQ(combo->GetCurSel(), 1);
        // The choice moves to "three" in both passes, so Escape has a real change to discard.
        combo->SetCurSel(2);
        ::SetFocus(h);
        kit::KeyPress(h, c.key);
        kit::PumpUntil([&] { return !::IsWindow(h); }, 2000);
        ASSERT_EQ(g_ends.size(), 1u);
        EXPECT_EQ(g_ends[0].from, 78u);
        EXPECT_EQ(g_ends[0].row, 5);
        EXPECT_EQ(g_ends[0].column, 1);
        EXPECT_EQ(g_ends[0].text, c.reported);
    }
}

TEST(InPlaceEditors, ValidCharactersFilterTypingAndPaste)
{
    BeepRecorder beeps;
    List list;
    CInPlaceEdit* edit = BeginEdit(list, L"0123456789", L"");
    HWND h = edit->GetSafeHwnd();
    // The 5 is accepted and the letter is refused with a single beep, leaving "5".
    kit::TypeText(h, L"5a");
    EXPECT_EQ(Text(h), L"5");
    EXPECT_EQ(g_beeps, 1);
    // Backspace is not among the valid characters, yet it must still delete.
    kit::KeyPress(h, Qt::Key_Backspace);
    EXPECT_EQ(Text(h), L"");

    // One bad character refuses the whole paste: "12a" leaves the field empty and is not trimmed
    // to "12".
    struct Paste {
        const wchar_t* clip;
        const wchar_t* after;
    } pastes[] = {{L"12a", L""}, {L"123", L"123"}};
    for (const Paste& p : pastes) {
        // Each paste starts from an empty field, so the result shows that paste alone.
        edit->SetWindowText(L"");
        QGuiApplication::clipboard()->setText(QString::fromWCharArray(p.clip));
        ::SendMessageW(h, WM_PASTE, 0, 0);
        EXPECT_EQ(Text(h), p.after) << p.clip;
    }
    EXPECT_EQ(g_beeps, 1) << "a refused paste does not beep";
}

TEST(InPlaceEditors, EditWithoutValidCharactersTakesEverything)
{
    BeepRecorder beeps;
    List list;
    CInPlaceEdit* edit = BeginEdit(list, L"", L"");
    HWND h = edit->GetSafeHwnd();
    kit::TypeText(h, L"a1-");
    QGuiApplication::clipboard()->setText(QStringLiteral("xy"));
    ::SendMessageW(h, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(h), L"a1-xy");
    EXPECT_EQ(g_beeps, 0);
}

TEST(InPlaceEditors, BeginningAgainReusesTheOpenWindow)
{
    List list;
    CInPlaceEdit* edit = BeginEdit(list, L"", L"first", 1, 1);
    HWND h = edit->GetSafeHwnd();
    // The second call changes the cell and the initial text used in the report, but not the
    // window. It keeps its place and shows "first", while Escape reports "second" for row 8,
    // column 4.
    EXPECT_TRUE(edit->BeginCellEdit(WS_CHILD, CRect(50, 50, 90, 70), &list.wnd, 79, 8, 4, L"", L"second"));
    EXPECT_EQ(edit->GetSafeHwnd(), h);
    CRect rc;
    edit->GetWindowRect(&rc);
    // GetWindowRect gives screen coordinates, but the editor was placed in the list's client
    // coordinates.
    list.wnd.ScreenToClient(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(10, 10)) << "the open editor stays where it is";
    EXPECT_EQ(Text(h), L"first");
    kit::KeyPress(h, Qt::Key_Escape);
    kit::PumpUntil([&] { return !::IsWindow(h); }, 2000);
    ASSERT_EQ(g_ends.size(), 1u);
    EXPECT_EQ(g_ends[0].row, 8);
    EXPECT_EQ(g_ends[0].column, 4);
    EXPECT_EQ(g_ends[0].text, L"second");
}

TEST(ClipTrackEdit, JumpsBetweenTheTwoPlacesOnEveryMove)
{
    CShowClipTrackEdit edit;
    ASSERT_TRUE(edit.CreateEx(0, L"Edit", L"line", WS_POPUP | WS_VISIBLE | ES_MULTILINE, CRect(300, 200, 460, 260),
                              nullptr, 0));
    // The window is 160 wide, so a left edge at W - 180 leaves 20 px at the right. With W = 1920
    // it spans 1740 to 1900.
    const int W = ::GetSystemMetrics(SM_CXSCREEN);
    const CPoint expected[] = {{10, 10}, {W - 180, 10}, {10, 10}};
    for (const CPoint& at : expected) {
        kit::MouseMove(edit.GetSafeHwnd(), 5, 5);
        kit::PumpMessages(10);
        CRect rc;
        edit.GetWindowRect(&rc);
        EXPECT_EQ(rc.TopLeft(), at);
        EXPECT_EQ(rc.Size(), CSize(160, 60)) << "the jump keeps the size";
    }
    edit.DestroyWindow();
}

TEST(ClipTrackEdit, DrawsWhiteLinesOverTheStretchedPictureOnlyWithAPicture)
{
    Spy spy(300, 200, {});
    spy.paint = [](CDC* dc, const CRect& rc) { dc->FillSolidRect(rc, RGB(0, 128, 0)); };
    CShowClipTrackEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(10, 10, 130, 60), spy.wnd(), 5));
    // Full block characters fill their cells, so solid white pixels can be found later whatever
    // the glyph shapes of the font.
    edit.SetWindowText(L"\x2588\x2588\x2588\x2588\x2588\x2588");
    edit.UpdateWindow();
    kit::PumpMessages(20);
    // Without a picture the edit draws nothing of its own, text included: its surface keeps
    // one colour where the first line would stand.
    const COLORREF before = kit::SurfacePixel(edit.GetSafeHwnd(), 0, 0);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 13; ++y)
            ASSERT_EQ(kit::SurfacePixel(edit.GetSafeHwnd(), x, y), before) << x << "," << y;

    CBitmap picture;
    // The picture has a single colour, so stretching it cannot change the value expected at a
    // sampled pixel.
    picture.Attach(MakeStrip({RGB(0, 0, 200)}, 4, 0, 4));
    edit.SetBKBmp(&picture);
    edit.SetBKBmp(nullptr);  // keeps the picture
    edit.Invalidate();
    edit.UpdateWindow();
    kit::PumpMessages(20);
    EXPECT_EQ(kit::SurfacePixel(edit.GetSafeHwnd(), 100, 40), RGB(0, 0, 200));
    EXPECT_EQ(kit::SurfacePixel(edit.GetSafeHwnd(), 1, 5), RGB(0, 0, 200)) << "the text starts 5 px in";
    bool white = false;
    // The scan begins at x = 5, where the text starts, and one pure white pixel is enough, so
    // exact font metrics do not matter.
    for (int x = 5; x < 60 && !white; ++x)
        for (int y = 0; y < 13 && !white; ++y)
            white = kit::SurfacePixel(edit.GetSafeHwnd(), x, y) == RGB(255, 255, 255);
    EXPECT_TRUE(white) << "the first line is drawn in white";
    // The picture is declared after the edit and is destroyed before it at scope end, so the
    // window is closed here while the bitmap still exists.
    edit.DestroyWindow();
}
