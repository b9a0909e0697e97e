// Fonts and text output: LOGFONT to a resolved QFont with GDI metrics (cached per font),
// TextOut, ExtTextOut, DrawText with its layout flags, extents and character widths, the
// Marlett shapes, device capabilities and MulDiv.

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPolygon>
#include <QRawFont>
#include <QStringList>

#include "mfc/dc.h"
#include "mfc/font.h"
#include "mfc/gdi_object.h"
#include "mfc/system_metrics.h"
#include "win/program_folder.h"

#include <fontconfig/fontconfig.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vl::mfc::gdi {

// Resolves a LOGFONT once into a QFont, its metrics and GDI figures, which the measuring and
// drawing functions here share through CacheOf, so what is measured and what is drawn rest on the
// same numbers. A call finds its DC, takes the current font's cache and then either sums widths or
// resolves the DC's surface and paints with the cached font. DrawText first lays its text out into
// lines, while ExtTextOut places a single run by the DC's alignment. MakeCache fills the fields
// after construction, and readers get the object as const.
struct FontCache {
    explicit FontCache(const QFont& f) : font(f), fm(f) {}
    QFont font;
    QFontMetrics fm;
    bool marlett = false;
    int em = 0;  // the character height in pixels
    TEXTMETRICW tm;
    QString family;  // what the face resolved to

    // Width in pixels of a run without tab expansion. Marlett shapes fill square cells, so three
    // characters at em 16 take 48; other faces sum the advances Qt reports for the font.
    int Width(QStringView s) const
    {
        if (s.isEmpty())
            return 0;
        return marlett ? em * int(s.size()) : fm.horizontalAdvance(s.toString());
    }
    // Distance from one line's top to the next. External leading is added only on request, as GDI
    // does for DT_EXTERNALLEADING.
    int LineHeight(bool externalLeading) const
    {
        return tm.tmHeight + (externalLeading ? tm.tmExternalLeading : 0);
    }
};

namespace {

// Asks the dynamic linker which module holds this function's own address, which gives the folder
// of the library or program this code was linked into. The result keeps its trailing slash so a
// file name can be appended directly; it is empty when the lookup fails or the path has no slash.
std::string FolderOfLayer()
{
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&FolderOfLayer), &info) == 0 || !info.dli_fname)
        return {};
    std::string path = info.dli_fname;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The program's face mapping joins fontconfig's before the first font is resolved, so the
// Windows face names find installed fonts wherever Qt asks fontconfig.
const std::string& LoadFontConfig()
{
    // The static initialiser runs the search once per process, and concurrent first callers wait
    // for it. The outcome is kept even when it is an empty string, so a mapping file added later
    // is not picked up.
    static const std::string file = [] {
        // The executable's folder comes first, so a fonts.conf beside the program takes precedence
        // over one beside this module. A file that fails to load is reported, and the search goes
        // on to the next folder.
        for (const std::string& folder : {vl::ExecutableFolder(), FolderOfLayer()}) {
            std::string path = folder + "fonts.conf";
            if (folder.empty() || ::access(path.c_str(), R_OK) != 0)
                continue;
            // Loading into fontconfig's current configuration adds these rules to the system's
            // rather than replacing them.
            FcConfig* config = FcConfigGetCurrent();
            if (config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(path.c_str()), FcTrue))
                return path;
            std::fprintf(stderr, "velmor: cannot load the font mapping %s\n", path.c_str());
        }
        return std::string();
    }();
    return file;
}

// The program's mapping alone, without the system's rules: it names, for a Windows face, the
// families to use in the order they are preferred.
FcConfig* FaceMapping()
{
    // Built once and kept for the life of the process; a null result is kept as well, and
    // InstalledFamiliesFor then yields an empty list.
    static FcConfig* const mapping = []() -> FcConfig* {
        const std::string& file = LoadFontConfig();
        if (file.empty())
            return nullptr;
        FcConfig* config = FcConfigCreate();
        // FcFalse keeps fontconfig quiet here, because LoadFontConfig has already parsed the same
        // file with complaints turned on.
        if (config && FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcFalse))
            return config;
        if (config)
            FcConfigDestroy(config);
        return nullptr;
    }();
    return mapping;
}

// The installed families a Windows face maps to, best first; empty when the mapping names none
// that is installed. Qt is handed these rather than the face: a family its database does not
// know sends it through fontconfig's full sort of every installed font, once per face, style
// and script, before it lands on the same first choice.
QStringList InstalledFamiliesFor(const QString& face)
{
    // The lock covers both the lookup and the work of filling an entry, so two threads asking for
    // the same face do not compute it twice. Empty answers are stored too, which spares unmapped
    // faces a repeat of the substitution.
    static std::mutex lock;
    static std::map<QString, QStringList> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(face);
    if (it != known.end())
        return it->second;
    QStringList families;
    if (FcConfig* mapping = FaceMapping()) {
        FcPattern* pattern = FcPatternCreate();
        const QByteArray name = face.toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        // Substitution edits the pattern's family list according to the mapping's rules, leaving
        // the names in order of preference. The pattern started with the face itself, so the face
        // can appear among the results when it is installed.
        FcConfigSubstitute(mapping, pattern, FcMatchPattern);
        const QStringList installed = QFontDatabase::families();
        FcChar8* family = nullptr;
        // Walks the family values by index until fontconfig reports no further match. The returned
        // string belongs to the pattern, so each name is copied into a QString before the pattern
        // is destroyed. Names are compared without case, and a repeated family keeps its first,
        // most preferred place.
        for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
            const QString f = QString::fromUtf8(reinterpret_cast<const char*>(family));
            if (installed.contains(f, Qt::CaseInsensitive) && !families.contains(f, Qt::CaseInsensitive))
                families << f;
        }
        FcPatternDestroy(pattern);
    }
    known.emplace(face, families);
    return families;
}

