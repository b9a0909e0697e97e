// The template download server against the web double: pieces and progress, the end
// states, the user's file kept whole on failure, one job per type and the stop.
#include "TemplateStore_i.h"
#include "common/web_double_suite.h"

#include "com/atl.h"
#include "com/bstr.h"
#include "win/codepage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives the template download server through its COM interface and checks the events it fires
// against the files it leaves. A test scripts the web double's answer with Serve and starts a job
// with Download; the events reach the sink from the job's side while the test thread sleeps in
// WaitEnd until a state event for the type arrives. The event list lives as long as the test, so a
// type that is downloaded twice with both ends awaited needs Clear in between. Each test has a
// folder named after itself, which is what lets it count files to find leftovers.
struct Event {
    bool state; // false: progress
    int type;
    int value;
    bool operator==(const Event&) const = default;
};

// Events may come in while the test thread reads, so the list is touched with m_mutex held. They
// arrive through the two typed methods, which is why the type information and Invoke parts of
// IDispatch can stay stubs.
class Sink final : public CEmbeddedSink<_IDLTemplateStoreEvents> {
public:
    HRESULT GetTypeInfoCount(UINT* n) override
    {
        if (n)
            *n = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT OnDLTemplateProgress(emDLFileType type, LONG pos) override { return Add({false, type, pos}); }
    HRESULT OnDLTemplateState(emDLFileType type, emDLStateType state) override { return Add({true, type, state}); }

    // Waits for the state event of the type and returns every event of that type.
    std::vector<Event> WaitEnd(int type, std::chrono::milliseconds limit = 15s)
    {
        // A unique_lock, because wait_for has to release the mutex while it sleeps or Add could
        // not get in. On a timeout the events so far are returned, so a missing end shows as a
        // failed comparison and not as a hang.
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, limit, [&] { return Ended(type); });
        return Of(type);
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_events.clear();
    }
    std::vector<Event> Now(int type)
    {
        std::lock_guard lock(m_mutex);
        return Of(type);
    }

private:
    HRESULT Add(Event e)
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
        m_cv.notify_all();
        return S_OK;
    }
    // Called with m_mutex already held, as is Of; std::mutex is not recursive, so locking again
    // here would deadlock. Progress does not count as an end, and neither does a state event of
    // another type.
    bool Ended(int type) const
    {
        for (const Event& e : m_events)
            if (e.state && e.type == type)
                return true;
        return false;
    }
    std::vector<Event> Of(int type) const
    {
        std::vector<Event> out;
        for (const Event& e : m_events)
            if (e.type == type)
                out.push_back(e);
        return out;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Event> m_events;
};

Event Progress(int type, int pos)
{
    return {false, type, pos};
}
Event State(int type, emDLStateType state)
{
    return {true, type, state};
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so compare the result with non-empty content.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The alphabet repeats every 26 bytes, and 5120 is not a multiple of 26 (it leaves 24), so a lost
// or doubled block of that size shifts the letters and shows up in a comparison.
std::string Body(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}

// Three bytes make 24 bits, cut into four 6-bit indexes into the table; one or two bytes left over
// are padded with '='. For example "a" is 0x61, shifted to 0x610000, giving indexes 24 and 16 and
// so "YQ==", while "ab" gives "YWI=".
std::string B64(const std::string& bytes)
{
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for an empty body. The unsigned
    // char casts keep bytes from 0x80 up, such as UTF-8 text, from being sign-extended over their
    // neighbours' bits.
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
}

class TemplateStoreTest : public vltest::WebDoubleSuite {
protected:
    void SetUp() override
    {
        s_double->Reset();
        const char* home = std::getenv("VELMOR_HOME");
        m_folder = fs::path(home ? home : fs::temp_directory_path().string()) / "templates"
            / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files from an earlier run would upset the counts taken by FilesInFolder.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        ASSERT_EQ(vl::com::CreateInstance<IDLTemplateStore>(CLSID_DLTemplateStore, &m_store), S_OK);
        ASSERT_EQ(AtlAdvise(m_store, &m_sink, __uuidof(_IDLTemplateStoreEvents), &m_cookie), S_OK);
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp has failed, so the store may still be null.
        // Closing comes before unadvising so that a running job can still deliver its last event
        // to the connected sink.
        if (m_store) {
            m_store->CloseTemplateStore();
            AtlUnadvise(m_store, __uuidof(_IDLTemplateStoreEvents), m_cookie);
            m_store->Release();
        }
    }

    // Serves `body` at `path` with the answer's other keys (a JSON fragment).
    void Serve(const std::string& path, const std::string& body, const std::string& more = "")
    {
        // The body travels as base64, so it needs no JSON escaping; path and more are pasted in
        // unchanged and must already be valid there. With more set to "status": 404 the answer is
        // {"/tpl/fail.csv": {"body_b64": "...", "status": 404}}.
        s_double->Script("{\"" + path + "\": {\"body_b64\": \"" + B64(body) + "\"" + (more.empty() ? "" : ", ")
            + more + "}}");
    }
    HRESULT Download(emDLFileType type, const std::string& path, const fs::path& target)
    {
        // An empty path must stay an empty address, not become the double's root. Both strings are
        // freed when this returns, although the job may still be running.
        CComBSTR url(vl::Utf8ToWide(path.empty() ? std::string() : s_double->Url(path)));
        CComBSTR save(vl::Utf8ToWide(target.string()));
        return m_store->DownloadFile(type, url.m_str, save.m_str);
    }
    size_t FilesInFolder() const
    {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(m_folder)) {
            (void)e;
            ++n;
        }
        return n;
    }

    fs::path m_folder;
    IDLTemplateStore* m_store = nullptr;
    Sink m_sink;
    DWORD m_cookie = 0;
};

