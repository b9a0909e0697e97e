// The Edit class: single- and multi-line text entry. Keys reach the window procedure
// chain first (WM_KEYDOWN, then WM_CHAR); only this class procedure applies a character,
// so a subclass that drops WM_CHAR keeps it out of the text — the Ctrl+A/C/V/X codes 1,
// 3, 22 and 24 included, which select, copy, paste and cut here. Input-method text comes
// as WM_CHAR too. The text limit holds for pasted and replaced text as for typing.
//
// The text is kept by Qt's editors, never shown as widgets of their own: a one-line edit by
// a QLineEdit (text, selection, caret movement, the password echo, its drawing), a
// multi-line edit by a QPlainTextEdit's document (one block a line, laid out and wrapped by
// Qt where the line-breaking rules allow: after blanks, between Chinese characters). This
// procedure applies every change through their API and draws them on the window's surface
// inside the frame the window layer paints, in the colours WM_CTLCOLOREDIT answers. The
// line messages count the lines as shown, as Windows does. The caret is the thread's caret,
// made when the edit takes the focus (so HideCaret on an edit works). The editors' own
// scroll bars stay hidden: the edit's WS_VSCROLL / WS_HSCROLL bars follow the lines and the
// widest line.
//
// Undo is one step that undoes itself, as the Windows edit's: the text before the last
// change, kept here rather than in the editors' own many-step undo.

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QTextBlock>
#include <QTextLayout>

#include "mfc/core/control_core.h"
#include "mfc/controls.h"
#include "mfc/ctl/edit_menu.h"
#include "mfc/font.h"
#include "mfc/gdi_object.h"
#include "mfc/menu.h"
#include "mfc/core/system_texts.h"
#include "mfc/ctl/message_groups.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <optional>

using namespace vl::mfc::core;
using vl::mfc::SystemText;
using vl::mfc::SystemTextOf;
using vl::mfc::ctl::DispatchToGroups;

namespace {

constexpr UINT kDefaultLimit = 30000;
constexpr UINT kUnlimited = 0x7FFFFFFE;
// Qt's line editor keeps this much room beside and above its text.
constexpr int kLineTextX = 2;
constexpr int kLineTextY = 1;
// How far left of its position the line editor's cursor rectangle starts.
constexpr int kLineCursorLead = 5;

// The one-line editor: Qt's line editor, never shown on its own. The class procedure keeps
// its text, selection and caret through its API and paints it on the window's surface.
class LineEditor : public QLineEdit {
public:
    LineEditor()
    {
        setFrame(false);
        setMaxLength(std::numeric_limits<int>::max());
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setContextMenuPolicy(Qt::NoContextMenu);
        setAttribute(Qt::WA_DontShowOnScreen);
    }
    using QLineEdit::cursorRect;
};

// The multi-line editor: Qt's plain-text editor, never shown on screen. Its document holds
// the text with one block a line and lays it out (wrapped to the format width, where the
// line-breaking rules allow); the class procedure draws those lines on the window's surface
// in rows of the font's height, as the Windows edit spaces its lines.
class TextEditor : public QPlainTextEdit {
public:
    TextEditor()
    {
        setFrameStyle(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setContextMenuPolicy(Qt::NoContextMenu);
        setUndoRedoEnabled(false);
        setFocusPolicy(Qt::NoFocus);
        document()->setDocumentMargin(0);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // Laid out as a shown widget (its width reaches the document at once), drawn by the
        // edit only: it never paints itself.
        setAttribute(Qt::WA_DontShowOnScreen);
        show();
        setUpdatesEnabled(false);
    }
    QPlainTextDocumentLayout* Layout() const
    {
        return static_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
    }
};

// The password character the edit echoes (Qt's editors take it from their style).
class EchoStyle : public QProxyStyle {
public:
    wchar_t echo = L'*';
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return int(echo);
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

// An editor goes when Qt is next back in its event loop, as the host widgets do: the
// window may be destroyed from inside a handler of one of Qt's events.
struct LaterDelete {
    void operator()(QObject* o) const { o->deleteLater(); }
};

struct EditState {
    std::unique_ptr<LineEditor, LaterDelete> line;   // one-line edits
    std::unique_ptr<TextEditor, LaterDelete> lines;  // multi-line edits
    QSize placedSize;  // what the line editor last placed aligned text for
    QString placedText;
    // The selection runs from anchor to caret (a one-line edit's as its editor holds it).
    int anchor = 0;
    int caret = 0;
    UINT limit = kDefaultLimit;
    wchar_t password = 0;
    bool modified = false;
    bool canUndo = false;
    std::wstring undoText;
    int undoCaret = 0;
    int leftMargin = 1;
    int rightMargin = 1;
    bool customRect = false;
    RECT format{};
    int firstLine = 0;  // multi-line: the top visible line
    int scrollX = 0;    // pixels scrolled off the left
    bool focus = false;
    bool dragging = false;
    bool syncingBars = false;
    SCROLLINFO vBar{};  // what the bars were last given
    SCROLLINFO hBar{};
};

bool Multi(const WindowPtr& w)
{
    return (w->style & ES_MULTILINE) != 0;
}

std::shared_ptr<EditState> StateOf(HWND h)
{
    return ClassState<EditState>(h);
}

int SelMin(const EditState& s)
{
    return std::min(s.anchor, s.caret);
}

int SelMax(const EditState& s)
{
    return std::max(s.anchor, s.caret);
}

// Window-text positions count characters, Qt's UTF-16 units: the units of the characters
// [from, to), and the character `units` past `from`.
int Units(const std::wstring& t, int from, int to)
{
    int q = 0;
    for (int i = from; i < to && i < int(t.size()); ++i)
        q += t[size_t(i)] > 0xFFFF ? 2 : 1;
    return q;
}

int CharsFor(const std::wstring& t, int from, int units)
{
    int i = from;
    for (int u = 0; i < int(t.size()) && u < units; ++i)
        u += t[size_t(i)] > 0xFFFF ? 2 : 1;
    return i;
}

// The selection as the line editor holds it.
void PullSel(const WindowPtr& w, EditState& s)
{
    LineEditor& e = *s.line;
    int caret = e.cursorPosition();
    int anchor = caret;
    if (e.hasSelectedText()) {
        int start = e.selectionStart();
        anchor = caret == start ? start + e.selectionLength() : start;
    }
    s.caret = CharsFor(w->text, 0, caret);
    s.anchor = CharsFor(w->text, 0, anchor);
}

void PushSel(const WindowPtr& w, EditState& s)
{
    int anchor = Units(w->text, 0, s.anchor), caret = Units(w->text, 0, s.caret);
    if (anchor == caret)
        s.line->setCursorPosition(caret);
    else
        s.line->setSelection(anchor, caret - anchor);
}

QFont QtFont(HWND h)
{
    if (auto f = vl::mfc::gdi::Find<vl::mfc::gdi::Font>(ControlFont(h)))
        return f->ToQFont();
    return QFont();
}

// The line editor's text from the window text, the caret at the start.
void LoadLine(const WindowPtr& w, EditState& s)
{
    s.line->setText(QString::fromStdWString(w->text));
    s.anchor = s.caret = 0;
    s.line->setCursorPosition(0);
}

// Line starts of the text (lines end at "\r\n"; a lone '\n' ends one too).
std::vector<int> LineStarts(const std::wstring& t)
{
    std::vector<int> starts{0};
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == L'\r' && i + 1 < t.size() && t[i + 1] == L'\n') {
            starts.push_back(int(i + 2));
            ++i;
        } else if (t[i] == L'\n') {
            starts.push_back(int(i + 1));
        }
    }
    return starts;
}

int LineEnd(const std::wstring& t, const std::vector<int>& starts, int line)
{
    int end = line + 1 < int(starts.size()) ? starts[size_t(line) + 1] : int(t.size());
    if (line + 1 < int(starts.size())) {
        end -= 1;  // '\n'
        if (end > starts[size_t(line)] && t[size_t(end) - 1] == L'\r')
            end -= 1;
    }
    return end;
}

RECT FormatRect(const WindowPtr& w, const EditState& s)
{
    if (s.customRect)
        return s.format;
    RECT r{0, 0, w->ClientWidth(), w->ClientHeight()};
    r.left += s.leftMargin;
    r.right -= s.rightMargin;
    if (!Multi(w) && !(w->style & WS_BORDER) && !(w->exStyle & WS_EX_CLIENTEDGE))
        r.top += 0;
    else
        r.top += 1;
    return r;
}

// The line editor laid out for the format rectangle: as wide as it (the alignment works
// within it), or as the text when that is wider, so that the editor never scrolls by
// itself; the edit's own scroll position moves it instead.
void SizeLine(const WindowPtr& w, EditState& s)
{
    RECT fr = FormatRect(w, s);
    LineEditor& e = *s.line;
    QFontMetrics fm = e.fontMetrics();
    int formatWidth = std::max<int>(0, fr.right - fr.left);
    int textWidth = fm.horizontalAdvance(e.displayText()) + 2;  // and the caret after it
    QSize size(std::max(formatWidth, textWidth) + 2 * kLineTextX,
               std::max<int>(fm.height() + 2 * kLineTextY, fr.bottom - fr.top + kLineTextY));
    if (e.size() != size)
        e.resize(size);
    // The editor places centred and right-aligned text when it paints: a paint of one pixel
    // lets it, so that positions read before the next paint are where that paint shows them.
    if (!(e.alignment() & Qt::AlignLeft) && (s.placedSize != size || s.placedText != e.displayText())) {
        s.placedSize = size;
        s.placedText = e.displayText();
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        e.render(&scratch, QPoint(), QRegion(0, 0, 1, 1), {});
    }
}

// Where a position shows in the line editor's text, in pixels from the text's left edge.
int EditorX(const WindowPtr& w, EditState& s, int pos)
{
    SizeLine(w, s);
    LineEditor& e = *s.line;
    int q = Units(w->text, 0, std::clamp(pos, 0, int(w->text.size())));
    int x;
    if (q == e.cursorPosition()) {
        x = e.cursorRect().x();
    } else {
        e.setCursorPosition(q);
        x = e.cursorRect().x();
        PushSel(w, s);
    }
    return x + kLineCursorLead - kLineTextX;
}

struct Metrics {
    HDC dc;
    HGDIOBJ old;
    explicit Metrics(HWND h)
    {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, ControlFont(h));
    }
    ~Metrics()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    int Height() const
    {
        SIZE sz{};
        GetTextExtentPoint32W(dc, L"Ag", 2, &sz);
        return std::max<int>(sz.cy, 1);
    }
};

