// The skinned edits and the hot-key field: notices to the owner (posted), the character
// filters with their beeps and boxes, the prompt, the vertical centring of one line, the
// two-tone frames and the colours behind the text.
#include "EditEx.h"
#include "EditLimitText.h"
#include "HotKeyCtrlEx.h"
#include "PromptEdit.h"
#include "common/skin_fake.h"

#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "res/varnex_test_ids.h"
#include "common/project_skin.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>

using namespace vxtest;

namespace {

// Passed to every edit that Create makes. Commands filters on it, and the rule-filtered edit sends
// it back as the lParam of its focus notices.
constexpr int kId = 101;

// The last two values are the same classes as Skinned and Prompt, switched to the plain flavour by
// MakePlain.
enum class Kind { Skinned, RuleFiltered, Prompt, PlainEdit, PlainPrompt };

const char* Name(Kind k)
{
    switch (k) {
    case Kind::Skinned: return "CEditEx";
    case Kind::RuleFiltered: return "CEditLimitText";
    case Kind::Prompt: return "CPromptEdit";
    case Kind::PlainEdit: return "plain CEditEx";
    case Kind::PlainPrompt: return "plain CPromptEdit";
    }
    return "?";
}

// A spy parent that reflects notifications back to its controls, and a plain edit to take
// the focus away.
struct Field {
    // Declared first because the parent and the other edit are both built from it. The list names
    // the messages that the tests later ask for with Of.
    Spy spy{400, 300, {WM_EDIT_NOTIFY, WM_COMMAND}};
    std::shared_ptr<CWnd> parent = FrameworkParent(spy);
    HWND other = spy.Child(L"EDIT", WS_BORDER, 10, 200, 100, 22, 999);

    // Returns the owner notices as (wParam, lParam) pairs in the order heard, so a test can
    // compare content, number and order in one step.
    std::vector<std::pair<WPARAM, LPARAM>> Notices() const
    {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const Message& m : spy.Of(WM_EDIT_NOTIFY))
            out.emplace_back(m.wParam, m.lParam);
        return out;
    }
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word. Without the id check the focus changes of the plain edit with id 999 would be counted
    // too.
    int Commands(int code) const
    {
        int n = 0;
        for (const Message& m : spy.Of(WM_COMMAND))
            n += (LOWORD(m.wParam) == kId && HIWORD(m.wParam) == code) ? 1 : 0;
        return n;
    }
};

template <class Edit>
std::unique_ptr<CEdit> MakePlain()
{
    // The flavour is set while the object has no window yet, so it is already in force when the
    // caller creates or subclasses one.
    auto edit = std::make_unique<Edit>();
    edit->SetFlavour(varnex::Flavour::Plain);
    return edit;
}

std::unique_ptr<CEdit> MakeEdit(Kind kind)
{
    switch (kind) {
    case Kind::Skinned: return std::make_unique<CEditEx>();
    case Kind::RuleFiltered: return std::make_unique<CEditLimitText>();
    case Kind::Prompt: return std::make_unique<CPromptEdit>();
    case Kind::PlainEdit: return MakePlain<CEditEx>();
    case Kind::PlainPrompt: return MakePlain<CPromptEdit>();
    }
    return nullptr;
}

// Makes the edit at (10, 10) in the field's parent, with a border whatever style is passed; the
// frame tests need that border. Pumping before the return lets messages posted during creation
// arrive here and not in the middle of a test.
CEdit* Create(Field& f, CEdit& e, DWORD style = ES_AUTOHSCROLL, int w = 160, int h = 24)
{
    e.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | style, CRect(10, 10, 10 + w, 10 + h), f.parent.get(), kId);
    kit::PumpMessages(10);
    return &e;
}

// Casts to the concrete class to reach SetNotifyWnd, so the kind must be the one the edit was made
// with. The casts are unchecked: a wrong pair is undefined behaviour, not a failed test.
void SetOwner(Kind kind, CEdit& e, HWND owner)
{
    switch (kind) {
    case Kind::Skinned:
    case Kind::PlainEdit: static_cast<CEditEx&>(e).SetNotifyWnd(owner); break;
    case Kind::RuleFiltered: static_cast<CEditLimitText&>(e).SetNotifyWnd(owner); break;
    case Kind::Prompt:
    case Kind::PlainPrompt: static_cast<CPromptEdit&>(e).SetNotifyWnd(owner); break;
    }
}

// Reads through the window and not through the C++ object, so a prompting edit answers with what
// it tells other callers. Longer text is cut at 255 characters.
std::wstring Text(HWND h)
{
    wchar_t buf[256] = {};
    ::GetWindowTextW(h, buf, 256);
    return buf;
}

void SetClipboard(const std::wstring& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdWString(text));
}

std::wstring Clipboard()
{
    return QGuiApplication::clipboard()->text().toStdWString();
}

// MessageBeep and the layer's message boxes, recorded instead of heard and shown.
int g_beeps = 0;

// Takes over beeps and message boxes for its lifetime and puts the former handlers back at the
// end. The box handler captures this object's address, so the recorder must not be copied or moved
// while installed.
struct Recorder {
    std::vector<vl::mfc::MessageBoxRequest> boxes;
    vl::mfc::MessageBoxAnswerer oldAnswerer;
    MessageBeepSink oldSink;
    Recorder()
    {
        // Starts each recorder at zero. The counter is global because the beep handler below
        // captures nothing and could not reach a member.
        g_beeps = 0;
        oldSink = ::SetMessageBeepSink([](UINT) { ++g_beeps; });
        oldAnswerer = vl::mfc::SetMessageBoxAnswerer([this](const vl::mfc::MessageBoxRequest& r) {
            boxes.push_back(r);
            // Answers at once, so an edit that asks the user goes on without waiting for a click.
            return IDOK;
        });
    }
    ~Recorder()
    {
        ::SetMessageBeepSink(oldSink);
        vl::mfc::SetMessageBoxAnswerer(oldAnswerer);
    }
};

// Holds the brush both as a handle, to compare its identity with the parent's, and as a colour, to
// compare what it paints.
struct ColourAnswer {
    HBRUSH brush;
    COLORREF brushColour, bk, text;
};

// What the parent answers for the edit's colour message (read-only and disabled edits ask
// as statics), the edit's reflection included; the DC starts with `text` as text colour.
ColourAnswer AskColours(Field& f, CWnd& edit, COLORREF text = RGB(9, 9, 9))
{
    // The DC is seeded with two odd colours before the question. If one of them comes back in the
    // answer, the handler left that colour alone.
    HDC dc = ::GetDC(edit.GetSafeHwnd());
    ::SetTextColor(dc, text);
    ::SetBkColor(dc, RGB(8, 8, 8));
    const bool asStatic = (edit.GetStyle() & ES_READONLY) || !edit.IsWindowEnabled();
    const auto brush = HBRUSH(::SendMessageW(f.spy.hwnd(), asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                             WPARAM(dc), LPARAM(edit.GetSafeHwnd())));
    LOGBRUSH lb{};
    ::GetObjectW(brush, sizeof(lb), &lb);
    // The colours are read before the DC is released, since they are state of that DC.
    ColourAnswer a{brush, lb.lbColor, ::GetBkColor(dc), ::GetTextColor(dc)};
    ::ReleaseDC(edit.GetSafeHwnd(), dc);
    return a;
}

} // namespace

// --- notices to the owner -------------------------------------------------------------------------

