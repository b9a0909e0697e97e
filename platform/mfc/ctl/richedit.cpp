// The "RichEdit20W" class over a QTextDocument. The document's positions are already those
// of Win32 rich edits (one per paragraph break, one per embedded picture, UTF-16 units), so
// selections, formats and objects address the document directly; only the window text spells
// breaks as "\r\n". Keys and clicks reach the window procedure chain first, as for the Edit
// class; this procedure applies them to the document through a text cursor.
//
// An embedded picture is one image character whose format carries the object's number in the
// control's object table; the table holds the picture and the caller's user value, so both
// stay with the character whatever is typed, deleted or undone around it.

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include "com/dispatch.h"
#include "mfc/ctl/ctl_internal.h"
#include "mfc/gdi_object.h"
#include "mfc/image/image_object.h"
#include "mfc/ctl/message_groups.h"
#include "mfc/richedit.h"
#include "win/codepage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vl::mfc::ctl {
namespace {

// RichEditProc finds the window's Rich record, lets the parent filter the message, and offers it
// to the message groups in turn. Typing, pasting, deleting, streaming and picture insertion meet
// in Replace, which applies the limit and protection, edits the document, marks URLs, lays out,
// scrolls and then notifies. A notification can destroy the window, so handlers hold the record by
// shared_ptr and test alive before going on. Positions are document positions, and geometry is in
// document pixels until the inset and scroll offsets are applied. CRichEditCtrl at the end only
// turns method calls into messages.
constexpr int kInset = 1;                   // pixels between the client edge and the text
constexpr LONG kDefaultLimit = 32767;       // characters, until EM_EXLIMITTEXT
constexpr int kTwipsPerPixel = 15;          // 1440 twips an inch at 96 pixels an inch
// The control's own attributes are stored as user properties of the Qt formats. They then follow
// the characters through edits, merges and undo without a table of positions to keep in step.
constexpr int kObjectId = QTextFormat::UserProperty + 1;
constexpr int kCharSet = QTextFormat::UserProperty + 2;
constexpr int kProtected = QTextFormat::UserProperty + 3;
constexpr int kLink = QTextFormat::UserProperty + 4;      // CFE_LINK set by the caller
constexpr int kAutoLink = QTextFormat::UserProperty + 5;  // a detected URL
// Pixel sizes are rounded, so the given value is kept beside them. A height of 200 twips draws at
// 13 pixels, which alone would read back as 195.
constexpr int kTwips = QTextFormat::UserProperty + 6;     // the size as given, in twips
constexpr int kOffset = QTextFormat::UserProperty + 7;
// Qt margins hold the clamped pixel values, from which the caller's numbers cannot be recovered.
// ReadPara answers from these properties instead.
constexpr int kParaStart = QTextFormat::UserProperty + 10;  // the paragraph format as given, in twips
constexpr int kParaOffset = QTextFormat::UserProperty + 11;
constexpr int kParaRight = QTextFormat::UserProperty + 12;
constexpr int kParaBefore = QTextFormat::UserProperty + 13;
constexpr int kParaAfter = QTextFormat::UserProperty + 14;
constexpr int kParaSpacing = QTextFormat::UserProperty + 15;
constexpr int kParaRule = QTextFormat::UserProperty + 16;
const QChar kObjectChar(0xFFFC);

struct Embedded {
    IUnknown* object = nullptr;  // one reference, released with the control
    CLSID clsid{};
    DWORD flags = 0;
    DWORD user = 0;
    DWORD aspect = DVASPECT_CONTENT;
    RE_SIZEL size;  // HIMETRIC
};

class RichOle;

struct Rich : StateBase {
    std::unique_ptr<QTextDocument> doc;
    // The anchor is the end of the selection that stays put and the caret the end that moves, so
    // either may be the larger. Code that needs an ordered range goes through SelMin and SelMax.
    int anchor = 0;
    int caret = 0;
    LONG limit = kDefaultLimit;
    DWORD eventMask = 0;
    DWORD options = 0;
    bool autoUrl = false;
    bool focus = false;
    bool dragging = false;
    bool hideSelection = false;
    bool sysBackground = true;
    COLORREF background = 0;
    bool modified = false;
    int scrollX = 0;
    int scrollY = 0;
    // The width last given to the document, with -1 for no wrapping. Relayout compares against it
    // to skip needless layouts.
    int wrapWidth = -1;
    QTextCharFormat defaultFormat;
    // Set when a format is applied to an empty selection. It counts only while pendingAt equals
    // the insertion position, and the next edit or a caret move away drops it.
    std::optional<QTextCharFormat> pending;  // the insertion format at the caret
    int pendingAt = -1;
    std::map<qint64, Embedded> objects;
    // Numbers are handed out once per control and not reused, so a picture brought back by undo
    // still finds its own entry.
    qint64 nextObject = 1;
    CHARRANGE notifiedSel{0, 0};
    RichOle* ole = nullptr;  // not owned: the interface tells it when the control goes
    ~Rich()
    {
        // The table took one reference per picture in InsertObject. Pictures deleted from the text
        // but still reachable by undo are in the table too, so they are released here as well.
        for (auto& [id, e] : objects)
            if (e.object)
                e.object->Release();
    }
};

StateTable<Rich>& Riches()
{
    // Allocated once and not deleted, so windows destroyed during program shutdown can still look
    // up their record.
    static auto* t = new StateTable<Rich>();
    return *t;
}

DWORD Style(HWND h)
{
    return DWORD(GetWindowLongPtrW(h, GWL_STYLE));
}

bool Multi(HWND h)
{
    return (Style(h) & ES_MULTILINE) != 0;
}

bool ReadOnly(HWND h)
{
    return (Style(h) & ES_READONLY) != 0;
}

int Length(const Rich& r)
{
    // Qt counts the separator that ends the last paragraph. An empty document has a characterCount
    // of 1, which makes the length 0 here.
    return r.doc->characterCount() - 1;
}

int SelMin(const Rich& r)
{
    return std::min(r.anchor, r.caret);
}

int SelMax(const Rich& r)
{
    return std::max(r.anchor, r.caret);
}

QTextCursor Cursor(Rich& r, int a, int b)
{
    QTextCursor c(r.doc.get());
    // Both ends are clamped, so positions that went stale after an edit cannot leave the document.
    // The cursor's position ends at b, so passing a > b gives a backward selection with the same
    // text.
    c.setPosition(std::clamp(a, 0, Length(r)));
    c.setPosition(std::clamp(b, 0, Length(r)), QTextCursor::KeepAnchor);
    return c;
}

// Window text: paragraphs joined by "\r\n", pictures as U+FFFC.
QString WindowText(const Rich& r, bool crlf)
{
    QString out;
    for (QTextBlock b = r.doc->begin(); b.isValid(); b = b.next()) {
        // Breaks go between paragraphs and not after the last. Paragraphs "a" and "b" give
        // "a\r\nb", four units, while Length counts three because a break is one position there.
        if (b != r.doc->begin())
            out += crlf ? QStringLiteral("\r\n") : QStringLiteral("\r");
        out += b.text();
    }
    return out;
}

// The characters of a range with paragraph breaks as '\r', as EM_GETTEXTRANGE gives them.
QString RangeText(Rich& r, int a, int b)
{
    QString s = Cursor(r, a, b).selectedText();
    // Qt spells a paragraph break in selected text as U+2029. Each replacement is one unit for one
    // unit, so offsets in this string are still document offsets from a, which FindText relies on.
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\r'));
    s.replace(QChar::LineSeparator, QLatin1Char('\r'));
    return s;
}

// "\r\n", '\r' and '\n' all make one paragraph break.
QString NormaliseBreaks(QString s)
{
    // The pair has to go first. Replacing '\r' first would turn "\r\n" into two line feeds and so
    // into two paragraphs.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// --- formats ------------------------------------------------------------------------------------------

QFont FontOf(HFONT font)
{
    if (auto f = gdi::Find<gdi::Font>(font))
        return f->ToQFont();
    return QFont();
}

int PixelSizeOf(const QTextCharFormat& f, const QTextCharFormat& fallback)
{
    // Pixels win over points, and a format with neither asks the fallback. The address comparison
    // stops the recursion: the fallback calls itself with both arguments the same and then ends at
    // 12. As an example, 9 points give 9 * 96 / 72 = 12 pixels.
    if (f.hasProperty(QTextFormat::FontPixelSize))
        return f.intProperty(QTextFormat::FontPixelSize);
    if (f.hasProperty(QTextFormat::FontPointSize))
        return int(std::lround(f.doubleProperty(QTextFormat::FontPointSize) * 96.0 / 72.0));
    if (&f != &fallback)
        return PixelSizeOf(fallback, fallback);
    return 12;
}

void FormatFromFont(QTextCharFormat& f, const QFont& font)
{
    f.setFontFamilies(QStringList{font.family()});
    // QFont answers -1 for the pixel size when the font was set in points, in which case the point
    // size is converted at 96 pixels an inch.
    int px = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    f.setProperty(QTextFormat::FontPixelSize, px);
    f.clearProperty(kTwips);
    f.setFontWeight(font.weight());
    f.setFontItalic(font.italic());
    f.setFontUnderline(font.underline());
    f.setFontStrikeOut(font.strikeOut());
}

// The Qt format a CHARFORMAT asks for: only the masked attributes.
QTextCharFormat ToQt(const CHARFORMATW& cf, bool two)
{
    QTextCharFormat f;
    DWORD m = cf.dwMask;
    DWORD e = cf.dwEffects;
    // Attributes outside the mask are not set in f at all. The result is meant for merging, where
    // an absent property leaves the text's own value alone.
    if (m & CFM_BOLD)
        f.setFontWeight((e & CFE_BOLD) ? QFont::Bold : QFont::Normal);
    // Runs after the bold test, so an explicit weight overrides plain bold when both masks are
    // given. A weight of 0 counts as not given.
    if (two && (m & CFM_WEIGHT)) {
        auto& cf2 = static_cast<const CHARFORMAT2W&>(cf);
        if (cf2.wWeight)
            f.setFontWeight(std::clamp<int>(cf2.wWeight, 1, 1000));
    }
    if (m & CFM_ITALIC)
        f.setFontItalic((e & CFE_ITALIC) != 0);
    if (m & CFM_UNDERLINE)
        f.setFontUnderline((e & CFE_UNDERLINE) != 0);
    if (m & CFM_STRIKEOUT)
        f.setFontStrikeOut((e & CFE_STRIKEOUT) != 0);
    if (m & CFM_PROTECTED)
        f.setProperty(kProtected, (e & CFE_PROTECTED) != 0);
    if (m & CFM_LINK)
        f.setProperty(kLink, (e & CFE_LINK) != 0);
    if (m & CFM_SIZE) {
        // The lower bound is one pixel and the upper one 1638 points. A height of 180 twips gives
        // 180 / 15 = 12 pixels; the clamped twips are stored along with it so that FromQt can
        // answer the exact height.
        LONG twips = std::clamp<LONG>(cf.yHeight, kTwipsPerPixel, 1638 * 20);
        f.setProperty(QTextFormat::FontPixelSize, std::max(1, int(std::lround(double(twips) / kTwipsPerPixel))));
        f.setProperty(kTwips, int(twips));
    }
    if (m & CFM_OFFSET)
        f.setProperty(kOffset, int(cf.yOffset));
    if (m & CFM_COLOR) {
        // An empty brush is stored rather than no brush. Merging adds or replaces properties and
        // does not remove them, so leaving the property out would keep the old colour. FromQt
        // reads the empty brush back as CFE_AUTOCOLOR.
        if (e & CFE_AUTOCOLOR)
            f.setProperty(QTextFormat::ForegroundBrush, QBrush());
        else
            f.setForeground(gdi::ToQColor(cf.crTextColor));
    }
    if (m & CFM_CHARSET)
        f.setProperty(kCharSet, int(cf.bCharSet));
    if (m & CFM_FACE) {
        // The search stops at the array's end, so a face name that fills the whole field without a
        // terminator is still read within bounds. An empty name leaves the font family as it was.
        std::wstring face(cf.szFaceName, std::find(cf.szFaceName, cf.szFaceName + LF_FACESIZE_RE, L'\0'));
        if (!face.empty())
            f.setFontFamilies(QStringList{QString::fromStdWString(face)});
    }
    if (two && (m & CFM_BACKCOLOR)) {
        auto& cf2 = static_cast<const CHARFORMAT2W&>(cf);
        if (e & CFE_AUTOBACKCOLOR)
            f.setProperty(QTextFormat::BackgroundBrush, QBrush());
        else
            f.setBackground(gdi::ToQColor(cf2.crBackColor));
    }
    return f;
}

// One character format as a CHARFORMAT with every attribute filled.
void FromQt(const QTextCharFormat& f, const QTextCharFormat& base, CHARFORMATW& cf, bool two)
{
    // An attribute the text does not carry itself is taken from the control's default format, so
    // the caller sees what is drawn and not just what was set on the run.
    auto pick = [&](int prop) -> const QTextCharFormat& { return f.hasProperty(prop) ? f : base; };
    DWORD e = 0;
    int weight = pick(QTextFormat::FontWeight).hasProperty(QTextFormat::FontWeight)
                     ? pick(QTextFormat::FontWeight).fontWeight()
                     : QFont::Normal;
    // Weights below QFont::Bold, such as 600, do not set the bold effect, but the longer structure
    // still reports them in wWeight.
    if (weight >= QFont::Bold)
        e |= CFE_BOLD;
    if (pick(QTextFormat::FontItalic).fontItalic())
        e |= CFE_ITALIC;
    // The underline and blue of a detected URL are the control's own marking. They are hidden from
    // the caller here, and the colour below is reported as automatic, so reading a format and
    // applying it elsewhere does not spread the link's look.
    if (pick(QTextFormat::FontUnderline).fontUnderline() && !f.boolProperty(kAutoLink))
        e |= CFE_UNDERLINE;
    if (pick(QTextFormat::FontStrikeOut).fontStrikeOut())
        e |= CFE_STRIKEOUT;
    if (f.boolProperty(kProtected))
        e |= CFE_PROTECTED;
    if (f.boolProperty(kLink) || f.boolProperty(kAutoLink))
        e |= CFE_LINK;
    const QTextCharFormat& fg = pick(QTextFormat::ForegroundBrush);
    QBrush brush = fg.foreground();
    if (brush.style() == Qt::NoBrush || f.boolProperty(kAutoLink))
        e |= CFE_AUTOCOLOR;
    else
        cf.crTextColor = gdi::FromQRgb(brush.color().rgb());
    // Three sources in order: the run's exact twips, the default's exact twips if the run has no
    // pixel size of its own, and last the pixel size times 15. The middle test matters, since a
    // run with its own pixel size must not report the default's height.
    if (f.hasProperty(kTwips))
        cf.yHeight = f.intProperty(kTwips);
    else if (base.hasProperty(kTwips) && !f.hasProperty(QTextFormat::FontPixelSize))
        cf.yHeight = base.intProperty(kTwips);
    else
        cf.yHeight = PixelSizeOf(f, base) * kTwipsPerPixel;
    cf.yOffset = pick(kOffset).intProperty(kOffset);
    cf.bCharSet = BYTE(pick(kCharSet).intProperty(kCharSet));
    QStringList families = pick(QTextFormat::FontFamilies).fontFamilies().toStringList();
    std::wstring face = families.isEmpty() ? std::wstring() : families.front().toStdWString();
    std::fill(cf.szFaceName, cf.szFaceName + LF_FACESIZE_RE, L'\0');
    // The array was zeroed just before, and at most LF_FACESIZE_RE - 1 characters are copied, so
    // the name ends in a null even when it is cut.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE_RE - 1), cf.szFaceName);
    if (two) {
        auto& cf2 = static_cast<CHARFORMAT2W&>(cf);
        cf2.wWeight = WORD(weight);
        QBrush bg = pick(QTextFormat::BackgroundBrush).background();
        if (bg.style() == Qt::NoBrush)
            e |= CFE_AUTOBACKCOLOR;
        else
            cf2.crBackColor = gdi::FromQRgb(bg.color().rgb());
    }
    cf.dwEffects = e;
}

bool IsFormat2(const CHARFORMATW& cf)
{
    // The caller's cbSize decides whether the fields beyond CHARFORMATW exist. The casts to
    // CHARFORMAT2W elsewhere are guarded by this answer, so a caller that leaves cbSize wrong has
    // the wrong fields read or written.
    return cf.cbSize >= sizeof(CHARFORMAT2W);
}

DWORD FullMask(bool two)
{
    DWORD m = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK | CFM_SIZE |
              CFM_COLOR | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
    if (two)
        m |= CFM_WEIGHT | CFM_BACKCOLOR;
    return m;
}

// The format of a range: attributes that differ across it leave the mask.
DWORD RangeFormat(Rich& r, int a, int b, CHARFORMATW& cf)
{
    bool two = IsFormat2(cf);
    DWORD mask = FullMask(two);
    if (a == b) {
        // With nothing selected the answer is what typing would produce: the pending format if it
        // belongs to this caret, otherwise the format Qt gives at the position.
        QTextCharFormat f = (r.pending && r.pendingAt == a) ? *r.pending : Cursor(r, a, a).charFormat();
        FromQt(f, r.defaultFormat, cf, two);
        cf.dwMask = mask;
        return mask;
    }
    bool first = true;
    CHARFORMAT2W seen;
    // Walks paragraph by paragraph, and within each over the runs of equal format. The first
    // overlapping run fills seen; each later one is compared with it and can only take bits out of
    // the mask. The values returned are thus those of the first run, valid where the mask bit is
    // left.
    for (int pos = a; pos < b;) {
        QTextBlock block = r.doc->findBlock(pos);
        if (!block.isValid())
            break;
        bool any = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment frag = it.fragment();
            int fa = frag.position(), fb = fa + frag.length();
            // A paragraph is walked from its start, so runs that end before the range or begin
            // after it are passed over.
            if (fb <= pos || fa >= b)
                continue;
            any = true;
            CHARFORMAT2W one;
            FromQt(frag.charFormat(), r.defaultFormat, one, true);
            if (first) {
                seen = one;
                first = false;
                continue;
            }
            // For these six effects the CFM_ and CFE_ bits have the same values, so the XOR of two
            // effect words is directly the set of mask bits to drop. Bold against plain gives
            // CFE_BOLD, which clears CFM_BOLD.
            DWORD diff = one.dwEffects ^ seen.dwEffects;
            mask &= ~(diff & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK));
            // Both tests are needed: one run may be automatic and the other an explicit colour, or
            // both explicit and different.
            if ((diff & CFE_AUTOCOLOR) || one.crTextColor != seen.crTextColor)
                mask &= ~DWORD(CFM_COLOR);
            if (one.yHeight != seen.yHeight)
                mask &= ~DWORD(CFM_SIZE);
            if (std::wstring(one.szFaceName) != std::wstring(seen.szFaceName))
                mask &= ~DWORD(CFM_FACE);
            if (one.bCharSet != seen.bCharSet)
                mask &= ~DWORD(CFM_CHARSET);
            if (one.yOffset != seen.yOffset)
                mask &= ~DWORD(CFM_OFFSET);
            if (one.wWeight != seen.wWeight)
                mask &= ~DWORD(CFM_WEIGHT);
            if ((diff & CFE_AUTOBACKCOLOR) || one.crBackColor != seen.crBackColor)
                mask &= ~DWORD(CFM_BACKCOLOR);
        }
        pos = block.position() + block.length();
        if (!any && first)
            continue;
    }
    // The range met no run, as when it covers just the break of an empty paragraph. The format at
    // its start stands in, so seen is filled before it is copied out.
    if (first)
        FromQt(Cursor(r, a, a).charFormat(), r.defaultFormat, seen, true);
    if (two)
        static_cast<CHARFORMAT2W&>(cf) = seen;
    else
        static_cast<CHARFORMATW&>(cf) = static_cast<const CHARFORMATW&>(seen);
    // The copy above replaced the whole structure, including the size the caller had set, so it is
    // written again to match the form in use.
    cf.cbSize = two ? sizeof(CHARFORMAT2W) : sizeof(CHARFORMATW);
    cf.dwMask = mask;
    return mask;
}