// A line as shown: characters [from, to) are drawn, the next line starts at `next` (after
// the line break, or at the same place where a long line wraps). A multi-line edit's line is
// line `index` of the layout of document block `block`, whose text starts at `start`.
struct Line {
    int from;
    int to;
    int next;
    int block = -1;
    int index = 0;
    int start = 0;
};

bool Wraps(const WindowPtr& w)
{
    return Multi(w) && !(w->style & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The document's text for a window text: one block a line. What would end a block anywhere
// else (a carriage return without its line feed, Unicode's line and paragraph separators)
// shows as a blank, so that blocks and lines stay one to one.
QString DocText(const std::wstring& t)
{
    QString q;
    q.reserve(qsizetype(t.size()));
    for (size_t i = 0; i < t.size(); ++i) {
        char32_t c = char32_t(t[i]);
        if (c == U'\r' && i + 1 < t.size() && t[i + 1] == L'\n')
            continue;
        if (c == U'\r' || c == 0x2028 || c == 0x2029)
            q += QLatin1Char(' ');
        else if (QChar::requiresSurrogates(c))
            q += QString::fromUcs4(&c, 1);
        else
            q += QChar(char16_t(c));
    }
    return q;
}

qsizetype DocLength(const std::wstring& t)
{
    qsizetype n = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (!(t[i] == L'\r' && i + 1 < t.size() && t[i + 1] == L'\n'))
            n += t[i] > 0xFFFF ? 2 : 1;
    return n;
}

void LoadText(const WindowPtr& w, EditState& s)
{
    s.lines->setPlainText(DocText(w->text));
}

// The document position of a window-text position (inside a line break: before it).
int DocPos(const QTextDocument& doc, const std::wstring& t, const std::vector<int>& starts, int pos)
{
    int i = int(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
    QTextBlock b = doc.findBlockByNumber(i);
    if (!b.isValid())
        return doc.characterCount() - 1;
    return b.position() + Units(t, starts[size_t(i)], std::min(pos, LineEnd(t, starts, i)));
}

// Replaces [a, b) of the window text by `insert` in the document; `next` is the window
// text after it. A change that splits or joins a carriage return and its line feed is
// read anew.
void ApplyText(const WindowPtr& w, EditState& s, int a, int b, const std::wstring& insert, const std::wstring& next)
{
    QTextDocument& doc = *s.lines->document();
    auto starts = LineStarts(w->text);
    QTextCursor c(&doc);
    c.setPosition(DocPos(doc, w->text, starts, a));
    c.setPosition(DocPos(doc, w->text, starts, b), QTextCursor::KeepAnchor);
    c.insertText(DocText(insert));
    if (doc.blockCount() != int(LineStarts(next).size()) || doc.characterCount() - 1 != DocLength(next))
        s.lines->setPlainText(DocText(next));
}

// The editor as wide as the format rectangle (its document wraps there), wrapping as the
// styles ask.
void SizeText(const WindowPtr& w, const EditState& s)
{
    TextEditor& e = *s.lines;
    auto mode = Wraps(w) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (e.lineWrapMode() != mode)
        e.setLineWrapMode(mode);
    RECT fr = FormatRect(w, s);
    QSize size(std::max<int>(1, fr.right - fr.left), std::max<int>(1, fr.bottom - fr.top));
    if (e.size() != size)
        e.resize(size);
}

// The lines as shown: the document's blocks as its layout breaks them.
std::vector<Line> Layout(const WindowPtr& w, const EditState& s, const Metrics&)
{
    const std::wstring& t = w->text;
    int len = int(t.size());
    if (!Multi(w) || !s.lines)
        return {Line{0, len, len}};
    SizeText(w, s);
    std::vector<Line> lines;
    auto starts = LineStarts(t);
    QPlainTextDocumentLayout* layout = s.lines->Layout();
    QTextBlock b = s.lines->document()->begin();
    for (size_t i = 0; i < starts.size(); ++i, b = b.next()) {
        int from = starts[i];
        int end = LineEnd(t, starts, int(i));
        int next = i + 1 < starts.size() ? starts[i + 1] : len;
        QTextLayout* tl = nullptr;
        if (b.isValid()) {
            layout->ensureBlockLayout(b);
            tl = b.layout();
        }
        int count = tl ? tl->lineCount() : 0;
        if (count == 0) {
            lines.push_back(Line{from, end, next, -1, 0, from});
            continue;
        }
        for (int j = 0; j < count; ++j) {
            QTextLine l = tl->lineAt(j);
            int a = CharsFor(t, from, l.textStart());
            if (j + 1 < count) {
                int brk = CharsFor(t, from, l.textStart() + l.textLength());
                lines.push_back(Line{a, brk, brk, int(i), j, from});
            } else {
                lines.push_back(Line{a, end, next, int(i), j, from});
            }
        }
    }
    return lines;
}

// The shown line that holds a position (at a wrap, the line that starts there).
int LineAt(const std::vector<Line>& lines, int pos)
{
    auto it = std::upper_bound(lines.begin(), lines.end(), pos, [](int p, const Line& l) { return p < l.from; });
    return std::max(0, int(it - lines.begin()) - 1);
}

int VisibleLines(const WindowPtr& w, const EditState& s, const Metrics& m)
{
    RECT fr = FormatRect(w, s);
    return std::max(1, int(fr.bottom - fr.top) / m.Height());
}

QTextLine TextLineOf(const EditState& s, const Line& l)
{
    if (!s.lines || l.block < 0)
        return QTextLine();
    QTextBlock b = s.lines->document()->findBlockByNumber(l.block);
    QTextLayout* tl = b.isValid() ? b.layout() : nullptr;
    return tl && l.index < tl->lineCount() ? tl->lineAt(l.index) : QTextLine();
}

// Pixels from a shown line's first character to a position on it.
int Advance(const WindowPtr& w, const EditState& s, const Line& l, int pos)
{
    QTextLine tl = TextLineOf(s, l);
    if (!tl.isValid())
        return 0;
    int at = Units(w->text, l.start, std::clamp(pos, l.from, l.to));
    int first = Units(w->text, l.start, l.from);
    return int(std::lround(tl.cursorToX(at) - tl.cursorToX(first)));
}

int LineWidth(const WindowPtr& w, const EditState& s, const Line& l)
{
    return Advance(w, s, l, l.to);
}

// The x of a line's first character, from its alignment.
int LineX(const WindowPtr& w, const EditState& s, const Line& l)
{
    RECT fr = FormatRect(w, s);
    DWORD align = w->style & (ES_CENTER | ES_RIGHT);
    if (align == ES_CENTER || align == ES_RIGHT) {
        int lineWidth = LineWidth(w, s, l);
        if (align == ES_CENTER)
            return fr.left + std::max(0, int(fr.right - fr.left - lineWidth) / 2) - s.scrollX;
        return fr.right - lineWidth - s.scrollX;
    }
    return fr.left - s.scrollX;
}

// Where a position shows on a line (client coordinates).
int PosX(const WindowPtr& w, const EditState& s, const Line& l, int pos)
{
    return LineX(w, s, l) + Advance(w, s, l, pos);
}

// The character of a line nearest to an x (client coordinates).
int CharAtX(const WindowPtr& w, const EditState& s, const Line& l, int x)
{
    QTextLine tl = TextLineOf(s, l);
    if (!tl.isValid())
        return l.from;
    int first = Units(w->text, l.start, l.from);
    qreal rel = x - LineX(w, s, l) + tl.cursorToX(first);
    int at = CharsFor(w->text, l.start, tl.xToCursor(rel, QTextLine::CursorBetweenCharacters));
    return std::clamp(at, l.from, l.to);
}

void SetBar(HWND h, int nBar, SCROLLINFO& last, int max, int page, int pos)
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(0, max);
    si.nPage = UINT(std::max(page, 0));
    si.nPos = pos;
    if (last.cbSize && last.nMax == si.nMax && last.nPage == si.nPage && last.nPos == si.nPos)
        return;
    last = si;
    SetScrollInfo(h, nBar, &si, TRUE);
}

// The edit's own bars: lines and the shown page of them, the widest line and the format
// width.
void SyncBars(HWND h, const WindowPtr& w, EditState& s, const Metrics& m, const std::vector<Line>& lines)
{
    if (!Multi(w) || !(w->style & (WS_VSCROLL | WS_HSCROLL)) || s.syncingBars)
        return;
    s.syncingBars = true;
    if (w->style & WS_VSCROLL)
        SetBar(h, SB_VERT, s.vBar, int(lines.size()) - 1, VisibleLines(w, s, m), s.firstLine);
    if (auto live = Peek(h); live && (live->style & WS_HSCROLL)) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, LineWidth(live, s, l));
        RECT fr = FormatRect(live, s);
        SetBar(h, SB_HORZ, s.hBar, widest, fr.right - fr.left, s.scrollX);
    }
    s.syncingBars = false;
}

