// Edits, and the colour and owner-draw hooks of the standard controls: characters reach
// the procedure chain before the class procedure applies them, the control codes of
// Ctrl+A/C/V/X, the text limit on paste, the line messages, password edits, and
// WM_CTLCOLORSTATIC / WM_DRAWITEM seen in pixels and messages.
#include "dialog_test_util.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cwctype>
#include <functional>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

// What the parent window saw during a test. A non-null staticBrush also makes the parent answer
// colour requests with its own colours.
struct Notes {
    std::vector<std::pair<int, int>> commands;  // id, code
    HBRUSH staticBrush = nullptr;
    std::vector<DRAWITEMSTRUCT> draws;
    // Counts notifications by code alone, whatever control sent them.
    int Count(int code) const
    {
        int n = 0;
        for (auto& c : commands)
            n += c.second == code;
        return n;
    }
};
// Points to a local Notes of the running test, which sets it back to null when it is done. While
// it is null, ParentProc hands its messages to DefWindowProc.
Notes* g_notes = nullptr;

LRESULT CALLBACK ParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (g_notes) {
        switch (m) {
        case WM_COMMAND:
            // A control packs its id in the low word of wParam and the notification code in the
            // high word.
            g_notes->commands.emplace_back(LOWORD(w), HIWORD(w));
            return 0;
        case WM_CTLCOLORSTATIC:
            // Without a brush the request falls through to the default answer. With one, the text
            // is blue on opaque green over the brush, three colours a test can tell apart in
            // pixels.
            if (g_notes->staticBrush) {
                HDC dc = reinterpret_cast<HDC>(w);
                SetTextColor(dc, RGB(0, 0, 255));
                SetBkColor(dc, RGB(0, 255, 0));
                SetBkMode(dc, OPAQUE);
                return reinterpret_cast<LRESULT>(g_notes->staticBrush);
            }
            break;
        case WM_DRAWITEM: {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            // The structure belongs to the sender and is valid during this message only, so a copy
            // is kept. Its HDC must not be used later.
            g_notes->draws.push_back(*dis);
            // The fill colour carries the state: red when pressed, green when not, so the pixels
            // show which state was last drawn.
            HBRUSH b = CreateSolidBrush((dis->itemState & ODS_SELECTED) ? RGB(255, 0, 0) : RGB(0, 128, 0));
            FillRect(dis->hDC, &dis->rcItem, b);
            DeleteObject(b);
            return TRUE;
        }
        }
    }
    return DefWindowProcW(h, m, w, l);
}

// The class is registered on the first call and reused afterwards. The caller owns the window; the
// tests hand it to a WindowGuard.
HWND Parent()
{
    static bool registered = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = L"VlEditParent";
        // A system colour in place of a class brush is given as its index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_3DFACE + 1));
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExW(0, L"VlEditParent", L"edits", WS_POPUP | WS_VISIBLE, 80, 80, 320, 200, nullptr, nullptr,
                           nullptr, nullptr);
}

// Makes a single-line edit unless style adds ES_MULTILINE, and gives it the focus. The id travels
// in the menu parameter, as it does for child windows; 50 is the one the notification test
// expects.
HWND MakeEdit(HWND parent, DWORD style = 0, int id = 50)
{
    HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | style,
                             10, 10, 200, 24, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr,
                             nullptr);
    SetFocus(e);
    return e;
}

// Returns at most 255 characters, which is plenty for the texts used here.
std::wstring Text(HWND h)
{
    wchar_t buf[256] = {};
    GetWindowTextW(h, buf, 256);
    return buf;
}

void SetClipboard(const wchar_t* text)
{
    QGuiApplication::clipboard()->setText(QString::fromWCharArray(text));
}

// A subclass in front of the class procedure (as the skinned edits are).
class FilteringEdit : public CEdit {
public:
    bool dropLetters = false;
    bool dropPasteCode = false;

protected:
    // Returning early keeps the character from CEdit and so from the class procedure, which means
    // no change to the text and no notification.
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        if (dropLetters && std::iswalpha(wint_t(nChar)))
            return;
        // Ctrl+V arrives as the character 22. Dropping it stops the key but not WM_PASTE, which
        // does not pass through here.
        if (dropPasteCode && nChar == 22)
            return;
        CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(FilteringEdit, CEdit)
ON_WM_CHAR()
END_MESSAGE_MAP()

} // namespace