TEST(EditNotices, EachEditTellsItsOwnerWhatItsRulesSay)
{
    enum Act { EnterDown, EnterUp, EscDown, EscUp, FocusAway, FocusBack, Click };
    struct Case {
        const char* name;
        Kind kind;
        bool owner;
        bool clickNotify;
        std::vector<Act> acts;
        std::vector<std::pair<WPARAM, LPARAM>> expected;
    };
    // In the expected pairs 13 stands for Enter, 27 for Escape, 8 and 7 for focus lost and gained,
    // and 513 for the left click. The lParam is 0 except in the focus notices of the rule-filtered
    // edit, which carry the control id.
    const Case cases[] = {
        {"Enter once, then a focus loss says nothing", Kind::Skinned, true, false,
         {EnterDown, EnterUp, FocusAway}, {{13, 0}}},
        {"Enter held down: the first notice forgets the owner", Kind::Skinned, true, false,
         {EnterDown, EnterDown, EnterDown, EnterUp}, {{13, 0}}},
        {"leaving without Enter: one focus-loss notice", Kind::Skinned, true, false,
         {FocusAway, FocusBack, FocusAway}, {{8, 0}}},
        {"Escape says nothing", Kind::Skinned, true, false, {EscDown, EscUp}, {}},
        {"no owner, no notice", Kind::Skinned, false, false, {EnterDown, EnterUp, FocusAway}, {}},
        {"Enter: focus loss and Enter at key-down, focus loss again at key-up", Kind::RuleFiltered, true, false,
         {EnterDown, EnterUp}, {{8, kId}, {13, 0}, {8, kId}}},
        {"Enter repeated: the owner stays", Kind::RuleFiltered, true, false, {EnterDown, EnterDown, EnterUp},
         {{8, kId}, {13, 0}, {8, kId}, {13, 0}, {8, kId}}},
        {"Escape at key-down only", Kind::RuleFiltered, true, false, {EscDown, EscUp}, {{27, 0}}},
        {"focus lost and gained, with the id", Kind::RuleFiltered, true, false, {FocusAway, FocusBack},
         {{8, kId}, {7, kId}}},
        {"no owner, no notice", Kind::RuleFiltered, false, false, {EnterDown, EnterUp, EscDown, FocusAway}, {}},
        {"Enter at every key-down, the owner kept", Kind::Prompt, true, false,
         {EnterDown, EnterDown, EnterUp, EnterDown, EnterUp}, {{13, 0}, {13, 0}, {13, 0}}},
        {"Escape and focus changes say nothing", Kind::Prompt, true, false, {EscDown, EscUp, FocusAway, FocusBack},
         {}},
        {"every left click with the click notice on", Kind::Prompt, true, true, {Click, Click}, {{513, 0}, {513, 0}}},
        {"no click notice unless asked", Kind::Prompt, true, false, {Click}, {}},
        {"plain: a focus loss says nothing and keeps the owner for Enter", Kind::PlainEdit, true, false,
         {FocusAway, FocusBack, EnterDown, EnterUp, FocusAway}, {{13, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + ": " + c.name);
        Field f;
        auto edit = MakeEdit(c.kind);
        Create(f, *edit);
        // The edit takes the focus before it has an owner, so gaining it here sends no notice. The
        // acts then start from a focused edit, which FocusAway needs to mean anything.
        const HWND h = edit->GetSafeHwnd();
        ::SetFocus(h);
        kit::PumpMessages(10);
        if (c.owner)
            SetOwner(c.kind, *edit, f.spy.hwnd());
        // Valid because the one row that sets this flag uses the prompt edit.
        if (c.clickNotify)
            static_cast<CPromptEdit&>(*edit).EnableLBDNotify(TRUE);
        // Drops what creation and focusing left in the list, so the comparison at the end covers
        // the acts alone.
        f.spy.heard.clear();
        for (Act a : c.acts) {
            // Taken before the act and compared right after it, to tell a posted notice from a
            // sent one.
            const size_t before = f.Notices().size();
            switch (a) {
            case EnterDown: kit::KeyDown(h, Qt::Key_Return); break;
            case EnterUp: kit::KeyUp(h, Qt::Key_Return); break;
            case EscDown: kit::KeyDown(h, Qt::Key_Escape); break;
            case EscUp: kit::KeyUp(h, Qt::Key_Escape); break;
            case FocusAway: ::SetFocus(f.other); break;
            case FocusBack: ::SetFocus(h); break;
            case Click: kit::Click(h, 20, 8); break;
            }
            // Posted: nothing has arrived before the loop runs.
            EXPECT_EQ(f.Notices().size(), before);
            // Delivers the notices of this act before the next one starts. Enter held down depends
            // on it: the second key-down must come after the first notice has been handled.
            kit::PumpMessages(10);
        }
        // Waits up to two seconds for late notices but stops as soon as enough are there. With an
        // empty expectation it returns at once, and the pump after each act has to bring out any
        // unwanted notice.
        kit::PumpUntil([&] { return f.Notices().size() >= c.expected.size(); }, 2000);
        EXPECT_EQ(f.Notices(), c.expected);
    }
}

TEST(EditNotices, FocusNotificationsStopAtTheEditThatReflectsThem)
{
    // The numbers count WM_COMMAND focus notifications heard by the spy: 1 means the edit let it
    // through, 0 that its reflection handler consumed it.
    struct Case {
        Kind kind;
        int setFocusSeen, killFocusSeen;
    };
    // The skinned edit consumes only the focus loss; the rule-filtered edit (and the prompt
    // edit through it) both; the plain prompt edit, a plain edit underneath, neither.
    const Case cases[] = {{Kind::Skinned, 1, 0},   {Kind::RuleFiltered, 0, 0}, {Kind::Prompt, 0, 0},
                          {Kind::PlainEdit, 1, 0}, {Kind::PlainPrompt, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        Field f;
        auto edit = MakeEdit(c.kind);
        Create(f, *edit);
        // Creation may have produced notifications of its own, so counting begins here. The two
        // focus calls that follow give exactly one gain and one loss for the edit.
        f.spy.heard.clear();
        ::SetFocus(edit->GetSafeHwnd());
        ::SetFocus(f.other);
        kit::PumpMessages(10);
        EXPECT_EQ(f.Commands(EN_SETFOCUS), c.setFocusSeen);
        EXPECT_EQ(f.Commands(EN_KILLFOCUS), c.killFocusSeen);
    }
}

namespace {

// Counts the two dialog answers and does not call the base class, so Enter and Escape leave the
// dialog open. The edit can therefore still be questioned and receive its key-up.
class EditsDialog : public CDialog {
public:
    EditsDialog() : CDialog(IDD_VX_EDITS) {}
    int oks = 0, cancels = 0;
    void OnOK() override { ++oks; }
    void OnCancel() override { ++cancels; }
};

} // namespace

TEST(EditNotices, InADialogEnterAndEscapeStillReachTheDialog)
{
    struct Case {
        Kind kind;
        int qtKey;
        int oks, cancels;
        std::vector<std::pair<WPARAM, LPARAM>> expected;
    };
    // The rule-filtered edit shows one focus-loss notice for Enter here, not two, because the
    // comparison is made before the key-up that brings the second.
    const Case cases[] = {
        {Kind::Skinned, Qt::Key_Return, 1, 0, {{13, 0}}},
        {Kind::RuleFiltered, Qt::Key_Return, 1, 0, {{8, IDC_VX_EDIT}, {13, 0}}},
        {Kind::RuleFiltered, Qt::Key_Escape, 0, 1, {{27, 0}}},
        {Kind::Prompt, Qt::Key_Return, 1, 0, {{13, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + " key " + std::to_string(c.qtKey));
        // The owner is a window apart from the dialog, so notices to it cannot be mistaken for
        // what the dialog itself receives.
        Spy owner(100, 100, {WM_EDIT_NOTIFY});
        EditsDialog dlg;
        ASSERT_TRUE(dlg.Create(IDD_VX_EDITS));
        dlg.ShowWindow(SW_SHOW);
        auto edit = MakeEdit(c.kind);
        // Attaches to the edit from the dialog template and creates no window, so both the
        // subclassing path and the dialog's key handling are exercised.
        ASSERT_TRUE(edit->SubclassDlgItem(IDC_VX_EDIT, &dlg));
        SetOwner(c.kind, *edit, owner.hwnd());
        edit->SetFocus();
        kit::PumpMessages(10);
        owner.heard.clear();
        // Key-down only: the dialog acts on it, and a closed dialog would see no key-up.
        kit::KeyDown(edit->GetSafeHwnd(), c.qtKey);
        kit::PumpUntil([&] { return owner.Of(WM_EDIT_NOTIFY).size() >= c.expected.size(); }, 2000);
        // Runs after the expected number has arrived, to let a surplus notice show up before the
        // comparison.
        kit::PumpMessages(10);
        EXPECT_EQ(dlg.oks, c.oks);
        EXPECT_EQ(dlg.cancels, c.cancels);
        std::vector<std::pair<WPARAM, LPARAM>> got;
        for (const Message& m : owner.Of(WM_EDIT_NOTIFY))
            got.emplace_back(m.wParam, m.lParam);
        EXPECT_EQ(got, c.expected);
        kit::KeyUp(edit->GetSafeHwnd(), c.qtKey);
        // The C++ object lets go of the window before the dialog destroys it, so it is not
        // attached to a dead handle when it goes out of scope.
        edit->UnsubclassWindow();
        dlg.DestroyWindow();
    }
}

// --- character filters ----------------------------------------------------------------------------

namespace {

// Wraps a set-up step for one edit class as a function on CEdit, so all rows share one type. The
// cast is unchecked: E must match the kind in the same row.
template <class E>
std::function<void(CEdit&)> On(std::function<void(E&)> f)
{
    return [f](CEdit& e) { f(static_cast<E&>(e)); };
}

} // namespace

TEST(EditFilters, TypedAndControlCharactersMeetTheFilters)
{
    // An input takes one of three routes, tried in this order: a message if one is given, a key
    // with Control if one is given, and otherwise the typed text.
    struct Input {
        int ctrlKey;  // Qt key held with Control, or 0: `typed` arrives from an input method
        std::wstring typed;
        UINT message = 0;  // else a message sent to the edit, as a context menu does
    };
    const Input ctrlC{Qt::Key_C, {}}, ctrlV{Qt::Key_V, {}}, ctrlX{Qt::Key_X, {}}, menuPaste{0, {}, WM_PASTE};
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(CEdit&)> setup;
        std::wstring start;  // selected before the input; the clipboard holds "99"
        std::vector<Input> inputs;
        std::wstring text;
        std::wstring clipboard;
        int beeps;
        int boxes;
    };
    const auto exNumber = On<CEditEx>([](CEditEx& e) { e.EnableNumberMode(TRUE); });
    const auto exPassword = On<CEditEx>([](CEditEx& e) { e.SetPassWordMode(TRUE); });
    const auto limitNumber = On<CEditLimitText>([](CEditLimitText& e) { e.EnableNumberMode(TRUE); });
    // SetFAction comes on top of number mode. The paired rows show the effect: Ctrl+C beeps and
    // copies nothing under limitNumber, but copies \"5\" silently under this set-up.
    const auto limitNumberCtrl = On<CEditLimitText>([](CEditLimitText& e) {
        e.EnableNumberMode(TRUE);
        e.SetFAction(TRUE);
    });
    const auto none = [](CEdit&) {};
    // Beeps and boxes count refused characters. For \"a b.中1\" in password style the space, the
    // full stop and the Chinese character each bring a box, and \"ab1\" remains. A clipboard still
    // at \"99\" means nothing was copied or cut.
    const Case cases[] = {
        {"number mode drops Ctrl+V", Kind::Skinned, exNumber, L"5", {ctrlV}, L"5", L"99", 0, 0},
        {"number mode drops Ctrl+X", Kind::Skinned, exNumber, L"5", {ctrlX}, L"5", L"99", 0, 0},
        {"number mode passes Ctrl+C", Kind::Skinned, exNumber, L"5", {ctrlC}, L"5", L"5", 0, 0},
        {"a paste from the context menu is not filtered", Kind::Skinned, exNumber, L"", {menuPaste}, L"99", L"99",
         0, 0},
        {"number mode takes digits only, silently", Kind::Skinned, exNumber, L"", {{0, L"a1-2中"}}, L"12", L"99", 0,
         0},
        {"password-style: space, punctuation and Chinese each ask", Kind::Skinned, exPassword, L"",
         {{0, L"a b.中1"}}, L"ab1", L"99", 0, 3},
        {"password-style: Ctrl+V asks and changes nothing", Kind::Skinned, exPassword, L"5", {ctrlV}, L"5", L"99",
         0, 1},
        {"password-style: Ctrl+X asks and changes nothing", Kind::Skinned, exPassword, L"5", {ctrlX}, L"5", L"99",
         0, 1},
        {"both filters: a letter passes one and is dropped by the other, silently", Kind::Skinned,
         On<CEditEx>([](CEditEx& e) {
             // With both filters on, \"a\" satisfies the password style, so no box appears, and
             // number mode then drops it. \"1\" passes both.
             e.SetPassWordMode(TRUE);
             e.EnableNumberMode(TRUE);
         }),
         L"", {{0, L"a1"}}, L"1", L"99", 0, 0},
        {"number rules beep on Ctrl+C", Kind::RuleFiltered, limitNumber, L"5", {ctrlC}, L"5", L"99", 1, 0},
        {"number rules beep on Ctrl+V", Kind::RuleFiltered, limitNumber, L"5", {ctrlV}, L"5", L"99", 1, 0},
        {"Control held with SetFAction copies", Kind::RuleFiltered, limitNumberCtrl, L"5", {ctrlC}, L"5", L"5", 0, 0},
        {"Control held with SetFAction pastes", Kind::RuleFiltered, limitNumberCtrl, L"5", {ctrlV}, L"99", L"99", 0,
         0},
        {"SetFAction leaves plain typing to the rules", Kind::RuleFiltered, limitNumberCtrl, L"", {{0, L"a7"}}, L"7",
         L"99", 1, 0},
        {"space, '+' and '-' accepted before number mode stay accepted", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) {
             // The three accepts are added before number mode and have to survive it. From \"+86
             // 10-x.\" the characters up to the second sign pass by these rules or as digits;
             // \"x\" and the full stop are refused, which makes two beeps.
             e.SetRangeLimitText(' ', ' ', CEditLimitText::eAcceptChar);
             e.SetRangeLimitText('+', '+', CEditLimitText::eAcceptChar);
             e.SetRangeLimitText('-', '-', CEditLimitText::eAcceptChar);
             e.EnableNumberMode(TRUE);
         }),
         L"", {{0, L"+86 10-x."}}, L"+86 10-", L"99", 2, 0},
        {"an empty rule list accepts everything", Kind::RuleFiltered, none, L"", {{0, L"a 中."}}, L"a 中.", L"99", 0,
         0},
        {"rejecting 0-255 alone lets Chinese through", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) { e.SetRangeLimitText(0, 255, CEditLimitText::eRejectRange); }),
         L"", {{0, L"a中1"}}, L"中", L"99", 2, 0},
        {"a later one-character accept wins over an earlier range reject", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) {
             // The reject of a to z alone would refuse all of \"aqz\". The accept for \"q\" is
             // added later yet is consulted first, so \"a\" and \"z\" beep and \"q\" stays.
             e.SetRangeLimitText('a', 'z', CEditLimitText::eRejectRange);
             e.SetRangeLimitText('q', 'q', CEditLimitText::eAcceptChar);
         }),
         L"", {{0, L"aqz"}}, L"q", L"99", 2, 0},
        {"a one-character reject", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) { e.SetRangeLimitText(' ', ' ', CEditLimitText::eRejectChar); }),
         L"", {{0, L"a b"}}, L"ab", L"99", 1, 0},
        {"password-style asks before the rules", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) { e.SetPassWordMode(TRUE); }), L"", {{0, L"a!"}}, L"a", L"99", 0,
         1},
        {"the prompt edit keeps the rules", Kind::Prompt,
         On<CPromptEdit>([](CPromptEdit& e) { e.SetRangeLimitText(' ', ' ', CEditLimitText::eRejectChar); }), L"",
         {{0, L"a b"}}, L"ab", L"99", 1, 0},
        {"the plain prompt edit takes every character, whatever rules it holds", Kind::PlainPrompt,
         On<CPromptEdit>([](CPromptEdit& e) { e.SetRangeLimitText(' ', ' ', CEditLimitText::eRejectChar); }), L"",
         {{0, L"a b"}}, L"a b", L"99", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + ": " + c.name);
        // Made before the edit, so it is destroyed after it: a beep or box during the edit's
        // destruction still ends up here. Each row gets a fresh count and list.
        Recorder rec;
        Field f;
        auto edit = MakeEdit(c.kind);
        Create(f, *edit);
        const HWND h = edit->GetSafeHwnd();
        ::SetFocus(h);
        // The set-up runs before the starting text is placed, so that text is put into an edit
        // whose filters are already on. It is set as a whole, not typed.
        c.setup(*edit);
        if (!c.start.empty()) {
            ::SetWindowTextW(h, c.start.c_str());
            // Selects everything, so copy and cut have something to act on and a paste replaces
            // the text: \"5\" becomes \"99\", not \"599\".
            edit->SetSel(0, -1);
        } else if (c.kind == Kind::Prompt || c.kind == Kind::PlainPrompt) {
            kit::Click(h, 5, 5);  // clears the prompt
        }
        // Comes last before the input, so whatever the clipboard holds afterwards is the work of
        // the input alone.
        SetClipboard(L"99");
        for (const Input& in : c.inputs) {
            if (in.message) {
                ::SendMessageW(h, in.message, 0, 0);
            } else if (in.ctrlKey) {
                // Control goes down as a key of its own before the letter and up after it, so the
                // edit can find it held, whether it looks at the modifier or at the key state.
                kit::KeyDown(h, Qt::Key_Control, Qt::ControlModifier);
                kit::KeyPress(h, in.ctrlKey, Qt::ControlModifier);
                kit::KeyUp(h, Qt::Key_Control, Qt::NoModifier);
            } else
                kit::TypeText(h, in.typed);
        }
        kit::PumpMessages(10);
        EXPECT_EQ(Text(h), c.text);
        EXPECT_EQ(Clipboard(), c.clipboard);
        EXPECT_EQ(g_beeps, c.beeps);
        // Stops the row if the number of boxes is wrong; the loop then checks that every box
        // belongs to the edit and carries the same text.
        ASSERT_EQ(int(rec.boxes.size()), c.boxes);
        for (const auto& box : rec.boxes) {
            EXPECT_EQ(box.owner, h);
            EXPECT_EQ(box.text, L"请输入数字,字符等有效字符!");
            EXPECT_EQ(box.caption, L"输入提示");
            EXPECT_EQ(box.type, UINT(MB_OK));
        }
    }
}