TEST_F(TemplateStoreTest, PiecesAndProgressByTheAnnouncedLength)
{
    // The expected values fit reads of 5120 bytes with the percentage rounded down: for 10241
    // bytes, 512000 / 10241 gives 49, 1024000 / 10241 gives 99, and the last single byte gives
    // 100. Each row has its own type, so the events need no clearing between rows.
    struct Case {
        emDLFileType type;
        size_t size;
        std::vector<int> progress;
    } cases[] = {
        {eImportLinkmanCsv, 1024, {100}},
        {eImportLinkmanTxt, 1025, {100}},
        {eMultipleShortMailCsv, 10241, {49, 99, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string path = "/tpl/" + std::to_string(c.size) + "/addressbook.csv";
        std::string body = Body(c.size);
        Serve(path, body);
        fs::path target = m_folder / (std::to_string(c.size) + ".csv");
        ASSERT_EQ(Download(c.type, path, target), S_OK);
        std::vector<Event> expected;
        for (int p : c.progress)
            expected.push_back(Progress(c.type, p));
        expected.push_back(State(c.type, eDLFinish));
        EXPECT_EQ(m_sink.WaitEnd(c.type), expected);
        EXPECT_EQ(ReadFile(target), body);
    }
    EXPECT_EQ(FilesInFolder(), 3u);
    auto requests = s_double->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/tpl/1024/addressbook.csv");
}

TEST_F(TemplateStoreTest, FailuresKeepTheEarlierFileAndLeaveNoTemporaryFile)
{
    // Each row spoils the answer in one way; "short body", for instance, announces 3000 bytes and
    // sends 2000.
    struct Case {
        const char* what;
        std::string more;
    } cases[] = {
        {"short body", "\"length\": 3000"},
        {"not found", "\"status\": 404"},
        {"no Content-Length", "\"no_length\": true"},
        {"chunked", "\"chunked\": true, \"pieces\": [500, 500]"},
        {"zero length", "\"length\": 0"},
    };
    const emDLFileType t = eImportLinkmanCsv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path target = m_folder / "addressbook.csv";
        {
            // The temporary stream closes at the end of the statement, so the old content is on
            // disk before the job starts.
            std::ofstream(target, std::ios::binary) << "earlier file";
        }
        Serve("/tpl/fail.csv", Body(2000), c.more);
        ASSERT_EQ(Download(t, "/tpl/fail.csv", target), S_OK);
        std::vector<Event> events = m_sink.WaitEnd(t);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), State(t, eDLFail));
        EXPECT_EQ(ReadFile(target), "earlier file");
        EXPECT_EQ(FilesInFolder(), 1u);
        // The type is free again as soon as its end is heard.
        m_sink.Clear();
    }
}