// The face name is read up to its terminator, so lfFaceName must be terminated. The test looks at
// the requested name, not at what the font resolves to.
bool IsMarlett(const LOGFONTW& lf)
{
    return QString::fromWCharArray(lf.lfFaceName).compare(u"Marlett", Qt::CaseInsensitive) == 0;
}

// Carries over everything in the LOGFONT except size and width, which MakeCache sets because they
// depend on measuring this font. An empty face name leaves Qt's default family in place.
QFont BaseFont(const LOGFONTW& lf)
{
    QFont f;
    QString face = QString::fromWCharArray(lf.lfFaceName);
    if (!face.isEmpty()) {
        QStringList families = InstalledFamiliesFor(face);
        // With no mapped family installed, the face name itself goes to Qt, which then does its
        // own matching.
        f.setFamilies(families.isEmpty() ? QStringList {face} : families);
    }
    f.setStyleHint(QFont::SansSerif);
    // A weight of zero means the caller does not care, so Qt's default stays. Other positive
    // weights are clamped to 1 to 1000, the range Qt accepts.
    if (lf.lfWeight > 0)
        f.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setKerning(false);  // GDI places characters by their advances
    if (lf.lfQuality == NONANTIALIASED_QUALITY)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

// The face's cell (ascent + descent) per pixel of em, read at 100 pixels. The reading comes from
// a copy, resized, of the face at the em the cell most likely gives (the usual faces' cells are
// about 1.17 em), which the text then draws with: a font of its own at 100 pixels gives the
// same figures but costs fontconfig a substitution and a match over every installed font, for
// a size nothing draws.
double CellPerEm(QFont f, int cell)
{
    // For a cell of 16 the guess is 16 / 1.17 = 13.7, rounded to 14 pixels. The font arrives by
    // value, so resizing it here leaves the caller's copy alone.
    f.setPixelSize(std::max(1, int(std::lround(cell / 1.17))));
    QRawFont raw = QRawFont::fromFont(f);
    raw.setPixelSize(100);
    if (raw.isValid())
        return (raw.ascent() + raw.descent()) / 100.0;
    // Without a usable raw font the ratio comes from ordinary metrics at 100 pixels, the dearer
    // route.
    f.setPixelSize(100);
    QFontMetricsF m(f);
    return (m.ascent() + m.descent()) / 100.0;
}

// The em size that gives a cell (ascent + descent) of at most `cell` pixels.
int EmForCell(QFont f, int cell)
{
    double ratio = CellPerEm(f, cell);
    // A cell of 16 at a ratio of 1.17 gives 13.7, so em starts at 14. The floor of 0.1 on the
    // ratio keeps a face that reports no height from causing a division by zero or an enormous
    // size.
    int em = std::max(1, int(std::lround(cell / std::max(ratio, 0.1))));
    // Rounding can leave the real cell a pixel too tall: if em 14 measures 17 against a cell of
    // 16, em drops to 13 and is measured again. The correction takes at most four steps and does
    // not go below 1.
    for (int i = 0; i < 4 && em > 1; ++i) {
        f.setPixelSize(em);
        QFontMetrics fm(f);
        if (fm.ascent() + fm.descent() <= cell)
            break;
        --em;
    }
    return em;
}

// Turns a LOGFONT into a filled FontCache. The order matters: the mapping is loaded before a font
// is resolved, the size is settled before the stretch is measured, and both are set before
// FontCache takes its copy and metrics, since later changes to the local font would not reach
// them.
std::shared_ptr<const FontCache> MakeCache(const LOGFONTW& lf)
{
    LoadFontConfig();
    QFont f = BaseFont(lf);
    bool marlett = IsMarlett(lf);
    // GDI reads a negative height as the em size and a positive one as the whole cell, so -13
    // gives em 13 directly while 16 goes through EmForCell. Zero asks for a default, here an em of
    // 12. Marlett's cell is its em, so either sign gives the same size.
    int h = lf.lfHeight == 0 ? -12 : lf.lfHeight;
    int em = h < 0 ? -h : (marlett ? h : EmForCell(f, h));
    em = std::clamp(em, 1, 4096);
    f.setPixelSize(em);
    if (lf.lfWidth > 0 && !marlett) {
        // A requested average width stretches the face.
        int natural = QFontMetrics(f).averageCharWidth();
        // Stretch is a percentage: a requested average of 6 against a natural 8 gives 75. It is
        // computed from metrics at the final pixel size, and a face reporting no average width is
        // left unstretched.
        if (natural > 0)
            f.setStretch(std::clamp(int(std::lround(100.0 * lf.lfWidth / natural)), 1, 4000));
    }
    auto c = std::make_shared<FontCache>(f);
    c->marlett = marlett;
    c->em = em;
    TEXTMETRICW& tm = c->tm;
    // The Marlett shapes are drawn by DrawMarlett rather than taken from a font, so their metrics
    // describe a square of em by em instead of whatever face Qt found.
    if (marlett) {
        tm.tmHeight = em;
        tm.tmAscent = em;
        tm.tmAveCharWidth = tm.tmMaxCharWidth = em;
        c->family = QStringLiteral("Marlett");
    } else {
        tm.tmAscent = c->fm.ascent();
        tm.tmDescent = c->fm.descent();
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
        tm.tmExternalLeading = std::max(0, c->fm.leading());
        tm.tmAveCharWidth = c->fm.averageCharWidth();
        tm.tmMaxCharWidth = c->fm.maxWidth();
        c->family = QFontInfo(f).family();
    }
    // Internal leading is the part of the cell beyond the em: a height of 16 with em 13 gives 3.
    // It is held at zero for faces whose cell is smaller than their em.
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - em);
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmItalic = lf.lfItalic;
    tm.tmUnderlined = lf.lfUnderline;
    tm.tmStruckOut = lf.lfStrikeOut;
    tm.tmCharSet = lf.lfCharSet;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    bool fixed = !marlett && QFontInfo(f).fixedPitch();
    // TMPF_FIXED_PITCH has an inverted meaning in Win32: the bit is set for variable pitch faces
    // and clear for fixed ones. The high four bits return the family class the caller asked for.
    tm.tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                               (lf.lfPitchAndFamily & 0xF0));
    return c;
}

