// HTML views: documents written and appended, replaced after close, scrolled to the bottom;
// the element id under the pointer; links handed to the owner instead of followed; scripts
// never run nor shown; rows that light up and day groups that fold with their arrow picture;
// keys the owner swallows, copy and select-all.
#include "ctl_test_util.h"
#include "richedit_html_panes.h"
#include "common/xtest.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace vl::mfc::test;
namespace html = vl::mfc::html;

namespace {

// Plays the owner of the page: it records what the view reports and answers with what the test has
// set. The fixture holds it as a member and passes its address to the browser, so it outlives the
// window destroyed in TearDown.
struct Host : vl::mfc::HtmlBrowserHost {
    std::vector<std::wstring> navigations;
    // The answer to each navigation: true asks the view to drop it. The link test switches it to
    // false to check that the page stays even then.
    bool cancel = true;
    std::vector<std::pair<DWORD, std::wstring>> menus;  // kind, nearest id up the element chain
    std::vector<WPARAM> keys;
    bool swallowFunctionKeys = false;

    bool BeforeNavigate(const std::wstring& url) override
    {
        navigations.push_back(url);
        return cancel;
    }
    bool ContextMenu(DWORD kind, POINT, IDispatch* element) override
    {
        // As the pages' owners do: up the parents to the first element with an id.
        std::wstring id;
        IHTMLElement* el = nullptr;
        // The view may report no element at all. Then el stays null, the loop is skipped and an
        // empty id is recorded.
        if (element)
            element->QueryInterface(__uuidof(IHTMLElement), reinterpret_cast<void**>(&el));
        // Each round reads the id, takes a reference to the parent and gives back the one on the
        // current element, so one reference is held at a time. The walk ends at the first id that
        // is not empty or past the root, where the parent is null.
        while (el && id.empty()) {
            BSTR b = nullptr;
            el->get_id(&b);
            id = vl::com::BstrToWString(b);
            SysFreeString(b);
            IHTMLElement* parent = nullptr;
            el->get_parentElement(&parent);
            el->Release();
            el = parent;
        }
        // When an id ended the loop, el has already moved on to the parent of the element found,
        // and that reference is still to be given back.
        if (el)
            el->Release();
        // An entry is added even when no id was found, so a test can tell a menu over empty ground
        // from no menu at all.
        menus.emplace_back(kind, id);
        return true;
    }
    bool Accelerator(MSG* msg) override
    {
        // The key is recorded before the decision, so keys that are let through appear in the list
        // too. True means the owner has used the key up, which happens here only for F5 and F12
        // with the switch on.
        keys.push_back(msg->wParam);
        return swallowFunctionKeys && (msg->wParam == VK_F5 || msg->wParam == VK_F12);
    }
};

class HtmlViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        top = CreateWindowExW(0, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 20, 20, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
        // The browser fills the 400 x 300 popup, so the points the tests use are plain client
        // coordinates within those bounds.
        browser = html::CreateBrowser(top, RECT{0, 0, 400, 300}, 100, &host);
        ASSERT_TRUE(browser);
        doc = html::Document(browser);
        ASSERT_TRUE(doc);
    }
    void TearDown() override
    {
        // The document reference is given back while the window still exists. Destroying the popup
        // then takes its child windows along, so a test that adds a second browser only has to
        // release that browser's document.
        doc->Release();
        DestroyWindow(top);
    }
    // A failed ASSERT in here leaves only this helper: the test is marked as failed but goes on
    // after the call.
    void Write(const std::wstring& s)
    {
        CComBSTR b(s.c_str());
        ASSERT_EQ(doc->write(b), S_OK);
    }
    std::wstring Shown() const
    {
        std::wstring t = html::ShownText(browser);
        // Runs of blanks and breaks count as one blank.
        std::wstring out;
        // A blank is dropped at the start or after another blank, and a line break becomes a
        // blank: a text of break, first, break, blank, second, break ends as "first second" once
        // the trailing blank is removed below.
        for (wchar_t c : t) {
            bool blank = c == L' ' || c == L'\n';
            if (blank && (out.empty() || out.back() == L' '))
                continue;
            out += blank ? L' ' : c;
        }
        while (!out.empty() && out.back() == L' ')
            out.pop_back();
        return out;
    }
    // An unknown id fails the test without stopping it and yields (0, 0). The id is narrowed
    // character by character for the message, which suits the plain ASCII ids used here.
    POINT At(const std::wstring& id)
    {
        POINT p{};
        EXPECT_TRUE(html::ElementPoint(browser, id, p)) << std::string(id.begin(), id.end());
        return p;
    }
    Host host;
    HWND top = nullptr;
    HWND browser = nullptr;
    IHTMLDocument2* doc = nullptr;
};

// The two ids are 32 characters long and differ only in the last one, so a lookup that cut or
// shortened an id would mix up the rows.
const std::wstring kId1 = L"20240101120000000000000000000001";
const std::wstring kId2 = L"20240101120000000000000000000002";

// The text goes in as markup, so a caller has to escape it. The mouse handlers name functions that
// Script defines. The loose spots, such as &nbsp without a semicolon and color= inside a style,
// are part of the input the view has to cope with.
std::wstring Row(const std::wstring& id, const std::wstring& text)
{
    return L"<DIV  onmousemove=' setLightBlue(this)' onmouseout='setWhite(this);' style='width:310px;height:28px;"
           L"word-break:break-all;line-height: 12px;display:block;' id='" +
           id + L"'><br/><FONT style='FONT-SIZE: 12px;width:300px;' family=Tahoma><FONT style='color=#0066FF'>me "
                L"2024-01-01&nbsp12:00:00</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;" +
           text + L"</FONT></FONT><br /></DIV>";
}

