// What the quick-dial tests share: a clock whose pauses pass at once, spy windows that
// record what each notify key receives, and a scripted web client.
#pragma once

#include "QuickDialData.h"

#include "common/class_registration.h"
#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace qdtest {

using namespace vlqd;

// Pauses advance the clock and return at once.
class FakeClock final : public vlqd::IQDClock {
public:
    // Adds the pause to the time and logs it, without blocking the thread: Pause(500) then
    // Pause(200) on a new clock leaves Now() at 700 and Sleeps() at {500, 200}. The lock lets code
    // under test pause on one thread while the test reads on another.
    void Pause(DWORD ms) override
    {
        std::lock_guard lock(m_lock);
        m_now += ms;
        m_sleeps.push_back(ms);
    }
    ULONGLONG Now() override
    {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    std::vector<DWORD> Sleeps()
    {
        std::lock_guard lock(m_lock);
        return m_sleeps;
    }

private:
    std::mutex m_lock;
    ULONGLONG m_now = 0;
    std::vector<DWORD> m_sleeps;
};

// One message a spy window received.
struct Received {
    // The defaults let an expected entry be written with just its leading values, such as {3,
    // msg}. A key of -1 means that the window belongs to no known key.
    Received(int k = -1, UINT m = 0, WPARAM w = 0, LPARAM l = 0, ULONGLONG t = 0, std::wstring s = {})
        : key(k), msg(m), wParam(w), lParam(l), at(t), text(std::move(s))
    {
    }
    int key = -1;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ULONGLONG at = 0;  // the fake clock's time when it arrived
    std::wstring text; // the text of a dial error record (which the spy frees)
    // Compares key, message and lParam only, so an expected entry need not know wParam, arrival
    // time or text. Two dial errors on one key are therefore equal whatever their text, because
    // Proc sets their lParam to 0; check text separately.
    bool operator==(const Received& o) const { return key == o.key && msg == o.msg && lParam == o.lParam; }
};

// GoogleTest finds this operator through the namespace and uses it to print entries when a
// comparison fails.
inline std::ostream& operator<<(std::ostream& os, const Received& r)
{
    return os << "{key " << r.key << ", " << r.msg << ", lParam " << r.lParam << "}";
}

// A window per notify key that records what it receives, in order, over all keys.
class Spies {
public:
    // The clock is not owned and must outlive the spies. With a null clock every entry arrives at
    // time 0.
    explicit Spies(vlqd::IQDClock* clock = nullptr) : m_clock(clock)
    {
        // The static initialiser registers the window class once per process; later Spies objects
        // reuse it, since a second RegisterClassW under the same name would fail.
        static LPCWSTR cls = [] {
            WNDCLASSW wc {};
            wc.lpfnWndProc = &Spies::Proc;
            wc.lpszClassName = L"QDSpyWindow";
            RegisterClassW(&wc);
            return L"QDSpyWindow";
        }();
        // Proc is static and finds its object through this pointer, so one Spies object records at
        // a time: a second one built while the first lives takes over the recording.
        s_current = this;
        // Keys 0 to 13 get a window. Another key makes Window() and Destroy() throw
        // std::out_of_range from at(). The windows belong to the constructing thread, so posted
        // messages arrive only while that thread pumps.
        for (int key = 0; key <= 13; ++key) {
            HWND h = CreateWindowExW(0, cls, L"spy", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            m_windows[key] = h;
            m_keys[h] = key;
        }
    }
    ~Spies()
    {
        // Messages still queued are delivered before the windows go. A queued dial error carries a
        // heap record that Proc frees; destroying its window first would drop the message and leak
        // the record.
        Pump(50);
        // Destroy() leaves its handle in the map, so a window a test has already destroyed is
        // skipped here.
        for (auto& [key, h] : m_windows)
            if (IsWindow(h))
                DestroyWindow(h);
        s_current = nullptr;
    }
    // A copy would destroy the same windows a second time, and s_current could point at only one
    // of the two.
    Spies(const Spies&) = delete;
    Spies& operator=(const Spies&) = delete;

    HWND Window(int key) const { return m_windows.at(key); }
    // Registers every key's window with the data object.
    void RegisterWith(CQuickDialData& data)
    {
        for (auto& [key, h] : m_windows)
            data.SetNotifyWnd(h, key);
    }
    // The handle stays in m_windows, so Window(key) and RegisterWith() still hand out the dead
    // handle. Call it on the thread that built the spies, as DestroyWindow requires.
    void Destroy(int key) { DestroyWindow(m_windows.at(key)); }

    std::vector<Received> Log() const
    {
        std::lock_guard lock(m_lock);
        return m_log;
    }
    // Filters one snapshot taken by Log(), so entries keep their order of arrival and the lock is
    // not held while they are copied out.
    std::vector<Received> For(int key) const
    {
        std::vector<Received> out;
        for (auto& r : Log())
            if (r.key == key)
                out.push_back(r);
        return out;
    }
    // Messages still in the queue are not removed and will be logged at the next pump; pump first
    // when a clean start matters.
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_log.clear();
    }
    // Pumps until `count` messages were received (true) or `ms` passed.
    bool WaitCount(size_t count, int ms = 5000)
    {
        // Counts entries of all keys since the last Clear(), and more than `count` also satisfies
        // it. Pumping is what lets the posted messages reach Proc during the wait.
        return vl::mfc::test::PumpUntil([&] { return Log().size() >= count; }, ms);
    }
    static void Pump(int ms) { vl::mfc::test::PumpMessages(ms); }

private:
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        Spies* self = s_current;
        // Only messages numbered 1579 to 1700 are recorded and answered with 0. Window management
        // traffic such as WM_CREATE falls through to DefWindowProcW, so it never disturbs the
        // counts.
        if (self && msg >= 1579 && msg <= 1700) {
            Received r {self->m_keys.count(h) ? self->m_keys[h] : -1, msg, w, l,
                self->m_clock ? self->m_clock->Now() : 0, {}};
            // The lParam of this message is a pointer to a record that the receiver must delete.
            // Its text is copied first, and lParam is cleared so that the log keeps no dangling
            // pointer and comparisons do not depend on an address.
            if (msg == WM_QD_DIAL_ERROR_MSG) {
                auto* record = reinterpret_cast<QDDialErrorMsg*>(l);
                r.text = record->text;
                r.lParam = 0;
                delete record;
            }
            std::lock_guard lock(self->m_lock);
            self->m_log.push_back(r);
            return 0;
        }
        return DefWindowProcW(h, msg, w, l);
    }