TEST(EditFilters, RuleListOrderAndItsRemoval)
{
    using R = CEditLimitText;
    // The edit gets no window here: the rule list belongs to the object and RulesAccept can be
    // asked without one.
    CEditLimitText e;
    e.SetRangeLimitText(' ', ' ', R::eAcceptChar);
    e.EnableNumberMode(TRUE);
    // Unknown actions go to the back and decide nothing; the text form adds rejects only.
    e.SetRangeLimitText(1, 2, 7);
    e.SetRangeLimitText(CString(L"abc"), CString(), R::eAcceptChar);
    e.SetRangeLimitText(CString(L"abc"), CString(), R::eRejectChar);
    struct Rule {
        int action;
        UINT begin, end;
    };
    // Traces the insertions: accepts go to the front and rejects to the back. The space is there
    // first; number mode then puts 8, 9, 13 and the digits before it one after another, so they
    // stand in reverse order, and the two reject ranges behind it. The rule with action 7 and the
    // text reject follow at the end.
    const Rule expected[] = {
        {R::eAcceptRange, '0', '9'}, {R::eAcceptChar, 13, 13}, {R::eAcceptChar, 9, 9}, {R::eAcceptChar, 8, 8},
        {R::eAcceptChar, ' ', ' '},  {R::eRejectRange, 0, 255}, {R::eRejectRange, 256, 0xFFFFFFFFu},
        {7, 1, 2},                   {R::eRejectChar, 0, 0xFFFFFFFFu},
    };
    // The sizes must agree before the loop, which indexes the list by the expected table.
    ASSERT_EQ(e.GetLimits().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e.GetLimits()[i]->nAction, expected[i].action);
        EXPECT_EQ(e.GetLimits()[i]->nBegin, expected[i].begin);
        EXPECT_EQ(e.GetLimits()[i]->nEnd, expected[i].end);
    }
    EXPECT_EQ(e.GetLimits().back()->strText, CString(L"abc"));
    // The text-form reject holds code 0 only.
    EXPECT_TRUE(e.RulesAccept(' '));
    EXPECT_FALSE(e.RulesAccept(0));
    // Number mode off takes the caller's own rules with it.
    e.EnableNumberMode(FALSE);
    EXPECT_TRUE(e.GetLimits().empty());
    // An empty list accepts every character, so one that number mode refused a moment ago is taken
    // now.
    EXPECT_TRUE(e.RulesAccept(L'中'));
}