std::wstring Script(const std::wstring& up, const std::wstring& down)
{
    // The paths end up inside JavaScript string literals, where a single backslash starts an
    // escape: C:\a has to be written as C:\\a. Paths with forward slashes pass unchanged.
    auto doubled = [](std::wstring s) {
        std::wstring out;
        for (wchar_t c : s) {
            out += c;
            if (c == L'\\')
                out += L'\\';
        }
        return out;
    };
    // controlDiv flips the display of the element with the given id and swaps the picture whose id
    // is the same with img added. Header must build its ids by the same rule, or a click finds
    // nothing to change.
    return L"<title>DIV隐藏</title><script type='text/javascript'>function onChangeBgColor(obj){if(obj.style."
           L"backgroundColor != 'white'){setLightBlue(obj);}else{setWhite(obj);}}function setLightBlue(obj){obj.style."
           L"backgroundColor = '#dcf6ff';obj.style.border = '1px solid silver';}function setWhite(obj){obj.style."
           L"backgroundColor = 'white';obj.style.border = 0;}function controlDiv(divId) {var showStatus = "
           L"document.getElementById(divId).style.display;\tif (showStatus == 'block') {document.getElementById(divId)."
           L"style.display = 'none';document.getElementById(divId+'img').src = '" +
           doubled(up) +
           L"';} else {document.getElementById(divId).style.display = 'block';document.getElementById(divId+'img').src "
           L"= '" +
           doubled(down) + L"';}}</script>";
}

// The markup ends with the day's DIV still open: the rows written next fall inside it, and the
// caller closes it with </DIV>. The clickable span stands before that DIV and not around it, so
// the header stays visible when the day is folded.
std::wstring Header(const std::wstring& day, const std::wstring& down)
{
    return L"<div style='color: #9d9d9d; border-top-style: none;border-right-style: none; border-left-style: none; "
           L"height: 25px; background-color: #efefef;border-bottom-style: none;'><FONT style='FONT-SIZE: 12px' "
           L"family=Tahoma><span onClick=controlDiv('" +
           day + L"');><img id='" + day + L"img' src='" + down +
           L"' style='margin-top: 6px; margin-left: 5px; margin-bottom: -2px;'>" + day + L"</span></FONT></div><DIV id='" +
           day + L"'>";
}

TEST_F(HtmlViewTest, FirstWriteReplacesTheLoadedPageAndLaterWritesAppend)
{
    // Load puts up a page of blanks which the first write must replace, while the second write has
    // to add to the first.
    html::Load(browser, L"&nbsp; &nbsp; &nbsp; &nbsp; &nbsp;");
    EXPECT_EQ(Shown(), L"");
    Write(L"<DIV>first</DIV>");
    EXPECT_EQ(Shown(), L"first");
    Write(L"<DIV>second</DIV>");
    EXPECT_EQ(Shown(), L"first second");

    // Scrolled to the bottom once the page is longer than the view.
    for (int i = 0; i < 40; ++i)
        Write(L"<DIV>line " + std::to_wstring(i) + L"</DIV>");
    IHTMLElement* body = nullptr;
    ASSERT_EQ(doc->get_body(&body), S_OK);
    IHTMLElement2* body2 = nullptr;
    ASSERT_EQ(body->QueryInterface(__uuidof(IHTMLElement2), reinterpret_cast<void**>(&body2)), S_OK);
    // The position asked for lies far past the end. The view cuts it back to the largest it
    // allows, so the value read afterwards equals ScrollMax.
    EXPECT_EQ(body2->put_scrollTop(100000), S_OK);
    // This is a scroll offset and hides the fixture's window handle of the same name.
    LONG top = 0;
    body2->get_scrollTop(&top);
    EXPECT_GT(top, 0);
    EXPECT_EQ(top, html::ScrollMax(browser));
    body2->Release();
    body->Release();
}

// Each write after the first lays only its own part after the page: the page must read as
// it does when its whole source is written at once, its elements found by id and point.
TEST_F(HtmlViewTest, AppendedPartsShowAsTheWholePageDoes)
{
    struct Case {
        const char* what;
        std::vector<std::wstring> parts;
        std::vector<std::wstring> ids;
    };
    // Each case lists the parts in writing order and the ids to look for. In the part left open
    // the first DIV is closed only by the third part, so the second has to land inside it. In the
    // day group the rows come in a later write than the header that opened their DIV.
    const Case cases[] = {
        {"rows", {Row(kId1, L"one"), Row(kId2, L"two")}, {kId1, kId2}},
        {"text between blocks", {L"plain", L"<DIV id='b'>block</DIV>", L"tail<br/>", L"<p id='p'>para</p>"}, {L"b", L"p"}},
        {"a part left open", {L"<DIV id='o'>open", L"<DIV id='in'>inside</DIV>", L"</DIV><DIV id='after'>after</DIV>"},
            {L"o", L"in", L"after"}},
        {"a day group", {Script(L"up.png", L"down.png") + Header(L"2024-01-01", L"down.png"), Row(kId1, L"one"),
            L"</DIV>", Header(L"2024-01-02", L"down.png") + Row(kId2, L"two") + L"</DIV>"}, {kId1, kId2}},
        {"tables", {L"<table id='t1'><tr><td>a</td><td>b</td></tr></table>", L"<table id='t2'><tr><td>c</td></tr></table>"},
            {L"t1", L"t2"}},
    };
    // The second browser has the same size, so lines break at the same places and points in the
    // two can be compared directly.
    HWND whole = html::CreateBrowser(top, RECT{0, 0, 400, 300}, 101, &host);
    ASSERT_TRUE(whole);
    IHTMLDocument2* wholeDoc = html::Document(whole);
    ASSERT_TRUE(wholeDoc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Closing makes the next write start a new page, so no case sees what the one before it
        // left.
        doc->close();
        std::wstring all;
        for (const std::wstring& part : c.parts) {
            Write(part);
            all += part;
        }
        wholeDoc->close();
        ASSERT_EQ(wholeDoc->write(CComBSTR(all.c_str())), S_OK);
        EXPECT_EQ(html::ShownText(browser), html::ShownText(whole));
        for (const std::wstring& id : c.ids) {
            POINT appended{}, written{};
            ASSERT_TRUE(html::ElementPoint(browser, id, appended)) << std::string(id.begin(), id.end());
            ASSERT_TRUE(html::ElementPoint(whole, id, written));
            // Equal points mean that the parts were laid out at the same place and not merely with
            // the same text.
            EXPECT_EQ(appended.x, written.x);
            EXPECT_EQ(appended.y, written.y);
        }
    }
    wholeDoc->Release();
}

