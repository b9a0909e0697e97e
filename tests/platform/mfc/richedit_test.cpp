// The rich edit: Win32 positions around line breaks and pictures, pictures' user values
// through edits and undo, character and paragraph formats by selection, word, all and default,
// detected URLs and EN_LINK, the event mask, the text limit, protected text, finding,
// lines and scrolling, streams, read-only and a transparent background.
#include "ctl_test_util.h"
#include "common/richedit_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vl::mfc::test;
using ctltest::Parent;

namespace {

constexpr int kId = 500;

// Reads the window text with its breaks as CR LF, which is why the tests compare it with positions
// separately: a break is two units here and one position in the control.
std::wstring Text(HWND h)
{
    int n = GetWindowTextLengthW(h);
    // GetWindowTextW writes a terminator too, so the buffer holds one more unit than the text.
    std::wstring buf(size_t(n) + 1, L'\0');
    int got = GetWindowTextW(h, buf.data(), n + 1);
    // Trims to the count really copied, which leaves out the terminator that would make every
    // comparison fail.
    buf.resize(size_t(got));
    return buf;
}

// A 4 x 3 picture of one colour, as the static picture object rich edits embed.
IUnknown* Picture(COLORREF c)
{
    HDC screen = GetDC(nullptr);
    // Made from the screen DC, because a new memory DC holds a monochrome bitmap and a bitmap
    // compatible with it would lose the colour.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 4, 3);
    ReleaseDC(nullptr, screen);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    RECT r{0, 0, 4, 3};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(mem, &r, b);
    DeleteObject(b);
    // The bitmap has to leave the DC before the DC is deleted and the picture takes the bitmap
    // over.
    SelectObject(mem, old);
    DeleteDC(mem);
    PICTDESC pd;
    pd.picType = PICTYPE_BITMAP;
    pd.bmp.hbitmap = bmp;
    pd.bmp.hpal = nullptr;
    IUnknown* pic = nullptr;
    // TRUE hands the bitmap to the picture, which deletes it with its last reference, so nothing
    // here calls DeleteObject on it. The caller owns the one reference returned.
    EXPECT_EQ(OleCreatePictureIndirect(&pd, __uuidof(IUnknown), TRUE, reinterpret_cast<void**>(&pic)), S_OK);
    return pic;
}

// Inserts a picture with a user value at the selection (cp = REO_CP_SELECTION) or at cp.
HRESULT InsertPicture(CRichEditCtrl& edit, DWORD user, LONG cp = REO_CP_SELECTION)
{
    // Comes with a reference of its own, given back at the end of the function.
    IRichEditOle* ole = edit.GetIRichEditOle();
    EXPECT_NE(ole, nullptr);
    IUnknown* pic = Picture(RGB(255, 0, 0));
    REOBJECT ro;
    ro.cp = cp;
    ro.poleobj = pic;
    ro.dwFlags = REO_BELOWBASELINE;
    ro.dwUser = user;
    // The site is needed only for the insertion. Its reference is dropped right after, whether or
    // not the insertion worked.
    ole->GetClientSite(&ro.polesite);
    HRESULT hr = ole->InsertObject(&ro);
    ro.polesite->Release();
    // Drops the creator's reference. An inserted picture lives on through the reference the
    // control holds.
    pic->Release();
    ole->Release();
    return hr;
}

using Obj = vltest::RichObject;
// Lists the embedded objects as pairs of position and user value. The tests compare the whole
// list, so a lost, extra or misplaced object shows as well as a wrong value.
constexpr auto Objects = vltest::RichObjects;

// Gives each test a fresh multi-line control inside a parent that records what it is told. The
// control starts empty and with an event mask of 0, which several tests count on.
class RichEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HWND h = parent.Create(RICHEDIT_CLASSW, WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 10, 10, 300, 120, kId);
        // A failure here skips the test body but still runs TearDown, which therefore has to cope
        // with a wrapper that has no window.
        ASSERT_TRUE(h);
        edit.Attach(h);
    }
    void TearDown() override
    {
        // Some tests destroy the control themselves. Then there is no window left to destroy, and
        // the wrapper only has to let go of its handle.
        if (IsWindow(edit.m_hWnd))
            edit.DestroyWindow();
        else
            edit.Detach();
    }
    // Answers the message that carried each matching notification, in the order heard, so a caller
    // can check the number of notices and also whether they came as WM_COMMAND or WM_NOTIFY.
    std::vector<UINT> Notifications(UINT code) const
    {
        std::vector<UINT> out;
        for (auto& h : parent.heard)
            if (h.id == kId && h.code == code)
                out.push_back(h.msg);
        return out;
    }
    // Declared before the wrapper and so destroyed after it.
    Parent parent{400, 300};
    CRichEditCtrl edit;
};

// --- positions --------------------------------------------------------------------------------------

