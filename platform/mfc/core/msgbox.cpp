// The layer's own message box: a dialog of the dialog manager (text, a drawn icon, the
// MB_ button set with its default button), modal on the calling UI thread. Tests and
// scripts may answer instead of a person (SetMessageBoxAnswerer).

#include "mfc/core/control_core.h"
#include "mfc/controls.h"
#include "mfc/core/dialog_core.h"
#include "mfc/core/system_texts.h"
#include "mfc/thread.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

using namespace vl::mfc::core;

namespace {

// Guards g_answerer, which may be set on one thread while another opens a box. It is held just to
// swap or copy the answerer, not while one runs.
std::mutex g_answerLock;
vl::mfc::MessageBoxAnswerer g_answerer;

// Button ids from left to right. The order matters: the MB_DEFBUTTON bits pick the default by its
// index here.
struct ButtonSet {
    std::vector<int> ids;
};

ButtonSet ButtonsOf(UINT type)
{
    // The mask drops the icon, default-button and modality bits, so MB_YESNO | MB_ICONQUESTION
    // still selects Yes and No. An unknown set falls back to a lone OK.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}};
    case MB_YESNO: return {{IDYES, IDNO}};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}};
    default: return {{IDOK}};
    }
}

const wchar_t* ButtonText(int id)
{
    using vl::mfc::SystemText;
    switch (id) {
    case IDOK: return vl::mfc::SystemTextOf(SystemText::Ok);
    case IDCANCEL: return vl::mfc::SystemTextOf(SystemText::Cancel);
    case IDABORT: return vl::mfc::SystemTextOf(SystemText::Abort);
    case IDRETRY: return vl::mfc::SystemTextOf(SystemText::Retry);
    case IDIGNORE: return vl::mfc::SystemTextOf(SystemText::Ignore);
    case IDYES: return vl::mfc::SystemTextOf(SystemText::Yes);
    case IDNO: return vl::mfc::SystemTextOf(SystemText::No);
    case IDTRYAGAIN: return vl::mfc::SystemTextOf(SystemText::TryAgain);
    case IDCONTINUE: return vl::mfc::SystemTextOf(SystemText::Continue);
    }
    return L"";
}

