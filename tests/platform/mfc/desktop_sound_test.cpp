// PlaySound: its flags over a replaced player, and a WAV played for real to a PulseAudio
// server the test starts with a null sink.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "mfc_test_util.h"
#include "mfc/desktop.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace desk = vl::mfc::desktop;

// A mono 16-bit 8 kHz WAV of `ms` milliseconds of a quiet square wave.
std::string WaveImage(int ms)
{
    // At 8 kHz there are 8 samples to a millisecond: 50 ms gives 400 samples, 800 data bytes and
    // an image of 844 bytes with its 44-byte header.
    const uint32_t samples = uint32_t(8 * ms);
    const uint32_t dataSize = samples * 2;
    std::string w;
    // RIFF numbers are little-endian, so they are written byte by byte, lowest first, whatever the
    // order of the machine.
    auto u32 = [&w](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            w += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&w](uint16_t v) {
        w += char(v & 0xFF);
        w += char(v >> 8);
    };
    w += "RIFF";
    // The RIFF size leaves out the tag and the size field themselves: 44 header bytes less 8 is
    // 36.
    u32(36 + dataSize);
    w += "WAVEfmt ";
    u32(16);
    u16(1);      // PCM
    u16(1);      // mono
    u32(8000);   // samples per second
    u32(16000);  // bytes per second
    u16(2);      // block align
    u16(16);     // bits per sample
    w += "data";
    u32(dataSize);
    // The level flips every 20 samples, so a period is 40 samples, or 200 Hz. The cast keeps the
    // two's complement bits of -2000.
    for (uint32_t i = 0; i < samples; ++i)
        u16(uint16_t((i / 20) % 2 ? 2000 : -2000));
    return w;
}

// Records what the sound code asks for and plays nothing. The end callback is kept for the test to
// call, so the test decides when a sound ends and whether it ended well (true) or failed (false).
class FakePlayer final : public desk::SoundBackend {
public:
    bool Play(const std::string& path, bool loop, std::function<void(bool)> ended) override
    {
        plays.push_back({path, loop});
        // A sound given in memory reaches the player as a path too, so the bytes are read during
        // the call and nothing depends on the file being there later.
        QFile f(QString::fromStdString(path));
        f.open(QIODevice::ReadOnly);
        lastBytes = f.readAll().toStdString();
        end = std::move(ended);
        return true;
    }
    // Counts, and does not call `end`: whoever waits for a stopped sound has to be woken by the
    // sound code itself.
    void Stop() override { ++stops; }

    struct PlayCall {
        std::string path;
        bool loop;
    };
    std::vector<PlayCall> plays;
    std::string lastBytes;
    std::function<void(bool)> end;
    int stops = 0;
};

class SoundFlags : public ::testing::Test {
protected:
    void SetUp() override
    {
        desk::SetSoundBackend(&player);
        ASSERT_TRUE(dir.isValid());
        wav = dir.filePath("ring.wav").toStdWString();
        std::ofstream(QString::fromStdWString(wav).toStdString(), std::ios::binary) << WaveImage(50);
        // The extension says WAV and the content does not, so a refusal of this file must come
        // from looking inside it.
        text = dir.filePath("notes.wav").toStdWString();
        std::ofstream(QString::fromStdWString(text).toStdString()) << "not a sound";
    }
    void TearDown() override
    {
        // Ends a sound the test left playing while the player is still installed, so the next test
        // does not start with one counted as playing.
        if (player.end)
            player.end(true);
        desk::SetSoundBackend(nullptr);
    }

    FakePlayer player;
    QTemporaryDir dir;
    std::wstring wav, text;
};