// A long page written at once shows its end first and builds the part above once the view
// has painted, or as soon as something asks for it. Either way it ends as the same page built
// row by row shows, the view stays on the rows it showed, and a row appended meanwhile is kept.
TEST_F(HtmlViewTest, LongPageShowsItsEndFirstThenTheWholePage)
{
    constexpr int kRows = 800;
    std::vector<std::wstring> rows;
    std::wstring all;
    // The loop makes one row more than the page holds: all gets m0 to m799, and rows.back() is
    // m800, kept for the case that appends.
    for (int i = 0; i <= kRows; ++i) {
        rows.push_back(Row(L"m" + std::to_wstring(i), L"message " + std::to_wstring(i)));
        if (i < kRows)
            all += rows.back();
    }
    // The page to compare with gets its rows one write at a time, so it never goes through the
    // writing of one long source.
    HWND byRows = html::CreateBrowser(top, RECT{0, 0, 400, 300}, 101, &host);
    ASSERT_TRUE(byRows);
    IHTMLDocument2* rowsDoc = html::Document(byRows);
    ASSERT_TRUE(rowsDoc);
    for (int i = 0; i < kRows; ++i)
        ASSERT_EQ(rowsDoc->write(CComBSTR(rows[size_t(i)].c_str())), S_OK);
    // The lambda must return nothing because ASSERT leaves by a plain return. The large offset is
    // cut back to the end of the page.
    auto toBottom = [](IHTMLDocument2* d) {
        IHTMLElement* body = nullptr;
        ASSERT_EQ(d->get_body(&body), S_OK);
        IHTMLElement2* scroll = nullptr;
        body->QueryInterface(__uuidof(IHTMLElement2), reinterpret_cast<void**>(&scroll));
        body->Release();
        ASSERT_TRUE(scroll);
        scroll->put_scrollTop(1000000);
        scroll->Release();
    };
    // Fourteen points from y = 10 to 270 are probed. The step of 20 is smaller than the 28 px
    // height the rows ask for, so a row lying fully in that stretch is not skipped.
    auto idsInView = [](HWND b) {
        std::vector<std::wstring> ids;
        for (int y = 10; y < 290; y += 20)
            ids.push_back(html::ElementIdAt(b, POINT{60, y}));
        return ids;
    };
    auto barMax = [](HWND b) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE;
        GetScrollInfo(b, SB_VERT, &si);
        return si.nMax;
    };
    toBottom(rowsDoc);

    struct Way {
        const char* what;
        bool appendFirst;
        std::function<void()> complete;
    };
    // Each entry is another way to bring about the whole page after its end has been shown. The
    // last one does nothing in complete, since the second write and the steps before the check
    // must already have led to it.
    const Way ways[] = {
        {"painted", false, [&] {
             UpdateWindow(browser);
             EXPECT_TRUE(PumpUntil([&] { return barMax(browser) == barMax(byRows); }, 60000));
         }},
        {"asked for its text", false, [&] { html::ShownText(browser); }},
        {"scrolled to the top and back", false, [&] {
             SendMessageW(browser, WM_VSCROLL, SB_TOP, 0);
             SendMessageW(browser, WM_VSCROLL, SB_BOTTOM, 0);
         }},
        {"a row appended", true, [] {}},
    };
    // Once the reference page has received the extra row it keeps it for the ways that follow, so
    // the flag prevents a second copy and tells which row is last.
    bool appended = false;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        doc->close();
        Write(all);
        if (way.appendFirst) {
            // The row comes while only the end of the page may be built, and must be found after
            // it and not be lost or put elsewhere.
            Write(rows.back());
            if (!appended) {
                ASSERT_EQ(rowsDoc->write(CComBSTR(rows.back().c_str())), S_OK);
            }
            appended = true;
            toBottom(rowsDoc);
        }
        toBottom(doc);
        const std::vector<std::wstring> shown = idsInView(browser);
        // The last row is m799 until the extra one is written and m800 from then on.
        const std::wstring last = L"m" + std::to_wstring(appended ? kRows : kRows - 1);
        EXPECT_NE(std::find(shown.begin(), shown.end(), last), shown.end()) << "the view is not at the end";
        way.complete();
        EXPECT_EQ(barMax(browser), barMax(byRows)) << "the whole page is not laid out";
        // The rows in view are compared only where nothing was appended.
        if (!way.appendFirst) {
            EXPECT_EQ(idsInView(browser), shown) << "the view moved off its rows";
        }
        EXPECT_EQ(html::ShownText(browser), html::ShownText(byRows));
        POINT first{}, firstByRows{};
        ASSERT_TRUE(html::ElementPoint(browser, L"m0", first));
        ASSERT_TRUE(html::ElementPoint(byRows, L"m0", firstByRows));
        EXPECT_EQ(first.x, firstByRows.x);
        // The points are relative to the view, so they differ by the difference in scrolling. With
        // the reference scrolled to 500 and this view to 600, m0 lies 100 higher here: -100 = 500
        // - 600.
        EXPECT_EQ(first.y - firstByRows.y, html::ScrollTop(byRows) - html::ScrollTop(browser));
    }
    rowsDoc->Release();
}

// While the part above a long page's end is built the view goes on answering: the page comes
// in over several turns of the message loop, not in one, a page scrolled within the end shown
// needs nothing above it, and the whole page then shows the rows the view was on.
namespace {

// A window procedure carries no data of its own, so the replaced procedure and the count have to
// be globals.
WNDPROC g_browserProc = nullptr;
int g_browserTimers = 0;

// Counts the timer messages that reach the browser and passes each message on unchanged, so the
// view behaves as before.
LRESULT CALLBACK CountTimers(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER)
        ++g_browserTimers;
    return CallWindowProcW(g_browserProc, h, msg, wParam, lParam);
}

} // namespace

