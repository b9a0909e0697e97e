// The search box, the short-message window and the task page: their geometry, what they
// announce, what they send, and the task page's band drawn on its surface.
#include "ui_fakes.h"

#include "DialogSendMsg.h"
#include "DialogTask.h"
#include "QuickDialResource.h"
#include "SearchEdit.h"

#include <QTimer>

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

// A window that counts the search box's announcements.
class Listener : public CWnd {
public:
    Listener()
    {
        // A top-level window of its own, so it can act both as the host's parent and as the target
        // of the announcements.
        CreateEx(0, AfxRegisterWndClass(0), L"listener", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0);
    }
    // Destroyed while the object is still a Listener; once the base destructor runs, the
    // WindowProc override is no longer reached.
    ~Listener() override { DestroyWindow(); }
    int changes = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Counts the message and still passes it on, so the default handling stays as it is.
        if (message == WM_QD_SEARCH_KEY_CHANGED)
            ++changes;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A dialog page around the search box: Escape reaching the dialog would end it.
class SearchHost : public CDialog {
public:
    SearchHost() : CDialog(IDD_QD_BLANK_PAGE) {}
    int cancels = 0;

protected:
    // The base OnCancel is not called, so a stray Escape would be counted here instead of ending
    // the dialog.
    void OnCancel() override { ++cancels; }
};

TEST(SearchEdit, PlacesItsPartsAndAnnouncesEveryChange)
{
    Listener listener;
    // The host is the box's parent, but the listener is set as its notify window, so the test
    // shows that announcements go to the window named and not simply to the parent.
    SearchHost host;
    ASSERT_TRUE(host.Create(IDD_QD_BLANK_PAGE, &listener));
    host.MoveWindow(0, 0, 400, 300);
    host.ShowWindow(SW_SHOW);
    CSearchEdit search;
    search.SetPromptText(L"早了"); // before creation: nothing to change
    ASSERT_TRUE(search.Create(&host, CRect(10, 10, 210, 35), IDC_SEARCH_BOX));
    search.SetNotifyWnd(listener.GetSafeHwnd());
    kit::PumpMessages(20);

    // The places are relative to the box, which is 200 x 25. The button ends at 198, two pixels
    // short of the right edge, and the edit ends at 175, two pixels before the button begins.
    EXPECT_EQ(PlaceOf(search.GetEdit()), CRect(4, 4, 175, 21));
    EXPECT_EQ(PlaceOf(search.GetButton()), CRect(177, 2, 198, 21));
    // The default prompt is in place, so the text set before creation was not kept for later.
    EXPECT_EQ(std::wstring(search.GetEdit().GetPromptText().GetString()), L"搜索");
    EXPECT_EQ(search.GetBkgndColor(), RGB(255, 255, 255));

    // A click into the box ends the prompt, as the user's does.
    kit::Click(search.GetEdit().GetSafeHwnd(), 5, 5);
    kit::PumpMessages(20);
    // Taken after the click, because creation and the end of the prompt may already have announced
    // something; from here on only differences are checked.
    const int before = listener.changes;
    kit::TypeText(search.GetEdit().GetSafeHwnd(), L"ab");
    kit::PumpMessages(30);
    // One announcement for each of the two characters typed.
    EXPECT_EQ(listener.changes - before, 2);
    EXPECT_EQ(search.GetSearchKey(), L"ab");

    // Text set by the program is announced like typed text, which brings the count to three.
    search.GetEdit().SetWindowText(L"");
    kit::PumpMessages(30);
    EXPECT_EQ(listener.changes - before, 3);
    EXPECT_EQ(search.GetSearchKey(), L"");

    search.SetPromptText(L"姓名或号码");
    EXPECT_EQ(std::wstring(search.GetEdit().GetPromptText().GetString()), L"姓名或号码");

    search.GetEdit().SetFocus();
    // In a dialog, Escape normally turns into IDCANCEL for the dialog. Here the box has to keep
    // the key, so the host counts no cancel and stays visible.
    kit::KeyPress(search.GetEdit().GetSafeHwnd(), Qt::Key_Escape);
    kit::PumpMessages(20);
    EXPECT_EQ(host.cancels, 0);
    EXPECT_TRUE(host.IsWindowVisible());
    host.DestroyWindow();
}

TEST(SendMsgRules, TheNameFillsEveryPlaceholder)
{
    // An empty name removes the placeholder and leaves the rest, and a placeholder without its
    // closing brace is ordinary text.
    const std::tuple<std::wstring, std::wstring, std::wstring> cases[] = {
        {L"{name}先生，您好！{name}，谢谢！", L"张三", L"张三先生，您好！张三，谢谢！"},
        {L"{name}先生，您好！", L"", L"先生，您好！"},
        {L"您好！", L"张三", L"您好！"},
        {L"{name", L"张三", L"{name"},
    };
    for (auto& [text, name, filled] : cases)
        EXPECT_EQ(CDialogSendMsg::FillName(text, name), filled);
}

// The window with a test driving it from inside its modal run.
class DrivenSendMsg : public CDialogSendMsg {
public:
    // Must be set before DoModal(), since it is called without a check and an empty std::function
    // throws.
    std::function<void(DrivenSendMsg&)> drive;
    void ClickTemplate(int row)
    {
        // Hands the dialog the list's click notification directly, without mouse input. That lets
        // a test name a row that does not exist, and the handler has finished when SendMessage
        // returns.
        NMITEMACTIVATE item {};
        item.hdr.hwndFrom = m_listTemplate.GetSafeHwnd();
        item.hdr.idFrom = IDC_LIST_SM_TEMPLATE;
        item.hdr.code = NM_CLICK;
        item.iItem = row;
        SendMessage(WM_NOTIFY, IDC_LIST_SM_TEMPLATE, LPARAM(&item));
    }
    void Send() { SendMessage(WM_COMMAND, MAKEWPARAM(IDC_BUTTON_SEND_SM, BN_CLICKED), LPARAM(m_btnSend.GetSafeHwnd())); }
    std::wstring Text() { return std::wstring(WindowText(m_editText).GetString()); }

protected:
    BOOL OnInitDialog() override
    {
        CDialogSendMsg::OnInitDialog();
        // A zero timer fires only once the event loop runs, so the drive starts inside the modal
        // run. Called directly, it would act on the dialog before OnInitDialog had returned.
        QTimer::singleShot(0, [this] { drive(*this); });
        return TRUE;
    }
};

class SendMsgTest : public QuickDialUiTest {
protected:
    void SetUp() override
    {
        QuickDialUiTest::SetUp();
        data->SetUserInfo(5001, 0);
        Settle(50);
    }
    // Returns what DoModal() returns. The drive has to end the dialog itself, by sending, Escape
    // or closing, or the run does not come back.
    INT_PTR Run(const std::function<void(DrivenSendMsg&)>& drive, const std::wstring& name = L"张三")
    {
        DrivenSendMsg dlg;
        dlg.drive = drive;
        dlg.SetClientInfo(name, L"13800138000");
        return dlg.DoModal();
    }
};

TEST_F(SendMsgTest, ATemplateClickFillsTheNameAndSendEndsWithOk)
{
    const INT_PTR result = Run([](DrivenSendMsg& dlg) {
        EXPECT_EQ(dlg.m_listTemplate.GetItemCount(), 2);
        // The first column numbers the templates from 1, so row 1 reads "2".
        EXPECT_EQ(std::wstring(dlg.m_listTemplate.GetItemText(1, 0).GetString()), L"2");
        CRect window;
        dlg.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(700, 400));
        // Text already in the box has to give way to the template; were the template appended, the
        // check on the beginning would fail.
        dlg.m_editText.SetWindowText(L"随手写的");
        dlg.ClickTemplate(0);
        // rfind with position 0 looks only at the start of the text, so this reads "begins with".
        EXPECT_EQ(dlg.Text().rfind(L"张三先生，您好！", 0), 0u);
        dlg.ClickTemplate(5); // below the rows: nothing
        EXPECT_EQ(dlg.Text().rfind(L"张三先生", 0), 0u);
        dlg.Send();
    });
    EXPECT_EQ(result, IDOK);
    // Exactly one message goes out, to the number given to SetClientInfo, with the name already
    // filled in.
    ASSERT_EQ(dialer.messages.size(), 1u);
    EXPECT_EQ(dialer.messages[0].first, L"13800138000");
    EXPECT_EQ(dialer.messages[0].second.rfind(L"张三先生，您好！我是", 0), 0u);
}

