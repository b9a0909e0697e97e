/*
 * Splits a task's follow-up numbers over an intention list and five dial pages, one of them
 * visible at a time. The current task id and the current child index steer the work. A new task
 * reloads the task list and the counts, then binds the children to it. A label click must pass the
 * call check and the saving of results before the index changes and the new child reloads. A
 * customer picked in the intention list arrives as a message and opens dial page 1 without that
 * check.
 */
#include "DialogFollowup.h"

#include "QDPageMsg.h"
#include "QDPageRules.h"
#include "QDPagesResource.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

namespace vlqd {

namespace {

constexpr COLORREF kSeparator = RGB(175, 175, 175);

// Label placement: x and width, all at y = 10 and 35 high.
const int kLabelX[vlqd::kFollowupCategories] = {250, 361, 471, 581, 691};
const int kLabelWidth[vlqd::kFollowupCategories] = {109, 108, 108, 108, 109};
// Each line stands in the gap between two labels: the first label ends at 250 + 109 = 359, the
// line is at 360 and the next label starts at 361.
const int kSeparatorX[] = {360, 470, 580, 690};

} // namespace

BEGIN_MESSAGE_MAP(CDialogFollowup, CQDTaskPage)
    ON_WM_SIZE()
    ON_STN_CLICKED(260, OnStnClickedStaticIntention)
    ON_STN_CLICKED(261, OnStnClickedStaticUnconv)
    ON_STN_CLICKED(262, OnStnClickedStaticShutdown)
    ON_STN_CLICKED(263, OnStnClickedStaticBusy)
    ON_STN_CLICKED(264, OnStnClickedStaticNoanswer)
    ON_MESSAGE(WM_QD_SELECT_INTENTION_PHONEID, OnSelectIntentionPhoneid)
    ON_MESSAGE(WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT, OnUpdateTaskPhoneStatusCount)
END_MESSAGE_MAP()

CDialogFollowup::CDialogFollowup(CWnd* parent) : CQDTaskPage(IDD_DIALOG_FOLLOWUP, parent, L"CDialogFollowup")
{
    // The page objects exist from here on, so DialPage can dereference them; their windows come
    // later, in OnInitDialog.
    for (auto& page : m_dialPages)
        page = std::make_unique<CDialogDial>();
}

CDialogFollowup::~CDialogFollowup() = default;

CWnd* CDialogFollowup::Child(int child)
{
    if (child == 0)
        return &m_dlgIntention;
    return m_dialPages[size_t(child - 1)].get();
}

BOOL CDialogFollowup::OnInitDialog()
{
    CQDPage::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogFollowup::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_FOLLOWUP);

    InitTaskControls();
    for (int c = 0; c < vlqd::kFollowupCategories; ++c) {
        CStaticEx& label = m_stcCategory[size_t(c)];
        label.SubclassDlgItem(IDC_QDP_CATEGORY_FIRST + c, this);
        label.SetBkgndColor(kBandColour);
        label.AddTextMode(DT_CENTER);
        label.MoveWindow(kLabelX[c], 10, kLabelWidth[c], 35);
    }
    m_dlgIntention.Create(IDD_INTENTION_CLIENT, this);
    for (auto& page : m_dialPages)
        page->Create(this);

    // The counts and the binding read this id, so it is set first. Binding comes last because the
    // intention list then fills a control that must already exist.
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitTaskPhoneStatusCount();
    BindChildren(true);
    return TRUE;
}

void CDialogFollowup::BindChildren(bool requireListed)
{
    QDTaskBrief task;
    const bool listed = GetTaskInfoFromId(m_nCurTaskId, &task);
    if (!listed && requireListed) {
        LogPrint(L"func %s deal failed at %d", L"CDialogFollowup::BindChildren", 1);
        return;
    }
    // A task that is not listed counts as 0, with which the intention list masks its phone
    // numbers.
    const int ispublic = listed ? int(task.ispublic) : 0;
    m_dlgIntention.SetTaskId(m_nCurTaskId, ispublic);
    // Child 3, for example, is category 2, whose dial page works on status 1.
    for (int child = 1; child < kChildren; ++child)
        DialPage(child).SetTaskId(m_nCurTaskId, vlqd::FollowupCategoryStatus(child - 1), ispublic);
}

void CDialogFollowup::InitTaskPhoneStatusCount()
{
    m_counts = vlqd::Data().GetTaskPhoneStatusCount(m_nCurTaskId);
    for (int c = 0; c < vlqd::kFollowupCategories; ++c)
        vlqd::SetLabelText(m_stcCategory[size_t(c)], vlqd::FollowupLabel(c, m_counts));
}

