// The "VlHtmlBrowser" class, its document objects, CDHtmlDialog and CHtmlView.
//
// The page source is kept as written. Each time it changes (a write, a hover, a group shown
// or hidden) it is turned into what Qt's HTML reader shows: scripts, event handlers and
// "javascript:" addresses taken out, head content moved into the body, buttons shown as their
// captions, hidden groups left out; every element is marked with its number in an element
// table (through the title attribute, which Qt passes down to the element's characters), so a
// point of the page leads back to the element under it and its ancestors.
//
// A long page (a conversation opened on thousands of messages) is converted and laid out from
// its last blocks first, which is what the view shows. The whole page is built behind them in
// slices after that first paint, the GUI thread turning between slices, and replaces them when
// done, or at once when anything needs the part above (its text, a scroll, a selection).

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <QUrl>

#include "mfc/ctl/ctl_internal.h"
#include "mfc/gdi_object.h"
#include "mfc/htmlview.h"
#include "mfc/image.h"
#include "mfc/msgmap.h"
#include "mfc/resource.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <type_traits>

namespace vl::mfc::html {
namespace {

using ctl::StateBase;
using ctl::StateTable;

const QString kMark = QStringLiteral("vlel:");

// --- the page -----------------------------------------------------------------------------------------

struct Element {
    QString tag;  // lower case
    QString id;
    int parent = -1;
    bool hover = false;
    QString toggles;  // the group an onclick controlDiv('X') shows and hides
};

struct Page {
    std::vector<Element> elements;
};

// What the page's script says about the behaviours the browser does itself.
struct Behaviour {
    QString hiddenPicture;  // the group's picture while hidden
    QString shownPicture;
    QString hoverColour = QStringLiteral("#dcf6ff");
};

bool IsVoid(const QString& tag)
{
    static const std::set<QString> v{QStringLiteral("br"),    QStringLiteral("img"),  QStringLiteral("input"),
                                     QStringLiteral("hr"),    QStringLiteral("meta"), QStringLiteral("link"),
                                     QStringLiteral("area"),  QStringLiteral("base"), QStringLiteral("col"),
                                     QStringLiteral("param"), QStringLiteral("wbr"),  QStringLiteral("source")};
    return v.count(tag) != 0;
}

QString Escape(const QString& s)
{
    return s.toHtmlEscaped();
}

QString JsUnescape(QString s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

// Local picture paths may be written with backslashes.
QString PicturePath(QString src)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (!scheme.match(src).hasMatch() || (src.size() > 1 && src[1] == QLatin1Char(':')))
        src.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return src;
}

void ReadScript(const QString& script, Behaviour& b)
{
    static const QRegularExpression src(QStringLiteral(R"(\.src\s*=\s*'((?:[^'\\]|\\.)*)')"));
    auto it = src.globalMatch(script);
    QStringList found;
    while (it.hasNext())
        found << PicturePath(JsUnescape(it.next().captured(1)));
    if (found.size() >= 2) {
        b.hiddenPicture = found[0];
        b.shownPicture = found[1];
    }
    static const QRegularExpression colour(QStringLiteral(R"(backgroundColor\s*=\s*'([^']+)')"));
    auto c = colour.globalMatch(script);
    while (c.hasNext()) {
        QString v = c.next().captured(1).trimmed();
        if (v.compare(QStringLiteral("white"), Qt::CaseInsensitive) != 0 && QColor::isValidColorName(v)) {
            b.hoverColour = v;
            break;
        }
    }
}

struct Attr {
    QString name;  // lower case
    QString value;
};

class Converter {
public:
    Converter(const QString& src, const std::set<QString>& hidden, int hovered, Behaviour& b, Page& page)
        : m_page(&page), m_src(src), m_hidden(hidden), m_hovered(hovered), m_b(b)
    {
    }

    // The page as Qt's HTML reader takes it; the element table fills as it goes.
    QString Run()
    {
        Begin();
        Step(int(m_src.size()));
        Finish();
        return QStringLiteral("<html><body>") + m_out + QStringLiteral("</body></html>");
    }

    // Run in parts: Begin, then Step until it answers true, then Finish.
    void Begin()
    {
        // The converted page is about a third longer than its source (marks, quotes).
        m_out.reserve(m_src.size() + m_src.size() / 2 + 64);
        // The script comes first in the pages, but a script anywhere counts.
        if (!m_src.contains(QLatin1String("<script"), Qt::CaseInsensitive))
            return;
        static const QRegularExpression scripts(QStringLiteral(R"(<script\b[^>]*>(.*?)</script\s*>)"),
                                                QRegularExpression::CaseInsensitiveOption |
                                                    QRegularExpression::DotMatchesEverythingOption);
        auto it = scripts.globalMatch(m_src);
        while (it.hasNext())
            ReadScript(it.next().captured(1), m_b);
    }

    // Converts about `chars` more characters of the source (a tag is read whole); true once
    // the whole source is converted.
    bool Step(int chars)
    {
        Page& page = *m_page;
        const int n = int(m_src.size());
        const int stop = chars >= n - m_i ? n : m_i + chars;
        int& i = m_i;
        while (i < stop) {
            QChar c = m_src[i];
            if (c != QLatin1Char('<')) {
                int next = int(m_src.indexOf(QLatin1Char('<'), i));
                if (next < 0)
                    next = n;
                Emit(m_src.mid(i, next - i));
                i = next;
                continue;
            }
            if (m_src.mid(i, 4) == QStringLiteral("<!--")) {
                int end = int(m_src.indexOf(QStringLiteral("-->"), i + 4));
                i = end < 0 ? n : end + 3;
                continue;
            }
            if (i + 1 < n && m_src[i + 1] == QLatin1Char('!')) {
                int end = int(m_src.indexOf(QLatin1Char('>'), i));
                i = end < 0 ? n : end + 1;
                continue;
            }
            m_tagAt = i;
            bool closing = i + 1 < n && m_src[i + 1] == QLatin1Char('/');
            int p = i + (closing ? 2 : 1);
            int nameStart = p;
            while (p < n && (m_src[p].isLetterOrNumber()))
                ++p;
            if (p == nameStart) {
                Emit(QStringLiteral("&lt;"));
                ++i;
                continue;
            }
            QString tag = m_src.mid(nameStart, p - nameStart).toLower();
            std::vector<Attr> attrs;
            bool selfClosing = false;
            p = ReadAttrs(p, attrs, selfClosing);
            i = p;
            if (closing)
                End(tag);
            else
                i = Start(tag, attrs, selfClosing, page, i);
        }
        return i >= n;
    }

