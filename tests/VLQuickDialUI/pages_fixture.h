// What the tests of the follow-up, intention, rank and statistics pages and of the template
// windows add to the window tests' fixture: counts, ranks and interested customers in the
// task data's cache, a shown parent window that records what the pages post to it, the
// message boxes as (text, type) pairs, and list and chooser helpers.
#pragma once

#include "ui_fakes.h"

#include "ComboBoxExx.h"

#include <map>

namespace qdtest {

struct CustomerRow {
    ULONG id;
    std::wstring name;
    std::wstring number;
    std::wstring remark;
};

// A message box as the page asked for it.
struct Tip {
    std::wstring text;
    UINT type;
    bool operator==(const Tip&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Tip& t)
{
    return os << "{" << CStringA(CString(t.text.c_str())).GetString() << ", " << t.type << "}";
}

using Table = std::vector<std::vector<std::wstring>>;

class PagesFixture : public QuickDialUiTest {
protected:
    void SetUp() override
    {
        QuickDialUiTest::SetUp();
        ::SetWindowPos(Parent(), nullptr, 0, 0, 800, 650, SWP_NOMOVE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }

    // The service's counts (status -> number) from now on, for every task; merged for these.
    void Counts(std::map<int, ULONG> counts, std::vector<int> taskids)
    {
        web->statusCount = [counts](ST_QDPhoneStatusCountArray* a) {
            std::vector<ST_QDPhoneStatusCount> rows;
            for (auto [status, num] : counts)
                rows.push_back({status, num});
            a->result = 1;
            a->nsize = ULONG(rows.size());
            a->dataarray = TaskArray(rows);
        };
        for (int id : taskids)
            data->ThreadGetPhoneStatusCount({data.get(), id, 0, -2, 1});
    }

    // The service's ranking for every target from now on (names and rates; rank = position
    // + 1), merged for task `taskid` and target 1.
    void Ranks(int taskid, std::vector<std::pair<std::wstring, std::wstring>> rows)
    {
        web->rank = [rows](EN_QDRankTarget, ST_QDRankArray* a) {
            std::vector<ST_QDRank> ranks;
            for (size_t i = 0; i < rows.size(); ++i)
                ranks.push_back({ULONG(i + 1), ULONG(100 + i), Dup(rows[i].first), 80, 60, 12, Dup(rows[i].second)});
            a->result = 1;
            a->nsize = ULONG(ranks.size());
            a->dataarray = TaskArray(ranks);
        };
        data->ThreadGetDialedInfoRank({data.get(), taskid, 0, -2, 1});
    }

    // The service's interested customers from now on, merged for task `taskid`.
    void Customers(int taskid, std::vector<CustomerRow> rows)
    {
        web->phoneList = [rows](INT, INT, EN_QDPhoneStatus status, ST_QDPhoneInfoArray* a) {
            if (status != EN_QD_PHONE_STATUS_HAVE_INTENTION)
                return;
            std::vector<ST_QDPhoneInfo> phones;
            for (const CustomerRow& c : rows)
                phones.push_back({c.id, 7, Dup(c.name), Dup(c.number), Dup(c.remark), Dup(L"广东"), Dup(L"深圳"), 2, 1, 1});
            a->result = 1;
            a->nsize = ULONG(phones.size());
            a->dataarray = TaskArray(phones);
        };
        data->ThreadGetPhoneList({data.get(), taskid, 0, EN_QD_PHONE_STATUS_HAVE_INTENTION, 1});
    }

    std::vector<Tip> Tips() const
    {
        std::vector<Tip> out;
        for (const SystemTipRequest& b : boxes) {
            EXPECT_EQ(b.width, 340);
            EXPECT_EQ(b.height, 151);
            out.push_back({b.text, b.type});
        }
        return out;
    }

    // The recording parent of the pages and what it received (WM_QD_* messages only).
    HWND Parent() { return spies.Window(0); }
    std::vector<LPARAM> Posted(UINT msg)
    {
        std::vector<LPARAM> out;
        for (const Received& r : spies.For(0))
            if (r.msg == msg)
                out.push_back(r.lParam);
        return out;
    }

    static Table Rows(CListCtrl& list)
    {
        Table rows;
        const int columns = list.GetHeaderCtrl()->GetItemCount();
        for (int r = 0; r < list.GetItemCount(); ++r) {
            std::vector<std::wstring> cells;
            for (int c = 0; c < columns; ++c)
                cells.emplace_back(list.GetItemText(r, c).GetString());
            rows.push_back(cells);
        }
        return rows;
    }

    // Opens a task chooser's drop-down and clicks its row `row`.
    static void PickTask(CComboBoxExx& combo, int row)
    {
        combo.PopDropDowList();
        vl::mfc::test::PumpMessages(20);
        const HWND list = ::GetDlgItem(combo.m_dropWnd.GetSafeHwnd(), CComboBoxDropWnd::kListBoxId);
        ASSERT_NE(list, nullptr);
        RECT r {};
        ::SendMessageW(list, LB_GETITEMRECT, WPARAM(row), LPARAM(&r));
        vl::mfc::test::Click(list, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        vl::mfc::test::PumpMessages(20);
    }

    Spies spies {clock.get()};
};

// A page created as a child of the recording parent, placed as the main frame places it.
template <class Page>
struct Shown {
    Page page;
    Shown(HWND parent, UINT dialogId)
    {
        EXPECT_TRUE(page.Create(dialogId, CWnd::FromHandle(parent)));
        page.MoveWindow(0, 48, 800, 602 - 48);
        page.ShowWindow(SW_SHOW);
        vl::mfc::test::PumpMessages(20);
    }
    ~Shown()
    {
        if (page.GetSafeHwnd())
            page.DestroyWindow();
    }
};

} // namespace qdtest
