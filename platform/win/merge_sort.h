// A stable merge sort for comparisons the caller supplies and does not vouch for: a callback
// of the Windows sort messages may answer inconsistently (a < b < c < a), which std::sort and
// std::stable_sort do not allow. Here every step only picks the next element of one of two
// runs, so any answers give a permutation of the input and nothing is read out of range.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace vl {

// Sorts `items` so that no element follows one it compares before, as far as `less` is
// consistent; `less(a, b)` true means a goes first. Equal elements keep their order.
template <class T, class Less>
void MergeSortBy(std::vector<T>& items, Less less)
{
    const size_t n = items.size();
    if (n < 2)
        return;
    std::vector<T> buffer(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &buffer;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = lo + width < n ? lo + width : n;
            const size_t hi = lo + 2 * width < n ? lo + 2 * width : n;
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                (*to)[k++] = less((*from)[j], (*from)[i]) ? std::move((*from)[j++]) : std::move((*from)[i++]);
            while (i < mid)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < hi)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &items)
        items = std::move(*from);
}

} // namespace vl