// Puts the caret where the selection's active end shows (off the client when scrolled away).
void PlaceCaret(const WindowPtr& w, EditState& s, const Metrics& m, const std::vector<Line>& lines)
{
    if (!s.focus)
        return;
    if (s.line) {
        RECT fr = FormatRect(w, s);
        SetCaretPos(fr.left + EditorX(w, s, s.caret) - s.scrollX, fr.top);
        return;
    }
    int line = LineAt(lines, s.caret);
    const Line& l = lines[size_t(line)];
    RECT fr = FormatRect(w, s);
    int x = PosX(w, s, l, s.caret);
    int y = fr.top + (line - (Multi(w) ? s.firstLine : 0)) * m.Height();
    SetCaretPos(x, y);
}

// After any change: the scroll position within bounds, the bars, the caret and a repaint.
void Refresh(HWND h)
{
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return;
    Metrics m(h);
    auto lines = Layout(w, *s, m);
    if (Multi(w))
        s->firstLine = std::clamp(s->firstLine, 0, std::max(0, int(lines.size()) - 1));
    SyncBars(h, w, *s, m, lines);
    if (!Peek(h))
        return;
    lines = Layout(w, *s, m);  // a bar that came narrows the lines
    PlaceCaret(w, *s, m, lines);
    InvalidateRect(h, nullptr, FALSE);
}

void Redraw(HWND h)
{
    Refresh(h);
}

