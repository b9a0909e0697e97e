// The dialog manager: binary templates (DLGTEMPLATEEX and DLGTEMPLATE) read byte by byte,
// dialog units from the template's font, the dialog class and its default procedure
// (DefDlgProc: the default button, focus kept across activation, WM_CTLCOLORDLG), modal
// and modeless dialogs on the UI-thread model, and keyboard navigation (IsDialogMessage).

#include <QEventLoop>
#include <QFontMetrics>
#include <QPointer>
#include <QtGlobal>

#include "mfc/core/control_core.h"
#include "mfc/core/dialog_core.h"
#include "mfc/gdi_object.h"
#include "mfc/wnd.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

using namespace vl::mfc::core;

namespace vl::mfc::core {

namespace {

// --- reading templates ----------------------------------------------------------------------------------

class Reader {
public:
    // Keeps a pointer to the caller's bytes, which must outlive the reader. After the first read
    // past the end, ok() stays false and further reads give 0 without moving, so a caller can read
    // a whole run of fields and check once.
    Reader(const BYTE* p, size_t size) : m_base(p), m_size(size) {}
    bool ok() const { return m_ok; }
    size_t offset() const { return m_at; }
    void Align(size_t n)
    {
        // Rounds the offset up, counted from the template's start and not from the memory address:
        // 22 aligned to 4 is (22 + 3) / 4 * 4 = 24. Need(0) then notices padding that ran past the
        // end.
        m_at = (m_at + n - 1) / n * n;
        Need(0);
    }
    WORD Word()
    {
        if (!Need(2))
            return 0;
        WORD v;
        // Copied bytewise because the template need not be aligned in memory.
        std::memcpy(&v, m_base + m_at, 2);
        m_at += 2;
        return v;
    }
    DWORD Dword()
    {
        // Two statements fix the order, low word first; inside one expression the compiler could
        // read them either way round.
        WORD lo = Word();
        WORD hi = Word();
        return DWORD(lo) | (DWORD(hi) << 16);
    }
    BYTE Byte()
    {
        if (!Need(1))
            return 0;
        return m_base[m_at++];
    }
    std::wstring String()
    {
        std::wstring s;
        for (;;) {
            // Word gives 0 once the data runs out, so the loop ends even without a terminator. The
            // part read so far is returned, and ok() tells that it was cut.
            WORD c = Word();
            if (!m_ok || c == 0)
                return s;
            s.push_back(wchar_t(c));
        }
    }
    // A name or an ordinal: 0x0000 none, 0xFFFF then the ordinal, else a string.
    void NameOrOrdinal(std::wstring& name, WORD& ordinal)
    {
        // For "none" both outputs stay untouched, so the caller has to pass an empty name and a
        // zero ordinal.
        WORD first = Word();
        if (!m_ok || first == 0)
            return;
        if (first == 0xFFFF) {
            ordinal = Word();
            return;
        }
        // The word read to tell the cases apart is already the first character of the name.
        name.push_back(wchar_t(first));
        name += String();
    }
    void Skip(size_t n)
    {
        if (Need(n))
            m_at += n;
    }

private:
    bool Need(size_t n)
    {
        // The position is compared first because m_size - m_at would wrap if it were past the end,
        // as Align can leave it. Subtracting instead of adding n keeps a large n from overflowing.
        if (!m_ok || m_at > m_size || m_size - m_at < n) {
            m_ok = false;
            return false;
        }
        return true;
    }
    const BYTE* m_base;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

// The atoms of the predefined control classes. An unknown atom gives an empty name, which the
// parser reports as an error.
std::wstring ClassOfOrdinal(WORD atom)
{
    switch (atom) {
    case 0x0080: return L"Button";
    case 0x0081: return L"Edit";
    case 0x0082: return L"Static";
    case 0x0083: return L"ListBox";
    case 0x0084: return L"ScrollBar";
    case 0x0085: return L"ComboBox";
    }
    return {};
}

} // namespace

// The templates in memory come without a size: they are read up to this bound.
const size_t kUnboundedTemplate = 1u << 20;

// Reads the fields strictly in the order they are stored, since each position depends on the
// length of what came before. On false, error says why and out may be partly filled, so it must
// not be used.
bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate& out, std::string& error)
{
    out = DialogTemplate{};
    if (!data) {
        error = "no template";
        return false;
    }
    Reader r(static_cast<const BYTE*>(data), size);
    WORD first = r.Word();
    WORD second = r.Word();
    // An extended template starts with version 1 and the signature 0xFFFF. In a plain one the same
    // two words are the halves of the style: 0x00C0 and 0x80C8 make 0x80C800C0.
    out.extended = first == 1 && second == 0xFFFF;
    if (out.extended) {
        out.helpId = r.Dword();
        out.exStyle = r.Dword();
        out.style = r.Dword();
    } else {
        out.style = DWORD(first) | (DWORD(second) << 16);
        out.exStyle = r.Dword();
    }
    WORD count = r.Word();
    // Read as signed: a dialog may start left of or above its owner. Negative sizes are refused
    // further down.
    out.x = SHORT(r.Word());
    out.y = SHORT(r.Word());
    out.cx = SHORT(r.Word());
    out.cy = SHORT(r.Word());
    r.NameOrOrdinal(out.menu, out.menuId);
    WORD classAtom = 0;
    r.NameOrOrdinal(out.className, classAtom);
    out.title = r.String();
    if (out.style & (DS_SETFONT | DS_SHELLFONT)) {
        out.hasFont = true;
        out.pointSize = r.Word();
        // Only the extended form stores weight, italic and charset between the point size and the
        // face name; reading them from a plain one would swallow the start of the name.
        if (out.extended) {
            out.weight = r.Word();
            out.italic = r.Byte();
            out.charset = r.Byte();
        }
        out.face = r.String();
    }
    // One check covers all header reads above, as a failed reader stays failed.
    if (!r.ok()) {
        error = "the template ends inside its header";
        return false;
    }
    if (out.cx < 0 || out.cy < 0) {
        error = "the dialog has a negative size";
        return false;
    }
    for (WORD i = 0; i < count; ++i) {
        // Each control starts on a 4-byte boundary, counted from the start of the template.
        r.Align(4);
        DialogItem item;
        // The two forms differ in order as well as in length: the extended one has a help id and
        // puts the extended style before the style.
        if (out.extended) {
            item.helpId = r.Dword();
            item.exStyle = r.Dword();
            item.style = r.Dword();
        } else {
            item.style = r.Dword();
            item.exStyle = r.Dword();
        }
        item.x = SHORT(r.Word());
        item.y = SHORT(r.Word());
        item.cx = SHORT(r.Word());
        item.cy = SHORT(r.Word());
        // The id takes 32 bits in an extended template and 16 in a plain one.
        item.id = out.extended ? r.Dword() : r.Word();
        WORD atom = 0;
        r.NameOrOrdinal(item.className, atom);
        if (atom) {
            item.className = ClassOfOrdinal(atom);
            if (item.className.empty()) {
                error = "control " + std::to_string(i) + " names the unknown class atom " + std::to_string(atom);
                return false;
            }
        }
        r.NameOrOrdinal(item.title, item.titleId);
        WORD extra = r.Word();
        if (extra) {
            // The creation data a control gets in lParam of WM_CREATE (its size first).
            size_t at = r.offset();
            // Skip checks the whole range first, and the bytes are copied only if it lies inside
            // the template.
            r.Skip(extra);
            if (r.ok()) {
                const BYTE* base = static_cast<const BYTE*>(data) + at;
                item.creationData.assign(base, base + extra);
            }
        }
        // Checked per control, so a count larger than the data stops at the first control that
        // does not fit.
        if (!r.ok()) {
            error = "the template ends inside control " + std::to_string(i);
            return false;
        }
        if (item.cx < 0 || item.cy < 0) {
            error = "control " + std::to_string(i) + " has a negative size";
            return false;
        }
        // The class field may say "none", which parses well but leaves nothing to create.
        if (item.className.empty()) {
            error = "control " + std::to_string(i) + " has no class";
            return false;
        }
        out.items.push_back(std::move(item));
    }
    return true;
}

namespace {

// --- the dialog's own state -------------------------------------------------------------------------

struct DialogState {
    DLGPROC proc = nullptr;
    // True while RunDialogLoop runs; EndDialog enables the owner only then.
    bool modalLoop = false;
    // Set by EndDialog together with result, possibly as early as WM_INITDIALOG; the modal loop is
    // then skipped. If it is still false after the loop, the dialog went away without EndDialog.
    bool ended = false;
    INT_PTR result = 0;
    // Id of the default button, 0 for none.
    UINT defId = 0;
    HWND focus = nullptr;  // kept while the dialog is inactive
    HFONT font = nullptr;
    // True for a font made from the template, which this state then deletes; stock fonts are left
    // alone.
    bool ownFont = false;
    // Pixels per 4 horizontal dialog units; baseY is pixels per 8 vertical ones.
    int baseX = 8;
    int baseY = 16;
    // Set only while a nested Qt loop runs the dialog, so it is null on a fiber. EndDialog uses it
    // to stop that loop.
    QPointer<QEventLoop> loop;
    ~DialogState()
    {
        if (ownFont && font)
            DeleteObject(font);
    }
};

// Gives null unless the window is of the dialog class itself: another class may keep a different
// type in classData, and the cast would misread it. Callers hold the shared pointer, so the state
// outlives a window destroyed in the middle of a call.
std::shared_ptr<DialogState> DlgState(HWND hDlg)
{
    auto w = Peek(hDlg);
    if (!w || !w->classData || !w->cls || FindClass(WC_DIALOG) != w->cls)
        return nullptr;
    return std::static_pointer_cast<DialogState>(w->classData);
}

LRESULT CALLBACK DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    return DefDlgProcW(h, m, w, l);
}

// The variable exists to run the registration during static initialization. DLGWINDOWEXTRA
// reserves the extra bytes in which SetMsgResult and MsgResult keep the message result.
const bool g_registered = RegisterControlClass(WC_DIALOG, DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, COLOR_3DFACE,
                                               nullptr, DLGWINDOWEXTRA);

// The result lives in the window's extra bytes because a dialog procedure writes it there with
// SetWindowLongPtr and DWLP_MSGRESULT. A window without that many extra bytes is skipped.
void SetMsgResult(HWND hDlg, LONG_PTR v)
{
    auto w = Peek(hDlg);
    if (w && w->extra.size() >= sizeof(LONG_PTR))
        std::memcpy(w->extra.data() + DWLP_MSGRESULT, &v, sizeof v);
}

LONG_PTR MsgResult(HWND hDlg)
{
    auto w = Peek(hDlg);
    LONG_PTR v = 0;
    if (w && w->extra.size() >= sizeof(LONG_PTR))
        std::memcpy(&v, w->extra.data() + DWLP_MSGRESULT, sizeof v);
    return v;
}

// Asks in general, with no key attached; IsDialogMessageW sends its own WM_GETDLGCODE with the
// message instead. A null handle gives 0, so callers can pass the result of GetFocus directly.
UINT DlgCode(HWND h)
{
    return h ? UINT(SendMessageW(h, WM_GETDLGCODE, 0, 0)) : 0u;
}

bool IsPushButton(HWND h)
{
    return DlgCode(h) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON);
}

