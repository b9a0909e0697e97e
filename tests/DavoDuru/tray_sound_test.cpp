// The sound player and the tray controller against recorders of the desktop's sound player,
// tray host and the tray icon's shell calls: the named sounds and their switches, the code
// table's tips and balloons, the notice details and their blinking, and the hand-over of
// every call from other threads to the window thread.
#include "Sound.h"
#include "SystemTrayController.h"
#include "TraySoundResource.h"

#include "ShellHooks.h"
#include "SystemTray.h"
#include "desktop_recorders.h"
#include "shell_test_util.h"

#include "mfc/testkit/testkit.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

using namespace shell;

namespace kit = vl::mfc::test;
using namespace traytest;

namespace {

// Expected for the codes with no text of their own. Comparisons are exact, and the closing mark is
// the full-width one, so retyping it in ASCII would fail them.
const std::wstring kDefaultError = L"缺省错误！";
// Closes with an ASCII colon, unlike the full-width marks in the message texts.
const std::wstring kTitle = L"Velmor提示您:";

// Three WAV files and one that only bears the name.
struct SoundFiles {
    // Has to stay the first member: the paths below are built from it, and members are initialised
    // in the order of declaration.
    std::filesystem::path dir = shelltest::NewFolder("sounds");
    std::string smsg = (dir / "smsg.wav").string();
    std::string call = (dir / "rcall.wav").string();
    std::string sys = (dir / "system.wav").string();
    std::string notWav = (dir / "fake.wav").string();
    SoundFiles()
    {
        WriteWav(smsg);
        WriteWav(call);
        WriteWav(sys);
        // The name ends in .wav but the content has no RIFF header, so a refusal of this file can
        // only come from looking inside it.
        shelltest::WriteBytes(notWav, "ID3 this is not a RIFF file");
    }
    // The player takes wide paths while the recorder reports narrow ones; this reads the narrow
    // form as UTF-8 to get from one to the other.
    static std::wstring W(const std::string& s) { return vl::Utf8ToWide(s); }
};

// The player is one object shared by all cases, so each case resets it before and after. The
// recorder and the files belong to the fixture and are new for each case.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { player->Reset(); }
    void TearDown() override
    {
        // Sounds handed over by workers are played before the next case.
        kit::PumpMessages(20);
        // Comes after the pump, so sounds that run during it still meet the registrations of this
        // case.
        player->Reset();
    }

    // Plays and ends whatever started, so the next sound is not held back.
    BOOL PlayAndEnd(const std::function<BOOL()>& play)
    {
        // The result is taken before the sound is ended, so it tells how the start went.
        const BOOL result = play();
        recorder.End();
        return result;
    }

    SoundRecorder recorder;
    SoundFiles files;
    CSound* player = CSound::GetInstance();
};

TEST_F(SoundTest, AKeyIsOneEntryWhateverItsCase)
{
    EXPECT_EQ(player->RegisterSound(L"SOUND_SYS", SoundFiles::W(files.sys), L"WAV", 1), 1);
    // A key that differs only in case finds the existing entry and overwrites its path and switch.
    // The answer is 1 for an update as well as for a new entry.
    EXPECT_EQ(player->RegisterSound(L"sound_sys", SoundFiles::W(files.call), L"WAV", 0), 1);
    auto sounds = player->GetSounds();
    ASSERT_EQ(sounds.size(), 1u);
    // The spelling of the first registration stays; only the values were replaced.
    EXPECT_EQ(sounds[0].strKey, L"SOUND_SYS");
    EXPECT_EQ(sounds[0].strPath, SoundFiles::W(files.call));
    EXPECT_EQ(sounds[0].bEnable, 0);

    // The same values again change nothing; an empty key is refused.
    EXPECT_EQ(player->RegisterSound(L"Sound_Sys", SoundFiles::W(files.call), L"WAV", 0), 1);
    EXPECT_EQ(player->RegisterSound(L"", SoundFiles::W(files.sys), L"WAV", 1), 0);
    EXPECT_EQ(player->GetSounds().size(), 1u);

    // A new key is added after the others.
    EXPECT_EQ(player->RegisterSound(L"SOUND_SMSG", SoundFiles::W(files.smsg), L"WAV", 1), 1);
    sounds = player->GetSounds();
    ASSERT_EQ(sounds.size(), 2u);
    // Index 1 checks the order of registration too, which the size alone would not show.
    EXPECT_EQ(sounds[1].strKey, L"SOUND_SMSG");
}