TEST_F(RichEditTest, PositionsCountOneForEachBreakWhileWindowTextHoldsCrLf)
{
    // One break is given as CR LF and one as a lone LF; both become the same single break. The
    // positions are a0 b1 break2 c3 d4 break5 e6 f7, eight in all, while the window text has 6
    // letters and 2 x 2 break units, ten.
    edit.ReplaceSel(L"ab\r\ncd\nef");
    EXPECT_EQ(Text(edit), L"ab\r\ncd\r\nef");
    EXPECT_EQ(edit.GetTextLength(), 10);
    EXPECT_EQ(edit.GetTextLengthEx(GTL_NUMCHARS), 8);
    EXPECT_EQ(edit.GetTextLengthEx(GTL_USECRLF | GTL_NUMCHARS), 10);
    EXPECT_EQ(edit.GetLineCount(), 3);
    struct Case {
        int pos, line;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {8, 2}};
    for (auto c : cases)
        EXPECT_EQ(edit.LineFromChar(c.pos), c.line) << c.pos;
    EXPECT_EQ(edit.LineIndex(0), 0);
    EXPECT_EQ(edit.LineIndex(1), 3);
    EXPECT_EQ(edit.LineIndex(2), 6);
    EXPECT_EQ(edit.LineIndex(3), -1);
    CString range;
    edit.GetTextRange(1, 7, range);
    // A text range shows each break as a lone CR, so the six positions from 1 to 7 give exactly
    // six characters.
    EXPECT_EQ(std::wstring(range), L"b\rcd\re");
}

TEST_F(RichEditTest, PictureBetweenTwoBreaksTakesOnePositionAndKeepsItsUserValue)
{
    edit.ReplaceSel(L"ab\r\ncd\r\nef");
    edit.SetSel(4, 4);  // between c and d
    ASSERT_EQ(InsertPicture(edit, 42), S_OK);
    // The picture appears in the window text as the object replacement character U+FFFC.
    EXPECT_EQ(Text(edit), L"ab\r\nc\uFFFCd\r\nef");
    EXPECT_EQ(edit.GetTextLengthEx(GTL_NUMCHARS), 9);
    long a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(a, 5);  // the caret follows the picture
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{4, 42}}));
    // The last line began at 6 before the insertion; the picture in front of it moves it to 7.
    EXPECT_EQ(edit.LineIndex(2), 7);

    // The window text's index of a picture is its position plus one per break before it.
    std::wstring t = Text(edit);
    EXPECT_EQ(t.find(L'\uFFFC'), size_t(4 + 1));

    // A second picture at an explicit position, before the first.
    ASSERT_EQ(InsertPicture(edit, 7, 1), S_OK);
    // The new picture takes position 1 and pushes the first one from 4 to 5. The list is in order
    // of position, not of insertion.
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{1, 7}, {5, 42}}));

    edit.SetSel(1, 1);
    EXPECT_EQ(edit.GetSelectionType(), SEL_EMPTY);
    edit.SetSel(1, 2);
    // The range covers the picture and nothing else, so no text flag is set.
    EXPECT_EQ(edit.GetSelectionType(), SEL_OBJECT);
    edit.SetSel(0, 3);
    // This range holds a, the picture and b: more than one character of text, but a single object,
    // so the flag for several objects stays out.
    EXPECT_EQ(edit.GetSelectionType(), SEL_TEXT | SEL_MULTICHAR | SEL_OBJECT);

    IRichEditOle* ole = edit.GetIRichEditOle();
    REOBJECT ro;
    ro.cp = 5;
    // REO_IOB_USE_CP looks the object up by the position in ro.cp instead of by index.
    // REO_GETOBJ_POLEOBJ asks for the object pointer, which arrives with a reference that has to
    // be released below.
    ASSERT_EQ(ole->GetObject(REO_IOB_USE_CP, &ro, REO_GETOBJ_POLEOBJ), S_OK);
    EXPECT_EQ(ro.dwUser, 42u);
    EXPECT_EQ(ro.dwFlags, DWORD(REO_BELOWBASELINE));
    ASSERT_NE(ro.poleobj, nullptr);
    IPicture* pic = nullptr;
    EXPECT_EQ(ro.poleobj->QueryInterface(__uuidof(IPicture), reinterpret_cast<void**>(&pic)), S_OK);
    pic->Release();
    ro.poleobj->Release();
    // Without the position flag, 5 is an index, and only objects 0 and 1 exist.
    EXPECT_EQ(ole->GetObject(5, &ro, 0), E_INVALIDARG);
    ole->Release();
}

TEST_F(RichEditTest, PictureUserValueSurvivesEditsAroundItAndUndo)
{
    // The second line starts at position 4 (three letters and a break), so the picture goes in
    // just before "two".
    edit.ReplaceSel(L"one\r\ntwo");
    edit.SetSel(4, 4);
    ASSERT_EQ(InsertPicture(edit, 1001), S_OK);
    // Typing before it, deleting after it, a new line in front: the value goes along.
    edit.SetSel(0, 0);
    edit.ReplaceSel(L"XY", TRUE);
    // Two characters typed in front move the picture from 4 to 6.
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{6, 1001}}));
    edit.SetSel(7, 10);  // "two"
    edit.ReplaceSel(L"", TRUE);
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{6, 1001}}));
    edit.SetSel(6, 6);
    edit.ReplaceSel(L"\r\n", TRUE);
    // A CR LF is one break and so moves the picture by one position, not two.
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{7, 1001}}));
    EXPECT_EQ(Text(edit), L"XYone\r\n\r\n\uFFFC");

    // Deleting the picture and undoing the deletion brings it back with its value.
    edit.SetSel(7, 8);
    // The selection 7 to 8 is the picture alone, so the undo below has to restore the object
    // itself and not just text.
    edit.Clear();
    EXPECT_TRUE(Objects(edit).empty());
    ASSERT_TRUE(edit.CanUndo());
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Objects(edit), (std::vector<Obj>{{7, 1001}}));
}