void ApplyDefault(Rich& r)
{
    // Text without explicit properties is drawn in the document's default font. Building that font
    // from defaultFormat keeps such text in step with what FromQt reports; callers change
    // defaultFormat first and then come here.
    QFont font;
    QStringList families = r.defaultFormat.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPixelSize(std::max(1, PixelSizeOf(r.defaultFormat, r.defaultFormat)));
    if (r.defaultFormat.hasProperty(QTextFormat::FontWeight))
        font.setWeight(QFont::Weight(r.defaultFormat.fontWeight()));
    font.setItalic(r.defaultFormat.fontItalic());
    font.setUnderline(r.defaultFormat.fontUnderline());
    font.setStrikeOut(r.defaultFormat.fontStrikeOut());
    r.doc->setDefaultFont(font);
}

// --- paragraphs ---------------------------------------------------------------------------------------

double Px(LONG twips)
{
    return double(twips) / kTwipsPerPixel;
}

void ApplyPara(QTextBlockFormat& f, const PARAFORMAT& pf, bool two)
{
    DWORD m = pf.dwMask;
    // The values in force are read from the stored twips, because a relative indent adds to the
    // start and a mask may name only one of the two. A start of 300 with PFM_OFFSETINDENT and 150
    // becomes 450.
    LONG start = f.intProperty(kParaStart), offset = f.intProperty(kParaOffset);
    if (m & PFM_STARTINDENT)
        start = pf.dxStartIndent;
    else if (m & PFM_OFFSETINDENT)
        start += pf.dxStartIndent;
    if (m & PFM_OFFSET)
        offset = pf.dxOffset;
    if (m & (PFM_STARTINDENT | PFM_OFFSETINDENT | PFM_OFFSET)) {
        // Rich edits put the first line at the start indent and the others at start + offset.
        f.setProperty(kParaStart, int(start));
        f.setProperty(kParaOffset, int(offset));
        // Qt's left margin applies to the following lines and its text indent shifts the first
        // line from there. Start 300 and offset 150 give a margin of 30 pixels and an indent of 20
        // - 30 = -10, so the first line begins at 20. Start 300 and offset -450 give a margin of 0
        // and an indent of 20.
        f.setLeftMargin(std::max(0.0, Px(start + offset)));
        // Neither line starts left of the formatting rectangle, whatever the indents say.
        f.setTextIndent(std::max(0.0, Px(start)) - std::max(0.0, Px(start + offset)));
    }
    if (m & PFM_RIGHTINDENT) {
        f.setProperty(kParaRight, int(pf.dxRightIndent));
        f.setRightMargin(std::max(0.0, Px(pf.dxRightIndent)));
    }
    if (m & PFM_ALIGNMENT) {
        switch (pf.wAlignment) {
        case PFA_RIGHT:
            f.setAlignment(Qt::AlignRight);
            break;
        case PFA_CENTER:
            f.setAlignment(Qt::AlignHCenter);
            break;
        case PFA_JUSTIFY:
            f.setAlignment(Qt::AlignJustify);
            break;
        default:
            f.setAlignment(Qt::AlignLeft);
            break;
        }
    }
    // The spacing fields exist only in the longer structure, so the shorter one must stop here.
    if (!two)
        return;
    auto& pf2 = static_cast<const PARAFORMAT2&>(pf);
    if (m & PFM_SPACEBEFORE) {
        f.setProperty(kParaBefore, int(pf2.dySpaceBefore));
        f.setTopMargin(std::max(0.0, Px(pf2.dySpaceBefore)));
    }
    if (m & PFM_SPACEAFTER) {
        f.setProperty(kParaAfter, int(pf2.dySpaceAfter));
        f.setBottomMargin(std::max(0.0, Px(pf2.dySpaceAfter)));
    }
    if (m & PFM_LINESPACING) {
        // Rules beyond 5 are not rich-edit rules; the spacing stays as it was.
        switch (pf2.bLineSpacingRule) {
        case 0:
            f.setLineHeight(100, QTextBlockFormat::SingleHeight);
            break;
        case 1:
            f.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
            break;
        case 2:
            f.setLineHeight(200, QTextBlockFormat::ProportionalHeight);
            break;
        case 3:
            f.setLineHeight(Px(pf2.dyLineSpacing), QTextBlockFormat::MinimumHeight);
            break;
        case 4:
            f.setLineHeight(Px(pf2.dyLineSpacing), QTextBlockFormat::FixedHeight);
            break;
        case 5:
            // Rule 5 counts in twentieths of a line: 30 gives 150 percent. At least 1 percent is
            // kept so that lines do not collapse to nothing.
            f.setLineHeight(std::max(1.0, pf2.dyLineSpacing * 100.0 / 20.0), QTextBlockFormat::ProportionalHeight);
            break;
        default:
            // Leaving here also skips the two stores below, so the recorded rule keeps describing
            // the spacing that is in force.
            return;
        }
        f.setProperty(kParaRule, int(pf2.bLineSpacingRule));
        f.setProperty(kParaSpacing, int(pf2.dyLineSpacing));
    }
}

void ReadPara(const QTextBlockFormat& f, PARAFORMAT& pf, bool two)
{
    // The mask is assigned and not added to, so whatever the caller passed in is lost. Properties
    // that were never set read as 0, which is also the meaning of an untouched paragraph.
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT;
    pf.dxStartIndent = f.intProperty(kParaStart);
    pf.dxOffset = f.intProperty(kParaOffset);
    pf.dxRightIndent = f.intProperty(kParaRight);
    Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    pf.wAlignment = a == Qt::AlignRight ? PFA_RIGHT : a == Qt::AlignHCenter ? PFA_CENTER
                                                    : a == Qt::AlignJustify ? PFA_JUSTIFY
                                                                            : PFA_LEFT;
    if (!two)
        return;
    auto& pf2 = static_cast<PARAFORMAT2&>(pf);
    pf.dwMask |= PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
    pf2.dySpaceBefore = f.intProperty(kParaBefore);
    pf2.dySpaceAfter = f.intProperty(kParaAfter);
    pf2.bLineSpacingRule = BYTE(f.intProperty(kParaRule));
    pf2.dyLineSpacing = f.intProperty(kParaSpacing);
}

// --- layout -------------------------------------------------------------------------------------------

RECT FormatRect(HWND h)
{
    RECT c{};
    GetClientRect(h, &c);
    InflateRect(&c, -kInset, -kInset);
    return c;
}

void Relayout(Rich& r)
{
    RECT fr = FormatRect(r.hwnd);
    // Multi-line controls wrap words unless they scroll sideways.
    int width = (Multi(r.hwnd) && !(Style(r.hwnd) & WS_HSCROLL)) ? std::max(1, int(fr.right - fr.left)) : -1;
    // Setting a text width makes Qt lay out the whole document again, so edits that leave the
    // window's width alone skip it. A new document is unwrapped, which matches wrapWidth's
    // starting value of -1.
    if (width != r.wrapWidth) {
        r.wrapWidth = width;
        r.doc->setTextWidth(width);
    }
}

// Lays the document out up to its end and gives its height.
int DocHeight(Rich& r)
{
    auto* layout = r.doc->documentLayout();
    // Qt lays out lazily, and asking for the last block's rectangle forces the rest. Several
    // functions call DocHeight just for this effect and ignore the result, because hit tests and
    // line counts need a finished layout.
    QRectF last = layout->blockBoundingRect(r.doc->lastBlock());
    return int(std::ceil(std::max(last.bottom(), layout->documentSize().height())));
}

// Display lines: a wrapped paragraph has several.
struct LineRef {
    QTextBlock block;
    int index = 0;  // within the block's layout
    int start = 0;  // document position
    int length = 0;
    QRectF rect;  // document coordinates
};

std::vector<LineRef> Lines(Rich& r)
{
    // Called for its layout, without which later blocks could still have no lines. The list is
    // then built afresh on each call, so its cost grows with the document.
    DocHeight(r);
    std::vector<LineRef> out;
    auto* layout = r.doc->documentLayout();
    for (QTextBlock b = r.doc->begin(); b.isValid(); b = b.next()) {
        QRectF br = layout->blockBoundingRect(b);
        QTextLayout* tl = b.layout();
        int n = tl ? tl->lineCount() : 0;
        if (n == 0) {
            // A block with no laid-out line still counts as one. Since a document has at least one
            // block, the list is not empty, and EM_LINELENGTH indexes it on that ground.
            out.push_back(LineRef{b, 0, b.position(), b.length() - 1, br});
            continue;
        }
        for (int i = 0; i < n; ++i) {
            QTextLine line = tl->lineAt(i);
            QRectF rect = line.rect().translated(br.topLeft());
            // Line offsets count from the block's start and line rectangles from its corner, so
            // both are moved to document terms. A wrapped paragraph starting at 40 whose second
            // line begins at offset 25 gives a start of 65.
            out.push_back(LineRef{b, i, b.position() + line.textStart(), line.textLength(), rect});
        }
    }
    return out;
}