// --- the prompt -----------------------------------------------------------------------------------


TEST(PromptEdit, ShowsTheGreyPromptAndReadsEmptyUntilTheUserTypes)
{
    Field f;
    CPromptEdit e;
    Create(f, e);
    const HWND h = e.GetSafeHwnd();
    ::UpdateWindow(h);
    kit::PumpMessages(20);
    EXPECT_TRUE(e.IsPrompting());
    EXPECT_EQ(AskColours(f, e).text, RGB(119, 121, 118));
    // Seeded with a character so that an empty result proves the call wrote the terminator and did
    // not leave the buffer alone.
    wchar_t buf[32] = L"x";
    EXPECT_EQ(e.GetWindowTextW(buf, 32), 0);
    EXPECT_STREQ(buf, L"");
    CString s = L"x";
    e.GetWindowTextW(s);
    EXPECT_TRUE(s.IsEmpty());
    // The messages follow the prompt too; the length alone is the prompt's.
    EXPECT_EQ(Text(h), L"");
    // The window really holds the 17 characters of the prompt; the text calls hide them. Code that
    // sizes a buffer by the length gets more room than it needs, not less.
    EXPECT_EQ(::GetWindowTextLengthW(h), int(wcslen(L"<Enter text here>")));
    // The prompt text itself set while prompting still reads as empty.
    ::SetWindowTextW(h, L"<Enter text here>");
    EXPECT_TRUE(e.IsPrompting());
    EXPECT_EQ(Text(h), L"");
    // An empty text while prompting changes nothing.
    e.SetWindowTextW(L"");
    e.SetWindowTextW(nullptr);
    EXPECT_EQ(::GetWindowTextLengthW(h), int(wcslen(L"<Enter text here>")));

    // A click clears the hint at once; the text typed is read back.
    ::SetFocus(h);
    // The focus alone is not taken as enough: the checks that the hint is gone come after this
    // click.
    kit::Click(h, 5, 5);
    EXPECT_FALSE(e.IsPrompting());
    EXPECT_EQ(::GetWindowTextLengthW(h), 0);
    kit::TypeText(h, L"li");
    EXPECT_EQ(Text(h), L"li");
    // Leaving with text keeps it.
    ::SetFocus(f.other);
    EXPECT_EQ(Text(h), L"li");
    EXPECT_FALSE(e.IsPrompting());
    // Leaving empty brings the hint back.
    ::SetFocus(h);
    // Empties the edit while it has the focus. The hint does not depend on this call; the checks
    // are made after the focus loss below.
    e.SetWindowTextW(L"");
    ::SetFocus(f.other);
    EXPECT_TRUE(e.IsPrompting());
    EXPECT_EQ(Text(h), L"");
    // A key clears it as a click does.
    ::SetFocus(h);
    // One key both clears the hint and is entered, so the text is \"a\" and not the prompt with an
    // \"a\" attached.
    kit::KeyPress(h, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(Text(h), L"a");
    // The prompt string set as user text is ordinary text.
    e.SetWindowTextW(L"<Enter text here>");
    // The same string set while prompting kept the prompting state earlier in this test. Prompting
    // is therefore a state of its own and not a comparison of the text with the prompt.
    EXPECT_FALSE(e.IsPrompting());
    EXPECT_EQ(Text(h), L"<Enter text here>");
}

TEST(PromptEdit, PromptTextAndResetEdges)
{
    Field f;
    CPromptEdit e;
    Create(f, e);
    const HWND h = e.GetSafeHwnd();
    e.SetPromptText(L"Search");
    EXPECT_EQ(e.GetPromptText(), CString(L"Search"));
    // A new prompt set while prompting replaces the old one in the window at once: \"Search\" has
    // six characters.
    EXPECT_EQ(::GetWindowTextLengthW(h), 6);
    // An empty prompt ends prompting and leaves the window's text as it was.
    e.SetPromptText(L"");
    EXPECT_FALSE(e.IsPrompting());
    EXPECT_EQ(Text(h), L"Search");
    // Reset with an empty prompt: prompting, text unchanged, reads empty until a key.
    e.Reset();
    EXPECT_TRUE(e.IsPrompting());
    EXPECT_EQ(::GetWindowTextLengthW(h), 6);
    EXPECT_EQ(Text(h), L"");
    ::SetFocus(h);
    // The key removes the six hidden characters first. If clearing depended on a prompt text being
    // set, \"Search\" would survive next to the \"b\".
    kit::KeyPress(h, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(Text(h), L"b");
    e.SetPromptColor(RGB(1, 2, 3));
    EXPECT_EQ(e.GetPromptColor(), RGB(1, 2, 3));
}

TEST(PromptEdit, SubclassedFieldPromptsWithoutShowingThePrompt)
{
    Field f;
    // The window exists with text of its own before the edit class takes it over, as a dialog item
    // would.
    const HWND h = f.spy.Child(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 160, 24, kId, L"template");
    HFONT dialogFont = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    ::SendMessageW(h, WM_SETFONT, WPARAM(dialogFont), FALSE);
    {
        CPromptEdit e;
        e.SubclassWindow(h);
        EXPECT_TRUE(e.IsPrompting());
        EXPECT_EQ(Text(h), L"");
        // The eight characters of \"template\" are still in the window, so the prompt was not
        // written over them; they merely read as empty.
        EXPECT_EQ(::GetWindowTextLengthW(h), 8);
        EXPECT_EQ(HFONT(::SendMessageW(h, WM_GETFONT, 0, 0)), dialogFont);
        EXPECT_EQ(e.m_hSkinWnd, nullptr);
        ::SetFocus(h);
        kit::Click(h, 5, 5);
        EXPECT_EQ(::GetWindowTextLengthW(h), 0);
        // Detaches before the object leaves its scope, because the window is destroyed separately
        // afterwards.
        e.UnsubclassWindow();
    }
    ::DestroyWindow(h);
    ::DeleteObject(dialogFont);
}

// --- one line centred ------------------------------------------------------------------------------

TEST(EditCentring, OnlyMultiLineEditsWithoutWantReturnAreCentred)
{
    struct Case {
        DWORD style;
        bool centred;
    };
    const Case styles[] = {
        {ES_AUTOHSCROLL, false},
        {ES_MULTILINE, true},
        {ES_MULTILINE | ES_WANTRETURN, false},
    };
    for (Kind kind : {Kind::Skinned, Kind::RuleFiltered, Kind::Prompt}) {
        for (const Case& c : styles) {
            SCOPED_TRACE(std::string(Name(kind)) + " style " + std::to_string(c.style));
            Field f;
            auto e = MakeEdit(kind);
            // Created at height 60 and then moved to 80, so a rectangle computed once at creation
            // would fail the checks.
            Create(f, *e, c.style, 160, 60);
            // The height centred: that of a sample in the window's DC, or for the prompt
            // edit the formatting rectangle's own, which a new size makes the default one
            // of that size again (as on Windows).
            int h = 0;
            if (kind != Kind::Prompt) {
                HDC dc = ::GetDC(e->GetSafeHwnd());
                SIZE sz{};
                ::GetTextExtentPointW(dc, kind == Kind::Skinned ? L"abc" : L"123", 3, &sz);
                ::ReleaseDC(e->GetSafeHwnd(), dc);
                h = sz.cy;
            }
            // A new height re-centres.
            e->MoveWindow(10, 10, 160, 80);
            kit::PumpMessages(10);
            CRect r;
            e->GetRect(&r);
            if (kind == Kind::Prompt) {
                // A plain edit of the same style and size supplies the default formatting height,
                // so the expected value does not rest on a fixed font size.
                const HWND plain = f.spy.Child(L"EDIT", WS_BORDER | c.style, 10, 100, 160, 80, 102);
                CRect fresh;
                ::SendMessageW(plain, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fresh));
                h = fresh.Height();
                ::DestroyWindow(plain);
            }
            if (c.centred) {
                EXPECT_EQ(r.top, (80 - h) / 2);
                EXPECT_EQ(r.Height(), h);
            } else {
                // As the window layer places it in a plain edit of that style and size.
                const HWND plain = f.spy.Child(L"EDIT", WS_BORDER | c.style, 10, 100, 160, 80, 102);
                CRect expected;
                ::SendMessageW(plain, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&expected));
                EXPECT_EQ(r, expected);
                ::DestroyWindow(plain);
            }
        }
    }
}