TEST_F(RichEditTest, InsertObjectRefusesWhatIsNotAPicture)
{
    IRichEditOle* ole = edit.GetIRichEditOle();
    REOBJECT ro;
    EXPECT_EQ(ole->InsertObject(&ro), E_INVALIDARG);  // no object
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    // A stream is a valid COM object but no picture, which tells this refusal apart from the one
    // for a missing object.
    ro.poleobj = stream;
    EXPECT_EQ(ole->InsertObject(&ro), E_INVALIDARG);
    stream->Release();
    EXPECT_EQ(ole->GetObjectCount(), 0);
    edit.DestroyWindow();
    // The interface outlives the control and then answers nothing.
    EXPECT_EQ(ole->GetObjectCount(), 0);
    EXPECT_EQ(ole->InsertObject(&ro), E_FAIL);
    ole->Release();
}

TEST_F(RichEditTest, NewTextLetsGoOfThePicturesItReplaced)
{
    IUnknown* pic = Picture(RGB(0, 0, 255));
    IRichEditOle* ole = edit.GetIRichEditOle();
    REOBJECT ro;
    ro.poleobj = pic;
    ro.dwUser = 5;
    ASSERT_EQ(ole->InsertObject(&ro), S_OK);
    // AddRef answers the count after adding, so each AddRef and Release pair reads the count and
    // leaves it unchanged. The value 3 shows that the control holds exactly one reference.
    EXPECT_EQ(pic->AddRef(), 3u);  // the caller, the control and this
    pic->Release();
    SetWindowTextW(edit, L"fresh");
    EXPECT_EQ(ole->GetObjectCount(), 0);
    EXPECT_EQ(pic->AddRef(), 2u);  // the control let go
    // The first Release undoes the probe above; the second gives up the test's own reference, the
    // last one left.
    pic->Release();
    pic->Release();
    ole->Release();
}

// --- formats -----------------------------------------------------------------------------------------

TEST_F(RichEditTest, CharFormatBySelectionAppliesToTheSelectionOnly)
{
    edit.ReplaceSel(L"hello world");
    edit.SetSel(0, 5);
    CHARFORMAT2 cf;
    // Only attributes named in the mask are taken from the structure; fields outside it are
    // ignored.
    cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE | CFM_CHARSET;
    cf.dwEffects = CFE_BOLD;
    cf.crTextColor = RGB(200, 0, 0);
    cf.yHeight = 240;
    cf.bCharSet = 134;
    wcscpy(cf.szFaceName, L"Tahoma");
    ASSERT_TRUE(edit.SetSelectionCharFormat(cf));

    CHARFORMAT2 got;
    edit.SetSel(1, 4);
    DWORD mask = edit.GetSelectionCharFormat(got);
    EXPECT_TRUE(mask & CFM_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    // Setting a colour with CFM_COLOR and without the CFE_AUTOCOLOR effect turns the automatic
    // colour off.
    EXPECT_FALSE(got.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));
    EXPECT_EQ(got.yHeight, 240);
    EXPECT_EQ(got.bCharSet, 134);
    EXPECT_EQ(std::wstring(got.szFaceName), L"Tahoma");
    // The weight was never set: it follows from the bold effect.
    EXPECT_EQ(got.wWeight, 700);

    // Across formatted and plain text the differing attributes leave the mask.
    edit.SetSel(3, 8);
    // The range 3 to 8 takes two formatted letters of "hello" and three plain characters. Bold,
    // colour and size differ and drop out; italic is off in both parts and so stays in the mask.
    mask = edit.GetSelectionCharFormat(got);
    EXPECT_FALSE(mask & CFM_BOLD);
    EXPECT_FALSE(mask & CFM_COLOR);
    EXPECT_FALSE(mask & CFM_SIZE);
    EXPECT_TRUE(mask & CFM_ITALIC);

    edit.SetSel(6, 11);
    edit.GetSelectionCharFormat(got);
    EXPECT_FALSE(got.dwEffects & CFE_BOLD);
    EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);

    // The painted text shows the colour.
    UpdateWindow(edit);
    // Looks for a clearly reddish pixel rather than the exact colour, since smoothed glyph edges
    // blend with the background. The selection lies on "world" by now, so no highlight covers the
    // red word.
    bool red = false;
    for (int y = 0; y < 30 && !red; ++y)
        for (int x = 0; x < 60 && !red; ++x) {
            COLORREF c = SurfacePixel(edit, x, y);
            red = GetRValue(c) > 150 && GetGValue(c) < 80 && GetBValue(c) < 80;
        }
    EXPECT_TRUE(red);
}