    void Finish()
    {
        m_balanced = m_stack.empty();
        while (!m_stack.empty())
            Pop(*m_page);
    }
    // After Run: the converted body alone, and whether the source closed every element it
    // opened (so what follows it starts at the top level).
    const QString& Body() const { return m_out; }
    bool Balanced() const { return m_balanced; }
    // Where in the body a top-level block starts right after a closed top-level block: the
    // body from there on reads as the same blocks on its own as it does after the rest.
    const std::vector<int>& Cuts() const { return m_cuts; }
    // The same places in the source.
    const std::vector<int>& SourceCuts() const { return m_sourceCuts; }

private:
    int ReadAttrs(int p, std::vector<Attr>& attrs, bool& selfClosing)
    {
        int n = int(m_src.size());
        while (p < n) {
            while (p < n && m_src[p].isSpace())
                ++p;
            if (p >= n)
                break;
            if (m_src[p] == QLatin1Char('>'))
                return p + 1;
            if (m_src[p] == QLatin1Char('/')) {
                selfClosing = true;
                ++p;
                continue;
            }
            int s = p;
            while (p < n && !m_src[p].isSpace() && m_src[p] != QLatin1Char('=') && m_src[p] != QLatin1Char('>'))
                ++p;
            Attr a{m_src.mid(s, p - s).toLower(), QString()};
            while (p < n && m_src[p].isSpace())
                ++p;
            if (p < n && m_src[p] == QLatin1Char('=')) {
                ++p;
                while (p < n && m_src[p].isSpace())
                    ++p;
                if (p < n && (m_src[p] == QLatin1Char('\'') || m_src[p] == QLatin1Char('"'))) {
                    QChar q = m_src[p];
                    int e = int(m_src.indexOf(q, p + 1));
                    if (e < 0)
                        e = n;
                    a.value = m_src.mid(p + 1, e - p - 1);
                    p = std::min(n, e + 1);
                } else {
                    int vs = p;
                    while (p < n && !m_src[p].isSpace() && m_src[p] != QLatin1Char('>'))
                        ++p;
                    a.value = m_src.mid(vs, p - vs);
                }
            }
            if (!a.name.isEmpty())
                attrs.push_back(a);
        }
        return n;
    }

    static const QString* Find(const std::vector<Attr>& attrs, const char* name)
    {
        for (auto& a : attrs)
            if (a.name == QLatin1String(name))
                return &a.value;
        return nullptr;
    }

    // Skips a raw-text element's content; the position after its end tag.
    int SkipRaw(const QString& tag, int from)
    {
        QRegularExpression end(QStringLiteral("</%1\\s*>").arg(tag), QRegularExpression::CaseInsensitiveOption);
        auto m = end.match(m_src, from);
        return m.hasMatch() ? int(m.capturedEnd()) : int(m_src.size());
    }

    static bool IsBlock(const QString& tag)
    {
        return tag == QLatin1String("div") || tag == QLatin1String("table") || tag == QLatin1String("p");
    }

    int Start(const QString& tag, const std::vector<Attr>& attrs, bool selfClosing, Page& page, int after)
    {
        if (m_stack.empty()) {
            if (m_afterBlock && m_skipDepth < 0 && IsBlock(tag)) {
                m_cuts.push_back(int(m_out.size()));
                m_sourceCuts.push_back(m_tagAt);
            }
            m_afterBlock = false;
        }
        if (tag == QLatin1String("script") || tag == QLatin1String("title"))
            return SkipRaw(tag, after);
        if (tag == QLatin1String("html") || tag == QLatin1String("head") || tag == QLatin1String("body"))
            return after;
        Element e;
        e.tag = tag;
        if (auto* id = Find(attrs, "id"))
            e.id = *id;
        e.parent = m_stack.empty() ? -1 : m_stack.back();
        e.hover = Find(attrs, "onmousemove") || Find(attrs, "onmouseover");
        if (auto* click = Find(attrs, "onclick")) {
            static const QRegularExpression toggle(QStringLiteral(R"(controlDiv\s*\(\s*['"]([^'"]*)['"])"));
            auto m = toggle.match(*click);
            if (m.hasMatch())
                e.toggles = m.captured(1);
        }
        int index = int(page.elements.size());
        page.elements.push_back(e);
        bool isVoid = IsVoid(tag) || selfClosing;
        if (!isVoid)
            m_stack.push_back(index);
        if (m_skipDepth >= 0)
            return after;

        QString out;
        bool button = tag == QLatin1String("input");
        out += button ? QStringLiteral("<span") : QLatin1Char('<') + tag;
        QString style;
        for (auto& a : attrs) {
            if (a.name.startsWith(QLatin1String("on")) || a.name == QLatin1String("title"))
                continue;
            QString value = a.value;
            if (a.name == QLatin1String("href") &&
                value.trimmed().startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive))
                continue;
            if (a.name == QLatin1String("style")) {
                style = value;
                continue;
            }
            if (button && a.name != QLatin1String("id"))
                continue;
            if (tag == QLatin1String("img") && a.name == QLatin1String("src")) {
                value = PicturePath(value);
                if (e.id.endsWith(QLatin1String("img")) && m_hidden.count(e.id.chopped(3)) &&
                    !m_b.hiddenPicture.isEmpty())
                    value = m_b.hiddenPicture;
            }
            out += QLatin1Char(' ') + a.name + QStringLiteral("=\"") + Escape(value) + QLatin1Char('"');
        }
        if (index == m_hovered)
            style += QStringLiteral(";background-color:") + m_b.hoverColour;
        if (!style.isEmpty())
            out += QStringLiteral(" style=\"") + Escape(style) + QLatin1Char('"');
        out += QStringLiteral(" title=\"") + kMark + QString::number(index) + QStringLiteral("\">");
        if (button) {
            // A button shows as its caption.
            const QString* caption = Find(attrs, "value");
            out += Escape(caption ? *caption : QString()) + QStringLiteral("</span>");
        }
        m_out += out;
        if (!isVoid && !e.id.isEmpty() && m_hidden.count(e.id))
            m_skipDepth = int(m_stack.size());
        return after;
    }

    void End(const QString& tag)
    {
        auto it = std::find_if(m_stack.rbegin(), m_stack.rend(),
                               [&](int i) { return m_page->elements[size_t(i)].tag == tag; });
        if (it == m_stack.rend())
            return;  // nothing of that kind is open
        size_t keep = size_t(m_stack.rend() - it) - 1;
        while (m_stack.size() > keep)
            Pop(*m_page);
    }

    void Pop(Page& page)
    {
        int depth = int(m_stack.size());
        int index = m_stack.back();
        m_stack.pop_back();
        if (m_skipDepth >= 0 && depth > m_skipDepth)
            return;
        if (m_skipDepth == depth)
            m_skipDepth = -1;
        const Element& e = page.elements[size_t(index)];
        m_out += QStringLiteral("</") + e.tag + QLatin1Char('>');
        if (m_stack.empty())
            m_afterBlock = IsBlock(e.tag);
    }

    void Emit(const QString& text)
    {
        if (m_skipDepth >= 0)
            return;
        if (m_afterBlock && m_stack.empty() && !text.trimmed().isEmpty())
            m_afterBlock = false;
        // The browser control reads the common entities without their semicolon too.
        static const QRegularExpression bare(QStringLiteral("&(nbsp|lt|gt|amp|quot)(?!;)"),
                                             QRegularExpression::CaseInsensitiveOption);
        if (text.contains(QLatin1Char('&'))) {
            QString fixed = text;
            fixed.replace(bare, QStringLiteral("&\\1;"));
            m_out += fixed;
        } else {
            m_out += text;
        }
    }