// The default look follows the focus: a focused push button is the default, and when the
// focus leaves push buttons the dialog's default button gets it back.
void MoveDefaultLook(HWND hDlg, HWND newFocus)
{
    auto st = DlgState(hDlg);
    HWND defButton = st && st->defId ? GetDlgItem(hDlg, int(st->defId)) : nullptr;
    HWND target = IsPushButton(newFocus) ? newFocus : defButton;
    // The children are listed before any of them is sent a message, because their handlers may
    // destroy or reorder siblings during the walk; IsWindow below skips those that are gone. Only
    // direct children are looked at.
    std::vector<HWND> buttons;
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        buttons.push_back(c);
    for (HWND c : buttons) {
        if (!IsWindow(c))
            continue;
        UINT code = DlgCode(c);
        if ((code & DLGC_DEFPUSHBUTTON) && c != target)
            SendMessageW(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        else if ((code & DLGC_UNDEFPUSHBUTTON) && c == target)
            SendMessageW(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    }
}

// By the control's own styles: the dialog itself may not show yet.
bool Focusable(HWND h)
{
    DWORD style = h ? DWORD(GetWindowLongW(h, GWL_STYLE)) : 0;
    return h && (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

HWND FirstTabItem(HWND hDlg)
{
    // A null start makes GetNextDlgTabItem give the first tab stop, or null again when the dialog
    // has none.
    HWND first = GetNextDlgTabItem(hDlg, nullptr, FALSE);
    return first && Focusable(first) ? first : nullptr;
}

// The modal dialogs without a C++ object (DialogBoxIndirect): their loop gives their
// keyboard messages to IsDialogMessage, as the system's dialog loop does. A CDialog does
// it in its PreTranslateMessage.
std::vector<HWND> g_rawModal;
// One hook serves all such dialogs: installed for the first, removed when the last leaves the
// list.
HHOOK g_rawModalHook = nullptr;

LRESULT CALLBACK RawModalHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && msg && msg->hwnd && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        // Newest first, so with nested dialogs the innermost one that contains the target window
        // gets the key.
        for (auto it = g_rawModal.rbegin(); it != g_rawModal.rend(); ++it) {
            HWND dlg = *it;
            if (msg->hwnd != dlg && !IsChild(dlg, msg->hwnd))
                continue;
            // The copy must be taken before the original is blanked: IsDialogMessageW works on and
            // dispatches the copy, while the WM_NULL left behind keeps the surrounding loop from
            // delivering the key a second time.
            MSG copy = *msg;
            msg->message = WM_NULL;  // taken: the dialog manager runs it
            IsDialogMessageW(dlg, &copy);
            break;
        }
    }
    return CallNextHookEx(g_rawModalHook, code, wParam, lParam);
}

// Runs the dialog's loop until EndDialog or its end: on a UI thread's fiber the fiber
// waits and the Qt loop goes on; on the GUI thread's own stack a nested loop runs.
void RunDialogLoop(HWND hDlg, const std::shared_ptr<DialogState>& st)
{
    st->modalLoop = true;
    // Holds the state by shared pointer, so ended can still be read after the window is gone.
    auto done = [hDlg, st] { return st->ended || !IsWindow(hDlg); };
    auto thread = RunningFiberThread();
    auto current = thread ? thread : CurrentThread();
    // Lets the thread end this dialog with a code while it waits. Nested dialogs push and pop in
    // stack order, so the pop below removes this entry.
    if (current)
        current->modalExits.push_back([hDlg](int code) { EndDialog(hDlg, code); });
    // A dialog with a permanent CWnd handles its keys in PreTranslateMessage; listing it here as
    // well would handle them twice.
    bool raw = !CWnd::FromHandlePermanent(hDlg);
    if (raw) {
        g_rawModal.push_back(hDlg);
        if (!g_rawModalHook)
            g_rawModalHook = SetWindowsHookExW(WH_GETMESSAGE, RawModalHook, nullptr, 0);
    }
    // Takes the dialog off the list on the way out, by handle and not by position, and leaves the
    // hook in place while another listed dialog still needs it.
    struct Unlist {
        HWND h;
        bool raw;
        ~Unlist()
        {
            if (!raw)
                return;
            g_rawModal.erase(std::remove(g_rawModal.begin(), g_rawModal.end(), h), g_rawModal.end());
            if (g_rawModal.empty() && g_rawModalHook) {
                UnhookWindowsHookEx(g_rawModalHook);
                g_rawModalHook = nullptr;
            }
        }
    } unlist{hDlg, raw};
    if (thread) {
        FiberPump(thread, done);
    } else {
        QEventLoop loop;
        st->loop = &loop;
        // exec can return for reasons other than this dialog's end, so the condition is checked
        // again before the loop is entered once more. If EndDialog already ran, it is not entered
        // at all.
        while (!done())
            loop.exec();
        st->loop = nullptr;
    }
    if (current && !current->modalExits.empty())
        current->modalExits.pop_back();
    st->modalLoop = false;
}

// Tells through own whether the caller has to delete the font. Stock fonts, used when the template
// names none or the creation fails, are not owned.
HFONT FontOfTemplate(const DialogTemplate& t, bool& own)
{
    own = false;
    if (!t.hasFont)
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    if (t.pointSize == 0x7FFF)  // "use the message box font"
        return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW lf{};
    // Points to pixels at 96 per inch: 9 points give 9 * 96 / 72 = 12. The minus sign asks for the
    // height of the characters instead of the whole cell.
    lf.lfHeight = -ScaleDiv(t.pointSize, 96, 72);
    lf.lfWeight = t.weight ? LONG(t.weight) : FW_NORMAL;
    lf.lfItalic = t.italic ? 1 : 0;
    lf.lfCharSet = t.charset;
    std::wstring face = t.face;
    // The field holds LF_FACESIZE characters with the terminator, so a longer name is cut by one
    // more. The zeroed structure supplies the terminator.
    if (face.size() >= LF_FACESIZE)
        face.resize(LF_FACESIZE - 1);
    std::wmemcpy(lf.lfFaceName, face.c_str(), face.size());
    HFONT f = CreateFontIndirectW(&lf);
    own = f != nullptr;
    return f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace

// Works out the average character width and the height from which dialog units are scaled. An
// unknown font leaves 8 and 16.
void BaseUnitsOfFont(HFONT font, int& baseX, int& baseY)
{
    baseX = 8;
    baseY = 16;
    auto f = vl::mfc::gdi::Find<vl::mfc::gdi::Font>(font);
    if (!f)
        return;
    QFontMetrics fm(f->ToQFont());
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = fm.horizontalAdvance(letters);
    // The average width of the 52 letters, rounded: a total of 338 gives 338 / 26 = 13 and (13 +
    // 1) / 2 = 7, for a true average of 6.5. The minimum of 1 keeps the units from collapsing to
    // zero.
    baseX = std::max(1, (width / 26 + 1) / 2);
    baseY = std::max(1, fm.ascent() + fm.descent());
}

// Builds a dialog and its controls, runs WM_INITDIALOG, then shows it if the template says so. Any
// step may run application code that destroys the dialog, so the handle is checked again after
// each stage; in those cases null is returned without a new error text. With attach, the C++
// object takes over the window before the controls exist.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND hWndParent, DLGPROC proc, LPARAM param, CWnd* attach,
                              std::string& error)
{
    // All classes are checked before anything is created, so a template with an unknown class
    // leaves no half-built dialog behind.
    for (size_t i = 0; i < t.items.size(); ++i)
        if (!FindClass(t.items[i].className.c_str())) {
            error = "control " + std::to_string(i) + " (id " + std::to_string(t.items[i].id) +
                    ") names the unregistered class \"" + QString::fromStdWString(t.items[i].className).toStdString() +
                    "\"";
            return nullptr;
        }
    std::wstring cls = t.className.empty() ? std::wstring(WC_DIALOG) : t.className;
    if (!FindClass(cls.c_str())) {
        error = "the dialog names the unregistered class \"" + QString::fromStdWString(cls).toStdString() + "\"";
        return nullptr;
    }
    bool ownFont = false;
    HFONT font = FontOfTemplate(t, ownFont);
    int bx, by;
    BaseUnitsOfFont(font, bx, by);

    // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run; t.style still
    // remembers it. The low word holds the DS_ flags and is kept apart for the tests below.
    DWORD style = t.style & ~(WS_VISIBLE | 0xFFFFu);
    DWORD dsStyle = t.style & 0xFFFFu;
    DWORD ex = t.exStyle | WS_EX_CONTROLPARENT;
    if (dsStyle & DS_MODALFRAME)
        ex |= WS_EX_DLGMODALFRAME;
    // A page meant to sit inside another dialog: it becomes a child and loses the caption and
    // frame of a window of its own.
    if (dsStyle & DS_CONTROL) {
        style = (style & ~(WS_POPUP | WS_CAPTION)) | WS_CHILD;
        ex &= ~WS_EX_DLGMODALFRAME;
    }
    // Keep the DS_ bits in the style, as the system does (they share the low word).
    style |= dsStyle;
    // Four horizontal units make one base width and eight vertical ones one base height. With a
    // base of 6x13, a dialog of 200x80 units is 200 * 6 / 4 = 300 by 80 * 13 / 8 = 130 pixels.
    RECT rc{0, 0, ScaleDiv(t.cx, bx, 4), ScaleDiv(t.cy, by, 8)};
    // The template gives the client area, so frame and caption are added around it. This needs the
    // final styles, hence its place after the changes above.
    AdjustWindowRectEx(&rc, style, FALSE, ex);
    int width = rc.right - rc.left, height = rc.bottom - rc.top;
    POINT at{ScaleDiv(t.x, bx, 4), ScaleDiv(t.y, by, 8)};
    HWND owner = hWndParent;
    // The position of a top-level dialog counts from its owner's client area and must become a
    // screen point, while a child keeps coordinates relative to its parent.
    if (!(style & WS_CHILD)) {
        if (owner)
            owner = GetAncestor(owner, GA_ROOT);
        if (owner)
            ClientToScreen(owner, &at);
    }
    if ((dsStyle & (DS_CENTER | DS_CENTERMOUSE)) && !(style & WS_CHILD)) {
        RECT area;
        // Without a visible owner the dialog is centred in the monitor's work area. In an area
        // from 0 to 1000, a width of 300 starts at 350.
        if (owner && IsWindowVisible(owner)) {
            GetWindowRect(owner, &area);
        } else {
            HMONITOR mon = MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY);
            MONITORINFO mi;
            GetMonitorInfoW(mon, &mi);
            area = mi.rcWork;
        }
        at.x = area.left + (area.right - area.left - width) / 2;
        at.y = area.top + (area.bottom - area.top - height) / 2;
    }

    auto st = std::make_shared<DialogState>();
    st->proc = proc;
    st->font = font;
    st->ownFont = ownFont;
    st->baseX = bx;
    st->baseY = by;
    // The first default push button in the template gives the default id; further ones do not
    // replace it.
    for (const auto& item : t.items)
        if (item.className == L"Button" || item.className == L"BUTTON" || item.className == L"button")
            if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON && !st->defId)
                st->defId = UINT(item.id);

    // The state goes in before the dialog sees its first message.
    HWND hDlg = CreateWindowExW(ex, cls.c_str(), t.title.c_str(), style, at.x, at.y, width, height,
                                owner, nullptr, nullptr, nullptr);
    if (!hDlg) {
        error = "the dialog window could not be created";
        return nullptr;
    }
    auto w = Peek(hDlg);
    // This state, and with it the dialog procedure, is attached once CreateWindowExW has returned.
    // Other classes are left alone, since DlgState would not read it from them.
    if (w && w->cls == FindClass(WC_DIALOG)) {
        // Whatever the creation messages made of it, the dialog's state is this one.
        w->classData = st;
    }
    // Attached before the font, the controls and WM_INITDIALOG, so that the object's handlers see
    // all of these messages.
    if (attach && !attach->SubclassWindow(hDlg)) {
        DestroyWindow(hDlg);
        error = "the dialog object could not be attached";
        return nullptr;
    }
    SendMessageW(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (const auto& item : t.items) {
        // Creating the previous control may have run code that destroyed the dialog.
        if (!IsWindow(hDlg))
            return nullptr;
        DWORD cs = item.style | WS_CHILD;
        // Edges are scaled, not sizes, so two controls that meet at the same unit also meet at the
        // same pixel, whatever the rounding does.
        RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
        r.left = ScaleDiv(r.left, bx, 4);
        r.right = ScaleDiv(r.right, bx, 4);
        r.top = ScaleDiv(r.top, by, 8);
        r.bottom = ScaleDiv(r.bottom, by, 8);
        std::wstring title = item.title;
        std::wstring ordinalName;
        LPCWSTR text = title.c_str();
        if (item.titleId)
            text = MAKEINTRESOURCEW(item.titleId);  // an image's resource id for statics and buttons
        const void* create = item.creationData.empty() ? nullptr : item.creationData.data();
        // The id travels in the menu parameter, as usual for child windows. WS_EX_NOPARENTNOTIFY
        // spares the dialog a WM_PARENTNOTIFY for each control.
        HWND c = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), text, cs, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, hDlg,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(item.id)), nullptr,
                                 const_cast<void*>(create));
        // With DS_NOFAILCREATE the dialog goes on without the control; otherwise the whole dialog
        // is taken down again.
        if (!c) {
            if (dsStyle & DS_NOFAILCREATE)
                continue;
            error = "control id " + std::to_string(item.id) + " could not be created";
            DestroyWindow(hDlg);
            return nullptr;
        }
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    if (!IsWindow(hDlg))
        return nullptr;
    // Sent only after all controls exist, so the procedure can reach them by id. wParam proposes
    // the control that will get the focus.
    HWND first = FirstTabItem(hDlg);
    LRESULT setFocus = SendMessageW(hDlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(hDlg))
        return nullptr;
    // A nonzero answer leaves the focus to the dialog manager. The first tab stop is looked up
    // again, since the procedure may have hidden, disabled or added controls; it is recorded here,
    // and the focus is set once the dialog is shown.
    if (setFocus) {
        first = FirstTabItem(hDlg);
        if (first) {
            if (auto s = DlgState(hDlg))
                s->focus = first;
            if (DlgCode(first) & DLGC_HASSETSEL)
                SendMessageW(first, EM_SETSEL, 0, -1);
        }
    }
    if (t.style & WS_VISIBLE) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
        if (setFocus && IsWindow(hDlg)) {
            // A child page does not take the focus from the dialog around it.
            if (auto s = DlgState(hDlg); s && s->focus && IsWindow(s->focus) && !(style & WS_CHILD))
                SetFocus(s->focus);
        }
    }
    if (IsWindow(hDlg))
        MoveDefaultLook(hDlg, GetFocus());
    return IsWindow(hDlg) ? hDlg : nullptr;
}