TEST(EditCentring, SubclassedItemsAreCentredByTheSizeTheyPostThemselves)
{
    // The skinned and rule-filtered edits post themselves a WM_SIZE when they take a dialog
    // item; the prompt edit centres only at its next size change.
    struct Case {
        Kind kind;
        bool centredAtOnce;
    };
    const Case cases[] = {{Kind::Skinned, true}, {Kind::RuleFiltered, true}, {Kind::Prompt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        Field f;
        const HWND item = f.spy.Child(L"EDIT", WS_BORDER | ES_MULTILINE, 10, 10, 160, 70, kId);
        // A rectangle that is plainly not centred: 20 high, it would have to start at 25 in a
        // window of 70 and starts at 3.
        const RECT own{2, 3, 150, 23};
        ::SendMessageW(item, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&own));
        auto e = MakeEdit(c.kind);
        e->SubclassWindow(item);
        // Delivers the WM_SIZE that two of the classes post to themselves; before this the
        // rectangle may still be the one set by hand.
        kit::PumpMessages(10);
        CRect r;
        e->GetRect(&r);
        // Compares two truth values, so the prompt edit must be found off centre here just as
        // firmly as the others centred.
        EXPECT_EQ(r.top == (70 - r.Height()) / 2, c.centredAtOnce);
        e->MoveWindow(10, 10, 160, 90);
        // Read without pumping: the size message of MoveWindow is sent directly, and all three
        // classes centre while handling it.
        e->GetRect(&r);
        EXPECT_EQ(r.top, (90 - r.Height()) / 2);
        e->UnsubclassWindow();
        ::DestroyWindow(item);
    }
}