    Page* m_page;
    const QString m_src;  // shares the caller's text
    const std::set<QString>& m_hidden;
    int m_hovered;
    Behaviour& m_b;
    std::vector<int> m_stack;
    int m_skipDepth = -1;
    QString m_out;
    bool m_balanced = true;
    bool m_afterBlock = false;
    std::vector<int> m_cuts;
    std::vector<int> m_sourceCuts;
    int m_i = 0;      // how far the source is converted
    int m_tagAt = 0;  // where the tag being read starts
};

// --- the browser window -------------------------------------------------------------------------------

QTextBrowser* NewEngine()
{
    auto* engine = new QTextBrowser();
    engine->setOpenLinks(false);
    engine->setOpenExternalLinks(false);
    engine->document()->setDocumentMargin(8);
    // The pages' messages ask for word-break:break-all, which Qt's reader does not take per
    // block: every block breaks at a word boundary where it can and anywhere else, so a long
    // run without a blank (a pasted number, an address) never runs off the view's edge.
    QTextOption wrap = engine->document()->defaultTextOption();
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    engine->document()->setDefaultTextOption(wrap);
    return engine;
}

// The whole of a long page, built behind the tail the view shows.
struct WholePage {
    WholePage(const QString& text, const std::set<QString>& hiddenGroups, int tailFrom, int tailChars)
        : source(text), hidden(hiddenGroups), page(std::make_shared<Page>()),
          converter(source, hidden, -1, behaviour, *page), tailFrom(tailFrom), tailChars(tailChars)
    {
    }
    QString source;
    std::set<QString> hidden;
    Behaviour behaviour;
    std::shared_ptr<Page> page;
    Converter converter;
    int tailFrom;   // where in the source the tail shown starts
    int tailChars;  // the tail document's length
    bool begun = false;
    bool converted = false;
    int read = 0;  // how much of the converted body is in the document
    std::unique_ptr<QTextBrowser> engine;
};


class DocumentObject;

struct Browser : StateBase {
    std::unique_ptr<QTextBrowser> engine;  // its document lays the page out and loads pictures
    QString source;
    bool open = false;  // a write adds to the source
    bool balanced = false;  // the source so far left no element open
    std::set<QString> hidden;
    int hovered = -1;
    Behaviour behaviour;
    std::shared_ptr<Page> page = std::make_shared<Page>();
    int scrollY = 0;
    int anchor = 0;
    int caret = 0;
    bool selecting = false;
    bool tracking = false;
    POINT pressAt{};
    // A long page is first converted and laid out from its last blocks only, which fill the
    // view; the whole page is built here behind it once the view has painted, a slice at a
    // time, or at once when something needs the part above.
    std::unique_ptr<WholePage> whole;
    bool completionPosted = false;
    HtmlBrowserHost* host = nullptr;
    DocumentObject* document = nullptr;  // not owned
    QTextDocument* Doc() const { return engine->document(); }
};

StateTable<Browser>& Browsers()
{
    static auto* t = new StateTable<Browser>();
    return *t;
}

std::shared_ptr<Browser> Find(HWND h)
{
    return Browsers().Find(h);
}

RECT Client(HWND h)
{
    RECT c{};
    GetClientRect(h, &c);
    return c;
}

int PageHeight(Browser& b)
{
    auto* layout = b.Doc()->documentLayout();
    QRectF last = layout->blockBoundingRect(b.Doc()->lastBlock());
    return int(std::ceil(std::max(last.bottom(), layout->documentSize().height())));
}

int MaxScroll(Browser& b)
{
    RECT c = Client(b.hwnd);
    return std::max(0, PageHeight(b) - int(c.bottom - c.top));
}

void UpdateBar(Browser& b)
{
    RECT c = Client(b.hwnd);
    ctl::VScroll v;
    v.max = std::max(0, PageHeight(b) - 1);
    v.page = int(c.bottom - c.top);
    v.pos = b.scrollY;
    ctl::SetVScroll(b.hwnd, v, false);
}

void Settle(Browser& b)
{
    int len = b.Doc()->characterCount() - 1;
    b.anchor = std::min(b.anchor, len);
    b.caret = std::min(b.caret, len);
    b.scrollY = std::clamp(b.scrollY, 0, MaxScroll(b));
    UpdateBar(b);
    InvalidateRect(b.hwnd, nullptr, FALSE);
}

// Pages above this many characters of source show their tail first; the tail is about this
// long (a few screens of a conversation).
constexpr int kDeferFrom = 150000;
constexpr int kTailLength = 30000;
// The whole page is built a moment after the view painted its end, so that the picture
// reaches the screen first, and then in slices of about this much work, so that the view
// and the rest of the program go on answering meanwhile.
constexpr UINT_PTR kCompleteTimer = 0x2F1;
constexpr UINT kCompleteDelayMs = 30;
constexpr UINT kSliceGapMs = USER_TIMER_MINIMUM;
constexpr auto kSliceTime = std::chrono::milliseconds(12);
constexpr int kConvertStep = 20000;  // source characters
constexpr int kReadStep = 12000;     // converted characters read into the document at once

// Where a tail of about `length` characters of the source can start: a block that follows a
// closed block, as the converter cuts (checked against its cuts once the whole is converted).
int TailStart(const QString& source, int length)
{
    static const QRegularExpression block(QStringLiteral(R"(</(div|table|p)\s*>\s*(<(div|table|p)\b))"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Searched forward from a little before the tail's length, so the match is near it.
    for (int from = std::max(0, int(source.size()) - length); from > 0; from = std::max(0, from - length)) {
        auto m = block.match(source, from);
        if (m.hasMatch() && m.capturedStart(2) < int(source.size()) - length / 4)
            return int(m.capturedStart(2));
        if (from == 0)
            break;
    }
    return -1;
}

void Show(Browser& b, bool tailFirst = true)
{
    b.whole.reset();
    RECT c = Client(b.hwnd);
    const int height = int(c.bottom - c.top);
    b.Doc()->setTextWidth(std::max<int>(1, int(c.right - c.left)));
    if (tailFirst && b.source.size() > kDeferFrom && height > 0 && b.hidden.empty() && b.hovered < 0) {
        const int from = TailStart(b.source, kTailLength);
        if (from > 0) {
            auto page = std::make_shared<Page>();
            Behaviour unused;
            Converter tail(b.source.mid(from), b.hidden, -1, unused, *page);
            QString html = tail.Run();
            if (tail.Balanced()) {
                b.Doc()->setHtml(html);
                // Only a tail that fills the view twice over is shown alone.
                if (PageHeight(b) >= 2 * height) {
                    b.page = page;
                    b.balanced = true;
                    b.whole = std::make_unique<WholePage>(b.source, b.hidden, from, b.Doc()->characterCount());
                    Settle(b);
                    return;
                }
            }
        }
    }
    auto page = std::make_shared<Page>();
    Converter converter(b.source, b.hidden, b.hovered, b.behaviour, *page);
    QString html = converter.Run();
    b.balanced = converter.Balanced();
    b.page = page;
    b.Doc()->setHtml(html);
    Settle(b);
}

// Puts the whole page in place of its tail; the view keeps showing the same text at the
// same place, and a selection keeps its characters.
void SwapInWhole(Browser& b, bool converted)
{
    const int fromBottom = PageHeight(b) - b.scrollY;
    const int tailChars = b.Doc()->characterCount();
    if (converted) {
        WholePage& w = *b.whole;
        b.engine.swap(w.engine);
        b.page = w.page;
        b.behaviour = w.behaviour;
        b.balanced = w.converter.Balanced();
        b.whole.reset();
    } else {
        Show(b, false);
    }
    const int added = b.Doc()->characterCount() - tailChars;
    b.anchor += added;
    b.caret += added;
    b.scrollY = PageHeight(b) - fromBottom;
    Settle(b);
}

// One slice of the whole page's building, until `budget` is spent (none: to the end).
// False when the page is done (or given up).
bool BuildWhole(Browser& b, std::optional<std::chrono::steady_clock::duration> budget)
{
    if (!b.whole)
        return false;
    WholePage& w = *b.whole;
    const auto until = std::chrono::steady_clock::now() + budget.value_or(std::chrono::hours(1));
    auto more = [&] { return std::chrono::steady_clock::now() < until; };
    if (!w.begun) {
        w.converter.Begin();
        w.begun = true;
    }
    while (!w.converted && more()) {
        if (!w.converter.Step(budget ? kConvertStep : int(w.source.size())))
            continue;
        w.converter.Finish();
        w.converted = true;
        const std::vector<int>& cuts = w.converter.SourceCuts();
        if (!std::binary_search(cuts.begin(), cuts.end(), w.tailFrom)) {
            // The tail does not read on its own as it does after the rest (it lies inside an
            // element left open above it): the whole page replaces it at once.
            SwapInWhole(b, false);
            return false;
        }
        w.engine.reset(NewEngine());
        RECT c = Client(b.hwnd);
        w.engine->document()->setTextWidth(std::max<int>(1, int(c.right - c.left)));
    }
    const QString& body = w.converter.Body();
    const std::vector<int>& cuts = w.converter.Cuts();
    QTextDocument* doc = w.engine ? w.engine->document() : nullptr;
    while (w.converted && w.read < body.size() && more()) {
        // Up to a cut, where the rest reads as it does after what came before.
        auto cut = std::upper_bound(cuts.begin(), cuts.end(), w.read + (budget ? kReadStep : int(body.size())));
        const int to = cut == cuts.end() ? int(body.size()) : *cut;
        const QStringView part = QStringView(body).mid(w.read, to - w.read);
        if (w.read == 0) {
            QString html = QStringLiteral("<html><body>");
            html += part;
            html += QStringLiteral("</body></html>");
            doc->setHtml(html);
        } else {
            QTextCursor end(doc);
            end.movePosition(QTextCursor::End);
            if (end.block().length() > 1)
                end.insertBlock();
            end.insertHtml(part.toString());
        }
        w.read = to;
    }
    if (w.converted && w.read >= body.size()) {
        if (body.isEmpty())
            doc->setHtml(QStringLiteral("<html><body></body></html>"));
        if (!budget || more()) {
            doc->documentLayout()->documentSize();  // lays out what is left
            SwapInWhole(b, true);
            return false;
        }
    }
    return true;
}

// Builds the rest of the whole page now: something needs the part above the tail.
void Complete(Browser& b)
{
    BuildWhole(b, std::nullopt);
}

// A write that adds to a page whose source left nothing open: only the new part is read and
// laid after the page, its elements numbered on from the page's, so a long conversation does
// not cost its whole length on every message. False (nothing done) when the part has a script,
// which may change how the whole page shows.
bool Append(Browser& b, const QString& part, const QString& before)
{
    // Qt's reader runs loose text on in the block before it; only a block laid after a
    // closed block starts where the whole page's reading would start it.
    static const QRegularExpression startsBlock(QStringLiteral(R"(^\s*<(div|table|p)\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression endsBlock(QStringLiteral(R"(</(div|table|p)\s*>\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (!b.balanced || part.contains(QStringLiteral("<script"), Qt::CaseInsensitive) ||
        !startsBlock.match(part).hasMatch() || !endsBlock.match(before).hasMatch())
        return false;
    Converter converter(part, b.hidden, b.hovered, b.behaviour, *b.page);
    converter.Run();
    b.balanced = converter.Balanced();
    QTextCursor end(b.Doc());
    end.movePosition(QTextCursor::End);
    // A part starts a block of its own, as it does when the whole page is read.
    if (end.block().length() > 1)
        end.insertBlock();
    end.insertHtml(converter.Body());
    Settle(b);
    return true;
}

// The element a character belongs to (the innermost), or -1.
int ElementOfChar(Browser& b, int pos)
{
    if (pos < 0 || pos >= b.Doc()->characterCount() - 1)
        return -1;
    QTextCursor c(b.Doc());
    c.setPosition(pos + 1);
    QString tip = c.charFormat().toolTip();
    if (!tip.startsWith(kMark))
        return -1;
    bool ok = false;
    int i = tip.mid(kMark.size()).toInt(&ok);
    return ok && i >= 0 && size_t(i) < b.page->elements.size() ? i : -1;
}

QPointF ToPage(const Browser& b, POINT p)
{
    return QPointF(p.x, p.y + b.scrollY);
}

// The character position nearest a point (for selections).
int PositionAt(Browser& b, POINT p)
{
    PageHeight(b);
    int pos = b.Doc()->documentLayout()->hitTest(ToPage(b, p), Qt::FuzzyHit);
    return std::clamp(pos, 0, std::max(0, b.Doc()->characterCount() - 1));
}

// The character under a point, or -1 over empty space.
int CharAt(Browser& b, POINT p)
{
    PageHeight(b);
    QPointF d = ToPage(b, p);
    auto* layout = b.Doc()->documentLayout();
    int pos = layout->hitTest(d, Qt::FuzzyHit);
    if (pos < 0)
        return -1;
    QTextBlock block = b.Doc()->findBlock(pos);
    if (!block.isValid() || !layout->blockBoundingRect(block).contains(d))
        return -1;
    int end = block.position() + block.length() - 1;
    if (pos >= end)
        pos = end - 1;
    return pos >= block.position() ? pos : -1;
}

int ElementAt(Browser& b, POINT p)
{
    return ElementOfChar(b, CharAt(b, p));
}

QString NearestId(const Page& page, int e)
{
    while (e >= 0) {
        const Element& el = page.elements[size_t(e)];
        if (!el.id.isEmpty())
            return el.id;
        e = el.parent;
    }
    return {};
}

// --- COM objects --------------------------------------------------------------------------------------

template <class... Itf>
class Object : public Itf... {
public:
    ULONG AddRef() override { return ULONG(++m_refs); }
    ULONG Release() override
    {
        LONG left = --m_refs;
        if (left == 0)
            delete this;
        return ULONG(left);
    }

protected:
    virtual ~Object() = default;
    std::atomic<LONG> m_refs{0};
};

template <class T>
HRESULT Give(T* object, REFIID riid, void** out)
{
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, out);
    object->Release();
    return hr;
}

#define VL_NO_TYPEINFO                                                                                    \
    HRESULT GetTypeInfoCount(UINT* n) override                                                            \
    {                                                                                                     \
        if (n)                                                                                            \
            *n = 0;                                                                                       \
        return S_OK;                                                                                      \
    }                                                                                                     \
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                         \
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }        \
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override         \
    {                                                                                                     \
        return E_NOTIMPL;                                                                                 \
    }

class ElementObject final : public Object<IHTMLElement> {
public:
    ElementObject(HWND browser, std::shared_ptr<Page> page, int index)
        : m_browser(browser), m_page(std::move(page)), m_index(index)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(IDispatch) || riid == __uuidof(IHTMLElement)) {
            *out = static_cast<IHTMLElement*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    VL_NO_TYPEINFO
    HRESULT get_id(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = vl::com::AllocBstr(El().id.toStdWString());
        return S_OK;
    }
    HRESULT get_tagName(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = vl::com::AllocBstr(El().tag.toUpper().toStdWString());
        return S_OK;
    }
    HRESULT get_parentElement(IHTMLElement** p) override;
    HRESULT get_innerText(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        // An element of the tail shown lies wholly in it.
        auto b = Find(m_browser);
        if (!b || b->page != m_page)
            return S_OK;
        QString text;
        QTextDocument* doc = b->Doc();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            bool any = false;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                int e = ElementOfChar(*b, it.fragment().position());
                while (e >= 0 && e != m_index)
                    e = m_page->elements[size_t(e)].parent;
                if (e == m_index) {
                    text += it.fragment().text();
                    any = true;
                }
            }
            if (any && block.next().isValid())
                text += QLatin1Char('\n');
        }
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        *p = vl::com::AllocBstr(text.trimmed().toStdWString());
        return S_OK;
    }

private:
    const Element& El() const { return m_page->elements[size_t(m_index)]; }
    HWND m_browser;
    std::shared_ptr<Page> m_page;
    int m_index;
};

class BodyObject final : public Object<IHTMLElement, IHTMLElement2> {
public:
    explicit BodyObject(HWND browser) : m_browser(browser) {}
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(IDispatch) || riid == __uuidof(IHTMLElement))
            *out = static_cast<IHTMLElement*>(this);
        else if (riid == __uuidof(IHTMLElement2))
            *out = static_cast<IHTMLElement2*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    VL_NO_TYPEINFO
    HRESULT get_id(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        return S_OK;
    }
    HRESULT get_tagName(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = vl::com::AllocBstr(L"BODY");
        return S_OK;
    }
    HRESULT get_parentElement(IHTMLElement** p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        return S_OK;
    }
    HRESULT get_innerText(BSTR* p) override
    {
        if (!p)
            return E_POINTER;
        *p = vl::com::AllocBstr(ShownText(m_browser));
        return S_OK;
    }
    HRESULT put_scrollTop(LONG v) override
    {
        auto b = Find(m_browser);
        if (!b)
            return E_FAIL;
        // The bottom is the same place with or without the part above it.
        if (v < MaxScroll(*b))
            Complete(*b);
        b->scrollY = std::clamp<int>(v, 0, MaxScroll(*b));
        UpdateBar(*b);
        InvalidateRect(m_browser, nullptr, FALSE);
        return S_OK;
    }
    HRESULT get_scrollTop(LONG* p) override
    {
        auto b = Find(m_browser);
        if (!p)
            return E_POINTER;
        if (b)
            Complete(*b);
        *p = b ? b->scrollY : 0;
        return b ? S_OK : E_FAIL;
    }
    HRESULT get_scrollHeight(LONG* p) override
    {
        auto b = Find(m_browser);
        if (!p)
            return E_POINTER;
        if (b)
            Complete(*b);
        *p = b ? PageHeight(*b) : 0;
        return b ? S_OK : E_FAIL;
    }

private:
    HWND m_browser;
};

HRESULT ElementObject::get_parentElement(IHTMLElement** p)
{
    if (!p)
        return E_POINTER;
    *p = nullptr;
    int parent = El().parent;
    if (parent < 0)
        return Give(new BodyObject(m_browser), __uuidof(IHTMLElement), reinterpret_cast<void**>(p));
    return Give(new ElementObject(m_browser, m_page, parent), __uuidof(IHTMLElement), reinterpret_cast<void**>(p));
}

// Straight from the string: a conversation's write runs to megabytes, nearly all of them
// characters that take one UTF-16 unit, copied as they are.
QString FromBstr(BSTR text)
{
    const qsizetype n = text ? qsizetype(SysStringLen(text)) : 0;
    QString s(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (std::make_unsigned_t<wchar_t>(text[i]) > 0xFFFF)
            return QString::fromWCharArray(text, n);
        out[i] = char16_t(text[i]);
    }
    return s;
}

class DocumentObject final : public Object<IHTMLDocument2> {
public:
    explicit DocumentObject(HWND browser) : m_browser(browser) {}
    ~DocumentObject() override
    {
        if (auto b = Find(m_browser); b && b->document == this)
            b->document = nullptr;
    }
    void Detach() { m_browser = nullptr; }
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(IDispatch) || riid == __uuidof(IHTMLDocument2)) {
            *out = static_cast<IHTMLDocument2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    VL_NO_TYPEINFO
    HRESULT write(BSTR text) override
    {
        auto b = m_browser ? Find(m_browser) : nullptr;
        if (!b)
            return E_FAIL;
        QString s = FromBstr(text);
        if (b->open) {
            // What is added goes after the whole page.
            Complete(*b);
            const QString before = b->source.right(64);
            b->source += s;
            if (Append(*b, s, before))
                return S_OK;
        } else {
            b->source = s;
            b->open = true;
            b->behaviour = Behaviour();
            b->hidden.clear();
            b->hovered = -1;
            b->scrollY = 0;
            b->anchor = b->caret = 0;
        }
        Show(*b);
        return S_OK;
    }
    HRESULT close() override
    {
        auto b = m_browser ? Find(m_browser) : nullptr;
        if (!b)
            return E_FAIL;
        b->open = false;
        return S_OK;
    }
    HRESULT get_body(IHTMLElement** p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        if (!m_browser || !Find(m_browser))
            return E_FAIL;
        return Give(new BodyObject(m_browser), __uuidof(IHTMLElement), reinterpret_cast<void**>(p));
    }
    HRESULT getElementById(BSTR id, IHTMLElement** p) override
    {
        if (!p)
            return E_POINTER;
        *p = nullptr;
        auto b = m_browser ? Find(m_browser) : nullptr;
        if (!b)
            return E_FAIL;
        Complete(*b);
        QString want = QString::fromStdWString(vl::com::BstrToWString(id));
        for (size_t i = 0; i < b->page->elements.size(); ++i)
            if (b->page->elements[i].id == want)
                return Give(new ElementObject(m_browser, b->page, int(i)), __uuidof(IHTMLElement),
                            reinterpret_cast<void**>(p));
        return S_OK;
    }

private:
    HWND m_browser;
};

class MenuTarget final : public Object<IOleWindow> {
public:
    explicit MenuTarget(HWND h) : m_hwnd(h) {}
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(IOleWindow)) {
            *out = static_cast<IOleWindow*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetWindow(HWND* out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_hwnd;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    HWND m_hwnd;
};

// --- input --------------------------------------------------------------------------------------------

void Rehover(const std::shared_ptr<Browser>& b, int element)
{
    int hover = element;
    while (hover >= 0 && !b->page->elements[size_t(hover)].hover)
        hover = b->page->elements[size_t(hover)].parent;
    if (hover == b->hovered)
        return;
    if (b->whole) {
        // The number is the tail's; the next move lights the row up on the whole page.
        Complete(*b);
        return;
    }
    // Element numbers stay the same across a rendering of the same source with the same
    // hidden groups, so the number found is the one to light up.
    b->hovered = hover;
    Show(*b);
}

// A link's address as the browser control gives it: relative targets after "about:blank".
std::wstring LinkAddress(const QString& href)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    QString h = href.trimmed();
    if (scheme.match(h).hasMatch())
        return h.toStdWString();
    return (QStringLiteral("about:blank") + h).toStdWString();
}

void Click(const std::shared_ptr<Browser>& b, POINT p)
{
    int pos = CharAt(*b, p);
    if (pos < 0)
        return;
    QTextCursor c(b->Doc());
    c.setPosition(pos + 1);
    QString href = c.charFormat().anchorHref();
    if (!href.isEmpty()) {
        if (!href.trimmed().startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) && b->host)
            b->host->BeforeNavigate(LinkAddress(href));
        return;
    }
    for (int e = ElementOfChar(*b, pos); e >= 0; e = b->page->elements[size_t(e)].parent) {
        const QString& group = b->page->elements[size_t(e)].toggles;
        if (group.isEmpty())
            continue;
        if (!b->hidden.erase(group))
            b->hidden.insert(group);
        b->hovered = -1;
        Show(*b);
        return;
    }
}

void ContextMenu(const std::shared_ptr<Browser>& b, POINT p)
{
    if (!b->host)
        return;
    int pos = CharAt(*b, p);
    int element = ElementOfChar(*b, pos);
    DWORD kind = CONTEXT_MENU_DEFAULT;
    int a = std::min(b->anchor, b->caret), e = std::max(b->anchor, b->caret);
    if (pos >= 0) {
        QTextCursor c(b->Doc());
        c.setPosition(pos + 1);
        if (a != e && pos >= a && pos < e)
            kind = CONTEXT_MENU_TEXTSELECT;
        else if (!c.charFormat().anchorHref().isEmpty())
            kind = CONTEXT_MENU_ANCHOR;
        else if (c.charFormat().isImageFormat())
            kind = CONTEXT_MENU_IMAGE;
    }
    IHTMLElement* el = nullptr;
    if (element >= 0)
        Give(new ElementObject(b->hwnd, b->page, element), __uuidof(IHTMLElement), reinterpret_cast<void**>(&el));
    POINT screen = p;
    ClientToScreen(b->hwnd, &screen);
    b->host->ContextMenu(kind, screen, el);
    if (el)
        el->Release();
}

void ScrollBy(const std::shared_ptr<Browser>& b, int dy)
{
    // Within the tail shown the view moves as it would on the whole page; above it, the
    // whole page is needed.
    if (b->scrollY + dy <= 0)
        Complete(*b);
    b->scrollY = std::clamp(b->scrollY + dy, 0, MaxScroll(*b));
    UpdateBar(*b);
    InvalidateRect(b->hwnd, nullptr, FALSE);
}

void Paint(const std::shared_ptr<Browser>& b)
{
    HWND h = b->hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    if (!hdc)
        return;
    RECT c = Client(h);
    ctl::Fill(hdc, c, RGB(255, 255, 255));
    auto dc = gdi::FindDc(hdc);
    gdi::Surface s;
    if (dc && gdi::Resolve(*dc, s)) {
        QPoint origin = gdi::ToDevice(*dc, s, 0, 0);
        PageHeight(*b);
        {
            gdi::Painter p(*dc, s);
            p->setClipRect(QRect(origin, QSize(c.right, c.bottom)), Qt::IntersectClip);
            p->translate(origin.x(), origin.y() - b->scrollY);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, b->scrollY, c.right, c.bottom);
            ctx.palette.setColor(QPalette::Text, Qt::black);
            ctx.palette.setColor(QPalette::Link, QColor(0, 0, 255));
            if (b->anchor != b->caret) {
                QAbstractTextDocumentLayout::Selection sel;
                sel.cursor = QTextCursor(b->Doc());
                sel.cursor.setPosition(b->anchor);
                sel.cursor.setPosition(b->caret, QTextCursor::KeepAnchor);
                sel.format.setBackground(gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
                sel.format.setForeground(gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)));
                ctx.selections.push_back(sel);
            }
            b->Doc()->documentLayout()->draw(&*p, ctx);
        }
        gdi::Touched(s, QRect(origin, QSize(c.right, c.bottom)));
    }
    EndPaint(h, &ps);
    // The view has shown the page's end: the rest is built once the painting is out.
    if (b->whole && !b->completionPosted)
        b->completionPosted = SetTimer(h, kCompleteTimer, kCompleteDelayMs, nullptr) != 0;
}