TEST_F(RichEditTest, CharFormatScopes)
{
    CHARFORMAT2 italic;
    italic.dwMask = CFM_ITALIC;
    italic.dwEffects = CFE_ITALIC;
    CHARFORMAT2 got;

    // Word: the word at the caret.
    edit.ReplaceSel(L"alpha beta gamma");
    // The caret is inside "beta", which covers 6 to 10. The whole word must change although
    // nothing is selected, and "alpha" before it must not.
    edit.SetSel(8, 8);
    edit.SetWordCharFormat(italic);
    edit.SetSel(6, 10);
    edit.GetSelectionCharFormat(got);
    EXPECT_TRUE(got.dwEffects & CFE_ITALIC);
    edit.SetSel(0, 5);
    edit.GetSelectionCharFormat(got);
    EXPECT_FALSE(got.dwEffects & CFE_ITALIC);

    // An empty selection: what is typed next there.
    CHARFORMAT2 green;
    green.dwMask = CFM_COLOR;
    green.crTextColor = RGB(0, 128, 0);
    // Puts the caret at the end, position 16. The format set there has no text to apply to yet and
    // waits for the next insertion, so "!!" at 16 to 18 turns green and "gamma" before it keeps
    // the automatic colour.
    edit.SetSel(-1, -1);
    edit.SetSelectionCharFormat(green);
    edit.ReplaceSel(L"!!");
    edit.SetSel(16, 18);
    edit.GetSelectionCharFormat(got);
    EXPECT_EQ(got.crTextColor, RGB(0, 128, 0));
    edit.SetSel(11, 16);
    edit.GetSelectionCharFormat(got);
    EXPECT_TRUE(got.dwEffects & CFE_AUTOCOLOR);

    // All: every character and the default.
    CHARFORMAT2 big;
    big.dwMask = CFM_SIZE;
    big.yHeight = 360;
    SendMessageW(edit, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&big));
    // An end of -1 selects through the end of the text. Size is in the mask only if all the
    // characters agree on it, so this one read checks them all.
    edit.SetSel(0, -1);
    DWORD mask = edit.GetSelectionCharFormat(got);
    EXPECT_TRUE(mask & CFM_SIZE);
    EXPECT_EQ(got.yHeight, 360);

    // Default: read back as set.
    CHARFORMAT2 def;
    def.dwMask = CFM_FACE | CFM_SIZE;
    def.yHeight = 180;
    wcscpy(def.szFaceName, L"宋体");
    edit.SetDefaultCharFormat(def);
    CHARFORMAT2 gotDef;
    edit.GetDefaultCharFormat(gotDef);
    EXPECT_EQ(gotDef.yHeight, 180);
    EXPECT_EQ(std::wstring(gotDef.szFaceName), L"宋体");
}

TEST_F(RichEditTest, ParaFormatRoundTripsAndIndentsTheFirstLine)
{
    edit.ReplaceSel(L"first paragraph\r\nsecond");
    edit.SetSel(0, 0);
    PARAFORMAT2 pf;
    pf.dwMask = PFM_STARTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
    pf.dxStartIndent = 300;  // 20 px
    // The offset places the later lines relative to the first: 300 - 150 = 150 twips, or 10 px, so
    // the first line is indented deeper than the rest.
    pf.dxOffset = -150;
    pf.wAlignment = PFA_LEFT;
    pf.dySpaceBefore = 60;
    pf.dySpaceAfter = 20;
    pf.bLineSpacingRule = 4;
    pf.dyLineSpacing = 400;
    // The selection is empty, and the format goes to the whole paragraph that holds the caret.
    ASSERT_TRUE(edit.SetParaFormat(pf));
    PARAFORMAT2 got;
    edit.GetParaFormat(got);
    EXPECT_EQ(got.dxStartIndent, 300);
    EXPECT_EQ(got.dxOffset, -150);
    EXPECT_EQ(got.wAlignment, PFA_LEFT);
    EXPECT_EQ(got.dySpaceBefore, 60);
    EXPECT_EQ(got.dySpaceAfter, 20);
    EXPECT_EQ(got.bLineSpacingRule, 4);
    EXPECT_EQ(got.dyLineSpacing, 400);
    // The first line starts at the start indent.
    CPoint p = edit.PosFromChar(0);
    // At 15 twips to the pixel, 300 twips make 20 px.
    EXPECT_NEAR(p.x, 1 + 20, 1);
    // The second paragraph kept its own format.
    edit.SetSel(18, 18);
    // The first paragraph has 15 characters and a break, so the second starts at 16 and position
    // 18 is inside it.
    edit.GetParaFormat(got);
    EXPECT_EQ(got.dxStartIndent, 0);
    // A rule that is not a rich-edit rule leaves the spacing as it was.
    edit.SetSel(0, 0);
    PARAFORMAT2 odd;
    odd.dwMask = PFM_LINESPACING;
    odd.bLineSpacingRule = 20;
    edit.SetParaFormat(odd);
    edit.GetParaFormat(got);
    EXPECT_EQ(got.bLineSpacingRule, 4);
}

// --- links and notifications ---------------------------------------------------------------------------