void CDialogFollowup::UpdateTabPage()
{
    for (int c = 0; c < vlqd::kFollowupCategories; ++c)
        m_stcCategory[size_t(c)].SetTextColor(RGB(0, 0, 0));
    for (int child = 0; child < kChildren; ++child)
        if (Child(child)->GetSafeHwnd())
            Child(child)->ShowWindow(SW_HIDE);
    // Children 0 and 1 both belong to the first label.
    const int label = m_nCurChild == 0 ? 0 : m_nCurChild - 1;
    m_stcCategory[size_t(label)].SetTextColor(kCurrentLabel);
    CWnd* shown = Child(m_nCurChild);
    if (!shown->GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    client.top += kBandHeight;
    shown->MoveWindow(&client);
    shown->ShowWindow(SW_SHOW);
}

void CDialogFollowup::UpdateFocus()
{
    if (m_nCurChild == 0)
        m_dlgIntention.RefreshList();
    else
        DialPage(m_nCurChild).RefreshClientData();
}

bool CDialogFollowup::FollowCanChangeTab()
{
    // The call check comes first, so a switch refused during a call submits no results.
    if (!RefuseDuringCall(L"正在通话中，请稍后切换", L"FollowCanChangeTab"))
        return false;
    return SaveAllDialResults();
}

void CDialogFollowup::ChangeChild(int child, const wchar_t* caller)
{
    LogPrint(L"enter func %s", Name(caller).c_str());
    // The first label always acts: from dial page 1 it returns to the list, on the list it
    // reloads it.
    if (child != 0 && child == m_nCurChild)
        return;
    if (!FollowCanChangeTab()) {
        LogPrint(L"func %s deal failed at %d", Name(caller).c_str(), 1);
        return;
    }
    m_nCurChild = child;
    UpdateTabPage();
    UpdateFocus();
}

// The first label opens child 0, the list; dial page 1 is reached only by picking a customer
// there. The other labels open category + 1, so category 1 opens child 2.
void CDialogFollowup::OnStnClickedStaticIntention()
{
    ChangeChild(0, L"OnStnClickedStaticIntention");
}

void CDialogFollowup::OnStnClickedStaticUnconv()
{
    ChangeChild(2, L"OnStnClickedStaticUnconv");
}

void CDialogFollowup::OnStnClickedStaticShutdown()
{
    ChangeChild(3, L"OnStnClickedStaticShutdown");
}

void CDialogFollowup::OnStnClickedStaticBusy()
{
    ChangeChild(4, L"OnStnClickedStaticBusy");
}

void CDialogFollowup::OnStnClickedStaticNoanswer()
{
    ChangeChild(5, L"OnStnClickedStaticNoanswer");
}

LRESULT CDialogFollowup::OnSelectIntentionPhoneid(WPARAM, LPARAM lParam)
{
    const int phoneid = int(lParam);
    LogPrint(L"enter func %s phoneid = %d", L"CDialogFollowup::OnSelectIntentionPhoneid", phoneid);
    // No save check: a result pending on another dial page stays pending there.
    m_nCurChild = 1;
    UpdateTabPage();
    QDTaskBrief task;
    if (!GetTaskInfoFromId(m_nCurTaskId, &task)) {
        LogPrint(L"func %s deal failed at %d", L"CDialogFollowup::OnSelectIntentionPhoneid", 1);
        return 0;
    }
    // The task is bound before the number, which is looked up in it. UpdateFocus is not called
    // here, because it would make the page load its next number instead of the chosen one.
    DialPage(1).SetTaskId(m_nCurTaskId, vlqd::FollowupCategoryStatus(0), int(task.ispublic));
    DialPage(1).SetPhoneid(phoneid);
    return 0;
}

LRESULT CDialogFollowup::OnUpdateTaskPhoneStatusCount(WPARAM, LPARAM)
{
    InitTaskPhoneStatusCount();
    return 0;
}

bool CDialogFollowup::SaveAllDialResults()
{
    // Stops at the first page that refuses: if page 3 has no result chosen, pages 1 and 2 have
    // already submitted and pages 4 and 5 are not asked.
    for (int child = 1; child < kChildren; ++child)
        if (!DialPage(child).SaveDialResult())
            return false;
    return true;
}

void CDialogFollowup::RefreshPage()
{
    LogPrint(L"enter func %s", L"CDialogFollowup::RefreshPage");
    InitTaskPhoneStatusCount();
    UpdateFocus();
}

void CDialogFollowup::SetTaskId(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", L"CDialogFollowup::SetTaskId", taskid);
    if (taskid == m_nCurTaskId)
        return;
    m_nCurTaskId = taskid;
    InitTaskList();
    InitTaskPhoneStatusCount();
    BindChildren(true);
}

void CDialogFollowup::UpdateTaskList()
{
    LogPrint(L"enter func %s", L"CDialogFollowup::UpdateTaskList");
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitTaskPhoneStatusCount();
    // False binds the children even to a task that is not listed, so they do not stay on the
    // previous one.
    BindChildren(false);
}

void CDialogFollowup::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // WM_SIZE arrives during creation too, before OnInitDialog has subclassed the labels that
    // UpdateTabPage colours.
    if (m_stcCategory[0].GetSafeHwnd())
        UpdateTabPage();
}

void CDialogFollowup::PaintPage(CDC* dc, const CRect& client)
{
    // The base paints first so that the lines end up on top; they run from y = 20 to 36, near the
    // middle of the labels.
    CQDTaskPage::PaintPage(dc, client);
    for (int x : kSeparatorX)
        dc->FillSolidRect(x, 20, 1, 16, kSeparator);
}

QD_REGISTER_PAGE(QD_TAB_FOLLOWUP, CDialogFollowup)

} // namespace vlqd