LRESULT CALLBACK BrowserProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        auto b = Browsers().Create(h);
        b->engine.reset(NewEngine());
        if (auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam))
            b->host = static_cast<HtmlBrowserHost*>(cs->lpCreateParams);
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    auto b = Find(h);
    if (!b)
        return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    case WM_NCDESTROY:
        if (b->document)
            b->document->Detach();
        Browsers().Drop(h);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE:
        Show(*b);
        return 0;
    case WM_SIZE:
        Show(*b);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(b);
        return 0;
    case WM_TIMER:
        if (wParam != kCompleteTimer)
            break;
        KillTimer(h, kCompleteTimer);
        b->completionPosted = false;
        if (BuildWhole(*b, kSliceTime))
            b->completionPosted = SetTimer(h, kCompleteTimer, kSliceGapMs, nullptr) != 0;
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (!b->tracking) {
            TRACKMOUSEEVENT tme{};
            tme.cbSize = sizeof tme;
            tme.dwFlags = TME_LEAVE;
            tme.hwndTrack = h;
            b->tracking = TrackMouseEvent(&tme) != FALSE;
        }
        if (b->selecting) {
            b->caret = PositionAt(*b, p);
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        }
        Rehover(b, ElementAt(*b, p));
        return 0;
    }
    case WM_MOUSELEAVE:
        b->tracking = false;
        Rehover(b, -1);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(h, &p);
            int pos = CharAt(*b, p);
            bool link = false;
            if (pos >= 0) {
                QTextCursor c(b->Doc());
                c.setPosition(pos + 1);
                link = !c.charFormat().anchorHref().isEmpty();
            }
            SetCursor(LoadCursorW(nullptr, link ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
        SetFocus(h);
        if (!b->alive)
            return 0;
        // A selection may be drawn up into the part above.
        Complete(*b);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        b->pressAt = p;
        b->anchor = b->caret = PositionAt(*b, p);
        b->selecting = true;
        SetCapture(h);
        InvalidateRect(h, nullptr, FALSE);
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        bool wasSelecting = b->selecting;
        b->selecting = false;
        if (GetCapture() == h)
            ReleaseCapture();
        if (wasSelecting && b->anchor == b->caret && std::abs(p.x - b->pressAt.x) < 4 &&
            std::abs(p.y - b->pressAt.y) < 4)
            Click(b, p);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != h)
            b->selecting = false;
        return 0;
    case WM_RBUTTONUP:
        ContextMenu(b, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_CONTEXTMENU:
        return 0;  // the right button's own menu went out on WM_RBUTTONUP
    case WM_KEYDOWN: {
        if (b->host) {
            MSG m{};
            m.hwnd = h;
            m.message = msg;
            m.wParam = wParam;
            m.lParam = lParam;
            if (b->host->Accelerator(&m) || !b->alive)
                return 0;
        }
        RECT c = Client(h);
        switch (wParam) {
        case VK_UP:
            ScrollBy(b, -20);
            break;
        case VK_DOWN:
            ScrollBy(b, 20);
            break;
        case VK_PRIOR:
            ScrollBy(b, -int(c.bottom));
            break;
        case VK_NEXT:
            ScrollBy(b, int(c.bottom));
            break;
        case VK_HOME:
            ScrollBy(b, -b->scrollY);
            break;
        case VK_END:
            ScrollBy(b, MaxScroll(*b));
            break;
        default:
            break;  // F5 and F12 neither reload nor open anything
        }
        return 0;
    }
    case WM_CHAR:
        if (wParam == 1)
            SelectAll(h);
        else if (wParam == 3)
            Copy(h);
        return 0;
    case WM_COPY:
        Copy(h);
        return 0;
    case WM_MOUSEWHEEL:
        ScrollBy(b, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 60);
        return 0;
    case WM_VSCROLL: {
        RECT c = Client(h);
        int to = ctl::ScrollCodeTarget(h, SB_VERT, LOWORD(wParam), b->scrollY, 20, int(c.bottom), MaxScroll(*b));
        if (b->whole && to <= 0) {
            // The top of the tail is not the top of the page.
            Complete(*b);
            to = ctl::ScrollCodeTarget(h, SB_VERT, LOWORD(wParam), b->scrollY, 20, int(c.bottom), MaxScroll(*b));
        }
        if (to != b->scrollY)
            ScrollBy(b, to - b->scrollY);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

ctl::ClassRegistration g_browser(VL_HTMLBROWSER_CLASSW, BrowserProc, CS_DBLCLKS);

} // namespace

HWND CreateBrowser(HWND parent, const RECT& rect, UINT id, HtmlBrowserHost* host)
{
    return CreateWindowExW(0, VL_HTMLBROWSER_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, rect.left,
                           rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, host);
}

IHTMLDocument2* Document(HWND browser)
{
    auto b = Find(browser);
    if (!b)
        return nullptr;
    if (!b->document) {
        b->document = new DocumentObject(browser);
        b->document->AddRef();
        return b->document;
    }
    b->document->AddRef();
    return b->document;
}

void Load(HWND browser, const std::wstring& html)
{
    auto b = Find(browser);
    if (!b)
        return;
    b->source = QString::fromStdWString(html);
    b->open = false;
    b->behaviour = Behaviour();
    b->hidden.clear();
    b->hovered = -1;
    b->scrollY = 0;
    b->anchor = b->caret = 0;
    Show(*b);
}

std::wstring ShownText(HWND browser)
{
    auto b = Find(browser);
    if (!b)
        return {};
    Complete(*b);
    QString t = b->Doc()->toPlainText();
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    t.replace(QChar::Nbsp, QLatin1Char(' '));
    return t.toStdWString();
}

std::wstring ElementIdAt(HWND browser, POINT client)
{
    auto b = Find(browser);
    if (!b)
        return {};
    return NearestId(*b->page, ElementAt(*b, client)).toStdWString();
}

void SelectAll(HWND browser)
{
    auto b = Find(browser);
    if (!b)
        return;
    Complete(*b);
    b->anchor = 0;
    b->caret = b->Doc()->characterCount() - 1;
    InvalidateRect(browser, nullptr, FALSE);
}

std::wstring SelectedText(HWND browser)
{
    auto b = Find(browser);
    if (!b)
        return {};
    QTextCursor c(b->Doc());
    c.setPosition(b->anchor);
    c.setPosition(b->caret, QTextCursor::KeepAnchor);
    QString t = c.selectedText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    t.replace(QChar::LineSeparator, QLatin1Char('\n'));
    t.replace(QChar::Nbsp, QLatin1Char(' '));
    t.remove(QChar(0xFFFC));
    return t.toStdWString();
}

void Copy(HWND browser)
{
    std::wstring t = SelectedText(browser);
    if (t.empty())
        return;
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(QString::fromStdWString(t));
}

int ScrollTop(HWND browser)
{
    auto b = Find(browser);
    if (b)
        Complete(*b);
    return b ? b->scrollY : 0;
}

int ScrollMax(HWND browser)
{
    auto b = Find(browser);
    if (b)
        Complete(*b);
    return b ? MaxScroll(*b) : 0;
}

bool ElementPoint(HWND browser, const std::wstring& id, POINT& client)
{
    auto b = Find(browser);
    if (!b)
        return false;
    Complete(*b);
    QString want = QString::fromStdWString(id);
    QTextDocument* doc = b->Doc();
    PageHeight(*b);
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (int pos = block.position(); pos < block.position() + block.length() - 1; ++pos) {
            int e = ElementOfChar(*b, pos);
            while (e >= 0 && b->page->elements[size_t(e)].id != want)
                e = b->page->elements[size_t(e)].parent;
            if (e < 0)
                continue;
            QTextLayout* tl = block.layout();
            QRectF br = doc->documentLayout()->blockBoundingRect(block);
            QTextLine line = tl ? tl->lineForTextPosition(pos - block.position()) : QTextLine();
            if (!line.isValid())
                return false;
            qreal x = line.cursorToX(pos - block.position());
            qreal x2 = line.cursorToX(pos - block.position() + 1);
            client = POINT{LONG(br.left() + (x + x2) / 2), LONG(br.top() + line.y() + line.height() / 2) - b->scrollY};
            return true;
        }
    return false;
}

} // namespace vl::mfc::html

// --- CDHtmlDialog -------------------------------------------------------------------------------------

namespace {

constexpr UINT kBrowserId = 0xE900;  // the first pane's id, as MFC gives it

void FillWith(HWND browser, HWND owner)
{
    RECT c{};
    GetClientRect(owner, &c);
    MoveWindow(browser, 0, 0, c.right, c.bottom, TRUE);
}

bool LoadResourcePage(HWND browser, LPCWSTR name)
{
    if (!browser || !name)
        return false;
    HRSRC res = FindResourceW(AfxGetResourceHandle(), name, RT_HTML);
    HMODULE module = AfxGetResourceHandle();
    if (!res) {
        res = FindResourceW(nullptr, name, RT_HTML);
        module = nullptr;
    }
    if (!res)
        return false;
    auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, res)));
    if (!bytes)
        return false;
    QString text = QString::fromUtf8(bytes, qsizetype(SizeofResource(module, res)));
    vl::mfc::html::Load(browser, text.toStdWString());
    return true;
}

} // namespace