// Builds the cache on first use and returns it from then on; call_once makes concurrent first
// users wait for a single build. The LOGFONT is read only at that moment, so changing it
// afterwards has no effect on the font. The reference points into the font's own cache and must
// not outlive it.
const FontCache& CacheOf(const Font& font)
{
    std::call_once(font.cacheOnce, [&] { font.cache = MakeCache(font.lf); });
    return *font.cache;
}

// A negative count means the text runs to its terminator, and a null pointer gives an empty
// string. With 32-bit wchar_t a character above U+FFFF becomes two UTF-16 units, so the result may
// be longer than n and its indices need not match the caller's.
QString TextOf(LPCWSTR s, int n)
{
    if (!s)
        return {};
    size_t len = n < 0 ? std::wcslen(s) : size_t(n);
    return QString::fromWCharArray(s, qsizetype(len));
}

// --- Marlett --------------------------------------------------------------------------------

void DrawMarlett(QPainter& p, const QRect& cell, QChar ch, const QColor& color)
{
    const double e = cell.width();
    auto at = [&](double fx, double fy) { return QPointF(cell.left() + fx * e, cell.top() + fy * e); };
    auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({a, b, c}));
    };
    auto box = [&](double x, double y, double w, double h) {
        // The frame is a twelfth of the cell thick but at least one pixel: a cell of 24 gives
        // sides of 2 and a title bar of 4, while a cell of 10 still shows a line.
        int t = std::max(1, int(e / 12));
        QRectF r(at(x, y), at(x + w, y + h));
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 2 * t), color);  // a title bar
        p.fillRect(QRectF(r.left(), r.bottom() - t, r.width(), t), color);
        p.fillRect(QRectF(r.left(), r.top(), t, r.height()), color);
        p.fillRect(QRectF(r.right() - t, r.top(), t, r.height()), color);
    };
    // Pen, brush and antialiasing are changed per shape, so they are saved here and restored at
    // the end for the text and fills that follow on the same painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (ch.unicode()) {
    case u'0':  // minimise
        p.fillRect(QRectF(at(0.25, 0.68), at(0.70, 0.78)), color);
        break;
    case u'1':  // maximise
        box(0.18, 0.15, 0.64, 0.62);
        break;
    case u'2':  // restore
        box(0.32, 0.12, 0.48, 0.42);
        p.fillRect(QRectF(at(0.18, 0.38), at(0.66, 0.80)), Qt::transparent);
        box(0.18, 0.38, 0.48, 0.42);
        break;
    case u'3':  // left
        triangle(at(0.62, 0.25), at(0.62, 0.75), at(0.37, 0.5));
        break;
    case u'4':  // right
        triangle(at(0.38, 0.25), at(0.38, 0.75), at(0.63, 0.5));
        break;
    case u'5':  // up
        triangle(at(0.25, 0.62), at(0.75, 0.62), at(0.5, 0.37));
        break;
    case u'6':  // down
        triangle(at(0.25, 0.38), at(0.75, 0.38), at(0.5, 0.63));
        break;
    case u'a': {  // check mark
        QPen pen(color, std::max(1.0, e / 8));
        p.setPen(pen);
        p.drawPolyline(QPolygonF({at(0.22, 0.52), at(0.42, 0.72), at(0.78, 0.30)}));
        break;
    }
    case u'h':  // bullet
    case u'n':
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(at(0.35, 0.35), at(0.65, 0.65)));
        break;
    case u'r': {  // close
        QPen pen(color, std::max(1.0, e / 8));
        p.setPen(pen);
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    }
    default:
        break;  // glyphs nobody uses draw nothing
    }
    p.restore();
}

// Draws a line of text with its top-left corner at `topLeft` (device coordinates).
void DrawLine(QPainter& p, const FontCache& fc, QPoint topLeft, const QString& line, const QColor& color)
{
    // Marlett characters are set side by side, em pixels apart, which matches the width FontCache
    // reports.
    if (fc.marlett) {
        for (qsizetype i = 0; i < line.size(); ++i)
            DrawMarlett(p, QRect(topLeft.x() + int(i) * fc.em, topLeft.y(), fc.em, fc.em), line[i], color);
        return;
    }
    // QPainter takes the baseline as its origin, so the ascent is added to the top. This path uses
    // the painter's current font and pen, which callers must set first; the color argument serves
    // only the Marlett shapes.
    p.drawText(QPoint(topLeft.x(), topLeft.y() + fc.tm.tmAscent), line);
}

// --- DrawText layout ----------------------------------------------------------------------------

bool IsCjk(QChar c)
{
    ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF) || c.isSurrogate();
}

// One output line. The index counts in the text after prefix removal, with -1 for no mnemonic, and
// the width is settled by LayOut once any shortening is done.
struct Line {
    QString text;
    int mnemonic = -1;  // the underlined character's index
    int width = 0;
};

// Measures, wraps and shortens text for one DrawText call. tabWidth is a divisor in Width, so it
// must be at least 1; both places that build a Layout make sure of it.
struct Layout {
    const FontCache& fc;
    UINT format;
    int tabWidth;

    // Width with tabs expanded to their stops when asked.
    int Width(const QString& s) const
    {
        if (!(format & DT_EXPANDTABS) || !s.contains(u'\t'))
            return fc.Width(s);
        int x = 0;
        qsizetype from = 0;
        while (true) {
            qsizetype tab = s.indexOf(u'\t', from);
            x += fc.Width(QStringView(s).mid(from, tab < 0 ? -1 : tab - from));
            if (tab < 0)
                return x;
            // Moves to the next stop strictly beyond x. With stops every 40 pixels, text ending at
            // 12 continues at 40, and text ending exactly at 40 continues at 80. The drawing loop
            // in DrawTextImpl uses the same formula and must stay in step with it.
            x = (x / tabWidth + 1) * tabWidth;
            from = tab + 1;
        }
    }