TEST_F(RichEditTest, DetectedUrlSendsEnLinkOnClick)
{
    // Adds the link bit to the mask as it stands; without ENM_LINK the control does not send
    // EN_LINK.
    edit.SetEventMask(edit.GetEventMask() | ENM_LINK);
    edit.SetAutoURLDetect(TRUE);
    edit.ReplaceSel(L"see http://example.com/a now");
    std::vector<ENLINK> links;
    // Takes only EN_LINK and leaves other notifications to the parent. Each structure is copied,
    // because the pointer is good only while the message is being handled.
    parent.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        handled = hdr->code == EN_LINK;
        if (handled)
            links.push_back(*reinterpret_cast<ENLINK*>(l));
        return 0;
    };
    // The address runs from 4 to 24 (20 characters after "see "), so position 10 is well inside
    // it. The few pixels added put the click on the glyph instead of its edge.
    CPoint p = edit.PosFromChar(10);
    Click(edit, p.x + 2, p.y + 4);
    PumpMessages(20);
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(links.front().msg, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(links.front().chrg.cpMin, 4);
    EXPECT_EQ(links.front().chrg.cpMax, 24);
    EXPECT_EQ(links.front().nmhdr.idFrom, UINT_PTR(kId));
    bool up = false;
    // Searches the whole list, since other mouse messages over the link may be reported between
    // the press and the release.
    for (auto& l : links)
        up |= l.msg == WM_LBUTTONUP;
    EXPECT_TRUE(up);

    // A click on plain text says nothing.
    links.clear();
    p = edit.PosFromChar(1);
    Click(edit, p.x + 2, p.y + 4);
    PumpMessages(20);
    EXPECT_TRUE(links.empty());
}

TEST_F(RichEditTest, UrlDetectionMarksAddressesOnly)
{
    edit.SetAutoURLDetect(TRUE);
    // The ranges are half open. Punctuation that closes the sentence stays outside the link: the
    // full stop at 17, the bracket at 18 and the comma at 15. The query in the second address,
    // with its ? and =, stays inside. An address may start without a scheme, as www does.
    struct Case {
        const wchar_t* text;
        int from, to;  // the link, or from == to for none
    } cases[] = {
        {L"go www.example.cn.", 3, 17},
        {L"(https://a.b/c?d=1)", 1, 18},
        {L"mail mailto:x@y.z", 5, 17},
        {L"no link here", 0, 0},
        {L"ftp://host/file, then", 0, 15},
    };
    for (auto& c : cases) {
        SetWindowTextW(edit, c.text);
        int len = int(wcslen(c.text));
        for (int i = 0; i < len; ++i) {
            // Selecting one character at a time makes the format describe just that character, so
            // both edges of the link are checked exactly.
            edit.SetSel(i, i + 1);
            CHARFORMAT2 cf;
            edit.GetSelectionCharFormat(cf);
            bool want = i >= c.from && i < c.to;
            EXPECT_EQ((cf.dwEffects & CFE_LINK) != 0, want) << std::wstring(c.text) << " at " << i;
        }
    }
    // Typing after an address extends it; a blank ends it.
    SetWindowTextW(edit, L"http://a.cn");
    edit.SetSel(-1, -1);
    // The address has 11 characters, so the added text lands at / 11, x 12, blank 13 and y 14. The
    // x has to join the link and the y must not.
    edit.ReplaceSel(L"/x y");
    edit.SetSel(12, 13);
    CHARFORMAT2 cf;
    edit.GetSelectionCharFormat(cf);
    EXPECT_TRUE(cf.dwEffects & CFE_LINK);
    edit.SetSel(14, 15);
    edit.GetSelectionCharFormat(cf);
    EXPECT_FALSE(cf.dwEffects & CFE_LINK);
}

TEST_F(RichEditTest, EventMaskChoosesTheNotifications)
{
    edit.ReplaceSel(L"abc");
    EXPECT_TRUE(Notifications(EN_CHANGE).empty());
    EXPECT_TRUE(Notifications(EN_SELCHANGE).empty());
    // The call answers the previous mask, 0, which is why the insertion above was silent.
    DWORD old = edit.SetEventMask(ENM_CHANGE | ENM_SELCHANGE);
    EXPECT_EQ(old, 0u);
    EXPECT_EQ(edit.GetEventMask(), DWORD(ENM_CHANGE | ENM_SELCHANGE));

    SELCHANGE last{};
    // Only looks at the notification and leaves handled false. The structure is copied for the
    // checks that follow.
    parent.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        handled = false;
        if (reinterpret_cast<NMHDR*>(l)->code == EN_SELCHANGE)
            last = *reinterpret_cast<SELCHANGE*>(l);
        return 0;
    };
    edit.SetSel(0, 2);
    EXPECT_EQ(Notifications(EN_SELCHANGE).size(), 1u);
    EXPECT_EQ(last.chrg.cpMin, 0);
    EXPECT_EQ(last.chrg.cpMax, 2);
    EXPECT_EQ(last.seltyp, SEL_TEXT | SEL_MULTICHAR);
    edit.SetSel(0, 2);  // no move, no notice
    EXPECT_EQ(Notifications(EN_SELCHANGE).size(), 1u);
    // Replaces "ab" by one letter. That is one change, reported through WM_COMMAND, and it also
    // moves the selection from 0..2 to a caret, which adds the second EN_SELCHANGE.
    edit.ReplaceSel(L"x");
    EXPECT_EQ(Notifications(EN_CHANGE), std::vector<UINT>{WM_COMMAND});
    EXPECT_EQ(Notifications(EN_SELCHANGE).size(), 2u);
}

