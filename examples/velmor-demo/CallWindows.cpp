#include "CallWindows.h"

#include "MultiCallCard.h"
#include "PlexonDefs.h"

#include "WindowThread.h"

#include "mfc/gui_calls.h"
#include "mfc/testkit/testkit.h"
#include "mfc/treeview.h"
#include "win/codepage.h"

#include <chrono>
#include <iterator>
#include <map>

namespace vldemo {

namespace {

constexpr UINT kAnswerButton = 351; // the incoming window's answer button
constexpr int kPollMs = 20;

BOOL CALLBACK Collect(HWND hwnd, LPARAM lParam)
{
    CallWindowSeen seen;
    if (::SendMessageW(hwnd, WM_SCALL_READ_STATE, 0, reinterpret_cast<LPARAM>(&seen.state)) == 1) {
        seen.hwnd = hwnd;
        ::GetWindowRect(hwnd, &seen.rect);
        reinterpret_cast<std::vector<CallWindowSeen>*>(lParam)->push_back(seen);
    }
    return TRUE;
}

} // namespace

const char* KindName(int kind)
{
    return kind == 0 ? "incoming" : kind == 1 ? "outgoing" : kind == 2 ? "talking" : kind == 3 ? "conference" : "call";
}

namespace {

std::string Shown(const WCHAR* text)
{
    std::string s = vl::WideToUtf8(text);
    // The state texts end in a line break; the line shows them without it.
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

std::string Identity(const CallWindowSeen& w)
{
    const std::string number = Shown(w.state.szNumber);
    return std::string(KindName(w.state.nKind)) + (number.empty() ? "" : " " + number);
}

} // namespace

std::vector<CallWindowSeen> SeeCallWindows()
{
    std::vector<CallWindowSeen> windows;
    OnWindowThread([&] { ::EnumWindows(&Collect, reinterpret_cast<LPARAM>(&windows)); });
    return windows;
}

std::string Describe(const CallWindowSeen& w)
{
    std::string line = Identity(w) + ": " + Shown(w.state.szText);
    if (!w.state.bVisible)
        line += " (hidden)";
    if (w.state.bRinging)
        line += " (ringing)";
    if (w.state.bLingering)
        line += " (link gone, closing)";
    return line;
}

bool ClickAnswer(HWND window)
{
    bool clicked = false;
    OnWindowThread([&] {
        HWND button = ::GetDlgItem(window, kAnswerButton);
        if (button && ::IsWindowEnabled(button)) {
            vl::mfc::test::Click(button, 10, 10);
            clicked = true;
        }
    });
    return clicked;
}

namespace {

HWND FindChild(HWND parent, UINT id)
{
    struct Search {
        UINT id;
        HWND found = nullptr;
    } search {id};
    ::EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM lParam) {
            auto* s = reinterpret_cast<Search*>(lParam);
            if (UINT(::GetDlgCtrlID(hwnd)) == s->id && !s->found)
                s->found = hwnd;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

constexpr UINT kFirstCard = 2000; // the multi-party page's cards, 2000 to 2005

} // namespace

bool ClickChild(HWND window, UINT id)
{
    bool clicked = false;
    OnWindowThread([&] {
        HWND button = FindChild(window, id);
        if (button && ::IsWindowVisible(button) && ::IsWindowEnabled(button)) {
            vl::mfc::test::Click(button, 10, 10);
            clicked = true;
        }
    });
    return clicked;
}

bool ClickChildLater(HWND window, UINT id)
{
    bool usable = false;
    OnWindowThread([&] {
        HWND button = FindChild(window, id);
        usable = button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
    });
    if (usable)
        vl::mfc::PostToGuiThread([window, id] {
            if (HWND button = ::IsWindow(window) ? FindChild(window, id) : nullptr)
                vl::mfc::test::Click(button, 8, 8);
        });
    return usable;
}

HWND ChildOf(HWND window, UINT id)
{
    HWND child = nullptr;
    OnWindowThread([&] { child = ::IsWindow(window) ? FindChild(window, id) : nullptr; });
    return child;
}

bool ChildEnabled(HWND window, UINT id)
{
    bool enabled = false;
    OnWindowThread([&] {
        HWND child = ::IsWindow(window) ? FindChild(window, id) : nullptr;
        enabled = child && ::IsWindowEnabled(child);
    });
    return enabled;
}

HWND WindowHolding(UINT childId)
{
    struct Search {
        UINT id;
        HWND found = nullptr;
    } search {childId};
    OnWindowThread([&] {
        ::EnumWindows(
            [](HWND hwnd, LPARAM lParam) {
                auto* s = reinterpret_cast<Search*>(lParam);
                if (!s->found && ::IsWindowVisible(hwnd) && FindChild(hwnd, s->id))
                    s->found = hwnd;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
    });
    return search.found;
}

namespace {

// The row of the tree showing `text`, searched depth first from `parent`.
HTREEITEM TreeRow(HWND tree, HTREEITEM parent, const std::wstring& text)
{
    for (auto h = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM,
             parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
         h; h = reinterpret_cast<HTREEITEM>(::SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
        wchar_t buffer[256] {};
        TVITEMW item {};
        item.mask = TVIF_TEXT;
        item.hItem = h;
        item.pszText = buffer;
        item.cchTextMax = int(std::size(buffer));
        if (::SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && text == buffer)
            return h;
        if (HTREEITEM inner = TreeRow(tree, h, text))
            return inner;
    }
    return nullptr;
}

} // namespace

bool TreeHas(HWND tree, const std::wstring& text)
{
    bool has = false;
    OnWindowThread([&] { has = tree && ::IsWindow(tree) && TreeRow(tree, nullptr, text); });
    return has;
}

bool ClickTreeRow(HWND tree, const std::wstring& text, bool twice)
{
    bool clicked = false;
    OnWindowThread([&] {
        HTREEITEM row = tree && ::IsWindow(tree) ? TreeRow(tree, nullptr, text) : nullptr;
        RECT rect {};
        *reinterpret_cast<HTREEITEM*>(&rect) = row;
        if (!row || !::SendMessageW(tree, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&rect)))
            return;
        const int x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
        if (twice)
            vl::mfc::test::DoubleClick(tree, x, y);
        else
            vl::mfc::test::Click(tree, x, y);
        clicked = true;
    });
    return clicked;
}

bool PressCard(HWND window, int card, UINT code)
{
    bool sent = false;
    OnWindowThread([&] {
        HWND item = FindChild(window, kFirstCard + UINT(card));
        HWND page = item ? ::GetParent(item) : nullptr;
        if (!page)
            return;
        tagMCItemNotify packet;
        packet.hCard = item;
        packet.nCode = code;
        ::SendMessageW(page, WM_MCITEM_NOTIFY, code, reinterpret_cast<LPARAM>(&packet));
        sent = true;
    });
    return sent;
}

SIZE ScreenSize()
{
    SIZE size {};
    OnWindowThread([&] {
        size.cx = ::GetSystemMetrics(SM_CXSCREEN);
        size.cy = ::GetSystemMetrics(SM_CYSCREEN);
    });
    return size;
}

CallWindowWatch::CallWindowWatch(LineObserver observer) : m_observer(std::move(observer))
{
    m_thread = std::thread([this] { Run(); });
}

CallWindowWatch::~CallWindowWatch()
{
    m_stop = true;
    m_thread.join();
}

void CallWindowWatch::Run()
{
    std::map<HWND, CallWindowSeen> last;
    while (!m_stop) {
        std::map<HWND, CallWindowSeen> now;
        for (const CallWindowSeen& w : SeeCallWindows())
            now[w.hwnd] = w;
        for (const auto& [hwnd, w] : now) {
            auto before = last.find(hwnd);
            if (before == last.end() || Describe(before->second) != Describe(w)) {
                std::string line = Describe(w);
                if (m_observer)
                    m_observer(line);
                lines.Add(line);
            }
        }
        for (const auto& [hwnd, w] : last)
            if (!now.count(hwnd)) {
                std::string line = Identity(w) + ": closed";
                if (m_observer)
                    m_observer(line);
                lines.Add(line);
            }
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

bool CallWindowWatch::WaitFor(const CallWindowsTest& test, std::vector<CallWindowSeen>* seen, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        std::vector<CallWindowSeen> windows = SeeCallWindows();
        if (test(windows)) {
            if (seen)
                *seen = std::move(windows);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

} // namespace vldemo
