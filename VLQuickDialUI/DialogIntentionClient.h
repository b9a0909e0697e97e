// The first child of the follow-up tab: the current task's interested customers (numbers of
// status 5) with name, number and remark, filtered by the search box; a double click hands
// the customer to the follow-up page, which shows it in its dial page of interested
// customers.
//
// A task may have thousands of interested customers and the list follows every keystroke,
// so the list holds only a count (LVS_OWNERDATA) and asks the page for the cells of the rows
// it paints: a keystroke costs the filter and one screen of rows, not a refill.
#pragma once

#include "QuickDialData.h"
#include "SearchEdit.h"

#include "ListCtrlEx.h"
#include "mfc/afx.h"

#include <string>
#include <vector>

namespace vlqd {

class CDialogIntentionClient : public CDialog {
public:
    explicit CDialogIntentionClient(CWnd* parent = nullptr);
    ~CDialogIntentionClient() override;

    void SetTaskId(int taskid, int showFull);
    void RefreshList();

    int GetTaskId() const { return m_nTaskId; }
    CListCtrlEx& ClientList() { return m_list; }
    CSearchEdit& SearchEdit() { return m_search; }
    // The phone id of a shown row; 0 for none.
    int RowPhoneId(int row) const;

    // Filters the loaded numbers with the current key and refills the list (public for the
    // benchmark: the work of one keystroke).
    void UpdateListData();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnUpdatePhoneIntentionList(WPARAM, LPARAM);
    LRESULT OnSearchKeyChanged(WPARAM, LPARAM);
    void OnNMDblclkListIntentionClient(NMHDR* hdr, LRESULT* result);
    void OnGetDispInfo(NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    void InitListData();

    int m_nTaskId = -1;
    int m_nShowFull = 1;
    std::vector<QDPhoneBrief> m_all;
    std::wstring m_strSearchKey;
    // The shown rows: positions in m_all, in its order.
    std::vector<size_t> m_shown;
    // The text of the cell last asked for, which the list reads after the call.
    std::wstring m_cellText;
    CSearchEdit m_search;
    CListCtrlEx m_list;
};

} // namespace vlqd