TEST_F(RichEditTest, TextLimitCutsTypingAndReplacing)
{
    edit.LimitText(5);
    EXPECT_EQ(edit.GetLimitText(), 5);
    SetFocus(edit);
    // Two of the seven letters do not fit and are dropped. EN_MAXTEXT arrives although no event
    // mask was set.
    TypeText(edit, L"abcdefg");
    PumpMessages(20);
    EXPECT_EQ(Text(edit), L"abcde");
    EXPECT_FALSE(Notifications(EN_MAXTEXT).empty());
    edit.SetSel(1, 3);
    // The replaced text is not counted: without "bc" three characters remain, which leaves room
    // for two of the four new ones.
    edit.ReplaceSel(L"WXYZ");
    EXPECT_EQ(Text(edit), L"aWXde");
    // A break counts one position against the limit.
    edit.LimitText(7);
    edit.SetSel(-1, -1);
    // Five positions are used of seven. The break takes one and the first q the other, so the
    // second q is cut.
    edit.ReplaceSel(L"\r\nqq");
    EXPECT_EQ(Text(edit), L"aWXde\r\nq");
}

TEST_F(RichEditTest, ReplaceSelWithAndWithoutUndo)
{
    // Text put in without undo leaves nothing to take back, so the later Undo stops at "base" and
    // does not empty the control.
    edit.ReplaceSel(L"base", FALSE);
    EXPECT_FALSE(edit.CanUndo());
    edit.ReplaceSel(L" more", TRUE);
    EXPECT_TRUE(edit.CanUndo());
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Text(edit), L"base");
    EXPECT_TRUE(edit.CanRedo());
    // This replacement must not become undoable either.
    edit.ReplaceSel(L"!", FALSE);
    EXPECT_FALSE(edit.CanUndo());
    EXPECT_EQ(Text(edit), L"base!");
}

TEST_F(RichEditTest, ProtectedTextAsksTheParent)
{
    edit.ReplaceSel(L"keep this");
    edit.SetSel(0, 4);
    CHARFORMAT2 cf;
    cf.dwMask = CFM_PROTECTED;
    cf.dwEffects = CFE_PROTECTED;
    edit.SetSelectionCharFormat(cf);
    edit.SetEventMask(ENM_PROTECTED);
    // A non-zero answer refuses the edit and zero allows it. The handler holds this by reference,
    // so changing it later changes the reply.
    LRESULT answer = 1;
    CHARRANGE asked{};
    parent.on[WM_NOTIFY] = [&](WPARAM, LPARAM l, bool& handled) -> LRESULT {
        handled = reinterpret_cast<NMHDR*>(l)->code == EN_PROTECTED;
        if (handled)
            asked = reinterpret_cast<ENPROTECTED*>(l)->chrg;
        return answer;
    };
    edit.SetSel(2, 6);
    // The range 2 to 6 only partly covers the protected "keep". The whole deletion is refused, not
    // just the protected part, and the parent is told the full range.
    edit.ReplaceSel(L"");
    EXPECT_EQ(Text(edit), L"keep this");
    EXPECT_EQ(asked.cpMin, 2);
    EXPECT_EQ(asked.cpMax, 6);
    // Unprotected text goes without asking.
    asked = {};
    edit.SetSel(5, 9);
    edit.ReplaceSel(L"that");
    EXPECT_EQ(Text(edit), L"keep that");
    // Was cleared before the edit, so a zero end shows that the parent was not asked.
    EXPECT_EQ(asked.cpMax, 0);
    answer = 0;
    edit.SetSel(0, 2);
    // Protected text again, but the parent now answers zero, so "ke" goes.
    edit.ReplaceSel(L"");
    EXPECT_EQ(Text(edit), L"ep that");
}

TEST_F(RichEditTest, FindText)
{
    edit.ReplaceSel(L"Tea for two\r\nand two for tea");
    // Positions in the text: Tea 0, two 8, break 11, and 12, two 16, tea 24. An end of -1 means
    // the end of the text. A match has to fit the range completely: "two" ends at 11 and is not
    // found in 0 to 10. Case is ignored unless asked for, so "tea" is found at 0 without
    // FR_MATCHCASE and at 24 with it. A CR LF in the search text matches one break, and an empty
    // search text finds nothing.
    struct Case {
        DWORD flags;
        LONG from, to;
        const wchar_t* what;
        long found;
    } cases[] = {
        {FR_DOWN, 0, -1, L"two", 8},
        {FR_DOWN, 9, -1, L"two", 16},
        {FR_DOWN, 0, -1, L"tea", 0},
        {FR_DOWN | FR_MATCHCASE, 0, -1, L"tea", 24},
        {FR_DOWN | FR_WHOLEWORD, 0, -1, L"fo", -1},
        {FR_DOWN, 0, 10, L"two", -1},
        {0, 0, -1, L"two", 16},  // upwards: the last one of the range
        {FR_DOWN, 0, -1, L"two\r\nand", 8},
        {FR_DOWN, 0, -1, L"", -1},
    };
    for (auto& c : cases) {
        FINDTEXTEX ft;
        ft.chrg = CHARRANGE{c.from, c.to};
        ft.lpstrText = c.what;
        long got = edit.FindText(c.flags, &ft);
        EXPECT_EQ(got, c.found) << std::wstring(c.what) << " flags " << c.flags;
        // The range found is checked only after a hit.
        if (got >= 0)
            EXPECT_EQ(ft.chrgText.cpMin, got);
    }
}