    static inline Spies* s_current = nullptr;
    vlqd::IQDClock* m_clock;
    std::map<int, HWND> m_windows;
    std::map<HWND, int> m_keys;
    mutable std::mutex m_lock;
    std::vector<Received> m_log;
};

// ---- answers of the web client, allocated as the web client allocates them --------------

inline LPWSTR Dup(const std::wstring& s)
{
    return vl::com::TaskStrDup(s);
}

// Gives nullptr for no rows. Rows are assigned into raw memory, so T must be a plain struct, and
// its string pointers are copied as they are: the array then shares the strings with `rows`, so
// build fresh rows for each answer that will be freed.
template <class T>
T* TaskArray(const std::vector<T>& rows)
{
    if (rows.empty())
        return nullptr;
    auto* p = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
        p[i] = rows[i];
    return p;
}

// Only id, name and creation time vary; the remaining fields are equal in every row, so tests can
// expect them as constants.
inline ST_QDTask Task(ULONG id, const std::wstring& name, const std::wstring& createtime)
{
    return {id, Dup(name), Dup(L"王芳"), Dup(createtime), 1, 100, 3};
}

inline ST_QDPhoneInfo Phone(ULONG id, const std::wstring& number = L"13800138000")
{
    return {id, 7, Dup(L"张三"), Dup(number), Dup(L""), Dup(L"广东"), Dup(L"深圳"), 2, 1, 1};
}

