// The group-mail window's own controls on their own: the search panel, the hint box and the
// drag manager, each in a host window that records what reaches it in order.
#include "DragDropMgr.h"
#include "GSMFindPanel.h"
#include "HintWnd.h"

#include "SkinResourceManager.h"
#include "mfc/drag_metrics.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace kit = vl::mfc::test;
using namespace gsm;

struct Heard {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD at;
    POINT point {};
    HWND target = nullptr;
};

class Host : public CWnd {
public:
    Host()
    {
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 500,
                 400, nullptr, nullptr);
    }
    ~Host() override
    {
        if (m_hWnd)
            DestroyWindow();
    }
    std::vector<Heard> heard;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> answer;

    std::vector<Heard> Of(UINT msg) const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.msg == msg)
                out.push_back(h);
        return out;
    }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        const bool dd = msg == WM_DD_DRAGENTER || msg == WM_DD_DRAGOVER || msg == WM_DD_DRAGDROP || msg == WM_DD_DRAGABORT;
        if (msg == WM_FINDPANEL_SEARCH || msg == WM_HINTWND_NOTIFY || dd) {
            Heard h {msg, wParam, lParam, ::GetTickCount()};
            if (dd && lParam) {
                const auto* c = reinterpret_cast<const DragDropContext*>(lParam);
                h.point = c->point;
                h.target = c->target;
            }
            if (msg == WM_FINDPANEL_SEARCH)
                h.lParam = lParam;
            heard.push_back(h);
            if (answer)
                return answer(msg, wParam, lParam);
            return 0;
        }
        return CWnd::WindowProc(msg, wParam, lParam);
    }
};

class Widgets : public ::testing::Test {
protected:
    void SetUp() override { CSkinResourceManager::InitaliseVarnex(); }
};

// ---- Search panel ------------------------------------------------------------------------------------

class Panel : public Widgets {
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        ASSERT_TRUE(panel.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0), &host,
                                 1121));
        panel.MoveWindow(5, 3, 180, 25);
        panel.SetPromptText(L"搜索分组");
        panel.SetNotifyWnd(host.m_hWnd, 1121);
        panel.SetDropDownRect(CRect(0, 30, 240, 172));
        kit::PumpMessages(30);
    }
    void Type(const std::wstring& text)
    {
        if (panel.Edit().IsPrompting())
            kit::Click(panel.Edit().m_hWnd, 5, 5);
        panel.Edit().SetFocus();
        kit::TypeText(panel.Edit().m_hWnd, text);
    }
    Host host;
    CFindLMPanel panel;
};

TEST_F(Panel, QuickKeystrokesGiveOneRequestAfterTheLast)
{
    DWORD last = 0;
    for (const wchar_t* key : {L"a", L"b", L"c"}) {
        Type(key);
        last = ::GetTickCount();
        kit::PumpMessages(30);
    }
    kit::PumpMessages(300);
    const auto requests = host.Of(WM_FINDPANEL_SEARCH);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_GE(requests[0].at - last, 90u);
    EXPECT_EQ(requests[0].lParam, 1121);
    EXPECT_EQ(panel.SearchMode(), 1);
}

TEST_F(Panel, SpacesOrThePromptAskNothing)
{
    for (const std::wstring& text : {std::wstring(L"   "), std::wstring(L"搜索分组")}) {
        SCOPED_TRACE(std::string(text.size(), '.'));
        panel.Edit().SetWindowTextW(L"");
        kit::PumpMessages(150);
        host.heard.clear();
        Type(text);
        kit::PumpMessages(300);
        EXPECT_TRUE(host.Of(WM_FINDPANEL_SEARCH).empty());
        EXPECT_EQ(panel.SearchMode(), 0);
    }
}

TEST_F(Panel, TheDropDownIs25PixelsARowUpTo12Rows)
{
    for (auto [rows, height] : {std::pair {12, 325}, std::pair {13, 200}, std::pair {1, 50}}) {
        std::vector<tagGroupMailFindLBItemData*> found;
        for (int i = 0; i < rows; ++i) {
            auto* r = new tagGroupMailFindLBItemDetailData();
            r->text.Format(L"分组%d", i);
            found.push_back(r);
        }
        panel.ShowResults(found);
        kit::PumpMessages(20);
        CRect r;
        panel.DropDown().GetWindowRect(&r);
        EXPECT_TRUE(panel.DropDown().IsWindowVisible());
        EXPECT_EQ(r.Height(), height) << rows << " rows";
        EXPECT_EQ(r.Width(), 241);
    }
    panel.ShowResults({});
    EXPECT_FALSE(panel.DropDown().IsWindowVisible());
}

