// Inside the window layer: the caret's part in painting, and one blink step on demand (the
// blink timer's body, for tests that drive blinking by hand).
#pragma once

#include <QRect>

#include "mfc/winuser.h"

namespace vl::mfc::core {

// BeginPaint takes the caret off the window's surface; EndPaint puts it back on what was
// painted, as the caret is drawn over the window, never in it.
void CaretOffForPaint(HWND hwnd);
void CaretBackAfterPaint(HWND hwnd);
// Whether the caret is on the owner's surface now (shown and in the lit half of a blink).
bool CaretLit();
// A key, a button or typed text reached the thread's windows: a caret that stopped blinking
// for want of input blinks again.
void CaretInput();
// One blink: the caret turns off if lit, on if not.
void BlinkCaret();
// The caret of `hwnd` in its window coordinates (where an input method puts what is being
// composed); false when the window has none.
bool CaretRect(HWND hwnd, QRect& windowRect);

} // namespace vl::mfc::core