TEST_F(HtmlViewTest, LongPageIsBuiltInSlicesWhileTheViewAnswers)
{
    constexpr int kRows = 1500;
    std::wstring all;
    HWND byRows = html::CreateBrowser(top, RECT{0, 0, 400, 300}, 101, &host);
    ASSERT_TRUE(byRows);
    IHTMLDocument2* rowsDoc = html::Document(byRows);
    ASSERT_TRUE(rowsDoc);
    for (int i = 0; i < kRows; ++i) {
        const std::wstring row = Row(L"m" + std::to_wstring(i), L"message " + std::to_wstring(i));
        all += row;
        ASSERT_EQ(rowsDoc->write(CComBSTR(row.c_str())), S_OK);
    }
    // This reads the scroll bar itself. Its range shows how much of the page has been laid out,
    // and its position where the view stands.
    auto bar = [](HWND b) {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_POS;
        GetScrollInfo(b, SB_VERT, &si);
        return si;
    };
    auto idsInView = [](HWND b) {
        std::vector<std::wstring> ids;
        for (int y = 10; y < 290; y += 20)
            ids.push_back(html::ElementIdAt(b, POINT{60, y}));
        return ids;
    };
    // Going to the bottom first gives both views the same starting point, so one page up from
    // there must show the same rows in each.
    auto scrollTo = [](HWND b, UINT code) {
        SendMessageW(b, WM_VSCROLL, SB_BOTTOM, 0);
        SendMessageW(b, WM_VSCROLL, code, 0);
    };
    html::ScrollMax(byRows);
    scrollTo(byRows, SB_PAGEUP);

    // The procedure is swapped before the long write, so that the timer messages this write leads
    // to pass through the counter.
    g_browserProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountTimers)));
    Write(all);
    UpdateWindow(browser);
    // This is the range with only the end laid out. If it already equalled the reference there
    // would be no building left to watch, so the test stops at the ASSERT.
    const int tailMax = bar(browser).nMax;
    ASSERT_LT(tailMax, bar(byRows).nMax) << "the page's end is not shown first";
    scrollTo(browser, SB_PAGEUP);
    EXPECT_EQ(bar(browser).nMax, tailMax) << "a page up within the end built the whole page";
    EXPECT_EQ(idsInView(browser), idsInView(byRows));
    // The picture of the end alone is the picture of the same place on the whole page (the
    // scroll bar aside, whose range grows).
    UpdateWindow(browser);
    ASSERT_TRUE(SaveWindowPng(browser, vl::mfc::xtest::PngPath("htmlview-long-page-end.png")));

    // The count starts again right before the pumping, so it covers only the building. More than
    // one timer message means that control came back to the message loop in between.
    g_browserTimers = 0;
    ASSERT_TRUE(PumpUntil([&] { return bar(browser).nMax == bar(byRows).nMax; }, 60000));
    EXPECT_GT(g_browserTimers, 1) << "the page was built in one go";
    // The position counts from the top of what is laid out, so it has to grow by the height added
    // above. With an end of 2000 in a page of 40000, position 1500 must become 39500.
    EXPECT_EQ(bar(browser).nPos, bar(byRows).nPos);
    EXPECT_EQ(idsInView(browser), idsInView(byRows));
    EXPECT_EQ(html::ShownText(browser), html::ShownText(byRows));
    UpdateWindow(browser);
    ASSERT_TRUE(SaveWindowPng(browser, vl::mfc::xtest::PngPath("htmlview-long-page-whole.png")));
    const QImage end(QString::fromStdString(vl::mfc::xtest::PngPath("htmlview-long-page-end.png")));
    const QImage whole(QString::fromStdString(vl::mfc::xtest::PngPath("htmlview-long-page-whole.png")));
    ASSERT_EQ(end.size(), whole.size());
    // The strip of 30 px at the right is left out because it holds the scroll bar, whose thumb
    // changes as the range grows.
    const QRect text(0, 0, end.width() - 30, end.height());
    EXPECT_EQ(end.copy(text), whole.copy(text)) << "the page's end does not look as it does on the whole page";
    // The counter is taken off again, so the second half runs on the view's own procedure.
    SetWindowLongPtrW(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_browserProc));

    // Inside an element left open above it, the end does not read on its own as it does after
    // the rest: the whole page takes its place, once, and shows as the rows alone do.
    doc->close();
    // The outer DIV is never closed, so each row lies inside it, and the end of the source alone
    // does not tell that.
    Write(L"<DIV id='outer'>" + all);
    SendMessageW(browser, WM_VSCROLL, SB_BOTTOM, 0);
    UpdateWindow(browser);
    scrollTo(byRows, SB_BOTTOM);
    ASSERT_TRUE(PumpUntil([&] { return bar(browser).nMax == bar(byRows).nMax; }, 60000));
    // Pumping goes on after the range has matched, so that a further change of the page would show
    // in the checks below.
    PumpMessages(100);
    EXPECT_EQ(bar(browser).nMax, bar(byRows).nMax);
    EXPECT_EQ(idsInView(browser), idsInView(byRows));
    EXPECT_EQ(html::ShownText(browser), html::ShownText(byRows));
    rowsDoc->Release();
}

TEST_F(HtmlViewTest, CloseThenWriteReplacesThePage)
{
    Write(L"<DIV>old page</DIV>");
    Write(L"<DIV>more</DIV>");
    doc->close();
    // The source has one </DIV> more than it opens, and the view has to pass over it.
    Write(L"<html><head>" + Script(L"up.png", L"down.png") + L"<DIV>new page</DIV></DIV></head></html>");
    // Body content written inside <head> shows; the title and the script do not.
    EXPECT_EQ(Shown(), L"new page");
    doc->close();
    // Blanks alone must leave an empty text and nothing of the page before.
    Write(L"<DIV>&nbsp; &nbsp;&nbsp; &nbsp;&nbsp; &nbsp;</DIV>");
    EXPECT_EQ(Shown(), L"");
}

