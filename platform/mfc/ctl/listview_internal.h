// Inside the window layer: what the list view and its header tell each other directly,
// whatever a program's subclass does with the notifications in between.
#pragma once

#include "mfc/listview.h"

#include <vector>

namespace vl::mfc::ctl {

// The header's item widths by index and its display order (indexes left to right); false
// when `header` is not a header.
bool HeaderColumns(HWND header, std::vector<int>& widths, std::vector<int>& order);
// A header tells the list view it belongs to that its columns changed (width or order).
void ListViewHeaderChanged(HWND list);

} // namespace vl::mfc::ctl