TEST_F(SendMsgTest, AnEmptyTextIsRefusedAndTheTextStopsAt200)
{
    const INT_PTR result = Run([this](DrivenSendMsg& dlg) {
        // The refusal must not end the dialog, because the rest of the drive goes on in the same
        // window.
        dlg.Send();
        EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"短信内容无法为空"});
        EXPECT_TRUE(dlg.IsWindowVisible());

        dlg.m_editText.SetFocus();
        // 199 characters, then one that just fits as the 200th, then one too many. That the text
        // ends with the 200th shows the extra one was refused and did not push out an earlier one.
        kit::TypeText(dlg.m_editText.GetSafeHwnd(), std::wstring(199, L'好'));
        kit::TypeText(dlg.m_editText.GetSafeHwnd(), L"终");
        kit::TypeText(dlg.m_editText.GetSafeHwnd(), L"多");
        kit::PumpMessages(20);
        EXPECT_EQ(dlg.Text().size(), 200u);
        EXPECT_EQ(dlg.Text().back(), L'终');
        dlg.m_editText.SetFocus();
        // Ends the modal run with IDCANCEL.
        kit::KeyPress(dlg.m_editText.GetSafeHwnd(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialer.messages.empty());
}

TEST_F(SendMsgTest, TheCloseBoxSendsNothing)
{
    const INT_PTR result = Run([](DrivenSendMsg& dlg) {
        // A template is chosen first, so the window is closed after a choice and not while
        // untouched.
        dlg.ClickTemplate(1);
        // Posted, not sent, so the drive returns before the dialog handles the close.
        dlg.PostMessage(WM_CLOSE);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(dialer.messages.empty());
}

// ---- the task page ------------------------------------------------------------------------------

TEST(TaskPageRules, CountsAndBars)
{
    // The short form starts exactly at 10000; 9999 is still written out.
    const std::pair<UINT, std::wstring> counts[] = {
        {0, L"0"}, {9999, L"9999"}, {10000, L"1.0w"}, {12345, L"1.2w"}, {25000, L"2.5w"}};
    for (auto& [value, text] : counts)
        EXPECT_EQ(CDialogTask::CountText(value), text) << value;
    // The numbers fit a track of 150 pixels with the fraction dropped: 160 * 150 / 200 = 120, and
    // 150 * 150 / 200 = 112.5 gives 112.
    EXPECT_EQ(CDialogTask::BarWidth(160, 200), 120);
    EXPECT_EQ(CDialogTask::BarWidth(150, 200), 112);
    // A total of zero has to give an empty bar, not a division by zero.
    EXPECT_EQ(CDialogTask::BarWidth(0, 0), 0);
    // The percentage normally starts where the bar ends: 285 + 112 = 397. For the longer bar 285 +
    // 120 = 405 is moved back by 30 to 375, which is why the larger share has the smaller x.
    EXPECT_EQ(CDialogTask::PercentX(160, 200), 375);
    EXPECT_EQ(CDialogTask::PercentX(150, 200), 397);
}

class TaskPageTest : public QuickDialUiTest {
protected:
    void SetUp() override
    {
        QuickDialUiTest::SetUp();
    }
    void TearDown() override
    {
        // The page goes before the base fixture is torn down, and a test that never opened it has
        // no window to destroy.
        if (page.GetSafeHwnd())
            page.DestroyWindow();
        QuickDialUiTest::TearDown();
    }
    void Open()
    {
        // Tasks, numbers and progress set before this call are what the page starts with. A failed
        // assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(page.Create(IDD_DIALOG_TASK, &host));
        page.MoveWindow(0, 0, 800, 602);
        page.ShowWindow(SW_SHOW);
        Settle(50);
    }
    COLORREF Pixel(int x, int y) { return kit::SurfacePixel(page.GetSafeHwnd(), x, y); }
    // The first x from `from` on the row whose pixel is not `colour`.
    int EndOf(int y, COLORREF colour, int from = CDialogTask::kTrackLeft)
    {
        // Returns `from` itself when the first pixel already differs, so an empty bar measures 0;
        // the search stops at 800, the width of the page.
        int x = from;
        while (x < 800 && Pixel(x, y) == colour)
            ++x;
        return x;
    }
    std::wstring Shown(CWnd& w) { return std::wstring(WindowText(w).GetString()); }

    HostWnd host;
    CDialogTask page;
};

TEST_F(TaskPageTest, BarsAndPercentagesFollowTheProgress)
{
    struct Case {
        const char* name;
        // The order is that of the Progress() arguments, team before self, while the expected
        // values below put self first.
        ULONG total, team, self;
        int selfBar, teamBar;
        std::wstring selfPercent, teamPercent;
        int selfX, teamX;
        std::wstring selfCount, teamCount;
    };
    // In the last case 9999 of 25000 gives 59.99 pixels and 39.996 percent, shown as 59 and 39%:
    // both drop the fraction. The team's 10000 gives exactly 60 and 40%.
    const Case cases[] = {
        {"part done", 200, 150, 160, 120, 112, L"80%", L"75%", 375, 397, L"160/200", L"150/200"},
        {"no numbers", 0, 0, 0, 0, 0, L"0%", L"0%", 285, 285, L"0/0", L"0/0"},
        {"tens of thousands", 25000, 10000, 9999, 59, 60, L"39%", L"40%", 344, 345, L"9999/2.5w", L"1.0w/2.5w"},
    };
    Tasks({{11, L"回访", 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Progress(11, c.total, c.team, c.self);
        // Only the first case opens the page, after its progress is set; the later ones show that
        // the update message alone refreshes an open page.
        if (!page.GetSafeHwnd())
            Open();
        page.SendMessage(WM_QD_UPDATE_TASK_PROGRESS);
        // Paints at once, because the checks below read pixels from the surface.
        page.UpdateWindow();
        kit::PumpMessages(30);
        EXPECT_EQ(EndOf(15, CDialogTask::kPersonalBar) - CDialogTask::kTrackLeft, c.selfBar);
        EXPECT_EQ(EndOf(32, CDialogTask::kTeamBar) - CDialogTask::kTrackLeft, c.teamBar);
        // the rest of each track is white
        EXPECT_EQ(Pixel(CDialogTask::kTrackLeft + c.selfBar, 15), RGB(255, 255, 255));
        // The first pixel past the track has the page's background again, which fixes the track's
        // right end.
        EXPECT_EQ(Pixel(CDialogTask::kTrackLeft + CDialogTask::kTrackWidth, 15), CDialogTask::kBackground);
        EXPECT_EQ(Shown(page.m_stcPersonalPercent), c.selfPercent);
        EXPECT_EQ(Shown(page.m_stcTeamPercent), c.teamPercent);
        EXPECT_EQ(PlaceOf(page.m_stcPersonalPercent).TopLeft(), CPoint(c.selfX, 10));
        EXPECT_EQ(PlaceOf(page.m_stcTeamPercent).TopLeft(), CPoint(c.teamX, 27));
        EXPECT_EQ(Shown(page.m_stcPersonalCount), c.selfCount);
        EXPECT_EQ(Shown(page.m_stcTeamCount), c.teamCount);
    }
    EXPECT_EQ(Pixel(5, 5), CDialogTask::kBackground);
    EXPECT_EQ(Pixel(5, 64), CDialogTask::kBackground);
}

TEST_F(TaskPageTest, TheBandNamesTheTaskItsAssignerAndTheUsersRank)
{
    data->SetUserInfo(5001, 0);
    Settle(50);
    Tasks({{11, L"回访", 0}, {12, L"推广", 1}});
    // The user 5001 is in the second row but has rank 3, so the label must show the record's rank
    // and not its position.
    web->rank = [](EN_QDRankTarget, ST_QDRankArray* a) {
        std::vector<ST_QDRank> rows {Rank(1, 7001, L"20"), Rank(3, 5001, L"12.5")};
        a->result = 1;
        a->nsize = ULONG(rows.size());
        a->dataarray = TaskArray(rows);
    };
    data->ThreadGetDialedInfoRank({data.get(), 11, 0, -2, 1});
    Numbers(11, 0, {{501, L"13800138000", L"张三"}});
    Open();
    EXPECT_EQ(page.GetCurTaskId(), 11);
    EXPECT_EQ(Shown(page.m_cmbTask), L"回访");
    EXPECT_EQ(Shown(page.m_stcMyRank), L"我的排名：3");
    EXPECT_EQ(Shown(page.m_stcAssigner), L"分配人：王芳");
    // Only the start is compared; the last digit of the day is left open.
    EXPECT_EQ(Shown(page.m_stcAssignDate).rfind(L"分配日期：2026-03-0", 0), 0u);
    EXPECT_EQ(page.GetDialPage().GetTaskId(), 11);
    EXPECT_EQ(page.GetDialPage().GetCurPhone().phoneid, 501u);
    EXPECT_EQ(PlaceOf(page.GetDialPage()), CRect(0, 50, 800, 602));

    // a task where the user has no rank
    page.SetTaskId(12);
    // The ranking was fetched for task 11 only, so the label keeps its caption and loses the old
    // 3.
    EXPECT_EQ(Shown(page.m_stcMyRank), L"我的排名：");
    EXPECT_EQ(page.GetDialPage().GetTaskId(), 12);
}

TEST_F(TaskPageTest, WithoutTasksTheLabelsAreBareAndTheDialPageHasNoTask)
{
    Open();
    // -1 stands for no task, on the page and on its dial page alike.
    EXPECT_EQ(page.GetCurTaskId(), -1);
    EXPECT_EQ(Shown(page.m_stcMyRank), L"我的排名：");
    EXPECT_EQ(Shown(page.m_stcAssigner), L"分配人：");
    EXPECT_EQ(Shown(page.m_stcAssignDate), L"分配日期：");
    EXPECT_EQ(Shown(page.m_stcPersonalPercent), L"0%");
    // Refreshing an empty list must not invent a task.
    page.UpdateTaskList();
    EXPECT_EQ(page.GetDialPage().GetTaskId(), -1);
    EXPECT_EQ(page.GetDialPage().GetCallState(), CDialogDial::kNoNumber);
}

// Two tasks of one name: the row chosen is the task posted.
TEST_F(TaskPageTest, ChoosingATaskPostsThatRowsTaskEvenWithASharedName)
{
    Tasks({{11, L"回访", 0}, {12, L"回访", 0}, {13, L"推广", 0}});
    Open();
    // Going from row 1 to row 0 switches between the two tasks with the same name, where a choice
    // found by its text could not tell 11 from 12.
    for (int row : {1, 0, 2}) {
        page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_TASK, BN_CLICKED), LPARAM(page.m_cmbTask.GetSafeHwnd()));
        kit::PumpMessages(20);
        CListBox& list = page.m_cmbTask.m_dropWnd.GetListBox();
        CRect item;
        list.GetItemRect(row, &item);
        kit::Click(list.GetSafeHwnd(), item.left + 5, item.CenterPoint().y);
        kit::PumpMessages(30);
        // If the list is still open, moving the focus away should shut it, so that the next round
        // starts from a closed chooser.
        if (page.m_cmbTask.m_dropWnd.IsWindowVisible())
            host.SetFocus();
        kit::PumpMessages(30);
    }
    std::vector<LPARAM> chosen;
    // `posted` and `lParams` run in parallel, so index i gives a message and its parameter; other
    // messages are passed over.
    for (size_t i = 0; i < host.posted.size(); ++i)
        if (host.posted[i] == WM_QD_TASK_ID_CHANGED)
            chosen.push_back(host.lParams[i]);
    // Rows 1, 0 and 2 come out as task ids, in the order they were clicked.
    EXPECT_EQ(chosen, (std::vector<LPARAM> {12, 11, 13}));
}

TEST_F(TaskPageTest, TheTaskChooserStaysShutDuringACall)
{
    Tasks({{11, L"回访", 0}, {12, L"推广", 0}});
    Open();
    // Set after the page is open, so the call state has to be looked up when the chooser is
    // clicked.
    dialer.dialing = true;
    page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_TASK, BN_CLICKED), LPARAM(page.m_cmbTask.GetSafeHwnd()));
    kit::PumpMessages(20);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"正在通话中，无法切换任务"});
    // The same command opens the list in the test above; here only the message box may appear.
    EXPECT_FALSE(page.m_cmbTask.m_dropWnd.IsWindowVisible());
}

} // namespace
