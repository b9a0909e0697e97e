// The capture engine with a scripted plug-in that fires from its own thread and a desktop
// that records what reaches the client window: number extraction, result codes, modes, the
// takeover by a newer object, and objects going while captures fire.
#include "GetWordEngine.h"

#include "fake_getword.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using namespace vlplatform;

constexpr uint32_t kClientWindow = 77;
constexpr DWORD kClientPid = 4242;
constexpr DWORD kOtherPid = 5151;
constexpr uint32_t kOtherWindow = 0x600001;
constexpr uint32_t kClientOwnedWindow = 0x400001;

const std::wstring kCheckText = L"取词字符串没有通过基本校验!";

// ---- extraction -------------------------------------------------------------------------

struct CursorCase {
    const wchar_t* text;
    int index;
    DWORD code;
    std::wstring result;
};

TEST(CaptureExtraction, CursorCapturesTakeTheRunOfNumberCharactersUnderTheCursor)
{
    const CursorCase cases[] = {
        {L"电话:(010)1234-5678", 9, 0, L"(010)1234-5678"},
        {L"电话:(010)1234-5678", 3, 0, L"(010)1234-5678"},
        {L"13800138000", 10, 0, L"13800138000"},
        {L"a1234567", 4, 0, L"1234567"},
        {L"【010】62345678#8", 2, 0, L"【010】62345678#8"},
        {L"分机*8/9\\7[1]", 3, 0, L"*8/9\\7[1]"},
        // '+', spaces and dots end a run.
        {L"+8613800138000", 3, 0, L"8613800138000"},
        {L"138 0013 8000", 5, 0, L"0013"},
        {L"10.0.0.1", 0, eCapture_CursorCheckFailed, kCheckText},
        // A letter under the cursor, a text of 2 characters, a run under 3, an index outside.
        {L"abc1234", 1, eCapture_CursorCheckFailed, kCheckText},
        {L"12", 0, eCapture_CursorCheckFailed, kCheckText},
        {L"ab12cd", 2, eCapture_CursorCheckFailed, kCheckText},
        {L"1234", -1, eCapture_CursorCheckFailed, kCheckText},
        {L"1234", 4, eCapture_CursorCheckFailed, kCheckText},
        {L"", 0, eCapture_CursorCheckFailed, kCheckText},
    };
    for (const CursorCase& c : cases) {
        const CaptureOutcome out = CursorCaptureOutcome(c.text, c.index);
        EXPECT_EQ(out.code, c.code) << c.text << " @" << c.index;
        EXPECT_EQ(out.text, c.result) << c.text << " @" << c.index;
    }
    EXPECT_EQ(CursorCaptureOutcome(nullptr, 0).code, DWORD(eCapture_CursorCheckFailed));
}

TEST(CaptureExtraction, AnyDigitOfANumberBetweenWordsGivesTheWholeNumber)
{
    const std::wstring text = L"两字13800138000字";
    for (int i = 2; i < 13; ++i) {
        const CaptureOutcome out = CursorCaptureOutcome(text.c_str(), i);
        EXPECT_EQ(out.code, DWORD(eCapture_CursorNumber)) << i;
        EXPECT_EQ(out.text, L"13800138000") << i;
    }
}

struct HighlightCase {
    const wchar_t* text;
    DWORD code;
    std::wstring result;
};

TEST(CaptureExtraction, HighlightsAreTrimmedFromTheFirstPlusOrDigitToTheLastDigit)
{
    const HighlightCase cases[] = {
        {L"call +86 138 0013 8000 now", eCapture_HighlightNumber, L"+86 138 0013 8000"},
        {L"电话：010-62345678。", eCapture_HighlightNumber, L"010-62345678"},
        // One digit: nothing to cut, the whole text goes.
        {L"room 5 left", eCapture_HighlightNumber, L"room 5 left"},
        {L"no digits", eCapture_HighlightNumber, L"no digits"},
        {L"ab", eCapture_HighlightCheckFailed, kCheckText},
        {L"x+8y", eCapture_HighlightCheckFailed, kCheckText},
        {L"", eCapture_HighlightNoText, L"高亮取词失败!"},
    };
    for (const HighlightCase& c : cases) {
        const CaptureOutcome out = HighlightCaptureOutcome(c.text);
        EXPECT_EQ(out.code, c.code) << c.text;
        EXPECT_EQ(out.text, c.result) << c.text;
    }
    EXPECT_EQ(HighlightCaptureOutcome(nullptr).code, DWORD(eCapture_HighlightNoText));
}

// ---- the engine -------------------------------------------------------------------------

