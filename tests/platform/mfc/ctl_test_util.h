// A parent window for control tests: it records what its controls tell it and lets a
// test answer or act on any message.
#pragma once

#include "mfc_test_util.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ctltest {

struct Heard {
    UINT msg;
    UINT code;  // WM_COMMAND: the notification; WM_NOTIFY: NMHDR::code
    UINT id;
};

class Parent {
public:
    Parent(int w = 400, int h = 300);
    ~Parent();
    HWND hwnd() const { return m_hwnd; }
    operator HWND() const { return m_hwnd; }

    HWND Create(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, DWORD exStyle = 0,
                LPCWSTR text = L"");

    // What the parent heard of WM_COMMAND and WM_NOTIFY, in order.
    std::vector<Heard> heard;
    // Notification codes of WM_COMMAND from one control id.
    std::vector<UINT> Commands(UINT id) const;
    void Clear() { heard.clear(); }
    // Runs before recording; a non-empty answer is returned to the control.
    std::map<UINT, std::function<LRESULT(WPARAM, LPARAM, bool& handled)>> on;

    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

private:
    HWND m_hwnd = nullptr;
};

} // namespace ctltest