IMPLEMENT_DYNAMIC(CDHtmlDialog, CDialog)

BEGIN_MESSAGE_MAP(CDHtmlDialog, CDialog)
ON_WM_SIZE()
END_MESSAGE_MAP()

CDHtmlDialog::CDHtmlDialog() = default;

CDHtmlDialog::CDHtmlDialog(UINT nIDTemplate, UINT nHtmlResID, CWnd* pParentWnd)
    : CDialog(nIDTemplate, pParentWnd), m_nHtmlResID(nHtmlResID)
{
}

CDHtmlDialog::CDHtmlDialog(LPCWSTR lpszTemplateName, LPCWSTR szHtmlResID, CWnd* pParentWnd)
    : CDialog(lpszTemplateName, pParentWnd), m_szHtmlResID(szHtmlResID)
{
}

CDHtmlDialog::~CDHtmlDialog() = default;

BOOL CDHtmlDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    m_hwndBrowser = vl::mfc::html::CreateBrowser(m_hWnd, c, kBrowserId, this);
    if (m_szHtmlResID)
        LoadFromResource(m_szHtmlResID);
    else if (m_nHtmlResID)
        LoadFromResource(m_nHtmlResID);
    return TRUE;
}

BOOL CDHtmlDialog::LoadFromResource(UINT nRes)
{
    return LoadFromResource(MAKEINTRESOURCEW(nRes));
}