    // Breaks one paragraph into lines no wider than `width`: between words, between CJK
    // characters (unless DT_NOFULLWIDTHCHARBREAK), and inside a word too long for a line
    // only with DT_EDITCONTROL, as an edit control does.
    QStringList Wrap(const QString& para, int width) const
    {
        QStringList out;
        QString rest = para;
        const bool cjkBreaks = !(format & DT_NOFULLWIDTHCHARBREAK);
        while (!rest.isEmpty()) {
            if (Width(rest) <= width) {
                out << rest;
                break;
            }
            // The last break opportunity that still fits, measured only where a break may go.
            qsizetype cut = -1;
            // A break at i puts rest[i] at the start of the next line. The scan begins at 1 so
            // that a cut takes something away, and it stops at the first candidate that is too
            // wide, because longer starts are wider still. A low surrogate is refused as a CJK
            // break so that a pair stays together.
            for (qsizetype i = 1; i < rest.size(); ++i) {
                bool breakHere = rest[i] == u' ' || rest[i - 1] == u' ' ||
                                 (cjkBreaks && (IsCjk(rest[i]) || IsCjk(rest[i - 1])) &&
                                  !(rest[i].isLowSurrogate()));
                if (!breakHere)
                    continue;
                // Spaces before the break do not count against the width. In "aa bb" the
                // candidates at 2 and 3 both measure just "aa", so the cut lands after the space.
                qsizetype end = i;
                while (end > 0 && rest[end - 1] == u' ')
                    --end;
                if (Width(rest.left(end)) > width)
                    break;
                cut = i;
            }
            // With no break that fits, an edit control splits the word itself: at 7 pixels a
            // character and a width of 30, four characters go on the line. At least one unit is
            // taken even when none fits, so the outer loop always moves forward.
            if (cut <= 0 && (format & DT_EDITCONTROL)) {
                cut = 1;
                while (cut < rest.size() && Width(rest.left(cut + 1)) <= width)
                    ++cut;
                if (cut < rest.size() && rest[cut].isLowSurrogate())
                    --cut;
                cut = std::max<qsizetype>(cut, 1);
            }
            if (cut <= 0) {
                // A word wider than the line stays whole.
                qsizetype space = rest.indexOf(u' ');
                // The overlong word runs to the next space, or to the end of the paragraph when
                // there is none, and so overhangs the line.
                cut = space > 0 ? space : rest.size();
            }
            QString head = rest.left(cut);
            // Spaces around a break belong to neither line. Since they are dropped, the lines
            // joined together no longer equal the paragraph, which is why LayOut searches for each
            // line's position.
            while (head.endsWith(u' '))
                head.chop(1);
            out << head;
            rest = rest.mid(cut);
            while (rest.startsWith(u' '))
                rest.remove(0, 1);
        }
        // An empty paragraph still yields one empty line, so blank lines keep their height.
        if (out.isEmpty())
            out << QString();
        return out;
    }