int LineOf(const std::vector<LineRef>& lines, int pos)
{
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].start <= pos)
            found = int(i);
        else
            break;
    }
    return found;
}

int FirstVisibleLine(Rich& r)
{
    auto lines = Lines(r);
    // A line counts as visible while any part of it reaches below the scroll offset, so one cut by
    // the top edge is still the first.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rect.bottom() > r.scrollY)
            return int(i);
    return std::max(0, int(lines.size()) - 1);
}

void UpdateScrollBar(Rich& r)
{
    if (!(Style(r.hwnd) & WS_VSCROLL))
        return;
    RECT fr = FormatRect(r.hwnd);
    VScroll v;
    v.min = 0;
    // The maximum is the last pixel and not the height: a document 200 pixels high scrolls over 0
    // to 199.
    v.max = std::max(0, DocHeight(r) - 1);
    v.page = std::max(0, int(fr.bottom - fr.top));
    v.pos = r.scrollY;
    SetVScroll(r.hwnd, v, false);
}

void ClampScroll(Rich& r)
{
    RECT fr = FormatRect(r.hwnd);
    // With 300 pixels of document in a 100-pixel view the offset may reach 200; a document shorter
    // than the view stays at 0. Sideways only the lower bound is held. It is called whenever the
    // document or the window may have become smaller.
    int maxY = std::max(0, DocHeight(r) - int(fr.bottom - fr.top));
    r.scrollY = std::clamp(r.scrollY, 0, maxY);
    r.scrollX = std::max(0, r.scrollX);
}

QRectF CaretRect(Rich& r, int pos)
{
    QTextBlock b = r.doc->findBlock(pos);
    if (!b.isValid())
        return {};
    QRectF br = r.doc->documentLayout()->blockBoundingRect(b);
    QTextLayout* tl = b.layout();
    // Without lines there is no text position to ask for, so the block's own corner and height
    // serve, at least one pixel high.
    if (!tl || tl->lineCount() == 0)
        return QRectF(br.left(), br.top(), 1, std::max<qreal>(br.height(), 1));
    QTextLine line = tl->lineForTextPosition(pos - b.position());
    if (!line.isValid())
        line = tl->lineAt(tl->lineCount() - 1);
    // Document coordinates, one pixel wide: the x comes from the line's layout and is relative to
    // the block. Callers subtract the scroll offsets themselves.
    qreal x = line.cursorToX(pos - b.position());
    return QRectF(br.left() + x, br.top() + line.y(), 1, line.height());
}

void ScrollToCaret(Rich& r)
{
    RECT fr = FormatRect(r.hwnd);
    int h = fr.bottom - fr.top, w = fr.right - fr.left;
    QRectF c = CaretRect(r, r.caret);
    // Moves by the least amount that brings the caret's line into view: its top to the view's top,
    // or its bottom to the view's bottom. A caret already in view leaves the offset alone.
    if (c.top() < r.scrollY)
        r.scrollY = int(c.top());
    else if (c.bottom() > r.scrollY + h)
        r.scrollY = int(std::ceil(c.bottom())) - h;
    // Only unwrapped text scrolls sideways. A quarter of the width is added beyond the caret, so
    // typing does not scroll at each character. In a 200-pixel view at offset 0, a caret at 250
    // gives 250 - 200 + 1 + 50 = 101, which puts it at 149 in the view.
    if (r.wrapWidth < 0) {
        if (c.left() < r.scrollX)
            r.scrollX = std::max(0, int(c.left()) - w / 4);
        else if (c.left() > r.scrollX + w - 1)
            r.scrollX = int(c.left()) - w + 1 + w / 4;
    }
    ClampScroll(r);
    UpdateScrollBar(r);
}

void Redraw(Rich& r)
{
    InvalidateRect(r.hwnd, nullptr, FALSE);
}

// --- notifications ------------------------------------------------------------------------------------

WORD SelType(Rich& r)
{
    int a = SelMin(r), b = SelMax(r);
    if (a == b)
        return SEL_EMPTY;
    QString s = Cursor(r, a, b).selectedText();
    // Each embedded picture is one U+FFFC, so counting that character separates pictures from
    // text. Two letters and one picture give SEL_TEXT, SEL_MULTICHAR and SEL_OBJECT. A paragraph
    // break counts as text.
    int objects = int(s.count(kObjectChar));
    int text = int(s.size()) - objects;
    WORD t = 0;
    if (text > 0)
        t |= SEL_TEXT | (text > 1 ? SEL_MULTICHAR : 0);
    if (objects > 0)
        t |= SEL_OBJECT | (objects > 1 ? SEL_MULTIOBJECT : 0);
    return t;
}

// EN_SELCHANGE when the selection moved since the parent last heard; false when the control
// did not live through it.
bool SelChanged(const std::shared_ptr<Rich>& r)
{
    CHARRANGE now{SelMin(*r), SelMax(*r)};
    if (now.cpMin == r->notifiedSel.cpMin && now.cpMax == r->notifiedSel.cpMax)
        return true;
    // Recorded before the parent hears of it, so a handler that sets the same selection again does
    // not cause a second notification. It is recorded even when the event is masked off, so
    // turning the event on later does not report an old move.
    r->notifiedSel = now;
    if (!(r->eventMask & ENM_SELCHANGE))
        return true;
    SELCHANGE sc{};
    sc.chrg = now;
    sc.seltyp = SelType(*r);
    NotifyParent(r->hwnd, &sc.nmhdr, EN_SELCHANGE);
    return r->alive;
}

bool Changed(const std::shared_ptr<Rich>& r)
{
    // The order is EN_UPDATE, EN_CHANGE, then the selection. Each handler may destroy the window,
    // so alive is tested before the next one is sent; the shared_ptr keeps the record readable for
    // that test.
    if (r->eventMask & ENM_UPDATE) {
        NotifyCommand(r->hwnd, EN_UPDATE);
        if (!r->alive)
            return false;
    }
    if (r->eventMask & ENM_CHANGE) {
        NotifyCommand(r->hwnd, EN_CHANGE);
        if (!r->alive)
            return false;
    }
    return SelChanged(r);
}

// Whether any character of [a, b) — or, for an insertion, the characters on both sides — is
// protected.
bool TouchesProtected(Rich& r, int a, int b)
{
    auto isProtected = [&](int pos) {
        if (pos < 0 || pos >= Length(r))
            return false;
        // QTextCursor::charFormat describes the character before the cursor. The character at pos
        // is therefore asked about from pos + 1; the URL and link code below uses the same step.
        return Cursor(r, pos + 1, pos + 1).charFormat().boolProperty(kProtected);
    };
    if (a == b)
        return a > 0 && isProtected(a - 1) && isProtected(a);
    for (int p = a; p < b; ++p)
        if (isProtected(p))
            return true;
    return false;
}

// EN_PROTECTED: true when the parent lets the change go ahead.
bool ProtectedAllowed(const std::shared_ptr<Rich>& r, int a, int b, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The parent is asked only when it subscribed to the event; without ENM_PROTECTED the change
    // goes ahead. The message and its parameters are passed along so that a handler can see what
    // caused the change.
    if (!(r->eventMask & ENM_PROTECTED) || !TouchesProtected(*r, a, b))
        return true;
    ENPROTECTED ep{};
    ep.msg = msg;
    ep.wParam = wParam;
    ep.lParam = lParam;
    ep.chrg = CHARRANGE{a, b};
    LRESULT refuse = NotifyParent(r->hwnd, &ep.nmhdr, EN_PROTECTED);
    // A control destroyed by the handler counts as a refusal, which makes Replace stop before it
    // touches the document.
    return r->alive && !refuse;
}

// --- URL detection ------------------------------------------------------------------------------------

