// The task chooser of the follow-up, rank and statistics pages: a quick-dial combo filled
// with the task names, each keyed by its position in the task list, and the map from that
// key to the task id.
//
// The combo itself answers "which item is shown" by looking up the first item with the shown
// text, so of two tasks with the same name it would always report the first. The chooser
// instead takes the row the user picked in the drop-down and maps it back to that item's
// own key; only a text that no picked row explains falls back to the look-up by text.
#pragma once

#include "QuickDialRecords.h"

#include "ComboBoxExx.h"

#include <map>
#include <vector>

namespace vlqd {

class CQDTaskCombo {
public:
    // Empties the combo and adds the tasks in list order. Returns the task id the page goes
    // on with: `curTaskId` when it is listed (that item then shows), else the first task's,
    // or -1 for an empty list.
    int Fill(CComboBoxExx& combo, const std::vector<QDTaskBrief>& tasks, int curTaskId);

    // The id of the task the combo shows; 0 when its key is not in the map.
    int ChosenTaskId(CComboBoxExx& combo) const;

    // The key of the item behind the shown text, as described above.
    LONG ChosenKey(CComboBoxExx& combo) const;

private:
    struct Item {
        LONG key;
        CString text;
    };
    std::vector<Item> m_items;
    std::map<LONG, int> m_taskOfKey;
};

} // namespace vlqd