// Writes a DLGTEMPLATEEX: the box itself, sized and filled in at WM_INITDIALOG.
class TemplateWriter {
public:
    void Word(WORD v) { m_bytes.insert(m_bytes.end(), reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 2); }
    // Low word first, the order in which a little-endian reader finds a DWORD in the template.
    void Dword(DWORD v)
    {
        Word(WORD(v & 0xFFFF));
        Word(WORD(v >> 16));
    }
    void String(const std::wstring& s)
    {
        for (wchar_t c : s)
            Word(WORD(c));
        // The closing zero is what lets the reader find the next field; an empty string is this
        // one word.
        Word(0);
    }
    std::vector<BYTE>& Bytes() { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

// Shared by ShowBox and BoxProc through DWLP_USER. It lives on ShowBox's stack and points to the
// caller's request, so both must outlast the dialog, which the modal call ensures.
struct BoxData {
    const vl::mfc::MessageBoxRequest* request;
    ButtonSet buttons;
    RECT textRect{};
    RECT iconRect{};
};

// Pixels, not dialog units: these go straight to CreateWindowExW and into the client size.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kGap = 10;
constexpr int kIcon = 32;
constexpr int kIdText = 0xFFFF;

// The icons are drawn (no images from elsewhere): a coloured disc or triangle with a mark.
void PaintIcon(HDC hdc, const RECT& r, UINT icon)
{
    COLORREF fill;
    const wchar_t* mark;
    switch (icon) {
    case MB_ICONHAND: fill = RGB(200, 32, 32); mark = L"\u00D7"; break;
    case MB_ICONQUESTION: fill = RGB(32, 96, 200); mark = L"?"; break;
    case MB_ICONEXCLAMATION: fill = RGB(230, 180, 0); mark = L"!"; break;
    default: fill = RGB(32, 96, 200); mark = L"i"; break;
    }
    // A disc, row by row.
    int d = std::min(r.right - r.left, r.bottom - r.top);
    double rad = d / 2.0;
    for (int y = 0; y < d; ++y) {
        // Half the width of the disc at the middle of this row, by Pythagoras. With d = 32 the
        // radius is 16: row 0 has dy = -15.5 and half = 4, a strip 8 pixels wide, while row 15 has
        // half = 16 and spans the full 32.
        double dy = y + 0.5 - rad;
        int half = int(std::sqrt(std::max(0.0, rad * rad - dy * dy)) + 0.5);
        int cx = r.left + d / 2;
        FillSolid(hdc, RECT{cx - half, r.top + y, cx + half, r.top + y + 1}, fill);
    }
    LOGFONTW lf{};
    // A negative height asks for the character height, without the internal leading that a
    // positive one would include.
    lf.lfHeight = -22;
    lf.lfWeight = FW_BOLD;
    std::wcscpy(lf.lfFaceName, L"Arial");
    HFONT f = CreateFontIndirectW(&lf);
    HGDIOBJ of = SelectObject(hdc, f);
    SetTextColor(hdc, RGB(255, 255, 255));
    SetBkMode(hdc, TRANSPARENT);
    RECT t = r;
    DrawTextW(hdc, mark, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(hdc, of);
    DeleteObject(f);
}

INT_PTR CALLBACK BoxProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, and messages can arrive before that, which
    // is why painting and commands test it.
    auto* data = reinterpret_cast<BoxData*>(GetWindowLongPtrW(hDlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        data = reinterpret_cast<BoxData*>(lParam);
        SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
        const auto& req = *data->request;
        // The text is measured in the dialog's own font, which the label is given too; measuring
        // with another would make the lines break elsewhere than in the computed rectangle.
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(hDlg, WM_GETFONT, 0, 0));
        HDC hdc = GetDC(hDlg);
        HGDIOBJ old = SelectObject(hdc, font);
        // 420 is the width at which lines wrap. DT_CALCRECT draws nothing and writes the needed
        // width and height back into the rectangle, from which the whole layout below follows.
        RECT text{0, 0, 420, 0};
        DrawTextW(hdc, req.text.c_str(), int(req.text.size()), &text,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(hdc, old);
        ReleaseDC(hDlg, hdc);
        bool icon = (req.type & MB_ICONMASK) != 0;
        int left = kGap * 2 + (icon ? kIcon + kGap : 0);
        int textHeight = std::max<int>(text.bottom, icon ? kIcon : 0);
        data->iconRect = RECT{kGap * 2, kGap * 2, kGap * 2 + kIcon, kGap * 2 + kIcon};
        data->textRect = RECT{left, kGap * 2 + (textHeight - text.bottom) / 2, left + text.right,
                              kGap * 2 + (textHeight - text.bottom) / 2 + text.bottom};
        int n = int(data->buttons.ids.size());
        // n buttons have n - 1 gaps between them: three take 3 * 75 + 2 * 10 = 245. With the
        // margins the client area is then at least 285 wide, however short the text.
        int buttonsWidth = n * kButtonWidth + (n - 1) * kGap;
        int clientWidth = std::max(left + int(text.right) + kGap * 2, buttonsWidth + kGap * 4);
        int clientHeight = kGap * 2 + textHeight + kGap * 2 + kButtonHeight + kGap;
        HWND label = CreateWindowExW(0, L"Static", req.text.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX | SS_LEFT,
                                     data->textRect.left, data->textRect.top,
                                     data->textRect.right - data->textRect.left + 2,
                                     data->textRect.bottom - data->textRect.top, hDlg,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kIdText)), nullptr, nullptr);
        SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        int x = (clientWidth - buttonsWidth) / 2;
        // The default-button bits hold an index from bit 8 up: MB_DEFBUTTON2 is 0x100 and gives 1.
        // An index past the end becomes the last button, so MB_DEFBUTTON4 in a set of three gives
        // 2.
        int defIndex = std::min(int((req.type & MB_DEFMASK) >> 8), n - 1);
        HWND defButton = nullptr;
        for (int i = 0; i < n; ++i) {
            int id = data->buttons.ids[size_t(i)];
            DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == defIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            // The group starts at the first button and the others join it, so the arrow keys move
            // among them.
            if (i == 0)
                style |= WS_GROUP;
            HWND b = CreateWindowExW(0, L"Button", ButtonText(id), style, x, clientHeight - kGap - kButtonHeight,
                                     kButtonWidth, kButtonHeight, hDlg,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
            SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            if (i == defIndex)
                defButton = b;
            x += kButtonWidth + kGap;
        }
        // The layout is in client pixels, but SetWindowPos takes the outer size. The adjusted
        // rectangle can start at negative coordinates, so the size is the difference of its edges.
        RECT wr{0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&wr, DWORD(GetWindowLongW(hDlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(hDlg, GWL_EXSTYLE)));
        int w = wr.right - wr.left, h = wr.bottom - wr.top;
        RECT area;
        HWND owner = GetWindow(hDlg, GW_OWNER);
        if (owner && IsWindowVisible(owner)) {
            GetWindowRect(owner, &area);
        } else {
            MONITORINFO mi;
            GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &mi);
            area = mi.rcWork;
        }
        // Centred over the chosen area: a box 300 wide over an owner 800 wide at x = 100 starts at
        // 100 + (800 - 300) / 2 = 350.
        SetWindowPos(hDlg, nullptr, area.left + (area.right - area.left - w) / 2,
                     area.top + (area.bottom - area.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        // Two separate things: DM_SETDEFID tells the dialog which button Enter presses, and
        // WM_NEXTDLGCTL, with TRUE for a window handle in wParam, moves the focus there.
        if (defButton) {
            SendMessageW(hDlg, DM_SETDEFID, WPARAM(GetDlgCtrlID(defButton)), 0);
            SendMessageW(hDlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(defButton), TRUE);
        }
        return FALSE;  // the focus is set
    }
    case WM_PAINT: {
        // With no icon there is nothing to draw here, and FALSE leaves the message to the dialog
        // manager.
        if (!data || !(data->request->type & MB_ICONMASK))
            return FALSE;
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hDlg, &ps);
        PaintIcon(hdc, data->iconRect, data->request->type & MB_ICONMASK);
        EndPaint(hDlg, &ps);
        return TRUE;
    }
    case WM_COMMAND: {
        if (!data)
            return FALSE;
        int id = LOWORD(wParam);
        auto& ids = data->buttons.ids;
        bool offered = std::find(ids.begin(), ids.end(), id) != ids.end();
        // Tested before the general case, since the dialog manager sends IDCANCEL for Escape and
        // the close box even when the set has no such button. When Cancel is offered, this is
        // skipped and the box ends with IDCANCEL below.
        if (id == IDCANCEL && !offered) {
            // Escape or the close box: a lone OK answers it; other sets without Cancel wait.
            if (ids.size() == 1 && ids[0] == IDOK)
                EndDialog(hDlg, IDOK);
            return TRUE;
        }
        // Other ids, such as the label's, are swallowed without closing the box, so a command can
        // end it just with an id from the set.
        if (offered)
            EndDialog(hDlg, id);
        return TRUE;
    }
    }
    return FALSE;
}

int ShowBox(const vl::mfc::MessageBoxRequest& req)
{
    UINT icon = req.type & MB_ICONMASK;
    TemplateWriter t;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    // Version 1 followed by 0xFFFF marks the extended template. The reader goes by position, so
    // the writes from here on must keep their order and widths.
    t.Word(1);
    t.Word(0xFFFF);
    t.Dword(0);
    t.Dword((req.type & MB_TOPMOST) ? WS_EX_TOPMOST : 0);
    t.Dword(style);
    t.Word(0);  // controls are added once the text is measured
    t.Word(0);
    t.Word(0);
    // A provisional size; WM_INITDIALOG replaces it once the text has been measured.
    t.Word(100);
    t.Word(40);
    t.Word(0);  // no menu
    t.Word(0);  // the dialog class
    t.String(req.caption.empty() ? std::wstring(L"Error") : req.caption);
    // Point size, weight, style and face name are read because the style has DS_SETFONT; dropping
    // that flag means dropping these four writes too.
    t.Word(9);
    t.Word(FW_NORMAL);
    t.Word(0);  // italic, charset
    t.String(L"MS Shell Dlg");
    (void)icon;
    BoxData data;
    data.request = &req;
    data.buttons = ButtonsOf(req.type);
    if (req.type & MB_HELP)
        data.buttons.ids.push_back(IDHELP);
    // Returns when BoxProc calls EndDialog, whose value becomes the answer. Until then the
    // template bytes and data stay alive in this frame.
    return int(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(t.Bytes().data()), req.owner,
                                       BoxProc, reinterpret_cast<LPARAM>(&data)));
}

} // namespace

