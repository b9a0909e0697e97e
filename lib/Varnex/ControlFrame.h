// What the skinned fields share around their client area: the two-tone frame they draw
// over the default non-client painting, and the one mouse-leave request that marks them
// hovered.
#pragma once

#include "mfc/afx.h"
#include "ControlFrame.h"

// The fixed colours of the two-tone frame: the ring while hovered or focused, the line of
// the outer ring at rest, and the corner pixels and inner lines at rest.
constexpr COLORREF kFrameLight = RGB(133, 228, 255);
constexpr COLORREF kFrameLine = RGB(84, 165, 213);
constexpr COLORREF kFrameDot = RGB(207, 222, 234);

// A window frames itself only over a border: WS_BORDER, a client edge or a static edge.
VL_EXPORT bool HasFrameBorder(HWND hwnd);

// Over the whole window rectangle, through the window's DC, when it has a frame border:
// a 1-pixel ring of `outer` and another of `inner` just inside it.
VL_EXPORT void DrawFrameRings(HWND hwnd, COLORREF outer, COLORREF inner);
// The resting look: a 1-pixel ring of `outer`, its four corner pixels in `dot`, and lines of
// `lines` one pixel in along the top and the left edges.
VL_EXPORT void DrawFrameCorners(HWND hwnd, COLORREF outer, COLORREF dot, COLORREF lines);
// The list frame: a 1-pixel ring of `colour`, then one ring of the window colour inside it
// for each edge style (client edge, static edge) the window has.
VL_EXPORT void DrawEdgeFrame(HWND hwnd, COLORREF colour);
// The fixed-colour frame: light and line rings while `active` (hovered or focused), else
// the line ring with `dot` corners and light inner lines.
VL_EXPORT void DrawFixedTwoToneFrame(HWND hwnd, bool active, COLORREF dot);

// Asks one WM_MOUSELEAVE for `hwnd`, filling `record` (the request is taken by value, so
// the caller keeps or drops the record as it needs). `extraFlags` adds TME_HOVER (after
// `hoverTime`) or TME_NONCLIENT (the leave then comes as WM_NCMOUSELEAVE). Returns what
// the request returned.
VL_EXPORT BOOL TrackMouseLeave(HWND hwnd, TRACKMOUSEEVENT& record, DWORD extraFlags = 0,
                               DWORD hoverTime = 0);
// The same in a new record, the caller's until the leave comes or the window goes.
VL_EXPORT TRACKMOUSEEVENT* TrackMouseLeave(HWND hwnd, DWORD extraFlags = 0, DWORD hoverTime = 0);

// Hover of a framed field, kept in the field's own members: the first mouse move marks it
// hovered, asks the leave notice and repaints the frame; the leave (or a second call)
// clears the mark, frees the request and repaints. Nothing happens when already so.
VL_EXPORT void BeginFrameHover(HWND hwnd, bool& hover, TRACKMOUSEEVENT*& track);
VL_EXPORT void EndFrameHover(HWND hwnd, bool& hover, TRACKMOUSEEVENT*& track);