// ---- Hint box ------------------------------------------------------------------------------------------

TEST_F(Widgets, HintReportsItsCheckBoxAndItsClosing)
{
    Host host;
    CHintWnd hint;
    ASSERT_TRUE(hint.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &host, 1026));
    EXPECT_TRUE(hint.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), &host, 1026));  // no second window
    hint.SetOwnerWnd(host.m_hWnd);
    hint.SetWindowText(L"您可以将邮件接收人保存为常用分组！\n保存收件人及抄送关系");
    hint.MoveWindow(10, 300, 300, 37);
    kit::PumpMessages(30);
    EXPECT_EQ(hint.CheckBox().GetCheck(), 1);
    for (int i = 0; i < 2; ++i) {
        kit::Click(hint.CheckBox().m_hWnd, 7, 7);
        kit::PumpMessages(30);
    }
    kit::Click(hint.CloseButton().m_hWnd, 10, 10);
    kit::PumpMessages(30);
    const auto notes = host.Of(WM_HINTWND_NOTIFY);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(std::pair(notes[0].wParam, notes[0].lParam), std::pair(WPARAM(0), LPARAM(0)));
    EXPECT_EQ(std::pair(notes[1].wParam, notes[1].lParam), std::pair(WPARAM(0), LPARAM(1)));
    EXPECT_EQ(std::pair(notes[2].wParam, notes[2].lParam), std::pair(WPARAM(1), LPARAM(0)));
    EXPECT_FALSE(::IsWindow(hint.m_hWnd));
}

TEST(HintText, SplitsAtTheFirstLineFeedOnly)
{
    struct Case {
        const wchar_t *text, *first, *second;
    };
    for (const Case& c : {Case {L"一行", L"一行", L""}, Case {L"上\n下", L"上", L"下"}, Case {L"a\nb\nc", L"a", L"b\nc"}}) {
        CString first, second;
        CHintWnd::SplitLines(c.text, first, second);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
    }
}

// ---- Drag manager ----------------------------------------------------------------------------------------

class Drag : public Widgets {
protected:
    void SetUp() override
    {
        Widgets::SetUp();
        left.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(10, 10, 200, 300), &host, 1023);
        right.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(250, 10, 450, 300), &host, 1024);
        static const DragDropWindowEntry table[] = {{1023, DD_ROLE_SOURCE | DD_ROLE_TARGET}, {1024, DD_ROLE_TARGET}, {0, 0}};
        mgr.RegisterWindows(&host, table);
        host.answer = [](UINT msg, WPARAM, LPARAM lParam) -> LRESULT {
            if (msg != WM_DD_DRAGENTER)
                return 0;
            auto* c = reinterpret_cast<DragDropContext*>(lParam);
            c->data = new CDragDropText(L"张三(a@x.com)");
            c->imageWidth = 120;
            c->imageHeight = 20;
            c->hotSpot = {500, 500};  // outside the image: its centre goes under the cursor
            return 1;
        };
        cx = ::GetSystemMetrics(SM_CXDRAG);
        cy = ::GetSystemMetrics(SM_CYDRAG);
    }
    BOOL Feed(HWND hwnd, UINT msg, int x, int y, WPARAM wParam = 0)
    {
        MSG m {};
        m.hwnd = hwnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = MAKELPARAM(x, y);
        return mgr.FilterMessage(&m);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const Heard& h : host.heard)
            out.push_back(h.msg);
        return out;
    }
    Host host;
    CListBox left, right;
    CDragDropMgr mgr;
    int cx = 0, cy = 0;
};