// --- frames and colours ---------------------------------------------------------------------------

namespace {

struct FrameLook {
    COLORREF corner, edge, inner, innerCorner;  // (0,0), (5,0), (1,5), (1,1)
};

FrameLook Look(HWND h)
{
    return {WindowPixel(h, 0, 0), WindowPixel(h, 5, 0), WindowPixel(h, 1, 5), WindowPixel(h, 1, 1)};
}

// Reads all four pixels before comparing, two on the outer ring and two on the ring inside it, so
// a ring in the wrong colour shows up apart from a wrong corner.
void ExpectLook(HWND h, const FrameLook& want)
{
    const FrameLook got = Look(h);
    EXPECT_EQ(got.corner, want.corner);
    EXPECT_EQ(got.edge, want.edge);
    EXPECT_EQ(got.inner, want.inner);
    EXPECT_EQ(got.innerCorner, want.innerCorner);
}

// A hot-key field counting its frame repaints.
class CountingHotKey : public CHotKeyCtrlEx {
public:
    int ncPaints = 0;

protected:
    // Counts the message before handing it to the base class, which does the painting. Frame
    // repaints sent by the control to itself are counted like those a test sends.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override
    {
        if (msg == WM_NCPAINT)
            ++ncPaints;
        return CHotKeyCtrlEx::WindowProc(msg, wp, lp);
    }
};

} // namespace

TEST(EditFrames, SkinnedEditFrameFollowsHoverFocusAndItsOwnColours)
{
    Field f;
    CEditEx e;
    Create(f, e);
    const HWND h = e.GetSafeHwnd();
    const COLORREF first = RGB(133, 228, 255), second = RGB(84, 165, 213), dot = RGB(207, 222, 234);
    ::SendMessageW(h, WM_NCPAINT, 0, 0);
    ExpectLook(h, {dot, first, second, second});
    // Under the mouse: the second colour outside, the first inside.
    kit::MouseMove(h, 10, 5);
    EXPECT_TRUE(e.IsHovering());
    EXPECT_TRUE(e.IsTracking());
    ExpectLook(h, {second, second, first, first});
    ::SendMessageW(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(e.IsHovering());
    EXPECT_FALSE(e.IsTracking());
    ExpectLook(h, {dot, first, second, second});
    // With the focus the same as hovered; the focus loss repaints the resting look.
    ::SetFocus(h);
    ::SendMessageW(h, WM_NCPAINT, 0, 0);
    // With the focus the two colours swap places and the corner dot disappears. The paint message
    // above makes this independent of whether gaining the focus repaints by itself.
    ExpectLook(h, {second, second, first, first});
    ::SetFocus(f.other);
    ExpectLook(h, {dot, first, second, second});
    // Own colours: two rings whatever the mouse and the focus do.
    e.SetFInBorderColor(RGB(0, 0, 200));
    e.SetFBorderColor(RGB(200, 0, 0));
    // No paint message precedes this look, so the colour setters must have repainted. Outer and
    // inner ring now have one colour each, and the dot is gone.
    ExpectLook(h, {RGB(200, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200), RGB(0, 0, 200)});
    kit::MouseMove(h, 10, 5);
    ::SetFocus(h);
    ::SendMessageW(h, WM_NCPAINT, 0, 0);
    ExpectLook(h, {RGB(200, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200), RGB(0, 0, 200)});
}

TEST(EditFrames, FixedFramesOfTheRuleFilteredEditAndTheHotKeyField)
{
    const COLORREF light = RGB(133, 228, 255), line = RGB(84, 165, 213), dot = RGB(207, 222, 234);
    Field f;
    CEditLimitText e;
    Create(f, e);
    CountingHotKey hk;
    hk.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 60, 170, 84), f.parent.get(), 102);
    kit::PumpMessages(10);
    EXPECT_EQ(hk.m_hSkinWnd, hk.GetSafeHwnd());
    // At rest the corner and the inner ring share the dot colour and only the outer edge differs,
    // unlike the frame of CEditEx, whose inner ring has a colour of its own.
    for (HWND h : {e.GetSafeHwnd(), hk.GetSafeHwnd()}) {
        ::SendMessageW(h, WM_NCPAINT, 0, 0);
        ExpectLook(h, {dot, line, dot, dot});
    }
    // Hover lights both; each way repaints the hot-key frame once.
    hk.ncPaints = 0;
    kit::MouseMove(hk.GetSafeHwnd(), 10, 5);
    // A second move inside must not repaint: hover is entered once. The two leave messages below
    // are checked the same way, bringing the total to 2 and not 3.
    kit::MouseMove(hk.GetSafeHwnd(), 12, 6);
    EXPECT_EQ(hk.ncPaints, 1);
    ExpectLook(hk.GetSafeHwnd(), {light, light, line, line});
    ::SendMessageW(hk.GetSafeHwnd(), WM_MOUSELEAVE, 0, 0);
    ::SendMessageW(hk.GetSafeHwnd(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(hk.ncPaints, 2);
    EXPECT_FALSE(hk.IsTracking());
    ExpectLook(hk.GetSafeHwnd(), {dot, line, dot, dot});
    // The edit's focus lights it; the frame's colour setter changes nothing but repaints.
    ::SetFocus(e.GetSafeHwnd());
    ExpectLook(e.GetSafeHwnd(), {light, light, line, line});
    e.SetFBorderColor(RGB(200, 0, 0));
    ExpectLook(e.GetSafeHwnd(), {light, light, line, line});
    // Set while the edit has the focus, where the corner shows the light colour. The new dot
    // colour becomes visible once the focus is gone.
    e.SetFBorderDotColor(RGB(1, 2, 3));
    ::SetFocus(f.other);
    EXPECT_EQ(WindowPixel(e.GetSafeHwnd(), 0, 0), RGB(1, 2, 3));

    // A dialog's hot-key item takes the frame too; it is drawn at the next non-client
    // repaint, the focus included.
    const HWND item = f.spy.Child(HOTKEY_CLASSW, WS_BORDER, 10, 100, 160, 24, 103);
    CHotKeyCtrlEx sub;
    sub.SubclassWindow(item);
    EXPECT_EQ(sub.m_hSkinWnd, item);
    ::SetFocus(item);
    ::SendMessageW(item, WM_NCPAINT, 0, 0);
    ExpectLook(item, {light, light, line, line});
    sub.UnsubclassWindow();
    ::DestroyWindow(item);
}

TEST(EditFrames, WithoutABorderTheSystemLookStays)
{
    Field f;
    CEditEx ex;
    CEditLimitText limit;
    CHotKeyCtrlEx hk;
    ex.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 170, 34), f.parent.get(), 101);
    limit.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 170, 64), f.parent.get(), 102);
    hk.Create(WS_CHILD | WS_VISIBLE, CRect(10, 70, 170, 94), f.parent.get(), 103);
    kit::PumpMessages(10);
    for (HWND h : {ex.GetSafeHwnd(), limit.GetSafeHwnd(), hk.GetSafeHwnd()}) {
        // The look before any hover is the reference, since the system's own colours are not known
        // here.
        const FrameLook before = Look(h);
        kit::MouseMove(h, 10, 5);
        ::SendMessageW(h, WM_NCPAINT, 0, 0);
        const FrameLook after = Look(h);
        EXPECT_EQ(after.corner, before.corner);
        EXPECT_EQ(after.edge, before.edge);
        // Comparing with the earlier look would miss a skin frame already drawn at creation, so
        // the three frame colours are ruled out by value as well.
        for (COLORREF c : {after.corner, after.edge, after.inner})
            EXPECT_TRUE(c != RGB(133, 228, 255) && c != RGB(84, 165, 213) && c != RGB(207, 222, 234));
    }
}