// Keeps the caret in view (ES_AUTOHSCROLL and multi-line scrolling).
void ScrollToCaret(HWND h, const WindowPtr& w, EditState& s)
{
    RECT fr = FormatRect(w, s);
    if (s.line) {
        int x = EditorX(w, s, s.caret);
        int width = fr.right - fr.left;
        if (x - s.scrollX > width - 1)
            s.scrollX = x - width + 1 + width / 4;
        if (x < s.scrollX)
            s.scrollX = std::max(0, x - width / 4);
        return;
    }
    Metrics m(h);
    auto lines = Layout(w, s, m);
    int line = LineAt(lines, s.caret);
    const Line& l = lines[size_t(line)];
    int x = Advance(w, s, l, s.caret);
    int width = fr.right - fr.left;
    if (Wraps(w)) {
        s.scrollX = 0;
    } else {
        if (x - s.scrollX > width - 1)
            s.scrollX = x - width + 1 + width / 4;
        if (x < s.scrollX)
            s.scrollX = std::max(0, x - width / 4);
    }
    if (Multi(w)) {
        int visible = VisibleLines(w, s, m);
        if (line < s.firstLine)
            s.firstLine = line;
        else if (line >= s.firstLine + visible)
            s.firstLine = line - visible + 1;
    }
}

int CharFromPoint(HWND h, const WindowPtr& w, EditState& s, POINT p)
{
    RECT fr = FormatRect(w, s);
    if (s.line) {
        SizeLine(w, s);
        QPoint at(p.x - fr.left + s.scrollX + kLineTextX, kLineTextY + 1);
        return CharsFor(w->text, 0, s.line->cursorPositionAt(at));
    }
    Metrics m(h);
    auto lines = Layout(w, s, m);
    int line = 0;
    if (Multi(w)) {
        int dy = p.y - fr.top;
        int row = dy < 0 ? -1 - (-dy - 1) / m.Height() : dy / m.Height();
        line = std::clamp(s.firstLine + row, 0, int(lines.size()) - 1);
    }
    return CharAtX(w, s, lines[size_t(line)], p.x);
}

void SetSel(HWND h, const WindowPtr& w, EditState& s, int anchor, int caret)
{
    int len = int(w->text.size());
    s.anchor = std::clamp(anchor, 0, len);
    s.caret = std::clamp(caret, 0, len);
    if (s.line)
        PushSel(w, s);
    Redraw(h);
}

// Replaces the selection; false when nothing changed. The limit cuts what is inserted;
// the parent hears EN_MAXTEXT when it did, EN_UPDATE and EN_CHANGE when the text changed.
bool Replace(HWND h, std::wstring insert, bool canUndo, bool typed)
{
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return false;
    if (!Multi(w)) {
        // One line: what follows a line break does not go in.
        size_t brk = insert.find_first_of(L"\r\n");
        if (brk != std::wstring::npos)
            insert.resize(brk);
    }
    if (w->style & ES_UPPERCASE)
        for (auto& c : insert)
            c = wchar_t(std::towupper(wint_t(c)));
    else if (w->style & ES_LOWERCASE)
        for (auto& c : insert)
            c = wchar_t(std::towlower(wint_t(c)));
    int a = SelMin(*s), b = SelMax(*s);
    size_t keep = w->text.size() - size_t(b - a);
    bool maxed = false;
    if (keep + insert.size() > s->limit) {
        size_t room = s->limit > keep ? s->limit - keep : 0;
        insert.resize(room);
        maxed = true;
    }
    std::wstring next = w->text.substr(0, size_t(a)) + insert + w->text.substr(size_t(b));
    if (typed && s->line && !(w->style & ES_AUTOHSCROLL)) {
        // Without automatic scrolling one line takes no more than it can show.
        RECT fr = FormatRect(w, *s);
        std::wstring shown = s->password ? std::wstring(next.size(), s->password) : next;
        if (s->line->fontMetrics().horizontalAdvance(QString::fromStdWString(shown)) > fr.right - fr.left) {
            NotifyParent(h, EN_MAXTEXT);
            return false;
        }
    }
    if (next == w->text) {
        if (maxed)
            NotifyParent(h, EN_MAXTEXT);
        return false;
    }
    if (canUndo) {
        s->undoText = w->text;
        s->undoCaret = s->caret;
        s->canUndo = true;
    }
    if (s->line) {
        int qa = Units(w->text, 0, a), qb = Units(w->text, 0, b);
        if (qa == qb)
            s->line->setCursorPosition(qa);
        else
            s->line->setSelection(qa, qb - qa);
        s->line->insert(QString::fromStdWString(insert));
        w->text = s->line->text().toStdWString();
        PullSel(w, *s);
    } else {
        if (s->lines)
            ApplyText(w, *s, a, b, insert, next);
        w->text = std::move(next);
        s->anchor = s->caret = a + int(insert.size());
    }
    s->modified = true;
    ScrollToCaret(h, w, *s);
    Redraw(h);
    if (maxed && !NotifyParent(h, EN_MAXTEXT))
        return true;
    if (!NotifyParent(h, EN_UPDATE))
        return true;
    NotifyParent(h, EN_CHANGE);
    return true;
}

void Copy(const WindowPtr& w, const EditState& s)
{
    if (s.password || SelMin(s) == SelMax(s))
        return;
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(QString::fromStdWString(w->text.substr(size_t(SelMin(s)), size_t(SelMax(s) - SelMin(s)))));
}

std::wstring ClipboardText()
{
    auto* cb = QGuiApplication::clipboard();
    return cb ? cb->text().toStdWString() : std::wstring();
}

bool ReadOnly(const WindowPtr& w)
{
    return (w->style & ES_READONLY) != 0;
}

void TypeChar(HWND h, const WindowPtr& w, EditState& s, wchar_t c)
{
    switch (c) {
    case 1:  // Ctrl+A
        SetSel(h, w, s, 0, int(w->text.size()));
        return;
    case 3:  // Ctrl+C
        SendMessageW(h, WM_COPY, 0, 0);
        return;
    case 22:  // Ctrl+V
        SendMessageW(h, WM_PASTE, 0, 0);
        return;
    case 24:  // Ctrl+X
        SendMessageW(h, WM_CUT, 0, 0);
        return;
    case 26:  // Ctrl+Z
        SendMessageW(h, EM_UNDO, 0, 0);
        return;
    case L'\b':
        if (ReadOnly(w))
            return;
        if (SelMin(s) == SelMax(s)) {
            if (s.caret == 0)
                return;
            int from = s.caret - 1;
            if (from > 0 && w->text[size_t(from)] == L'\n' && w->text[size_t(from) - 1] == L'\r')
                --from;
            s.anchor = from;
        }
        Replace(h, L"", true, true);
        return;
    case L'\r':
    case L'\n':
        if (Multi(w) && !ReadOnly(w))
            Replace(h, L"\r\n", true, true);
        return;
    case L'\t':
        if (Multi(w) && !ReadOnly(w))
            Replace(h, L"\t", true, true);
        return;
    }
    if (c < 32 || c == 127 || ReadOnly(w))
        return;
    if ((w->style & ES_NUMBER) && (c < L'0' || c > L'9'))
        return;
    Replace(h, std::wstring(1, c), true, true);
}

void MoveCaret(HWND h, const WindowPtr& w, EditState& s, int to, bool extend)
{
    to = std::clamp(to, 0, int(w->text.size()));
    if (!extend && SelMin(s) != SelMax(s) && (to == s.caret - 1 || to == s.caret + 1)) {
        // An arrow collapses a selection to its side.
        to = to < s.caret ? SelMin(s) : SelMax(s);
    }
    s.caret = to;
    if (!extend)
        s.anchor = to;
    ScrollToCaret(h, w, s);
    Redraw(h);
}