TEST_F(Drag, TheHorizontalThresholdCountsItsOwnDistanceTheVerticalOneDoesNot)
{
    ASSERT_GT(cx, 0);
    EXPECT_EQ(mgr.GetWindowRoles(left.m_hWnd), UINT(DD_ROLE_SOURCE | DD_ROLE_TARGET));
    EXPECT_EQ(mgr.GetWindowRoles(host.m_hWnd), 0u);

    EXPECT_TRUE(Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20));
    EXPECT_TRUE(Feed(left.m_hWnd, WM_MOUSEMOVE, 20 + cx - 1, 20 + cy));
    EXPECT_EQ(mgr.State(), DD_STATE_ARMED);
    EXPECT_TRUE(host.heard.empty());
    EXPECT_FALSE(Feed(left.m_hWnd, WM_LBUTTONUP, 20, 20));  // a plain click reaches the list
    EXPECT_EQ(mgr.State(), DD_STATE_IDLE);

    Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 20 + cx, 20);
    EXPECT_EQ(mgr.State(), DD_STATE_DRAGGING);
    ASSERT_GE(host.heard.size(), 2u);
    EXPECT_EQ(host.heard[0].msg, WM_DD_DRAGENTER);
    EXPECT_EQ(host.heard[0].wParam, WPARAM(1023));
    EXPECT_EQ(host.heard[0].point.x, 20);  // the button-down point, in the source's coordinates
    EXPECT_EQ(host.heard[1].msg, WM_DD_DRAGOVER);
    Feed(left.m_hWnd, WM_KEYDOWN, 0, 0, VK_ESCAPE);
    EXPECT_EQ(Messages().back(), WM_DD_DRAGABORT);
    EXPECT_EQ(mgr.State(), DD_STATE_IDLE);
    EXPECT_EQ(mgr.Context().data, nullptr);
}

TEST_F(Drag, EscapeBeforeTheThresholdOnlyAborts)
{
    Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 21, 21);
    EXPECT_TRUE(Feed(left.m_hWnd, WM_KEYDOWN, 0, 0, VK_ESCAPE));
    EXPECT_EQ(Messages(), std::vector<UINT> {WM_DD_DRAGABORT});
    EXPECT_EQ(host.heard[0].wParam, 0u);
    EXPECT_EQ(host.heard[0].lParam, 0);
    EXPECT_EQ(mgr.State(), DD_STATE_IDLE);
    // A window registered only as a target never starts a drag.
    EXPECT_FALSE(Feed(right.m_hWnd, WM_LBUTTONDOWN, 20, 20));
    EXPECT_EQ(mgr.State(), DD_STATE_IDLE);
}

TEST_F(Drag, TheDropPointIsInTheTargetsClientCoordinates)
{
    Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 20 + cx, 20);
    // Over the right list: 240 + 30 pixels right of the left list's origin.
    const int x = 240 + 30, y = 40;
    Feed(left.m_hWnd, WM_MOUSEMOVE, x, y);
    EXPECT_EQ(host.Of(WM_DD_DRAGOVER).back().target, right.m_hWnd);
    host.heard.clear();
    Feed(left.m_hWnd, WM_LBUTTONUP, x, y);
    ASSERT_EQ(Messages(), std::vector<UINT> {WM_DD_DRAGDROP});
    EXPECT_EQ(host.heard[0].wParam, WPARAM(1024));
    EXPECT_EQ(host.heard[0].point.x, 30);
    EXPECT_EQ(host.heard[0].point.y, 40);
    EXPECT_EQ(mgr.Context().data, nullptr);

    // Released over the bare host: an abort, never a drop.
    host.heard.clear();
    Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 20 + cx, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 215, 5);
    Feed(left.m_hWnd, WM_LBUTTONUP, 215, 5);
    EXPECT_EQ(Messages().back(), WM_DD_DRAGABORT);
    EXPECT_TRUE(host.Of(WM_DD_DRAGDROP).empty());
}

TEST_F(Drag, ARefusedStartEndsTheGesture)
{
    host.answer = [](UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    Feed(left.m_hWnd, WM_LBUTTONDOWN, 20, 20);
    Feed(left.m_hWnd, WM_MOUSEMOVE, 20 + cx, 20);
    EXPECT_EQ(Messages(), std::vector<UINT> {WM_DD_DRAGENTER});
    EXPECT_EQ(mgr.State(), DD_STATE_IDLE);
}

} // namespace
