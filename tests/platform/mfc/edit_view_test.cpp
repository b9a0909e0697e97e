// Multi-line edits as shown: soft word wrap and the line messages over shown lines, the
// thread's caret (blinking, hidden with HideCaret, never painted into the text), the edit's
// own scroll bars, and the standard context menu.
#include "mfc_test_util.h"

#include "mfc/core/caret.h"
#include "mfc/ctl/edit_menu.h"
#include "mfc/core/host_widget.h"
#include "mfc/menu.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

HWND Parent()
{
    return CreateWindowExW(0, mfctest::PlainClass(), L"edits", WS_POPUP | WS_VISIBLE, 60, 60, 360, 260, nullptr,
                           nullptr, nullptr, nullptr);
}

HWND MultiEdit(HWND parent, DWORD style, const wchar_t* text, int width = 120, int height = 120)
{
    return CreateWindowExW(0, L"Edit", text, WS_CHILD | WS_VISIBLE | ES_MULTILINE | style, 10, 10, width, height,
                           parent, reinterpret_cast<HMENU>(INT_PTR(7)), nullptr, nullptr);
}

LRESULT Send(HWND h, UINT m, WPARAM w = 0, LPARAM l = 0)
{
    return SendMessageW(h, m, w, l);
}

std::wstring LineText(HWND e, int line)
{
    wchar_t buf[200] = {};
    *reinterpret_cast<WORD*>(buf) = 199;
    LRESULT n = Send(e, EM_GETLINE, WPARAM(line), reinterpret_cast<LPARAM>(buf));
    return std::wstring(buf, size_t(n));
}

int PosX(HWND e, int pos)
{
    return SHORT(LOWORD(Send(e, EM_POSFROMCHAR, WPARAM(pos))));
}

int PosY(HWND e, int pos)
{
    return SHORT(HIWORD(Send(e, EM_POSFROMCHAR, WPARAM(pos))));
}

bool Dark(COLORREF c)
{
    return c != CLR_INVALID && GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
}

void SetClipboard(const wchar_t* text)
{
    QGuiApplication::clipboard()->setText(QString::fromWCharArray(text));
}

} // namespace