    // The largest k in [0, most] for which fits(k) holds (0 when none does); widths grow with k.
    template <typename Fits>
    static qsizetype LongestFit(qsizetype most, Fits fits)
    {
        // Binary search that rounds the middle up, since with hi one above lo a rounded-down
        // middle would repeat forever. For most 5 with lengths up to 3 fitting, it tries 3, then
        // 4, and returns 3. Length 0 is never tested, so callers have to cope with a 0 that does
        // not fit.
        qsizetype lo = 0, hi = most;
        while (lo < hi) {
            qsizetype mid = (lo + hi + 1) / 2;
            if (fits(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        return lo;
    }

    // The longest start of s that fits with "..." after it.
    QString EndEllipsis(const QString& s, int width) const
    {
        static const QString dots = QStringLiteral("...");
        if (Width(s) <= width)
            return s;
        // The whole string is already known to be too wide, so the search starts one character
        // short. When nothing fits the result is the dots alone, which may still exceed the width.
        qsizetype n = LongestFit(s.size() - 1, [&](qsizetype k) { return Width(s.left(k) + dots) <= width; });
        // Gives up one more unit rather than leave half of a surrogate pair before the dots.
        if (n > 0 && s[n - 1].isHighSurrogate())
            --n;
        return s.left(n) + dots;
    }

    // Keeps the end of a path (from its last separator) and as much of its start as fits.
    QString PathEllipsis(const QString& s, int width) const
    {
        static const QString dots = QStringLiteral("...");
        if (Width(s) <= width)
            return s;
        // The later of the two separators starts the tail, and the tail includes it, so
        // C:\folder\file.txt can become C:\fo...\file.txt.
        qsizetype sep = std::max(s.lastIndexOf(u'\\'), s.lastIndexOf(u'/'));
        QString tail = sep >= 0 ? s.mid(sep) : QString();
        QString head = sep >= 0 ? s.left(sep) : s;
        if (sep < 0) {
            // No path: keep both ends, the start a little longer.
            qsizetype keep = s.size();
            while (keep > 0) {
                // The odd character goes to the front: 9 kept characters split into 5 and 4.
                // Characters are dropped one at a time until the result fits.
                qsizetype front = (keep + 1) / 2, back = keep - front;
                QString t = s.left(front) + dots + s.right(back);
                if (Width(t) <= width)
                    return t;
                --keep;
            }
            return dots;
        }
        qsizetype n = LongestFit(head.size(), [&](qsizetype k) { return Width(head.left(k) + dots + tail) <= width; });
        if (n > 0 && head[n - 1].isHighSurrogate())
            --n;
        // No part of the start fits. EndEllipsis returns the dots and the tail unchanged if those
        // fit, and otherwise shortens the tail from its end.
        if (n == 0)
            return EndEllipsis(dots + tail, width);
        return head.left(n) + dots + tail;
    }
};

// Removes the mnemonic markers: "&&" stays as "&", a single '&' goes and marks the next
// character.
QString StripPrefix(const QString& s, int& mnemonic)
{
    QString out;
    out.reserve(s.size());
    mnemonic = -1;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            if (i + 1 < s.size() && s[i + 1] == u'&') {
                out += u'&';
                ++i;
            } else if (i + 1 < s.size()) {
                mnemonic = int(out.size());
            }
            continue;
        }
        out += s[i];
    }
    return out;
}

// What LayOut hands to DrawTextImpl: the finished lines, the step between them, and the width of
// the widest line after any shortening.
struct DrawResult {
    std::vector<Line> lines;
    int lineHeight = 0;
    int maxWidth = 0;
};

// Turns text into measured lines in stages: strip prefixes, split into paragraphs, wrap, then
// shorten what is too wide. The mnemonic index is translated at every stage. `modified` is only
// ever set to true here, so the caller must start it at false.
DrawResult LayOut(const FontCache& fc, QString text, UINT format, int rectWidth, int tabChars, bool& modified)
{
    DrawResult r;
    int mnemonic = -1;
    if (!(format & DT_NOPREFIX))
        text = StripPrefix(text, mnemonic);
    // Tab stops are counted in average characters: 8 characters of 7 pixels put a stop every 56.
    // Both factors are held at 1 or more because Layout divides by the product.
    Layout lay{fc, format, std::max(1, tabChars) * std::max(1, int(fc.tm.tmAveCharWidth))};
    r.lineHeight = fc.LineHeight(format & DT_EXTERNALLEADING);

    // Paragraphs, and where the mnemonic falls in them.
    std::vector<Line> paras;
    if ((format & DT_SINGLELINE) && !text.contains(u'\r') && !text.contains(u'\n')) {
        paras.push_back({text, mnemonic});
    } else if (format & DT_SINGLELINE) {
        // In single line mode line breaks are removed and the text around them joins up. The
        // mnemonic moves with its character: "a\n&b" strips to "a\nb" with index 2 and ends as
        // "ab" with index 1.
        QString one;
        one.reserve(text.size());
        int m = -1;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'\r' || text[i] == u'\n')
                continue;
            if (i == mnemonic)
                m = int(one.size());
            one += text[i];
        }
        paras.push_back({one, m});
    } else {
        qsizetype start = 0;
        // The loop runs one step past the last character so that the end of the text closes the
        // final paragraph. "a\n" therefore gives two paragraphs, the second empty, and empty text
        // gives one. A CR directly followed by LF counts as a single break.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
                continue;
            Line l{text.mid(start, i - start), -1};
            if (mnemonic >= start && mnemonic < i)
                l.mnemonic = int(mnemonic - start);
            paras.push_back(l);
            if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    for (Line& p : paras) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            qsizetype offset = 0;
            for (const QString& w : lay.Wrap(p.text, rectWidth)) {
                // Searching from the end of the previous line finds repeated words in their own
                // places: the second "go" of "go go" is not taken for the first. A mnemonic that
                // fell on a dropped space matches no line and disappears.
                qsizetype at = p.text.indexOf(w, offset);
                Line l{w, -1};
                if (at >= 0 && p.mnemonic >= at && p.mnemonic < at + w.size())
                    l.mnemonic = int(p.mnemonic - at);
                if (at >= 0)
                    offset = at + w.size();
                r.lines.push_back(l);
            }
        } else {
            r.lines.push_back(p);
        }
    }
    // A DT_CALCRECT call is left out, so it reports the width the full text needs.
    const bool ellipsis =
        !(format & DT_CALCRECT) && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS));
    for (Line& l : r.lines) {
        l.width = lay.Width(l.text);
        if (ellipsis && l.width > rectWidth) {
            // DT_PATH_ELLIPSIS wins when several ellipsis flags are set; the word and end variants
            // are handled alike.
            QString e = (format & DT_PATH_ELLIPSIS) ? lay.PathEllipsis(l.text, rectWidth)
                                                    : lay.EndEllipsis(l.text, rectWidth);
            modified = true;
            // A mnemonic at or beyond the final three characters is dropped, as an end ellipsis
            // has its dots there. "Open file" with index 5, shortened to "Open...", has length 7,
            // and 5 is not below 4.
            if (l.mnemonic >= e.size() - 3)
                l.mnemonic = -1;
            l.text = e;
            l.width = lay.Width(e);
        }
        r.maxWidth = std::max(r.maxWidth, l.width);
    }
    return r;
}