// The caret keys of a one-line edit, moved by the line editor; an arrow without Shift
// collapses a selection to its side first.
bool LineCaretKey(HWND h, const WindowPtr& w, EditState& s, WPARAM vk, bool shift, bool ctrl)
{
    LineEditor& e = *s.line;
    bool collapse = !shift && SelMin(s) != SelMax(s);
    switch (vk) {
    case VK_LEFT:
        if (collapse && !ctrl)
            e.setCursorPosition(Units(w->text, 0, SelMin(s)));
        else if (ctrl)
            e.cursorWordBackward(shift);
        else
            e.cursorBackward(shift, 1);
        break;
    case VK_RIGHT:
        if (collapse && !ctrl)
            e.setCursorPosition(Units(w->text, 0, SelMax(s)));
        else if (ctrl)
            e.cursorWordForward(shift);
        else
            e.cursorForward(shift, 1);
        break;
    case VK_HOME:
        e.home(shift);
        break;
    case VK_END:
        e.end(shift);
        break;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
        return true;
    default:
        return false;
    }
    PullSel(w, s);
    ScrollToCaret(h, w, s);
    Redraw(h);
    return true;
}

void KeyDown(HWND h, const WindowPtr& w, EditState& s, WPARAM vk)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (s.line && LineCaretKey(h, w, s, vk, shift, ctrl))
        return;
    const std::wstring& t = w->text;
    Metrics m(h);
    auto shownLines = Layout(w, s, m);
    int visual = LineAt(shownLines, s.caret);
    switch (vk) {
    case VK_LEFT: {
        int to = s.caret - 1;
        if (to > 0 && t[size_t(to)] == L'\n' && t[size_t(to) - 1] == L'\r')
            --to;
        if (ctrl)
            while (to > 0 && !(std::iswspace(wint_t(t[size_t(to) - 1])) && !std::iswspace(wint_t(t[size_t(to)]))))
                --to;
        MoveCaret(h, w, s, to, shift);
        return;
    }
    case VK_RIGHT: {
        int to = s.caret + 1;
        if (size_t(s.caret) + 1 < t.size() && t[size_t(s.caret)] == L'\r' && t[size_t(s.caret) + 1] == L'\n')
            ++to;
        if (ctrl)
            while (to < int(t.size()) && !(std::iswspace(wint_t(t[size_t(to) - 1])) && !std::iswspace(wint_t(t[size_t(to)]))))
                ++to;
        MoveCaret(h, w, s, to, shift);
        return;
    }
    case VK_HOME:
        MoveCaret(h, w, s, ctrl || !Multi(w) ? 0 : shownLines[size_t(visual)].from, shift);
        return;
    case VK_END:
        MoveCaret(h, w, s, ctrl || !Multi(w) ? int(t.size()) : shownLines[size_t(visual)].to, shift);
        return;
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        if (!Multi(w))
            return;
        int step = vk == VK_UP ? -1 : vk == VK_DOWN ? 1 : 0;
        if (!step) {
            int page = VisibleLines(w, s, m);
            step = vk == VK_PRIOR ? -page : page;
        }
        int target = std::clamp(visual + step, 0, int(shownLines.size()) - 1);
        if (target == visual)
            return;
        // The same x on the other line, as near as its characters allow.
        const Line& from = shownLines[size_t(visual)];
        int x = PosX(w, s, from, s.caret);
        if (vk == VK_PRIOR || vk == VK_NEXT)
            s.firstLine = std::clamp(s.firstLine + (target - visual), 0, std::max(0, int(shownLines.size()) - 1));
        MoveCaret(h, w, s, CharAtX(w, s, shownLines[size_t(target)], x), shift);
        return;
    }
    case VK_DELETE:
        if (ReadOnly(w))
            return;
        if (shift) {
            SendMessageW(h, WM_CUT, 0, 0);
            return;
        }
        if (SelMin(s) == SelMax(s)) {
            if (s.caret >= int(t.size()))
                return;
            int to = s.caret + 1;
            if (size_t(s.caret) + 1 < t.size() && t[size_t(s.caret)] == L'\r' && t[size_t(s.caret) + 1] == L'\n')
                ++to;
            s.anchor = to;
        }
        Replace(h, L"", true, true);
        return;
    case VK_INSERT:
        if (ctrl)
            SendMessageW(h, WM_COPY, 0, 0);
        else if (shift)
            SendMessageW(h, WM_PASTE, 0, 0);
        return;
    }
}

// The line editor drawn on the surface within the format rectangle, over the background
// the edit has filled: its own background is clear, its colours are the parent's answer.
void PaintLine(const WindowPtr& w, EditState& s, HDC hdc, COLORREF text)
{
    namespace gdi = vl::mfc::gdi;
    auto dc = gdi::FindDc(hdc);
    gdi::Surface surface;
    if (!dc || !gdi::Resolve(*dc, surface))
        return;
    LineEditor& e = *s.line;
    SizeLine(w, s);
    bool showSel = s.focus || (w->style & ES_NOHIDESEL);
    QPalette pal = e.palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::Text, gdi::ToQColor(text));
        pal.setColor(group, QPalette::Highlight,
                     showSel ? gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHT)) : QColor(Qt::transparent));
        pal.setColor(group, QPalette::HighlightedText,
                     showSel ? gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)) : gdi::ToQColor(text));
    }
    if (pal != e.palette())
        e.setPalette(pal);
    RECT fr = FormatRect(w, s);
    QPoint origin = gdi::ToDevice(*dc, surface, 0, 0);
    {
        gdi::Painter p(*dc, surface);
        p->setClipRect(QRect(origin.x() + fr.left, origin.y() + fr.top, fr.right - fr.left, fr.bottom - fr.top),
                       Qt::IntersectClip);
        e.render(&*p, QPoint(origin.x() + fr.left - kLineTextX - s.scrollX, origin.y() + fr.top - kLineTextY),
                 QRegion(), QWidget::DrawChildren);
    }
    gdi::Touched(surface, QRect(origin, QSize(w->ClientWidth(), w->ClientHeight())));
}

void MakeLine(HWND h, const WindowPtr& w, EditState& s)
{
    s.line.reset(new LineEditor());
    s.line->setFont(QtFont(h));
    DWORD align = w->style & (ES_CENTER | ES_RIGHT);
    Qt::Alignment horizontal = align == ES_CENTER ? Qt::AlignHCenter : align == ES_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    s.line->setAlignment(horizontal | Qt::AlignTop);
    LoadLine(w, s);
}

// Tab stops every eight average characters, as the edit's default.
void SetTextFont(HWND h, EditState& s)
{
    QFont font = QtFont(h);
    s.lines->setFont(font);
    s.lines->setTabStopDistance(8 * QFontMetrics(font).averageCharWidth());
}

void MakeText(HWND h, const WindowPtr& w, EditState& s)
{
    s.lines.reset(new TextEditor());
    SetTextFont(h, s);
    LoadText(w, s);
}