TEST_F(RichEditTest, ReadOnlyRefusesTypingButTakesReplacements)
{
    edit.SetReadOnly(TRUE);
    EXPECT_TRUE(edit.GetOptions() & ECO_READONLY);
    SetFocus(edit);
    TypeText(edit, L"typed");
    PumpMessages(20);
    EXPECT_EQ(Text(edit), L"");
    edit.ReplaceSel(L"shown");
    EXPECT_EQ(Text(edit), L"shown");
    edit.SetSel(0, -1);
    // Read-only stops Clear as it stops typing; only ReplaceSel gets through.
    edit.Clear();
    EXPECT_EQ(Text(edit), L"shown");
    // ECOOP_AND keeps the options present in the mask, so the complement removes the read-only bit
    // alone. The window style has to follow.
    edit.SetOptions(ECOOP_AND, DWORD(~ECO_READONLY));
    EXPECT_FALSE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY);
}

TEST_F(RichEditTest, KeysAndThePointerMoveTheSelection)
{
    SetFocus(edit);
    TypeText(edit, L"abc");
    KeyPress(edit, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    TypeText(edit, L"def ghi");
    PumpMessages(20);
    EXPECT_EQ(Text(edit), L"abc\r\ndef ghi");
    long a = 0, b = 0;
    edit.GetSel(a, b);
    // Three letters, one break and seven characters put the caret at 11.
    EXPECT_EQ(a, 11);
    KeyPress(edit, Qt::Key_Left, Qt::ShiftModifier);
    KeyPress(edit, Qt::Key_Left, Qt::ShiftModifier);
    PumpMessages(20);
    edit.GetSel(a, b);
    // Two steps left with Shift move one end to 9 while the other stays at 11; GetSel gives the
    // smaller end first.
    EXPECT_EQ(a, 9);
    EXPECT_EQ(b, 11);
    KeyPress(edit, Qt::Key_Home);
    PumpMessages(20);
    edit.GetSel(a, b);
    // Home goes to the start of the caret's line, just after the break, and drops the selection.
    // That puts the caret where Backspace removes the break itself.
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 4);
    KeyPress(edit, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
    PumpMessages(20);
    EXPECT_EQ(Text(edit), L"abcdef ghi");  // the break went, one position

    // Dragging over "abc"; a double click takes the word "ghi".
    CPoint from = edit.PosFromChar(0), to = edit.PosFromChar(3);
    MouseDown(edit, from.x + 1, from.y + 4);
    MouseMove(edit, to.x, to.y + 4);
    MouseUp(edit, to.x, to.y + 4);
    PumpMessages(20);
    edit.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 3);
    // In "abcdef ghi" position 8 is the h, in the middle of the word.
    CPoint word = edit.PosFromChar(8);
    DoubleClick(edit, word.x + 2, word.y + 4);
    PumpMessages(20);
    EXPECT_EQ(std::wstring(edit.GetSelText()), L"ghi");
}

TEST_F(RichEditTest, SetFontBecomesTheFormatOfAllText)
{
    edit.ReplaceSel(L"log line");
    LOGFONTW lf{};
    // A negative height is the character height in pixels, without the internal leading. At 15
    // twips to the pixel, 12 px become the 180 twips expected below.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    wcscpy(lf.lfFaceName, L"宋体");
    HFONT font = CreateFontIndirectW(&lf);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    CHARFORMAT2 cf;
    edit.SetSel(0, -1);
    DWORD mask = edit.GetSelectionCharFormat(cf);
    EXPECT_TRUE(mask & CFM_SIZE);
    EXPECT_EQ(cf.yHeight, 12 * 15);
    EXPECT_FALSE(cf.dwEffects & CFE_BOLD);
    CHARFORMAT2 def;
    edit.GetDefaultCharFormat(def);
    EXPECT_EQ(def.yHeight, 12 * 15);
    // WM_SETFONT does not hand the font over, so it is deleted here, and only after the control
    // that may be using it is gone.
    edit.DestroyWindow();
    DeleteObject(font);
}

// --- lines and geometry ------------------------------------------------------------------------------

TEST_F(RichEditTest, LineScrollAndFirstVisibleLine)
{
    std::wstring text;
    for (int i = 0; i < 40; ++i)
        text += L"line " + std::to_wstring(i) + L"\r\n";
    edit.SetSel(0, 0);
    edit.ReplaceSel(text.c_str());
    edit.SetSel(0, 0);
    // Setting the selection does not have to scroll, so the caret is brought into view explicitly
    // before the top line is read.
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);
    edit.LineScroll(5);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 5);
    edit.LineScroll(-2);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 3);
    edit.LineScroll(-100);
    EXPECT_EQ(edit.GetFirstVisibleLine(), 0);
    // Appending scrolls to the caret at the end.
    edit.SetSel(-1, -1);
    edit.ReplaceSel(L"last");
    EXPECT_GT(edit.GetFirstVisibleLine(), 20);

    // Positions and points agree.
    edit.LineScroll(-100);
    int start = edit.LineIndex(2);
    CPoint p = edit.PosFromChar(UINT(start + 2));
    EXPECT_EQ(edit.CharFromPos(CPoint(p.x + 1, p.y + 2)), start + 2);
    CPoint q = edit.PosFromChar(UINT(edit.LineIndex(3)));
    EXPECT_GT(q.y, p.y);
    EXPECT_EQ(edit.LineLength(start), 6);
    wchar_t buf[32] = {};
    int n = edit.GetLine(2, buf, 31);
    // Built from the returned count, so the check does not depend on a terminator.
    EXPECT_EQ(std::wstring(buf, size_t(n)), L"line 2");
}

