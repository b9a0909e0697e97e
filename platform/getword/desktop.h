// What the word-capture program asks of the X desktop besides the plug-in: where the pointer
// is and which process shows a window. Each answers "unknown" (false or 0) without a display.
#pragma once

#include <cstdint>

namespace vl::getword {

bool PointerPosition(int* x, int* y);
// The process of the top-level window at that screen point (its _NET_WM_PID); 0 when unknown.
uint32_t ProcessAtPoint(int x, int y);
// The process of the X client that created the window (the XRes client id); 0 when unknown.
uint32_t ProcessOfWindow(uint32_t window);

} // namespace vl::getword