// owner is the window the caller disabled for this dialog, or null when there is nothing to enable
// again. Returns the value given to EndDialog, or -1 when the window has no dialog state or ended
// without that call.
INT_PTR RunModalDialog(HWND hDlg, HWND owner)
{
    auto st = DlgState(hDlg);
    if (!st)
        return -1;
    // A dialog that called EndDialog during WM_INITDIALOG is not shown.
    if (!IsWindowVisible(hDlg) && !st->ended)
        ShowWindow(hDlg, SW_SHOWNORMAL);
    if (auto s = DlgState(hDlg); s && s->focus && IsWindow(s->focus))
        SetFocus(s->focus);
    if (!st->ended)
        RunDialogLoop(hDlg, st);
    INT_PTR result = st->ended ? st->result : -1;
    // Comes before DestroyWindow because a disabled owner could not be activated, and the
    // activation would go to some other window.
    if (owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(hDlg)) {
        // The owner comes back to the front before the dialog goes, as on Windows.
        if (owner && IsWindow(owner) && GetActiveWindow() == hDlg)
            SetActiveWindow(owner);
        // EndDialog just hides the dialog; this is where it is destroyed.
        DestroyWindow(hDlg);
    }
    return result;
}

// The given parent's top-level window, since disabling a mere child would leave the rest of it
// usable. Without a parent the active window is taken, and that may be null too.
HWND ModalOwner(HWND hWndParent)
{
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    if (!owner)
        owner = GetActiveWindow();
    return owner;
}

