// The hyperlink: its partial link, its display limit, its colours, and what a click opens.
#include "HyperLink.h"
#include "common/skin_fake.h"

#include "mfc/desktop.h"

#include <gtest/gtest.h>

#include <set>

using namespace vxtest;

namespace {

namespace desk = vl::mfc::desktop;

int g_beeps = 0;
void CountBeep(UINT)
{
    ++g_beeps;
}

// The desktop's opener replaced: every argument vector recorded, each start answered `ok`.
struct Opener {
    std::vector<std::vector<std::wstring>> started;
    bool ok = true;
    desk::Launcher previous;
    MessageBeepSink previousBeep;
    Opener()
    {
        previous = desk::SetLauncher([this](const std::vector<std::wstring>& argv) {
            started.push_back(argv);
            return ok;
        });
        g_beeps = 0;
        previousBeep = SetMessageBeepSink(&CountBeep);
    }
    ~Opener()
    {
        desk::SetLauncher(previous);
        SetMessageBeepSink(previousBeep);
    }
};

struct HostedLink {
    Spy spy;
    CHyperLink link;
    HostedLink()
    {
        link.SubclassWindow(spy.Child(L"STATIC", 0, 10, 10, 240, 24, 301, L""));
        link.InitHyplink();
        kit::PumpMessages(20);
    }
    HWND hwnd() const { return link.GetSafeHwnd(); }
    void Press() { ::SendMessageW(hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }
    // Columns of the link where a pixel has exactly `colour`.
    std::set<int> ColumnsIn(COLORREF colour)
    {
        link.Invalidate(FALSE);
        kit::PumpMessages(30);
        std::set<int> out;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 240; ++x)
                if (kit::SurfacePixel(hwnd(), x, y) == colour)
                    out.insert(x);
        return out;
    }
};

TEST(LinkText, PartialRangeIsTheSameWhicheverEndComesFirst)
{
    HostedLink h;
    h.link.SetNormalFontProperty(14, TRUE);
    h.link.SetUnderLineFontProperty(14, TRUE);
    h.link.SetColours(RGB(0, 0, 255), 0, RGB(200, 0, 200), RGB(255, 0, 0));
    h.link.SetVisited(TRUE);  // the link part in the visited colour, the rest in the link colour
    std::set<int> plain[2], linked[2];
    const int ends[2][2] = {{3, 6}, {6, 3}};
    for (int i = 0; i < 2; ++i) {
        h.link.SetWindowTextEx(L"WWWWWWWW", ends[i][0], ends[i][1]);
        EXPECT_EQ(h.link.GetLinkStart(), 3);
        EXPECT_EQ(h.link.GetLinkStop(), 6);
        plain[i] = h.ColumnsIn(RGB(0, 0, 255));
        linked[i] = h.ColumnsIn(RGB(200, 0, 200));
    }
    EXPECT_EQ(plain[0], plain[1]);
    EXPECT_EQ(linked[0], linked[1]);
    ASSERT_FALSE(plain[0].empty());
    ASSERT_FALSE(linked[0].empty());
    // Two letters before the link, four in it, two after.
    EXPECT_LT(*plain[0].begin(), *linked[0].begin());
    EXPECT_GT(*plain[0].rbegin(), *linked[0].rbegin());

    // Negative ends are kept as they are and make the whole text the link.
    h.link.SetWindowTextEx(L"WWWWWWWW", -1, 5);
    EXPECT_EQ(h.link.GetLinkStart(), -1);
    EXPECT_EQ(h.link.GetLinkStop(), 5);
    EXPECT_TRUE(h.ColumnsIn(RGB(0, 0, 255)).empty());
    h.link.SetLinkTextStartStop(7, 2);
    EXPECT_EQ(h.link.GetLinkStart(), 2);
    EXPECT_EQ(h.link.GetLinkStop(), 7);
    h.link.SetLinkTextStartStop(-1, 4);
    EXPECT_EQ(h.link.GetLinkStart(), 2) << "a negative end is ignored";
}

TEST(LinkText, DisplayLimitCutsToThirtyAndDots)
{
    CHyperLink link;
    const CString forty(std::wstring(40, L'号').c_str());
    link.SetWindowTextEx(forty);
    EXPECT_EQ(link.GetDisplayText(), forty) << "limit off";
    link.EnableLimitedMaxDisplyTextCount(TRUE);
    link.SetWindowTextEx(forty);
    EXPECT_EQ(link.GetDisplayText(), CString(std::wstring(30, L'号').c_str()) + L"...");
    link.SetWindowTextEx(L"short");
    EXPECT_EQ(link.GetDisplayText(), CString(L"short"));
}

TEST(LinkLook, HoverColourDisabledTextAndOneTip)
{
    HostedLink h;
    h.link.SetColours(RGB(0, 0, 255), 0, RGB(85, 26, 139), COLORREF(-1));
    EXPECT_EQ(h.link.GetHoverColour(), COLORREF(::GetSysColor(COLOR_HIGHLIGHT)));
    EXPECT_TRUE(h.link.GetStyle() & SS_NOTIFY);
    const HWND tip = h.link.GetTip().GetSafeHwnd();
    ASSERT_NE(tip, nullptr);
    h.link.InitHyplink();
    EXPECT_EQ(h.link.GetTip().GetSafeHwnd(), tip) << "set up once";
    EXPECT_NE(h.link.GetLinkCursor(), nullptr);

    h.link.SetNormalFontProperty(14, TRUE);
    h.link.SetWindowTextEx(L"WWWW");
    EXPECT_FALSE(h.ColumnsIn(RGB(0, 0, 255)).empty());
    h.link.EnableWindow(FALSE);
    EXPECT_TRUE(h.ColumnsIn(RGB(0, 0, 255)).empty());
    EXPECT_FALSE(h.ColumnsIn(RGB(158, 158, 158)).empty());
}

// A transparent link shows what its parent painted under it, a gradient one its gradient.
TEST(LinkLook, TransparentAndGradientBackgrounds)
{
    HostedLink h;
    h.spy.paint = [](CDC* dc, const CRect& rc) { dc->FillSolidRect(&rc, RGB(250, 200, 10)); };
    h.link.SetWindowTextEx(L"x");
    h.link.EnableBkgndModeTrans(TRUE);
    ::InvalidateRect(h.spy.hwnd(), nullptr, TRUE);
    ::InvalidateRect(h.hwnd(), nullptr, TRUE);
    kit::PumpMessages(60);
    EXPECT_EQ(kit::SurfacePixel(h.hwnd(), 200, 12), RGB(250, 200, 10));
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(h.hwnd(), shape), ERROR);
    RECT box{};
    ::GetRgnBox(shape, &box);
    EXPECT_EQ(CRect(box), CRect(0, 0, 240, 24));
    ::DeleteObject(shape);

