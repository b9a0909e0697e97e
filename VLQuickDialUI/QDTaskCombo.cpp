#include "QDTaskCombo.h"

namespace vlqd {

int CQDTaskCombo::Fill(CComboBoxExx& combo, const std::vector<QDTaskBrief>& tasks, int curTaskId)
{
    combo.ResetData();
    m_items.clear();
    m_taskOfKey.clear();
    int remembered = 0;
    bool found = false;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const LONG key = LONG(i);
        const CString name(tasks[i].taskname.c_str());
        combo.AddItemIntoList(key, name, 0);
        m_items.push_back({key, name});
        m_taskOfKey[key] = int(tasks[i].taskid);
        if (!found && int(tasks[i].taskid) == curTaskId) {
            remembered = int(i);
            found = true;
        }
    }
    if (tasks.empty())
        return -1;
    // The combo was just emptied, so showing the item sends no change notice.
    combo.SetCurrentSelItem(remembered);
    return m_taskOfKey[LONG(remembered)];
}

LONG CQDTaskCombo::ChosenKey(CComboBoxExx& combo) const
{
    CString shown;
    if (combo.GetSafeHwnd())
        combo.GetWindowText(shown);
    if (shown.IsEmpty())
        return 0;
    // The drop-down lists only items with a name, in item order: its row n is the n-th of
    // them. A row whose item no longer shows (the list was refilled since) is not trusted.
    const int row = combo.GetChosenRow();
    int n = 0;
    for (const Item& item : m_items) {
        if (item.key < 0 || item.text.IsEmpty())
            continue;
        if (n++ == row) {
            if (item.text == shown)
                return item.key;
            break;
        }
    }
    return combo.GetCurrentSelItemData();
}

int CQDTaskCombo::ChosenTaskId(CComboBoxExx& combo) const
{
    auto it = m_taskOfKey.find(ChosenKey(combo));
    return it == m_taskOfKey.end() ? 0 : it->second;
}

} // namespace vlqd