// Shared body of DrawTextW and DrawTextExW: it reads tab and margin settings, lays the text out,
// writes a shortened string back if asked, and then either reports the size or paints. Layout
// happens before the surface is resolved, so DT_CALCRECT needs only a DC and its font.
int DrawTextImpl(HDC hdc, LPWSTR text, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS params)
{
    auto dc = FindDc(hdc);
    if (!dc || !lprc || !text) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const FontCache& fc = CacheOf(*CurrentFont(*dc));
    int left = lprc->left + (params ? params->iLeftMargin : 0);
    int right = lprc->right - (params ? params->iRightMargin : 0);
    int rectWidth = right - left;
    // With DT_TABSTOP, bits 8 to 15 hold the tab length in characters; otherwise it is 8. A
    // positive iTabLength overrides either.
    int tabChars = (format & DT_TABSTOP) ? int((format >> 8) & 0xFF) : 8;
    if (params && params->iTabLength > 0)
        tabChars = params->iTabLength;
    // Those bits share values with real flags, so they must be cleared before the format is tested
    // further. A tab length of 4 is 0x0400, which would otherwise read as DT_CALCRECT.
    if (format & DT_TABSTOP)
        format &= ~0xFF00u & ~DT_TABSTOP;  // the high byte was the tab length, not flags
    bool modified = false;
    QString source = TextOf(text, cchText);
    DrawResult r = LayOut(fc, source, format, rectWidth, tabChars, modified);
    // Reports the full source length in UTF-16 units, regardless of shortening or clipping.
    if (params)
        params->uiLengthDrawn = UINT(source.size());
    int textHeight = int(r.lines.size()) * r.lineHeight;

    if ((format & DT_MODIFYSTRING) && modified && r.lines.size() == 1) {
        // Written back only within the caller's text, terminated when there is room.
        std::wstring w = r.lines.front().text.toStdWString();
        size_t room = cchText < 0 ? std::wcslen(text) : size_t(cchText);
        // A result longer than the original text is not written at all. With a counted buffer
        // filled exactly there is no terminator; with a terminated string it lands at or before
        // the old one.
        if (w.size() <= room) {
            std::wmemcpy(text, w.data(), w.size());
            if (w.size() < room || cchText < 0)
                text[w.size()] = L'\0';
        }
    }
    if (format & DT_CALCRECT) {
        lprc->right = lprc->left + r.maxWidth + (params ? params->iLeftMargin + params->iRightMargin : 0);
        lprc->bottom = lprc->top + textHeight;
        return textHeight;
    }

    int top = lprc->top;
    // Vertical placement applies to single line text only; multi-line text starts at the top. A 16
    // pixel line centred in a height of 30 starts 7 below the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = lprc->top + (lprc->bottom - lprc->top - r.lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = lprc->bottom - r.lineHeight;
    }
    Surface s;
    if (!Resolve(*dc, s))
        return 0;
    QRect clipRect = ToDevice(*dc, s, *lprc);
    QRect touched;
    // The same tab width as in LayOut, so that drawn tabs and underlines agree with the widths
    // measured there.
    Layout lay{fc, format, std::max(1, tabChars) * std::max(1, int(fc.tm.tmAveCharWidth))};
    {
        Painter p(*dc, s);
        if (!(format & DT_NOCLIP))
            p->setClipRect(clipRect, Qt::IntersectClip);
        p->setFont(fc.font);
        QColor color = ToQColor(dc->s.text);
        p->setPen(color);
        int y = top;
        for (const Line& l : r.lines) {
            int w = l.width;
            int x = left;
            if (format & DT_CENTER)
                x = left + (rectWidth - w) / 2;
            else if (format & DT_RIGHT)
                x = right - w;
            // Each line's origin is mapped to the device separately, while its width and height
            // are added unscaled as device pixels.
            QPoint d = ToDevice(*dc, s, x, y);
            QRect box(d, QSize(w, r.lineHeight));
            if (dc->s.bkMode == OPAQUE)
                p->fillRect(box, ToQColor(dc->s.bk));
            if (!(format & DT_PREFIXONLY)) {
                if ((format & DT_EXPANDTABS) && l.text.contains(u'\t')) {
                    // Pieces between tabs are drawn one by one, with dx advanced by the stop rule
                    // of Layout::Width so that output matches measurement.
                    int dx = 0;
                    for (const QString& piece : l.text.split(u'\t')) {
                        DrawLine(*p, fc, QPoint(d.x() + dx, d.y()), piece, color);
                        dx = ((dx + fc.Width(piece)) / lay.tabWidth + 1) * lay.tabWidth;
                    }
                } else {
                    DrawLine(*p, fc, d, l.text, color);
                }
            }
            // The underline is a filled one-pixel bar just below the baseline, positioned by
            // measuring the text before the mnemonic. It is drawn with DT_PREFIXONLY too, where
            // the text itself is left out.
            if (l.mnemonic >= 0 && !(format & DT_HIDEPREFIX)) {
                int ux = d.x() + lay.Width(l.text.left(l.mnemonic));
                int uw = lay.Width(l.text.mid(l.mnemonic, 1));
                int uy = d.y() + fc.tm.tmAscent + 1;
                p->fillRect(QRect(ux, uy, std::max(uw, 1), 1), color);
            }
            touched |= box;
            y += r.lineHeight;
        }
    }
    // The painter's scope has closed by now, so drawing is finished before the changed area is
    // reported. Without DT_NOCLIP only the part inside the rectangle counts.
    Touched(s, (format & DT_NOCLIP) ? touched : (touched & clipRect));
    // For text centred or set at the bottom, the return value runs from the rectangle's top to the
    // end of the line: an offset of 7 and a line of 16 give 23.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - lprc->top + r.lineHeight;
    return textHeight;
}

} // namespace

// Hands out a copy of the resolved font and builds the cache if this is the font's first use.
QFont Font::ToQFont() const
{
    return CacheOf(*this).font;
}

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// Points into a string that lives as long as the process, so the caller must not free it. The
// first call may trigger the load; the result is an empty string, not null, when no mapping was
// loaded.
const char* vl::mfc::FontConfigFile()
{
    return LoadFontConfig().c_str();
}

// Runs fontconfig's initialisation on a detached thread, so the caller goes on at once. Nothing
// waits for that thread and its outcome is not reported.
void vl::mfc::ReadFontConfigurationAhead()
{
    std::thread([] { FcInit(); }).detach();
}