TEST(EditTest, SubclassDroppingLettersKeepsThemOutWithoutChange)
{
    Notes notes;
    g_notes = &notes;
    WindowGuard parent(Parent());
    FilteringEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(MakeEdit(parent)));
    edit.dropLetters = true;
    TypeText(edit, L"ab");
    EXPECT_EQ(Text(edit), L"");
    // Refused characters must not even announce a change.
    EXPECT_EQ(notes.Count(EN_CHANGE), 0);
    TypeText(edit, L"a1b2");
    EXPECT_EQ(Text(edit), L"12");
    // One EN_CHANGE and one EN_UPDATE for each accepted character, the 1 and the 2.
    EXPECT_EQ(notes.Count(EN_CHANGE), 2);
    EXPECT_EQ(notes.Count(EN_UPDATE), 2);
    // Keys typed on the keyboard take the same road.
    KeyPress(edit, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
    KeyPress(edit, Qt::Key_3, Qt::NoModifier, QStringLiteral("3"));
    EXPECT_EQ(Text(edit), L"123");
    // Gives the window its former procedure back before the C++ object goes; the guard destroys
    // the window later.
    edit.UnsubclassWindow();
    g_notes = nullptr;
}

TEST(EditTest, ControlCodesSelectCopyPasteAndCutAndAPasteCodeCanBeRefused)
{
    Notes notes;
    g_notes = &notes;
    WindowGuard parent(Parent());
    FilteringEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(MakeEdit(parent)));
    SetClipboard(L"pasted");
    KeyPress(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(edit), L"pasted");
    KeyPress(edit, Qt::Key_A, Qt::ControlModifier);
    // EM_GETSEL packs the start in the low word and the end in the high word. Ctrl+A over the six
    // characters of "pasted" gives 0 and 6.
    EXPECT_EQ(edit.GetSel(), DWORD(MAKELONG(0, 6)));
    // Replaces the clipboard text first, so that finding "pasted" again can only be the work of
    // Ctrl+C.
    SetClipboard(L"");
    KeyPress(edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
    KeyPress(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(edit), L"");
    // Ctrl+X copies as well as deletes; the clipboard has to hold the removed text.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));

    // A subclass dropping WM_CHAR 22 keeps Ctrl+V out; WM_PASTE itself still pastes.
    edit.dropPasteCode = true;
    KeyPress(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(edit), L"");
    edit.Paste();
    EXPECT_EQ(Text(edit), L"pasted");
    // Undo treats the whole paste as one step.
    edit.Undo();
    EXPECT_EQ(Text(edit), L"");
    edit.UnsubclassWindow();
    g_notes = nullptr;
}

TEST(EditTest, TextLimitHoldsForPasteAndReplace)
{
    Notes notes;
    g_notes = &notes;
    WindowGuard parent(Parent());
    HWND edit = MakeEdit(parent);
    // Twelve characters are pasted against a limit of ten: the first ten go in and the parent is
    // told once with EN_MAXTEXT.
    SendMessageW(edit, EM_LIMITTEXT, 10, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 10);
    SetClipboard(L"ABCDEFGHIJKL");
    KeyPress(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(edit), L"ABCDEFGHIJ");
    EXPECT_EQ(notes.Count(EN_MAXTEXT), 1);
    // The edit is full, so the character is refused and the count of EN_MAXTEXT rises to 2.
    TypeText(edit, L"x");
    EXPECT_EQ(Text(edit), L"ABCDEFGHIJ");
    EXPECT_EQ(notes.Count(EN_MAXTEXT), 2);
    // Replacing a selection makes room for as much as it frees.
    SendMessageW(edit, EM_SETSEL, 0, 3);
    // The selection covers ABC, which leaves seven characters and room for three. Of "12345" only
    // "123" goes in, and the cut is reported with a third EN_MAXTEXT.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"12345"));
    EXPECT_EQ(Text(edit), L"123DEFGHIJ");
    EXPECT_EQ(notes.Count(EN_MAXTEXT), 3);
    // One line: a pasted line break ends what goes in.
    SetWindowTextW(edit, L"");
    SetClipboard(L"first\r\nsecond");
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), L"first");
    g_notes = nullptr;
}