// A long run without a blank (a number pasted many times, an address) is broken where the
// line ends when the page asks for break-all, so no message runs off the view's right edge:
// the run takes several lines and its last character shows inside the view.
TEST_F(HtmlViewTest, BreakAllWrapsALongRunAnywhere)
{
    // The height of the whole content, not of the view, so added lines count even where they would
    // need scrolling.
    auto height = [&] {
        IHTMLElement* body = nullptr;
        EXPECT_EQ(doc->get_body(&body), S_OK);
        IHTMLElement2* body2 = nullptr;
        body->QueryInterface(__uuidof(IHTMLElement2), reinterpret_cast<void**>(&body2));
        LONG h = 0;
        body2->get_scrollHeight(&h);
        body2->Release();
        body->Release();
        return int(h);
    };
    // The open and close parts are the same for every run, so a difference in height comes from
    // the run alone. The span in the close part marks the place right after the run.
    const std::wstring open = L"<DIV style='word-break:break-all;line-height: 10px;display:block;'><FONT "
                              L"style='FONT-SIZE: 12px' family=Tahoma>&nbsp;&nbsp;";
    const std::wstring close = L"<span id='end'>z</span></FONT></DIV>";
    doc->close();
    Write(open + L"1" + close);
    const int oneLine = height();
    doc->close();
    Write(open + L"1<br/>2" + close);
    // The height one extra line adds, measured with a forced break. It is the divisor below, hence
    // the check that it is above zero.
    const int line = height() - oneLine;
    ASSERT_GT(line, 0);
    for (const std::wstring& run : {std::wstring(300, L'8'), std::wstring(150, L'w'),
             L"http://" + std::wstring(200, L'x'), L"&nbsp;" + std::wstring(200, L'x') + L"&nbsp;"}) {
        SCOPED_TRACE(std::string(run.begin(), run.begin() + 10));
        doc->close();
        Write(open + run + close);
        // The quotient is the number of lines beyond the first. With a first page of 20 and lines
        // of 10, a height of 50 gives (50 - 20) / 10 = 3. At least 2 is wanted, so the run must
        // take three lines or more.
        EXPECT_GE((height() - oneLine) / line, 2) << "the run stayed on one line";
        // The view is 400 wide: the character after the run must start inside it, where an
        // unbroken run would have pushed it far to the right.
        EXPECT_LT(At(L"end").x, 400);
    }
}

TEST_F(HtmlViewTest, ScriptIsNeverRunNorShown)
{
    // The cases cover script blocks with any letter case and a blank in the closing tag, handlers
    // in attributes, and a script inside a comment. A picture stands in the text as U+FFFC.
    // Escaped tags and a lone < are plain text and must survive.
    struct Case {
        const wchar_t* html;
        const wchar_t* shown;
    } cases[] = {
        {L"<script>document.write('evil')</script>kept", L"kept"},
        {L"<SCRIPT type='text/javascript'>\nalert(1)\n</SCRIPT >a<b onclick=\"alert(2)\">b</b>", L"ab"},
        {L"x<img src=x onerror=alert(3)>y", L"x\uFFFCy"},
        {L"&lt;script&gt;shown as text&lt;/script&gt;", L"<script>shown as text</script>"},
        {L"<!-- <script>alert(4)</script> -->after", L"after"},
        {L"a < b", L"a < b"},
    };
    for (auto& c : cases) {
        doc->close();
        Write(c.html);
        EXPECT_EQ(Shown(), c.shown) << QString::fromWCharArray(c.html).toStdString();
    }
    // A javascript: address is not handed on and not followed.
    html::Load(browser, L"<A id='j' href='javascript:alert(5)'>run</A>");
    POINT p = At(L"j");
    // The click lands on the link itself, so the empty list shows that the address was dropped
    // before the owner was asked.
    Click(browser, p.x, p.y);
    PumpMessages(20);
    EXPECT_TRUE(host.navigations.empty());
}

TEST_F(HtmlViewTest, LooseMarkupShowsAsTheBrowserControlShowsIt)
{
    struct Case {
        const wchar_t* html;
        const wchar_t* shown;
    } cases[] = {
        {L"2024-01-01&nbsp12:00:00", L"2024-01-01 12:00:00"},   // an entity without its semicolon
        {L"a&ltb&gt;c &amp d", L"a<b>c & d"},
        {L"&nbspx&nbsp;", L" x "},
        {L"AT&T &copy", L"AT&T &copy"},                           // only the common ones
        {L"<html><head><DIV>in head</DIV></head></html>", L"in head"},
        {L"<input type='button' value=13800000000 />", L"13800000000"},
        {L"<FONT style='color=#0066FF'>bad style</FONT>", L"bad style"},
        {L"<DIV style='line-height: 10px' display=block;>x</DIV>", L"x"},
        {L"<b>unclosed <i>tags", L"unclosed tags"},
        {L"</DIV>stray end</span>", L"stray end"},
    };
    for (auto& c : cases) {
        doc->close();
        Write(c.html);
        // Only line breaks are trimmed here. Shown would also remove the blanks at the edges, and
        // the case with an &nbsp at each end has to keep them.
        std::wstring shown = html::ShownText(browser);
        while (!shown.empty() && (shown.back() == L'\n'))
            shown.pop_back();
        while (!shown.empty() && (shown.front() == L'\n'))
            shown.erase(0, 1);
        EXPECT_EQ(shown, c.shown) << QString::fromWCharArray(c.html).toStdString();
    }
}

