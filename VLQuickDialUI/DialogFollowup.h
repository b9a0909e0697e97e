// The follow-up tab ("待跟进"): the numbers of a task that need another call, in five
// categories — interested, not convenient now, switched off, busy, not answered. Each
// category is a clickable label with its count; under the labels one child shows at a time:
// the list of interested customers or one of five dial pages, each bound to the task and to
// its category's status.
#pragma once

#include "DialogDial.h"
#include "DialogIntentionClient.h"
#include "QDTaskPage.h"

#include <array>
#include <memory>

namespace vlqd {

class CDialogFollowup : public CQDTaskPage {
public:
    // Children: 0 the intention list, 1-5 the dial pages of statuses 5, 7, 1, 2, 3.
    static constexpr int kChildren = 6;
    static constexpr COLORREF kCurrentLabel = RGB(55, 166, 243);

    explicit CDialogFollowup(CWnd* parent = nullptr);
    ~CDialogFollowup() override;

    void SetTaskId(int taskid) override;
    void UpdateTaskList() override;
    bool SavePendingResults() override { return SaveAllDialResults(); }
    bool SaveAllDialResults();
    void RefreshPage() override;

    int CurrentChild() const { return m_nCurChild; }
    CDialogIntentionClient& IntentionClient() { return m_dlgIntention; }
    // Dial page 1-5.
    CDialogDial& DialPage(int child) { return *m_dialPages[size_t(child - 1)]; }
    CStaticEx& CategoryLabel(int category) { return m_stcCategory[size_t(category)]; }
    const QDStatusCountData& Counts() const { return m_counts; }

protected:
    BOOL OnInitDialog() override;
    bool CanOpenTaskList() override { return SaveAllDialResults(); }
    void PaintPage(CDC* dc, const CRect& client) override;
    void OnSize(UINT type, int cx, int cy);
    void OnStnClickedStaticIntention();
    void OnStnClickedStaticUnconv();
    void OnStnClickedStaticShutdown();
    void OnStnClickedStaticBusy();
    void OnStnClickedStaticNoanswer();
    LRESULT OnSelectIntentionPhoneid(WPARAM, LPARAM);
    LRESULT OnUpdateTaskPhoneStatusCount(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void InitTaskPhoneStatusCount();
    void BindChildren(bool requireListed);
    void UpdateTabPage();
    void UpdateFocus();
    // The label click: `child` becomes current unless a call or an unsaved result stops it.
    void ChangeChild(int child, const wchar_t* caller);
    bool FollowCanChangeTab();
    CWnd* Child(int child);

    int m_nCurChild = 0;
    QDStatusCountData m_counts;
    std::array<CStaticEx, 5> m_stcCategory;
    CDialogIntentionClient m_dlgIntention;
    std::array<std::unique_ptr<CDialogDial>, 5> m_dialPages;
};

} // namespace vlqd