TEST(EditTest, StylesFilterAndTransformTyping)
{
    WindowGuard parent(Parent());
    // Each row types into a new edit with one extra style. ES_NUMBER drops the letters and the
    // minus sign, the case styles convert each letter, and in the last row the backspace removes
    // the b before c arrives.
    struct Case {
        DWORD style;
        const wchar_t* typed;
        const wchar_t* expected;
    } cases[] = {
        {ES_NUMBER, L"a1-2b3", L"123"},
        {ES_UPPERCASE, L"MixEd", L"MIXED"},
        {ES_LOWERCASE, L"MixEd", L"mixed"},
        {ES_READONLY, L"nothing", L""},
        {0, L"ab\bc", L"ac"},
    };
    for (const auto& c : cases) {
        HWND e = MakeEdit(parent, c.style);
        TypeText(e, c.typed);
        EXPECT_EQ(Text(e), c.expected) << c.style;
        DestroyWindow(e);
    }
}

TEST(EditTest, LineMessagesOfAMultiLineEdit)
{
    WindowGuard parent(Parent());
    // Offsets in this text: "one" starts at 0, "two" at 5 and "three" at 10, because each line
    // break counts as two characters.
    HWND e = CreateWindowExW(0, L"Edit", L"one\r\ntwo\r\nthree", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN,
                             10, 10, 200, 100, parent, nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 3);
    struct Case {
        UINT msg;
        WPARAM wParam;
        LRESULT expected;
    } cases[] = {
        {EM_LINEINDEX, 0, 0},  {EM_LINEINDEX, 1, 5},      {EM_LINEINDEX, 2, 10},    {EM_LINEINDEX, 3, -1},
        {EM_LINELENGTH, 5, 3}, {EM_LINELENGTH, 12, 5},    {EM_LINEFROMCHAR, 4, 0},  {EM_LINEFROMCHAR, 10, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendMessageW(e, c.msg, c.wParam, 0), c.expected) << c.msg << " " << c.wParam;
    // EM_GETLINE reads the buffer's capacity from its first word and adds no terminator. The
    // zeroed buffer and a capacity of 15 out of 16 make sure that one follows the text.
    wchar_t buf[16] = {};
    *reinterpret_cast<WORD*>(buf) = 15;
    EXPECT_EQ(SendMessageW(e, EM_GETLINE, 2, reinterpret_cast<LPARAM>(buf)), 5);
    EXPECT_STREQ(buf, L"three");
    // Enter makes a new line in a multi-line edit with ES_WANTRETURN.
    SetFocus(e);
    // Puts the caret at the end of "one", so Enter inserts a break in front of the existing one
    // and an empty line appears.
    SendMessageW(e, EM_SETSEL, 3, 3);
    KeyPress(e, Qt::Key_Return);
    EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 4);
    EXPECT_EQ(Text(e), L"one\r\n\r\ntwo\r\nthree");
    RECT r{4, 4, 150, 80};
    SendMessageW(e, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    RECT got{};
    SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.left, 4);
    EXPECT_EQ(got.bottom, 80);
    // A new size brings the default rectangle back, as on Windows; an owner that keeps its
    // own sets it again after the size.
    SetWindowPos(e, nullptr, 0, 0, 220, 30, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    // The edit was made without a border, so its client area is 220 by 30. The default rectangle
    // leaves one pixel free on the left and on the right, hence 1 and 219.
    EXPECT_EQ(got.left, 1);
    EXPECT_EQ(got.right, 219);
    EXPECT_EQ(got.bottom, 30);
}

TEST(EditTest, PasswordEditKeepsItsTextToItself)
{
    WindowGuard parent(Parent());
    HWND e = MakeEdit(parent, ES_PASSWORD);
    TypeText(e, L"secret");
    EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), L'*');
    // A known text on the clipboard shows whether a copy or a cut got through.
    SetClipboard(L"before");
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_COPY, 0, 0);
    // A cut has to be refused as a whole: nothing on the clipboard and nothing removed from the
    // text.
    SendMessageW(e, WM_CUT, 0, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(Text(e), L"secret");  // its own process reads it, as on Windows
    wchar_t buf[16] = {};
    *reinterpret_cast<WORD*>(buf) = 15;
    // EM_GETLINE copies nothing out of a password edit, although GetWindowText above does return
    // the text.
    EXPECT_EQ(SendMessageW(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buf)), 0);
}