void LogTemplateFailure(const std::string& what)
{
    qWarning("window layer: dialog refused: %s", what.c_str());
}

} // namespace vl::mfc::core

// --- the calls ------------------------------------------------------------------------------------------

HWND CreateDialogIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam)
{
    if (!RequireGuiThread())
        return nullptr;
    DialogTemplate t;
    std::string error;
    if (!ParseDialogTemplate(lpTemplate, kUnboundedTemplate, t, error)) {
        LogTemplateFailure(error);
        return nullptr;
    }
    // Modeless: the handle is returned as soon as the dialog stands, no loop runs and no owner is
    // disabled.
    HWND h = CreateDialogFromTemplate(t, hWndParent, lpDialogFunc, dwInitParam, nullptr, error);
    if (!h)
        LogTemplateFailure(error);
    return h;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam)
{
    if (!RequireGuiThread())
        return -1;
    DialogTemplate t;
    std::string error;
    if (!ParseDialogTemplate(hDialogTemplate, kUnboundedTemplate, t, error)) {
        LogTemplateFailure(error);
        return -1;
    }
    HWND owner = ModalOwner(hWndParent);
    // Remembers whether this call did the disabling. An owner already disabled is not enabled on
    // failure, and RunModalDialog gets null for it.
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled)
        EnableWindow(owner, FALSE);
    t.style &= ~WS_VISIBLE;  // shown by the loop, after WM_INITDIALOG
    HWND h = CreateDialogFromTemplate(t, owner, lpDialogFunc, dwInitParam, nullptr, error);
    // The owner was disabled before the creation, so a failure has to undo it, or the owner would
    // stay dead to input.
    if (!h) {
        LogTemplateFailure(error);
        if (disabled && IsWindow(owner))
            EnableWindow(owner, TRUE);
        return -1;
    }
    return RunModalDialog(h, disabled ? owner : nullptr);
}

