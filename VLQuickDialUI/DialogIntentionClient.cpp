/*
 * Shows one task's interested customers in a virtual list and reports a double-clicked one to the
 * parent. InitListData fetches the records into m_all, UpdateListData stores the indices of those
 * matching the search key in m_shown, and OnGetDispInfo serves the cell text from both when the
 * control asks for it. A fetch must be followed by UpdateListData, because the indices belong to
 * the old records; a new search key needs only UpdateListData.
 */
#include "DialogIntentionClient.h"

#include "QDPageMsg.h"
#include "QDPageRules.h"
#include "QDTaskPage.h"
#include "QDPagesResource.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

#include "mfc/memdc.h"

namespace vlqd {

BEGIN_MESSAGE_MAP(CDialogIntentionClient, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_QD_UPDATE_PHONE_INFO + 1, OnUpdatePhoneIntentionList)
    ON_MESSAGE(WM_QD_SEARCH_KEY_CHANGED, OnSearchKeyChanged)
    ON_NOTIFY(NM_DBLCLK, IDC_QDP_INTENTION_LIST, OnNMDblclkListIntentionClient)
    ON_NOTIFY(LVN_GETDISPINFO, IDC_QDP_INTENTION_LIST, OnGetDispInfo)
END_MESSAGE_MAP()

CDialogIntentionClient::CDialogIntentionClient(CWnd* parent) : CDialog(IDD_INTENTION_CLIENT, parent) {}

CDialogIntentionClient::~CDialogIntentionClient() = default;

BOOL CDialogIntentionClient::OnInitDialog()
{
    CDialog::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogIntentionClient::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_INTENTION_CLIENT);

    // The list below is set up even when the search box cannot be created.
    if (m_search.Create(this, CRect(0, 0, 200, 25), IDC_SEARCH_BOX)) {
        m_search.SetPromptText(L"搜索姓名或备注");
        m_search.SetNotifyWnd(m_hWnd);
        m_search.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_search.ShowWindow(SW_SHOW);
    }

    m_list.SubclassDlgItem(IDC_QDP_INTENTION_LIST, this);
    CQDTaskPage::StyleReportList(m_list);
    m_list.InsertColumn(0, L"姓名", LVCFMT_CENTER, 100);
    m_list.InsertColumn(1, L"电话", LVCFMT_CENTER, 200);
    m_list.InsertColumn(2, L"备注", LVCFMT_LEFT, 474);
    m_list.SetColomnAlignMode(0, 1);
    m_list.SetColomnAlignMode(1, 1);
    m_list.SetColomnAlignMode(2, 0);
    m_list.MoveWindow(10, 50, 778, 460);
    return TRUE;
}

void CDialogIntentionClient::SetTaskId(int taskid, int showFull)
{
    LogPrint(L"enter func %s taskid = %d", L"CDialogIntentionClient::SetTaskId", taskid);
    // The same task is not fetched again here; RefreshList does that.
    if (taskid == m_nTaskId) {
        LogPrint(L"func %s deal failed at %d", L"CDialogIntentionClient::SetTaskId", 1);
        return;
    }
    m_nTaskId = taskid;
    m_nShowFull = showFull;
    InitListData();
    UpdateListData();
}

void CDialogIntentionClient::RefreshList()
{
    LogPrint(L"enter func %s", L"CDialogIntentionClient::RefreshList");
    InitListData();
    UpdateListData();
}

void CDialogIntentionClient::InitListData()
{
    // The shown rows point into the old list until the refill that follows.
    m_shown.clear();
    // The count drops to 0 before m_all is replaced, so the control has no rows to ask for in
    // between.
    if (m_list.GetSafeHwnd())
        m_list.SetItemCountEx(0, 0);
    m_all = vlqd::Data().GetIntentionPhoneList(m_nTaskId);
}

void CDialogIntentionClient::UpdateListData()
{
    const std::vector<const QDPhoneBrief*> shown = vlqd::FilterIntention(m_all, m_strSearchKey);
    m_shown.clear();
    m_shown.reserve(shown.size());
    // The filter returns pointers into m_all, and the subtraction turns them into indices: a match
    // on the third record is stored as 2.
    for (const QDPhoneBrief* p : shown)
        m_shown.push_back(size_t(p - m_all.data()));
    // The old rows' selection and focus go (the list keeps them by row, and row n now shows
    // another customer); then the new count, and the rows in view repaint. Only the marked
    // rows are touched: clearing every row would cost as much as the old refill.
    for (int mark : {LVNI_SELECTED, LVNI_FOCUSED}) {
        // Two passes, because the focus can sit on another row than the selection; -1 makes the
        // search start at row 0.
        const int row = m_list.GetNextItem(-1, mark);
        if (row >= 0)
            m_list.SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    }
    m_list.SetItemCountEx(int(m_shown.size()), 0);
    m_list.Invalidate(FALSE);
}

int CDialogIntentionClient::RowPhoneId(int row) const
{
    // A row outside the shown ones, -1 included, gives 0.
    return row >= 0 && size_t(row) < m_shown.size() ? int(m_all[m_shown[size_t(row)]].phoneid) : 0;
}

void CDialogIntentionClient::OnGetDispInfo(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    auto* di = reinterpret_cast<NMLVDISPINFOW*>(hdr);
    const int row = di->item.iItem;
    if (!(di->item.mask & LVIF_TEXT) || row < 0 || size_t(row) >= m_shown.size())
        return;
    const QDPhoneBrief& p = m_all[m_shown[size_t(row)]];
    switch (di->item.iSubItem) {
    case 0: m_cellText = p.username; break;
    case 1: m_cellText = m_nShowFull ? p.phonenum : vlqd::MaskListedNumber(p.phonenum); break;
    case 2: m_cellText = p.description; break;
    default: m_cellText.clear(); break;
    }
    // The control reads the text after this handler has returned, so the pointer must lead to a
    // member and not to a local string. The next request overwrites it.
    di->item.pszText = m_cellText.data();
}

LRESULT CDialogIntentionClient::OnUpdatePhoneIntentionList(WPARAM, LPARAM)
{
    InitListData();
    UpdateListData();
    return 0;
}

LRESULT CDialogIntentionClient::OnSearchKeyChanged(WPARAM, LPARAM)
{
    m_strSearchKey = m_search.GetSearchKey();
    UpdateListData();
    return 0;
}

void CDialogIntentionClient::OnNMDblclkListIntentionClient(NMHDR* hdr, LRESULT* result)
{
    *result = 0;
    LogPrint(L"enter func %s", L"CDialogIntentionClient::OnNMDblclkListIntentionClient");
    // iItem is -1 when the double-click hit no row; the range check below then drops it.
    const int row = reinterpret_cast<const NMITEMACTIVATE*>(hdr)->iItem;
    const int phoneid = RowPhoneId(row);
    if (row < 0 || size_t(row) >= m_shown.size()) {
        LogPrint(L"func %s deal failed at %d", L"CDialogIntentionClient::OnNMDblclkListIntentionClient", 1);
        return;
    }
    // Posted rather than sent: the parent hides this dialog in its handler, which thus runs after
    // the list's notification has finished.
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_QD_SELECT_INTENTION_PHONEID, 0, LPARAM(phoneid));
}

BOOL CDialogIntentionClient::OnEraseBkgnd(CDC*)
{
    // TRUE tells Windows that the background is done, which avoids a flicker before OnPaint fills
    // the whole area.
    return TRUE;
}

void CDialogIntentionClient::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    // Declared after paint, so it is destroyed first, while the paint DC it was built on still
    // exists.
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, RGB(255, 255, 255));
}

} // namespace vlqd
