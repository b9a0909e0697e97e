// What the follow-up, intention, rank and statistics pages make of the task data before they
// show it: the intention list's number mask and filter, the rank filter and cells, the
// statistics row and the follow-up labels.
#include "QDPageRules.h"

#include "mfc/afx.h"

#include <gtest/gtest.h>

namespace {

using namespace vlqd;

// Sets only the fields the filter cases look at; the phone number and the rest keep the defaults
// of QDPhoneBrief.
QDPhoneBrief Customer(UINT id, const std::wstring& name, const std::wstring& remark)
{
    QDPhoneBrief p;
    p.phoneid = id;
    p.username = name;
    p.description = remark;
    return p;
}

QDRankRecord Ranked(UINT rank, const std::wstring& name, const std::wstring& rate = L"10")
{
    QDRankRecord r;
    r.rank = rank;
    r.username = name;
    r.purposerate = rate;
    return r;
}

// Reduces a filter result to its ids in the order returned, so that a comparison checks the order
// as well as which customers are shown.
std::vector<UINT> Ids(const std::vector<const QDPhoneBrief*>& shown)
{
    std::vector<UINT> ids;
    for (const QDPhoneBrief* p : shown)
        ids.push_back(p->phoneid);
    return ids;
}

} // namespace

TEST(QDPageRules, MaskedNumbers)
{
    // The expected values follow one pattern: length minus eight digits in front, never fewer than
    // none, then four stars, then the last four digits. 12 digits keep 12 - 8 = 4 in front. The
    // stars are four whatever they hide: in 12345 they stand for the single digit 1.
    const struct {
        const wchar_t* number;
        const wchar_t* shown;
    } cases[] = {
        {L"13812345678", L"138****5678"}, // 11 digits: three in front, four behind
        {L"021123456789", L"0211****6789"},
        {L"123456789", L"1****6789"},    // nine: one in front
        {L"12345678", L"****5678"},      // eight or fewer: nothing in front
        {L"12345", L"****2345"},
        {L"1234", L"****1234"},
        {L"12", L"****12"},              // shorter than four: all of it behind the mask
        {L"", L"****"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskListedNumber(c.number), c.shown) << "number \"" << CString(c.number).GetString() << '"';
}

TEST(QDPageRules, IntentionFilter)
{
    // Customers 1 and 3 differ in the case of "Pro" and "pro" in their remarks, which is what the
    // two case-sensitivity rows rely on. Customer 4 has an empty remark, so an empty field has to
    // pass through the search too.
    const std::vector<QDPhoneBrief> all = {
        Customer(1, L"张三", L"想买 Pro 版"),
        Customer(2, L"李四", L"下周再联系"),
        Customer(3, L"Zhang", L"pro 用户"),
        Customer(4, L"王五", L""),
    };
    const struct {
        const char* rule;
        const wchar_t* key;
        std::vector<UINT> ids;
    } cases[] = {
        {"an empty key shows all", L"", {1, 2, 3, 4}},
        {"a key of blanks shows all", L"   \t ", {1, 2, 3, 4}},
        {"a name match", L"李", {2}},
        {"a remark match without a name match counts", L"再联系", {2}},
        {"matching is case-sensitive", L"Pro", {1}},
        {"lower case finds only its own", L"pro", {3}},
        {"blanks around the key are cut", L"  张三 ", {1}},
        {"no match shows nothing", L"赵六", {}},
        {"a name match and a remark match, in list order", L"o", {1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ids(FilterIntention(all, c.key)), c.ids) << c.rule;
}

TEST(QDPageRules, RankFilterKeepsTheServicesOrderAndMatchesNamesOnly)
{
    const std::vector<QDRankRecord> all = {Ranked(1, L"王芳"), Ranked(2, L"李明"), Ranked(3, L"王强"),
        Ranked(4, L"Wang")};
    // Compares by name in list order, so a filter that sorted its rows would fail here.
    auto names = [](const std::vector<QDRankRecord>& rows) {
        std::vector<std::wstring> n;
        for (const auto& r : rows)
            n.push_back(r.username);
        return n;
    };
    EXPECT_EQ(names(FilterRank(all, L"  ")), names(all));
    EXPECT_EQ(names(FilterRank(all, L"王")), (std::vector<std::wstring> {L"王芳", L"王强"}));
    // The only candidate is "Wang", so an empty result shows that case counts in names as well.
    EXPECT_EQ(names(FilterRank(all, L"wang")), std::vector<std::wstring> {});
    EXPECT_EQ(names(FilterRank(all, L" Wang ")), std::vector<std::wstring> {L"Wang"});
}

TEST(QDPageRules, RankCellsAndRowColours)
{
    // The three totals differ from each other, so two swapped columns would show up in the
    // comparison.
    QDRankRecord r = Ranked(3, L"王芳", L"12.5");
    r.totaldialednum = 80;
    r.totalconnectnum = 60;
    r.totalpurposenum = 12;
    const std::array<std::wstring, 6> cells = {L"3", L"王芳", L"80", L"60", L"12", L"12.5%"};
    EXPECT_EQ(RankCells(r), cells);
    // Without a rate the percent sign still stands alone in the last cell.
    EXPECT_EQ(RankCells(Ranked(1, L"李明", L""))[5], L"%");

    // The argument is the row's index from 0, not the rank: the first three rows have colours, and
    // from index 3 the answer is CLR_INVALID.
    EXPECT_EQ(RankRowColour(0), RGB(255, 0, 0));
    EXPECT_EQ(RankRowColour(1), RGB(255, 154, 0));
    EXPECT_EQ(RankRowColour(2), RGB(204, 0, 255));
    EXPECT_EQ(RankRowColour(3), CLR_INVALID);
}

TEST(QDPageRules, StatisticsRowSumsConnectedAndMissedApart)
{
    QDStatusCountData counts;
    counts.taskname = L"九月回访";
    const int status[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7};
    const UINT value[] = {50, 40, 4, 0, 5, 1, 3, 1, 2};
    // Status s is stored at index s + 1, because the statuses begin at -1.
    for (size_t i = 0; i < 9; ++i)
        counts.count[status[i] + 1] = value[i];
    // The totals are the fifth and the last cell: 3 + 1 + 2 = 6 for statuses 5, 6 and 7, and 4 + 0
    // + 5 + 1 = 10 for statuses 1 to 4.
    const std::array<std::wstring, 10> row = {L"九月回访", L"3", L"1", L"2", L"6", L"4", L"0", L"5", L"1", L"10"};
    EXPECT_EQ(StatisticsCells(counts), row) << "statuses -1 and 0 are in neither total";

    const std::array<std::wstring, 10> empty = {L"", L"0", L"0", L"0", L"0", L"0", L"0", L"0", L"0", L"0"};
    EXPECT_EQ(StatisticsCells(QDStatusCountData {}), empty) << "counts not yet arrived";
}

TEST(QDPageRules, FollowupLabels)
{
    QDStatusCountData zero;
    const wchar_t* const atZero[] = {L"意向客户（0）", L"暂不方便（0）", L"关机（0）", L"占线（0）", L"未接电话（0）"};
    for (int c = 0; c < kFollowupCategories; ++c)
        EXPECT_EQ(FollowupLabel(c, zero), atZero[c]);

    QDStatusCountData counts;
    const int status[] = {5, 7, 1, 2, 3};
    for (int c = 0; c < kFollowupCategories; ++c) {
        EXPECT_EQ(FollowupCategoryStatus(c), status[c]);
        // Each category gets its own number, 10 to 14, so a label that read a neighbour's status
        // would show the wrong count.
        counts.count[status[c] + 1] = UINT(10 + c);
    }
    counts.count[6 + 1] = 99; // not interested: no category
    EXPECT_EQ(FollowupLabel(0, counts), L"意向客户（10）");
    EXPECT_EQ(FollowupLabel(4, counts), L"未接电话（14）");
    // Index 5 is one past the last category and gives an empty label.
    EXPECT_EQ(FollowupLabel(5, counts), L"");
}
