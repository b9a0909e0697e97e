/*
 * Turns task data into the texts, filtered rows and colours the pages show, without touching a
 * window. Both filters trim the key first and then search for it as a plain substring.
 */
#include "QDPageRules.h"

#include "mfc/afx.h"

namespace vlqd {

namespace {

bool Holds(const std::wstring& text, const std::wstring& key)
{
    return text.find(key) != std::wstring::npos;
}

// Label texts by category; the parentheses are full-width.
const wchar_t* const kCategoryFormats[kFollowupCategories] = {
    L"意向客户（%u）", L"暂不方便（%u）", L"关机（%u）", L"占线（%u）", L"未接电话（%u）"};
// Paired by index with the formats above: category 0 has status 5, category 1 has status 7.
const int kCategoryStatus[kFollowupCategories] = {5, 7, 1, 2, 3};

} // namespace

std::wstring TrimSearchKey(const std::wstring& key)
{
    CString trimmed(key.c_str());
    trimmed.Trim();
    return std::wstring(trimmed.GetString());
}

// "13800001234" has 11 characters: the first 3 stay and give "138****1234". With 8 or fewer
// nothing precedes the stars, so "123456" gives "****3456"; 4 or fewer follow the stars whole.
std::wstring MaskListedNumber(const std::wstring& number)
{
    const size_t n = number.size();
    std::wstring shown = n > 8 ? number.substr(0, n - 8) : std::wstring();
    shown += L"****";
    shown += n > 4 ? number.substr(n - 4) : number;
    return shown;
}

// The result points into `all`, so it is valid only while that vector lives and is not changed.
std::vector<const QDPhoneBrief*> FilterIntention(const std::vector<QDPhoneBrief>& all, const std::wstring& key)
{
    const std::wstring k = TrimSearchKey(key);
    std::vector<const QDPhoneBrief*> shown;
    shown.reserve(all.size());
    for (const QDPhoneBrief& p : all)
        if (k.empty() || Holds(p.username, k) || Holds(p.description, k))
            shown.push_back(&p);
    return shown;
}

std::vector<QDRankRecord> FilterRank(const std::vector<QDRankRecord>& all, const std::wstring& key)
{
    const std::wstring k = TrimSearchKey(key);
    if (k.empty())
        return all;
    std::vector<QDRankRecord> shown;
    for (const QDRankRecord& r : all)
        if (Holds(r.username, k))
            shown.push_back(r);
    return shown;
}

std::array<std::wstring, 6> RankCells(const QDRankRecord& row)
{
    return {std::to_wstring(row.rank), row.username, std::to_wstring(row.totaldialednum),
        std::to_wstring(row.totalconnectnum), std::to_wstring(row.totalpurposenum), row.purposerate + L"%"};
}

// Goes by the position shown, not the rank: in a filtered list the first row is red even if its
// rank is 12.
COLORREF RankRowColour(int row)
{
    switch (row) {
    case 0: return RGB(255, 0, 0);
    case 1: return RGB(255, 154, 0);
    case 2: return RGB(204, 0, 255);
    default: return CLR_INVALID;
    }
}

std::array<std::wstring, 10> StatisticsCells(const QDStatusCountData& counts)
{
    // Statuses start at -1, so each count sits one place further on: status 5 is in count[6].
    auto of = [&counts](int status) { return counts.count[status + 1]; };
    const UINT connected = of(5) + of(6) + of(7);
    const UINT missed = of(1) + of(2) + of(3) + of(4);
    auto s = [](UINT v) { return std::to_wstring(v); };
    return {counts.taskname, s(of(5)), s(of(6)), s(of(7)), s(connected), s(of(1)), s(of(2)), s(of(3)), s(of(4)),
        s(missed)};
}

int FollowupCategoryStatus(int category)
{
    return category >= 0 && category < kFollowupCategories ? kCategoryStatus[category] : -1;
}

std::wstring FollowupLabel(int category, const QDStatusCountData& counts)
{
    const int status = FollowupCategoryStatus(category);
    // Stops an unknown category before it is used as an index into the formats.
    if (status < 0)
        return {};
    CString text;
    text.Format(kCategoryFormats[category], counts.count[status + 1]);
    return std::wstring(text.GetString());
}

} // namespace vlqd