namespace vl::mfc {

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer)
{
    std::lock_guard lock(g_answerLock);
    // The swap leaves the previous answerer in the parameter, which is returned so that a caller
    // can put it back later. Passing an empty one makes boxes wait for a person again.
    std::swap(g_answerer, answerer);
    return answerer;
}

} // namespace vl::mfc

int MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    vl::mfc::MessageBoxRequest req;
    req.owner = hWnd;
    req.text = lpText ? lpText : L"";
    req.caption = lpCaption ? lpCaption : L"Error";
    req.type = uType;
    vl::mfc::MessageBoxAnswerer answerer;
    {
        // Copied under the lock and called outside it: the mutex is not recursive, so an answerer
        // that opened a box or replaced itself would otherwise deadlock.
        std::lock_guard lock(g_answerLock);
        answerer = g_answerer;
    }
    if (answerer) {
        int answer = answerer(req);
        // An answer counts if the box would offer that button. IDYES for an MB_OKCANCEL box is
        // ignored, and the real box is shown instead.
        auto ids = ButtonsOf(uType).ids;
        if (uType & MB_HELP)
            ids.push_back(IDHELP);
        if (std::find(ids.begin(), ids.end(), answer) != ids.end())
            return answer;
    }
    // Checked after the answerer, so a scripted answer does not depend on this thread being able
    // to show windows.
    if (!RequireGuiThread())
        return 0;
    return ShowBox(req);
}

int AfxMessageBox(LPCWSTR lpszText, UINT nType, UINT)
{
    HWND owner = nullptr;
    if (CWnd* main = AfxGetMainWnd())
        owner = main->GetSafeHwnd();
    // Without a main window, or before it has a handle, the active window becomes the owner; if
    // that is null too, the box has none.
    if (!owner)
        owner = GetActiveWindow();
    std::wstring caption = L"Velmor";
    // The application's name replaces the default title unless it is null or empty.
    if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName && *app->m_pszAppName)
        caption = app->m_pszAppName;
    return MessageBoxW(owner, lpszText, caption.c_str(), nType);
}