// The character shown in place of each one (none: the text itself).
void SetEcho(EditState& s, wchar_t echo)
{
    s.password = echo;
    if (!s.line)
        return;
    if (!echo) {
        s.line->setEchoMode(QLineEdit::Normal);
        return;
    }
    // The editor reads the character from its style when the style is set.
    auto style = std::make_shared<EchoStyle>();
    style->echo = echo;
    s.line->setStyle(style.get());
    // The style lives as long as the editor that may still use it.
    QObject::connect(s.line.get(), &QObject::destroyed, [style] {});
    s.line->setEchoMode(QLineEdit::Password);
}

// The document's lines drawn in rows of the font's height from the top shown line, their
// baselines where the font puts them; the selection as the highlight behind its characters.
void PaintText(HWND h, const WindowPtr& w, EditState& s, HDC hdc, COLORREF text)
{
    namespace gdi = vl::mfc::gdi;
    auto dc = gdi::FindDc(hdc);
    gdi::Surface surface;
    if (!dc || !gdi::Resolve(*dc, surface))
        return;
    Metrics m(h);
    int lineHeight = m.Height();
    int ascent = s.lines->fontMetrics().ascent();
    RECT fr = FormatRect(w, s);
    auto lines = Layout(w, s, m);
    int selA = SelMin(s), selB = SelMax(s);
    bool showSel = (s.focus || (w->style & ES_NOHIDESEL)) && selA != selB;
    QPoint origin = gdi::ToDevice(*dc, surface, 0, 0);
    {
        gdi::Painter p(*dc, surface);
        p->setClipRect(QRect(origin.x() + fr.left, origin.y() + fr.top, fr.right - fr.left, fr.bottom - fr.top),
                       Qt::IntersectClip);
        for (int line = s.firstLine; line < int(lines.size()); ++line) {
            int y = fr.top + (line - s.firstLine) * lineHeight;
            if (y >= fr.bottom)
                break;
            const Line& l = lines[size_t(line)];
            QTextLine tl = TextLineOf(s, l);
            if (!tl.isValid())
                continue;
            int x0 = LineX(w, s, l);
            int first = Units(w->text, l.start, l.from);
            QPointF at(origin.x() + x0 - tl.cursorToX(first), origin.y() + y - tl.y() + (ascent - tl.ascent()));
            p->setPen(gdi::ToQColor(text));
            tl.draw(&*p, at);
            int a = std::clamp(selA, l.from, l.to), b = std::clamp(selB, l.from, l.to);
            if (!showSel || a >= b)
                continue;
            QRect hr(origin.x() + PosX(w, s, l, a), origin.y() + y, PosX(w, s, l, b) - PosX(w, s, l, a), lineHeight);
            p->fillRect(hr, gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
            p->save();
            p->setClipRect(hr, Qt::IntersectClip);
            p->setPen(gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)));
            tl.draw(&*p, at);
            p->restore();
        }
    }
    gdi::Touched(surface, QRect(origin, QSize(w->ClientWidth(), w->ClientHeight())));
}

void Paint(HWND h)
{
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    if (!hdc)
        return;
    bool enabled = !(w->style & WS_DISABLED);
    // Read-only and disabled edits take the static colours, as on Windows.
    UINT colorMsg = (ReadOnly(w) || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = CtlColor(h, hdc, colorMsg);
    w = Peek(h);
    if (!w) {
        EndPaint(h, &ps);
        return;
    }
    RECT client{0, 0, w->ClientWidth(), w->ClientHeight()};
    if (brush)
        FillRect(hdc, &client, brush);
    COLORREF text = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    if (s->line) {
        PaintLine(w, *s, hdc, text);
        EndPaint(h, &ps);
        return;
    }
    if (s->lines)
        PaintText(h, w, *s, hdc, text);
    EndPaint(h, &ps);
}

// Scrolls by lines and by average characters (EM_LINESCROLL, the wheel); the top line stays
// within the text, the left edge within the widest line.
void ScrollLines(HWND h, const WindowPtr& w, EditState& s, int lines, int chars)
{
    Metrics m(h);
    auto shownLines = Layout(w, s, m);
    s.firstLine = std::clamp(s.firstLine + lines, 0, std::max(0, int(shownLines.size()) - 1));
    if (chars && !Wraps(w)) {
        TEXTMETRICW tm{};
        GetTextMetricsW(m.dc, &tm);
        s.scrollX = std::max(0, s.scrollX + chars * std::max<int>(tm.tmAveCharWidth, 1));
    }
    Refresh(h);
}

// A scroll-bar request (WM_VSCROLL, WM_HSCROLL, EM_SCROLL). The vertical bar's thumb covers
// the shown lines, so its last position shows the last page.
void Scroll(HWND h, const WindowPtr& w, EditState& s, int nBar, UINT code, int thumb)
{
    Metrics m(h);
    auto lines = Layout(w, s, m);
    if (nBar == SB_VERT) {
        int page = VisibleLines(w, s, m);
        int last = std::max(0, int(lines.size()) - page);
        int to = s.firstLine;
        switch (code) {
        case SB_LINEUP: to -= 1; break;
        case SB_LINEDOWN: to += 1; break;
        case SB_PAGEUP: to -= page; break;
        case SB_PAGEDOWN: to += page; break;
        case SB_TOP: to = 0; break;
        case SB_BOTTOM: to = last; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = thumb; break;
        default: return;
        }
        // Scrolling down stops at the last page; a top line already past it stays.
        to = std::clamp(to, 0, std::max(last, std::min(s.firstLine, to)));
        if (to == s.firstLine)
            return;
        s.firstLine = to;
    } else {
        RECT fr = FormatRect(w, s);
        int page = fr.right - fr.left;
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, LineWidth(w, s, l));
        TEXTMETRICW tm{};
        GetTextMetricsW(m.dc, &tm);
        int step = std::max<int>(tm.tmAveCharWidth, 1);
        int last = std::max(0, widest - page + 1);
        int to = s.scrollX;
        switch (code) {
        case SB_LINELEFT: to -= step; break;
        case SB_LINERIGHT: to += step; break;
        case SB_PAGELEFT: to -= page; break;
        case SB_PAGERIGHT: to += page; break;
        case SB_LEFT: to = 0; break;
        case SB_RIGHT: to = last; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: to = thumb; break;
        default: return;
        }
        to = std::clamp(to, 0, last);
        if (to == s.scrollX)
            return;
        s.scrollX = to;
    }
    Refresh(h);
}

vl::mfc::EditMenuRunner& MenuRunner()
{
    static vl::mfc::EditMenuRunner runner;
    return runner;
}

// The layer's pop-up menu, answering the chosen command.
UINT TrackEditMenu(HWND h, POINT screen, const std::vector<vl::mfc::EditMenuItem>& items)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    for (const auto& item : items)
        AppendMenuW(menu, item.command ? (MF_STRING | (item.enabled ? 0u : MF_GRAYED)) : MF_SEPARATOR, item.command,
                    item.text);
    UINT chosen = UINT(TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, screen.x,
                                      screen.y, 0, h, nullptr));
    DestroyMenu(menu);
    return chosen;
}