TEST(EditWrapTest, LinesBreakAfterBlanksWithinTheFormatWidth)
{
    WindowGuard parent(Parent());
    const wchar_t* text = L"alpha beta gamma delta epsilon zeta eta theta";
    struct Case {
        const char* name;
        DWORD style;
        bool wraps;
    } cases[] = {
        {"plain multi-line", 0, true},
        {"ES_AUTOHSCROLL", ES_AUTOHSCROLL, false},
        {"WS_HSCROLL", WS_HSCROLL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard e(MultiEdit(parent, c.style, text));
        int lines = int(Send(e, EM_GETLINECOUNT));
        if (!c.wraps) {
            EXPECT_EQ(lines, 1);
            continue;
        }
        ASSERT_GT(lines, 2);
        RECT fr{};
        Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
        std::wstring joined;
        for (int i = 0; i < lines; ++i) {
            int from = int(Send(e, EM_LINEINDEX, WPARAM(i)));
            int len = int(Send(e, EM_LINELENGTH, WPARAM(from)));
            std::wstring shown = LineText(e, i);
            EXPECT_EQ(int(shown.size()), len) << i;
            EXPECT_EQ(int(Send(e, EM_LINEFROMCHAR, WPARAM(from))), i);
            joined += shown;
            // Each line starts a word, and what it draws before its hanging blank fits.
            if (i > 0)
                EXPECT_EQ(text[from - 1], L' ') << i;
            int end = from + len;
            while (end > from && text[end - 1] == L' ')
                --end;
            EXPECT_LE(PosX(e, end), fr.right) << i;
            EXPECT_EQ(PosY(e, from), PosY(e, 0) + i * (PosY(e, int(Send(e, EM_LINEINDEX, 1))) - PosY(e, 0)));
        }
        // Wrapping changes what shows, never the text.
        EXPECT_EQ(joined, text);
        EXPECT_EQ(GetWindowTextLengthW(e), int(wcslen(text)));

        // A wider edit wraps again into fewer lines.
        SetWindowPos(e, nullptr, 0, 0, 320, 120, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_LT(int(Send(e, EM_GETLINECOUNT)), lines);
    }
}

TEST(EditWrapTest, AWordWiderThanTheLineBreaksWhereItStopsFittingAndHardBreaksStay)
{
    WindowGuard parent(Parent());
    WindowGuard e(MultiEdit(parent, 0, L"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\r\nend", 80));
    int lines = int(Send(e, EM_GETLINECOUNT));
    ASSERT_GE(lines, 3);
    EXPECT_EQ(LineText(e, lines - 1), L"end");
    for (int i = 0; i + 1 < lines; ++i)
        EXPECT_FALSE(LineText(e, i).empty()) << i;

    // The caret walks the shown lines: Down from the first line lands on the second.
    SetFocus(e);
    Send(e, EM_SETSEL, 0, 0);
    KeyPress(e, Qt::Key_Down);
    DWORD sel = DWORD(Send(e, EM_GETSEL));
    EXPECT_EQ(int(Send(e, EM_LINEFROMCHAR, LOWORD(sel))), 1);
    KeyPress(e, Qt::Key_End);
    sel = DWORD(Send(e, EM_GETSEL));
    EXPECT_EQ(int(LOWORD(sel)), int(Send(e, EM_LINEINDEX, 2)));
}

TEST(EditWrapTest, ChineseBreaksWhereItStopsFittingNotOnlyAtBlanks)
{
    WindowGuard parent(Parent());
    struct Case {
        const char* name;
        const wchar_t* text;
        int width;
    } cases[] = {
        {"no blanks", L"第一行很长在编辑框的边上换行第二段也很长的中文文字没有空格", 110},
        {"one blank early", L"很长 很长很长很长很长很长很长很长很长很长很长很长", 120},
        {"Chinese then English", L"中文中文中文中文中文中文 and some words", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard e(MultiEdit(parent, 0, c.text, c.width, 120));
        RECT fr{};
        Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
        int charWidth = PosX(e, 1) - PosX(e, 0);
        ASSERT_GT(charWidth, 4);
        int lines = int(Send(e, EM_GETLINECOUNT));
        ASSERT_GE(lines, 2);
        std::wstring joined;
        for (int i = 0; i < lines; ++i) {
            int from = int(Send(e, EM_LINEINDEX, WPARAM(i)));
            int len = int(Send(e, EM_LINELENGTH, WPARAM(from)));
            joined += LineText(e, i);
            ASSERT_GT(len, 0) << i;
            int last = from + len - 1;  // a Chinese character or a hanging blank
            bool chinese = c.text[last] > 0x7F;
            if (i + 1 == lines || !chinese)
                continue;
            // A full line of Chinese: its last character fits, one more would not.
            int right = PosX(e, last) + charWidth;
            EXPECT_LE(right, fr.right) << i;
            EXPECT_GT(right + charWidth, fr.right) << i;
        }
        EXPECT_EQ(joined, c.text) << "wrapping changes what shows, never the text";
    }
}

TEST(EditWrapTest, ChangesAtLineBreaksKeepTheShownLinesInStep)
{
    WindowGuard parent(Parent());
    struct Case {
        const char* name;
        const wchar_t* text;
        int selFrom, selTo;
        const wchar_t* replace;  // null: no change
        const wchar_t* expected;
        std::vector<int> lineStarts;
    } cases[] = {
        {"a line feed taken from its carriage return", L"ab\r\ncd", 3, 4, L"", L"ab\rcd", {0}},
        {"a line feed given to a carriage return", L"ab\r", 3, 3, L"\ncd", L"ab\r\ncd", {0, 4}},
        {"a line feed alone ends a line", L"x\ny", 0, 0, nullptr, L"x\ny", {0, 2}},
        {"a break typed between two others", L"1\r\n2", 3, 3, L"\r\n", L"1\r\n\r\n2", {0, 3, 5}},
        {"characters beyond the basic plane", L"a\U0001F600\r\nb", 2, 2, L"\U0001F600", L"a\U0001F600\U0001F600\r\nb",
         {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard e(MultiEdit(parent, 0, c.text, 200, 120));
        if (c.replace) {
            Send(e, EM_SETSEL, WPARAM(c.selFrom), LPARAM(c.selTo));
            Send(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(c.replace));
        }
        wchar_t buf[64] = {};
        GetWindowTextW(e, buf, 64);
        EXPECT_EQ(std::wstring(buf), c.expected);
        ASSERT_EQ(int(Send(e, EM_GETLINECOUNT)), int(c.lineStarts.size()));
        for (size_t i = 0; i < c.lineStarts.size(); ++i) {
            EXPECT_EQ(int(Send(e, EM_LINEINDEX, WPARAM(i))), c.lineStarts[i]) << i;
            // Every character of a line is shown on it, left to right.
            int from = c.lineStarts[i];
            int len = int(Send(e, EM_LINELENGTH, WPARAM(from)));
            for (int k = 1; k <= len; ++k)
                EXPECT_GT(PosX(e, from + k), PosX(e, from + k - 1)) << i << " " << k;
        }
    }
}

TEST(EditWrapTest, WrappedLinesShowInPixels)
{
    WindowGuard parent(Parent());
    WindowGuard e(MultiEdit(parent, 0, L"wide wide wide wide wide wide", 90, 80));
    ASSERT_GE(Send(e, EM_GETLINECOUNT), 2);
    PumpMessages(50);
    int y1 = PosY(e, int(Send(e, EM_LINEINDEX, 1)));
    int height = y1 - PosY(e, 0);
    ASSERT_GT(height, 4);
    int dark = 0;
    for (int y = y1; y < y1 + height; ++y)
        for (int x = 0; x < 90; ++x)
            dark += Dark(SurfacePixel(e, x, y));
    EXPECT_GT(dark, 10) << "the second line is drawn";
}

TEST(EditCaretTest, BlinksOnTheTimerAndIsNeverPaintedIntoTheText)
{
    WindowGuard parent(Parent());
    UINT blink = GetCaretBlinkTime();
    // The timer far away: the blinking is driven by hand.
    SetCaretBlinkTime(600000);
    WindowGuard e(MultiEdit(parent, 0, L"caret", 160, 60));
    SetFocus(e);
    Send(e, EM_SETSEL, 2, 2);
    PumpMessages(30);
    POINT at{};
    ASSERT_TRUE(GetCaretPos(&at));
    EXPECT_EQ(at.x, PosX(e, 2));
    POINT probe{at.x, at.y + 3};
    auto lit = [&] { return Dark(SurfacePixel(e, probe.x, probe.y)); };
    EXPECT_TRUE(lit());
    vl::mfc::core::BlinkCaret();
    EXPECT_FALSE(lit());
    vl::mfc::core::BlinkCaret();
    EXPECT_TRUE(lit());

    // A repaint under a lit caret leaves exactly one caret on top.
    InvalidateRect(e, nullptr, TRUE);
    UpdateWindow(e);
    EXPECT_TRUE(lit());
    vl::mfc::core::BlinkCaret();
    EXPECT_FALSE(lit()) << "the paint captured the caret";
    vl::mfc::core::BlinkCaret();

    // HideCaret on the edit (as a subclass may call it) holds it off until ShowCaret.
    EXPECT_TRUE(HideCaret(e));
    EXPECT_FALSE(lit());
    vl::mfc::core::BlinkCaret();
    EXPECT_FALSE(lit());
    EXPECT_TRUE(ShowCaret(e));
    EXPECT_TRUE(lit());

    // Typing moves it along; losing the focus takes it away.
    TypeText(e, L"xx");
    POINT moved{};
    ASSERT_TRUE(GetCaretPos(&moved));
    EXPECT_EQ(moved.x, PosX(e, 4));
    EXPECT_GT(moved.x, at.x);
    Send(e, EM_SETSEL, 7, 7);
    ASSERT_TRUE(GetCaretPos(&moved));
    EXPECT_TRUE(Dark(SurfacePixel(e, moved.x, probe.y)));
    SetFocus(parent);
    EXPECT_FALSE(GetCaretPos(&at));
    EXPECT_FALSE(Dark(SurfacePixel(e, moved.x, probe.y)));

    // With a short period the timer blinks it by itself.
    SetCaretBlinkTime(30);
    SetFocus(e);
    ASSERT_TRUE(GetCaretPos(&at));
    probe = POINT{at.x, at.y + 3};
    ASSERT_TRUE(PumpUntil([&] { return !lit(); }, 2000));
    ASSERT_TRUE(PumpUntil([&] { return lit(); }, 2000));

    // Ten seconds without input: it stays lit and the timer goes, until the next key.
    auto steady = [&] {
        for (int i = 0; i < 10; ++i) {
            PumpMessages(30);
            if (!lit())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(steady, 15000)) << "the caret blinks on without input";
    TypeText(e, L"y");
    ASSERT_TRUE(GetCaretPos(&at));
    probe = POINT{at.x, at.y + 3};
    ASSERT_TRUE(PumpUntil([&] { return !lit(); }, 2000)) << "a key did not start the blinking again";
    SetCaretBlinkTime(blink);
}

TEST(EditCaretTest, AnInputMethodComposesAtTheCaret)
{
    WindowGuard parent(Parent());
    struct Case {
        const char* name;
        DWORD style;
        int pos;
    } cases[] = {
        {"one line", ES_AUTOHSCROLL, 4},
        {"multi-line, second line", ES_MULTILINE, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard e(CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"中文输入\r\n第二行", WS_CHILD | WS_VISIBLE | c.style, 10,
                                      10, 160, 60, parent, nullptr, nullptr, nullptr));
        SetFocus(e);
        Send(e, EM_SETSEL, WPARAM(c.pos), LPARAM(c.pos));
        QWidget* host = nullptr;
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* h = dynamic_cast<vl::mfc::core::HostWidget*>(widget); h && h->Hwnd() == HWND(e))
                host = h;
        ASSERT_NE(host, nullptr);
        POINT caret{};
        ASSERT_TRUE(GetCaretPos(&caret));
        EXPECT_EQ(caret.x, PosX(e, c.pos));
        // The client's origin within the window (the host covers the window).
        RECT wr{};
        GetWindowRect(e, &wr);
        POINT origin{0, 0};
        ClientToScreen(e, &origin);
        QRect r = host->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_EQ(r.x(), caret.x + origin.x - wr.left);
        EXPECT_EQ(r.y(), caret.y + origin.y - wr.top);
        EXPECT_GT(r.height(), 4);
    }
}

TEST(EditScrollTest, TheVerticalBarFollowsTheLinesAndScrollsThem)
{
    WindowGuard parent(Parent());
    std::wstring text;
    for (int i = 0; i < 10; ++i)
        text += L"line " + std::to_wstring(i) + (i < 9 ? L"\r\n" : L"");
    WindowGuard e(MultiEdit(parent, WS_VSCROLL | ES_AUTOVSCROLL, text.c_str(), 150, 60));
    SCROLLINFO si{sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 9);
    int page = int(si.nPage);
    ASSERT_GE(page, 1);
    ASSERT_LT(page, 10);
    EXPECT_EQ(si.nPos, 0);

    struct Step {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        int firstLine;
    } steps[] = {
        {"EM_LINESCROLL 2", EM_LINESCROLL, 0, 2, 2},
        {"SB_LINEDOWN", WM_VSCROLL, SB_LINEDOWN, 0, 3},
        {"SB_LINEUP", WM_VSCROLL, SB_LINEUP, 0, 2},
        {"SB_BOTTOM", WM_VSCROLL, SB_BOTTOM, 0, 10 - page},
        {"SB_LINEDOWN at the bottom", WM_VSCROLL, SB_LINEDOWN, 0, 10 - page},
        {"SB_THUMBTRACK 1", WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0, 1},
        {"SB_PAGEDOWN", WM_VSCROLL, SB_PAGEDOWN, 0, std::min(1 + page, 10 - page)},
        {"SB_TOP", WM_VSCROLL, SB_TOP, 0, 0},
        {"SB_PAGEUP at the top", WM_VSCROLL, SB_PAGEUP, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        Send(e, s.msg, s.wParam, s.lParam);
        EXPECT_EQ(Send(e, EM_GETFIRSTVISIBLELINE), s.firstLine);
        ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
        EXPECT_EQ(si.nPos, s.firstLine) << "the thumb follows";
    }

    // EM_SCROLL answers how many lines it moved.
    EXPECT_EQ(Send(e, EM_SCROLL, SB_LINEDOWN), MAKELRESULT(1, TRUE));
    EXPECT_EQ(Send(e, EM_SCROLL, SB_LINEUP), MAKELRESULT(WORD(-1), TRUE));
    EXPECT_EQ(Send(e, EM_SCROLL, SB_LINEUP), MAKELRESULT(0, TRUE));
    EXPECT_EQ(Send(e, EM_SCROLL, SB_THUMBTRACK), 0) << "not a code EM_SCROLL takes";

    // New lines typed at the end scroll into view and the range grows.
    SetFocus(e);
    Send(e, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
    KeyPress(e, Qt::Key_Return);
    KeyPress(e, Qt::Key_Return);
    ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 11);
    EXPECT_EQ(si.nPos, 12 - page);

    // Text that fits leaves nothing to scroll.
    SetWindowTextW(e, L"short");
    ASSERT_TRUE(GetScrollInfo(e, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 0);
    EXPECT_EQ(si.nPos, 0);
}

TEST(EditScrollTest, TheHorizontalBarCoversTheWidestLine)
{
    WindowGuard parent(Parent());
    WindowGuard e(MultiEdit(parent, WS_HSCROLL, L"short\r\na much longer line than the edit is wide, by far", 120, 80));
    SCROLLINFO si{sizeof si, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(e, SB_HORZ, &si));
    RECT fr{};
    Send(e, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fr));
    EXPECT_EQ(int(si.nPage), fr.right - fr.left);
    EXPECT_GT(si.nMax, int(si.nPage));
    int x0 = PosX(e, 0);
    Send(e, WM_HSCROLL, SB_LINERIGHT);
    ASSERT_TRUE(GetScrollInfo(e, SB_HORZ, &si));
    EXPECT_GT(si.nPos, 0);
    EXPECT_EQ(PosX(e, 0), x0 - si.nPos);
    Send(e, WM_HSCROLL, SB_RIGHT);
    ASSERT_TRUE(GetScrollInfo(e, SB_HORZ, &si));
    EXPECT_EQ(si.nPos, si.nMax - int(si.nPage) + 1);
    Send(e, WM_HSCROLL, SB_LEFT);
    EXPECT_EQ(PosX(e, 0), x0);
}

namespace {

struct MenuSeen {
    std::vector<vl::mfc::EditMenuItem> items;
    UINT choose = 0;
    int shown = 0;
};

// The menu replaced by a function that records it and picks an item.
class MenuScript {
public:
    MenuSeen seen;
    MenuScript()
    {
        m_previous = vl::mfc::SetEditMenuRunner([this](HWND, POINT, const std::vector<vl::mfc::EditMenuItem>& items) {
            seen.items = items;
            ++seen.shown;
            return seen.choose;
        });
    }
    ~MenuScript() { vl::mfc::SetEditMenuRunner(std::move(m_previous)); }
    bool Enabled(UINT command) const
    {
        for (const auto& i : seen.items)
            if (i.command == command)
                return i.enabled;
        ADD_FAILURE() << "no item " << command;
        return false;
    }

private:
    vl::mfc::EditMenuRunner m_previous;
};

// A subclass that refuses pastes: the Ctrl+V character, and (when asked) WM_PASTE.
class NoPasteEdit : public CEdit {
public:
    bool dropPasteMessage = false;

protected:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags)
    {
        if (nChar != 22)
            CEdit::OnChar(nChar, nRepCnt, nFlags);
    }
    LRESULT OnPaste(WPARAM, LPARAM) { return dropPasteMessage ? 0 : Default(); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(NoPasteEdit, CEdit)
ON_WM_CHAR()
ON_MESSAGE(WM_PASTE, OnPaste)
END_MESSAGE_MAP()

} // namespace

TEST(EditMenuTest, ItemsAreEnabledAsTheEditsStateAllows)
{
    WindowGuard parent(Parent());
    MenuScript menu;
    struct Case {
        const char* name;
        DWORD style;
        const wchar_t* text;
        int selFrom, selTo;
        bool undoable;
        const wchar_t* clipboard;
        bool undo, cut, copy, paste, del, all;
    } cases[] = {
        {"empty", 0, L"", 0, 0, false, L"", false, false, false, false, false, false},
        {"text, nothing selected", 0, L"hello", 2, 2, false, L"clip", false, false, false, true, false, true},
        {"part selected, after a change", 0, L"hello", 1, 3, true, L"clip", true, true, true, true, true, true},
        {"all selected", 0, L"hello", 0, -1, false, L"", false, true, true, false, true, false},
        {"read-only", ES_READONLY, L"hello", 1, 3, false, L"clip", false, false, true, false, false, true},
        {"password", ES_PASSWORD, L"secret", 1, 3, false, L"clip", false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboard(c.clipboard);
        WindowGuard e(CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", c.text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | c.style,
                                      10, 10, 150, 24, parent, nullptr, nullptr, nullptr));
        if (c.undoable) {
            Send(e, EM_SETSEL, 5, 5);
            Send(e, WM_CHAR, L'!');
            Send(e, WM_CHAR, L'\b');
        }
        Send(e, EM_SETSEL, WPARAM(c.selFrom), LPARAM(c.selTo));
        int shown = menu.seen.shown;
        Click(e, 20, 8, Qt::RightButton);
        ASSERT_EQ(menu.seen.shown, shown + 1) << "a right click shows the menu";
        EXPECT_EQ(GetFocus(), HWND(e));
        ASSERT_EQ(menu.seen.items.size(), 8u);
        EXPECT_EQ(menu.Enabled(WM_UNDO), c.undo);
        EXPECT_EQ(menu.Enabled(WM_CUT), c.cut);
        EXPECT_EQ(menu.Enabled(WM_COPY), c.copy);
        EXPECT_EQ(menu.Enabled(WM_PASTE), c.paste);
        EXPECT_EQ(menu.Enabled(WM_CLEAR), c.del);
        EXPECT_EQ(menu.Enabled(EM_SETSEL), c.all);
        EXPECT_EQ(menu.seen.items[1].command, 0u) << "a separator after Undo";
    }
}

TEST(EditMenuTest, TheChosenItemReachesTheEditThroughItsProcedureChain)
{
    WindowGuard parent(Parent());
    MenuScript menu;
    NoPasteEdit edit;
    ASSERT_TRUE(edit.SubclassWindow(CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10,
                                                    150, 24, parent, nullptr, nullptr, nullptr)));
    SetFocus(edit);
    SetClipboard(L"pasted");
    // Ctrl+V's character is refused by the subclass; the menu's Paste is WM_PASTE, which is not.
    KeyPress(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.GetWindowTextLength(), 0);
    menu.seen.choose = WM_PASTE;
    Click(edit, 20, 8, Qt::RightButton);
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"pasted"));
    // A subclass that filters WM_PASTE refuses the menu's paste too.
    edit.dropPasteMessage = true;
    Click(edit, 20, 8, Qt::RightButton);
    edit.GetWindowText(text);
    EXPECT_EQ(text, CString(L"pasted"));

    struct Step {
        UINT choose;
        const wchar_t* text;
        DWORD sel;
    } steps[] = {
        {EM_SETSEL, L"pasted", MAKELONG(0, 6)},
        {WM_CUT, L"", MAKELONG(0, 0)},
        {WM_UNDO, L"pasted", MAKELONG(6, 6)},
        {WM_CLEAR, L"pasted", MAKELONG(6, 6)},  // nothing selected: Delete is disabled
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.choose);
        menu.seen.choose = s.choose;
        Click(edit, 20, 8, Qt::RightButton);
        edit.GetWindowText(text);
        EXPECT_EQ(text, CString(s.text));
        EXPECT_EQ(edit.GetSel(), s.sel);
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted"));
    edit.UnsubclassWindow();
}

TEST(EditMenuTest, TheLayersPopUpMenuOffersTheItemsAndAnswers)
{
    WindowGuard parent(Parent());
    WindowGuard e(CreateWindowExW(0, L"Edit", L"hello", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10, 150, 24,
                                  parent, nullptr, nullptr, nullptr));
    SetFocus(e);
    Send(e, EM_SETSEL, 1, 1);
    struct Case {
        const char* name;
        int key;
        const char* text;
        DWORD sel;
    } cases[] = {
        {"Escape closes it, nothing done", Qt::Key_Escape, "", MAKELONG(1, 1)},
        {"the mnemonic of Select All", Qt::Key_A, "a", MAKELONG(0, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int items = -1;
        QTimer::singleShot(0, [&] {
            HWND menu = FindWindowW(WC_MENUW, nullptr);
            if (!menu || !IsWindowVisible(menu))
                return;
            items = 1;
            KeyPress(e, c.key, Qt::NoModifier, QString::fromLatin1(c.text));
        });
        Click(e, 20, 8, Qt::RightButton);
        PumpMessages(20);
        EXPECT_EQ(items, 1) << "the menu showed";
        EXPECT_EQ(DWORD(Send(e, EM_GETSEL)), c.sel);
        HWND menu = FindWindowW(WC_MENUW, nullptr);
        EXPECT_FALSE(menu && IsWindowVisible(menu));
    }
}