// --- extents and metrics ---------------------------------------------------------------------------

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, SIZE* size)
{
    auto dc = FindDc(hdc);
    if (!dc || !size || c < 0 || (!s && c > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FontCache& fc = CacheOf(*CurrentFont(*dc));
    *size = SIZE{fc.Width(TextOf(s, c)), fc.tm.tmHeight};
    return TRUE;
}

BOOL GetTextExtentPointW(HDC hdc, LPCWSTR s, int c, SIZE* size)
{
    return GetTextExtentPoint32W(hdc, s, c, size);
}

// Fills lpnDx with running totals, not single advances, by measuring each start of the text
// afresh. At 7 pixels a character the entries are 7, 14 and 21, and a maximum of 20 gives a fit of
// 2. The size always describes the whole text, whatever fits.
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR s, int c, int nMaxExtent, LPINT lpnFit, LPINT lpnDx, SIZE* size)
{
    auto dc = FindDc(hdc);
    if (!dc || !size || c < 0 || (!s && c > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FontCache& fc = CacheOf(*CurrentFont(*dc));
    QString text = TextOf(s, c);
    int fit = 0;
    // One entry per UTF-16 unit the caller passed; with 32-bit wchar_t that is one per
    // wchar_t only where no surrogates are involved, so the extents follow the caller's units.
    int units = 0;
    for (int i = 0; i < c; ++i) {
        // TextOf turned each character above U+FFFF into two units, so the prefix length advances
        // by 2 for it while lpnDx still gets one entry per caller character.
        units += s[i] > 0xFFFF ? 2 : 1;
        int w = fc.Width(QStringView(text).left(units));
        if (lpnDx)
            lpnDx[i] = w;
        if (lpnFit && w <= nMaxExtent)
            fit = i + 1;
    }
    if (lpnFit)
        *lpnFit = fit;
    *size = SIZE{fc.Width(text), fc.tm.tmHeight};
    return TRUE;
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm)
{
    auto dc = FindDc(hdc);
    if (!dc || !lptm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lptm = CacheOf(*CurrentFont(*dc)).tm;
    return TRUE;
}

// Writes one width per code point, so the buffer needs iLast - iFirst + 1 entries. The upper limit
// is the last Unicode code point, which also keeps the loop counter from wrapping round.
BOOL GetCharWidth32W(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    auto dc = FindDc(hdc);
    if (!dc || !lpBuffer || iLast < iFirst || iLast > 0x10FFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const FontCache& fc = CacheOf(*CurrentFont(*dc));
    for (UINT ch = iFirst; ch <= iLast; ++ch) {
        char32_t u = char32_t(ch);
        lpBuffer[ch - iFirst] = fc.Width(QString::fromUcs4(&u, 1));
    }
    return TRUE;
}

BOOL GetCharWidthW(HDC hdc, UINT iFirst, UINT iLast, LPINT lpBuffer)
{
    return GetCharWidth32W(hdc, iFirst, iLast, lpBuffer);
}

// Reports the family the font resolved to, which may differ from the face requested. With a null
// buffer it returns the size needed including the terminator; otherwise it returns the characters
// copied without it. A buffer of 5 receives "Aria" from "Arial" and the result is 4.
int GetTextFaceW(HDC hdc, int c, LPWSTR lpName)
{
    auto dc = FindDc(hdc);
    if (!dc || (lpName && c <= 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring face = CacheOf(*CurrentFont(*dc)).family.toStdWString();
    if (!lpName)
        return int(face.size()) + 1;
    size_t n = std::min(face.size(), size_t(c - 1));
    std::wmemcpy(lpName, face.data(), n);
    lpName[n] = L'\0';
    return int(n);
}

// --- output ------------------------------------------------------------------------------------------

namespace {

// Where text of `width` starts for the DC's alignment, in device coordinates; the top of
// its cell in y.
QPoint AlignedOrigin(Dc& dc, const Surface& s, const FontCache& fc, int x, int y, int width)
{
    // With TA_UPDATECP the DC's current position replaces the x and y passed in.
    POINT at = (dc.s.align & TA_UPDATECP) ? dc.s.pos : POINT{x, y};
    QPoint d = ToDevice(dc, s, at.x, at.y);
    int left = d.x();
    // TA_CENTER contains the TA_RIGHT bit, so it serves as the mask for the horizontal choice;
    // testing single bits would confuse the two. TA_BASELINE does the same for the vertical choice
    // below.
    switch (dc.s.align & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    }
    int top = d.y();
    switch (dc.s.align & TA_BASELINE) {
    case TA_BOTTOM: top -= fc.tm.tmHeight; break;
    case TA_BASELINE: top -= fc.tm.tmAscent; break;
    }
    return QPoint(left, top);
}

// Acts only under TA_UPDATECP. Right-aligned text ends at the current position, so the next run
// has to go to its left and the position moves back by the width.
void AdvanceCurrentPosition(Dc& dc, int width)
{
    if (dc.s.align & TA_UPDATECP)
        dc.s.pos.x += (dc.s.align & TA_CENTER) == TA_RIGHT ? -width : width;
}

} // namespace

// A negative count is passed on as UINT(-1), which ExtTextOutW rejects as an invalid parameter; it
// does not mean a terminated string here.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, c < 0 ? UINT(-1) : UINT(c), nullptr);
}

// Draws one run in a fixed order: place it, fill the rectangle, set the clip, fill the text
// background, then draw the text. Empty text is allowed, so with ETO_OPAQUE a call can serve just
// to fill a rectangle.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || int(c) < 0 || (!lpString && c > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Resolve(*dc, s))
        return FALSE;
    const FontCache& fc = CacheOf(*CurrentFont(*dc));
    QString text = TextOf(lpString, int(c));
    // Each character's offset from the start when the caller places them.
    std::vector<int> offsets;
    int width = 0;
    if (lpDx) {
        // Widths of 8, 8 and 10 give offsets 0, 8 and 16 and a total of 26, which is then used for
        // alignment. The array must hold c entries.
        for (UINT i = 0; i < c; ++i) {
            offsets.push_back(width);
            width += lpDx[i];
        }
    } else {
        width = fc.Width(text);
    }
    QPoint origin = AlignedOrigin(*dc, s, fc, x, y, width);
    QRect box(origin, QSize(width, fc.tm.tmHeight));
    QRect touched = box;
    {
        Painter p(*dc, s);
        QRect r = lprect ? ToDevice(*dc, s, *lprect) : QRect();
        if (lprect && (options & ETO_OPAQUE)) {
            p->fillRect(r, ToQColor(dc->s.bk));
            touched |= r;
        }
        if (lprect && (options & ETO_CLIPPED))
            p->setClipRect(r, Qt::IntersectClip);
        // The text's own background is skipped when the opaque rectangle has already been filled.
        if (dc->s.bkMode == OPAQUE && !(lprect && (options & ETO_OPAQUE)))
            p->fillRect(box, ToQColor(dc->s.bk));
        p->setFont(fc.font);
        QColor color = ToQColor(dc->s.text);
        p->setPen(color);
        if (lpDx) {
            for (UINT i = 0; i < c; ++i) {
                // Characters come from the caller's array rather than from `text`, because the
                // offsets count wchar_t while `text` may hold surrogate pairs.
                QString one = QString::fromWCharArray(lpString + i, 1);
                DrawLine(*p, fc, QPoint(origin.x() + offsets[i], origin.y()), one, color);
            }
        } else if (!text.isEmpty()) {
            DrawLine(*p, fc, origin, text, color);
        }
        // Clipped text can change only the part of its box inside the rectangle; an opaque fill
        // adds the whole rectangle.
        if (lprect && (options & ETO_CLIPPED))
            touched = (box & r) | ((options & ETO_OPAQUE) ? r : QRect());
    }
    // This must follow AlignedOrigin, which reads the position that is moved here.
    AdvanceCurrentPosition(*dc, width);
    Touched(s, touched);
    return TRUE;
}

int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    // The text is written to only with DT_MODIFYSTRING, where the caller hands a buffer.
    return DrawTextImpl(hdc, const_cast<LPWSTR>(lpchText), cchText, lprc, format, nullptr);
}

// The structure's declared size is checked before its other fields are read, and a mismatch draws
// nothing. Passing no structure is allowed and gives zero margins.
int DrawTextExW(HDC hdc, LPWSTR lpchText, int cchText, LPRECT lprc, UINT format, LPDRAWTEXTPARAMS lpdtp)
{
    if (lpdtp && lpdtp->cbSize != sizeof(DRAWTEXTPARAMS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return DrawTextImpl(hdc, lpchText, cchText, lprc, format, lpdtp);
}

// --- device capabilities ---------------------------------------------------------------------------

int GetDeviceCaps(HDC hdc, int index)
{
    auto dc = FindDc(hdc);
    if (!dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    QSize size(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // A memory DC reports the size of its selected bitmap, and keeps the screen size if no bitmap
    // is found.
    if (dc->target == Dc::Target::Memory) {
        if (auto bmp = Find<Bitmap>(dc->bitmap))
            size = bmp->image.size();
    }
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // An inch is 25.4 mm, so pixels times 254 over 960 gives millimetres: 1920 pixels come to 508.
    case HORZSIZE: return MulDiv(size.width(), 254, 960);  // millimetres at 96 per inch
    case VERTSIZE: return MulDiv(size.height(), 254, 960);
    case HORZRES:
    case DESKTOPHORZRES: return size.width();
    case VERTRES:
    case DESKTOPVERTRES: return size.height();
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS: return -1;
    case NUMFONTS: return 0;
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the two aspects above: the square root of 36² + 36² is about 50.9.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE:
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    case VREFRESH: return 60;
    }
    return 0;
}

// Multiplies in 64 bits, so the product of two ints cannot overflow before the division. It
// returns -1 for a zero denominator or a result outside int, a value that a valid calculation can
// also produce.
int MulDiv(int nNumber, int nNumerator, int nDenominator)
{
    if (nDenominator == 0)
        return -1;
    int64_t product = int64_t(nNumber) * nNumerator;
    int64_t q = product / nDenominator;
    int64_t r = product % nDenominator;
    // Half away from zero.
    if (2 * (r < 0 ? -r : r) >= (nDenominator < 0 ? -int64_t(nDenominator) : int64_t(nDenominator)))
        q += ((product < 0) != (nDenominator < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return int(q);
}

// --- CDC --------------------------------------------------------------------------------------------------

BOOL CDC::GetTextMetrics(LPTEXTMETRICW lpMetrics) const
{
    return ::GetTextMetricsW(m_hDC, lpMetrics);
}

BOOL CDC::GetCharWidth(UINT nFirstChar, UINT nLastChar, LPINT lpBuffer) const
{
    return ::GetCharWidthW(m_hDC, nFirstChar, nLastChar, lpBuffer);
}

BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, LPCWSTR lpszString, UINT nCount, LPINT lpDxWidths)
{
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
}

// The count comes from the string's length, so the text is not cut at an embedded null character.
BOOL CDC::ExtTextOut(int x, int y, UINT nOptions, LPCRECT lpRect, const CString& str, LPINT lpDxWidths)
{
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, str.GetString(), UINT(str.GetLength()), lpDxWidths);
}

int CDC::GetTextFace(int nCount, LPWSTR lpszFacename) const
{
    return ::GetTextFaceW(m_hDC, nCount, lpszFacename);
}

int CDC::GetTextFace(CString& rString) const
{
    // The buffer starts zeroed, so if the call fails rString becomes empty and the result is 0. A
    // name longer than the buffer is cut to fit, and the returned count does not include the
    // terminator.
    wchar_t face[LF_FACESIZE * 2] = {};
    int n = ::GetTextFaceW(m_hDC, int(std::size(face)), face);
    rString = face;
    return n;
}

int CDC::GetDeviceCaps(int nIndex) const
{
    return ::GetDeviceCaps(m_hDC, nIndex);
}

// Output and attribute measurements do not differ here, so this gives the same result as
// GetTextExtent.
CSize CDC::GetOutputTextExtent(LPCWSTR lpszString, int nCount) const
{
    return GetTextExtent(lpszString, nCount);
}

CSize CDC::GetOutputTextExtent(const CString& str) const
{
    return GetTextExtent(str);
}

// lpszString must be writable when DT_MODIFYSTRING is set, because shortened text is stored back
// into it.
int CDC::DrawTextEx(LPWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat, LPDRAWTEXTPARAMS lpDTParams)
{
    return ::DrawTextExW(m_hDC, lpszString, nCount, lpRect, nFormat, lpDTParams);
}
