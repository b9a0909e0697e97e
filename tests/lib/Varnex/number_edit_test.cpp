// The dial pad's number field: typed characters filtered, pasted text checked (through the
// desktop's real clipboard), the remembered insert position, the fixed format and the veil
// it lays over its parent's painting.
#include "TBkgndREdit.h"
#include "common/skin_fake.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace vxtest;

namespace {

constexpr int kId = 302;

// Reads the text through the window and not through the object, so the tests see what the field
// really holds. Up to 255 characters fit; longer text would be cut.
std::wstring Text(HWND hwnd)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(hwnd, buf, 256);
    return buf;
}

void SetClipboard(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

// The field is a plain rich edit child made by the host window, and the object is attached to it
// afterwards, as with a control that comes from a dialog.
class NumberEdit : public ::testing::Test {
protected:
    Spy spy{400, 200, {WM_COMMAND}};
    HWND field = spy.Child(RICHEDIT_CLASSW, 0, 20, 20, 240, 40, kId);
    CTBkgndREdit edit;
    void SetUp() override { ASSERT_TRUE(edit.AttachCtrl(field)); }
    // The field reaches the object through its user data: it goes first.
    void TearDown() override { ::DestroyWindow(field); }
    void Paste() { kit::KeyPress(field, Qt::Key_V, Qt::ControlModifier); }
    // The insert position follows where the caret was when the field is clicked.
    void PlaceInsertPos(int pos)
    {
        ::SendMessageW(field, EM_SETSEL, WPARAM(pos), LPARAM(pos));
        // The click lands far right of the text, yet the remembered position must be pos: it is
        // taken from the caret as it stood before the click moved it.
        kit::Click(field, 230, 20);
        ASSERT_EQ(edit.GetInsertPos(), pos);
    }
};

TEST_F(NumberEdit, AttachingSubclassesAndFormats)
{
    EXPECT_EQ(edit.GetSafeHandel(), field);
    EXPECT_EQ(::GetWindowLongPtrW(field, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&edit));
    // The rectangle is in the parent's coordinates: left 20 plus width 240 gives 260, and top 20
    // plus height 40 gives 60.
    EXPECT_EQ(edit.GetCtrlRect(), CRect(20, 20, 260, 60));
    edit.SetRichEditText(L"123");
    CHARFORMAT2 cf;
    ::SendMessageW(field, EM_SETSEL, 0, 3);
    ::SendMessageW(field, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    // The height is in twentieths of a point, so 400 is a 20 point font.
    EXPECT_EQ(cf.yHeight, 400);
    EXPECT_EQ(cf.crTextColor, RGB(1, 102, 187));
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_FALSE(cf.dwEffects & CFE_ITALIC);
    EXPECT_EQ(std::wstring(cf.szFaceName), L"Arial Rounded MT");
    // Moving the field moves the rectangle it paints over.
    ::MoveWindow(field, 30, 25, 200, 30, TRUE);
    EXPECT_EQ(edit.GetCtrlRect(), CRect(30, 25, 230, 55));
}

TEST_F(NumberEdit, TypedCharactersAreFiltered)
{
    ::SetFocus(field);
    // Digits, minus, space, star, hash and plus get through, while letters and the full stop are
    // dropped. Nine of the thirteen characters remain, which is also the insert position
    // afterwards.
    kit::TypeText(field, L"a1B2-3 *#+x.9");
    EXPECT_EQ(Text(field), L"12-3 *#+9");
    EXPECT_EQ(edit.GetInsertPos(), 9);
}

TEST_F(NumberEdit, PastedTextIsCheckedAndInsertedAtThePosition)
{
    // An accepted paste leaves the position at the end of the whole text, not behind the inserted
    // part: "12 34" put into "1234" at 2 gives nine characters and position 9, not 7. A refused
    // paste changes neither text nor position. The minus sign is refused here although it can be
    // typed.
    const struct {
        const char* rule;
        const wchar_t* before;
        int pos;  // -1: leave it where SetRichEditText put it
        QString clipboard;
        const wchar_t* after;
        int posAfter;
    } cases[] = {
        {"between the second and third digit", L"1234", 2, QStringLiteral("12 34"), L"1212 3434", 9},
        {"an empty field takes the paste", L"", -1, QStringLiteral("5566"), L"5566", 4},
        {"position 0 replaces the text", L"1234", 0, QStringLiteral("99"), L"99", 2},
        {"at the end", L"1234", -1, QStringLiteral("*#+"), L"1234*#+", 7},
        {"a minus sign is refused", L"1234", 2, QStringLiteral("5-6"), L"1234", 2},
        {"a letter is refused", L"1234", 2, QStringLiteral("5a"), L"1234", 2},
        {"Chinese text is refused", L"1234", 2, QStringLiteral("五六"), L"1234", 2},
    };
    for (const auto& c : cases) {
        edit.SetRichEditText(c.before);
        ::SetFocus(field);
        // Position 0 is set through the same click as the others, but there the paste replaces the
        // text instead of going in front of it.
        if (c.pos >= 0)
            PlaceInsertPos(c.pos);
        SetClipboard(c.clipboard);
        Paste();
        EXPECT_EQ(Text(field), c.after) << c.rule;
        EXPECT_EQ(edit.GetInsertPos(), c.posAfter) << c.rule;
    }
}

TEST_F(NumberEdit, KeypadInsertsOneCharacterAtATime)
{
    edit.SetRichEditText(L"");
    edit.SetRichEditTextAtCursor(L"1");
    edit.SetRichEditTextAtCursor(L"2");
    edit.SetRichEditTextAtCursor(L"3");
    EXPECT_EQ(Text(field), L"123");
    // Leaving the field remembers the caret; focus comes back with the caret there.
    ::SetFocus(field);
    ::SendMessageW(field, EM_SETSEL, 1, 1);
    ::SetFocus(spy.hwnd());
    // The position is taken when the focus leaves. The caret is then moved to 3 while the field
    // has no focus, and that move must not count: focus coming back puts the caret at 1.
    EXPECT_EQ(edit.GetInsertPos(), 1);
    ::SendMessageW(field, EM_SETSEL, 3, 3);
    ::SetFocus(field);
    DWORD a = 0, b = 0;
    ::SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 1u);
    edit.SetRichEditTextAtCursor(L"#");
    EXPECT_EQ(Text(field), L"1#23");
    edit.SetTextLimite(5);
    edit.SetTextLimite(0);  // ignored
    EXPECT_EQ(::SendMessageW(field, EM_GETLIMITTEXT, 0, 0), 5);
}

TEST(NumberEditCreated, AttachesItsOwnWindow)
{
    Spy spy{300, 120, {WM_COMMAND}};
    auto parent = FrameworkParent(spy);
    CTBkgndREdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 50), parent.get(), kId));
    EXPECT_EQ(edit.GetSafeHandel(), edit.m_hWnd);
    // Create was given only WS_CHILD and WS_VISIBLE, so the styles and the scroll option checked
    // here must have been added by the class.
    EXPECT_TRUE(edit.GetStyle() & WS_TABSTOP);
    EXPECT_TRUE(edit.GetStyle() & ES_NOHIDESEL);
    EXPECT_TRUE(edit.GetExStyle() & WS_EX_TRANSPARENT);
    EXPECT_TRUE(edit.GetExStyle() & WS_EX_NOPARENTNOTIFY);
    EXPECT_TRUE(edit.SendMessage(EM_GETOPTIONS, 0, 0) & ECO_AUTOHSCROLL);
    ::SetFocus(edit.m_hWnd);
    kit::TypeText(edit.m_hWnd, L"x5#");
    EXPECT_EQ(Text(edit.m_hWnd), L"5#");
    // The window is destroyed while its object and its parent still exist; both go out of scope
    // right after.
    edit.DestroyWindow();
}