    h.link.EnableBkgndModeTrans(FALSE);
    h.link.EnableGradiantFillBkgnd(TRUE);
    h.link.SetGradiantFillColor(RGB(255, 255, 255), RGB(0, 0, 0));
    EXPECT_EQ(h.ColumnsIn(RGB(255, 255, 255)).count(200), 1u) << "the top row keeps the first colour";
    EXPECT_LT(GetRValue(kit::SurfacePixel(h.hwnd(), 200, 23)), 40) << "darkening to the bottom";
}

TEST(LinkOpen, WebAddressOpensAndStaysUnvisited)
{
    Opener opener;
    HostedLink h;
    h.link.SetURL(L"https://portal.example/login?u=7&p=secret");
    h.link.SetVisited(TRUE);
    h.Press();
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0], (std::vector<std::wstring>{L"xdg-open", L"https://portal.example/login?u=7&p=secret"}));
    EXPECT_FALSE(h.link.GetVisited());
    EXPECT_EQ(g_beeps, 0);
    EXPECT_FALSE(h.link.IsOverControl());
}

TEST(LinkOpen, FailedOpenBeepsOnceAndStaysUnvisited)
{
    Opener opener;
    opener.ok = false;
    HostedLink h;
    h.link.SetURL(L"http://example.org/");
    h.Press();
    EXPECT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(g_beeps, 1);
    EXPECT_FALSE(h.link.GetVisited());
    EXPECT_EQ(h.link.GetLastErrorText().Left(26), CString(L"Unable to open hyperlink:\n"));
}

TEST(LinkOpen, LocalFilesProgramsAndScriptsNeverReachTheOpener)
{
    const wchar_t* refused[] = {L"file:///etc/passwd", L"/usr/bin/xterm",     L"javascript:x",
                                L"xterm -e sh",        L"http://a b\" --new", L"mailto:"};
    for (const wchar_t* target : refused) {
        Opener opener;
        HostedLink h;
        h.link.SetURL(target);
        h.Press();
        EXPECT_TRUE(opener.started.empty()) << CString(target).GetString();
        EXPECT_EQ(g_beeps, 1) << CString(target).GetString();
        EXPECT_FALSE(h.link.GetVisited());
    }
}

TEST(LinkOpen, MailAddressArrivesAsOneEncodedArgument)
{
    Opener opener;
    HostedLink h;
    h.link.SetEmailLinkAddr(L"zhang san\" -x 'q'@例子.cn");
    h.link.SetEmailLinkAddr(L"");
    EXPECT_EQ(h.link.GetURL(), CString(L"mailto:zhang san\" -x 'q'@例子.cn")) << "an empty address keeps the target";
    h.Press();
    ASSERT_EQ(opener.started.size(), 1u);
    EXPECT_EQ(opener.started[0],
              (std::vector<std::wstring>{L"xdg-email", L"mailto:zhang%20san%22%20-x%20%27q%27@%E4%BE%8B%E5%AD%90.cn"}));
}

TEST(LinkOpen, WithoutTargetAClickIsAPlainClick)
{
    Opener opener;
    HostedLink h;
    h.link.SetWindowTextEx(L"label");
    h.Press();
    EXPECT_TRUE(opener.started.empty());
    EXPECT_EQ(g_beeps, 0);
}

} // namespace