BOOL CDHtmlDialog::LoadFromResource(LPCWSTR lpszResource)
{
    if (!LoadResourcePage(m_hwndBrowser, lpszResource))
        return FALSE;
    IHTMLDocument2* doc = nullptr;
    GetDHtmlDocument(&doc);
    OnDocumentComplete(doc, L"about:blank");
    if (doc)
        doc->Release();
    return TRUE;
}

HRESULT CDHtmlDialog::GetDHtmlDocument(IHTMLDocument2** pphtmlDoc)
{
    if (!pphtmlDoc)
        return E_POINTER;
    *pphtmlDoc = vl::mfc::html::Document(m_hwndBrowser);
    return *pphtmlDoc ? S_OK : E_NOINTERFACE;
}

HRESULT CDHtmlDialog::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*)
{
    return S_FALSE;
}

HRESULT CDHtmlDialog::TranslateAccelerator(LPMSG, const GUID*, DWORD)
{
    return S_FALSE;
}

void CDHtmlDialog::OnBeforeNavigate2(LPDISPATCH pDisp, LPCWSTR szUrl, BOOL*)
{
    OnBeforeNavigate(pDisp, szUrl);
}

void CDHtmlDialog::OnBeforeNavigate(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnDocumentComplete(LPDISPATCH, LPCWSTR) {}

void CDHtmlDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    if (m_hwndBrowser && ::IsWindow(m_hwndBrowser))
        FillWith(m_hwndBrowser, m_hWnd);
}