TEST(ControlColorTest, StaticBrushAndColoursShowInPixels)
{
    Notes notes;
    // Setting the brush switches on the colour branch in ParentProc. The test owns it and deletes
    // it at the end.
    notes.staticBrush = CreateSolidBrush(RGB(255, 0, 0));
    g_notes = &notes;
    WindowGuard parent(Parent());
    HWND label = CreateWindowExW(0, L"Static", L"MMMM", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 200, 40, parent,
                                 nullptr, nullptr, nullptr);
    UpdateWindow(parent);
    PumpMessages(30);
    // A point near the bottom right corner, well away from the short text at the top left, where
    // only the brush can show.
    EXPECT_EQ(SurfacePixel(label, 190, 35), RGB(255, 0, 0));  // the returned brush
    int blue = 0, green = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            COLORREF c = SurfacePixel(label, x, y);
            // Counts exact matches only, so the blended edges of the letters fall into neither
            // colour.
            blue += c == RGB(0, 0, 255);
            green += c == RGB(0, 255, 0);
        }
    EXPECT_GT(blue, 10);   // the text colour
    EXPECT_GT(green, 10);  // the opaque text background
    g_notes = nullptr;
    // The label goes before the brush it is painted with is deleted.
    DestroyWindow(label);
    DeleteObject(notes.staticBrush);
}

TEST(ControlColorTest, OwnerDrawButtonAsksItsParentWithItsState)
{
    Notes notes;
    g_notes = &notes;
    WindowGuard parent(Parent());
    HWND b = CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 80, 30, parent,
                             reinterpret_cast<HMENU>(77), nullptr, nullptr);
    UpdateWindow(parent);
    PumpMessages(20);
    // Painting may ask more than once, so the checks look at the last request; this one makes sure
    // there is a last one.
    ASSERT_FALSE(notes.draws.empty());
    EXPECT_EQ(notes.draws.back().CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(notes.draws.back().CtlID, 77u);
    EXPECT_EQ(notes.draws.back().hwndItem, b);
    EXPECT_FALSE(notes.draws.back().itemState & ODS_SELECTED);
    // Green is what ParentProc paints for a button that is not pressed.
    EXPECT_EQ(SurfacePixel(b, 40, 15), RGB(0, 128, 0));
    // Pressing the button selects it and gives it the focus, and both must show in a new draw
    // request before the mouse is released.
    MouseDown(b, 40, 15);
    PumpMessages(20);
    EXPECT_TRUE(notes.draws.back().itemState & ODS_SELECTED);
    EXPECT_TRUE(notes.draws.back().itemState & ODS_FOCUS);
    EXPECT_EQ(SurfacePixel(b, 40, 15), RGB(255, 0, 0));
    MouseUp(b, 40, 15);
    // The click is reported after the release, once for the pair of down and up.
    EXPECT_EQ(notes.Count(BN_CLICKED), 1);
    g_notes = nullptr;
}