// With no window attached, the calls must return without effect: the handle stays null, the
// position stays 0, and SetEditFont still reports success.
TEST(NumberEditDetached, DoesNothing)
{
    CTBkgndREdit edit;
    edit.SetRichEditText(L"1");
    edit.SetRichEditTextAtCursor(L"1");
    edit.SetEditFocuse();
    edit.SetTextLimite(3);
    EXPECT_EQ(edit.GetSafeHandel(), nullptr);
    EXPECT_EQ(edit.GetInsertPos(), 0);
    EXPECT_TRUE(edit.SetEditFont(nullptr));
}

TEST_F(NumberEdit, VeilOverTheParentsPainting)
{
    edit.SetRichEditText(L"8");
    Surface dest(400, 200, RGB(0, 0, 0));
    Surface source(400, 200, RGB(0, 0, 0));
    edit.DrawBackGround(&source.dc, &dest.dc);
    // Half-transparent white over black, away from the text; outside the field untouched.
    const COLORREF veil = dest.At(250, 50);
    // White at half strength over black gives about 255 / 2 = 127; the tolerance of 2 allows for
    // rounding in the blend.
    EXPECT_NEAR(GetRValue(veil), 127, 2);
    EXPECT_NEAR(GetGValue(veil), 127, 2);
    EXPECT_EQ(dest.At(10, 10), RGB(0, 0, 0));
    EXPECT_EQ(dest.At(300, 100), RGB(0, 0, 0));
    // The digit darkens what is under it.
    int darker = 0;
    // Searches the left part of the field, where the digit stands. The bare veil is near 127, so a
    // red value under 100 can only come from the digit's strokes.
    for (int y = 21; y < 61; ++y)
        for (int x = 21; x < 60; ++x)
            darker += GetRValue(dest.At(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(darker, 10);
}

} // namespace