TEST(EditColours, TheColourMessageAnswer)
{
    constexpr COLORREF kParent = CLR_INVALID;  // the parent's own answer stands
    // Equals the text colour that AskColours seeds, just as RGB(8, 8, 8) in the rows below is its
    // seeded background. Both mean that the edit did not touch the DC.
    constexpr COLORREF kUntouched = RGB(9, 9, 9);
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(CEdit&)> setup;
        DWORD style;
        bool disabled;
        COLORREF brush, bk, text;
    };
    const auto none = [](CEdit&) {};
    const auto userText = [](CEdit& e) { static_cast<CPromptEdit&>(e).SetWindowTextW(L"li"); };
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), grey = RGB(240, 240, 240);
    const Case cases[] = {
        {"enabled", Kind::Skinned, none, 0, false, white, white, black},
        {"disabled", Kind::Skinned, none, 0, true, grey, grey, black},
        {"own colours", Kind::Skinned,
         On<CEditEx>([](CEditEx& e) {
             e.SetBkgndColor(RGB(10, 20, 30));
             e.SetTextColor(RGB(200, 0, 0));
         }),
         0, false, RGB(10, 20, 30), RGB(10, 20, 30), RGB(200, 0, 0)},
        {"image mode has no brush of its own", Kind::Skinned,
         On<CEditEx>([](CEditEx& e) { e.EnableBkgndBitmap(TRUE); }), 0, false, kParent, 0, 0},
        {"image mode disabled", Kind::Skinned, On<CEditEx>([](CEditEx& e) { e.EnableBkgndBitmap(TRUE); }), 0, true,
         grey, grey, black},
        {"enabled", Kind::RuleFiltered, none, 0, false, white, white, black},
        {"disabled", Kind::RuleFiltered, none, 0, true, grey, grey, black},
        {"read-only: text background only", Kind::RuleFiltered, none, ES_READONLY, false, white,
         RGB(245, 245, 245), black},
        {"read-only colour set: brush of writable edits too", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) { e.SetReadOnlyBkColor(RGB(1, 100, 1)); }), 0, false,
         RGB(1, 100, 1), white, black},
        {"read-only colour set, read-only", Kind::RuleFiltered,
         On<CEditLimitText>([](CEditLimitText& e) { e.SetReadOnlyBkColor(RGB(1, 100, 1)); }), ES_READONLY, false,
         RGB(1, 100, 1), RGB(1, 100, 1), black},
        {"prompting: the prompt colour", Kind::Prompt, none, 0, false, ::GetSysColor(COLOR_WINDOW), RGB(8, 8, 8),
         RGB(119, 121, 118)},
        {"user text: the text colour left alone", Kind::Prompt, userText, 0, false, ::GetSysColor(COLOR_WINDOW),
         RGB(8, 8, 8), kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.kind)) + ": " + c.name);
        Field f;
        auto e = MakeEdit(c.kind);
        Create(f, *e, ES_AUTOHSCROLL | c.style);
        c.setup(*e);
        // Disabling comes after the set-up and before the question, because AskColours chooses the
        // static message for a disabled edit.
        if (c.disabled)
            e->EnableWindow(FALSE);
        const ColourAnswer a = AskColours(f, *e);
        if (c.brush == kParent) {
            HDC dc = ::GetDC(e->GetSafeHwnd());
            // Asks the default procedure directly, without passing through the edit, to learn
            // which brush the parent would give on its own.
            const auto parents = HBRUSH(::DefWindowProcW(f.spy.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc),
                                                         LPARAM(e->GetSafeHwnd())));
            ::ReleaseDC(e->GetSafeHwnd(), dc);
            EXPECT_EQ(a.brush, parents);
            continue;
        }
        EXPECT_EQ(a.brushColour, c.brush);
        EXPECT_EQ(a.bk, c.bk);
        EXPECT_EQ(a.text, c.text);
    }
}

TEST(EditColours, SubclassedPromptEditLeavesTheColoursToTheParent)
{
    Field f;
    const HWND item = f.spy.Child(L"EDIT", WS_BORDER | ES_AUTOHSCROLL, 10, 10, 160, 24, kId, L"template");
    CPromptEdit e;
    e.SubclassWindow(item);
    HDC dc = ::GetDC(item);
    const auto parents = HBRUSH(::DefWindowProcW(f.spy.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(item)));
    ::ReleaseDC(item, dc);
    // The edit is prompting here as well, but a taken-over field does not apply the prompt colours
    // that a created one does.
    EXPECT_EQ(AskColours(f, e).brush, parents);
    e.UnsubclassWindow();
    ::DestroyWindow(item);
}

// --- fonts, skin part, integer text ---------------------------------------------------------------

TEST(EditSetUp, CreatedEditsTakeTheirFontSubclassedOnesKeepTheDialogs)
{
    struct Case {
        Kind kind;
        const wchar_t* face;
        int height;
    };
    const Case cases[] = {{Kind::Skinned, L"宋体", 12}, {Kind::RuleFiltered, L"宋体", 12}, {Kind::Prompt, L"Tahoma", 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.kind));
        Field f;
        auto created = MakeEdit(c.kind);
        Create(f, *created);
        LOGFONTW lf{};
        // Checked first because the next line uses the font through this pointer.
        ASSERT_NE(created->GetFont(), nullptr);
        created->GetFont()->GetLogFont(&lf);
        EXPECT_STREQ(lf.lfFaceName, c.face);
        EXPECT_EQ(lf.lfHeight, c.height);

        HFONT dialogFont = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        const HWND item = f.spy.Child(L"EDIT", WS_BORDER, 10, 60, 160, 24, 102);
        ::SendMessageW(item, WM_SETFONT, WPARAM(dialogFont), FALSE);
        auto sub = MakeEdit(c.kind);
        sub->SubclassWindow(item);
        kit::PumpMessages(10);
        // Compares the handle itself, after the posted messages have run, so neither an equal copy
        // nor a late font change would pass.
        EXPECT_EQ(HFONT(::SendMessageW(item, WM_GETFONT, 0, 0)), dialogFont);
        // The skin part is a second base next to CEdit, so it takes a dynamic cast across the
        // class to reach it.
        auto* part = dynamic_cast<CSkinResourceBase*>(sub.get());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->m_hSkinWnd, c.kind == Kind::Prompt ? nullptr : item);
        sub->UnsubclassWindow();
        ::DestroyWindow(item);
        ::DeleteObject(dialogFont);
    }
}

