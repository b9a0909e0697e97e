// The window layer's test kit: run the message loop for a while, feed windows synthetic
// input at client coordinates (through Qt, so the layer's input path runs as for real
// input), and look at what windows show. Works under QT_QPA_PLATFORM=offscreen.
#pragma once

#include <QString>
#include <Qt>

#include "mfc/winuser.h"

#include <functional>

class QWindow;
#include <string>

namespace vl::mfc::test {

// Runs the GUI thread's loop for about `ms` milliseconds.
void PumpMessages(int ms);
// Runs the loop until `done` holds or `timeoutMs` passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Pointer input at a point of the window's client area.
void MouseMove(HWND hwnd, int x, int y);
void MouseDown(HWND hwnd, int x, int y, Qt::MouseButton button = Qt::LeftButton);
void MouseUp(HWND hwnd, int x, int y, Qt::MouseButton button = Qt::LeftButton);
void Click(HWND hwnd, int x, int y, Qt::MouseButton button = Qt::LeftButton);
void DoubleClick(HWND hwnd, int x, int y, Qt::MouseButton button = Qt::LeftButton);
// The pointer leaves the top-level window that holds `hwnd`.
void MouseLeave(HWND hwnd);

// A key pressed and released on the window that has the focus (or `hwnd`); `text` is
// what the key types, if anything.
void KeyPress(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
void KeyDown(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
void KeyUp(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Text committed by an input method (each character arrives as WM_CHAR).
void TypeText(HWND hwnd, const std::wstring& text);

// The Qt window that shows a top-level window (null before it has one).
QWindow* HostWindow(HWND hwnd);

// A pixel of the window's surface at client coordinates (CLR_INVALID outside).
COLORREF SurfacePixel(HWND hwnd, int x, int y);
// Whether the window holds pixels yet (it has been shown or drawn on).
bool HasSurface(HWND hwnd);
// How many pixels of `area` (client coordinates) carry ink: their red, green and blue sum
// below `below`, so a light ground does not count and grey anti-aliased text does.
int InkedPixels(HWND hwnd, const RECT& area, int below);
// The window as it shows, children included, saved as PNG.
bool SaveWindowPng(HWND hwnd, const std::string& path);
// The whole primary screen as the display shows it (a real X server), saved as PNG.
bool SaveScreenPng(const std::string& path);

// Whether a compositing manager runs on the display (layered windows show blended).
bool CompositorRunning();

// How many temporary wrappers (FromHandle's CWnd, CDC and GDI objects) are kept now, on
// the GUI thread's own stack and the logical UI threads' together.
size_t TemporaryWrappers();

} // namespace vl::mfc::test