struct Sent {
    uint32_t window;
    DWORD pid;
    DWORD code;
    std::wstring text;
    bool operator==(const Sent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sent& s)
{
    return os << s.window << "/" << s.pid << " 0x" << std::hex << s.code << std::dec << " " << s.text.size()
              << " chars";
}

class RecordingDesktop : public ICaptureDesktop {
public:
    POINT CursorPos() override { return POINT {300, 200}; }
    DWORD ProcessAtPoint(POINT) override { return pidAtPoint; }
    DWORD ProcessOfWindow(uint32_t window) override { return window == kClientOwnedWindow ? kClientPid : kOtherPid; }
    bool SendResult(uint32_t window, DWORD pid, DWORD code, const std::wstring& text, UINT timeoutMs) override
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(timeoutMs, 5000u);
        sent.push_back({window, pid, code, text});
        return handled;
    }
    void Pause(DWORD) override {}

    std::vector<Sent> Take()
    {
        std::lock_guard guard(lock);
        return std::exchange(sent, {});
    }

    std::atomic<DWORD> pidAtPoint {kOtherPid};
    std::atomic<bool> handled {true};
    std::mutex lock;
    std::vector<Sent> sent;
};

// The fake plug-in stays mapped for the whole run, so its script outlives the engine's loads.
struct FakePlugin {
    FakePlugin()
    {
        handle = ::dlopen(FAKE_GETWORD_FOLDER "libGetWord.so", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        state = reinterpret_cast<FakeGetWordScript* (*)()>(::dlsym(handle, "FakeGetWordState"))();
        fire = reinterpret_cast<int (*)(int, uint32_t, int)>(::dlsym(handle, "FakeGetWordFire"));
        startFiring = reinterpret_cast<void (*)(uint32_t)>(::dlsym(handle, "FakeGetWordStartFiring"));
        stopFiring = reinterpret_cast<void (*)()>(::dlsym(handle, "FakeGetWordStopFiring"));
    }
    void* handle = nullptr;
    FakeGetWordScript* state = nullptr;
    int (*fire)(int, uint32_t, int) = nullptr;
    void (*startFiring)(uint32_t) = nullptr;
    void (*stopFiring)() = nullptr;
};

FakePlugin& Fake()
{
    static FakePlugin* fake = new FakePlugin;
    return *fake;
}

class CaptureEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Fake().handle, nullptr) << ::dlerror();
        CCaptureEngine::SetDesktop(&desktop);
        CCaptureEngine::SetPluginFolder(FAKE_GETWORD_FOLDER);
        Script([](FakeGetWordScript& s) {
            s.calls.clear();
            s.stringResult = true;
            s.text.clear();
            s.index = -1;
            s.highlightResult = true;
            s.highlightNull = false;
            s.highlight.clear();
        });
    }
    void TearDown() override
    {
        for (IGetWordEngine* e : objects)
            e->Release();
        objects.clear();
        CCaptureEngine::SetDesktop(nullptr);
        CCaptureEngine::SetPluginFolder("");
        EXPECT_EQ(Fake().state->liveStrings.load(), 0) << "texts of the plug-in left unfreed";
    }

    template <class Fn>
    void Script(Fn fn)
    {
        std::lock_guard guard(Fake().state->lock);
        fn(*Fake().state);
    }
    std::vector<std::string> TakeCalls()
    {
        std::lock_guard guard(Fake().state->lock);
        return std::exchange(Fake().state->calls, {});
    }

    IGetWordEngine* NewObject()
    {
        IGetWordEngine* e = nullptr;
        EXPECT_EQ(CGetWordEngine::CreateInstance(nullptr, __uuidof(IGetWordEngine), reinterpret_cast<void**>(&e)),
            S_OK);
        objects.push_back(e);
        return e;
    }
    void Drop(IGetWordEngine* e)
    {
        std::erase(objects, e);
        e->Release();
    }
    // An object with capture on in `mode`, its results going to the client window.
    IGetWordEngine* Capturing(short mode)
    {
        IGetWordEngine* e = NewObject();
        ULONG status = 9;
        EXPECT_EQ(e->InitGetWord(kClientWindow, kClientPid, &status), S_OK);
        EXPECT_EQ(status, 0u);
        e->SetCaptureMode(mode);
        e->EnableCaption(VARIANT_TRUE);
        TakeCalls();
        return e;
    }

    RecordingDesktop desktop;
    std::vector<IGetWordEngine*> objects;
};