TEST(EditSetUp, PointFontFromADescriptionInTenthsOfAPoint)
{
    Field f;
    CEditEx e;
    Create(f, e);
    LOGFONTW lf{};
    // The pixel height is 9 * 96 / 72 = 12. It is read back as -12, the form Windows uses for a
    // character height without the internal leading.
    lf.lfHeight = 90;  // 9 points: 12 pixels at 96 dots per inch
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Tahoma");
    e.SetEditFont(&lf);
    // A null description is ignored; the values read back below are still those of the call
    // before.
    e.SetEditFont(static_cast<LOGFONTW*>(nullptr));
    LOGFONTW got{};
    e.GetFont()->GetLogFont(&got);
    EXPECT_EQ(got.lfHeight, -12);
    EXPECT_EQ(got.lfWeight, FW_BOLD);
    EXPECT_STREQ(got.lfFaceName, L"Tahoma");
}

TEST(EditSetUp, IntegerText)
{
    struct Case {
        const wchar_t* text;
        int value;
    };
    // Leading blanks and one sign are accepted and reading stops at the first character that is no
    // digit: \"  -17abc\" gives -17. A blank after the sign leaves no number, so \"- 3\" gives 0.
    // Values too large for an int are held at its limits and do not wrap round.
    const Case cases[] = {
        {L"42", 42},   {L"  -17abc", -17}, {L"+8", 8},           {L"", 0},
        {L"abc", 0},   {L"- 3", 0},        {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN},
    };
    Field f;
    CEditEx ex;
    CEditLimitText limit;
    Create(f, ex);
    limit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 60, 170, 84), f.parent.get(), 102);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.text).size());
        ex.SetWindowText(c.text);
        limit.SetWindowText(c.text);
        EXPECT_EQ(ex.GetWindowTextFromAsIntValue(), c.value);
        EXPECT_EQ(limit.GetWindowTextFromAsIntValue(), c.value);
    }
    ex.SetWindowTextFromIntValue(-305);
    EXPECT_EQ(Text(ex.GetSafeHwnd()), L"-305");
    limit.SetWindowTextFromIntValue(7);
    EXPECT_EQ(Text(limit.GetSafeHwnd()), L"7");
}

TEST(EditSetUp, EditRecordImageBehindTheTextOnlyInImageMode)
{
    Field f;
    CEditEx e;
    Create(f, e, ES_AUTOHSCROLL, 160, 24);
    // Declared after the edit and so destroyed before it. The edit holds a bare pointer to the
    // installed record, which is why the test ends by installing null.
    tagEditControlResource record;
    const HBITMAP bmp = MakeStrip({RGB(0, 90, 0)}, 40, 0, 10);
    LoadRecordImage(record.EditImage, record.EditImageInUse, bmp);
    FakeSkin::Install(e, eSRT_EditControl, &record);
    EXPECT_EQ(e.m_pEditControlResource, &record);
    // Marks one pixel, asks the edit to erase and reads the pixel back. An unchanged mark shows
    // that nothing was drawn, even where the answer says the background was erased.
    auto erase = [&] {
        HDC dc = ::GetDC(e.GetSafeHwnd());
        ::SetPixel(dc, 5, 5, RGB(1, 1, 1));
        const LRESULT r = ::SendMessageW(e.GetSafeHwnd(), WM_ERASEBKGND, WPARAM(dc), 0);
        const COLORREF c = ::GetPixel(dc, 5, 5);
        ::ReleaseDC(e.GetSafeHwnd(), dc);
        return std::make_pair(r, c);
    };
    EXPECT_NE(erase().second, RGB(0, 90, 0));
    e.EnableBkgndBitmap(TRUE);
    const auto [erased, pixel] = erase();
    EXPECT_TRUE(erased);
    EXPECT_EQ(pixel, RGB(0, 90, 0));
    // Image mode hands out no brush of its own: the parent's colours apply.
    HDC dc = ::GetDC(e.GetSafeHwnd());
    const auto parentBrush = HBRUSH(::SendMessageW(f.spy.hwnd(), WM_CTLCOLOREDIT, WPARAM(dc), LPARAM(e.GetSafeHwnd())));
    ::ReleaseDC(e.GetSafeHwnd(), dc);
    EXPECT_NE(parentBrush, nullptr);
    // The theme gives the record no image: nothing is drawn, the background counts as erased.
    tagEditControlResource bare;
    FakeSkin::Install(e, eSRT_EditControl, &bare);
    // The two results are judged apart: the answer still claims the erase, while the marked pixel
    // keeps RGB(1, 1, 1).
    const auto [bareErased, barePixel] = erase();
    EXPECT_TRUE(bareErased);
    EXPECT_EQ(barePixel, RGB(1, 1, 1));
    // Takes the pointer to the local record out of the edit before the record goes out of scope.
    FakeSkin::Install(e, eSRT_EditControl, nullptr);
}

TEST(EditSetUp, DestroyedWhileHoveredFreesItsLeaveRequest)
{
    Field f;
    for (Kind kind : {Kind::Skinned, Kind::RuleFiltered, Kind::Prompt}) {
        auto e = MakeEdit(kind);
        Create(f, *e);
        // Starts the hover, and no leave message follows, so the edit is destroyed with its
        // tracking still on. Nothing is compared in this loop; what counts is that the destruction
        // runs through.
        kit::MouseMove(e->GetSafeHwnd(), 10, 5);
        e.reset();
    }
    auto hk = std::make_unique<CHotKeyCtrlEx>();
    hk->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 60, 170, 84), f.parent.get(), 102);
    kit::MouseMove(hk->GetSafeHwnd(), 10, 5);
    EXPECT_TRUE(hk->IsHovering());
    hk.reset();
}

TEST(EditSetUp, SkinnedWithTheProjectSkinTheEditReCentresAndIsForgottenWithItsWindow)
{
    CString theme = vltest::ThemePath();
    ASSERT_TRUE(CSkinResourceManager::SetApplicationTheme(theme, 0));
    Field f;
    // Read before the block, so that the single step counted at the end belongs to this edit.
    const int unskinned = CSkinResourceManager::m_nUnSkinControlCount;
    {
        // The inner scope ends the edit and its window before the count is read again.
        CEditLimitText e;
        Create(f, e, ES_MULTILINE, 160, 70);
        // Starts at 3, where a centred line of its height of 20 in a window of 70 would start at
        // 25. The later checks can thus tell that the skin manager's size message moved it.
        const RECT own{2, 3, 150, 23};
        e.SendMessage(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&own));
        CSkinResourceManager::SkinControl(eSRT_EditControl, &e);
        EXPECT_EQ(e.m_pEditControlResource, CSkinResourceManager::GetAssignResourceByType(eSRT_EditControl));
        ASSERT_NE(e.m_pEditControlResource, nullptr);
        // The manager's WM_SIZE, posted: the text is centred once the loop runs.
        kit::PumpMessages(10);
        CRect r;
        e.GetRect(&r);
        EXPECT_EQ(r.top, (70 - r.Height()) / 2);
        EXPECT_NE(r.top, 3);
        // Repainting for the skin draws the control's own frame.
        e.RedrawSkinWindow();
        // The edge colour is that of the rule-filtered edit at rest, so installing the project's
        // record does not replace the control's own frame.
        EXPECT_EQ(WindowPixel(e.GetSafeHwnd(), 5, 0), RGB(84, 165, 213));
    }
    EXPECT_EQ(CSkinResourceManager::m_nUnSkinControlCount, unskinned + 1);
}