// The standard context menu: what each item would do is enabled as the edit's state allows;
// the chosen item is sent to the edit as its message, through the procedure chain.
void ContextMenu(HWND h, POINT screen)
{
    if (GetFocus() != h)
        SetFocus(h);
    auto w = Peek(h);
    auto s = StateOf(h);
    if (!w || !s)
        return;
    if (screen.x == -1 && screen.y == -1) {
        // From the keyboard: at the caret.
        POINT c{0, 0};
        ::GetCaretPos(&c);
        ClientToScreen(h, &c);
        screen = c;
    }
    bool ro = ReadOnly(w);
    bool sel = SelMin(*s) != SelMax(*s);
    bool clip = !ClipboardText().empty();
    bool all = SelMin(*s) == 0 && SelMax(*s) == int(w->text.size());
    std::vector<vl::mfc::EditMenuItem> items{
        {WM_UNDO, SystemTextOf(SystemText::Undo), s->canUndo && !ro},
        {0, nullptr, false},
        {WM_CUT, SystemTextOf(SystemText::Cut), sel && !ro && !s->password},
        {WM_COPY, SystemTextOf(SystemText::Copy), sel && !s->password},
        {WM_PASTE, SystemTextOf(SystemText::Paste), clip && !ro},
        {WM_CLEAR, SystemTextOf(SystemText::Delete), sel && !ro},
        {0, nullptr, false},
        {EM_SETSEL, SystemTextOf(SystemText::SelectAll), !w->text.empty() && !all},
    };
    UINT chosen = MenuRunner() ? MenuRunner()(h, screen, items) : TrackEditMenu(h, screen, items);
    auto it = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.command && i.command == chosen; });
    if (it == items.end() || !it->enabled || !IsWindow(h))
        return;
    if (chosen == EM_SETSEL)
        SendMessageW(h, EM_SETSEL, 0, -1);
    else
        SendMessageW(h, chosen, 0, 0);
}

// What each message of an edit is handled with: its window, held for the message's length,
// and the edit's own state.
struct EditCall {
    HWND h;
    WindowPtr w;
    std::shared_ptr<EditState> s;
};

// The window's life, text, focus, size, font and painting.
std::optional<LRESULT> EditWindowMessage(const EditCall& call, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = call.h;
    const WindowPtr& w = call.w;
    const std::shared_ptr<EditState>& s = call.s;
    switch (msg) {
    case WM_CREATE:
        if (Multi(w))
            s->limit = kUnlimited;
        // Qt's editors are widgets: without a widget application (a program with no screen)
        // the edit keeps its text and answers its messages, and shows nothing.
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            if (Multi(w))
                MakeText(h, w, *s);
            else
                MakeLine(h, w, *s);
        }
        if (w->style & ES_PASSWORD)
            SetEcho(*s, L'*');
        s->anchor = s->caret = 0;
        return 0;
    case WM_GETDLGCODE: {
        UINT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        if (Multi(w)) {
            auto* m = reinterpret_cast<MSG*>(lParam);
            bool navigation = m && m->message == WM_KEYDOWN &&
                              ((m->wParam == VK_RETURN && !(w->style & ES_WANTRETURN)) || m->wParam == VK_TAB ||
                               m->wParam == VK_ESCAPE);
            if (!navigation)
                code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        if (auto live = Peek(h)) {
            if (s->line)
                LoadLine(live, *s);
            if (s->lines)
                LoadText(live, *s);
            s->anchor = s->caret = 0;
            s->scrollX = 0;
            s->firstLine = 0;
            s->canUndo = false;
            s->modified = false;
            Redraw(h);
            if (NotifyParent(h, EN_UPDATE))
                NotifyParent(h, EN_CHANGE);
        }
        return r;
    }
    case WM_SETFOCUS:
        s->focus = true;
        CreateCaret(h, nullptr, 1, Metrics(h).Height());
        ScrollToCaret(h, w, *s);
        Redraw(h);
        ShowCaret(h);
        NotifyParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        s->dragging = false;
        DestroyCaret();
        Redraw(h);
        NotifyParent(h, EN_KILLFOCUS);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(h);
        return 0;
    case WM_SIZE:
        // As on Windows, a new size gives the edit its default format rectangle again: a
        // rectangle set while the control was still empty-sized would otherwise hide its text.
        if (wParam == SIZE_RESTORED || wParam == SIZE_MAXIMIZED)
            s->customRect = false;
        Redraw(h);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_ENABLE:
        Redraw(h);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_SETFONT: {
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        if (s->line) {
            s->line->setFont(QtFont(h));
            s->placedSize = QSize();
        }
        if (s->lines)
            SetTextFont(h, *s);
        Redraw(h);
        return r;
    }
    }
    return std::nullopt;
}

// The keyboard, the pointer, the scroll bars and the context menu.
std::optional<LRESULT> EditInputMessage(const EditCall& call, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = call.h;
    WindowPtr w = call.w;  // a press looks the window up again after focusing it
    const std::shared_ptr<EditState>& s = call.s;
    switch (msg) {
    case WM_CHAR:
        TypeChar(h, w, *s, wchar_t(wParam));
        return 0;
    case WM_KEYDOWN:
        KeyDown(h, w, *s, wParam);
        return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (Multi(w))
            Scroll(h, w, *s, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, LOWORD(wParam), SHORT(HIWORD(wParam)));
        return 0;
    case WM_MOUSEWHEEL:
        if (Multi(w)) {
            ScrollLines(h, w, *s, -GET_WHEEL_DELTA_WPARAM(wParam) * 3 / WHEEL_DELTA, 0);
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        ContextMenu(h, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != h)
            SetFocus(h);
        w = Peek(h);
        if (!w || GetFocus() != h)
            return 0;
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        SetSel(h, w, *s, (wParam & MK_SHIFT) ? s->anchor : at, at);
        s->dragging = true;
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (s->dragging) {
            int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            SetSel(h, w, *s, s->anchor, at);
            ScrollToCaret(h, w, *s);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            s->dragging = false;
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The word under the pointer.
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        const std::wstring& t = w->text;
        int a = at, b = at;
        while (a > 0 && !std::iswspace(wint_t(t[size_t(a) - 1])))
            --a;
        while (b < int(t.size()) && !std::iswspace(wint_t(t[size_t(b)])))
            ++b;
        SetSel(h, w, *s, a, b);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h)
            s->dragging = false;
        return 0;
    }
    return std::nullopt;
}

// Changing the text: the clipboard, undo, the selection, the limit and the flags.
std::optional<LRESULT> EditTextMessage(const EditCall& call, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = call.h;
    const WindowPtr& w = call.w;
    const std::shared_ptr<EditState>& s = call.s;
    switch (msg) {
    case WM_COPY:
        Copy(w, *s);
        return 0;
    case WM_CUT:
        if (ReadOnly(w) || s->password)
            return 0;
        Copy(w, *s);
        Replace(h, L"", true, false);
        return 0;
    case WM_CLEAR:
        if (!ReadOnly(w))
            Replace(h, L"", true, false);
        return 0;
    case WM_PASTE:
        if (!ReadOnly(w)) {
            std::wstring t = ClipboardText();
            if (w->style & ES_NUMBER)
                t.erase(std::remove_if(t.begin(), t.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }), t.end());
            Replace(h, t, true, false);
        }
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (!s->canUndo || ReadOnly(w))
            return FALSE;
        std::wstring back = s->undoText;
        int caret = s->undoCaret;
        s->undoText = w->text;
        s->undoCaret = s->caret;
        w->text = back;
        if (s->line)
            LoadLine(w, *s);
        if (s->lines)
            LoadText(w, *s);
        s->anchor = s->caret = std::min<int>(int(back.size()), caret);
        if (s->line)
            PushSel(w, *s);
        s->modified = true;
        Redraw(h);
        if (NotifyParent(h, EN_UPDATE))
            NotifyParent(h, EN_CHANGE);
        return TRUE;
    }
    case EM_CANUNDO:
        return s->canUndo;
    case EM_EMPTYUNDOBUFFER:
        s->canUndo = false;
        s->undoText.clear();
        return 0;
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(SelMin(*s));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(SelMax(*s));
        return MAKELRESULT(std::min(SelMin(*s), 0xFFFF), std::min(SelMax(*s), 0xFFFF));
    case EM_SETSEL: {
        int a = int(wParam), b = int(lParam);
        int len = int(w->text.size());
        if (a == -1) {
            // (-1, x): no selection, the caret stays.
            SetSel(h, w, *s, s->caret, s->caret);
            return 0;
        }
        if (b == -1)
            b = len;
        if (a < 0)
            a = len;
        SetSel(h, w, *s, a, b);
        return 0;
    }
    case EM_REPLACESEL: {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        Replace(h, text ? text : L"", wParam != 0, false);
        return 0;
    }
    case EM_LIMITTEXT:
        s->limit = wParam ? UINT(wParam) : (Multi(w) ? kUnlimited : 0xFFFFu);
        return 0;
    case EM_GETLIMITTEXT:
        return s->limit;
    case EM_GETMODIFY:
        return s->modified;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        DWORD style = wParam ? (w->style | ES_READONLY) : (w->style & ~DWORD(ES_READONLY));
        SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR(style));
        Redraw(h);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        if (Multi(w))
            return 0;
        SetEcho(*s, wchar_t(wParam));
        Redraw(h);
        return 0;
    case EM_GETPASSWORDCHAR:
        return s->password;
    }
    return std::nullopt;
}