TEST_F(CaptureEngineTest, InitLoadsThePluginOnceAndRegistersBothCallbacks)
{
    IGetWordEngine* e = NewObject();
    // Before InitGetWord nothing is loaded: switching capture on does nothing.
    e->EnableCaption(VARIANT_TRUE);
    EXPECT_TRUE(TakeCalls().empty());
    ULONG status = 9;
    ASSERT_EQ(e->InitGetWord(kClientWindow, kClientPid, &status), S_OK);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> {"SetDelay 300", "SetCaptureReadyCallback",
                               "SetHighlightReadyCallback"}));
    status = 9;
    e->InitGetWord(kClientWindow, kClientPid, &status);
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(TakeCalls().empty());
    e->ReleaseGetWord();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> {"RemoveCaptureReadyCallback", "RemoveHighlightReadyCallback"}));
    EXPECT_EQ(Fake().fire(0, 0, 1), 0);
}

TEST_F(CaptureEngineTest, AFolderWithoutThePluginAnswersOne)
{
    CCaptureEngine::SetPluginFolder("/nonexistent-velmor-folder/");
    IGetWordEngine* e = NewObject();
    ULONG status = 9;
    EXPECT_EQ(e->InitGetWord(kClientWindow, kClientPid, &status), S_OK);
    EXPECT_EQ(status, 1u);
}

TEST_F(CaptureEngineTest, ModesAndTheSwitchDecideWhichCapturesRun)
{
    struct Case {
        short mode;
        VARIANT_BOOL on;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, VARIANT_TRUE, {"EnableCursorCapture 1", "EnableHighlightCapture 0"}},
        {2, VARIANT_TRUE, {"EnableCursorCapture 0", "EnableHighlightCapture 1"}},
        {3, VARIANT_TRUE, {"EnableCursorCapture 1", "EnableHighlightCapture 1"}},
        {0, VARIANT_TRUE, {"EnableCursorCapture 0", "EnableHighlightCapture 0"}},
        // Only VARIANT_TRUE switches on: 1 is off.
        {3, 1, {"EnableCursorCapture 0", "EnableHighlightCapture 0"}},
        {3, VARIANT_FALSE, {"EnableCursorCapture 0", "EnableHighlightCapture 0"}},
    };
    IGetWordEngine* e = NewObject();
    ULONG status = 9;
    e->InitGetWord(kClientWindow, kClientPid, &status);
    for (const Case& c : cases) {
        TakeCalls();
        e->SetCaptureMode(c.mode);
        short mode = -1;
        e->GetCaptureMode(&mode);
        EXPECT_EQ(mode, c.mode);
        // The mode alone switches nothing.
        EXPECT_TRUE(TakeCalls().empty());
        e->EnableCaption(c.on);
        EXPECT_EQ(TakeCalls(), c.calls) << "mode " << c.mode << " value " << c.on;
    }
    // The hot key is kept and changes nothing else.
    e->SetCapHotkey(2, 0x51);
    EXPECT_TRUE(TakeCalls().empty());
    short mode = -1;
    e->GetCaptureMode(&mode);
    EXPECT_EQ(mode, 3);
}

TEST_F(CaptureEngineTest, CursorCapturesFromThePluginsThreadReachTheClientWindow)
{
    struct Case {
        std::wstring text;
        int index;
        DWORD pidAtPoint;
        std::vector<Sent> sent;
    };
    const Case cases[] = {
        {L"两字13800138000字", 7, kOtherPid, {{kClientWindow, kClientPid, 0, L"13800138000"}}},
        {L"电话:(010)1234-5678", 12, kOtherPid, {{kClientWindow, kClientPid, 0, L"(010)1234-5678"}}},
        {L"abc1234", 1, kOtherPid, {{kClientWindow, kClientPid, 0x80020000, kCheckText}}},
        {L"ab12cd", 2, kOtherPid, {{kClientWindow, kClientPid, 0x80020000, kCheckText}}},
        {L"13800138000", 3, kClientPid, {{kClientWindow, kClientPid, 0x80010000, L"处于主程序界面中光标取词失败!"}}},
    };
    Capturing(eGetWordMode_Cursor);
    for (const Case& c : cases) {
        desktop.pidAtPoint = c.pidAtPoint;
        Script([&](FakeGetWordScript& s) {
            s.text = c.text;
            s.index = c.index;
        });
        ASSERT_EQ(Fake().fire(0, 0, 1), 1);
        EXPECT_EQ(desktop.Take(), c.sent) << c.text;
    }
    // A plug-in that finds no text under the cursor: nothing is sent.
    desktop.pidAtPoint = kOtherPid;
    Script([](FakeGetWordScript& s) { s.stringResult = false; });
    Fake().fire(0, 0, 1);
    EXPECT_TRUE(desktop.Take().empty());
}