// Does not destroy the dialog: it records the result, hides the window and wakes the loop, and
// RunModalDialog does the rest. It may run before the loop starts, for instance from
// WM_INITDIALOG. FALSE means the handle is no dialog of this class.
BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    auto st = DlgState(hDlg);
    if (!st)
        return FALSE;
    st->ended = true;
    st->result = nResult;
    // A dialog with a C++ object may wait in its own modal loop, which has to be told separately.
    if (CWnd* p = CWnd::FromHandlePermanent(hDlg))
        p->EndModalLoop(int(nResult));
    // The owner is enabled again before the dialog hides, so activation returns to it.
    if (HWND owner = GetWindow(hDlg, GW_OWNER); owner && !IsWindowEnabled(owner) && st->modalLoop)
        EnableWindow(owner, TRUE);
    ShowWindow(hDlg, SW_HIDE);
    if (st->loop)
        st->loop->exit(0);
    WakeSoon();
    return TRUE;
}

// The dialog procedure goes first; what it leaves with FALSE gets the dialog defaults below, and
// the rest reaches DefWindowProcW. Without state the procedure step is skipped and several
// defaults do nothing.
LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto st = DlgState(hDlg);
    if (st && st->proc) {
        // Cleared first, so a procedure that answers TRUE without setting a result does not return
        // one left by an earlier message.
        SetMsgResult(hDlg, 0);
        INT_PTR r = st->proc(hDlg, msg, wParam, lParam);
        if (!IsWindow(hDlg))
            return 0;
        // TRUE means handled. For the messages listed the return value is itself the answer, such
        // as a brush or an item index; for others the answer is what the procedure stored in
        // DWLP_MSGRESULT.
        if (r) {
            switch (msg) {
            case WM_CTLCOLORMSGBOX:
            case WM_CTLCOLOREDIT:
            case WM_CTLCOLORLISTBOX:
            case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG:
            case WM_CTLCOLORSCROLLBAR:
            case WM_CTLCOLORSTATIC:
            case WM_COMPAREITEM:
            case WM_VKEYTOITEM:
            case WM_CHARTOITEM:
            case WM_QUERYDRAGICON:
            case WM_INITDIALOG:
                return LRESULT(r);
            }
            return MsgResult(hDlg);
        }
        // FALSE: the procedure set the focus itself.
        if (msg == WM_INITDIALOG)
            return FALSE;
    }
    switch (msg) {
    case WM_INITDIALOG:
        // With no procedure to decide, the dialog manager sets the focus.
        return TRUE;
    case WM_ERASEBKGND: {
        HDC hdc = reinterpret_cast<HDC>(wParam);
        // The brush is asked for by message, so the procedure can colour the dialog by answering
        // WM_CTLCOLORDLG.
        HBRUSH b = reinterpret_cast<HBRUSH>(
            SendMessageW(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        if (!b)
            b = GetSysColorBrush(COLOR_3DFACE);
        RECT r;
        GetClientRect(hDlg, &r);
        FillRect(hdc, &r, b);
        return 1;
    }
    case WM_ACTIVATE:
        if (!st)
            break;
        // On losing activation the focused child is remembered; on gaining it, that child gets the
        // focus back if it still belongs to the dialog. Failing that the first tab stop is taken,
        // then the dialog itself. A nonzero high word means minimized, and the focus is left
        // alone.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(hDlg, f))
                st->focus = f;
        } else if (!HIWORD(wParam)) {
            HWND f = st->focus && IsWindow(st->focus) && IsChild(hDlg, st->focus) ? st->focus : FirstTabItem(hDlg);
            if (f)
                SetFocus(f);
            else
                SetFocus(hDlg);
        }
        return 0;
    case WM_SETFOCUS:
        // The dialog itself should not hold the focus while a control can, so it is passed on at
        // once.
        if (st) {
            HWND f = st->focus && IsWindow(st->focus) && IsChild(hDlg, st->focus) ? st->focus : FirstTabItem(hDlg);
            if (f)
                SetFocus(f);
        }
        return 0;
    case WM_CLOSE: {
        // Closing acts as a press of Cancel, so the procedure decides what happens, and a disabled
        // Cancel button blocks it. With no such button the command is still posted, with a null
        // handle.
        HWND cancel = GetDlgItem(hDlg, IDCANCEL);
        if (cancel && !IsWindowEnabled(cancel))
            return 0;
        PostMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        // The id sits in the low word and DC_HASDEFID in the high one, so a caller can tell "no
        // default" from an id.
        if (st && st->defId)
            return MAKELRESULT(WORD(st->defId), DC_HASDEFID);
        return 0;
    case DM_SETDEFID:
        if (st) {
            st->defId = UINT(wParam);
            MoveDefaultLook(hDlg, GetFocus());
        }
        return TRUE;
    case WM_NEXTDLGCTL: {
        HWND target;
        // With a nonzero low word in lParam, wParam is the control's handle. Otherwise wParam is a
        // direction: nonzero goes back, 0 goes forward.
        if (LOWORD(lParam))
            target = reinterpret_cast<HWND>(wParam);
        else if (wParam)
            target = GetNextDlgTabItem(hDlg, GetFocus(), TRUE);
        else
            target = GetNextDlgTabItem(hDlg, GetFocus(), FALSE);
        // Null and windows outside the dialog are ignored.
        if (target && IsChild(hDlg, target))
            vl::mfc::core::DialogSetFocus(hDlg, target);
        return 0;
    }
    case WM_GETFONT:
        if (st)
            return reinterpret_cast<LRESULT>(st->font);
        break;
    case WM_SETFONT:
        if (st) {
            // The base units follow the new font, so later MapDialogRect calls scale by it;
            // controls already placed are not moved. The message then goes on to DefWindowProcW,
            // which stores the font on the window.
            st->font = reinterpret_cast<HFONT>(wParam);
            BaseUnitsOfFont(st->font, st->baseX, st->baseY);
        }
        break;
    case WM_SHOWWINDOW:
        if (wParam && st && !st->focus)
            st->focus = FirstTabItem(hDlg);
        break;
    case WM_NCDESTROY:
        break;
    }
    return DefWindowProcW(hDlg, msg, wParam, lParam);
}

namespace vl::mfc::core {

// The one way navigation moves the focus: it selects the text of an edit, sets the focus,
// remembers the control for the next activation and moves the default button's look. Messages sent
// on the way can destroy the target or the dialog, hence the repeated checks.
void DialogSetFocus(HWND hDlg, HWND target)
{
    if (!target)
        return;
    if (DlgCode(target) & DLGC_HASSETSEL)
        SendMessageW(target, EM_SETSEL, 0, -1);
    if (!IsWindow(target))
        return;
    SetFocus(target);
    if (auto st = DlgState(hDlg))
        st->focus = target;
    if (IsWindow(hDlg))
        MoveDefaultLook(hDlg, GetFocus());
}

// On false the outputs are left unset, so callers must test the result before using them.
bool DialogBaseUnits(HWND hDlg, int& baseX, int& baseY)
{
    auto st = DlgState(hDlg);
    if (!st)
        return false;
    baseX = st->baseX;
    baseY = st->baseY;
    return true;
}

} // namespace vl::mfc::core

BOOL MapDialogRect(HWND hDlg, LPRECT r)
{
    int bx, by;
    if (!r || !DialogBaseUnits(hDlg, bx, by))
        return FALSE;
    // With base units of 8x16, the point (4, 8) in dialog units becomes (8, 16) in pixels.
    r->left = ScaleDiv(r->left, bx, 4);
    r->right = ScaleDiv(r->right, bx, 4);
    r->top = ScaleDiv(r->top, by, 8);
    r->bottom = ScaleDiv(r->bottom, by, 8);
    return TRUE;
}

LONG GetDialogBaseUnits()
{
    int bx, by;
    BaseUnitsOfFont(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)), bx, by);
    return LONG(MAKELONG(WORD(bx), WORD(by)));
}

