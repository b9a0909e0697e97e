// The ring tone player and the incoming windows' counted ring.
#include "qpui_fakes.h"

#include "RingSound.h"

using namespace qpuitest;
using namespace qpui;

namespace {

// What reached the sound service: "play(file,flags)" or "stop(flags)".
struct FakeAudio {
    // Filled by the output hook, one line for each play or stop, so the line count is the number
    // of calls that got through to the service.
    LineLog lines;
    // The hook returns this for plays and stops alike.
    BOOL result = TRUE;
    FakeAudio()
    {
        // CSound is a singleton that outlives each test, and the hook holds a pointer to this
        // object. The destructor therefore has to take the hook out again, or the next sound would
        // run into a dead object.
        CSound::Instance().SetOutput([this](const wchar_t* file, DWORD flags) {
            lines.Add(file ? vl::FormatA("play(%ls,0x%x)", file, unsigned(flags)) : vl::FormatA("stop(0x%x)", unsigned(flags)));
            return result;
        });
    }
    ~FakeAudio() { CSound::Instance().SetOutput(nullptr); }
};

TEST(Sound, WaveFilesOnly)
{
    FakeAudio audio;
    auto& sound = CSound::Instance();
    // The type is matched without regard to case, and an empty or null type counts as a wave file.
    // An empty or null path is refused even when the type is right.
    const struct {
        const wchar_t* path;
        const wchar_t* type;
        int result;
    } cases[] = {
        {L"/r/ring.wav", L"wav", 1},
        {L"/r/ring.wav", L"", 1},
        {L"/r/ring.wav", nullptr, 1},
        {L"", L"WAV", 0},
        {nullptr, L"WAV", 0},
        {L"/r/ring.mp3", L"MP3", 0},
    };
    for (const auto& c : cases) {
        audio.lines.Clear();
        EXPECT_EQ(c.result, sound.PlaySound(c.path, c.type, 0x20001)) << (c.type ? c.type : L"null");
        // The expected result doubles as the expected line count: 1 means one play line, 0 means
        // that nothing reached the service.
        EXPECT_EQ(size_t(c.result), audio.lines.Size());
    }
    audio.lines.Clear();
    // Stopping a type that is not played here must not reach the service either, as it would cut
    // off a wave that is sounding.
    sound.StopSound(L"MP3");
    EXPECT_EQ(0u, audio.lines.Size());
    sound.StopSound(L"");
    sound.StopSound(L"Wav");
    EXPECT_EQ((std::vector<std::string> {"stop(0x1)", "stop(0x1)"}), audio.lines.Lines());
    // The flag sits on the shared singleton, so it is set back below before the next test plays
    // anything.
    sound.m_bEnabled = FALSE;
    EXPECT_EQ(0, sound.PlaySound(L"/r/ring.wav", L"WAV", 0x20001));
    sound.m_bEnabled = TRUE;
}

TEST(Sound, TheRingStopsWithTheLastRinger)
{
    FakeAudio audio;
    auto& sound = CSound::Instance();
    // A start without a file is not counted. The count then runs 0, 1, 2 through the starts and 1,
    // 0, 0 through the three stops further down.
    EXPECT_EQ(0, sound.StartRing(L""));
    EXPECT_EQ(1, sound.StartRing(L"/r/ring.wav"));
    EXPECT_EQ(1, sound.StartRing(L"/r/ring.wav"));
    // Only the first ringer starts the tone; the second just raises the count.
    EXPECT_EQ((std::vector<std::string> {"play(/r/ring.wav,0x20009)"}), audio.lines.Lines());
    sound.StopRing();
    EXPECT_EQ(1u, audio.lines.Size()); // one window still rings
    sound.StopRing();
    sound.StopRing(); // one stop too many changes nothing
    EXPECT_EQ((std::vector<std::string> {"play(/r/ring.wav,0x20009)", "stop(0x1)"}), audio.lines.Lines());
    EXPECT_EQ(0, sound.Ringing());
}

// Replaces the ring file setting by a member. The lambda reads ringFile at the moment it is asked,
// so a test can change it up to the time the call comes in.
struct RingTest : ServerFixture {
    FakeAudio audio;
    std::wstring ringFile = L"/r/ring.wav";
    void SetUp() override
    {
        ServerFixture::SetUp();
        CSCallInDlg::s_ringSetting = [this] { return ringFile; };
    }
    void TearDown() override
    {
        ServerFixture::TearDown();
        // The setting is static, and the lambda in it points at this fixture, so the real function
        // has to be back before the fixture goes.
        CSCallInDlg::s_ringSetting = &CSCallInDlg::DatabaseRingFile;
    }
};

TEST_F(RingTest, AnsweringOneOfTwoCallsLeavesTheOtherRinging)
{
    Start();
    PHONE_INFO self, a, b;
    a.pstrPhone = const_cast<char*>("13800000011");
    b.pstrPhone = const_cast<char*>("13800000022");
    CALL_PARTY_INFO pa[2], pb[2];
    // Both calls share one record for party 0. Party 1 is the one marked with 1 and carries the
    // caller's number.
    pa[0].pPhone = pb[0].pPhone = &self;
    pa[1].uWhoIsCall = pb[1].uWhoIsCall = 1;
    pa[1].pPhone = &a;
    pb[1].pPhone = &b;
    // The second value is the session id, 61 and 62, which the state events below use to name the
    // call.
    CALL_PARTY_ARRAY first {0, 61, 2, pa}, second {0, 62, 2, pb};
    VARIANT v1 = vl::com::ByRefVariant(&first), v2 = vl::com::ByRefVariant(&second);
    server->OpenSCall(2, &v1);
    server->OpenSCall(2, &v2);
    CQPUIFactory* f = object->Factory();
    // Collected afresh at every use, because windows come and go while messages are pumped. The
    // cast relies on this test opening nothing but incoming calls.
    auto windows = [&] {
        std::vector<CSCallInDlg*> w;
        for (CSUINode* n : f->Nodes())
            if (n->m_pMainWnd && ::IsWindow(n->m_pMainWnd->GetSafeHwnd()))
                w.push_back(static_cast<CSCallInDlg*>(n->m_pMainWnd));
        return w;
    };
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return windows().size() == 2; }));
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return CSound::Instance().Ringing() == 2; }));
    EXPECT_EQ((std::vector<std::string> {"play(/r/ring.wav,0x20009)"}), audio.lines.Lines());

    // The first is answered on the answering phone: its ring stops, the other rings on.
    engine->FireFromEngine([](_IQPCallEvents* e) { e->OnStateEvent(61, 4, 0, 0, nullptr); });
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return CSound::Instance().Ringing() == 1; }));
    // Still the single play line: going from two ringers to one must not send a stop.
    EXPECT_EQ(1u, audio.lines.Size());
    // Index 1 is the second call because nodes are listed in the order the calls were opened.
    EXPECT_TRUE(windows()[1]->IsRinging());

    // The other caller gives up: the ring ends with it.
    engine->FireFromEngine([](_IQPCallEvents* e) { e->OnStateEvent(62, 8, 0, 0, nullptr); });
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return CSound::Instance().Ringing() == 0; }));
    EXPECT_EQ("stop(0x1)", audio.lines.Lines().back());
}

TEST_F(RingTest, NoRingWithoutAFile)
{
    ringFile.clear();
    Start();
    PHONE_INFO self, a;
    a.pstrPhone = const_cast<char*>("13800000033");
    CALL_PARTY_INFO p[2];
    p[0].pPhone = &self;
    p[1].uWhoIsCall = 1;
    p[1].pPhone = &a;
    CALL_PARTY_ARRAY array {0, 63, 2, p};
    VARIANT v = vl::com::ByRefVariant(&array);
    server->OpenSCall(2, &v);
    ASSERT_TRUE(vl::mfc::test::PumpUntil([&] { return object->Factory()->Nodes().size() == 1; }));
    // There is no event to wait for when nothing should happen, so the messages run for a fixed 50
    // ms to give a ring the chance to show up.
    vl::mfc::test::PumpMessages(50);
    EXPECT_EQ(0, CSound::Instance().Ringing());
    EXPECT_EQ(0u, audio.lines.Size());
}

} // namespace