bool CDHtmlDialog::BeforeNavigate(const std::wstring& url)
{
    IHTMLDocument2* doc = nullptr;
    GetDHtmlDocument(&doc);
    BOOL cancel = FALSE;
    OnBeforeNavigate2(doc, url.c_str(), &cancel);
    if (doc)
        doc->Release();
    return cancel != FALSE;
}

bool CDHtmlDialog::ContextMenu(DWORD kind, POINT screen, IDispatch* element)
{
    auto* target = new vl::mfc::html::MenuTarget(m_hwndBrowser);
    target->AddRef();
    HRESULT hr = ShowContextMenu(kind, &screen, static_cast<IOleWindow*>(target), element);
    target->Release();
    return hr == S_OK;
}

bool CDHtmlDialog::Accelerator(MSG* msg)
{
    return TranslateAccelerator(msg, nullptr, 0) == S_OK;
}

// --- CHtmlView ----------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CHtmlView, CWnd)

BEGIN_MESSAGE_MAP(CHtmlView, CWnd)
ON_WM_SIZE()
END_MESSAGE_MAP()

CHtmlView::~CHtmlView() = default;

BOOL CHtmlView::Create(LPCWSTR, LPCWSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID,
                       void* pContext)
{
    static LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursorW(nullptr, IDC_ARROW),
                                             static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (!CWnd::Create(cls, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext))
        return FALSE;
    RECT c{};
    ::GetClientRect(m_hWnd, &c);
    m_hwndBrowser = vl::mfc::html::CreateBrowser(m_hWnd, c, kBrowserId, this);
    return m_hwndBrowser != nullptr;
}