const QRegularExpression& UrlPattern()
{
    // Built once and kept, since it runs on each edit while detection is on. A picture character
    // or an ideographic space ends an address just as ordinary white space does.
    static const QRegularExpression re(
        QStringLiteral(R"((?:(?:https?|ftp|file|news|telnet|gopher)://|mailto:|www\.)[^\s<>"\x{FFFC}\x{3000}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Marks the URLs of the paragraphs from..to (inclusive) as links and unmarks what no longer is one.
void DetectUrls(Rich& r, QTextCursor& edit, QTextBlock from, QTextBlock to)
{
    if (!r.autoUrl)
        return;
    for (QTextBlock b = from; b.isValid(); b = b.next()) {
        QString text = b.text();
        // One flag for each character of the paragraph, true inside an address. The loop below
        // compares these flags with the marks already in the text, so a paragraph whose marks are
        // right is not modified.
        std::vector<bool> want(size_t(text.size()), false);
        auto it = UrlPattern().globalMatch(text);
        while (it.hasNext()) {
            auto m = it.next();
            int end = int(m.capturedEnd());
            // Closing punctuation is not part of an address.
            while (end > m.capturedStart() && QStringLiteral(".,;:!?)]'").contains(text[end - 1]))
                --end;
            for (int i = int(m.capturedStart()); i < end; ++i)
                want[size_t(i)] = true;
        }
        // Goes over runs of equal wanted state, from i up to j. For "see X now" with X an address,
        // the runs are "see ", X and " now".
        for (int i = 0; i < int(text.size());) {
            bool has = Cursor(r, b.position() + i + 1, b.position() + i + 1).charFormat().boolProperty(kAutoLink);
            int j = i + 1;
            while (j < int(text.size()) && want[size_t(j)] == want[size_t(i)])
                ++j;
            if (has != want[size_t(i)] || want[size_t(i)]) {
                QTextCharFormat f;
                if (want[size_t(i)]) {
                    f.setProperty(kAutoLink, true);
                    f.setFontUnderline(true);
                    f.setForeground(QColor(0, 0, 255));
                } else {
                    // Unmarking has to write explicit values, because a merge cannot remove the
                    // underline and the blue brush that marking put there.
                    f.setProperty(kAutoLink, false);
                    f.setFontUnderline(false);
                    f.setProperty(QTextFormat::ForegroundBrush, QBrush());
                }
                // Only runs whose state differs are touched.
                for (int k = i; k < j; ++k) {
                    bool cur = Cursor(r, b.position() + k + 1, b.position() + k + 1).charFormat().boolProperty(kAutoLink);
                    if (cur != want[size_t(k)]) {
                        // The caller's cursor is used, so the marks join the caller's edit block
                        // and one undo takes back both the typing and its link. It also means the
                        // cursor's position is lost, and callers must read it beforehand.
                        edit.setPosition(b.position() + i);
                        edit.setPosition(b.position() + j, QTextCursor::KeepAnchor);
                        edit.mergeCharFormat(f);
                        break;
                    }
                }
            }
            i = j;
        }
        if (b == to)
            break;
    }
}

// The link run around a position, if the character there is a link.
std::optional<CHARRANGE> LinkAt(Rich& r, int pos)
{
    if (pos < 0 || pos >= Length(r))
        return std::nullopt;
    auto isLink = [&](int p) {
        QTextCharFormat f = Cursor(r, p + 1, p + 1).charFormat();
        return f.boolProperty(kAutoLink) || f.boolProperty(kLink);
    };
    if (!isLink(pos))
        return std::nullopt;
    QTextBlock b = r.doc->findBlock(pos);
    int a = pos, e = pos + 1;
    // The run grows both ways while neighbours are links and stops at the paragraph's ends.
    // Detected and caller-set links are not told apart, so two that touch are answered as one
    // range.
    while (a > b.position() && isLink(a - 1))
        --a;
    while (e < b.position() + b.length() - 1 && isLink(e))
        ++e;
    return CHARRANGE{a, e};
}

// --- editing ------------------------------------------------------------------------------------------

enum class Source { Caller, User };

// Replaces [SelMin, SelMax) with text (or with one picture when image is set). The text limit
// cuts what goes in; protected text asks the parent first; the caller's replacements work on
// a read-only control, the user's do not.
bool Replace(const std::shared_ptr<Rich>& r, QString text, bool canUndo, Source source, UINT msg = 0,
             WPARAM wParam = 0, LPARAM lParam = 0, const QTextImageFormat* image = nullptr)
{
    HWND h = r->hwnd;
    if (source == Source::User && ReadOnly(h))
        return false;
    if (!Multi(h)) {
        // One line: what follows a break does not go in.
        int brk = int(text.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
        if (brk >= 0)
            text.truncate(brk);
    }
    // Done before counting, so that "\r\n" uses one character of the limit, as it does in the
    // document.
    text = NormaliseBreaks(text);
    int a = SelMin(*r), b = SelMax(*r);
    if (!ProtectedAllowed(r, a, b, msg, wParam, lParam))
        return false;
    // What remains once the selection is gone. With a limit of 10, a length of 8 and 2 selected, 6
    // are kept; 7 new characters would make 13, so there is room for 4 and the text is cut to
    // that. A picture is one character and goes in whole or not at all.
    int keep = Length(*r) - (b - a);
    int adding = image ? 1 : int(text.size());
    bool maxed = false;
    if (keep + adding > r->limit) {
        maxed = true;
        int room = std::max(0, int(r->limit) - keep);
        if (image && room < 1)
            adding = 0;
        else if (!image)
            text.truncate(room);
        adding = image ? adding : int(text.size());
    }
    // Nothing to remove and nothing to add. With a selection the work goes on even when adding is
    // 0, since the selected text is still deleted.
    if (a == b && adding == 0) {
        if (maxed)
            NotifyCommand(h, EN_MAXTEXT);
        return false;
    }
    QTextCharFormat insertFormat =
        (r->pending && r->pendingAt == a) ? *r->pending : Cursor(*r, a, a).charFormat();
    if (insertFormat.boolProperty(kAutoLink)) {
        // Text typed after an address is plain until detection finds it part of the address.
        insertFormat.setFontUnderline(false);
        insertFormat.clearProperty(QTextFormat::ForegroundBrush);
    }
    insertFormat.setProperty(kAutoLink, false);
    // Text typed right after a picture would otherwise inherit its object number, and
    // ObjectsInOrder would have to tell it from a real picture. The image format itself is dropped
    // on the next line for the same reason.
    insertFormat.clearProperty(kObjectId);
    if (insertFormat.isImageFormat())
        insertFormat = QTextCharFormat();

    // Turning undo off in Qt also empties the history. That is needed here: older steps refer to
    // positions that an unrecorded edit would have shifted.
    if (!canUndo)
        r->doc->setUndoRedoEnabled(false);
    QTextCursor c = Cursor(*r, a, b);
    // Groups the deletion, the insertion and the link marks into one undo step and one layout
    // update.
    c.beginEditBlock();
    c.removeSelectedText();
    if (image && adding)
        c.insertImage(*image);
    else if (adding)
        c.insertText(text, insertFormat);
    // Read before DetectUrls, which moves this cursor while it sets formats. Detection covers the
    // paragraphs from the old start to the new end, since pasted text may span several.
    int end = c.position();
    DetectUrls(*r, c, r->doc->findBlock(a), r->doc->findBlock(end));
    c.endEditBlock();
    if (!canUndo)
        r->doc->setUndoRedoEnabled(true);

    // The selection collapses behind the new text. Relayout comes before ScrollToCaret because the
    // caret's rectangle depends on the wrapping width, and the notifications come last so that
    // handlers see a finished state.
    r->anchor = r->caret = end;
    r->pending.reset();
    r->modified = true;
    Relayout(*r);
    ScrollToCaret(*r);
    Redraw(*r);
    if (maxed) {
        NotifyCommand(h, EN_MAXTEXT);
        // The text has already changed, so the answer is true even though the window is gone.
        if (!r->alive)
            return true;
    }
    Changed(r);
    return true;
}

void SetSelection(const std::shared_ptr<Rich>& r, int anchor, int caret, bool scroll = true)
{
    int len = Length(*r);
    r->anchor = std::clamp(anchor, 0, len);
    r->caret = std::clamp(caret, 0, len);
    // The pending format belongs to one place. Selecting the same caret again keeps it, so a
    // program may set a format and then restore the selection before the user types.
    if (r->pendingAt != r->caret)
        r->pending.reset();
    if (scroll)
        ScrollToCaret(*r);
    Redraw(*r);
    SelChanged(r);
}

// EM_EXSETSEL's rules: (0, -1) everything; a negative start puts the caret at the end.
void SetSelWin32(const std::shared_ptr<Rich>& r, LONG a, LONG b)
{
    int len = Length(*r);
    // The pair (0, -1) gives anchor 0 and caret at the end, because a negative end stands for the
    // length. The pair (-1, 5) ignores the 5 and gives an empty selection at the end. Ends given
    // in reverse order keep their direction.
    if (a < 0) {
        SetSelection(r, len, len);
        return;
    }
    if (b < 0 || b > len)
        b = len;
    SetSelection(r, a, b);
}

void DropUnusedObjects(Rich& r);

void SetAllText(const std::shared_ptr<Rich>& r, const QString& text)
{
    // With undo off the old text leaves no history, so nothing can bring its pictures back and
    // DropUnusedObjects may release them right after the clear.
    r->doc->setUndoRedoEnabled(false);
    r->doc->clear();
    r->doc->setUndoRedoEnabled(true);
    DropUnusedObjects(*r);
    r->anchor = r->caret = 0;
    r->pending.reset();
    QTextCursor c(r->doc.get());
    c.beginEditBlock();
    c.insertText(NormaliseBreaks(text), QTextCharFormat());
    DetectUrls(*r, c, r->doc->begin(), r->doc->lastBlock());
    c.endEditBlock();
    // Undo is on again while the new text goes in, so that step is removed here; otherwise the
    // first undo would empty the control.
    r->doc->clearUndoRedoStacks();
    r->scrollX = r->scrollY = 0;
    // Replacing the whole text counts as a fresh start and not as an edit. No notifications are
    // sent from here: WM_SETTEXT adds them, while WM_CREATE leaves them out.
    r->modified = false;
    Relayout(*r);
    UpdateScrollBar(*r);
    Redraw(*r);
}

void CopySelection(Rich& r)
{
    if (SelMin(r) == SelMax(r))
        return;
    QString s = RangeText(r, SelMin(r), SelMax(r));
    // Pictures do not go to the clipboard, and a selection of pictures alone puts an empty text
    // there. An empty selection returns earlier and leaves the clipboard as it was.
    s.remove(kObjectChar);
    s.replace(QLatin1Char('\r'), QStringLiteral("\n"));
    if (auto* cb = QGuiApplication::clipboard())
        cb->setText(s);
}

QString ClipboardText()
{
    auto* cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}

void DeleteAround(const std::shared_ptr<Rich>& r, QTextCursor::MoveOperation op, UINT msg, WPARAM wp, LPARAM lp)
{
    // A selection is deleted as it stands. Without one, the movement decides how far the anchor
    // goes, and Replace then removes what lies between anchor and caret. At the very start or end
    // the cursor cannot move and nothing happens.
    if (SelMin(*r) == SelMax(*r)) {
        QTextCursor c = Cursor(*r, r->caret, r->caret);
        if (!c.movePosition(op, QTextCursor::KeepAnchor))
            return;
        r->anchor = c.position();
    }
    Replace(r, QString(), true, Source::User, msg, wp, lp);
}

void TypeChar(const std::shared_ptr<Rich>& r, wchar_t ch, WPARAM wp, LPARAM lp)
{
    HWND h = r->hwnd;
    switch (ch) {
    case 1:  // Ctrl+A
        SetSelection(r, 0, Length(*r));
        return;
    // Ctrl with a letter arrives as that letter's place in the alphabet, so Ctrl+C is 3. The
    // commands are sent to the window as messages and not called directly, so a subclass that
    // handles WM_COPY or WM_PASTE sees the keyboard forms too.
    case 3:
        SendMessageW(h, WM_COPY, 0, 0);
        return;
    case 22:
        SendMessageW(h, WM_PASTE, 0, 0);
        return;
    case 24:
        SendMessageW(h, WM_CUT, 0, 0);
        return;
    case 26:
        SendMessageW(h, EM_UNDO, 0, 0);
        return;
    case 25:
        SendMessageW(h, EM_REDO, 0, 0);
        return;
    case L'\b':
        DeleteAround(r, GetKeyState(VK_CONTROL) < 0 ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter,
                     WM_CHAR, wp, lp);
        return;
    case L'\r':
    case L'\n':
        // A single-line control swallows Enter without a change.
        if (Multi(h))
            Replace(r, QStringLiteral("\n"), true, Source::User, WM_CHAR, wp, lp);
        return;
    case L'\t':
        Replace(r, QStringLiteral("\t"), true, Source::User, WM_CHAR, wp, lp);
        return;
    }
    if (ch < 32 || ch == 127)
        return;
    QString s = QString::fromStdWString(std::wstring(1, ch));
    Replace(r, s, true, Source::User, WM_CHAR, wp, lp);
}

void KeyDown(const std::shared_ptr<Rich>& r, WPARAM vk, LPARAM lp)
{
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    QTextCursor::MoveOperation op;
    switch (vk) {
    case VK_LEFT:
        op = ctrl ? QTextCursor::WordLeft : QTextCursor::Left;
        break;
    case VK_RIGHT:
        op = ctrl ? QTextCursor::WordRight : QTextCursor::Right;
        break;
    case VK_UP:
        op = QTextCursor::Up;
        break;
    case VK_DOWN:
        op = QTextCursor::Down;
        break;
    case VK_HOME:
        op = ctrl ? QTextCursor::Start : QTextCursor::StartOfLine;
        break;
    case VK_END:
        op = ctrl ? QTextCursor::End : QTextCursor::EndOfLine;
        break;
    case VK_DELETE:
        if (shift)
            SendMessageW(r->hwnd, WM_CUT, 0, 0);
        else
            DeleteAround(r, ctrl ? QTextCursor::NextWord : QTextCursor::NextCharacter, WM_KEYDOWN, vk, lp);
        return;
    case VK_INSERT:
        if (ctrl)
            SendMessageW(r->hwnd, WM_COPY, 0, 0);
        else if (shift)
            SendMessageW(r->hwnd, WM_PASTE, 0, 0);
        return;
    default:
        return;
    }
    // The cursor is rebuilt from the record with the same anchor and caret, so KeepAnchor extends
    // the present selection and MoveAnchor drops it.
    QTextCursor c = Cursor(*r, r->anchor, r->caret);
    // An arrow without Shift or Ctrl first collapses the selection to the side it points at and
    // does not move further: with 3 to 8 selected, Left goes to 3 and Right to 8.
    if (!shift && SelMin(*r) != SelMax(*r) && (vk == VK_LEFT || vk == VK_RIGHT) && !ctrl) {
        int to = vk == VK_LEFT ? SelMin(*r) : SelMax(*r);
        SetSelection(r, to, to);
        return;
    }
    c.movePosition(op, shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    SetSelection(r, c.anchor(), c.position());
}

// --- geometry -----------------------------------------------------------------------------------------

QPointF ToDoc(const Rich& r, POINT p)
{
    // Undoes the inset and adds the scroll offset: a y of 11 with 40 pixels scrolled is 11 - 1 +
    // 40 = 50 in the document. PointOfChar is the inverse, so a change to one needs the same
    // change in the other.
    return QPointF(p.x - kInset + r.scrollX, p.y - kInset + r.scrollY);
}

int CharFromPoint(Rich& r, POINT p)
{
    DocHeight(r);
    // A fuzzy hit gives the nearest caret position even outside the text, so a click below the
    // last line lands at a valid place. Use CharUnder to learn whether the point is really on a
    // character.
    int pos = r.doc->documentLayout()->hitTest(ToDoc(r, p), Qt::FuzzyHit);
    return std::clamp(pos, 0, Length(r));
}

// The character under a point, or -1 between characters' cells.
int CharUnder(Rich& r, POINT p)
{
    DocHeight(r);
    QPointF d = ToDoc(r, p);
    int pos = r.doc->documentLayout()->hitTest(d, Qt::FuzzyHit);
    if (pos < 0)
        return -1;
    // The hit test answers the nearest gap between characters. A point on the right half of
    // character 4 gives 5, so the character before the gap is tried as well.
    for (int cand : {pos, pos - 1}) {
        if (cand < 0 || cand >= Length(r))
            continue;
        QRectF a = CaretRect(r, cand), b = CaretRect(r, cand + 1);
        // The next caret place is on another line, so it cannot bound this character's cell; eight
        // pixels are taken as its width.
        if (b.top() != a.top())
            b = QRectF(a.left() + 8, a.top(), 1, a.height());
        if (d.x() >= a.left() && d.x() < b.left() && d.y() >= a.top() && d.y() < a.bottom())
            return cand;
    }
    return -1;
}

POINT PointOfChar(Rich& r, int pos)
{
    DocHeight(r);
    QRectF c = CaretRect(r, std::clamp(pos, 0, Length(r)));
    return POINT{LONG(std::lround(c.left())) + kInset - r.scrollX, LONG(std::lround(c.top())) + kInset - r.scrollY};
}

// --- painting -----------------------------------------------------------------------------------------

void Paint(const std::shared_ptr<Rich>& r)
{
    HWND h = r->hwnd;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    if (!hdc)
        return;
    RECT client{};
    GetClientRect(h, &client);
    bool enabled = !(Style(h) & WS_DISABLED);
    bool transparent = (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
    if (!transparent) {
        // A disabled control has the dialog face colour whatever background was set. With
        // WS_EX_TRANSPARENT nothing is filled, and the text is drawn over what the surface holds.
        COLORREF bk = !enabled ? GetSysColor(COLOR_3DFACE)
                               : (r->sysBackground ? GetSysColor(COLOR_WINDOW) : r->background);
        Fill(hdc, client, bk);
    }
    auto dc = gdi::FindDc(hdc);
    gdi::Surface s;
    if (dc && gdi::Resolve(*dc, s)) {
        QPoint origin = gdi::ToDevice(*dc, s, 0, 0);
        RECT fr = FormatRect(h);
        // Finishes the layout before drawing starts.
        DocHeight(*r);
        {
            gdi::Painter p(*dc, s);
            QRect area(origin.x() + fr.left, origin.y() + fr.top, fr.right - fr.left, fr.bottom - fr.top);
            // This clip is in device pixels and keeps text out of the inset border. The clip in
            // the paint context below is in document pixels and lets the layout skip blocks
            // outside the view, so both must describe the same area.
            p->setClipRect(area, Qt::IntersectClip);
            p->translate(origin.x() + kInset - r->scrollX, origin.y() + kInset - r->scrollY);
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(r->scrollX, r->scrollY, fr.right - fr.left, fr.bottom - fr.top);
            ctx.palette.setColor(QPalette::Text, gdi::ToQColor(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
            // Like an edit control, the selection disappears without the focus unless ES_NOHIDESEL
            // is set, and EM_HIDESELECTION hides it in either case.
            bool showSel = (r->focus || (Style(h) & ES_NOHIDESEL)) && !r->hideSelection && SelMin(*r) != SelMax(*r);
            if (showSel) {
                QAbstractTextDocumentLayout::Selection sel;
                sel.cursor = Cursor(*r, r->anchor, r->caret);
                sel.format.setBackground(gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHT)));
                sel.format.setForeground(gdi::ToQColor(GetSysColor(COLOR_HIGHLIGHTTEXT)));
                ctx.selections.push_back(sel);
            }
            // The document layout draws the caret itself, at a position given in the context; -1
            // draws none.
            ctx.cursorPosition = r->focus ? r->caret : -1;
            r->doc->documentLayout()->draw(&*p, ctx);
        }
        // The painter's scope has closed by now, so drawing is finished when the surface is
        // reported as changed.
        gdi::Touched(s, QRect(origin, QSize(client.right, client.bottom)));
    }
    EndPaint(h, &ps);
}

// --- streams ------------------------------------------------------------------------------------------

LRESULT StreamIn(const std::shared_ptr<Rich>& r, WPARAM format, EDITSTREAM* es)
{
    if (!es || !es->pfnCallback)
        return 0;
    if (format & SF_RTF) {
        es->dwError = DWORD(-1);  // no RTF reader
        return 0;
    }
    std::string bytes;
    BYTE chunk[4096];
    for (;;) {
        // Each round asks for up to 4096 bytes. A count of 0 ends the stream; an error is handed
        // back through dwError, and what had arrived before it is still put into the document.
        LONG got = 0;
        DWORD err = es->pfnCallback(es->dwCookie, chunk, LONG(sizeof chunk), &got);
        if (err) {
            es->dwError = err;
            break;
        }
        if (got <= 0)
            break;
        // The count is capped at the chunk's size, so a callback that reports more than it was
        // offered does not make this read past the buffer.
        bytes.append(reinterpret_cast<const char*>(chunk), size_t(std::min<LONG>(got, LONG(sizeof chunk))));
    }
    QString text;
    // The bytes are collected completely before decoding, because a character may straddle two
    // chunks. In the Unicode form an odd last byte is dropped by the division.
    if (format & SF_UNICODE)
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), qsizetype(bytes.size() / 2));
    else
        text = QString::fromStdWString(vl::GbkToWide(bytes));
    // Without SFF_SELECTION the whole document is selected first, so the same replacement serves
    // both forms. It is not undoable, which empties the history, and it works on a read-only
    // control.
    if (!(format & SFF_SELECTION))
        r->anchor = 0, r->caret = Length(*r);
    Replace(r, text, false, Source::Caller);
    return LRESULT(NormaliseBreaks(text).size());
}

LRESULT StreamOut(Rich& r, WPARAM format, EDITSTREAM* es)
{
    if (!es || !es->pfnCallback)
        return 0;
    if (format & SF_RTF) {
        es->dwError = DWORD(-1);  // no RTF writer
        return 0;
    }
    // WindowText is asked for plain '\r' breaks here so that both sources agree, and the one
    // replacement below turns them into "\r\n".
    QString text = (format & SFF_SELECTION) ? RangeText(r, SelMin(r), SelMax(r)) : WindowText(r, false);
    text.remove(kObjectChar);
    text.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
    std::string bytes;
    if (format & SF_UNICODE)
        bytes.assign(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
    else
        bytes = vl::WideToGbk(text.toStdWString());
    size_t at = 0;
    // The callback may take less than it was offered, and the next round goes on from there. With
    // 10000 bytes taken in full the parts are 4096, 4096 and 1808. Taking nothing ends the loop,
    // which would otherwise not finish.
    while (at < bytes.size()) {
        LONG part = LONG(std::min<size_t>(4096, bytes.size() - at));
        LONG took = 0;
        DWORD err = es->pfnCallback(es->dwCookie, reinterpret_cast<LPBYTE>(bytes.data() + at), part, &took);
        if (err) {
            es->dwError = err;
            break;
        }
        if (took <= 0)
            break;
        at += size_t(took);
    }
    return LRESULT(text.size());
}

// --- embedded pictures --------------------------------------------------------------------------------

QImage PictureImage(IUnknown* object)
{
    if (!object)
        return {};
    IPicture* pic = nullptr;
    // An object without IPicture gives a null image, and InsertObject turns that into a refusal.
    if (FAILED(object->QueryInterface(__uuidof(IPicture), reinterpret_cast<void**>(&pic))) || !pic)
        return {};
    QImage out;
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    if (SUCCEEDED(pic->get_Type(&type)) && SUCCEEDED(pic->get_Handle(&handle))) {
        if (type == PICTYPE_BITMAP) {
            // QImage shares its pixels by reference count, so the copy in out stays good after the
            // picture interface is released below.
            if (const QImage* px = image::BitmapPixels(reinterpret_cast<HBITMAP>(uintptr_t(handle))))
                out = *px;
        } else if (type == PICTYPE_ICON) {
            if (auto icon = image::FindIcon(reinterpret_cast<HICON>(uintptr_t(handle))))
                out = icon->pixels;
        }
    }
    pic->Release();
    return out;
}

LONG HimetricToPx(LONG hm)
{
    // An inch is 2540 HIMETRIC units and 96 pixels here, so 2540 gives 96 and 1000 gives 37.8,
    // rounded to 38.
    return LONG(std::lround(double(hm) * 96.0 / 2540.0));
}

LONG PxToHimetric(LONG px)
{
    return LONG(std::lround(double(px) * 2540.0 / 96.0));
}

// Where a picture stands in the text now, paired with its key in the objects table. The list is
// rebuilt from the document when needed, since positions shift with each edit.
struct ObjectAt {
    int pos;
    qint64 id;
};

std::vector<ObjectAt> ObjectsInOrder(Rich& r)
{
    std::vector<ObjectAt> out;
    for (QTextBlock b = r.doc->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextFragment f = it.fragment();
            QTextCharFormat cf = f.charFormat();
            if (!cf.isImageFormat() || !cf.hasProperty(kObjectId))
                continue;
            // Neighbouring pictures may share one fragment when their formats are equal.
            for (int i = 0; i < f.length(); ++i)
                out.push_back(ObjectAt{f.position() + i, cf.property(kObjectId).toLongLong()});
        }
    return out;
}

// Drops the pictures the text no longer holds; only once nothing can undo back to them.
void DropUnusedObjects(Rich& r)
{
    if (r.objects.empty())
        return;
    // Callers empty the undo history before coming here. A picture that was only deleted is
    // missing from the text but could return by undo, and would then find no entry.
    std::set<qint64> used;
    for (auto& o : ObjectsInOrder(r))
        used.insert(o.id);
    for (auto it = r.objects.begin(); it != r.objects.end();) {
        if (used.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.object)
            it->second.object->Release();
        it = r.objects.erase(it);
    }
}

// A site with no behaviour beyond reference counting, for callers that ask for one and pass it
// back with their object.
class ClientSite final : public vl::com::CountedObject<IOleClientSite> {};

// The interface object may outlive its window, because callers hold references to it. It therefore
// keeps only the window handle and looks the record up on each call; after Detach the handle is
// null and its calls fail or answer 0.
class RichOle final : public vl::com::CountedObject<IRichEditOle> {
public:
    explicit RichOle(HWND hwnd) : m_hwnd(hwnd) {}
    ~RichOle() override
    {
        // The record's pointer is not counted, so the last release must clear it;
        // EM_GETOLEINTERFACE then makes a new object next time. The comparison leaves a record
        // alone that points at some other object.
        if (auto r = Riches().Find(m_hwnd); r && r->ole == this)
            r->ole = nullptr;
    }
    void Detach() { m_hwnd = nullptr; }

    HRESULT GetClientSite(IOleClientSite** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = new ClientSite();
        (*out)->AddRef();
        return S_OK;
    }
    LONG GetObjectCount() override
    {
        auto r = State();
        return r ? LONG(ObjectsInOrder(*r).size()) : 0;
    }
    LONG GetLinkCount() override { return 0; }
    HRESULT GetObject(LONG iob, REOBJECT* ro, DWORD flags) override
    {
        auto r = State();
        if (!r)
            return E_FAIL;
        if (!ro)
            return E_INVALIDARG;
        auto all = ObjectsInOrder(*r);
        const ObjectAt* found = nullptr;
        // The object can be named by its text position, by the start of the selection, or by its
        // rank in text order. A position without a picture finds nothing and is an invalid
        // argument.
        if (iob == REO_IOB_USE_CP || iob == REO_IOB_SELECTION) {
            int cp = iob == REO_IOB_USE_CP ? int(ro->cp) : SelMin(*r);
            for (auto& o : all)
                if (o.pos == cp)
                    found = &o;
        } else if (iob >= 0 && size_t(iob) < all.size()) {
            found = &all[size_t(iob)];
        }
        if (!found)
            return E_INVALIDARG;
        auto it = r->objects.find(found->id);
        if (it == r->objects.end())
            return E_FAIL;
        const Embedded& e = it->second;
        ro->cp = found->pos;
        ro->clsid = e.clsid;
        ro->dwFlags = e.flags;
        ro->dwUser = e.user;
        ro->dvaspect = e.aspect;
        ro->sizel = e.size;
        ro->poleobj = nullptr;
        ro->pstg = nullptr;
        ro->polesite = nullptr;
        // The object and the site are handed out only when the flags ask for them, each with a
        // reference the caller must release. They were set to null above, so the caller can test
        // them.
        if ((flags & REO_GETOBJ_POLEOBJ) && e.object) {
            e.object->AddRef();
            ro->poleobj = e.object;
        }
        if (flags & REO_GETOBJ_POLESITE)
            GetClientSite(&ro->polesite);
        return S_OK;
    }
    HRESULT InsertObject(REOBJECT* ro) override
    {
        auto r = State();
        if (!r)
            return E_FAIL;
        if (!ro || !ro->poleobj)
            return E_INVALIDARG;
        // The pixels are taken before anything changes, so an object that cannot be drawn is
        // refused with the table and the text untouched.
        QImage pixels = PictureImage(ro->poleobj);
        if (pixels.isNull())
            return E_INVALIDARG;
        Embedded e;
        e.object = ro->poleobj;
        e.clsid = ro->clsid;
        e.flags = ro->dwFlags;
        e.user = ro->dwUser;
        e.aspect = ro->dvaspect;
        // A size that is not positive means the picture's natural size in pixels. The stored size
        // is computed back from whole pixels, so it tells what is drawn: 1000 becomes 38 pixels
        // and is stored as 1005.
        LONG w = ro->sizel.cx > 0 ? HimetricToPx(ro->sizel.cx) : pixels.width();
        LONG hgt = ro->sizel.cy > 0 ? HimetricToPx(ro->sizel.cy) : pixels.height();
        e.size = RE_SIZEL{PxToHimetric(w), PxToHimetric(hgt)};
        qint64 id = r->nextObject++;
        QString name = QStringLiteral("vlre-object:%1").arg(id);
        // The document finds the image by this name when it draws, so the name carries the
        // object's number to stay unique. The resource must be present before the character that
        // refers to it.
        r->doc->addResource(QTextDocument::ImageResource, QUrl(name), pixels);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(w);
        f.setHeight(hgt);
        f.setProperty(kObjectId, id);
        if (ro->dwFlags & REO_BELOWBASELINE)
            f.setVerticalAlignment(QTextCharFormat::AlignBottom);
        // The table keeps its own reference, paired with the release in ~Rich or
        // DropUnusedObjects. The caller's reference stays the caller's.
        e.object->AddRef();
        r->objects.emplace(id, e);
        // With REO_CP_SELECTION the picture replaces the current selection. Any other position
        // collapses the selection there first, so nothing is deleted.
        if (ro->cp != REO_CP_SELECTION)
            r->anchor = r->caret = std::clamp(int(ro->cp), 0, Length(*r));
        // The text argument stands for the one character a picture takes; with an image format
        // given, Replace inserts the image and not this string.
        return Replace(r, QString(kObjectChar), true, Source::Caller, 0, 0, 0, &f) ? S_OK : E_FAIL;
    }

private:
    std::shared_ptr<Rich> State() const { return m_hwnd ? Riches().Find(m_hwnd) : nullptr; }
    HWND m_hwnd;
};

// --- EM_FORMATRANGE -----------------------------------------------------------------------------------

// Draws the document from the line holding cpMin (and from cpMin's place in it) into the
// DC's rectangle; no caret, no selection.
LRESULT FormatRange(Rich& r, WPARAM render, const FORMATRANGE* fr)
{
    if (!fr)
        return 0;
    const int len = Length(r);
    const int from = std::clamp(int(fr->chrg.cpMin), 0, len);
    // A negative end means the end of the document, and an end before the start is raised to the
    // start. This clamped end is the answer in each case but a null range, drawn or not.
    const int to = fr->chrg.cpMax < 0 ? len : std::clamp(int(fr->chrg.cpMax), from, len);
    if (!render || !fr->hdc)
        return to;
    DocHeight(r);
    QTextBlock block = r.doc->findBlock(from);
    QPointF start;
    if (block.isValid() && block.layout()) {
        QTextLayout* layout = block.layout();
        QTextLine line = layout->lineForTextPosition(from - block.position());
        QRectF box = r.doc->documentLayout()->blockBoundingRect(block);
        // The x is taken within the line and the y at the line's top, so the translation below
        // puts cpMin's character at the rectangle's top left corner.
        if (line.isValid())
            start = QPointF(line.cursorToX(from - block.position()), box.top() + line.y());
        else
            start = box.topLeft();
    }
    auto dc = gdi::FindDc(fr->hdc);
    gdi::Surface s;
    if (!dc || !gdi::Resolve(*dc, s))
        return to;
    // Every DC of the layer has 96 pixels an inch.
    const QRect area(int(fr->rc.left / kTwipsPerPixel), int(fr->rc.top / kTwipsPerPixel),
                     int((fr->rc.right - fr->rc.left) / kTwipsPerPixel),
                     int((fr->rc.bottom - fr->rc.top) / kTwipsPerPixel));
    const QPoint origin = gdi::ToDevice(*dc, s, area.left(), area.top());
    {
        gdi::Painter p(*dc, s);
        p->setClipRect(QRect(origin, area.size()), Qt::IntersectClip);
        p->translate(origin.x() - start.x(), origin.y() - start.y());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(start, QSizeF(area.size()));
        ctx.palette.setColor(QPalette::Text, gdi::ToQColor(GetSysColor(COLOR_WINDOWTEXT)));
        ctx.cursorPosition = -1;
        r.doc->documentLayout()->draw(&*p, ctx);
    }
    gdi::Touched(s, QRect(origin, area.size()));
    return to;
}

// --- the class procedure ------------------------------------------------------------------------------

bool MsgFilter(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wp, LPARAM lp)
{
    bool key = msg >= WM_KEYFIRST && msg <= WM_KEYLAST;
    bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
    // Key and mouse messages are offered only when the parent asked for that kind. A nonzero
    // answer swallows the message, and so does the window's destruction, since no handler may run
    // after that.
    if (!((key && (r->eventMask & ENM_KEYEVENTS)) || (mouse && (r->eventMask & ENM_MOUSEEVENTS))))
        return false;
    MSGFILTER mf{};
    mf.msg = msg;
    mf.wParam = wp;
    mf.lParam = lp;
    LRESULT swallow = NotifyParent(r->hwnd, &mf.nmhdr, EN_MSGFILTER);
    return !r->alive || swallow != 0;
}

// EN_LINK for a mouse message over a link; true when the parent handled it.
bool LinkNotify(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wp, LPARAM lp)
{
    if (!(r->eventMask & ENM_LINK))
        return false;
    // The exact character is needed here: the nearest caret position would make the blank space
    // beside a link count as the link. CharUnder answers -1 there, which LinkAt turns into no
    // range.
    int at = CharUnder(*r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
    auto range = LinkAt(*r, at);
    if (!range)
        return false;
    ENLINK el{};
    el.msg = msg;
    el.wParam = wp;
    el.lParam = lp;
    el.chrg = *range;
    LRESULT handled = NotifyParent(r->hwnd, &el.nmhdr, EN_LINK);
    return !r->alive || handled != 0;
}

void SetCharFormat(const std::shared_ptr<Rich>& r, WPARAM scope, const CHARFORMATW& cf)
{
    QTextCharFormat f = ToQt(cf, IsFormat2(cf));
    if (scope & SCF_ALL) {
        QTextCursor c = Cursor(*r, 0, Length(*r));
        c.mergeCharFormat(f);
        // The default changes along with the existing text, so text added later without explicit
        // attributes matches.
        r->defaultFormat.merge(f);
        ApplyDefault(*r);
    } else if (scope & SCF_SELECTION) {
        int a = SelMin(*r), b = SelMax(*r);
        // With SCF_WORD and no selection the word at the caret is formatted. If there is only
        // white space the range stays empty, and the format becomes the pending one below.
        if (a == b && (scope & SCF_WORD)) {
            QTextCursor c = Cursor(*r, a, a);
            c.select(QTextCursor::WordUnderCursor);
            if (c.hasSelection() && !c.selectedText().trimmed().isEmpty()) {
                a = c.selectionStart();
                b = c.selectionEnd();
            }
        }
        if (a == b) {
            // An empty selection sets the format of what is typed next at the caret.
            QTextCharFormat next = (r->pending && r->pendingAt == a) ? *r->pending : Cursor(*r, a, a).charFormat();
            if (next.isImageFormat())
                next = QTextCharFormat();
            // Starts from the present typing format and merges the new attributes over it, so bold
            // followed by italic gives both. The object number is cleared so that typed text
            // cannot pass for a picture.
            next.clearProperty(kObjectId);
            next.merge(f);
            r->pending = next;
            r->pendingAt = a;
            return;
        }
        QTextCursor c = Cursor(*r, a, b);
        c.mergeCharFormat(f);
    } else {
        // Neither scope bit is set, so only the default changes; runs with their own attributes
        // keep them. In an empty document the new default also becomes the typing format at
        // position 0.
        r->defaultFormat.merge(f);
        ApplyDefault(*r);
        if (Length(*r) == 0) {
            r->pending = r->defaultFormat;
            r->pendingAt = 0;
        }
    }
    r->modified = true;
    Relayout(*r);
    UpdateScrollBar(*r);
    Redraw(*r);
}

LRESULT FindText(Rich& r, WPARAM flags, LPARAM lp, bool ex)
{
    // The plain search structure is the beginning of the extended one, so one cast serves both
    // messages. The extra chrgText field is written only when ex says that the caller passed the
    // longer form.
    auto* ft = reinterpret_cast<FINDTEXTEXW*>(lp);
    if (!ft || !ft->lpstrText)
        return -1;
    int len = Length(r);
    int a = ft->chrg.cpMin < 0 ? len : std::min<int>(ft->chrg.cpMin, len);
    int b = ft->chrg.cpMax < 0 ? len : std::min<int>(ft->chrg.cpMax, len);
    // An upward search may give its start as the larger position, so the ends are ordered here and
    // FR_DOWN alone decides the direction.
    if (a > b)
        std::swap(a, b);
    // Breaks match breaks: the text and the pattern both spell them '\r'.
    QString what = NormaliseBreaks(QString::fromStdWString(ft->lpstrText));
    what.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    if (what.isEmpty())
        return -1;
    // The whole text is taken and not just the range, so that indexes are document positions and
    // the whole-word test can look at characters outside the range.
    QString hay = RangeText(r, 0, len);
    Qt::CaseSensitivity cs = (flags & FR_MATCHCASE) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    auto wordChar = [&](int i) { return i >= 0 && i < int(hay.size()) && (hay[i].isLetterOrNumber() || hay[i] == QLatin1Char('_')); };
    auto fits = [&](int at) {
        // The entire match must lie inside the range. For whole words the characters on either
        // side must not be letters, digits or underscores; the text's ends count as boundaries.
        if (at < a || at + int(what.size()) > b)
            return false;
        return !(flags & FR_WHOLEWORD) || (!wordChar(at - 1) && !wordChar(at + int(what.size())));
    };
    int found = -1;
    if (flags & FR_DOWN) {
        for (int at = int(hay.indexOf(what, a, cs)); at >= 0 && at + int(what.size()) <= b;
             at = int(hay.indexOf(what, at + 1, cs)))
            if (fits(at)) {
                found = at;
                break;
            }
    } else {
        // Upwards: the last match of the range.
        int start = b - int(what.size());
        for (int at = start < a ? -1 : int(hay.lastIndexOf(what, start, cs)); at >= a;
             at = at > 0 ? int(hay.lastIndexOf(what, at - 1, cs)) : -1)
            if (fits(at)) {
                found = at;
                break;
            }
    }
    if (found < 0)
        return -1;
    if (ex)
        ft->chrgText = CHARRANGE{found, found + int(what.size())};
    return found;
}

void Scroll(const std::shared_ptr<Rich>& r, int dy)
{
    // The addition may overshoot at either end; ClampScroll corrects it before the scroll bar and
    // the view are updated.
    r->scrollY += dy;
    ClampScroll(*r);
    UpdateScrollBar(*r);
    Redraw(*r);
    if (r->eventMask & ENM_SCROLL)
        NotifyCommand(r->hwnd, EN_VSCROLL);
}

int LineHeight(Rich& r)
{
    return std::max(1, int(std::ceil(CaretRect(r, r.caret).height())));
}

// The window's life, text, font, focus, size and painting.
std::optional<LRESULT> RichWindowMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = r->hwnd;
    switch (msg) {
    case WM_NCDESTROY:
        // The interface object may live on in a caller's hands, so it is cut loose before the
        // record leaves the table. The shared_ptr in r keeps the record itself until this call
        // returns.
        if (r->ole)
            r->ole->Detach();
        Riches().Drop(h);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        Relayout(*r);
        if (cs && cs->lpszName && *cs->lpszName)
            SetAllText(r, QString::fromStdWString(cs->lpszName));
        if (!(Style(h) & ES_MULTILINE))
            r->options |= ECO_AUTOHSCROLL;
        return 0;
    }
    case WM_GETDLGCODE: {
        UINT code = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        if (Multi(h)) {
            auto* m = reinterpret_cast<MSG*>(lParam);
            // In a dialog these keys keep their meaning for navigation: Enter unless ES_WANTRETURN
            // is set, Tab and Escape. Other keys are claimed by the control.
            bool navigation = m && m->message == WM_KEYDOWN &&
                              ((m->wParam == VK_RETURN && !(Style(h) & ES_WANTRETURN)) || m->wParam == VK_TAB ||
                               m->wParam == VK_ESCAPE);
            if (!navigation)
                code |= DLGC_WANTALLKEYS;
        }
        return code;
    }
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<LPCWSTR>(lParam);
        QString s = text ? QString::fromStdWString(text) : QString();
        // The limit applies here as it does to typing, but the cut is silent: no EN_MAXTEXT is
        // sent.
        if (s.size() > r->limit)
            s.truncate(r->limit);
        SetAllText(r, s);
        Changed(r);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf || wParam == 0)
            return 0;
        std::wstring t = WindowText(*r, true).toStdWString();
        // One place is kept for the terminator: a buffer of 5 takes 4 characters and a null. The
        // answer leaves the null out.
        size_t n = std::min(t.size(), size_t(wParam) - 1);
        std::wmemcpy(buf, t.c_str(), n);
        buf[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(WindowText(*r, true).toStdWString().size());
    case WM_SETFONT: {
        QTextCharFormat f;
        FormatFromFont(f, FontOf(reinterpret_cast<HFONT>(wParam)));
        r->defaultFormat.merge(f);
        ApplyDefault(*r);
        // The existing text is changed as well, since runs that carry their own family or size
        // would not follow the default font.
        Cursor(*r, 0, Length(*r)).mergeCharFormat(f);
        Relayout(*r);
        UpdateScrollBar(*r);
        LRESULT res = DefWindowProcW(h, msg, wParam, lParam);
        if (LOWORD(lParam))
            Redraw(*r);
        return res;
    }
    case WM_SETFOCUS:
        r->focus = true;
        Redraw(*r);
        NotifyCommand(h, EN_SETFOCUS);
        return 0;
    // A drag cannot go on without the focus, so later mouse moves must not extend the selection.
    case WM_KILLFOCUS:
        r->focus = false;
        r->dragging = false;
        Redraw(*r);
        NotifyCommand(h, EN_KILLFOCUS);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        Paint(r);
        return 0;
    case WM_SIZE:
        Relayout(*r);
        ClampScroll(*r);
        UpdateScrollBar(*r);
        Redraw(*r);
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_ENABLE:
        Redraw(*r);
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    return std::nullopt;
}

// The keyboard, the pointer, links under it and the scroll bar.
std::optional<LRESULT> RichInputMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = r->hwnd;
    switch (msg) {
    case WM_CHAR:
        TypeChar(r, wchar_t(wParam), wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        KeyDown(r, wParam, lParam);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(h, &p);
            // The hand shows over links whether or not the parent listens for EN_LINK.
            bool link = LinkAt(*r, CharUnder(*r, p)).has_value();
            SetCursor(LoadCursorW(nullptr, link ? IDC_HAND : IDC_IBEAM));
            return TRUE;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN: {
        if (LinkNotify(r, msg, wParam, lParam))
            return 0;
        // The focus comes first, so the parent hears of it before the selection moves. Its
        // handlers may destroy the window, as may those of the selection change, so both are
        // followed by a test of alive.
        if (GetFocus() != h)
            SetFocus(h);
        if (!r->alive)
            return 0;
        int at = CharFromPoint(*r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // With Shift the old anchor stays and the click extends the selection. Scrolling is off
        // for a click: the place is in view already, and moving the text under the pointer would
        // disturb a following drag.
        SetSelection(r, (wParam & MK_SHIFT) ? r->anchor : at, at, false);
        if (!r->alive)
            return 0;
        r->dragging = true;
        // The capture keeps mouse moves coming when the pointer leaves the window, where
        // SetSelection then scrolls the caret into view.
        SetCapture(h);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (r->dragging) {
            int at = CharFromPoint(*r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            SetSelection(r, r->anchor, at);
        } else {
            LinkNotify(r, msg, wParam, lParam);
        }
        return 0;
    case WM_LBUTTONUP:
        if (LinkNotify(r, msg, wParam, lParam))
            return 0;
        if (r->dragging) {
            r->dragging = false;
            if (GetCapture() == h)
                ReleaseCapture();
        }
        return 0;
    case WM_LBUTTONDBLCLK: {
        if (LinkNotify(r, msg, wParam, lParam))
            return 0;
        int at = CharFromPoint(*r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        QTextCursor c = Cursor(*r, at, at);
        c.select(QTextCursor::WordUnderCursor);
        SetSelection(r, c.selectionStart(), c.selectionEnd());
        return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        if (LinkNotify(r, msg, wParam, lParam))
            return 0;
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the button's release will not arrive here and the
        // drag must end now.
        if (reinterpret_cast<HWND>(lParam) != h)
            r->dragging = false;
        return 0;
    case WM_MOUSEWHEEL:
        // A notch is WHEEL_DELTA and moves three lines of the caret's height. A positive delta
        // scrolls towards the top: one notch at 16 pixels a line gives -1 * 3 * 16 = -48.
        Scroll(r, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3 * LineHeight(*r));
        return 0;
    case WM_VSCROLL: {
        RECT fr = FormatRect(h);
        int page = std::max(1, int(fr.bottom - fr.top));
        int line = LineHeight(*r);
        int to = ctl::ScrollCodeTarget(h, SB_VERT, LOWORD(wParam), r->scrollY, line, page, DocHeight(*r));
        if (to != r->scrollY)
            Scroll(r, to - r->scrollY);
        return 0;
    }
    }
    return std::nullopt;
}

// Changing the text: the clipboard, undo, replacing, the limit and the modified flag.
std::optional<LRESULT> RichEditingMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = r->hwnd;
    switch (msg) {
    case WM_COPY:
        CopySelection(*r);
        return 0;
    case WM_CUT:
        // Tested before copying. Replace would refuse the deletion anyway, but the selection would
        // already have gone to the clipboard.
        if (ReadOnly(h))
            return 0;
        CopySelection(*r);
        Replace(r, QString(), true, Source::User, msg, wParam, lParam);
        return 0;
    case WM_CLEAR:
        Replace(r, QString(), true, Source::User, msg, wParam, lParam);
        return 0;
    case WM_PASTE:
        Replace(r, ClipboardText(), true, Source::User, msg, wParam, lParam);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
    case EM_REDO: {
        if (ReadOnly(h))
            return FALSE;
        bool redo = msg == EM_REDO;
        if (!(redo ? r->doc->isRedoAvailable() : r->doc->isUndoAvailable()))
            return FALSE;
        // Qt moves this cursor to the place the step changed, and the record takes its selection
        // over, so the user sees what was undone.
        QTextCursor c = Cursor(*r, r->anchor, r->caret);
        if (redo)
            r->doc->redo(&c);
        else
            r->doc->undo(&c);
        r->anchor = c.anchor();
        r->caret = c.position();
        r->modified = true;
        Relayout(*r);
        ScrollToCaret(*r);
        Redraw(*r);
        Changed(r);
        return TRUE;
    }
    case EM_CANUNDO:
        return r->doc->isUndoAvailable();
    case EM_CANREDO:
        return r->doc->isRedoAvailable();
    case EM_EMPTYUNDOBUFFER:
        // With the history gone, pictures that are no longer in the text cannot return, so the
        // table can let them go.
        r->doc->clearUndoRedoStacks();
        DropUnusedObjects(*r);
        return 0;
    case EM_CANPASTE:
        return !ClipboardText().isEmpty();
    case EM_REPLACESEL:
        Replace(r, QString::fromStdWString(lParam ? reinterpret_cast<LPCWSTR>(lParam) : L""), wParam != 0,
                Source::Caller, msg, wParam, lParam);
        return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
        LONG n = msg == EM_LIMITTEXT ? LONG(wParam) : LONG(lParam);
        // Zero or less asks for the default of the message used: EM_LIMITTEXT then allows
        // 0x7FFFFFFE characters and EM_EXLIMITTEXT goes back to 32767. A lower limit does not cut
        // text that is already there.
        r->limit = n > 0 ? n : (msg == EM_LIMITTEXT ? 0x7FFFFFFE : kDefaultLimit);
        return 0;
    }
    case EM_GETLIMITTEXT:
        return r->limit;
    case EM_GETMODIFY:
        return r->modified;
    case EM_SETMODIFY:
        r->modified = wParam != 0;
        return 0;
    }
    return std::nullopt;
}

// The selection and reading the text.
std::optional<LRESULT> RichTextMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(SelMin(*r));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(SelMax(*r));
        // The packed answer has 16 bits for each end, so larger positions show as 0xFFFF. Callers
        // with longer texts read the two pointers, which get the full values.
        return MAKELRESULT(std::min(SelMin(*r), 0xFFFF), std::min(SelMax(*r), 0xFFFF));
    case EM_SETSEL:
        SetSelWin32(r, LONG(wParam), LONG(lParam));
        return 0;
    case EM_EXGETSEL:
        if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam))
            *cr = CHARRANGE{SelMin(*r), SelMax(*r)};
        return 0;
    case EM_EXSETSEL:
        if (auto* cr = reinterpret_cast<CHARRANGE*>(lParam))
            SetSelWin32(r, cr->cpMin, cr->cpMax);
        return SelMax(*r);
    case EM_SELECTIONTYPE:
        return SelType(*r);
    case EM_GETSELTEXT: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        std::wstring t = RangeText(*r, SelMin(*r), SelMax(*r)).toStdWString();
        // The message carries no buffer size, so the caller must provide the selection's length
        // and one more for the null. GetSelText sizes its buffer that way.
        if (buf) {
            std::wmemcpy(buf, t.c_str(), t.size());
            buf[t.size()] = 0;
        }
        return LRESULT(t.size());
    }
    case EM_GETTEXTRANGE: {
        auto* tr = reinterpret_cast<TEXTRANGEW*>(lParam);
        if (!tr || !tr->lpstrText)
            return 0;
        int len = Length(*r);
        int a = std::clamp<int>(tr->chrg.cpMin, 0, len);
        // The end is clamped to no less than the start, so a reversed range reads as empty. The
        // buffer needs room for the range and a terminator.
        int b = tr->chrg.cpMax < 0 ? len : std::clamp<int>(tr->chrg.cpMax, a, len);
        std::wstring t = RangeText(*r, a, b).toStdWString();
        std::wmemcpy(tr->lpstrText, t.c_str(), t.size());
        tr->lpstrText[t.size()] = 0;
        return LRESULT(t.size());
    }
    case EM_GETTEXTLENGTHEX: {
        auto* gt = reinterpret_cast<GETTEXTLENGTHEX*>(wParam);
        DWORD flags = gt ? gt->flags : GTL_DEFAULT;
        UINT cp = gt ? gt->codepage : 1200;
        // In characters with one per break, the length is the document's own count.
        if (!(flags & (GTL_USECRLF | GTL_NUMBYTES)))
            return LRESULT(Length(*r));
        QString t = WindowText(*r, (flags & GTL_USECRLF) != 0);
        if ((flags & GTL_NUMBYTES) && cp != 1200)
            return LRESULT(vl::WideToGbk(t.toStdWString()).size());
        if (flags & GTL_NUMBYTES)
            return LRESULT(t.size() * 2);
        return LRESULT(t.size());
    }
    case EM_GETTEXTEX: {
        auto* gt = reinterpret_cast<GETTEXTEX*>(wParam);
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!gt || !buf || gt->cb < sizeof(WCHAR))
            return 0;
        QString t = (gt->flags & GT_SELECTION) ? RangeText(*r, SelMin(*r), SelMax(*r)) : WindowText(*r, false);
        if (gt->flags & GT_USECRLF)
            t.replace(QLatin1Char('\r'), QStringLiteral("\r\n"));
        std::wstring w = t.toStdWString();
        // cb counts bytes and includes the terminator: 20 bytes with two-byte characters leave
        // room for 9.
        size_t room = gt->cb / sizeof(WCHAR) - 1;
        size_t n = std::min(room, w.size());
        std::wmemcpy(buf, w.c_str(), n);
        buf[n] = 0;
        return LRESULT(n);
    }
    case EM_FINDTEXT:
    case EM_FINDTEXTW:
    case EM_FINDTEXTEX:
    case EM_FINDTEXTEXW:
        return FindText(*r, wParam, lParam, msg == EM_FINDTEXTEX || msg == EM_FINDTEXTEXW);
    }
    return std::nullopt;
}

// Options, events, links and how the selection and background show.
std::optional<LRESULT> RichOptionMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = r->hwnd;
    switch (msg) {
    case EM_SETREADONLY: {
        DWORD style = wParam ? (Style(h) | ES_READONLY) : (Style(h) & ~DWORD(ES_READONLY));
        SetWindowLongPtrW(h, GWL_STYLE, LONG_PTR(style));
        Redraw(*r);
        return TRUE;
    }
    case EM_SETOPTIONS: {
        // Read-only is kept in the window style and not in options, so it is joined in for the
        // operation and split off again afterwards. Either way of setting it then shows in
        // EM_GETOPTIONS.
        DWORD o = r->options | (ReadOnly(h) ? ECO_READONLY : 0);
        switch (wParam) {
        case ECOOP_SET:
            o = DWORD(lParam);
            break;
        case ECOOP_OR:
            o |= DWORD(lParam);
            break;
        case ECOOP_AND:
            o &= DWORD(lParam);
            break;
        case ECOOP_XOR:
            o ^= DWORD(lParam);
            break;
        }
        SendMessageW(h, EM_SETREADONLY, (o & ECO_READONLY) != 0, 0);
        r->options = o & ~DWORD(ECO_READONLY);
        return LRESULT(o);
    }
    case EM_GETOPTIONS:
        return LRESULT(r->options | (ReadOnly(h) ? ECO_READONLY : 0));
    case EM_GETEVENTMASK:
        return r->eventMask;
    case EM_SETEVENTMASK: {
        DWORD old = r->eventMask;
        r->eventMask = DWORD(lParam);
        return old;
    }
    case EM_AUTOURLDETECT: {
        bool on = wParam != 0;
        if (on != r->autoUrl) {
            r->autoUrl = on;
            QTextCursor c(r->doc.get());
            // Marks made for the whole text are not the user's edits, so undo is off while they
            // are set, and Qt empties the history when that happens. The earlier setting comes
            // back at the end.
            bool undo = r->doc->isUndoRedoEnabled();
            r->doc->setUndoRedoEnabled(false);
            if (on) {
                DetectUrls(*r, c, r->doc->begin(), r->doc->lastBlock());
            } else {
                r->autoUrl = true;  // unmarking runs through the same pass with nothing wanted
                QTextCharFormat plain;
                plain.setProperty(kAutoLink, false);
                for (QTextBlock b = r->doc->begin(); b.isValid(); b = b.next())
                    for (auto it = b.begin(); !it.atEnd(); ++it)
                        if (it.fragment().charFormat().boolProperty(kAutoLink)) {
                            QTextCursor f = Cursor(*r, it.fragment().position(),
                                                   it.fragment().position() + it.fragment().length());
                            QTextCharFormat back = plain;
                            back.setFontUnderline(false);
                            back.setProperty(QTextFormat::ForegroundBrush, QBrush());
                            f.mergeCharFormat(back);
                        }
                r->autoUrl = false;
            }
            r->doc->setUndoRedoEnabled(undo);
            Redraw(*r);
        }
        return 0;
    }
    case EM_GETAUTOURLDETECT:
        return r->autoUrl;
    case EM_SETBKGNDCOLOR: {
        // The answer is the colour shown until now, which is the system's window colour while
        // sysBackground is on.
        COLORREF old = r->sysBackground ? GetSysColor(COLOR_WINDOW) : r->background;
        r->sysBackground = wParam != 0;
        r->background = COLORREF(lParam);
        Redraw(*r);
        return LRESULT(old);
    }
    case EM_HIDESELECTION:
        r->hideSelection = wParam != 0;
        Redraw(*r);
        return 0;
    }
    return std::nullopt;
}

// Character and paragraph formats, printing, streams and embedded objects.
std::optional<LRESULT> RichFormatMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = r->hwnd;
    switch (msg) {
    case EM_GETCHARFORMAT: {
        auto* cf = reinterpret_cast<CHARFORMATW*>(lParam);
        if (!cf)
            return 0;
        if (wParam == SCF_DEFAULT) {
            FromQt(r->defaultFormat, r->defaultFormat, *cf, IsFormat2(*cf));
            cf->dwMask = FullMask(IsFormat2(*cf));
            return cf->dwMask;
        }
        return RangeFormat(*r, SelMin(*r), SelMax(*r), *cf);
    }
    case EM_SETCHARFORMAT: {
        auto* cf = reinterpret_cast<const CHARFORMATW*>(lParam);
        if (!cf || cf->cbSize < sizeof(CHARFORMATW))
            return 0;
        SetCharFormat(r, wParam, *cf);
        return 1;
    }
    case EM_GETPARAFORMAT: {
        auto* pf = reinterpret_cast<PARAFORMAT*>(lParam);
        if (!pf)
            return 0;
        // The first paragraph of the selection answers for all of it. Unlike character formats,
        // the mask does not tell whether the others differ.
        ReadPara(Cursor(*r, SelMin(*r), SelMin(*r)).blockFormat(), *pf, pf->cbSize >= sizeof(PARAFORMAT2));
        return pf->dwMask;
    }
    case EM_SETPARAFORMAT: {
        auto* pf = reinterpret_cast<const PARAFORMAT*>(lParam);
        if (!pf || pf->cbSize < sizeof(PARAFORMAT))
            return 0;
        QTextBlock first = r->doc->findBlock(SelMin(*r)), last = r->doc->findBlock(SelMax(*r));
        for (QTextBlock b = first; b.isValid(); b = b.next()) {
            // Starts from the paragraph's present format, which ApplyPara needs for relative
            // indents and which keeps attributes outside the mask. The paragraph holding the
            // selection's end is included, even when the selection stops at its start.
            QTextBlockFormat f = b.blockFormat();
            ApplyPara(f, *pf, pf->cbSize >= sizeof(PARAFORMAT2));
            QTextCursor(b).setBlockFormat(f);
            if (b == last)
                break;
        }
        Relayout(*r);
        UpdateScrollBar(*r);
        Redraw(*r);
        return TRUE;
    }
    case EM_GETOLEINTERFACE: {
        auto** out = reinterpret_cast<IRichEditOle**>(lParam);
        if (!out)
            return FALSE;
        // One interface object serves the control while anyone holds it. Each request adds a
        // reference that the caller must release; the record's own pointer adds none.
        if (!r->ole) {
            r->ole = new RichOle(h);
            r->ole->AddRef();
            *out = r->ole;
            return TRUE;
        }
        r->ole->AddRef();
        *out = r->ole;
        return TRUE;
    }
    case EM_FORMATRANGE:
        return FormatRange(*r, wParam, reinterpret_cast<const FORMATRANGE*>(lParam));
    case EM_STREAMIN:
        return StreamIn(r, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_STREAMOUT:
        return StreamOut(*r, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    }
    return std::nullopt;
}

// Lines, positions and scrolling.
std::optional<LRESULT> RichLineMessage(const std::shared_ptr<Rich>& r, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case EM_GETLINECOUNT:
        return LRESULT(Lines(*r).size());
    case EM_LINEINDEX: {
        auto lines = Lines(*r);
        // The value -1 stands for the caret's line. A line that does not exist answers -1, which
        // cannot be a valid start.
        int line = int(wParam) == -1 ? LineOf(lines, r->caret) : int(wParam);
        return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].start : -1;
    }
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR: {
        auto lines = Lines(*r);
        int pos = msg == EM_EXLINEFROMCHAR ? int(lParam) : int(wParam);
        if (pos < 0)
            pos = SelMin(*r);
        return LineOf(lines, std::clamp(pos, 0, Length(*r)));
    }
    case EM_LINELENGTH: {
        auto lines = Lines(*r);
        int pos = int(wParam) < 0 ? SelMin(*r) : std::clamp(int(wParam), 0, Length(*r));
        // wParam is a character position and not a line number; the answer is the length of the
        // display line that holds it, without the paragraph break.
        return lines[size_t(LineOf(lines, pos))].length;
    }
    case EM_GETLINE: {
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf)
            return 0;
        // On entry the buffer's first WORD holds its size in characters, so it must be read before
        // the text overwrites it.
        WORD room = *reinterpret_cast<WORD*>(buf);
        auto lines = Lines(*r);
        int line = int(wParam);
        if (line < 0 || line >= int(lines.size()))
            return 0;
        const LineRef& l = lines[size_t(line)];
        std::wstring t = RangeText(*r, l.start, l.start + l.length).toStdWString();
        int n = std::min<int>(int(t.size()), room);
        std::wmemcpy(buf, t.c_str(), size_t(n));
        // A line that fills the buffer gets no terminator, so callers have to use the returned
        // count.
        if (n < room)
            buf[n] = 0;
        return n;
    }
    case EM_GETFIRSTVISIBLELINE:
        return FirstVisibleLine(*r);
    case EM_LINESCROLL: {
        auto lines = Lines(*r);
        int first = FirstVisibleLine(*r);
        int target = std::clamp(first + int(lParam), 0, std::max(0, int(lines.size()) - 1));
        // Scrolls by lines, although the offset is in pixels: the target line's top becomes the
        // offset. Sideways one unit is 8 pixels.
        r->scrollY = lines.empty() ? 0 : int(lines[size_t(target)].rect.top());
        r->scrollX = std::max(0, r->scrollX + int(wParam) * 8);
        ClampScroll(*r);
        UpdateScrollBar(*r);
        Redraw(*r);
        return TRUE;
    }
    case EM_SCROLLCARET:
        ScrollToCaret(*r);
        Redraw(*r);
        return 0;
    case EM_GETSCROLLPOS:
        if (auto* p = reinterpret_cast<POINT*>(lParam))
            *p = POINT{r->scrollX, r->scrollY};
        return 1;
    case EM_SETSCROLLPOS:
        if (auto* p = reinterpret_cast<const POINT*>(lParam)) {
            r->scrollX = p->x;
            r->scrollY = p->y;
            ClampScroll(*r);
            UpdateScrollBar(*r);
            Redraw(*r);
        }
        return 1;
    case EM_POSFROMCHAR: {
        // The rich-edit form takes a POINTL to fill and the index; the edit form, the index
        // alone, and answers packed coordinates.
        if (wParam > 0xFFFF) {
            POINT p = PointOfChar(*r, int(lParam));
            *reinterpret_cast<POINT*>(wParam) = p;
            return 0;
        }
        POINT p = PointOfChar(*r, int(wParam));
        return MAKELRESULT(WORD(p.x), WORD(p.y));
    }
    case EM_CHARFROMPOS: {
        auto* p = reinterpret_cast<const POINT*>(lParam);
        if (!p)
            return 0;
        return CharFromPoint(*r, *p);
    }
    }
    return std::nullopt;
}