namespace {

// A label that picks its own colours from the reflected WM_CTLCOLORSTATIC.
class ReflectingLabel : public CStatic {
public:
    // Owned by the label and returned for every colour request, so it has to live as long as the
    // control can paint.
    HBRUSH m_brush = CreateSolidBrush(RGB(10, 200, 30));
    ~ReflectingLabel() override { DeleteObject(m_brush); }

protected:
    // Returning a brush makes the control's answer final; MFC asks the parent only when a
    // reflected handler returns null.
    HBRUSH CtlColor(CDC* pDC, UINT)
    {
        pDC->SetTextColor(RGB(250, 250, 0));
        pDC->SetBkMode(TRANSPARENT);
        return m_brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ReflectingLabel, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

} // namespace

TEST(ControlColorTest, ReflectedColourRequestReachesTheControl)
{
    // The parent is a CWnd because MFC's own handling of the request in the parent is what
    // reflects it to the control.
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_3DFACE)), L"parent",
                                WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr, nullptr));
    ReflectingLabel label;
    ASSERT_TRUE(label.Create(L"WWWW", WS_CHILD | WS_VISIBLE, CRect(5, 5, 150, 40), &parent, 9));
    parent.UpdateWindow();
    PumpMessages(20);
    // The label is 145 by 35, so this point lies near its bottom right corner, clear of the text.
    EXPECT_EQ(SurfacePixel(label, 140, 30), RGB(10, 200, 30));
    // The text colour (edges are blended with the brush).
    int yellow = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            COLORREF c = SurfacePixel(label, x, y);
            // The text is (250, 250, 0) on a brush of (10, 200, 30). High red with low blue
            // accepts the letters and their mostly yellow edges but not the brush.
            yellow += GetRValue(c) > 150 && GetBValue(c) < 80;
        }
    EXPECT_GT(yellow, 5);
    // Takes the label's window with it, so nothing paints any more when the label object deletes
    // its brush.
    parent.DestroyWindow();
}

TEST(EditLineTest, CaretKeysMoveAndSelectThroughTheLine)
{
    WindowGuard parent(Parent());
    HWND e = MakeEdit(parent);
    SetWindowTextW(e, L"one two three");
    // In "one two three" the words start at 0, 4 and 8 and the text ends at 13. Ctrl+Left from 10,
    // inside "three", therefore goes to 8, and Ctrl+Right from 0 goes to 4.
    struct Case {
        const char* name;
        int selFrom, selTo;  // before the key
        int key;
        Qt::KeyboardModifiers modifiers;
        int expectFrom, expectTo;
    } cases[] = {
        {"Left", 5, 5, Qt::Key_Left, Qt::NoModifier, 4, 4},
        {"Right at the end stays", 13, 13, Qt::Key_Right, Qt::NoModifier, 13, 13},
        {"Left collapses a selection to its start", 4, 7, Qt::Key_Left, Qt::NoModifier, 4, 4},
        {"Right collapses a selection to its end", 4, 7, Qt::Key_Right, Qt::NoModifier, 7, 7},
        {"Shift+Right extends", 4, 4, Qt::Key_Right, Qt::ShiftModifier, 4, 5},
        {"Ctrl+Left to the word's start", 10, 10, Qt::Key_Left, Qt::ControlModifier, 8, 8},
        {"Ctrl+Right to the next word", 0, 0, Qt::Key_Right, Qt::ControlModifier, 4, 4},
        {"Home", 6, 6, Qt::Key_Home, Qt::NoModifier, 0, 0},
        {"Shift+End selects to the end", 8, 8, Qt::Key_End, Qt::ShiftModifier, 8, 13},
        {"Up does nothing on one line", 6, 6, Qt::Key_Up, Qt::NoModifier, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the selection anew for each row, so no row depends on where the one before it left
        // the caret.
        SendMessageW(e, EM_SETSEL, WPARAM(c.selFrom), LPARAM(c.selTo));
        KeyPress(e, c.key, c.modifiers);
        DWORD from = 0, to = 0;
        SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(int(from), c.expectFrom);
        EXPECT_EQ(int(to), c.expectTo);
    }
    EXPECT_EQ(Text(e), L"one two three") << "moving never edits";
}

TEST(EditLineTest, PositionsCountCharactersBeyondTheBasicPlane)
{
    WindowGuard parent(Parent());
    HWND e = MakeEdit(parent);
    TypeText(e, L"a\U0001F600b");
    // The character beyond the basic plane counts as one position, so the text has length 3 and
    // the caret ends at 3.
    EXPECT_EQ(GetWindowTextLengthW(e), 3);
    EXPECT_EQ(DWORD(SendMessageW(e, EM_GETSEL, 0, 0)), DWORD(MAKELONG(3, 3)));
    KeyPress(e, Qt::Key_Left);
    // The first Left moves from 3 to 2 and this one extends from 2 to 1, which selects the wide
    // character as a whole. Typing c then replaces it: "acb".
    KeyPress(e, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(DWORD(SendMessageW(e, EM_GETSEL, 0, 0)), DWORD(MAKELONG(1, 2)));
    TypeText(e, L"c");
    EXPECT_EQ(Text(e), L"acb");
    // A click lands between characters, whatever their size.
    int x = SHORT(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 2, 0)));
    Click(e, x + 1, 8);
    EXPECT_EQ(DWORD(SendMessageW(e, EM_GETSEL, 0, 0)), DWORD(MAKELONG(2, 2)));
}