TEST_F(SoundFlags, WhatPlaysAndWhatIsRefused)
{
    struct Case {
        const char* name;
        std::wstring sound;
        DWORD flags;
        BOOL result;
        bool plays;
        bool loop;
    };
    // The sounds are not ended between rounds; without SND_NOSTOP a new one simply takes over. A
    // flag set that names no kind is read as a file name, and a loop without SND_ASYNC is refused,
    // since such a call could not return.
    const Case cases[] = {
        {"a file, asynchronously", wav, SND_FILENAME | SND_ASYNC | SND_NODEFAULT, TRUE, true, false},
        {"a file looping", wav, SND_FILENAME | SND_ASYNC | SND_LOOP, TRUE, true, true},
        {"looping needs async", wav, SND_FILENAME | SND_LOOP, FALSE, false, false},
        {"a missing file", dir.filePath("none.wav").toStdWString(), SND_FILENAME | SND_ASYNC, FALSE, false, false},
        {"a file that is no WAV", text, SND_FILENAME | SND_ASYNC, FALSE, false, false},
        {"a system alias", L"SystemAsterisk", SND_ALIAS | SND_ASYNC, FALSE, false, false},
        {"no kind: a file name", wav, SND_ASYNC, TRUE, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.plays.clear();
        EXPECT_EQ(PlaySoundW(c.sound.c_str(), nullptr, c.flags), c.result);
        ASSERT_EQ(player.plays.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            EXPECT_EQ(player.plays[0].path, QString::fromStdWString(wav).toStdString());
            EXPECT_EQ(player.plays[0].loop, c.loop);
        }
    }
}

TEST_F(SoundFlags, OneSoundAtATime)
{
    // sndPlaySound's 0x20011: a file, asynchronously, not over a sound that plays.
    ASSERT_TRUE(sndPlaySoundW(wav.c_str(), 0x20011));
    // The first sound still counts as playing because its end has not been called.
    EXPECT_FALSE(sndPlaySoundW(wav.c_str(), 0x20011));
    EXPECT_TRUE(PlaySoundW(wav.c_str(), nullptr, SND_FILENAME | SND_ASYNC));  // replaces it
    // The first sound and its replacement; the refused call must not have reached the player.
    EXPECT_EQ(player.plays.size(), 2u);
    // Once it ended, NOSTOP plays again.
    player.end(true);
    EXPECT_TRUE(sndPlaySoundW(wav.c_str(), 0x20011));
    // Null stops.
    const int stops = player.stops;
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, SND_ASYNC));
    // Compared with the count just before, since replacing a sound may have stopped the player as
    // well.
    EXPECT_EQ(player.stops, stops + 1);
    // No end was reported after the stop, so this passes only if stopping itself frees the player
    // for SND_NOSTOP.
    EXPECT_TRUE(sndPlaySoundW(wav.c_str(), 0x20011));
}

TEST_F(SoundFlags, AWavImageInMemoryPlaysItsOwnBytes)
{
    // The call takes a pointer without a length, so the end must come from the sizes in the
    // header. Here that is 364 bytes, 44 of header and 320 of samples, and the text after them
    // must not be copied.
    const std::string image = WaveImage(20) + "trailing bytes not in the image";
    ASSERT_TRUE(PlaySoundW(reinterpret_cast<LPCWSTR>(image.data()), nullptr, SND_MEMORY | SND_ASYNC));
    EXPECT_EQ(player.lastBytes, WaveImage(20));
    const std::string notWave = "RIFX0000WAVE";
    EXPECT_FALSE(PlaySoundW(reinterpret_cast<LPCWSTR>(notWave.data()), nullptr, SND_MEMORY | SND_ASYNC));
}

// A UI thread whose whole life is one synchronous sound.
class CSoundThread : public CWinThread {
public:
    std::wstring sound;
    // Written by the sound thread and read by the main one. It is set before the call, so it says
    // that the call is about to begin, not that the sound plays.
    std::atomic<bool> waiting {false};
    // Neither TRUE nor FALSE, so a thread that never got its answer fails both comparisons.
    BOOL result = -1;
    BOOL InitInstance() override
    {
        waiting = true;
        result = PlaySoundW(sound.c_str(), nullptr, SND_FILENAME | SND_SYNC);
        // FALSE ends the thread without entering its message loop, so its handle is signalled soon
        // after the sound call returns.
        return FALSE;
    }
};

TEST_F(SoundFlags, AUiThreadWaitingForItsSoundWakesFromTheEndNotFromAPoll)
{
    struct Case {
        const char* name;
        std::function<void()> end;
        BOOL result;
    };
    const Case cases[] = {
        {"the sound ends", [this] { player.end(true); }, TRUE},
        {"the sound fails", [this] { player.end(false); }, FALSE},
        {"a newer sound replaces it",
         [this] { EXPECT_TRUE(PlaySoundW(wav.c_str(), nullptr, SND_FILENAME | SND_ASYNC)); }, FALSE},
        // The player reports no end for a stopped sound; the waiter must not sit out its time limit.
        {"another thread stops every sound", [] { EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0)); }, FALSE},
        {"another thread purges", [] { EXPECT_TRUE(PlaySoundW(nullptr, nullptr, SND_PURGE)); }, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = new CSoundThread();
        t->sound = wav;
        // The object must survive its thread: the handle and the result are read after the end,
        // and the test deletes it itself.
        t->m_bAutoDelete = FALSE;
        ASSERT_TRUE(t->CreateThread());
        // player.end is set once Play was called, which `waiting` alone does not show.
        ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return t->waiting && player.end; }));
        // While the sound plays the loop sleeps; a check every 2 ms would wake it some 150 times.
        {
            mfctest::WakeCounter counter;
            vl::mfc::test::PumpMessages(300);
            EXPECT_LT(counter.wakes, 20);
        }
        // A zero timeout just asks: the thread must still be inside its synchronous call.
        EXPECT_EQ(WaitForSingleObject(t->m_hThread, 0), DWORD(WAIT_TIMEOUT));
        c.end();
        ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0; }));
        EXPECT_EQ(t->result, c.result);
        delete t;
        // After the replacement case this callback belongs to the newer sound, which is still
        // playing and is ended here.
        if (player.end)
            player.end(true);
        // Cleared so that the next round waits for its own Play instead of finding the callback of
        // this one.
        player.end = nullptr;
    }
}