TEST_F(SoundTest, TypeNumbersNameTheThreeSounds)
{
    // A null key marks a number without a sound: registering must answer 0 and leave the list
    // empty, and playing must fail. The valid numbers are 1, 2 and 4, so 3 is a gap and not part
    // of a range.
    const struct {
        int type;
        const wchar_t* key;
    } cases[] = {{1, L"SOUND_SMSG"}, {2, L"SOUND_CALL"}, {4, L"SOUND_SYS"}, {0, nullptr}, {3, nullptr}, {5, nullptr},
        {-1, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Empties the list so that the size below counts this row alone. It does not touch the
        // recorder, whose total is checked after the loop.
        player->Reset();
        EXPECT_EQ(player->RegisterSoundByType(c.type, SoundFiles::W(files.sys), L"WAV", 1), c.key ? 1 : 0);
        const auto sounds = player->GetSounds();
        ASSERT_EQ(sounds.size(), c.key ? 1u : 0u);
        if (c.key) {
            EXPECT_EQ(sounds[0].strKey, c.key);
        }
        EXPECT_EQ(PlayAndEnd([&] { return player->PlaySoundByType(c.type); }), c.key ? TRUE : FALSE);
    }
    // One sound for each of the types 1, 2 and 4; the four rows without a key added nothing.
    EXPECT_EQ(recorder.Played().size(), 3u);
}

TEST_F(SoundTest, OnlyWavOrNoFormatPlays)
{
    // The file is a real WAV in every row, so the format text alone decides. Case does not matter,
    // and an empty format counts as WAV.
    const struct {
        const wchar_t* format;
        bool plays;
    } cases[] = {{L"WAV", true}, {L"wav", true}, {L"", true}, {L"MP3", false}, {L"mp3", false}, {L"WMA", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << vl::WideToUtf8(c.format));
        recorder.Clear();
        // Registers the same key again in each row, which relies on a repeated registration
        // replacing the format as well.
        player->RegisterSound(L"SOUND_SYS", SoundFiles::W(files.sys), c.format, 1);
        EXPECT_EQ(PlayAndEnd([&] { return player->PlaySound(L"SOUND_SYS", CSound::kPlayFlags); }), c.plays ? TRUE : FALSE);
        EXPECT_EQ(PlayAndEnd([&] { return player->PlayFile(SoundFiles::W(files.sys), c.format, CSound::kPlayFlags); }),
            c.plays ? TRUE : FALSE);
        // An accepted format is played twice, once by key and once straight from the file. The
        // recorder was cleared at the top of the row, so 2 or 0 belongs to this format.
        EXPECT_EQ(recorder.Played().size(), c.plays ? 2u : 0u);
    }
}

TEST_F(SoundTest, TheMasterSwitchSilencesEveryWayOfPlaying)
{
    player->RegisterSoundByType(1, SoundFiles::W(files.smsg), L"WAV", 1);
    player->RegisterSoundByType(2, SoundFiles::W(files.call), L"WAV", 1);
    player->RegisterSoundByType(4, SoundFiles::W(files.sys), L"WAV", 1);
    // Switched off after the registrations, so the entries themselves are enabled and only the
    // master switch can hold the sounds back.
    player->SetMasterEnable(0);
    EXPECT_FALSE(player->PlayFile(SoundFiles::W(files.sys), L"WAV", CSound::kPlayFlags));
    EXPECT_FALSE(player->PlaySound(L"SOUND_CALL", CSound::kPlayFlags));
    for (int type : {1, 2, 4})
        EXPECT_FALSE(player->PlaySoundByType(type));
    EXPECT_TRUE(recorder.Played().empty());

    player->SetMasterEnable(1);
    // Plays without a new registration: the switch left the entries as they were.
    EXPECT_TRUE(player->PlaySoundByType(4));
    // Exactly one path, so the sounds refused while the switch was off were dropped and not kept
    // for later.
    EXPECT_EQ(recorder.Paths(), std::vector<std::string> {files.sys});
}

TEST_F(SoundTest, ByTypeASoundStartsAndDoesNotCutOffOneThatPlays)
{
    player->RegisterSoundByType(1, SoundFiles::W(files.smsg), L"WAV", 1);
    player->RegisterSoundByType(4, SoundFiles::W(files.sys), L"WAV", 1);
    // Asynchronous: the call is back while the short-message sound still plays ...
    EXPECT_TRUE(player->PlaySoundByType(1));
    // ... and the system sound does not interrupt it.
    EXPECT_FALSE(player->PlaySoundByType(4));
    EXPECT_EQ(recorder.Paths(), std::vector<std::string> {files.smsg});
    // Marks the running sound as finished. Without this step the next call would be refused just
    // like the one above.
    recorder.End();
    EXPECT_TRUE(player->PlaySoundByType(4));
    EXPECT_EQ(recorder.Paths(), (std::vector<std::string> {files.smsg, files.sys}));
    // The sound is started to run once, not to repeat.
    EXPECT_FALSE(recorder.Played().back().loop);
}

TEST_F(SoundTest, NothingPlaysForASoundThatIsNotThere)
{
    // Each entry fails for one reason of its own: switched off, no path, no such file, or content
    // that is not WAV. The loop adds a key that was never registered and the empty key, which
    // cannot be registered at all.
    player->RegisterSound(L"OFF", SoundFiles::W(files.sys), L"WAV", 0);
    player->RegisterSound(L"NOPATH", L"", L"WAV", 1);
    player->RegisterSound(L"MISSING", SoundFiles::W((files.dir / "gone.wav").string()), L"WAV", 1);
    player->RegisterSound(L"NOTWAV", SoundFiles::W(files.notWav), L"WAV", 1);
    for (const wchar_t* key : {L"UNKNOWN", L"", L"OFF", L"NOPATH", L"MISSING", L"NOTWAV"}) {
        SCOPED_TRACE(vl::WideToUtf8(key));
        EXPECT_FALSE(player->PlaySound(key, CSound::kPlayFlags));
    }
    EXPECT_TRUE(recorder.Played().empty());
}

TEST_F(SoundTest, WorkersHandTheirSoundsToTheWindowThread)
{
    player->RegisterSoundByType(1, SoundFiles::W(files.smsg), L"WAV", 1);
    BOOL result = FALSE;
    std::thread worker([&] { result = player->PlaySound(L"SOUND_SMSG", CSound::kPlayFlags); });
    // The window thread waits here without pumping messages, so a play call that needed its answer
    // would hang. The result checked next therefore tells that the sound was accepted, not that it
    // has started.
    worker.join();
    EXPECT_TRUE(result);
    ASSERT_TRUE(kit::PumpUntil([&] { return !recorder.Played().empty(); }, 3000));
    const auto played = recorder.Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].path, files.smsg);
    // The recorder notes which thread started the sound; it has to be the window thread although a
    // worker asked.
    EXPECT_TRUE(played[0].onGui);
}