// --- dialog items -----------------------------------------------------------------------------------------

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL bSigned)
{
    // Room enough for the longest case, "-2147483648", with its terminator.
    wchar_t buf[16];
    if (bSigned)
        std::swprintf(buf, 16, L"%d", int(value));
    else
        std::swprintf(buf, 16, L"%u", value);
    return SetDlgItemTextW(hDlg, id, buf);
}

UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL bSigned)
{
    // Set to FALSE up front, so each early return reports failure. The returned 0 alone cannot
    // tell a failure from a real zero.
    if (translated)
        *translated = FALSE;
    HWND h = GetDlgItem(hDlg, id);
    if (!h)
        return 0;
    int n = GetWindowTextLengthW(h);
    std::wstring s(size_t(n) + 1, L'\0');
    GetWindowTextW(h, s.data(), n + 1);
    s.resize(size_t(n));
    size_t i = 0;
    while (i < s.size() && std::iswspace(wint_t(s[i])))
        ++i;
    bool negative = false;
    // A minus sign counts just for signed reads; in an unsigned one it stays in place and fails
    // the digit test below.
    if (i < s.size() && s[i] == L'-' && bSigned) {
        negative = true;
        ++i;
    }
    if (i >= s.size() || s[i] < L'0' || s[i] > L'9')
        return 0;
    unsigned long long v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        v = v * 10 + unsigned(s[i] - L'0');
        // Checked after each digit, so v cannot grow far enough to overflow its 64 bits. The
        // negative limit is one larger, so "-2147483648" is accepted and "2147483648" is refused
        // when signed.
        if (v > (bSigned ? (negative ? 2147483648ull : 2147483647ull) : 4294967295ull))
            return 0;  // out of range: not translated
    }
    while (i < s.size() && std::iswspace(wint_t(s[i])))
        ++i;
    // Spaces may follow the number but nothing else: "12 " gives 12, "12a" fails.
    if (i != s.size())
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative value comes back as its bit pattern: -5 is returned as 4294967291, which a cast
    // to int turns back.
    return negative ? UINT(-static_cast<long long>(v)) : UINT(v);
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check)
{
    HWND h = GetDlgItem(hDlg, id);
    if (!h)
        return FALSE;
    SendMessageW(h, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id)
{
    HWND h = GetDlgItem(hDlg, id);
    // A missing control reads as 0, the same as BST_UNCHECKED.
    return h ? UINT(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0u;
}

// Clears each id from first to last except check, both ends included. Ids without a control are
// skipped, and the result tells whether there was any control at all; a check outside the range
// leaves every button cleared.
BOOL CheckRadioButton(HWND hDlg, int first, int last, int check)
{
    bool any = false;
    for (int id = first; id <= last; ++id) {
        HWND h = GetDlgItem(hDlg, id);
        if (!h)
            continue;
        any = true;
        SendMessageW(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return any;
}

// --- navigation -----------------------------------------------------------------------------------------

namespace {

// Lists the controls depth first in sibling order, which is the tab order. A hidden or disabled
// window is dropped together with its children. A WS_EX_CONTROLPARENT window is replaced by its
// contents and is not listed itself. Each window's own styles are read, so this works while the
// dialog is still hidden.
void CollectTabbable(HWND parent, std::vector<HWND>& out, bool tabStopOnly)
{
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        auto cw = Peek(c);
        if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED))
            continue;
        if (cw->exStyle & WS_EX_CONTROLPARENT) {
            CollectTabbable(c, out, tabStopOnly);
            continue;
        }
        if (!tabStopOnly || (cw->style & WS_TABSTOP))
            out.push_back(c);
    }
}

// The text's mnemonic character (after a single '&'), folded to upper case; 0 for none.
wchar_t Mnemonic(HWND h)
{
    int n = GetWindowTextLengthW(h);
    if (n <= 0)
        return 0;
    std::wstring s(size_t(n) + 1, L'\0');
    GetWindowTextW(h, s.data(), n + 1);
    // The string still holds its terminator, so s[i + 1] can be read at the last character. In
    // "Save && &Exit" the doubled '&' is a literal and is stepped over, and the result is 'E'.
    for (size_t i = 0; i + 1 < s.size() && s[i]; ++i) {
        if (s[i] != L'&')
            continue;
        if (s[i + 1] == L'&') {
            ++i;
            continue;
        }
        return wchar_t(std::towupper(wint_t(s[i + 1])));
    }
    return 0;
}

bool NoPrefix(HWND h)
{
    auto w = Peek(h);
    if (!w)
        return true;
    // The SS_NOPREFIX bit has this meaning for static controls alone; in another class the same
    // bit is a different style.
    if (DlgCode(h) & DLGC_STATIC)
        return (w->style & SS_NOPREFIX) != 0;
    return false;
}

// Alt+letter (or the letter, where the focus takes no characters): the control whose text
// underlines it. A label passes the focus to the control after it; a button is pressed.
bool RunMnemonic(HWND hDlg, wchar_t ch)
{
    ch = wchar_t(std::towupper(wint_t(ch)));
    std::vector<HWND> all;
    // Labels have no WS_TABSTOP, so all enabled, visible controls are listed here and not just the
    // tab stops.
    CollectTabbable(hDlg, all, false);
    if (all.empty())
        return false;
    HWND focus = GetFocus();
    auto start = std::find(all.begin(), all.end(), focus);
    // The search starts after the focused control and wraps, so pressing the same letter again
    // moves on among controls that share it. With five controls and the focus on index 3, the
    // order is 4, 0, 1, 2, 3.
    size_t begin = start == all.end() ? 0 : size_t(start - all.begin()) + 1;
    for (size_t k = 0; k < all.size(); ++k) {
        HWND h = all[(begin + k) % all.size()];
        UINT code = DlgCode(h);
        if (NoPrefix(h) || Mnemonic(h) != ch)
            continue;
        if (code & DLGC_STATIC) {
            // The next control that can take the focus.
            HWND next = GetNextDlgTabItem(hDlg, h, FALSE);
            // The following control need not be a tab stop: the full list is scanned for the next
            // one that is not a label, and it replaces the next tab stop found above. If the scan
            // finds nothing, that tab stop is used.
            std::vector<HWND> tabs;
            CollectTabbable(hDlg, tabs, false);
            auto it = std::find(tabs.begin(), tabs.end(), h);
            for (++it; it != tabs.end(); ++it)
                if (!(DlgCode(*it) & DLGC_STATIC)) {
                    next = *it;
                    break;
                }
            if (next)
                DialogSetFocus(hDlg, next);
            return true;
        }
        if (code & DLGC_BUTTON || code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)) {
            auto w = Peek(h);
            DWORD type = w ? (w->style & BS_TYPEMASK) : 0;
            // A group box has nothing to press, so it goes on to the plain focus change below.
            if (type != BS_GROUPBOX) {
                // Check boxes and radio buttons take the focus before the click; a push button is
                // clicked without it. The focus change may destroy the button, hence the check
                // before BM_CLICK.
                if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                    DialogSetFocus(hDlg, h);
                if (IsWindow(h))
                    SendMessageW(h, BM_CLICK, 0, 0);
                return true;
            }
        }
        DialogSetFocus(hDlg, h);
        return true;
    }
    return false;
}

} // namespace

