/*
 * Runs the task chooser that several pages share. A click on the combo passes the call check and
 * the page's own check before the list drops down; a choice is only posted to the parent, and the
 * page changes task later through SwitchTask or ReloadTaskList. Both end in InitTaskList, which
 * renews the task list, the combo and the current id together. InitTaskControls has to run first,
 * because the refill works on the subclassed combo.
 */
#include "QDTaskPage.h"

#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace vlqd {

BEGIN_MESSAGE_MAP(CQDTaskPage, CQDPage)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_COMBO_TASK, OnComboShowList)
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
END_MESSAGE_MAP()

CQDTaskPage::CQDTaskPage(UINT dialogId, CWnd* parent, const wchar_t* className)
    : CQDPage(dialogId, parent), m_className(className)
{
}

CQDTaskPage::~CQDTaskPage() = default;

std::wstring CQDTaskPage::Name(const wchar_t* method) const
{
    return std::wstring(m_className) + L"::" + method;
}

void CQDTaskPage::InitTaskControls()
{
    m_stcTask.SubclassDlgItem(IDC_STATIC_TASK_CAPTION, this);
    m_stcTask.SetBkgndColor(kBandColour);
    m_stcTask.SetWindowPos(nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    m_cmbTask.SubclassDlgItem(IDC_COMBO_TASK, this);
    m_cmbTask.SetQuickDialMode(true);
    // The combo reports a changed selection to this window, so the page's window must exist by
    // now.
    m_cmbTask.SetNotifyWnd(m_hWnd);
    m_cmbTask.MoveWindow(45, 14, 100, 25);
}

void CQDTaskPage::InitTaskList()
{
    m_tasks = vlqd::Data().GetTaskList();
    // The wanted id goes in and the id really shown comes back. With tasks 7 and 9 listed, 9 stays
    // 9, an unlisted 5 becomes 7, and an empty list gives -1.
    m_nCurTaskId = m_taskChooser.Fill(m_cmbTask, m_tasks, m_nCurTaskId);
    if (m_tasks.empty())
        LogPrint(L"func %s deal failed at %d", Name(L"InitTaskList").c_str(), 1);
}

// Searches the page's own copy from the last refill, not the live cache. `task` may be null to
// test presence only, and is left untouched on a miss.
bool CQDTaskPage::GetTaskInfoFromId(int taskid, QDTaskBrief* task) const
{
    for (const QDTaskBrief& t : m_tasks) {
        if (int(t.taskid) == taskid) {
            if (task)
                *task = t;
            return true;
        }
    }
    return false;
}

bool CQDTaskPage::RefuseDuringCall(const wchar_t* refusal, const wchar_t* caller)
{
    if (!vlqd::Dialer().IsDialing())
        return true;
    // Qualified because CWnd has a MessageBox member that would hide the namespace's function.
    vlqd::MessageBox(refusal);
    LogPrint(L"func %s deal failed at %d", Name(caller).c_str(), 1);
    return false;
}

void CQDTaskPage::OnComboShowList()
{
    LogPrint(L"enter func %s", Name(L"OnComboShowList").c_str());
    if (!RefuseDuringCall(L"正在通话中，无法切换任务", L"OnComboShowList"))
        return;
    if (!CanOpenTaskList()) {
        LogPrint(L"func %s deal failed at %d", Name(L"OnComboShowList").c_str(), 2);
        return;
    }
    m_cmbTask.PopDropDowList();
}

LRESULT CQDTaskPage::OnComboSelChanged(WPARAM, LPARAM)
{
    const int taskid = m_taskChooser.ChosenTaskId(m_cmbTask);
    LogPrint(L"enter func %s taskid = %d", Name(L"OnComboSelChanged").c_str(), taskid);
    // Posted, so this handler returns before the parent acts and the combo is refilled.
    // m_nCurTaskId is left alone here: if it already held the new id, SwitchTask would take the
    // change for a repeat and skip the refill.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_QD_TASK_ID_CHANGED, 0, LPARAM(taskid));
    return 0;
}

BOOL CQDTaskPage::OnEraseBkgnd(CDC*)
{
    // Claims the erase as done; OnPaint covers the whole client area, so erasing first would only
    // flicker.
    return TRUE;
}

void CQDTaskPage::PaintPage(CDC* dc, const CRect& client)
{
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    dc->FillSolidRect(client.left, client.top, client.Width(), kBandHeight, kBandColour);
}

void CQDTaskPage::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after `paint`, so it is destroyed first, while the DC it was built on still exists.
    CMemDC mem(&paint, client);
    PaintPage(&mem, client);
}

bool CQDTaskPage::SwitchTask(int taskid)
{
    LogPrint(L"enter func %s taskid = %d", Name(L"SetTaskId").c_str(), taskid);
    if (taskid == m_nCurTaskId) {
        LogPrint(L"func %s deal failed at %d", Name(L"SetTaskId").c_str(), 1);
        return false;
    }
    // Set before the refill, which reads it as the wanted task. If `taskid` is not listed the page
    // ends on the first task, so GetCurTaskId can differ from `taskid` although the result is
    // true.
    m_nCurTaskId = taskid;
    InitTaskList();
    return true;
}

void CQDTaskPage::ReloadTaskList()
{
    LogPrint(L"enter func %s", Name(L"UpdateTaskList").c_str());
    // Unlike SwitchTask this refills even when the id is unchanged, since the list itself may be
    // new.
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
}

void CQDTaskPage::StyleReportList(CListCtrlEx& list)
{
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list.SetBorderColorCustom(true);
    list.SetFrameBorderColor(RGB(212, 208, 200));
    list.SetRowHeight(30);
    list.SetHeaderHeight(30);
    list.SetHeadBkgndColor(RGB(240, 240, 240));
    CSkinResourceManager::SkinControl(9, &list);
}

} // namespace vlqd
