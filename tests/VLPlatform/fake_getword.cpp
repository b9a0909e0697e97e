// The scripted plug-in: every export of the real one; the test scripts it through
// FakeGetWordState. Built without GetPairItem, it is a plug-in that lacks an export.
#include "fake_getword.h"

#include "getword/GetWord.h"

#include <cstdlib>
#include <cwchar>
#include <thread>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_callbackLock;
GetWordCallback g_cursor = nullptr;
GetWordCallback g_highlight = nullptr;
std::thread g_firing;
std::atomic<bool> g_stop {false};

void Record(const std::string& call)
{
    FakeGetWordScript* s = FakeGetWordState();
    std::lock_guard guard(s->lock);
    s->calls.push_back(call);
}

wchar_t* Dup(const std::wstring& text)
{
    auto* out = static_cast<wchar_t*>(std::malloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    ++FakeGetWordState()->liveStrings;
    return out;
}

bool FireOnce(int kind, uint32_t window)
{
    std::lock_guard guard(g_callbackLock);
    GetWordCallback callback = kind == 0 ? g_cursor : g_highlight;
    if (!callback)
        return false;
    callback(0, window);
    return true;
}

GetWordBool Set(GetWordCallback* slot, GetWordCallback callback, const char* name)
{
    Record(name);
    std::lock_guard guard(g_callbackLock);
    *slot = callback;
    return 1;
}

GetWordBool Remove(GetWordCallback* slot, GetWordCallback callback, const char* name)
{
    Record(name);
    std::lock_guard guard(g_callbackLock);
    if (*slot != callback)
        return 0;
    *slot = nullptr;
    return 1;
}

struct StopAtUnload {
    ~StopAtUnload() { FakeGetWordStopFiring(); }
} g_stopAtUnload;

} // namespace

FAKE_EXPORT FakeGetWordScript* FakeGetWordState()
{
    static FakeGetWordScript script;
    return &script;
}

FAKE_EXPORT int FakeGetWordFire(int kind, uint32_t window, int times)
{
    int ran = 0;
    std::thread([&] {
        for (int i = 0; i < times; ++i)
            ran += FireOnce(kind, window) ? 1 : 0;
    }).join();
    return ran;
}

FAKE_EXPORT void FakeGetWordStartFiring(uint32_t window)
{
    FakeGetWordStopFiring();
    g_stop = false;
    g_firing = std::thread([window] {
        while (!g_stop) {
            FireOnce(0, window);
            FireOnce(2, window);
        }
    });
}

FAKE_EXPORT void FakeGetWordStopFiring()
{
    g_stop = true;
    if (g_firing.joinable())
        g_firing.join();
}

FAKE_EXPORT GetWordBool SetNotifyWnd(uint32_t) { return 0; }
FAKE_EXPORT GetWordBool UnSetNotifyWnd(uint32_t) { return 0; }
FAKE_EXPORT GetWordBool SetDelay(int ms)
{
    Record("SetDelay " + std::to_string(ms));
    return 1;
}
FAKE_EXPORT GetWordBool EnableCursorCapture(GetWordBool on)
{
    Record(std::string("EnableCursorCapture ") + (on ? "1" : "0"));
    return 1;
}
FAKE_EXPORT GetWordBool EnableHotkeyCapture(GetWordBool, uint32_t, uint32_t) { return 0; }
FAKE_EXPORT GetWordBool EnableHighlightCapture(GetWordBool on)
{
    Record(std::string("EnableHighlightCapture ") + (on ? "1" : "0"));
    return 1;
}
FAKE_EXPORT GetWordBool GetString(int, int, wchar_t** text, int* index)
{
    FakeGetWordScript* s = FakeGetWordState();
    std::lock_guard guard(s->lock);
    if (!s->stringResult)
        return 0;
    *text = Dup(s->text);
    *index = s->index;
    return 1;
}
FAKE_EXPORT GetWordBool GetString2(int, int, wchar_t**, int*, int*) { return 0; }
FAKE_EXPORT GetWordBool FreeString(wchar_t** text)
{
    if (!text || !*text)
        return 0;
    std::free(*text);
    *text = nullptr;
    --FakeGetWordState()->liveStrings;
    return 1;
}
FAKE_EXPORT GetWordBool GetRectString(uint32_t, int, int, int, int, wchar_t**) { return 0; }
FAKE_EXPORT GetWordBool GetRectStringPairs(uint32_t, int, int, int, int, void**) { return 0; }
FAKE_EXPORT GetWordBool GetPointStringPairs(int, int, void**) { return 0; }
FAKE_EXPORT GetWordBool FreePairs(void**) { return 0; }
#ifndef FAKE_GETWORD_WITHOUT_PAIR_ITEM
FAKE_EXPORT GetWordBool GetPairItem(void*, int, wchar_t**, int*, int*) { return 0; }
#endif
FAKE_EXPORT GetWordBool GetHighlightText(uint32_t, wchar_t** text)
{
    FakeGetWordScript* s = FakeGetWordState();
    std::lock_guard guard(s->lock);
    if (!s->highlightResult)
        return 0;
    *text = s->highlightNull ? nullptr : Dup(s->highlight);
    return 1;
}
FAKE_EXPORT GetWordBool GetHighlightText2(uint32_t, wchar_t**, int*, int*) { return 0; }
FAKE_EXPORT GetWordBool SetCaptureReadyCallback(GetWordCallback c) { return Set(&g_cursor, c, "SetCaptureReadyCallback"); }
FAKE_EXPORT GetWordBool RemoveCaptureReadyCallback(GetWordCallback c)
{
    return Remove(&g_cursor, c, "RemoveCaptureReadyCallback");
}
FAKE_EXPORT GetWordBool SetHighlightReadyCallback(GetWordCallback c)
{
    return Set(&g_highlight, c, "SetHighlightReadyCallback");
}
FAKE_EXPORT GetWordBool RemoveHighlightReadyCallback(GetWordCallback c)
{
    return Remove(&g_highlight, c, "RemoveHighlightReadyCallback");
}
FAKE_EXPORT GetWordBool SetMouseMonitorCallback(GetWordCallback) { return 0; }
FAKE_EXPORT GetWordBool RemoveMouseMonitorCallback(GetWordCallback) { return 0; }
