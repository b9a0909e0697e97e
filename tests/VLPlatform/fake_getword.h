// A scripted capture plug-in for the engine's tests: the text and index GetString gives, the
// highlighted text, the calls it received; captures fire from a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct FakeGetWordScript {
    std::mutex lock;
    bool stringResult = true;
    std::wstring text;
    int index = -1;
    bool highlightResult = true;
    bool highlightNull = false;
    std::wstring highlight;
    std::vector<std::string> calls;
    std::atomic<int> liveStrings {0};
};

extern "C" {
FakeGetWordScript* FakeGetWordState();
// Fires the cursor (kind 0) or highlight (kind 2) callback `times` times from a new thread
// and waits for it; the highlight names `window`. Returns how many callbacks ran.
int FakeGetWordFire(int kind, uint32_t window, int times);
// Fires both callbacks continuously from a thread of its own until stopped.
void FakeGetWordStartFiring(uint32_t window);
void FakeGetWordStopFiring();
}
