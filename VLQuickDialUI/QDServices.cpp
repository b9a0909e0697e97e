/*
 * Gives the pages their task data, dialer and clock through three process-wide atomic pointers,
 * and falls back to the real object while a pointer is null. Each accessor loads its pointer on
 * the call, so a replacement shows on the next call, while a reference handed out earlier still
 * names the old object. The pointers own nothing: whoever sets one keeps the object alive until it
 * is replaced. The rest are small helpers for notices, label texts and times.
 */
#include "QDServices.h"

#include "DialFlow.h"
#include "SystemTipDlg.h"

#include "win/format.h"
#include "win/kernel.h"

#include <atomic>
#include <ctime>
#include <mutex>

namespace vlqd {

namespace {

// Holds no state: each call fetches the dial flow's instance anew and passes its arguments on
// unchanged.
class CFlowDialer final : public IQDDialer {
public:
    void SetNotifyWnd(HWND hwnd, int key) override { CDialFlow::GetInstance()->SetNotifyWnd(hwnd, key); }
    int StartDial(const std::wstring& number, int pageStatus) override
    {
        return CDialFlow::GetInstance()->StartDial(number, pageStatus);
    }
    int CancelDial() override { return CDialFlow::GetInstance()->CancelDial(); }
    int HangUp() override { return CDialFlow::GetInstance()->HangUp(); }
    bool IsDialing() const override { return CDialFlow::GetInstance()->IsDialing(); }
    int SendMsg(const std::wstring& number, const std::wstring& text) override
    {
        return CDialFlow::GetInstance()->SendMsg(number, text);
    }
};

class CSystemWallClock final : public IQDWallClock {
public:
    LONGLONG Seconds() override { return LONGLONG(std::time(nullptr)); }
    SYSTEMTIME LocalTime(LONGLONG seconds) override
    {
        // std::localtime shares one buffer between threads.
        static std::mutex lock;
        // The guard must last until the fields are copied out below, since `tm` points into the
        // shared buffer.
        std::lock_guard guard(lock);
        const std::time_t t = std::time_t(seconds);
        const std::tm* tm = std::localtime(&t);
        SYSTEMTIME st {};
        if (tm) {
            // tm counts years from 1900 and months from 0, so 124 and 2 become 2024 and 3. When
            // the conversion fails, `st` stays all zero.
            st.wYear = WORD(tm->tm_year + 1900);
            st.wMonth = WORD(tm->tm_mon + 1);
            st.wDayOfWeek = WORD(tm->tm_wday);
            st.wDay = WORD(tm->tm_mday);
            st.wHour = WORD(tm->tm_hour);
            st.wMinute = WORD(tm->tm_min);
            st.wSecond = WORD(tm->tm_sec);
        }
        return st;
    }
};

std::atomic<CQuickDialData*> g_data {nullptr};
std::atomic<IQDDialer*> g_dialer {nullptr};
std::atomic<IQDWallClock*> g_clock {nullptr};

} // namespace

CQuickDialData& Data()
{
    CQuickDialData* d = g_data.load();
    // GetInstance is called only without a replacement, so a test with its own data object creates
    // no process instance here.
    return d ? *d : *CQuickDialData::GetInstance();
}

IQDDialer& Dialer()
{
    static CFlowDialer flow;
    IQDDialer* d = g_dialer.load();
    return d ? *d : flow;
}

IQDWallClock& WallClock()
{
    static CSystemWallClock system;
    IQDWallClock* c = g_clock.load();
    return c ? *c : system;
}

void SetData(CQuickDialData* data)
{
    g_data = data;
}

void SetDialer(IQDDialer* dialer)
{
    g_dialer = dialer;
}

void SetWallClock(IQDWallClock* clock)
{
    g_clock = clock;
}

int MessageBox(const std::wstring& text, UINT type)
{
    return ShowSystemTip(text, type, 340, 151, nullptr);
}

void SetLabelText(CStaticEx& label, const std::wstring& text)
{
    label.SetWindowTextEx(text.c_str());
    // SetWindowText needs a window; before the label has one, only the call above runs.
    if (label.GetSafeHwnd())
        label.SetWindowText(text.c_str());
}

std::wstring FormatDateTime(const SYSTEMTIME& t)
{
    return vl::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
}

} // namespace vlqd