// A PulseAudio server of the test's own, with a null sink, on a private socket.
class NullSinkServer {
public:
    // Returns true once the server's socket exists, waiting up to 10 s for it. On false the caller
    // skips its test.
    bool Start()
    {
        if (!dir.isValid())
            return false;
        const std::string d = dir.path().toStdString();
        socket = d + "/native";
        const std::string load = "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
        const std::string home = "HOME=" + d, runtime = "XDG_RUNTIME_DIR=" + d, pulse = "PULSE_RUNTIME_PATH=" + d;
        // This is the server's whole environment, not an addition to the test's own, so the user's
        // PulseAudio folders stay out of it.
        std::vector<std::string> env = {home, runtime, pulse, "PATH=/usr/bin:/bin"};
        // The pointers lead into the strings of `env`, which therefore must not change or go away
        // before the spawn. The null entry ends the list.
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Staying in the foreground keeps the server the process whose id posix_spawnp returned,
        // which the destructor signals. With -n it loads no default script, just the modules named
        // here.
        const char* argv[] = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                              "module-null-sink sink_name=velmor_null", "-L", load.c_str(), nullptr};
        // Its chatter goes to a log beside its socket.
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        const std::string log = d + "/pulseaudio.log";
        posix_spawn_file_actions_addopen(&io, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Comes after the open, so that standard error follows standard output into the log.
        posix_spawn_file_actions_adddup2(&io, 1, 2);
        const int rc = posix_spawnp(&pid, "pulseaudio", &io, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&io);
        if (rc != 0) {
            // After a failed spawn the id is not to be relied on; zero keeps the destructor from
            // signalling it.
            pid = 0;
            return false;
        }
        return vl::mfc::test::PumpUntil([&] { return access(socket.c_str(), F_OK) == 0; }, 10000);
    }
    ~NullSinkServer()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the server before the members are destroyed, so it is gone when its folder is
            // removed.
            waitpid(pid, nullptr, 0);
        }
    }

    QTemporaryDir dir;
    std::string socket;
    pid_t pid = 0;
};

TEST(Sound, AWavPlaysToTheEndOnANullSink)
{
    NullSinkServer server;
    if (!server.Start())
        GTEST_SKIP() << "pulseaudio could not be started";
    setenv("PULSE_SERVER", ("unix:" + server.socket).c_str(), 1);
    QTemporaryDir dir;
    const QString file = dir.filePath("通话.wav");
    {
        // The inner scope closes the stream, so the whole file is on disk before it is played.
        std::ofstream out(file.toStdString(), std::ios::binary);
        out << WaveImage(300);
    }
    // Played synchronously: it returns when the sound has ended, without error.
    EXPECT_TRUE(PlaySoundW(file.toStdWString().c_str(), nullptr, SND_FILENAME | SND_SYNC | SND_NODEFAULT));
    // A loop runs until stopped.
    EXPECT_TRUE(PlaySoundW(file.toStdWString().c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_LOOP));
    vl::mfc::test::PumpMessages(500);
    // The sound lasts 300 ms and 500 ms have passed, so it can still be playing only because it
    // loops.
    EXPECT_FALSE(sndPlaySoundW(file.toStdWString().c_str(), SND_ASYNC | SND_NOSTOP));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_TRUE(sndPlaySoundW(file.toStdWString().c_str(), SND_ASYNC | SND_NOSTOP));
    PlaySoundW(nullptr, nullptr, 0);
    vl::mfc::test::PumpMessages(100);

    // A minute-long sound played synchronously by a UI thread, stopped from the main thread:
    // the thread's call returns at once (5 s is a generous correctness bound).
    const QString longFile = dir.filePath("long.wav");
    {
        std::ofstream out(longFile.toStdString(), std::ios::binary);
        out << WaveImage(60000);
    }
    auto* t = new CSoundThread();
    t->sound = longFile.toStdWString();
    t->m_bAutoDelete = FALSE;
    ASSERT_TRUE(t->CreateThread());
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return bool(t->waiting); }));
    // With the real player there is no callback to watch, so this gives the call time to get from
    // `waiting` to a playing sound.
    vl::mfc::test::PumpMessages(300);
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    EXPECT_TRUE(vl::mfc::test::PumpUntil([&] { return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0; }, 5000));
    EXPECT_EQ(t->result, FALSE);
    delete t;
    unsetenv("PULSE_SERVER");
}

} // namespace
