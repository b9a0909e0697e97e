// Tips of a CWnd: EnableToolTips, OnToolHitTest (the default one over child windows and an
// overridden one over areas), and TTN_NEEDTEXT reaching the window's message map.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vl::mfc::test;

namespace {

struct TipAsked {
    UINT id;
    UINT_PTR idFrom;
    UINT flags;
};

// A window with two buttons, or (with `areas`) two halves of its own, each a tool.
class CTipsWnd : public CWnd {
public:
    bool areas = false;
    std::vector<TipAsked> asked;
    CButton left, right;

    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* pTI) const override
    {
        if (!areas)
            return CWnd::OnToolHitTest(point, pTI);
        CRect client;
        GetClientRect(&client);
        if (point.y > 50)
            return -1;  // the lower part has no tool
        INT_PTR id = point.x < client.Width() / 2 ? 1 : 2;
        pTI->hwnd = m_hWnd;
        pTI->uId = UINT_PTR(id);
        pTI->lpszText = LPSTR_TEXTCALLBACKW;
        pTI->rect = client;
        return id;
    }

protected:
    BOOL OnTipText(UINT id, NMHDR* hdr, LRESULT* result)
    {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
        asked.push_back(TipAsked{id, hdr->idFrom, info->uFlags});
        UINT_PTR which = hdr->idFrom;
        if (info->uFlags & TTF_IDISHWND)
            which = UINT_PTR(::GetDlgCtrlID(reinterpret_cast<HWND>(hdr->idFrom)));
        std::wstring text = L"tip " + std::to_wstring(which);
        wcsncpy(info->szText, text.c_str(), 79);
        *result = 0;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTipsWnd, CWnd)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnTipText)
END_MESSAGE_MAP()

struct TipsFixture {
    CTipsWnd wnd;
    HWND tip = nullptr;

    explicit TipsFixture(bool areas)
    {
        wnd.areas = areas;
        EXPECT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"tips", WS_POPUP | WS_VISIBLE, 100, 100, 240, 120, nullptr,
                                 nullptr));
        if (!areas) {
            wnd.left.Create(L"One", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 100, 40), &wnd, 101);
            wnd.right.Create(L"Two", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(130, 10, 220, 40), &wnd, 102);
        }
        EXPECT_TRUE(wnd.EnableToolTips(TRUE));
        tip = CWnd::GetToolTipWindow();
        EXPECT_NE(tip, nullptr);
        SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOMATIC, 20);
        PumpMessages(20);
    }
    ~TipsFixture()
    {
        if (wnd.m_hWnd)
            wnd.DestroyWindow();
        PumpMessages(10);
    }
    bool Shown() const { return IsWindowVisible(tip) != FALSE; }
};

} // namespace

TEST(WndTips, TheDefaultHitTestNamesTheChildAndTheWindowIsAskedItsText)
{
    TipsFixture f(false);
    MouseMove(f.wnd.left, 20, 10);
    ASSERT_TRUE(PumpUntil([&] { return f.Shown(); }, 3000));
    ASSERT_FALSE(f.wnd.asked.empty());
    // Named by its window handle: the handlers see id 0, the record holds the handle.
    EXPECT_EQ(f.wnd.asked.back().id, 0u);
    EXPECT_EQ(f.wnd.asked.back().idFrom, reinterpret_cast<UINT_PTR>(f.wnd.left.m_hWnd));
    EXPECT_TRUE(f.wnd.asked.back().flags & TTF_IDISHWND);

    // On to the other child: a new tool, its own text.
    MouseMove(f.wnd.right, 20, 10);
    auto askedFor = [&](HWND h) {
        return !f.wnd.asked.empty() && f.wnd.asked.back().idFrom == reinterpret_cast<UINT_PTR>(h);
    };
    ASSERT_TRUE(PumpUntil([&] { return f.Shown() && askedFor(f.wnd.right); }, 3000));

    // A click hides it; over no child there is no tool.
    Click(f.wnd.right, 20, 10);
    EXPECT_FALSE(f.Shown());
    MouseMove(f.wnd, 115, 80);
    PumpMessages(100);
    EXPECT_FALSE(f.Shown());
    EXPECT_EQ(SendMessageW(f.tip, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST(WndTips, AnOverriddenHitTestMakesAreasToolsAskedAgainWhenTheIdChanges)
{
    TipsFixture f(true);
    MouseMove(f.wnd, 30, 20);
    ASSERT_TRUE(PumpUntil([&] { return f.Shown(); }, 3000));
    ASSERT_FALSE(f.wnd.asked.empty());
    EXPECT_EQ(f.wnd.asked.back().id, 1u);

    size_t asked = f.wnd.asked.size();
    MouseMove(f.wnd, 200, 20);
    ASSERT_TRUE(PumpUntil([&] { return f.Shown() && f.wnd.asked.back().id == 2u; }, 3000));
    EXPECT_GT(f.wnd.asked.size(), asked);
    EXPECT_EQ(f.wnd.asked.back().id, 2u);

    // Where the hit test finds nothing the tip goes.
    MouseMove(f.wnd, 200, 90);
    ASSERT_TRUE(PumpUntil([&] { return !f.Shown(); }, 3000));

    // Tips turned off: the pointer no longer asks.
    f.wnd.EnableToolTips(FALSE);
    asked = f.wnd.asked.size();
    MouseMove(f.wnd, 30, 20);
    PumpMessages(150);
    EXPECT_FALSE(f.Shown());
    EXPECT_EQ(f.wnd.asked.size(), asked);
}