TEST_F(SoundTest, TheListStaysWholeWhileThreadsRegisterAndPlay)
{
    std::atomic<bool> stop {false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; !stop && i < 400; ++i) {
                // Both spellings go to one entry, so the three workers keep rewriting the same
                // record while each also has a key of its own.
                const std::wstring key = (i % 2) ? L"sound_sys" : L"SOUND_SYS";
                // The path alternates between two files and the switch is off for every third i,
                // so readers meet the entry in changing states.
                player->RegisterSound(key, SoundFiles::W(i % 2 ? files.sys : files.call), L"WAV", i % 3 != 0);
                player->RegisterSound(L"KEY" + std::to_wstring(w), SoundFiles::W(files.smsg), L"WAV", 1);
                player->PlaySound(L"SOUND_SYS", CSound::kPlayFlags);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Walks the list while the workers change it. Each registration here gives a path, so an
        // empty one would mean an entry seen half written.
        for (const auto& sound : player->GetSounds())
            EXPECT_FALSE(sound.strPath.empty());
        // The first worker may not have registered this key yet, so the result is left unchecked.
        player->PlaySound(L"KEY0", CSound::kPlayFlags);
        recorder.End();
    }
    for (auto& t : workers)
        t.join();
    // Only after the join, when no worker can add more: sounds still waiting for the window thread
    // run now and are included in the check below.
    kit::PumpMessages(50);
    // SOUND_SYS in its two spellings is one entry, and KEY0, KEY1 and KEY2 make three more,
    // however often they were registered.
    EXPECT_EQ(player->GetSounds().size(), 4u);
    for (const auto& played : recorder.Played())
        EXPECT_TRUE(played.onGui);
}

TEST_F(SoundTest, TheServiceLayersPlayerIsThisPlayer)
{
    ISoundPlayer* hooked = CSound::Player();
    // The order here is key, format, path, switch, while RegisterSound takes the path before the
    // format. Both are text, so a mix-up would compile.
    hooked->AddSound(L"SOUND_SMSG", L"WAV", SoundFiles::W(files.smsg), true);
    hooked->AddSound(L"SOUND_SYS", L"WAV", SoundFiles::W(files.sys), false);
    ASSERT_EQ(player->GetSounds().size(), 2u);
    EXPECT_EQ(player->GetSounds()[1].bEnable, 0);

    hooked->SetMasterEnable(false);
    EXPECT_EQ(player->GetMasterEnable(), 0);
    // The result is not looked at here; the recorder shows whether anything was played.
    hooked->PlaySound(L"SOUND_SMSG");
    EXPECT_TRUE(recorder.Played().empty());
    hooked->SetMasterEnable(true);
    hooked->PlaySound(L"SOUND_SYS"); // switched off
    hooked->PlaySound(L"SOUND_SMSG");
    // Of the three requests only the last left a trace: the first met the master switch and the
    // second a disabled entry.
    EXPECT_EQ(recorder.Paths(), std::vector<std::string> {files.smsg});
}

// ---- the tray controller ----

// The main window as far as the tray is concerned: it receives the icon's callback message.
class TrayOwner : public CWnd {
public:
    bool Make()
    {
        // A popup without WS_VISIBLE: it can receive messages but never shows on the desktop.
        return CreateEx(0, AfxRegisterWndClass(0), L"Velmor", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr) != FALSE;
    }
    std::vector<std::pair<WPARAM, LPARAM>> notices;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TRAYICON_NOTIFY)
            notices.emplace_back(wParam, lParam);
        // The message is noted and still passed on, so the window otherwise behaves like a plain
        // CWnd.
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

HICON Icon(UINT id)
{
    // The tests compare icons by handle. That works because LoadIconW gives a shared handle for a
    // resource, which the caller must not destroy.
    return ::LoadIconW(AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_ICON), MAKEINTRESOURCEW(id));
}

tagTrayItemInfo Notice(LONG kind, LONG v1 = 0, LONG v2 = 0, LONG v3 = 0, const wchar_t* text = L"", LONG extra = 0)
{
    tagTrayItemInfo info;
    info.nKind = kind;
    info.nValue1 = v1;
    info.nValue2 = v2;
    info.nValue3 = v3;
    // Takes at most 63 characters and fills up with zeros when the text is shorter.
    wcsncpy(info.szText, text, 63);
    info.nExtra = extra;
    return info;
}

class TrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSound::GetInstance()->Reset();
        // The system sound is the only one registered, so a balloon that asked for another would
        // leave the recorder empty.
        CSound::GetInstance()->RegisterSoundByType(4, SoundFiles::W(files.sys), L"WAV", 1);
        ASSERT_TRUE(owner.Make());
    }
    void TearDown() override
    {
        // The order matters: the icon goes while its owner window still exists, and the pump then
        // lets calls handed over by workers run before that window is destroyed. The controller is
        // shared by the cases, so nothing of this one may stay in it.
        controller->DestroyTrayIcon();
        kit::PumpMessages(20);
        owner.DestroyWindow();
        CSound::GetInstance()->Reset();
    }
    // Not part of SetUp, because some cases need the controller without an icon or have to change
    // the tray host first. A failed ASSERT in here leaves only this helper, not the case that
    // called it.
    void Create()
    {
        ASSERT_TRUE(controller->CreateTrayIcon(&owner));
        kit::PumpMessages(10);
    }
    // Needs the tray window, so it may be called only between Create and DestroyTrayIcon.
    CString Tip() { return controller->GetTray()->GetTooltipText(); }
    bool HasDetail()
    {
        tagTrayItemInfo info;
        return controller->GetCurrentDetail(&info);
    }
    std::wstring DetailText()
    {
        tagTrayItemInfo info;
        return controller->GetCurrentDetail(&info) ? std::wstring(info.szText) : L"<none>";
    }
    // The icons the tray showed after `from`.
    std::vector<ShellCallRecorder::Call> IconsSince(size_t from)
    {
        // Counts only calls that carried an icon, so `from` must be taken from the same filtered
        // list and not from all shell calls.
        auto icons = shell.With(NIF_ICON);
        // The minimum keeps the start inside the list: with 2 icons and a `from` of 5 the result
        // is empty instead of a range that begins past the end.
        return std::vector<ShellCallRecorder::Call>(icons.begin() + std::min(from, icons.size()), icons.end());
    }

    // The recorders are declared before the owner window, so they are in place before it and
    // outlive it.
    SoundRecorder sound;
    TrayRecorder tray;
    ShellCallRecorder shell;
    SoundFiles files;
    TrayOwner owner;
    CSystemTrayController* controller = CSystemTrayController::GetInstance();
};

TEST_F(TrayTest, TheIconGoesOnTheMainWindowWithTheInactiveIcon)
{
    EXPECT_FALSE(controller->CreateTrayIcon(nullptr));
    // A CWnd object without a window behind it must be refused like a null pointer.
    CWnd noWindow;
    EXPECT_FALSE(controller->CreateTrayIcon(&noWindow));

    Create();
    const auto adds = shell.Calls();
    ASSERT_FALSE(adds.empty());
    EXPECT_EQ(adds[0].message, DWORD(NIM_ADD));
    EXPECT_EQ(adds[0].tip, L"Velmor");
    EXPECT_EQ(adds[0].icon, Icon(CSystemTrayController::kIconInactive));
    EXPECT_EQ(tray.shown[tray.lastKey], L"Velmor");
    // Starts with values other than the expected 0 and TRUE, so a call that left them untouched
    // would fail the checks.
    UINT item = 9;
    BOOL byPosition = FALSE;
    controller->GetTray()->GetMenuDefaultItem(item, byPosition);
    EXPECT_EQ(item, 0u);
    EXPECT_TRUE(byPosition);

    // At exit the icon goes.
    controller->DestroyTrayIcon();
    EXPECT_EQ(controller->GetTray(), nullptr);
    EXPECT_TRUE(tray.shown.empty());
}

TEST_F(TrayTest, TheIconsMouseInputReachesTheMainWindowAsMessage1224)
{
    Create();
    // What the tray host reports: activation, double click, context menu (it reports no
    // hovering, so no WM_MOUSEMOVE ever comes).
    for (UINT mouse : {UINT(WM_LBUTTONDOWN), UINT(WM_LBUTTONDBLCLK), UINT(WM_RBUTTONDOWN)}) {
        SCOPED_TRACE(mouse);
        // Emptied for each input, so the first notice below belongs to this round.
        owner.notices.clear();
        // Acts from the host's side, on the icon that was added last, and so takes the whole way
        // back to the owner window.
        vl::mfc::desktop::TrayMouse(tray.lastKey, mouse);
        ASSERT_TRUE(kit::PumpUntil([&] { return !owner.notices.empty(); }, 2000));
        // The first value is the icon's id, which is 0, and the second is the mouse message
        // unchanged.
        EXPECT_EQ(owner.notices[0].first, WPARAM(0));
        EXPECT_EQ(owner.notices[0].second, LPARAM(mouse));
    }
}