TEST_F(RichEditTest, LongLinesWrapIntoDisplayLines)
{
    std::wstring longText(200, L'w');
    // A blank at every sixth place makes words of five letters, which gives the line places to
    // wrap.
    for (size_t i = 5; i < longText.size(); i += 6)
        longText[i] = L' ';
    edit.ReplaceSel(longText.c_str());
    // There is no break in the text, so any count above 1 comes from wrapping: the line calls work
    // on display lines, not paragraphs.
    int lines = edit.GetLineCount();
    EXPECT_GT(lines, 1);
    EXPECT_EQ(edit.LineIndex(0), 0);
    EXPECT_GT(edit.LineIndex(1), 0);
    // The first character of a wrapped line counts to that line and not to the end of the one
    // before, although no break separates them.
    EXPECT_EQ(edit.LineFromChar(edit.LineIndex(1)), 1);
}

// --- streams -----------------------------------------------------------------------------------------

struct Sink {
    // Serves both directions and reaches the callbacks through the stream cookie: Out appends to
    // the bytes, In hands them out from the read offset.
    std::string bytes;
    size_t read = 0;
};

DWORD Out(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done)
{
    // Takes the whole chunk and reports it as written; the result 0 tells the control to go on.
    auto* s = reinterpret_cast<Sink*>(cookie);
    s->bytes.append(reinterpret_cast<const char*>(buf), size_t(cb));
    *done = cb;
    return 0;
}

DWORD In(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done)
{
    auto* s = reinterpret_cast<Sink*>(cookie);
    // Gives at most what is left. Once all bytes are read n is 0, and a chunk of no bytes ends the
    // stream.
    size_t n = std::min(size_t(cb), s->bytes.size() - s->read);
    std::memcpy(buf, s->bytes.data() + s->read, n);
    s->read += n;
    *done = LONG(n);
    return 0;
}

TEST_F(RichEditTest, StreamsOfTextInAndOut)
{
    Sink in;
    in.bytes = std::string("\xc4\xe3\xba\xc3\r\nhi", 8);  // "你好" in the ANSI code page, a break, "hi"
    EDITSTREAM es;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&in);
    es.pfnCallback = In;
    // Four bytes make two characters; with the break as one and "hi" the count is 5, not the 8
    // bytes read.
    EXPECT_EQ(edit.StreamIn(SF_TEXT, es), 5);
    EXPECT_EQ(Text(edit), L"你好\r\nhi");

    Sink out;
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&out);
    es.pfnCallback = Out;
    edit.StreamOut(SF_TEXT | SF_UNICODE, es);
    // UTF-16 units are spelled out because wchar_t may be wider than 16 bits. Breaks leave as CR
    // LF, so six units or 12 bytes are expected.
    std::u16string want = u"你好\r\nhi";
    EXPECT_EQ(out.bytes, std::string(reinterpret_cast<const char*>(want.data()), want.size() * 2));

    // RTF is refused and leaves the text alone.
    Sink rtf;
    rtf.bytes = "{\\rtf1 x}";
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&rtf);
    es.pfnCallback = In;
    // Cleared so that a non-zero value afterwards can only come from this call.
    es.dwError = 0;
    EXPECT_EQ(edit.StreamIn(SF_RTF, es), 0);
    EXPECT_NE(es.dwError, 0u);
    EXPECT_EQ(Text(edit), L"你好\r\nhi");
}

// --- background --------------------------------------------------------------------------------------

TEST(RichEditBackground, TransparentShowsTheParentAndOpaqueFillsItsOwn)
{
    // Static, so the class is registered once; its blue brush paints the parent that the
    // transparent control has to let through.
    static LPCWSTR cls = AfxRegisterWndClass(0, nullptr, CreateSolidBrush(RGB(0, 0, 200)));
    mfctest::WindowGuard top(CreateWindowExW(0, cls, L"", WS_POPUP | WS_VISIBLE, 30, 30, 200, 100, nullptr, nullptr,
                                             nullptr, nullptr));
    HWND clear = CreateWindowExW(WS_EX_TRANSPARENT, RICHEDIT_CLASSW, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10,
                                 10, 80, 40, top, nullptr, nullptr, nullptr);
    HWND opaque = CreateWindowExW(0, RICHEDIT_CLASSW, L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 100, 10, 80, 40, top,
                                  nullptr, nullptr, nullptr);
    // A zero wParam selects the colour in lParam instead of the system window colour.
    SendMessageW(opaque, EM_SETBKGNDCOLOR, 0, RGB(0, 200, 0));
    UpdateWindow(top);
    PumpMessages(30);
    // Both controls are empty and 80 x 40, so the point (40, 30) shows plain background with no
    // text in the way.
    EXPECT_EQ(SurfacePixel(clear, 40, 30), RGB(0, 0, 200));
    EXPECT_EQ(SurfacePixel(opaque, 40, 30), RGB(0, 200, 0));
}

} // namespace