TEST_F(TemplateStoreTest, OneJobPerTypeAndTypesRunSideBySide)
{
    // The delays between pieces keep the first job busy while the second call for its type comes
    // in. That call also returns S_OK, so only the absent file and the request count of 2 show it
    // was dropped.
    Serve("/tpl/slow.csv", Body(4000), "\"pieces\": [1000, 1000, 1000], \"piece_delay\": 0.3");
    fs::path first = m_folder / "first.csv";
    fs::path ignored = m_folder / "ignored.csv";
    fs::path other = m_folder / "other.txt";
    ASSERT_EQ(Download(eImportLinkmanCsv, "/tpl/slow.csv", first), S_OK);
    ASSERT_EQ(Download(eImportLinkmanCsv, "/tpl/slow.csv", ignored), S_OK);
    ASSERT_EQ(Download(eImportLinkmanTxt, "/tpl/slow.csv", other), S_OK);
    EXPECT_EQ(m_sink.WaitEnd(eImportLinkmanCsv).back(), State(eImportLinkmanCsv, eDLFinish));
    EXPECT_EQ(m_sink.WaitEnd(eImportLinkmanTxt).back(), State(eImportLinkmanTxt, eDLFinish));
    EXPECT_EQ(ReadFile(first), Body(4000));
    EXPECT_EQ(ReadFile(other), Body(4000));
    EXPECT_FALSE(fs::exists(ignored));
    EXPECT_EQ(s_double->Requests().size(), 2u);
}

TEST_F(TemplateStoreTest, CloseStopsATrickleAndWaitsForItsWorker)
{
    // With a second between pieces, the trickle outlasts the 5 seconds allowed to Close below, so
    // a Close that let the download run out would fail. The first 6000 bytes hold one full block
    // of 5120, and 512000 / 20000 rounds down to 25; the small pieces do not fill a second block.
    Serve("/tpl/trickle.csv", Body(20000), "\"pieces\": [6000, 10, 10, 10, 10, 10, 10, 10, 10, 10], \"piece_delay\": 1");
    fs::path target = m_folder / "trickle.csv";
    ASSERT_EQ(Download(eImportLinkmanCsv, "/tpl/trickle.csv", target), S_OK);
    // Wait until the first piece is in.
    for (int i = 0; i < 100 && m_sink.Now(eImportLinkmanCsv).empty(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(m_sink.Now(eImportLinkmanCsv), std::vector<Event> {Progress(eImportLinkmanCsv, 25)});

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_store->CloseTemplateStore(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The worker has ended: its last event is already in, and nothing was left behind.
    EXPECT_EQ(m_sink.Now(eImportLinkmanCsv).back(), State(eImportLinkmanCsv, eDLStop));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(FilesInFolder(), 0u);

    // Later calls do nothing.
    EXPECT_EQ(Download(eImportLinkmanTxt, "/tpl/trickle.csv", target), S_OK);
    EXPECT_EQ(m_store->CloseTemplateStore(), S_OK);
    // Gives a job started by mistake time to show itself before the checks for no event and no
    // second request.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(m_sink.Now(eImportLinkmanTxt).empty());
    EXPECT_EQ(s_double->Requests().size(), 1u);
}

TEST_F(TemplateStoreTest, AnEmptyAddressIsRefusedAndBlocksNothing)
{
    fs::path target = m_folder / "addressbook.txt";
    // The refusal is silent: S_OK and no event. The second half then uses the same type, which
    // would be ignored if the refused call had left it marked as busy.
    ASSERT_EQ(Download(eImportLinkmanTxt, "", target), S_OK);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(m_sink.Now(eImportLinkmanTxt).empty());
    EXPECT_FALSE(fs::exists(target));

    Serve("/tpl/addressbook.txt", "分组,姓名");
    ASSERT_EQ(Download(eImportLinkmanTxt, "/tpl/addressbook.txt", target), S_OK);
    EXPECT_EQ(m_sink.WaitEnd(eImportLinkmanTxt).back(), State(eImportLinkmanTxt, eDLFinish));
    EXPECT_EQ(ReadFile(target), "分组,姓名");
}

TEST_F(TemplateStoreTest, AnUnreachableServerFails)
{
    fs::path target = m_folder / "x.csv";
    // Port 1 on the loopback address normally has no listener, so the job ends with a failure and
    // no progress before it.
    CComBSTR url(L"http://127.0.0.1:1/addressbook.csv");
    CComBSTR save(vl::Utf8ToWide(target.string()));
    ASSERT_EQ(m_store->DownloadFile(eMultipleShortMailTxt, url.m_str, save.m_str), S_OK);
    EXPECT_EQ(m_sink.WaitEnd(eMultipleShortMailTxt), std::vector<Event> {State(eMultipleShortMailTxt, eDLFail)});
    EXPECT_EQ(FilesInFolder(), 0u);
}

} // namespace