// Goes round at both ends. The result can be hCtl itself, either because it is the only tab stop
// or because the dialog has none; with a null hCtl the latter gives null, which FirstTabItem
// relies on.
HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    if (!Get(hDlg))
        return nullptr;
    std::vector<HWND> items;
    CollectTabbable(hDlg, items, true);
    if (items.empty())
        return hCtl;
    auto it = std::find(items.begin(), items.end(), hCtl);
    if (it == items.end()) {
        // A control without WS_TABSTOP: from its place among all controls.
        std::vector<HWND> all;
        CollectTabbable(hDlg, all, false);
        auto at = std::find(all.begin(), all.end(), hCtl);
        if (at != all.end()) {
            if (bPrevious) {
                // Walks back from the control's place in the full list to the nearest tab stop;
                // the iterator steps before it is read, so the control itself is left out. With
                // none before it, the search wraps to the last tab stop.
                for (auto p = at; p != all.begin();)
                    if (auto f = std::find(items.begin(), items.end(), *--p); f != items.end())
                        return *f;
                return items.back();
            }
            for (auto n = at + 1; n != all.end(); ++n)
                if (auto f = std::find(items.begin(), items.end(), *n); f != items.end())
                    return *f;
            return items.front();
        }
        // A control that is null or not listed has no place to start from, so the search begins at
        // one end.
        return bPrevious ? items.back() : items.front();
    }
    if (bPrevious)
        return it == items.begin() ? items.back() : *(it - 1);
    return it + 1 == items.end() ? items.front() : *(it + 1);
}