LRESULT CALLBACK RichEditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE) {
        // The record has to exist before the first message that needs it. Messages that arrive
        // without one go to the default procedure, which also covers those after WM_NCDESTROY.
        auto r = Riches().Create(h);
        r->doc = std::make_unique<QTextDocument>();
        // Without this Qt adds a margin of its own around the text, and the conversions that count
        // only kInset would be off by it.
        r->doc->setDocumentMargin(0);
        r->doc->setUndoRedoEnabled(true);
        FormatFromFont(r->defaultFormat, FontOf(ControlFont(h)));
        ApplyDefault(*r);
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    auto r = Riches().Find(h);
    if (!r)
        return DefWindowProcW(h, msg, wParam, lParam);
    // Runs before the groups, so a message the parent swallows has no effect on the text,
    // selection or focus.
    if (MsgFilter(r, msg, wParam, lParam))
        return 0;
    return DispatchToGroups(r, h, msg, wParam, lParam,
                            {RichWindowMessage, RichInputMessage, RichEditingMessage, RichTextMessage,
                             RichOptionMessage, RichFormatMessage, RichLineMessage});
}

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all, and word selection hangs on it.
ClassRegistration g_richEdit(RICHEDIT_CLASSW, RichEditProc, CS_DBLCLKS);
// Text is wide inside either way.
ClassRegistration g_richEditA(L"RichEdit20A", RichEditProc, CS_DBLCLKS);

} // namespace
} // namespace vl::mfc::ctl

