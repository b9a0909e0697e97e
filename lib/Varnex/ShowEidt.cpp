/*
 * Builds the conversation text by appending at the end of the control: a message gets a head line
 * and then content in which emoticon codes become pictures. The message methods hold back drawing,
 * break the line if there is text already, write the head, switch the indentation and pass the
 * content on to AppendWithEmotions. m_bIndented carries the paragraph state from one call to the
 * next, so a message that follows another one switches it back before its head. Character formats
 * are set before the text they are meant for, since inserted text takes the format at the caret.
 */
#include "ShowEidt.h"

#include <cwchar>
#include <string>

using varnex_richedit::ContinueFormat;
using varnex_richedit::LineFormat;
using varnex_richedit::MenuEntry;

namespace {

// A twip is a twentieth of a point, so head lines are 9 points high and content 10.
constexpr LONG kHeadTwips = 180;
constexpr LONG kContentTwips = 200;
constexpr WORD kLineWeight = 180;
constexpr LONG kContentIndent = 150;  // twips
constexpr COLORREF kSystemLine = RGB(77, 77, 77);

// One message is shown once it is whole: each picture asks for an immediate repaint, which
// would otherwise paint the view once per emoticon while the message is being appended.
class HeldRedraw {
public:
    explicit HeldRedraw(CWnd& view) : m_view(view) { m_view.SetRedraw(FALSE); }
    ~HeldRedraw()
    {
        // The window may be gone by the end of the scope, and then there is nothing to turn back
        // on.
        if (!::IsWindow(m_view.m_hWnd))
            return;
        m_view.SetRedraw(TRUE);
        // Nothing was painted while drawing was off, so the whole view has to be marked for
        // repainting.
        m_view.Invalidate();
    }
    HeldRedraw(const HeldRedraw&) = delete;
    HeldRedraw& operator=(const HeldRedraw&) = delete;

private:
    CWnd& m_view;
};

} // namespace

IMPLEMENT_DYNCREATE(CShowEidt, CRichEditCtrl)

BEGIN_MESSAGE_MAP(CShowEidt, CRichEditCtrlEx)
    ON_WM_RBUTTONDOWN()
    ON_COMMAND(eRichEditCopy, OnEditCopy)
    ON_COMMAND(eRichEditClear, OnEditClear)
    ON_COMMAND(eRichEditSelectAll, OnEditSelectAll)
    ON_COMMAND(eRichEditFont, OnEditFont)
END_MESSAGE_MAP()

CShowEidt::CShowEidt() = default;

CShowEidt::~CShowEidt() = default;

void CShowEidt::OnRButtonDown(UINT flags, CPoint point)
{
    varnex_richedit::RunEditMenu(*this, {MenuEntry{eRichEditCopy, L"复制"}, MenuEntry{eRichEditSelectAll, L"全选"}});
    // The window is checked again once the menu call is over, because the base handler needs a
    // live one.
    if (::IsWindow(m_hWnd))
        CRichEditCtrlEx::OnRButtonDown(flags, point);
}

bool CShowEidt::HasText()
{
    // The first character alone says whether the window text is empty.
    wchar_t first[2] = {};
    TEXTRANGEW range;
    // The range covers one character at most, so with its terminator it fits the two elements of
    // first. An empty control copies nothing and the message returns 0.
    range.chrg = CHARRANGE{0, 1};
    range.lpstrText = first;
    return SendMessage(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)) > 0;
}

void CShowEidt::AppendText(LPCWSTR text)
{
    // Moves the caret to the end first, so a selection made by the user is not replaced by the new
    // text.
    SetSel(-1, -1);
    ReplaceSel(text, FALSE);
}

void CShowEidt::SetCharFmt(CHARFORMAT2& format)
{
    // With nothing selected, SCF_WORD formats the word around the caret, if it is inside one, so
    // the caret belongs at the end before this is called.
    SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, reinterpret_cast<LPARAM>(&format));
}

CHARFORMAT2 CShowEidt::GetCharFmt(LPCWSTR) const
{
    return LineFormat(kContentTwips, kLineWeight, false, m_crContentText);
}

void CShowEidt::SetParagraphIndentation(BOOL indent)
{
    PARAFORMAT2 pf;
    pf.dwMask = PFM_STARTINDENT | PFM_ALIGNMENT;
    pf.wAlignment = PFA_LEFT;
    pf.dxStartIndent = indent ? kContentIndent : -kContentIndent;
    SetParaFormat(pf);
}

void CShowEidt::InsertText(int, LPCWSTR, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local)
{
    HeldRedraw held(*this);
    if (HasText()) {
        // The break comes before the indentation is switched: paragraph formats act on the
        // paragraph of the caret, which would otherwise still be the last content.
        SetSel(-1, -1);
        WantRuturn();
    }
    if (m_bIndented) {
        SetParagraphIndentation(FALSE);
        m_bIndented = false;
    }
    ShowChatNickAndSendTime(local, nick, time);
    if (!m_bIndented) {
        SetParagraphIndentation(TRUE);
        m_bIndented = true;
    }
    ShowChatContent(content);
}

void CShowEidt::InsertImageText(int number, LPCWSTR text, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local)
{
    InsertText(number, text, nick, time, content, local);
}