TEST(EditLineTest, AlignmentAndEchoPlaceTheShownText)
{
    WindowGuard parent(Parent());
    struct Case {
        const char* name;
        DWORD style;
        wchar_t echo;  // EM_SETPASSWORDCHAR, when not 1
        // Bounds for a 200 pixel wide box. They are loose because the width of the text depends on
        // the font.
        int minX, maxX;  // where the first character starts
    } cases[] = {
        {"left", 0, 1, 0, 4},
        {"centred", ES_CENTER, 1, 60, 120},
        {"right", ES_RIGHT, 1, 130, 196},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"iiii", WS_CHILD | WS_VISIBLE | c.style, 10, 40, 200, 24,
                                 parent, nullptr, nullptr, nullptr);
        int x = SHORT(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 0, 0)));
        EXPECT_GE(x, c.minX);
        EXPECT_LE(x, c.maxX);
        PumpMessages(20);
        // Ink where the text is said to start, none at the other end of the box.
        bool ink = false, far = false;
        for (int y = 0; y < 20; ++y)
            for (int dx = 0; dx < 12; ++dx) {
                COLORREF p = SurfacePixel(e, x + dx, y);
                ink |= p != CLR_INVALID && GetRValue(p) < 128;
                // Looks at the end away from the text: columns 179 to 190 when the text starts
                // left of 100, and 2 to 13 otherwise. Dark pixels there would mean the text was
                // drawn somewhere other than reported.
                int other = x < 100 ? 190 - dx : dx + 2;
                COLORREF q = SurfacePixel(e, other, y);
                far |= q != CLR_INVALID && GetRValue(q) < 128;
            }
        EXPECT_TRUE(ink);
        EXPECT_FALSE(far);
        DestroyWindow(e);
    }

    // The echo character stands for each character: its width, not the text's, shows.
    HWND e = MakeEdit(parent, ES_PASSWORD);
    SetWindowTextW(e, L"iiii");
    // Index 4 lies just behind the last character, so its x grows with the width of four shown
    // characters.
    int star = SHORT(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 4, 0)));
    SendMessageW(e, EM_SETPASSWORDCHAR, L'W', 0);
    EXPECT_EQ(SendMessageW(e, EM_GETPASSWORDCHAR, 0, 0), L'W');
    int wide = SHORT(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 4, 0)));
    // Zero turns the echo off, and the measured width is then that of the real letters, which are
    // narrower than four W.
    SendMessageW(e, EM_SETPASSWORDCHAR, 0, 0);
    int plain = SHORT(LOWORD(SendMessageW(e, EM_POSFROMCHAR, 4, 0)));
    EXPECT_GT(wide, star);
    EXPECT_LT(plain, wide);
    // The echo changes what is shown and measured, not the stored text.
    EXPECT_EQ(Text(e), L"iiii");
}