// The rate is text passed on unchanged, which lets a test give an empty one. The counts 80, 60 and
// 12 are the same for every user.
inline ST_QDRank Rank(ULONG rank, ULONG user, const std::wstring& rate)
{
    return {rank, user, Dup(L"王芳"), 80, 60, 12, Dup(rate)};
}

// A web client whose answers the test scripts per method; it records every call.
class FakeWebLink : public CComObjectRootEx<CComMultiThreadModel>,
                    public IDispatchImpl<IVLWebLink>,
                    public vltest::RegisteredInstance<FakeWebLink> {
public:
    BEGIN_COM_MAP(FakeWebLink)
        COM_INTERFACE_ENTRY(IVLWebLink)
        COM_INTERFACE_ENTRY2(IDispatch, IVLWebLink)
    END_COM_MAP()

    std::function<void(ST_QDTaskArray*)> taskList;
    // A script runs on the calling thread with m_lock free, so it may itself call Calls() or
    // Count(). The script fields are not locked: set them before another thread can fetch. Without
    // a script the answer stays as the caller passed it.
    std::function<void(INT taskid, INT size, EN_QDPhoneStatus, ST_QDPhoneInfoArray*)> phoneList;
    std::function<void(ST_QDPhoneStatusCountArray*)> statusCount;
    std::function<void(EN_QDRankTarget, ST_QDRankArray*)> rank;
    std::function<void(ST_QDTaskProgress*)> progress;
    std::function<void(ST_QDPhoneDialInfo*)> dialInfo;
    std::function<void(ST_QDFollowInfoArray*)> followInfo;
    // Kept apart from fetchResult, so a submission can fail while the fetches still succeed.
    HRESULT dialedResult = S_OK;
    // What every fetch returns after its script filled the answer.
    HRESULT fetchResult = S_OK;

    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    // Counts the calls that begin with the prefix. "GetPhoneList(11" matches
    // "GetPhoneList(11,20,0)" but would also match task 110; end the prefix with a comma to pin
    // the id.
    size_t Count(const std::string& prefix)
    {
        size_t n = 0;
        for (auto& c : Calls())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }
    // The text pointers in these copies are null; the texts stand at the same index in
    // SubmittedTexts().
    std::vector<ST_QDCallResult> Submitted()
    {
        std::lock_guard lock(m_lock);
        return m_submitted;
    }
    // "dialedtime|description" of each submission.
    std::vector<std::wstring> SubmittedTexts()
    {
        std::lock_guard lock(m_lock);
        return m_submittedTexts;
    }
    std::vector<std::wstring> Collections()
    {
        std::lock_guard lock(m_lock);
        return m_collections;
    }

    HRESULT Init() override { return S_OK; }
    HRESULT GetTaskList(ULONGLONG user, ULONGLONG org, ST_QDTaskArray* p) override
    {
        Record("GetTaskList(" + std::to_string(user) + "," + std::to_string(org) + ")");
        if (taskList)
            taskList(p);
        return fetchResult;
    }
    HRESULT GetPhoneList(INT taskid, ULONGLONG, ULONGLONG, INT size, EN_QDPhoneStatus status,
        ST_QDPhoneInfoArray* p) override
    {
        // The call is logged before the script runs and whatever fetchResult is, so failed fetches
        // count too. The two ULONGLONG arguments are left out of the entry, and the status is
        // written as its number.
        Record("GetPhoneList(" + std::to_string(taskid) + "," + std::to_string(size) + "," + std::to_string(status) +
            ")");
        if (phoneList)
            phoneList(taskid, size, status, p);
        return fetchResult;
    }
    HRESULT SetDialedInfo(ST_QDCallResult r) override
    {
        // Must come before the lock below: Record() takes m_lock itself, and locking a std::mutex
        // twice on one thread would deadlock.
        Record("SetDialedInfo(" + std::to_string(r.phoneid) + ")");
        std::lock_guard lock(m_lock);
        m_submitted.push_back(r);
        // The strings belong to the caller and may be gone after the call, so the kept copy drops
        // the pointers and the texts are copied below. A null text becomes an empty one, so two
        // nulls give "|".
        m_submitted.back().dialedtime = nullptr;
        m_submitted.back().description = nullptr;
        m_submittedTexts.push_back(std::wstring(r.dialedtime ? r.dialedtime : L"") + L"|" +
            (r.description ? r.description : L""));
        return dialedResult;
    }
    HRESULT GetDialedInfoList(INT phoneid, ULONGLONG, INT taskid, ULONGLONG, EN_QDPhoneStatus status,
        ST_QDFollowInfoArray* p) override
    {
        Record("GetDialedInfoList(" + std::to_string(phoneid) + "," + std::to_string(taskid) + "," +
            std::to_string(status) + ")");
        if (followInfo)
            followInfo(p);
        return fetchResult;
    }
    HRESULT GetDialedInfoRank(INT taskid, ULONGLONG, EN_QDRankTarget target, ST_QDRankArray* p) override
    {
        Record("GetDialedInfoRank(" + std::to_string(taskid) + "," + std::to_string(target) + ")");
        if (rank)
            rank(target, p);
        return fetchResult;
    }
    HRESULT GetPhoneStatusCount(INT taskid, ULONGLONG, ULONGLONG, ST_QDPhoneStatusCountArray* p) override
    {
        Record("GetPhoneStatusCount(" + std::to_string(taskid) + ")");
        if (statusCount)
            statusCount(p);
        return fetchResult;
    }
    HRESULT GetPhoneDialedInfoCount(INT phoneid, ULONGLONG, INT taskid, ULONGLONG, ST_QDPhoneDialInfo* p) override
    {
        Record("GetPhoneDialedInfoCount(" + std::to_string(phoneid) + "," + std::to_string(taskid) + ")");
        if (dialInfo)
            dialInfo(p);
        return fetchResult;
    }
    HRESULT GetTaskProgress(INT taskid, ULONGLONG, ULONGLONG, ST_QDTaskProgress* p) override
    {
        Record("GetTaskProgress(" + std::to_string(taskid) + ")");
        if (progress)
            progress(p);
        return fetchResult;
    }
    HRESULT PostPhoneCollection(ST_QDPhoneCollection st) override
    {
        Record("PostPhoneCollection(" + std::to_string(st.taskid) + "," + std::to_string(st.userid) + "," +
            std::to_string(st.orgid) + ")");
        std::lock_guard lock(m_lock);
        // The id list is copied while the caller's string is still valid; a null list is kept as
        // an empty entry, so there is one entry per call.
        m_collections.push_back(st.phoneidlist ? st.phoneidlist : L"");
        return S_OK;
    }
    // These four succeed without an entry in Calls() and leave their output untouched.
    HRESULT SetHttpInfo(BSTR, USHORT) override { return S_OK; }
    HRESULT GetPhoneIdFromNum(ULONGLONG, ULONGLONG, BSTR, ST_QDGetPhoneIdFromNum*) override { return S_OK; }
    HRESULT CallResultHandler(ST_QDCallResult, INT*) override { return S_OK; }
    HRESULT ClientSendSMS(ST_QDSendSMS, ST_QDSendSMSResp*) override { return S_OK; }

private:
    // Takes m_lock, so no caller may hold it.
    void Record(std::string call)
    {
        std::lock_guard lock(m_lock);
        m_calls.push_back(std::move(call));
    }

    std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<ST_QDCallResult> m_submitted;
    std::vector<std::wstring> m_submittedTexts;
    std::vector<std::wstring> m_collections;
};

// The fake web client, registered as the process's VLWebLink from Register() on while it lives.
class FakeWebServer : public vltest::RegisteredObject<FakeWebLink> {
public:
    FakeWebServer() : RegisteredObject(CLSID_VLWebLink, kLater) {}
};

} // namespace qdtest