// Moves within a group and wraps inside it. With siblings A (WS_GROUP), B, C and D (WS_GROUP),
// going forward from C gives A. Where there is no group to walk, the control itself is returned,
// which IsDialogMessageW takes as "stay".
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    auto dlg = Get(hDlg);
    auto ctl = Peek(hCtl);
    if (!dlg || !ctl || !ctl->IsChild())
        return hCtl;
    std::vector<HWND> sib;
    for (HWND c = GetWindow(ctl->parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        sib.push_back(c);
    auto pos = std::find(sib.begin(), sib.end(), hCtl);
    if (pos == sib.end())
        return hCtl;
    // The group runs from the nearest WS_GROUP window at or before the control up to the
    // next WS_GROUP window.
    auto first = pos;
    while (first != sib.begin()) {
        auto f = Peek(*first);
        if (f && (f->style & WS_GROUP))
            break;
        --first;
    }
    // Starts one past the control, so its own WS_GROUP style does not end the group it opens.
    auto last = pos + 1;
    while (last != sib.end()) {
        auto l = Peek(*last);
        if (l && (l->style & WS_GROUP))
            break;
        ++last;
    }
    std::vector<HWND> group;
    // Hidden and disabled members still bound the group but cannot be reached.
    for (auto it = first; it != last; ++it)
        if (auto g = Peek(*it); g && (g->style & WS_VISIBLE) && !(g->style & WS_DISABLED))
            group.push_back(*it);
    if (group.empty())
        return hCtl;
    auto it = std::find(group.begin(), group.end(), hCtl);
    if (it == group.end())
        return group.front();
    if (bPrevious)
        return it == group.begin() ? group.back() : *(it - 1);
    return it + 1 == group.end() ? group.front() : *(it + 1);
}

// TRUE means the message was dealt with, by navigation or by dispatching it here, so the caller
// must not dispatch it again. FALSE is returned only for bad arguments or for a message to a
// window outside the dialog.
BOOL IsDialogMessageW(HWND hDlg, LPMSG msg)
{
    if (!msg || !hDlg || !IsWindow(hDlg))
        return FALSE;
    if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))
        return FALSE;
    // Sends the message along with WM_GETDLGCODE, so a control can claim this one key with
    // DLGC_WANTMESSAGE.
    auto code = [&]() -> UINT {
        return msg->hwnd ? UINT(SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)))
                         : 0u;
    };
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (msg->message == WM_KEYDOWN) {
        UINT dlgCode = code();
        // A control that wants the key skips navigation altogether; the same happens after each
        // break below, and the key then goes through TranslateMessage and DispatchMessageW at the
        // end.
        if (!(dlgCode & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            switch (msg->wParam) {
            case VK_TAB:
                if (dlgCode & DLGC_WANTTAB)
                    break;
                if (HWND next = GetNextDlgTabItem(hDlg, msg->hwnd, shift))
                    DialogSetFocus(hDlg, next);
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (dlgCode & DLGC_WANTARROWS)
                    break;
                bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(hDlg, msg->hwnd, back);
                // A group of one gives the same control back, and there is nothing to move.
                if (next && next != msg->hwnd) {
                    DialogSetFocus(hDlg, next);
                    // Arrowing onto an automatic radio button chooses it.
                    if (IsWindow(next) && (DlgCode(next) & DLGC_RADIOBUTTON)) {
                        auto w = Peek(next);
                        if (w && (w->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                            SendMessageW(next, BM_CLICK, 0, 0);
                    }
                }
                return TRUE;
            }
            case VK_RETURN: {
                HWND focus = GetFocus();
                int id;
                HWND button;
                // A focused push button is what Enter presses, whatever the dialog's default is.
                if (focus && IsChild(hDlg, focus) && IsPushButton(focus) && IsWindowEnabled(focus)) {
                    button = focus;
                    id = GetDlgCtrlID(focus);
                } else {
                    // Asked by message, so a dialog can answer with its own id. Without a default
                    // the command is IDOK, sent even if no such button exists; a disabled button
                    // swallows the key instead.
                    DWORD def = DWORD(SendMessageW(hDlg, DM_GETDEFID, 0, 0));
                    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                    button = GetDlgItem(hDlg, id);
                }
                if (button && !IsWindowEnabled(button))
                    return TRUE;
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
                return TRUE;
            }
            case VK_ESCAPE: {
                // Works like Enter for the Cancel button: a disabled one swallows the key, a
                // missing one still sends IDCANCEL.
                HWND cancel = GetDlgItem(hDlg, IDCANCEL);
                if (cancel && !IsWindowEnabled(cancel))
                    return TRUE;
                SendMessageW(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
                return TRUE;
            }
            }
        }
    } else if (msg->message == WM_CHAR) {
        UINT dlgCode = code();
        bool wants = dlgCode & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE);
        if (!wants && (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 0x1B) &&
            !(msg->wParam == '\t' && (dlgCode & DLGC_WANTTAB)))
            return TRUE;  // its key went to navigation
        // A letter without Alt works as a mnemonic only where the focus takes no characters, or
        // typing in an edit would press buttons. The space is left out and goes on to the control.
        if (!wants && msg->wParam > ' ' && RunMnemonic(hDlg, wchar_t(msg->wParam)))
            return TRUE;
    } else if (msg->message == WM_SYSCHAR) {
        // Alt with a letter is not text input, so the control's wishes are not asked. A letter
        // nobody matches is dispatched, which is how Alt+Space can reach the WM_SYSCHAR case of
        // DefWindowProcW.
        if (RunMnemonic(hDlg, wchar_t(msg->wParam)))
            return TRUE;
    }
    // Everything navigation did not take is delivered here, on behalf of the caller's loop.
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}