TEST(EditNotifyTest, NotificationsComeInWindowsOrder)
{
    WindowGuard parent(Parent());
    // Each row gives an action and the exact codes it must send, in order. A paste over the limit
    // reports EN_MAXTEXT before the change of the part that fits.
    struct Case {
        const char* name;
        DWORD style;
        std::function<void(HWND)> act;
        std::vector<int> codes;
    } cases[] = {
        {"a typed character", 0, [](HWND e) { TypeText(e, L"x"); }, {EN_UPDATE, EN_CHANGE}},
        {"a typed character, multi-line", ES_MULTILINE, [](HWND e) { TypeText(e, L"x"); }, {EN_UPDATE, EN_CHANGE}},
        {"new text", 0, [](HWND e) { SetWindowTextW(e, L"new"); }, {EN_UPDATE, EN_CHANGE}},
        {"new text, multi-line", ES_MULTILINE, [](HWND e) { SetWindowTextW(e, L"a\r\nb"); }, {EN_UPDATE, EN_CHANGE}},
        {"a paste over the limit", 0,
         [](HWND e) {
             SendMessageW(e, EM_LIMITTEXT, 3, 0);
             SetClipboard(L"12345");
             SendMessageW(e, WM_PASTE, 0, 0);
         },
         {EN_MAXTEXT, EN_UPDATE, EN_CHANGE}},
        {"a character refused by the limit", 0,
         [](HWND e) {
             SendMessageW(e, EM_LIMITTEXT, 1, 0);
             // Setting the text fills the limit of 1 and sends EN_UPDATE and EN_CHANGE. The typed
             // b is refused and adds EN_MAXTEXT alone.
             SetWindowTextW(e, L"a");
             TypeText(e, L"b");
         },
         {EN_UPDATE, EN_CHANGE, EN_MAXTEXT}},
        {"undo", 0,
         [](HWND e) {
             // Two typed characters send a pair of codes each, and the undo adds a single third
             // pair.
             TypeText(e, L"ab");
             SendMessageW(e, EM_UNDO, 0, 0);
         },
         {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}},
        {"a caret key changes nothing", 0, [](HWND e) { KeyPress(e, Qt::Key_Left); }, {}},
        {"the focus leaving and coming back", 0,
         [](HWND e) {
             // The parent takes the focus, which sends EN_KILLFOCUS; giving it back sends
             // EN_SETFOCUS.
             SetFocus(GetParent(e));
             SetFocus(e);
         },
         {EN_KILLFOCUS, EN_SETFOCUS}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Notes notes;
        HWND e = MakeEdit(parent, c.style);
        // Recording starts after MakeEdit has set the focus and stops right after the action, so
        // codes from creating and destroying the edit stay out of the list.
        g_notes = &notes;
        c.act(e);
        g_notes = nullptr;
        std::vector<int> codes;
        for (auto& [id, code] : notes.commands) {
            EXPECT_EQ(id, 50);
            codes.push_back(code);
        }
        EXPECT_EQ(codes, c.codes);
        DestroyWindow(e);
    }
}

TEST(EditPaintTest, TheSelectionShowsWhileFocusedOrWithNoHideSel)
{
    WindowGuard parent(Parent());
    // An edit hides its selection while it lacks the focus unless ES_NOHIDESEL is set; single-line
    // and multi-line edits must agree on this.
    struct Case {
        const char* name;
        DWORD style;
        bool focused;
        bool highlighted;
    } cases[] = {
        {"focused", 0, true, true},
        {"not focused", 0, false, false},
        {"not focused, ES_NOHIDESEL", ES_NOHIDESEL, false, true},
        {"multi-line, focused", ES_MULTILINE, true, true},
        {"multi-line, not focused", ES_MULTILINE, false, false},
        {"multi-line, not focused, ES_NOHIDESEL", ES_MULTILINE | ES_NOHIDESEL, false, true},
    };
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = MakeEdit(parent, c.style);
        SetWindowTextW(e, L"selected words");
        // From 0 to -1 selects the whole text.
        SendMessageW(e, EM_SETSEL, 0, -1);
        // MakeEdit leaves the focus on the edit, so these rows have to move it away.
        if (!c.focused)
            SetFocus(parent);
        PumpMessages(20);
        int lit = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 60; ++x)
                lit += SurfacePixel(e, x, y) == highlight;
        // Counts pixels of exactly the highlight colour in a 60 by 18 area at the start of the
        // text. More than 20 means the selection is drawn; the margin keeps a few stray matches
        // from deciding.
        EXPECT_EQ(lit > 20, c.highlighted) << lit;
        DestroyWindow(e);
    }
}