TEST_F(TrayTest, TipsFollowTheCodeTable)
{
    Create();
    // Code 15 has an empty tip, which is not the same as having none: 0, 13, 99 and -1 lie in a
    // gap or outside the table and get the default text.
    const struct {
        int code;
        std::wstring tip;
    } cases[] = {
        {1, L"使用VelmorPC客户端可以随时随地的拨打您所需要的电话号码！"},
        {3, L"客户端掉线，\r\n2秒钟后程序将自动侦测网络连接状态，重新登录到服务器！"},
        {4, L"您的帐号在另一地点登录，您被迫下线。"},
        {6, L"登陆失败，\r\n可能是您的网络不正常！"},
        {7, L"正在登陆服务器..."},
        {12, L"划选取号模式已经开启..."},
        {14, L"修改密码成功！"},
        {15, L""},
        {0, kDefaultError},
        {13, kDefaultError},
        {99, kDefaultError},
        {-1, kDefaultError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        controller->SetTipText(c.code);
        EXPECT_EQ(std::wstring(Tip().GetString()), c.tip);
        // Checked on the host's side as well, so a text that was stored but never passed to the
        // shell would be noticed.
        EXPECT_EQ(tray.shown[tray.lastKey], c.tip);
    }
}

TEST_F(TrayTest, BalloonsFollowTheCodeTableEachWithTheSystemSound)
{
    Create();
    const std::wstring own5 = L"您无法登录到Velmor服务器，可能是您提交的登录参数有问题，请确保输入正确的登录参数或者重新启动"
                              L"VelmorPC客户端软件后，再重新尝试登录！";
    const struct {
        int code;
        std::wstring text;
        UINT ms;
        DWORD icon;
    } cases[] = {
        {1, L"使用VelmorPC客户端可以随时随地的拨打您所需要的电话号码！", 5000, 1},
        {2, L"登录成功，您可以通过设置对话框修改系统运行参数！", 5000, 1},
        {3, L"客户端掉线，\r\n2秒钟后程序将自动侦测网络连接状态，重新登录到服务器！", 2000, 1},
        // Codes 4, 6 and 7 have tips of their own but the default balloon.
        {4, kDefaultError, 2000, 1},
        {5, own5, 5000, 1},
        {6, kDefaultError, 2000, 1},
        {7, kDefaultError, 2000, 1},
        {8, L"屏幕取号模式已经开启...", 1000, 1},
        {9, L"屏幕取号模式已经关闭...", 1000, 1},
        {14, L"修改密码成功！", 5000, 1},
        {15, L"", 0, 0},
        {0, kDefaultError, 2000, 1},
        {13, kDefaultError, 2000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        shell.Clear();
        // The system sound must start anew in each row, and it does not cut off one that still
        // plays, so clearing the recorder has to end the running sound too.
        sound.Clear();
        controller->ShowBalloonByCode(c.code);
        const auto balloons = shell.With(NIF_INFO);
        // Holds for code 15 too: the shell call is made even with an empty text and a time of 0.
        ASSERT_EQ(balloons.size(), 1u);
        EXPECT_EQ(balloons[0].info, c.text);
        EXPECT_EQ(balloons[0].title, kTitle);
        EXPECT_EQ(balloons[0].timeout, c.ms);
        EXPECT_EQ(balloons[0].infoFlags, c.icon);
        EXPECT_EQ(sound.Paths(), std::vector<std::string> {files.sys});
    }
    // A balloon with text becomes a desktop notification; the empty one shows nothing.
    EXPECT_EQ(tray.balloons.size(), std::size(cases) - 1);
    // The desktop's list is not cleared between rows, so it holds 12 balloons for the 13 rows.
    // Index 4 is the fifth row, code 5; the empty balloon comes later in the table and does not
    // shift it.
    EXPECT_EQ(tray.balloons[4].text, own5);
    EXPECT_EQ(tray.balloons[4].title, kTitle);
    EXPECT_EQ(tray.balloons[4].kind, DWORD(NIIF_INFO));
}

TEST_F(TrayTest, WithoutATrayWindowOnlyTheSystemSoundPlays)
{
    controller->ShowBalloonByCode(2);
    controller->ShowBalloon(L"Velmor重新生成了图标", 2000, 1);
    EXPECT_EQ(sound.Played().size(), 1u); // the second does not cut off the first
    EXPECT_EQ(sound.Paths().front(), files.sys);
    // No icon was created in this case, so there must be no shell call of any kind, not even one
    // that fails.
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_TRUE(tray.balloons.empty());
}

TEST_F(TrayTest, ANoticeBlinksItsKindsTwoIconsEveryHalfSecond)
{
    Create();
    // Kind 3 differs from the others: it alternates between two pictures instead of blinking
    // against the blank icon.
    const struct {
        LONG kind;
        UINT first, second;
    } cases[] = {{0, IDI_TRAY_SYSTEM, IDI_TRAY_BLANK}, {1, IDI_TRAY_MESSAGE, IDI_TRAY_BLANK},
        {2, CSystemTrayController::kIconActive, IDI_TRAY_BLANK}, {3, CSystemTrayController::kIconInactive, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        controller->RemoveItemDetail();
        // Taken after the removal, so the still icon put back from the previous row is not counted
        // with this one.
        const size_t from = shell.With(NIF_ICON).size();
        const tagTrayItemInfo info = Notice(c.kind, 1, 2, 3, L"通知");
        controller->ShowItemDetail(&info);
        EXPECT_TRUE(controller->GetTray()->m_bAnimating);
        // Three icon calls cover both pictures and the return to the first; at half a second a
        // step they fit well within the 4 seconds allowed.
        ASSERT_TRUE(kit::PumpUntil([&] { return IconsSince(from).size() >= 3; }, 4000));
        // A set drops the repeats, so the number of steps does not matter, but a third picture
        // would fail the comparison.
        std::set<HICON> seen;
        for (const auto& call : IconsSince(from))
            seen.insert(call.icon);
        EXPECT_EQ(seen, (std::set<HICON> {Icon(c.first), Icon(c.second)}));
    }
}

TEST_F(TrayTest, ASecondNoticeOfTheSameMessageReplacesTheDetailAndRestartsTheBlinking)
{
    Create();
    const tagTrayItemInfo first = Notice(1, 7, 8, 9, L"新短信一", 5);
    controller->ShowItemDetail(&first);
    // Waits for the second picture, so that finding frame 0 after the next notice proves a
    // restart.
    ASSERT_TRUE(kit::PumpUntil([&] { return controller->GetTray()->GetCurrentFrame() == 1; }, 3000));

    const tagTrayItemInfo again = Notice(1, 7, 8, 9, L"新短信二", 6);
    const size_t from = shell.With(NIF_ICON).size();
    // Read before the call, so the time measured below can only come out longer than the real
    // step, never shorter.
    const auto restarted = std::chrono::steady_clock::now();
    controller->ShowItemDetail(&again);
    tagTrayItemInfo now;
    ASSERT_TRUE(controller->GetCurrentDetail(&now));
    EXPECT_EQ(std::wstring(now.szText), L"新短信二");
    EXPECT_EQ(now.nExtra, 6);
    EXPECT_TRUE(controller->GetTray()->m_bAnimating);
    EXPECT_EQ(controller->GetTray()->GetCurrentFrame(), 0);

    // Stopping put the still icon back at once; the first new step comes a whole step later.
    ASSERT_TRUE(kit::PumpUntil([&] { return IconsSince(from).size() >= 2; }, 3000));
    const auto icons = IconsSince(from);
    // Half a second less 50 ms for timer tolerance. The old blinking running on could have brought
    // its next step sooner.
    EXPECT_GE(icons[1].at - restarted, std::chrono::milliseconds(450));
    EXPECT_EQ(icons[1].icon, Icon(IDI_TRAY_BLANK));
}

TEST_F(TrayTest, AnUnknownKindOrARemovalLeavesTheIconStill)
{
    Create();
    const HICON still = controller->GetTray()->GetIcon();
    // Both ways of ending must leave the same state, so they go through the same checks.
    const std::function<void()> ends[] = {
        [&] {
            const tagTrayItemInfo unknown = Notice(5);
            // The answer 0 does not mean that nothing happened: the detail shown before is dropped
            // as well.
            EXPECT_EQ(controller->ShowItemDetail(&unknown), 0);
        },
        [&] { controller->RemoveItemDetail(); },
    };
    for (const auto& end : ends) {
        const tagTrayItemInfo sms = Notice(1, 1, 2, 3, L"短信");
        controller->ShowItemDetail(&sms);
        // The blinking has to have moved on first, or the check for the still icon below would say
        // little.
        ASSERT_TRUE(kit::PumpUntil([&] { return controller->GetTray()->GetCurrentFrame() == 1; }, 3000));
        end();
        EXPECT_FALSE(HasDetail());
        EXPECT_FALSE(controller->GetTray()->m_bAnimating);
        EXPECT_EQ(controller->GetTray()->GetIcon(), still);
        const size_t from = shell.With(NIF_ICON).size();
        // Longer than one step of half a second, so a timer that was still running would show
        // itself.
        kit::PumpMessages(700);
        EXPECT_TRUE(IconsSince(from).empty());
    }
    // A null record changes nothing.
    const tagTrayItemInfo call = Notice(2, 4, 5);
    controller->ShowItemDetail(&call);
    EXPECT_EQ(controller->ShowItemDetail(nullptr), 0);
    EXPECT_TRUE(HasDetail());
}

TEST(TrayDetails, EachKindKnowsItsItemByItsOwnValues)
{
    // The detail in each row starts with the values 1, 2, 3. Kinds 0 and 3 compare the kind alone,
    // kind 1 all three values, and kind 2 the first two, so 1, 2, 99 is the same item for kind 2
    // while 1, 2, 4 is another for kind 1.
    const struct {
        LONG kind;
        tagTrayItemInfo other;
        bool same;
    } cases[] = {
        {0, Notice(0, 9, 9, 9), true},
        {0, Notice(3), false},
        {3, Notice(3, 9, 9, 9), true},
        {3, Notice(0), false},
        {1, Notice(1, 1, 2, 3, L"其他文字"), true},
        {1, Notice(1, 1, 2, 4), false},
        {1, Notice(1, 0, 2, 3), false},
        {1, Notice(2, 1, 2, 3), false},
        {2, Notice(2, 1, 2, 99), true},
        {2, Notice(2, 1, 3, 3), false},
        {2, Notice(1, 1, 2, 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " against " << c.other.nKind << "/" << c.other.nValue1
                                        << "/" << c.other.nValue2 << "/" << c.other.nValue3);
        std::unique_ptr<CTrayItem> detail;
        switch (c.kind) {
        case 0: detail = std::make_unique<CSystemTrayItemDetail>(); break;
        case 1: detail = std::make_unique<CSMTrayItemDetail>(); break;
        case 2: detail = std::make_unique<CQPTrayItemDetail>(); break;
        default: detail = std::make_unique<CLoginTrayItemDetail>(); break;
        }
        detail->Init(Notice(c.kind, 1, 2, 3, L"文字"));
        // Asked before Update, which may change the values that are compared.
        EXPECT_EQ(detail->IsSameItem(c.other), c.same);
        // Update answers 1 for a foreign item too, so its result cannot stand in for IsSameItem.
        EXPECT_EQ(detail->Update(c.other), 1);
    }
}

TEST(TrayDetails, ADetailGivesBackWhatItsKindKeeps)
{
    // Longer than the record can hold, so the text has to come back cut to 63 characters.
    const std::wstring longText(70, L'长');
    tagTrayItemInfo in = Notice(1, 11, 12, 13, L"", 14);
    wcsncpy(in.szText, longText.c_str(), 63);
    // wcsncpy writes no terminator when the source is longer than the count, so the end is set by
    // hand.
    in.szText[63] = 0;
    // The values a kind does not keep come back as 0: kind 2 loses the third, and kinds 0 and 3
    // lose all three. The text and the extra value survive in all four.
    const struct {
        std::shared_ptr<CTrayItem> detail;
        LONG kind;
        LONG v1, v2, v3;
    } cases[] = {
        {std::make_shared<CSystemTrayItemDetail>(), 0, 0, 0, 0},
        {std::make_shared<CSMTrayItemDetail>(), 1, 11, 12, 13},
        {std::make_shared<CQPTrayItemDetail>(), 2, 11, 12, 0},
        {std::make_shared<CLoginTrayItemDetail>(), 3, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        in.nKind = c.kind;
        c.detail->Init(in);
        tagTrayItemInfo out;
        ASSERT_EQ(c.detail->GetData(&out), 1);
        EXPECT_EQ(out.nKind, c.kind);
        EXPECT_EQ(std::wstring(out.szText), longText.substr(0, 63));
        EXPECT_EQ(out.nExtra, 14);
        EXPECT_EQ(out.nValue1, c.v1);
        EXPECT_EQ(out.nValue2, c.v2);
        EXPECT_EQ(out.nValue3, c.v3);
        EXPECT_EQ(c.detail->GetData(nullptr), 0);
    }
}

TEST_F(TrayTest, ARecordFromAnotherThreadIsCopiedAndCarriedOutOnTheWindowThread)
{
    Create();
    std::thread worker([&] {
        tagTrayItemInfo info = Notice(1, 3, 2, 1, L"来自线程");
        controller->ShowItemDetail(&info);
        wcscpy(info.szText, L"已被改写"); // the caller's record changes after the call
    });
    // No messages are pumped here, so the worker's call has to return without waiting for the
    // window thread. Its record is gone by now, and only a copy can still deliver the text.
    worker.join();
    EXPECT_FALSE(HasDetail()); // not yet: the window thread has not run it
    ASSERT_TRUE(kit::PumpUntil([&] { return HasDetail(); }, 2000));
    EXPECT_EQ(DetailText(), L"来自线程");
}

TEST_F(TrayTest, ThreadsReplacingTheDetailNeverReachTheTrayOffTheWindowThread)
{
    Create();
    std::atomic<int> finished {0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 60; ++i) {
                const std::wstring text = L"线程" + std::to_wstring(w) + L"-" + std::to_wstring(i);
                // The kind runs through 0 to 3, and worker and step serve as values, so kinds 1
                // and 2 bring new items while kinds 0 and 3 match any earlier one of their kind.
                tagTrayItemInfo info = Notice(i % 4, w, i, 0, text.c_str());
                controller->ShowItemDetail(&info);
                // The different divisors keep shifting which calls follow each other; at step 0
                // all of them come together.
                if (i % 5 == 0)
                    controller->RemoveItemDetail();
                if (i % 7 == 0)
                    controller->SetTipText(i % 16);
                if (i % 11 == 0)
                    controller->ShowBalloonByCode(8);
                if (i % 13 == 0)
                    controller->SetActive(i % 2, 0);
            }
            ++finished;
        });
    }
    // The window thread keeps using the controller meanwhile.
    while (finished < 3) {
        // The workers use 0 to 2 and 0 to 59 as values, so 100 and 100 is never one of their
        // items.
        const tagTrayItemInfo mine = Notice(2, 100, 100, 0, L"窗口线程");
        controller->ShowItemDetail(&mine);
        (void)DetailText();
        // Lets the calls handed over by the workers run in between, mixed with the direct ones of
        // this thread.
        kit::PumpMessages(2);
    }
    for (auto& t : workers)
        t.join();
    // Runs what was still waiting when the last worker ended, so the checks cover those calls too.
    kit::PumpMessages(100);
    const auto calls = shell.Calls();
    EXPECT_FALSE(calls.empty());
    for (const auto& call : calls)
        ASSERT_TRUE(call.onGui);
    // The host keeps its own count of calls from a wrong thread, apart from the shell call
    // records.
    EXPECT_EQ(tray.offGui, 0);
    for (const auto& played : sound.Played())
        EXPECT_TRUE(played.onGui);
}

TEST_F(TrayTest, TheTimeOutThreadPutsBackALostIcon)
{
    Create();
    EXPECT_FALSE(controller->AddIcon()); // there already
    // Goes past the controller, which still has its tray object: the icon is lost without an exit.
    controller->GetTray()->RemoveIcon();
    ASSERT_TRUE(tray.shown.empty());

    auto fromWorker = [&] {
        // launch::async forces a thread of its own; a deferred call would never become ready in
        // the polling below.
        auto answer = std::async(std::launch::async, [&] { return controller->AddIcon(); });
        // Adding the icon needs the window thread, so this thread pumps and asks with a zero wait.
        // Waiting in get() straight away would block both sides.
        EXPECT_TRUE(kit::PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            5000));
        return answer.get();
    };
    EXPECT_TRUE(fromWorker());
    EXPECT_EQ(tray.shown.size(), 1u);
    // TRUE means that this call put the icon back, so with the icon in place the answer is FALSE
    // again.
    EXPECT_FALSE(fromWorker());

    // After exit there is no icon to put back.
    controller->DestroyTrayIcon();
    EXPECT_FALSE(fromWorker());
}

TEST_F(TrayTest, AnIconStillThereIsNotAddedAgainFromTheTimeOutThread)
{
    Create();
    shell.Clear();
    // The window thread is not pumped: the answer must not need it.
    for (int pass = 0; pass < 3; ++pass) {
        auto answer = std::async(std::launch::async, [&] { return controller->AddIcon(); });
        // Waits without pumping, unlike the case above: a worker that needed the window thread
        // would run into the time limit.
        ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(1000)), std::future_status::ready);
        EXPECT_FALSE(answer.get());
    }
    kit::PumpMessages(20);
    EXPECT_TRUE(shell.Calls().empty());
    EXPECT_EQ(tray.shown.size(), 1u);

    // Hidden by the program, it is the worker's to put back, on the window thread.
    controller->GetTray()->HideIcon();
    auto answer = std::async(std::launch::async, [&] { return controller->AddIcon(); });
    ASSERT_TRUE(kit::PumpUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        5000));
    EXPECT_TRUE(answer.get());
    const auto calls = shell.Calls();
    // The first call is the hiding and the second the adding, so the worker's request caused just
    // one.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, DWORD(NIM_ADD));
    EXPECT_TRUE(calls[1].onGui);
    EXPECT_EQ(tray.shown.size(), 1u);
}