TEST_F(HtmlViewTest, ElementIdUnderThePointerWalksUpToTheNearestId)
{
    // The day's DIV is closed only after both rows, so each row has two ancestors-by-id to choose
    // from, itself and the day, and the nearest must win.
    std::wstring page = L"<html><head>" + Script(L"up.png", L"down.png") + Header(L"2024-01-01", L"down.png") +
                        Row(kId1, L"hello") + Row(kId2, L"world") + L"</DIV></head></html>";
    Write(page);
    // In a row: its 32-character id, from the text deep inside it.
    EXPECT_EQ(html::ElementIdAt(browser, At(kId1)), kId1);
    EXPECT_EQ(html::ElementIdAt(browser, At(kId2)), kId2);
    // On the day header's text: the group's DIV is not an ancestor, nothing has an id.
    POINT header = At(L"2024-01-01img");
    // From the arrow picture 40 px to the right, which lies on the day's text in the header.
    header.x += 40;
    EXPECT_EQ(html::ElementIdAt(browser, header), L"");
    // Below everything: nothing.
    EXPECT_EQ(html::ElementIdAt(browser, POINT{200, 290}), L"");

    // A right click hands the element to the owner, who walks its parents.
    POINT row = At(kId2);
    Click(browser, row.x, row.y, Qt::RightButton);
    PumpMessages(20);
    // ASSERT and not EXPECT, because the next lines index into the list.
    ASSERT_EQ(host.menus.size(), 1u);
    EXPECT_EQ(host.menus[0].second, kId2);
    EXPECT_EQ(host.menus[0].first, DWORD(CONTEXT_MENU_DEFAULT));
    Click(browser, 200, 290, Qt::RightButton);
    PumpMessages(20);
    ASSERT_EQ(host.menus.size(), 2u);
    // Over empty ground the owner is still called, but finds no id.
    EXPECT_EQ(host.menus[1].second, L"");

    // getElementById finds the row; its tag is the written one.
    IHTMLElement* el = nullptr;
    ASSERT_EQ(doc->getElementById(CComBSTR(kId1.c_str()), &el), S_OK);
    ASSERT_TRUE(el);
    BSTR tag = nullptr;
    el->get_tagName(&tag);
    EXPECT_EQ(vl::com::BstrToWString(tag), L"DIV");
    SysFreeString(tag);
    BSTR text = nullptr;
    el->get_innerText(&text);
    EXPECT_NE(vl::com::BstrToWString(text).find(L"hello"), std::wstring::npos);
    SysFreeString(text);
    el->Release();
    // An id that does not exist is no error: the call returns S_OK and a null element, so a caller
    // has to look at the pointer as well as the result.
    ASSERT_EQ(doc->getElementById(CComBSTR(L"nothing"), &el), S_OK);
    EXPECT_EQ(el, nullptr);
}

TEST_F(HtmlViewTest, LinkClickIsHandedToTheOwnerNotFollowed)
{
    // The first link's address is a bare id without quotes or scheme, the second a full web
    // address, so both kinds pass through the same click.
    std::wstring report = L"<DIV>发送失败 <input id='Button1' style='color: #9c9c9c;' type='button' value=13800000000 />"
                          L"&nbsp;&nbsp;<A id='resend' href=" +
                          kId1 + L"><FONT color=#0066FF>重新发送</FONT></A> <A id='web' href='http://example.cn/x'>web</A></DIV>";
    Write(report);
    // The button shows as its caption.
    EXPECT_NE(Shown().find(L"13800000000"), std::wstring::npos);
    POINT p = At(L"resend");
    Click(browser, p.x, p.y);
    PumpMessages(20);
    ASSERT_EQ(host.navigations.size(), 1u);
    // A relative address is joined to the page's own, about:blank, so the owner receives that
    // prefix followed by the id.
    EXPECT_EQ(host.navigations[0], L"about:blank" + kId1);
    p = At(L"web");
    host.cancel = false;
    Click(browser, p.x, p.y);
    PumpMessages(20);
    ASSERT_EQ(host.navigations.size(), 2u);
    EXPECT_EQ(host.navigations[1], L"http://example.cn/x");
    // Not cancelled, the page stays as it was.
    EXPECT_NE(Shown().find(L"重新发送"), std::wstring::npos);
}

TEST_F(HtmlViewTest, HtmlViewClassAsksOnBeforeNavigate2)
{
    struct View : CHtmlView {
        std::vector<std::wstring> asked;
        void OnBeforeNavigate2(LPCWSTR url, DWORD, LPCWSTR, std::vector<BYTE>&, LPCWSTR, BOOL* cancel) override
        {
            asked.emplace_back(url);
            *cancel = TRUE;
        }
    } view;
    DestroyWindow(browser);  // the view takes its place
    CWnd parent;
    parent.Attach(top);
    ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 7));
    // Attach only lends the popup to the CWnd. Without Detach its destructor would destroy the
    // window that TearDown still has to destroy.
    parent.Detach();
    EXPECT_FALSE(view.Navigate2(L"http://example.cn/"));  // nothing is fetched
    EXPECT_TRUE(view.Navigate2(L"about:blank"));
    IDispatch* disp = view.GetHtmlDocument();
    ASSERT_TRUE(disp);
    IHTMLDocument2* d = nullptr;
    ASSERT_EQ(disp->QueryInterface(__uuidof(IHTMLDocument2), reinterpret_cast<void**>(&d)), S_OK);
    d->write(CComBSTR(L"<a id='go' href='app:open'>open</a>"));
    POINT p{};
    ASSERT_TRUE(html::ElementPoint(view.GetBrowserWindow(), L"go", p));
    Click(view.GetBrowserWindow(), p.x, p.y);
    PumpMessages(20);
    // The list holds exactly the click, so neither of the Navigate2 calls above was put to the
    // override. The address app:open arrives as written because it has a scheme of its own.
    EXPECT_EQ(view.asked, std::vector<std::wstring>{L"app:open"});
    d->Release();
    disp->Release();
    view.DestroyWindow();
}