BOOL CHtmlView::Navigate2(LPCWSTR lpszURL, DWORD, LPCWSTR)
{
    if (!lpszURL || !m_hwndBrowser)
        return FALSE;
    QString url = QString::fromStdWString(lpszURL).trimmed();
    if (url.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0) {
        vl::mfc::html::Load(m_hwndBrowser, L"");
    } else {
        QString path = url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ? QUrl(url).toLocalFile() : url;
        QFile f(path);
        if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
            return FALSE;
        vl::mfc::html::Load(m_hwndBrowser, QString::fromUtf8(f.readAll()).toStdWString());
    }
    m_location = CString(lpszURL);
    OnNavigateComplete2(lpszURL);
    OnDocumentComplete(lpszURL);
    return TRUE;
}

BOOL CHtmlView::LoadFromResource(UINT nRes)
{
    return LoadFromResource(MAKEINTRESOURCEW(nRes));
}

BOOL CHtmlView::LoadFromResource(LPCWSTR lpszResource)
{
    if (!LoadResourcePage(m_hwndBrowser, lpszResource))
        return FALSE;
    m_location = CString(L"about:blank");
    OnDocumentComplete(L"about:blank");
    return TRUE;
}

LPDISPATCH CHtmlView::GetHtmlDocument() const
{
    return vl::mfc::html::Document(m_hwndBrowser);
}

void CHtmlView::OnBeforeNavigate2(LPCWSTR, DWORD, LPCWSTR, std::vector<BYTE>&, LPCWSTR, BOOL*) {}

void CHtmlView::OnNavigateComplete2(LPCWSTR) {}

void CHtmlView::OnDocumentComplete(LPCWSTR) {}

void CHtmlView::OnSize(UINT nType, int cx, int cy)
{
    CWnd::OnSize(nType, cx, cy);
    if (m_hwndBrowser && ::IsWindow(m_hwndBrowser))
        FillWith(m_hwndBrowser, m_hWnd);
}

bool CHtmlView::BeforeNavigate(const std::wstring& url)
{
    BOOL cancel = FALSE;
    std::vector<BYTE> posted;
    OnBeforeNavigate2(url.c_str(), 0, nullptr, posted, nullptr, &cancel);
    return cancel != FALSE;
}