TEST_F(TrayTest, WithoutATrayHostTheIconWaitsForOneAndComesWithIt)
{
    // Set before Create, so the icon is made while there is no host. Creating it still succeeds.
    tray.host = false;
    Create();
    EXPECT_TRUE(tray.shown.empty());
    shell.Clear();
    auto answer = std::async(std::launch::async, [&] { return controller->AddIcon(); });
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(1000)), std::future_status::ready);
    // An icon waiting for a host does not count as lost: the worker gets FALSE at once and no
    // shell call is tried.
    EXPECT_FALSE(answer.get());
    EXPECT_TRUE(shell.Calls().empty());

    tray.host = true;
    // Setting the flag alone announces nothing; this notice is what brings the icon, and the pump
    // lets it take effect.
    vl::mfc::desktop::TrayHostChanged(true);
    kit::PumpMessages(20);
    // The layer knows the icon by its window and id (0).
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(owner.GetSafeHwnd())) << 32;
    // The key has the window handle above the lower 32 bits and the id in them, so handle 0x12
    // with id 0 gives 0x1200000000. The count is checked first because the index below would
    // create a missing entry.
    ASSERT_EQ(tray.shown.count(key), 1u);
    EXPECT_EQ(tray.shown[key], L"Velmor");
}

TEST_F(TrayTest, TheServiceLayersTrayIsThisController)
{
    Create();
    ITrayNotices* hooked = CSystemTrayController::Notices();
    // Only kind and text can be given through this interface. The call comes from the window
    // thread, so the detail can be read right after it.
    hooked->ShowItemDetail(3, L"正在登录...");
    tagTrayItemInfo info;
    ASSERT_TRUE(controller->GetCurrentDetail(&info));
    EXPECT_EQ(info.nKind, 3);
    EXPECT_EQ(std::wstring(info.szText), L"正在登录...");
    hooked->RemoveItemDetail();
    EXPECT_FALSE(HasDetail());

    hooked->SetWelcomeTip();
    // The same text as tip code 1.
    EXPECT_EQ(Tip(), CString(L"使用VelmorPC客户端可以随时随地的拨打您所需要的电话号码！"));
    // A text that is not in the code table is shown as given.
    hooked->SetTooltipText(L"登陆失败，\r\n请输入正确的账号信息或重启客户端后重试！");
    EXPECT_EQ(Tip(), CString(L"登陆失败，\r\n请输入正确的账号信息或重启客户端后重试！"));

    // While active, mode 1 selects slot 2 and the modes 0 and 3 slot 0; inactive with mode 0
    // selects slot 1.
    const struct {
        bool active;
        int mode;
        int slot;
    } states[] = {{true, 0, 0}, {true, 1, 2}, {true, 3, 0}, {false, 0, 1}};
    for (const auto& s : states) {
        hooked->SetActive(s.active, s.mode);
        EXPECT_EQ(controller->GetTray()->GetIcon(), controller->GetTray()->GetStateIcon(s.slot));
    }
    // The loop only compares slots with each other, so the icons behind slots 0 and 2 are checked
    // here.
    EXPECT_EQ(controller->GetTray()->GetStateIcon(0), Icon(CSystemTrayController::kIconActive));
    EXPECT_EQ(controller->GetTray()->GetStateIcon(2), Icon(CSystemTrayController::kIconActiveOther));

    hooked->ShowBalloon(L"Velmor重新生成了图标", 2000, 1);
    ASSERT_FALSE(shell.With(NIF_INFO).empty());
    EXPECT_EQ(shell.With(NIF_INFO).back().info, L"Velmor重新生成了图标");
}

} // namespace
