// What the quick-dial window's tests share: the task data with a scripted web client, a dial
// flow that records what the pages ask of it, a wall clock the test moves, the message box
// answered by the test, and helpers to fill the task data and find the window's parts.
#pragma once

#include "qd_fakes.h"

#include "DialogDial.h"
#include "QDServices.h"
#include "QuickDialMainframe.h"
#include "SystemTipDlg.h"

#include <memory>
#include <string>
#include <vector>

namespace qdtest {

class FakeDialer final : public vlqd::IQDDialer {
public:
    void SetNotifyWnd(HWND hwnd, int key) override { windows[key] = hwnd; }
    int StartDial(const std::wstring& number, int pageStatus) override
    {
        dials.push_back({number, pageStatus});
        return 0;
    }
    int CancelDial() override { return ++cancels, 0; }
    int HangUp() override { return ++hangups, 0; }
    bool IsDialing() const override { return dialing; }
    int SendMsg(const std::wstring& number, const std::wstring& text) override
    {
        messages.push_back({number, text});
        return 0;
    }

    std::map<int, HWND> windows;
    std::vector<std::pair<std::wstring, int>> dials;
    std::vector<std::pair<std::wstring, std::wstring>> messages;
    int cancels = 0;
    int hangups = 0;
    bool dialing = false;
};

class FakeWallClock final : public vlqd::IQDWallClock {
public:
    LONGLONG Seconds() override { return now; }
    SYSTEMTIME LocalTime(LONGLONG seconds) override
    {
        // 2026-03-05 08:00:00 at second 0 of the test's clock.
        SYSTEMTIME t {};
        t.wYear = 2026;
        t.wMonth = 3;
        t.wDay = 5;
        const LONGLONG s = 8 * 3600 + seconds;
        t.wHour = WORD(s / 3600 % 24);
        t.wMinute = WORD(s / 60 % 60);
        t.wSecond = WORD(s % 60);
        return t;
    }
    LONGLONG now = 0;
};

// The task data, dial flow, wall clock and message box of one test.
class QuickDialUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        web.Register();
        data = std::make_unique<CQuickDialData>();
        data->SetClock(clock);
        data->Init();
        vlqd::SetData(data.get());
        vlqd::SetDialer(&dialer);
        vlqd::SetWallClock(&wall);
        previousAnswerer = SetSystemTipAnswerer([this](const SystemTipRequest& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        SetSystemTipAnswerer(previousAnswerer);
        vlqd::SetWallClock(nullptr);
        vlqd::SetDialer(nullptr);
        vlqd::SetData(nullptr);
        data->Shutdown();
        data.reset();
    }

    // The task list answers these tasks (id, name, ispublic); merged on the test's thread.
    void Tasks(const std::vector<std::tuple<ULONG, std::wstring, LONG>>& tasks)
    {
        web->taskList = [tasks](ST_QDTaskArray* a) {
            std::vector<ST_QDTask> rows;
            int n = 0;
            for (auto& [id, name, pub] : tasks) {
                ST_QDTask t = Task(id, name, L"2026-03-0" + std::to_wstring(9 - n++) + L" 09:00:00");
                t.ispublic = pub;
                rows.push_back(t);
            }
            a->result = 1;
            a->nsize = ULONG(rows.size());
            a->dataarray = TaskArray(rows);
        };
        data->ThreadGetTaskList();
    }
    // The task's status list holds these numbers (phone id, number, name).
    void Numbers(int taskid, int status, const std::vector<std::tuple<ULONG, std::wstring, std::wstring>>& numbers)
    {
        web->phoneList = [numbers](INT, INT, EN_QDPhoneStatus, ST_QDPhoneInfoArray* a) {
            std::vector<ST_QDPhoneInfo> rows;
            for (auto& [id, number, name] : numbers) {
                ST_QDPhoneInfo p = Phone(id, number);
                CoTaskMemFree(p.username);
                p.username = Dup(name);
                rows.push_back(p);
            }
            a->result = 1;
            a->nsize = ULONG(rows.size());
            a->dataarray = TaskArray(rows);
        };
        data->ThreadGetPhoneList({data.get(), taskid, 0, status, 1});
        web->phoneList = nullptr;
    }
    void Progress(int taskid, ULONG total, ULONG team, ULONG self)
    {
        web->progress = [=](ST_QDTaskProgress* p) {
            p->result = 1;
            p->totalnum = total;
            p->totalfinishednum = team;
            p->selffinishednum = self;
        };
        data->ThreadGetTaskProgress({data.get(), taskid, 0, -2, 1});
    }
    std::vector<std::wstring> BoxTexts() const
    {
        std::vector<std::wstring> out;
        for (auto& b : boxes)
            out.push_back(b.text);
        return out;
    }
    void Settle(int ms = 30)
    {
        data->WaitWorkersIdle(5000);
        vl::mfc::test::PumpMessages(ms);
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    FakeWebServer web;
    std::unique_ptr<CQuickDialData> data;
    FakeDialer dialer;
    FakeWallClock wall;
    std::vector<SystemTipRequest> boxes;
    int answer = IDOK;
    SystemTipAnswerer previousAnswerer;
};

// A top-level parent that records the quick-dial messages posted to it.
class HostWnd : public CWnd {
public:
    HostWnd()
    {
        CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 650), nullptr, 0);
    }
    ~HostWnd() override { DestroyWindow(); }
    std::vector<UINT> posted;
    std::vector<LPARAM> lParams;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= 1579 && message <= 1700) {
            posted.push_back(message);
            lParams.push_back(lParam);
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

inline CString WindowText(CWnd& w)
{
    CString s;
    w.GetWindowText(s);
    return s;
}

// A window's rectangle in its parent's client coordinates.
inline CRect PlaceOf(CWnd& w)
{
    CRect r;
    w.GetWindowRect(&r);
    if (CWnd* parent = w.GetParent())
        parent->ScreenToClient(&r);
    return r;
}

} // namespace qdtest