// --- CRichEditCtrl ------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CRichEditCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(RICHEDIT_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CRichEditCtrl::CreateEx(DWORD dwExStyle, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::CreateEx(dwExStyle, RICHEDIT_CLASSW, nullptr, dwStyle, rect, pParentWnd, nID);
}

namespace {
// T may be deduced as const, so read-only strings and structures can be passed as well.
template <typename T>
LPARAM Lp(T* p)
{
    return reinterpret_cast<LPARAM>(p);
}
} // namespace

void CRichEditCtrl::SetSel(long nStartChar, long nEndChar)
{
    CHARRANGE cr{LONG(nStartChar), LONG(nEndChar)};
    SendMessage(EM_EXSETSEL, 0, Lp(&cr));
}
void CRichEditCtrl::SetSel(CHARRANGE& cr)
{
    SendMessage(EM_EXSETSEL, 0, Lp(&cr));
}
void CRichEditCtrl::GetSel(long& nStartChar, long& nEndChar) const
{
    CHARRANGE cr;
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, Lp(&cr));
    // The answer is ordered, smaller position first, so the direction in which the user selected
    // is not visible here.
    nStartChar = cr.cpMin;
    nEndChar = cr.cpMax;
}
void CRichEditCtrl::GetSel(CHARRANGE& cr) const
{
    ::SendMessageW(m_hWnd, EM_EXGETSEL, 0, Lp(&cr));
}
WORD CRichEditCtrl::GetSelectionType() const
{
    return WORD(::SendMessageW(m_hWnd, EM_SELECTIONTYPE, 0, 0));
}
long CRichEditCtrl::GetSelText(LPWSTR lpBuf) const
{
    return long(::SendMessageW(m_hWnd, EM_GETSELTEXT, 0, Lp(lpBuf)));
}
CString CRichEditCtrl::GetSelText() const
{
    CHARRANGE cr;
    GetSel(cr);
    // The selection's length in positions is also its length in characters, as a break is one
    // '\r'; one more is added for the null that the message writes.
    std::wstring buf(size_t(std::max<LONG>(cr.cpMax - cr.cpMin, 0)) + 1, L'\0');
    long n = GetSelText(buf.data());
    buf.resize(size_t(std::max<long>(n, 0)));
    return CString(buf.c_str());
}
int CRichEditCtrl::GetTextRange(int nFirst, int nLast, CString& refString) const
{
    int len = int(GetTextLengthEx(GTL_NUMCHARS));
    // The end is settled before the buffer is sized, so -1 means the rest of the text. A first
    // position beyond the end gives a buffer of one, which suffices because the procedure then
    // reads an empty range.
    if (nLast < 0 || nLast > len)
        nLast = len;
    std::wstring buf(size_t(std::max(nLast - nFirst, 0)) + 1, L'\0');
    TEXTRANGEW tr;
    tr.chrg = CHARRANGE{nFirst, nLast};
    tr.lpstrText = buf.data();
    int n = int(::SendMessageW(m_hWnd, EM_GETTEXTRANGE, 0, Lp(&tr)));
    buf.resize(size_t(std::max(n, 0)));
    refString = CString(buf.c_str());
    return n;
}
void CRichEditCtrl::ReplaceSel(LPCWSTR lpszNewText, BOOL bCanUndo)
{
    // A null text deletes the selection, since the procedure reads it as an empty string.
    SendMessage(EM_REPLACESEL, WPARAM(bCanUndo), Lp(lpszNewText));
}
long CRichEditCtrl::GetTextLength() const
{
    // Counts breaks as "\r\n", so it exceeds the last text position by one for each break.
    // GetTextLengthEx without flags gives the count that matches positions.
    return long(::SendMessageW(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
}
long CRichEditCtrl::GetTextLengthEx(DWORD dwFlags, UINT uCodePage) const
{
    GETTEXTLENGTHEX gt;
    gt.flags = dwFlags;
    gt.codepage = uCodePage;
    return long(::SendMessageW(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gt), 0));
}
void CRichEditCtrl::LimitText(long nChars)
{
    SendMessage(EM_EXLIMITTEXT, 0, LPARAM(nChars));
}
long CRichEditCtrl::GetLimitText() const
{
    return long(::SendMessageW(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}
BOOL CRichEditCtrl::SetReadOnly(BOOL bReadOnly)
{
    return BOOL(SendMessage(EM_SETREADONLY, WPARAM(bReadOnly), 0));
}
void CRichEditCtrl::HideSelection(BOOL bHide, BOOL bPerm)
{
    SendMessage(EM_HIDESELECTION, WPARAM(bHide), LPARAM(bPerm));
}
long CRichEditCtrl::FindText(DWORD dwFlags, FINDTEXTEX* pFindText) const
{
    return long(::SendMessageW(m_hWnd, EM_FINDTEXTEXW, WPARAM(dwFlags), Lp(pFindText)));
}
DWORD CRichEditCtrl::GetEventMask() const
{
    return DWORD(::SendMessageW(m_hWnd, EM_GETEVENTMASK, 0, 0));
}
DWORD CRichEditCtrl::SetEventMask(DWORD dwEventMask)
{
    return DWORD(SendMessage(EM_SETEVENTMASK, 0, LPARAM(dwEventMask)));
}
void CRichEditCtrl::SetOptions(WORD wOp, DWORD dwFlags)
{
    SendMessage(EM_SETOPTIONS, WPARAM(wOp), LPARAM(dwFlags));
}
UINT CRichEditCtrl::GetOptions() const
{
    return UINT(::SendMessageW(m_hWnd, EM_GETOPTIONS, 0, 0));
}
BOOL CRichEditCtrl::SetAutoURLDetect(BOOL bEnable)
{
    // The message answers 0 on success, which is turned into TRUE here.
    return SendMessage(EM_AUTOURLDETECT, WPARAM(bEnable), 0) == 0;
}
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL bSysColor, COLORREF cr)
{
    return COLORREF(SendMessage(EM_SETBKGNDCOLOR, WPARAM(bSysColor), LPARAM(cr)));
}
long CRichEditCtrl::StreamIn(int nFormat, EDITSTREAM& es)
{
    return long(SendMessage(EM_STREAMIN, WPARAM(nFormat), Lp(&es)));
}
long CRichEditCtrl::StreamOut(int nFormat, EDITSTREAM& es)
{
    return long(SendMessage(EM_STREAMOUT, WPARAM(nFormat), Lp(&es)));
}
BOOL CRichEditCtrl::CanUndo() const
{
    return BOOL(::SendMessageW(m_hWnd, EM_CANUNDO, 0, 0));
}
BOOL CRichEditCtrl::CanRedo() const
{
    return BOOL(::SendMessageW(m_hWnd, EM_CANREDO, 0, 0));
}
BOOL CRichEditCtrl::Undo()
{
    return BOOL(SendMessage(EM_UNDO, 0, 0));
}
BOOL CRichEditCtrl::Redo()
{
    return BOOL(SendMessage(EM_REDO, 0, 0));
}
void CRichEditCtrl::EmptyUndoBuffer()
{
    SendMessage(EM_EMPTYUNDOBUFFER, 0, 0);
}
BOOL CRichEditCtrl::CanPaste(UINT nFormat) const
{
    return BOOL(::SendMessageW(m_hWnd, EM_CANPASTE, WPARAM(nFormat), 0));
}
void CRichEditCtrl::Cut()
{
    SendMessage(WM_CUT, 0, 0);
}
void CRichEditCtrl::Copy()
{
    SendMessage(WM_COPY, 0, 0);
}
void CRichEditCtrl::Paste()
{
    SendMessage(WM_PASTE, 0, 0);
}
void CRichEditCtrl::Clear()
{
    SendMessage(WM_CLEAR, 0, 0);
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const
{
    // The size tells the control which of the two structures it was given, so callers need not set
    // it. The overload for CHARFORMAT2 sets the larger one and gets weight and background as well.
    cf.cbSize = sizeof(CHARFORMAT);
    return DWORD(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, Lp(&cf)));
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2& cf) const
{
    cf.cbSize = sizeof(CHARFORMAT2);
    return DWORD(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_SELECTION, Lp(&cf)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const
{
    cf.cbSize = sizeof(CHARFORMAT);
    return DWORD(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, Lp(&cf)));
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& cf) const
{
    cf.cbSize = sizeof(CHARFORMAT2);
    return DWORD(::SendMessageW(m_hWnd, EM_GETCHARFORMAT, SCF_DEFAULT, Lp(&cf)));
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf)
{
    cf.cbSize = sizeof(CHARFORMAT);
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, Lp(&cf)));
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2& cf)
{
    cf.cbSize = sizeof(CHARFORMAT2);
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, Lp(&cf)));
}
BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMAT& cf)
{
    cf.cbSize = sizeof(CHARFORMAT);
    // Formats the word at the caret when nothing is selected; with a selection it does the same as
    // SetSelectionCharFormat.
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, Lp(&cf)));
}
BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMAT2& cf)
{
    cf.cbSize = sizeof(CHARFORMAT2);
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, Lp(&cf)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf)
{
    cf.cbSize = sizeof(CHARFORMAT);
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, Lp(&cf)));
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf)
{
    cf.cbSize = sizeof(CHARFORMAT2);
    return BOOL(SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, Lp(&cf)));
}
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const
{
    pf.cbSize = sizeof(PARAFORMAT);
    return DWORD(::SendMessageW(m_hWnd, EM_GETPARAFORMAT, 0, Lp(&pf)));
}
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT2& pf) const
{
    // The larger size is what makes the control fill in spacing before, after and between lines.
    pf.cbSize = sizeof(PARAFORMAT2);
    return DWORD(::SendMessageW(m_hWnd, EM_GETPARAFORMAT, 0, Lp(&pf)));
}
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf)
{
    pf.cbSize = sizeof(PARAFORMAT);
    return BOOL(SendMessage(EM_SETPARAFORMAT, 0, Lp(&pf)));
}
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT2& pf)
{
    pf.cbSize = sizeof(PARAFORMAT2);
    return BOOL(SendMessage(EM_SETPARAFORMAT, 0, Lp(&pf)));
}
int CRichEditCtrl::GetLineCount() const
{
    return int(::SendMessageW(m_hWnd, EM_GETLINECOUNT, 0, 0));
}
int CRichEditCtrl::LineIndex(int nLine) const
{
    return int(::SendMessageW(m_hWnd, EM_LINEINDEX, WPARAM(nLine), 0));
}
int CRichEditCtrl::LineLength(int nLine) const
{
    // The argument goes out unchanged and the control takes it as a character position. For line
    // n, pass LineIndex(n).
    return int(::SendMessageW(m_hWnd, EM_LINELENGTH, WPARAM(nLine), 0));
}
long CRichEditCtrl::LineFromChar(long nIndex) const
{
    return long(::SendMessageW(m_hWnd, EM_EXLINEFROMCHAR, 0, LPARAM(nIndex)));
}
int CRichEditCtrl::GetLine(int nIndex, LPWSTR lpszBuffer, int nMaxLength) const
{
    // The size is written into the buffer itself, so a null or empty buffer has to be refused
    // before the next line. Sizes above 0xFFFF do not fit the WORD and are lowered to it.
    if (!lpszBuffer || nMaxLength <= 0)
        return 0;
    *reinterpret_cast<WORD*>(lpszBuffer) = WORD(std::min(nMaxLength, 0xFFFF));
    return int(::SendMessageW(m_hWnd, EM_GETLINE, WPARAM(nIndex), Lp(lpszBuffer)));
}
int CRichEditCtrl::GetFirstVisibleLine() const
{
    return int(::SendMessageW(m_hWnd, EM_GETFIRSTVISIBLELINE, 0, 0));
}
void CRichEditCtrl::LineScroll(int nLines, int nChars)
{
    SendMessage(EM_LINESCROLL, WPARAM(nChars), LPARAM(nLines));
}
int CRichEditCtrl::CharFromPos(CPoint pt) const
{
    // The message needs the address of a POINT, and pt is copied to provide one.
    POINT p = pt;
    return int(::SendMessageW(m_hWnd, EM_CHARFROMPOS, 0, Lp(&p)));
}
CPoint CRichEditCtrl::PosFromChar(UINT nChar) const
{
    // Passing this address selects the form that fills a point. The packed form would cut
    // coordinates to 16 bits and reach only positions up to 0xFFFF.
    POINT p{};
    ::SendMessageW(m_hWnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), LPARAM(nChar));
    return CPoint(p.x, p.y);
}
IRichEditOle* CRichEditCtrl::GetIRichEditOle() const
{
    IRichEditOle* ole = nullptr;
    ::SendMessageW(m_hWnd, EM_GETOLEINTERFACE, 0, Lp(&ole));
    // The caller owns one reference to the result and must release it. It stays null when the
    // control gave no interface.
    return ole;
}