TEST_F(HtmlViewTest, DayGroupFoldsAndSwapsItsArrowAndRowsLightUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Saves a plain 12 x 12 picture and returns its path. With one colour per arrow, a single
    // pixel tells which of them is shown.
    auto picture = [&](const char* name, QColor c) {
        QImage img(12, 12, QImage::Format_RGB32);
        img.fill(c);
        QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(img.save(path));
        return path.toStdWString();
    };
    std::wstring down = picture("down.png", QColor(255, 0, 0));
    std::wstring up = picture("up.png", QColor(0, 255, 0));
    Write(L"<html><head>" + Script(up, down) + Header(L"2024-01-01", down) + Row(kId1, L"hello") +
          L"</DIV><DIV style='margin:5px'></DIV>" + Header(L"2024-01-02", down) + Row(kId2, L"world") +
          L"</DIV></head></html>");
    // Pixels are read from what has been painted, so pending painting is finished before each
    // reading.
    UpdateWindow(browser);
    POINT arrow = At(L"2024-01-01img");
    EXPECT_EQ(SurfacePixel(browser, arrow.x, arrow.y), RGB(255, 0, 0));
    EXPECT_NE(Shown().find(L"hello"), std::wstring::npos);

    // A click on the header hides the day's rows and shows the other arrow.
    Click(browser, arrow.x + 30, arrow.y);
    PumpMessages(20);
    UpdateWindow(browser);
    EXPECT_EQ(Shown().find(L"hello"), std::wstring::npos);
    EXPECT_NE(Shown().find(L"world"), std::wstring::npos);
    // The position is asked for again after each click, since folding lays the page out anew.
    arrow = At(L"2024-01-01img");
    EXPECT_EQ(SurfacePixel(browser, arrow.x, arrow.y), RGB(0, 255, 0));
    // Again: shown, down arrow.
    Click(browser, arrow.x + 30, arrow.y);
    PumpMessages(20);
    UpdateWindow(browser);
    EXPECT_NE(Shown().find(L"hello"), std::wstring::npos);
    arrow = At(L"2024-01-01img");
    EXPECT_EQ(SurfacePixel(browser, arrow.x, arrow.y), RGB(255, 0, 0));

    // The pointer over a row lights it; leaving the view puts it back.
    POINT row = At(kId2);
    int y = row.y;
    int x = 300;  // in the row, right of its text
    UpdateWindow(browser);
    EXPECT_EQ(SurfacePixel(browser, x, y), RGB(255, 255, 255));
    MouseMove(browser, row.x, row.y);
    PumpMessages(20);
    UpdateWindow(browser);
    // The colour is #dcf6ff from setLightBlue. The handler also adds a 1 px border, which can
    // shift the row, so its y is asked for again. At x = 290 the point is still inside the 310 px
    // wide row and clear of its text.
    EXPECT_EQ(SurfacePixel(browser, x - 10, At(kId2).y), RGB(0xdc, 0xf6, 0xff));
    // Leaving the view has to run the row's onmouseout, although the pointer never moved onto
    // another element.
    MouseLeave(browser);
    PumpMessages(20);
    UpdateWindow(browser);
    EXPECT_EQ(SurfacePixel(browser, x - 10, At(kId2).y), RGB(255, 255, 255));
}

TEST_F(HtmlViewTest, KeysGoToTheOwnerFirstAndCopySelectAllWork)
{
    Write(L"<DIV>copy me</DIV><DIV>and me</DIV>");
    SetFocus(browser);
    // With the switch on the owner uses up F5 and F12, while Ctrl+A and Ctrl+C later in the test
    // are let through and reach the view.
    host.swallowFunctionKeys = true;
    KeyPress(browser, Qt::Key_F5);
    KeyPress(browser, Qt::Key_F12);
    PumpMessages(20);
    ASSERT_GE(host.keys.size(), 2u);
    EXPECT_EQ(host.keys[0], WPARAM(VK_F5));
    EXPECT_EQ(host.keys[1], WPARAM(VK_F12));
    // The page is still there after F5, so the key did not reload or clear it.
    EXPECT_EQ(Shown(), L"copy me and me");

    // The last argument is the control character that Ctrl+A carries as its text, as \x03 does for
    // Ctrl+C below.
    KeyPress(browser, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    PumpMessages(20);
    EXPECT_EQ(html::SelectedText(browser), L"copy me\nand me");
    // Emptied first, so text left from before cannot make the next check pass.
    QGuiApplication::clipboard()->clear();
    KeyPress(browser, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    PumpMessages(20);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdWString(), L"copy me\nand me");
}

} // namespace

namespace {

// The conversation's live view as its owner writes it: a dialog with a placeholder page,
// fragments appended and scrolled to, links and keys checked, its own context menu.
class LiveView : public CDHtmlDialog {
public:
    // The first number is the dialog template, the second the HTML resource that the dialog loads
    // as its starting page.
    LiveView() : CDHtmlDialog(301, 108) {}
    BOOL OnInitDialog() override
    {
        // The base class sets up the browser in its own OnInitDialog, so it runs before the host
        // flags are set.
        CDHtmlDialog::OnInitDialog();
        SetHostFlags(DOCHOSTUIFLAG_NO3DBORDER);
        return TRUE;
    }
    // Writes one fragment and moves to the end in the same call. The document and body are fetched
    // anew each time and released before returning, so no reference outlives the call.
    void Append(const std::wstring& fragment)
    {
        IHTMLDocument2* doc = nullptr;
        ASSERT_EQ(GetDHtmlDocument(&doc), S_OK);
        doc->write(CComBSTR(fragment.c_str()));
        IHTMLElement* body = nullptr;
        doc->get_body(&body);
        IHTMLElement2* body2 = nullptr;
        body->QueryInterface(__uuidof(IHTMLElement2), reinterpret_cast<void**>(&body2));
        body2->put_scrollTop(100000);
        body2->Release();
        body->Release();
        doc->Release();
    }
    HRESULT TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override
    {
        // Only WM_KEYDOWN counts, so pressing and releasing a key adds one. S_OK tells the browser
        // that the key has been dealt with, S_FALSE lets it handle the key itself.
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_F5 || msg->wParam == VK_F12)) {
            ++blockedKeys;
            return S_OK;
        }
        return S_FALSE;
    }
    void OnBeforeNavigate2(LPDISPATCH, LPCWSTR url, BOOL* cancel) override
    {
        std::wstring target = url;
        // Searching backwards from position 0 tests the prefix only. The 11 characters of
        // about:blank are cut off, so a relative link gives its bare id back, while an address
        // with its own scheme stays whole.
        if (target.rfind(L"about:blank", 0) == 0)
            target.erase(0, 11);
        targets.push_back(target);
        *cancel = TRUE;
    }
    HRESULT ShowContextMenu(DWORD, POINT*, IUnknown* target, IDispatch*) override
    {
        // The target is asked for its window, which a real owner needs as the parent of its menu.
        // S_OK below keeps the browser's own menu from opening.
        IOleWindow* window = nullptr;
        if (target && SUCCEEDED(target->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&window)))) {
            window->GetWindow(&menuOwner);
            window->Release();
        }
        return S_OK;
    }
    int blockedKeys = 0;
    std::vector<std::wstring> targets;
    HWND menuOwner = nullptr;
};

