// The real call windows as a road sees them: found by the window layer's enumeration, read
// through the windows' read-only state message, clicked with the test kit, always on the window
// thread. A watcher notes every change of what they show as a line.
#pragma once

#include "common/line_log.h"
#include "QPUIWindowState.h"

#include "mfc/afx.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vldemo {

struct CallWindowSeen {
    HWND hwnd = nullptr;
    tagSCallWindowState state;
    RECT rect {};
};

// Every call window there is now (empty when the window thread did not answer).
std::vector<CallWindowSeen> SeeCallWindows();
// "incoming", "outgoing", "talking" or "conference".
const char* KindName(int kind);
// "outgoing 13800138002: 接听话机振铃中" (hidden and lingering windows say so).
std::string Describe(const CallWindowSeen& window);
// Clicks the incoming window's answer button; false when there is none.
bool ClickAnswer(HWND window);
// The screen's size as the windows see it.
SIZE ScreenSize();
// Clicks the button with this control id anywhere inside the window; false when there is none
// or it is disabled.
bool ClickChild(HWND window, UINT id);
// What a multi-party window's member card tells its page when its own button is pressed (card
// 0-5, a card notice code such as 3 hang up); false without that card.
bool PressCard(HWND window, int card, UINT code);

// The same, without waiting for what the click does: for a button whose command runs a modal
// box (the box's own loop then runs the road's later calls).
bool ClickChildLater(HWND window, UINT id);
// A shown top-level window that holds a child with this control id (a box the call windows
// opened: the transfer chooser holds its tree); null when there is none.
HWND WindowHolding(UINT childId);
// The child with this control id anywhere inside the window, or null.
HWND ChildOf(HWND window, UINT id);
// Whether the child with this control id inside the window is there and takes clicks.
bool ChildEnabled(HWND window, UINT id);
// Whether the tree has a row with `text`, shown or inside a closed branch.
bool TreeHas(HWND tree, const std::wstring& text);
// Clicks (twice: double-clicks) the middle of the tree row that shows `text`, in any open
// branch; false when no such row is shown.
bool ClickTreeRow(HWND tree, const std::wstring& text, bool twice = false);

using CallWindowsTest = std::function<bool(const std::vector<CallWindowSeen>&)>;

class CallWindowWatch {
public:
    // Every change goes to `observer` too (the demo prints it).
    explicit CallWindowWatch(LineObserver observer = nullptr);
    ~CallWindowWatch();
    CallWindowWatch(const CallWindowWatch&) = delete;
    CallWindowWatch& operator=(const CallWindowWatch&) = delete;

    // One line per change: the description of a window new or changed, "<kind> <number>: closed"
    // when it went.
    LineLog lines;
    // Waits until `test` holds for the windows there are; the windows then.
    bool WaitFor(const CallWindowsTest& test, std::vector<CallWindowSeen>* seen = nullptr, int ms = 20000);

private:
    void Run();

    LineObserver m_observer;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

} // namespace vldemo