// The format rectangle, the margins, lines, positions and scrolling.
std::optional<LRESULT> EditLayoutMessage(const EditCall& call, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = call.h;
    const WindowPtr& w = call.w;
    const std::shared_ptr<EditState>& s = call.s;
    switch (msg) {
    case EM_SCROLL: {
        if (!Multi(w) || wParam > SB_PAGEDOWN)
            return FALSE;
        int before = s->firstLine;
        Scroll(h, w, *s, SB_VERT, UINT(wParam), 0);
        return MAKELRESULT(WORD(SHORT(s->firstLine - before)), TRUE);
    }
    case EM_SCROLLCARET:
        ScrollToCaret(h, w, *s);
        Redraw(h);
        return TRUE;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = FormatRect(w, *s);
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (auto* r = reinterpret_cast<const RECT*>(lParam)) {
            s->customRect = true;
            s->format = *r;
        } else {
            s->customRect = false;
        }
        if (msg == EM_SETRECT)
            Redraw(h);
        return 0;
    case EM_SETMARGINS:
        if (wParam & EC_LEFTMARGIN)
            s->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            s->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        Redraw(h);
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(s->leftMargin, s->rightMargin);
    case EM_GETLINECOUNT:
        return Multi(w) ? LRESULT(Layout(w, *s, Metrics(h)).size()) : 1;
    case EM_LINEINDEX: {
        auto lines = Layout(w, *s, Metrics(h));
        int line = int(wParam) == -1 ? LineAt(lines, s->caret) : int(wParam);
        if (!Multi(w))
            return line == 0 || int(wParam) == -1 ? 0 : -1;
        return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].from : -1;
    }
    case EM_LINEFROMCHAR: {
        if (!Multi(w))
            return 0;
        int pos = int(wParam) == -1 ? SelMin(*s) : int(wParam);
        return LineAt(Layout(w, *s, Metrics(h)), std::clamp(pos, 0, int(w->text.size())));
    }
    case EM_LINELENGTH: {
        auto lines = Layout(w, *s, Metrics(h));
        int pos = int(wParam);
        if (pos == -1) {
            // The characters on the selection's lines that are not selected.
            const Line& la = lines[size_t(LineAt(lines, SelMin(*s)))];
            const Line& lb = lines[size_t(LineAt(lines, SelMax(*s)))];
            return (SelMin(*s) - la.from) + std::max(0, lb.to - SelMax(*s));
        }
        const Line& l = lines[size_t(LineAt(lines, std::clamp(pos, 0, int(w->text.size()))))];
        return l.to - l.from;
    }
    case EM_GETLINE: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf || s->password)
            return 0;
        WORD room = *reinterpret_cast<WORD*>(buf);
        auto lines = Layout(w, *s, Metrics(h));
        int line = Multi(w) ? int(wParam) : 0;
        if (line < 0 || line >= int(lines.size()))
            return 0;
        const Line& l = lines[size_t(line)];
        int n = std::min<int>(l.to - l.from, room);
        std::wmemcpy(buf, w->text.c_str() + l.from, size_t(n));
        if (n < room)
            buf[n] = 0;
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return Multi(w) ? s->firstLine : 0;
    case EM_LINESCROLL:
        if (Multi(w)) {
            ScrollLines(h, w, *s, int(lParam), int(wParam));
            return TRUE;
        }
        return FALSE;
    case EM_POSFROMCHAR: {
        int pos = std::clamp(int(wParam), 0, int(w->text.size()));
        RECT fr = FormatRect(w, *s);
        if (s->line)
            return MAKELRESULT(WORD(fr.left + EditorX(w, *s, pos) - s->scrollX), WORD(fr.top));
        Metrics m(h);
        auto lines = Layout(w, *s, m);
        int line = LineAt(lines, pos);
        int x = PosX(w, *s, lines[size_t(line)], pos);
        int y = fr.top + (line - (Multi(w) ? s->firstLine : 0)) * m.Height();
        return MAKELRESULT(WORD(x), WORD(y));
    }
    case EM_CHARFROMPOS: {
        int at = CharFromPoint(h, w, *s, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        int line = Multi(w) ? LineAt(Layout(w, *s, Metrics(h)), at) : 0;
        return MAKELRESULT(WORD(at), WORD(line));
    }
    }
    return std::nullopt;
}

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto w = Peek(h);
    if (!w)
        return 0;
    return DispatchToGroups(EditCall{h, w, StateOf(h)}, h, msg, wParam, lParam,
                            {EditWindowMessage, EditInputMessage, EditTextMessage, EditLayoutMessage});
}

const bool g_registered =
    RegisterControlClass(L"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, -1, reinterpret_cast<LPCWSTR>(32513));

} // namespace

vl::mfc::EditMenuRunner vl::mfc::SetEditMenuRunner(EditMenuRunner runner)
{
    auto previous = std::move(MenuRunner());
    MenuRunner() = std::move(runner);
    return previous;
}

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"Edit", nullptr, dwStyle, rect, pParentWnd, nID);
}