TEST(DHtmlDialog, LiveViewAppendsScrollsAndInterceptsItsLinks)
{
    LiveView view;
    ASSERT_TRUE(view.Create(301, nullptr));
    HWND browser = view.GetBrowserWindow();
    ASSERT_TRUE(IsWindow(browser));
    RECT dlg{}, br{};
    GetClientRect(view, &dlg);
    GetWindowRect(browser, &br);
    EXPECT_EQ(br.right - br.left, dlg.right);  // the page fills the dialog
    EXPECT_EQ(br.bottom - br.top, dlg.bottom);
    // The placeholder has nothing but blanks and line breaks, so the search for another character
    // finds none.
    EXPECT_EQ(html::ShownText(browser).find_first_not_of(L" \n"), std::wstring::npos);  // the placeholder

    const std::wstring sent = L"<DIV style='word-break:break-all;line-height: 10px;display:block;'><br/><FONT "
                              L"style='FONT-SIZE: 12px' family=Tahoma><FONT style='color=#0066FF'>我 2024- 1- 1 "
                              L"12:00:00</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;a&nbsp;&lt;&nbsp;b"
                              L"</FONT></FONT><br /></DIV>";
    // Twelve messages make the page higher than the view, without which the scroll checks below
    // would compare zero with zero.
    for (int i = 0; i < 12; ++i)
        view.Append(sent);
    view.Append(L"<DIV><A id='resend' href=" + kId1 + L"><FONT color=#0066FF>重新发送</FONT></A></DIV>");
    std::wstring shown = html::ShownText(browser);
    EXPECT_NE(shown.find(L"a < b"), std::wstring::npos);
    EXPECT_EQ(html::ScrollTop(browser), html::ScrollMax(browser));
    EXPECT_GT(html::ScrollMax(browser), 0);

    POINT p{};
    ASSERT_TRUE(html::ElementPoint(browser, L"resend", p));
    Click(browser, p.x, p.y);
    PumpMessages(20);
    // The whole path of the link is covered here: the address arrives with about:blank before it,
    // and the override strips it down to the id.
    EXPECT_EQ(view.targets, std::vector<std::wstring>{kId1});

    Click(browser, p.x, p.y, Qt::RightButton);
    PumpMessages(20);
    EXPECT_EQ(view.menuOwner, browser);

    SetFocus(browser);
    KeyPress(browser, Qt::Key_F5);
    KeyPress(browser, Qt::Key_F12);
    PumpMessages(20);
    EXPECT_EQ(view.blockedKeys, 2);
    view.DestroyWindow();
}

} // namespace

// The views gallery's panes come up as the gallery shows them.

namespace {

TEST(GalleryPanes, RichEditWithPictureAndHtmlViewWithDayGroup)
{
    mfctest::WindowGuard top(CreateWindowExW(0, mfctest::PlainClass(), L"", WS_POPUP | WS_VISIBLE, 10, 10, 330, 400,
                                             nullptr, nullptr, nullptr, nullptr));
    GalleryPanes panes = AddRichEditAndHtmlView(top, RECT{10, 10, 310, 130}, RECT{10, 140, 310, 380});
    ASSERT_TRUE(IsWindow(panes.richEdit));
    ASSERT_TRUE(IsWindow(panes.htmlView));
    IRichEditOle* ole = nullptr;
    // The message hands out a counted reference, which is released once the object has been looked
    // at.
    SendMessageW(panes.richEdit, EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    ASSERT_TRUE(ole);
    EXPECT_EQ(ole->GetObjectCount(), 1);
    REOBJECT ro;
    // With this flag no interface pointers are filled in, so ro holds nothing that would have to
    // be released.
    ole->GetObject(0, &ro, REO_GETOBJ_NO_INTERFACES);
    EXPECT_EQ(ro.dwUser, 13u);
    ole->Release();
    std::wstring shown = html::ShownText(panes.htmlView);
    EXPECT_NE(shown.find(L"a < b, shown as text"), std::wstring::npos);
    // The name occurs only in the script and in a handler attribute, so finding it in the shown
    // text would mean that one of them leaked out.
    EXPECT_EQ(shown.find(L"controlDiv"), std::wstring::npos);
    // The picture shows in the text.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpMessages(50);
    bool yellow = false;
    // Scans the upper left 290 x 60 pixels and stops at the first strong yellow. (255, 200, 0)
    // would pass, while a white background fails on its blue.
    for (int y = 0; y < 60 && !yellow; ++y)
        for (int x = 0; x < 290 && !yellow; ++x) {
            COLORREF c = SurfacePixel(panes.richEdit, x, y);
            yellow = GetRValue(c) > 200 && GetGValue(c) > 180 && GetBValue(c) < 60;
        }
    EXPECT_TRUE(yellow);
}

} // namespace
