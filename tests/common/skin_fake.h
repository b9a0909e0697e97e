// The skinned controls' test fixtures: generated strips, a fake skin manager that builds
// records by hand and installs them through the skin part as the manager's SkinControl
// does, a parent window that records every message its children send or post, and a
// host for controls created from plain windows.
#pragma once

#include "ButtonBase.h"
#include "SkinResourceManager.h"
#include "mfc/testkit/testkit.h"
#include "varnex_test_util.h"

#include <functional>
#include <memory>
#include <vector>

namespace vxtest {

namespace kit = vl::mfc::test;

// A strip of `colours.size()` solid cells `cell` pixels wide, `sep` magenta pixels between
// them, `h` high. The caller owns the bitmap.
inline HBITMAP MakeStrip(const std::vector<COLORREF>& colours, int cell, int sep, int h)
{
    const int n = int(colours.size());
    const int w = n * cell + (n - 1) * sep;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = ::CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    CDC* c = CDC::FromHandle(dc);
    c->FillSolidRect(0, 0, w, h, kKey);
    for (int i = 0; i < n; ++i)
        c->FillSolidRect(i * (cell + sep), 0, cell, h, colours[i]);
    ::SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

// A solid w x h icon; the caller owns it.
inline HICON MakeIcon(int w, int h, COLORREF colour)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = ::CreateCompatibleBitmap(dc, w, h);
    info.hbmMask = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ old = ::SelectObject(dc, info.hbmColor);
    CDC::FromHandle(dc)->FillSolidRect(0, 0, w, h, colour);
    ::SelectObject(dc, old);
    DeleteDC(dc);
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return icon;
}

// Loads `bmp` into a record's image triple the way the manager does: the loaded copy owns
// it, the in-use copy borrows it.
inline void LoadRecordImage(CBitmapEx& loaded, CBitmapEx& inUse, HBITMAP bmp)
{
    loaded.Attach(bmp);
    inUse.AttachWithoutDelete(bmp);
}

// Records built by hand, kept alive for the test, handed to skin parts the manager's way.
struct FakeSkin {
    std::vector<std::unique_ptr<tagButtonResource>> buttons;
    std::vector<std::unique_ptr<tagCheckBoxResource>> checks;
    std::vector<std::unique_ptr<tagRadioBoxResource>> radios;

    // A button record from a strip of solid cells, cut with the manager's rule.
    tagButtonResource* Button(const std::vector<COLORREF>& cells, int cell = 60, int sep = 1, int h = 20)
    {
        auto rec = std::make_unique<tagButtonResource>();
        LoadRecordImage(rec->BkImage, rec->BkImageInUse, MakeStrip(cells, cell, sep, h));
        CutStrip(rec->BkImage.Width(), rec->BkImage.Height(), int(cells.size()), sep, rec->rcState, 4);
        buttons.push_back(std::move(rec));
        return buttons.back().get();
    }
    template <class Rec>
    Rec* Marks(std::vector<std::unique_ptr<Rec>>& list, const std::vector<COLORREF>& cells)
    {
        auto rec = std::make_unique<Rec>();
        LoadRecordImage(rec->BkImage, rec->BkImageInUse, MakeStrip(cells, 12, 1, 12));
        CutStrip(rec->BkImage.Width(), rec->BkImage.Height(), int(cells.size()), 1, rec->rcState, 6);
        list.push_back(std::move(rec));
        return list.back().get();
    }
    tagCheckBoxResource* CheckBox(const std::vector<COLORREF>& cells) { return Marks(checks, cells); }
    tagRadioBoxResource* RadioBox(const std::vector<COLORREF>& cells) { return Marks(radios, cells); }

    // What SkinControl does for a part: install type and record, with no scroll-bar record.
    static void Install(CSkinResourceBase& part, int type, void* record)
    {
        part.InstallSkinResource(type, record, nullptr);
    }
};

struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A visible top-level window that records every message it gets (of those named in
// `watch`, or all). A sent message is in `heard` as soon as the sending call returns; a
// posted one only once the loop has run.
class Spy {
public:
    explicit Spy(int w = 400, int h = 300, std::vector<UINT> watch = {WM_COMMAND})
        : m_watch(std::move(watch))
    {
        static ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = &Spy::Proc;
            wc.lpszClassName = L"VarnexSpy";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"VarnexSpy", L"spy", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                                 nullptr, nullptr, nullptr, this);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Spy() { DestroyWindow(m_hwnd); }
    Spy(const Spy&) = delete;
    Spy& operator=(const Spy&) = delete;

    HWND hwnd() const { return m_hwnd; }
    CWnd* wnd() const { return CWnd::FromHandle(m_hwnd); }
    HWND Child(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, LPCWSTR text = L"")
    {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hwnd,
                               reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    }
    std::vector<Message> heard;
    // Paints the background when set (the erase of the spy's own client area).
    std::function<void(CDC*, const CRect&)> paint;
    std::vector<Message> Of(UINT msg) const
    {
        std::vector<Message> out;
        for (const Message& m : heard)
            if (m.msg == msg)
                out.push_back(m);
        return out;
    }
    // BN_CLICKED (and other WM_COMMAND codes) from control `id`.
    int Clicks(int id) const
    {
        int n = 0;
        for (const Message& m : Of(WM_COMMAND))
            n += (LOWORD(m.wParam) == id && HIWORD(m.wParam) == BN_CLICKED) ? 1 : 0;
        return n;
    }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<Spy*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            bool watched = self->m_watch.empty();
            for (UINT w : self->m_watch)
                watched = watched || w == msg;
            if (watched)
                self->heard.push_back({msg, wp, lp});
            if (msg == WM_ERASEBKGND && self->paint) {
                CRect rc;
                GetClientRect(hwnd, &rc);
                self->paint(CDC::FromHandle(reinterpret_cast<HDC>(wp)), rc);
                return 1;
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND m_hwnd = nullptr;
    std::vector<UINT> m_watch;
};

// A combo-box record (type 4): a strip of solid cells cut the manager's way, the frame's
// in-use colour and the button's background. Owned by the caller.
inline std::unique_ptr<tagComboBoxResource> MakeComboRecord(const std::vector<COLORREF>& cells, COLORREF frame,
                                                            COLORREF bkgnd, int cell = 14, int h = 16)
{
    auto rec = std::make_unique<tagComboBoxResource>();
    LoadRecordImage(rec->BkImage, rec->BkImageInUse, MakeStrip(cells, cell, 1, h));
    CutStrip(rec->BkImage.Width(), rec->BkImage.Height(), int(cells.size()), 1, rec->rcState, 4);
    rec->crFrame = frame;
    rec->crFrameInUse = frame;
    rec->crBkgnd = bkgnd;
    return rec;
}

} // namespace vxtest

namespace vxtest {

// The spy as a framework window, so that the controls' reflected notifications (EN_*, the
// colour messages) come back to them; what they leave to the parent still reaches the
// spy's record. Released before the spy goes.
inline std::shared_ptr<CWnd> FrameworkParent(Spy& spy)
{
    auto* wnd = new CWnd;
    wnd->SubclassWindow(spy.hwnd());
    return std::shared_ptr<CWnd>(wnd, [](CWnd* w) {
        if (w->GetSafeHwnd())
            w->UnsubclassWindow();
        delete w;
    });
}

} // namespace vxtest
