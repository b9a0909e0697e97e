// The rules the follow-up, intention, rank and statistics pages apply to the task data before
// they show it: the number mask of the intention list, the name and remark filters, the
// cells of a rank row and of a statistics row, and the follow-up category labels. Kept apart
// from the windows so that a list of thousands of rows is filtered without touching one.
#pragma once

#include "QuickDialRecords.h"

#include <array>
#include <string>
#include <vector>

namespace vlqd {

// The search key as the pages use it: blanks cut at both ends.
std::wstring TrimSearchKey(const std::wstring& key);

// A number of the intention list on a task that hides numbers: all but the last eight
// characters, then "****", then the last four ("****" alone for an empty number).
std::wstring MaskListedNumber(const std::wstring& number);

// The interested customers whose name, or else remark, holds the key (case-sensitive), in
// their order; every customer for a key of blanks.
std::vector<const QDPhoneBrief*> FilterIntention(const std::vector<QDPhoneBrief>& all, const std::wstring& key);

// The rank rows whose name holds the key (case-sensitive), in the service's order; every row
// for a key of blanks.
std::vector<QDRankRecord> FilterRank(const std::vector<QDRankRecord>& all, const std::wstring& key);

// Rank, name, total calls, connected calls, interested customers and the rate with "%".
std::array<std::wstring, 6> RankCells(const QDRankRecord& row);

// The text colour of the rank cell of a shown row: red, orange and violet for the first
// three rows, CLR_INVALID (no own colour) below.
COLORREF RankRowColour(int row);

// Task name; interested, not interested, not convenient and their sum; switched off, busy,
// not answered, empty number and their sum. Statuses -1 and 0 are in neither sum.
std::array<std::wstring, 10> StatisticsCells(const QDStatusCountData& counts);

// The follow-up page's five categories, in label order (260-264): the number status each
// stands for and its label with the count, "意向客户（3）".
constexpr int kFollowupCategories = 5;
int FollowupCategoryStatus(int category);
std::wstring FollowupLabel(int category, const QDStatusCountData& counts);

} // namespace vlqd