void CShowEidt::InsertMonitorText(int type, LPCWSTR, LPCWSTR nick, LPCWSTR time, LPCWSTR content, BOOL local)
{
    HeldRedraw held(*this);
    if (HasText()) {
        SetSel(-1, -1);
        // Content ends without a break, so the first one closes its line and the second leaves an
        // empty line between messages.
        WantRuturn();
        WantRuturn();
    }
    if (m_bIndented) {
        SetParagraphIndentation(FALSE);
        m_bIndented = false;
    }
    ShowChatNickAndSendTimeAndMessageType(local, nick, time, type);
    if (!m_bIndented) {
        SetParagraphIndentation(TRUE);
        m_bIndented = true;
    }
    ShowChatContent(content);
}

void CShowEidt::ShowChatNickAndSendTime(BOOL, LPCWSTR nick, LPCWSTR time)
{
    const CString name = (nick && *nick) ? CString(nick) : m_strDefaultNick;
    CHARFORMAT2 cf = LineFormat(kHeadTwips, kLineWeight, false, m_crTitleText);
    SetCharFmt(cf);
    AppendText(name);
    WantSomeBackSpace(3);
    AppendText(time ? time : L"");
    WantRuturn();
}

void CShowEidt::ShowChatNickAndSendTimeAndMessageType(BOOL local, LPCWSTR nick, LPCWSTR time, int type)
{
    const CString name = (nick && *nick) ? CString(nick) : CString(local ? L"本地用户" : L"远端用户");
    LPCWSTR tag = L"<普通消息>";
    COLORREF colour = RGB(0, 128, 0);
    if (type == eMonitorMsg_Warning) {
        tag = L"<预警消息>";
        colour = RGB(197, 153, 25);
    } else if (type == eMonitorMsg_Fatal) {
        tag = L"<致命消息>";
        colour = RGB(163, 21, 21);
    }
    CHARFORMAT2 cf = LineFormat(kHeadTwips, kLineWeight, true, colour);
    SetCharFmt(cf);
    AppendText(name);
    WantSomeBackSpace(3);
    AppendText(time ? time : L"");
    WantSomeBackSpace(3);
    AppendText(tag);
    WantRuturn();
}

// Copies text in runs between emoticon codes. `last` is the start of what is not yet written and
// `at` the search position. With a three-character code at index 2 of a six-character text,
// characters 0 and 1 are written, the picture follows, both positions become 5 and the last
// character is written after the loop.
void CShowEidt::AppendWithEmotions(LPCWSTR text, const CHARFORMAT2* format)
{
    CHARFORMAT2 current;
    if (format) {
        current = *format;
    } else {
        // Without a given format, the one at the end of the text is read, so the new text looks
        // like what it follows.
        SetSel(-1, -1);
        GetSelectionCharFormat(current);
    }
    const std::wstring s(text);
    size_t last = 0;
    size_t at = 0;
    while ((at = s.find(L'/', at)) != std::wstring::npos) {
        const int index = FindEmotion(s.c_str() + at);
        if (index < 0) {
            // A slash that starts no code is stepped over while `last` stays, so it goes out with
            // the run around it.
            ++at;
            continue;
        }
        if (at > last)
            AppendText(s.substr(last, at - last).c_str());
        const size_t codeLength = std::wcslen(EmotionArrow[index]);
        if (InsertEmotion(index, -1, eQWImageType_Emotion, DWORD(index)) == -1) {
            // Without its picture the code stays in the text rather than vanish from the message.
            last = at;
        } else {
            ContinueFormat(*this, current);
            last = at + codeLength;
        }
        at += codeLength;
    }
    if (last < s.size())
        AppendText(s.substr(last).c_str());
}

void CShowEidt::InsertText1(LPCWSTR text)
{
    if (text)
        AppendWithEmotions(text, nullptr);
}

void CShowEidt::ShowChatContent(LPCWSTR content)
{
    if (!content)
        return;
    CHARFORMAT2 cf = GetCharFmt(content);
    SetCharFmt(cf);
    SetSel(-1, -1);
    AppendWithEmotions(content, &cf);
}

void CShowEidt::InsertSystemPicture(const CHARFORMAT2& format)
{
    InsertBitmap(L"SYSTEMGIFERROR", m_strSysTipGif, -1, eQWImageType_Gif, 0);
    CHARFORMAT2 again = format;
    ContinueFormat(*this, again);
}

void CShowEidt::InsertSystemText(int, LPCWSTR, LPCWSTR systemText)
{
    HeldRedraw held(*this);
    auto newLine = [this] {
        SetSel(-1, -1);
        WantRuturn();
    };
    // Ends an unfinished line of the previous message; the newLine before each picture then starts
    // the system line itself.
    if (HasText())
        newLine();
    if (!m_bIndented) {
        SetParagraphIndentation(TRUE);
        m_bIndented = true;
    }
    CHARFORMAT2 cf = LineFormat(kHeadTwips, 400, false, kSystemLine);
    SetCharFmt(cf);
    std::wstring s = systemText ? systemText : L"";
    size_t sep = s.find(L'$');
    // Text without '$', or with '$' as its first character, is not split at all: it becomes one
    // line and a '*' in it stays visible.
    if (sep != std::wstring::npos && sep >= 1) {
        while (sep != std::wstring::npos) {
            newLine();
            InsertSystemPicture(cf);
            AppendText(s.substr(0, sep).c_str());
            s = s.substr(sep + 1);
            // Just the first separator is '$'; from here on '*' splits. "a$b*c" writes "a" and "b"
            // in the loop and leaves "c" for the line after it.
            sep = s.find(L'*');
        }
    }
    newLine();
    InsertSystemPicture(cf);
    AppendText(s.c_str());
    newLine();
}