TEST_F(CaptureEngineTest, HighlightCapturesNameTheWindowThatHoldsTheText)
{
    struct Case {
        std::wstring text;
        bool result;
        bool null;
        uint32_t window;
        DWORD code;
        std::wstring sent;
    };
    const Case cases[] = {
        {L"call +86 138 0013 8000 now", true, false, kOtherWindow, 2, L"+86 138 0013 8000"},
        {L"ab", true, false, kOtherWindow, 0x80020002, kCheckText},
        {L"", true, true, kOtherWindow, 0x80030002, L"高亮取词失败!"},
        {L"13800138000", false, false, kOtherWindow, 0x80030002, L"高亮取词失败!"},
        {L"13800138000", true, false, kClientOwnedWindow, 0x80010002, L"处于主程序界面中,高亮取词无效。"},
    };
    Capturing(eGetWordMode_Selection);
    for (const Case& c : cases) {
        Script([&](FakeGetWordScript& s) {
            s.highlight = c.text;
            s.highlightResult = c.result;
            s.highlightNull = c.null;
        });
        ASSERT_EQ(Fake().fire(2, c.window, 1), 1);
        EXPECT_EQ(desktop.Take(), (std::vector<Sent> {{kClientWindow, kClientPid, c.code, c.sent}})) << c.text;
    }
}

TEST_F(CaptureEngineTest, NoClientWindowMeansNothingIsSent)
{
    IGetWordEngine* e = NewObject();
    ULONG status = 9;
    e->InitGetWord(0, kClientPid, &status);
    e->EnableCaption(VARIANT_TRUE);
    Script([](FakeGetWordScript& s) {
        s.text = L"13800138000";
        s.index = 0;
    });
    EXPECT_EQ(Fake().fire(0, 0, 1), 1);
    EXPECT_TRUE(desktop.Take().empty());
}

TEST_F(CaptureEngineTest, AResultTheClientDoesNotTakeInTimeIsDroppedAndCaptureGoesOn)
{
    Capturing(eGetWordMode_Cursor);
    Script([](FakeGetWordScript& s) {
        s.text = L"13800138000";
        s.index = 4;
    });
    desktop.handled = false;
    EXPECT_EQ(Fake().fire(0, 0, 2), 2);
    desktop.handled = true;
    EXPECT_EQ(Fake().fire(0, 0, 1), 1);
    EXPECT_EQ(desktop.Take().size(), 3u);
}

TEST_F(CaptureEngineTest, ANewerObjectTakesTheEngineOver)
{
    IGetWordEngine* first = Capturing(eGetWordMode_Both);
    IGetWordEngine* second = NewObject();
    // The first one's capture stopped and its plug-in went.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string> {"RemoveCaptureReadyCallback", "RemoveHighlightReadyCallback"}));
    EXPECT_EQ(Fake().fire(0, 0, 1), 0);
    // The first object no longer reaches any engine.
    first->EnableCaption(VARIANT_TRUE);
    ULONG status = 9;
    first->InitGetWord(99, kClientPid, &status);
    EXPECT_EQ(status, 9u);
    EXPECT_TRUE(TakeCalls().empty());
    // Capture resumes with the new object's window once it starts and switches on.
    second->InitGetWord(kClientWindow + 1, kClientPid, &status);
    EXPECT_EQ(status, 0u);
    second->SetCaptureMode(eGetWordMode_Cursor);
    second->EnableCaption(VARIANT_TRUE);
    Script([](FakeGetWordScript& s) {
        s.text = L"95555";
        s.index = 0;
    });
    EXPECT_EQ(Fake().fire(0, 0, 1), 1);
    EXPECT_EQ(desktop.Take(), (std::vector<Sent> {{kClientWindow + 1, kClientPid, 0, L"95555"}}));
    // The old object's release leaves the new one's engine alone.
    Drop(first);
    EXPECT_EQ(Fake().fire(0, 0, 1), 1);
    desktop.Take();
}

TEST_F(CaptureEngineTest, ObjectsComeAndGoWhileCapturesFire)
{
    Script([](FakeGetWordScript& s) {
        s.text = L"电话13800138000";
        s.index = 5;
        s.highlight = L"tel 010-12345678";
    });
    Fake().startFiring(kOtherWindow);
    for (int i = 0; i < 40; ++i) {
        IGetWordEngine* e = Capturing(eGetWordMode_Both);
        if (i % 3 == 0)
            e->ReleaseGetWord();
        Drop(e);
    }
    Fake().stopFiring();
    for (const Sent& s : desktop.Take()) {
        EXPECT_EQ(s.window, kClientWindow);
        EXPECT_TRUE(s.code == 0 || s.code == 2) << s;
    }
}

} // namespace
