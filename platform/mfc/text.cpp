// Text output: LOGFONT to QFont, TextOut, DrawText, text extents.

#include <QFontMetrics>
#include <QStringList>

#include "mfc/gdi_object.h"

#include <cwchar>

namespace vl::mfc::gdi {

// Maps the LOGFONT in lf onto Qt's font properties. An empty face name sets no family, so Qt picks
// one by the sans-serif hint.
QFont Font::ToQFont() const
{
    QFont f;
    QString face = QString::fromWCharArray(lf.lfFaceName);
    if (!face.isEmpty())
        f.setFamilies({face});
    f.setStyleHint(QFont::SansSerif);
    // A negative height is the em height; a positive one the cell height, which for the
    // CJK faces the system uses is the same.
    int h = lf.lfHeight == 0 ? 12 : std::abs(lf.lfHeight);
    // A height of -16 and one of 16 both give 16 pixels, and 0 gives 12.
    f.setPixelSize(std::max(h, 1));
    // LOGFONT and QFont share the 1 to 1000 weight scale (400 normal, 700 bold), so the number
    // passes through; 0 leaves Qt's default weight.
    if (lf.lfWeight > 0)
        f.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    if (lf.lfQuality == 3 /* NONANTIALIASED_QUALITY */)
        f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

namespace {

// A negative n means NUL-terminated text, otherwise exactly n characters are read. A null pointer
// gives an empty string whatever n says.
QString TextOf(LPCWSTR s, int n)
{
    if (!s)
        return {};
    size_t len = n < 0 ? std::wcslen(s) : size_t(n);
    return QString::fromWCharArray(s, qsizetype(len));
}

// Removes the mnemonic markers: "&&" stays as "&", a single '&' goes.
QString StripPrefix(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            // The extra increment consumes the second ampersand, so it cannot mark the next
            // character too: "&&&F" becomes "&F". A lone '&' at the end is dropped.
            if (i + 1 < s.size() && s[i + 1] == u'&')
                out += u'&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

bool BreaksAnywhere(QChar c)
{
    // CJK text wraps between any two characters.
    ushort u = c.unicode();
    // The test sees one UTF-16 unit, so surrogate halves (0xD800 to 0xDFFF) match no range.
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

// Splits greedily: each pass measures ever longer prefixes, cuts at the last break point that fits
// and goes on with the rest. With room for four characters, "ab cd" gives "ab" and "cd".
QStringList WrapLine(const QString& line, const QFontMetrics& fm, int width)
{
    QStringList out;
    QString rest = line;
    while (!rest.isEmpty()) {
        if (fm.horizontalAdvance(rest) <= width) {
            out << rest;
            break;
        }
        qsizetype lastBreak = -1;
        qsizetype fit = 0;
        for (qsizetype i = 1; i <= rest.size(); ++i) {
            if (fm.horizontalAdvance(rest.left(i)) > width)
                break;
            fit = i;
            // A break at i puts rest[i] on the next line; a CJK character on either side of the
            // gap is enough.
            if (i < rest.size() && (rest[i] == u' ' || BreaksAnywhere(rest[i]) || BreaksAnywhere(rest[i - 1])))
                lastBreak = i;
        }
        // Without a break point the cut falls after the last character that fits. It is zero only
        // when not even one fits.
        qsizetype cut = lastBreak > 0 ? lastBreak : fit;
        if (cut <= 0) {
            // A word wider than the line stays whole, as GDI leaves it.
            qsizetype space = rest.indexOf(u' ');
            cut = space > 0 ? space : rest.size();
        }
        out << rest.left(cut);
        rest = rest.mid(cut);
        // Spaces at the cut vanish, so a wrapped line never starts with one; leading spaces of the
        // original line stay.
        while (rest.startsWith(u' '))
            rest.remove(0, 1);
    }
    // An empty line still counts as a line, so "a\n\nb" keeps its blank row.
    if (out.isEmpty())
        out << QString();
    return out;
}

} // namespace

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// A negative count is refused here, because TextOf would take it for NUL-terminated text.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR s, int c, SIZE* size)
{
    auto dc = FindDc(hdc);
    if (!dc || !size || c < 0)
        return FALSE;
    QFontMetrics fm(CurrentFont(*dc)->ToQFont());
    QString text = TextOf(s, c);
    *size = SIZE{fm.horizontalAdvance(text), fm.height()};
    return TRUE;
}

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c)
{
    auto dc = FindDc(hdc);
    Surface s;
    if (!dc || c < 0 || !Resolve(*dc, s))
        return FALSE;
    QString text = TextOf(lpString, c);
    QFont font = CurrentFont(*dc)->ToQFont();
    QFontMetrics fm(font);
    int width = fm.horizontalAdvance(text);
    // With TA_UPDATECP the x and y arguments are ignored and the text starts at the DC's current
    // position.
    POINT at = (dc->s.align & TA_UPDATECP) ? dc->s.pos : POINT{x, y};
    QPoint d = ToDevice(*dc, s, at.x, at.y);
    int left = d.x();
    // TA_CENTER (6) includes the bit of TA_RIGHT (2), so it serves as the mask for the horizontal
    // choice; left is 0 and needs no shift.
    switch (dc->s.align & TA_CENTER) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    }
    int top = d.y();
    // TA_BASELINE (24) likewise covers TA_BOTTOM (8). Qt draws from the baseline, hence the ascent
    // added back in drawText.
    switch (dc->s.align & TA_BASELINE) {
    case TA_BOTTOM: top -= fm.height(); break;
    case TA_BASELINE: top -= fm.ascent(); break;
    }
    QRect box(left, top, width, fm.height());
    {
        Painter p(*dc, s);
        if (dc->s.bkMode == OPAQUE)
            p->fillRect(box, ToQColor(dc->s.bk));
        p->setFont(font);
        p->setPen(ToQColor(dc->s.text));
        p->drawText(QPoint(left, top + fm.ascent()), text);
    }
    if (dc->s.align & TA_UPDATECP)
        dc->s.pos.x += (dc->s.align & TA_CENTER) == TA_RIGHT ? -width : width;
    Touched(s, box);
    return TRUE;
}

// Prepares the text, splits it into lines, shortens them, then measures or draws. Returns the
// height in the DrawText manner, 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format)
{
    auto dc = FindDc(hdc);
    if (!dc || !lprc || !lpchText)
        return 0;
    QString text = TextOf(lpchText, cchText);
    if (!(format & DT_NOPREFIX))
        text = StripPrefix(text);
    // A tab becomes eight spaces wherever it stands, not a move to the next tab stop.
    if (format & DT_EXPANDTABS)
        text.replace(u'\t', QStringLiteral("        "));
    QFont font = CurrentFont(*dc)->ToQFont();
    QFontMetrics fm(font);
    int lineHeight = fm.height() + ((format & DT_EXTERNALLEADING) ? fm.leading() : 0);
    int rectWidth = lprc->right - lprc->left;
    int rectHeight = lprc->bottom - lprc->top;

    QStringList lines;
    if (format & DT_SINGLELINE) {
        text.remove(u'\r');
        text.remove(u'\n');
        lines << text;
    } else {
        // CRLF must go first; otherwise its CR would become a second line break.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
        for (const QString& l : text.split(u'\n'))
            lines << ((format & DT_WORDBREAK) ? WrapLine(l, fm, rectWidth) : QStringList{l});
    }
    Qt::TextElideMode elide = (format & DT_PATH_ELLIPSIS)                              ? Qt::ElideMiddle
                              : (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) ? Qt::ElideRight
                                                                                    : Qt::ElideNone;
    // Measuring skips the shortening, so DT_CALCRECT reports the full width.
    if (elide != Qt::ElideNone && !(format & DT_CALCRECT))
        for (QString& l : lines)
            l = fm.elidedText(l, elide, rectWidth);
    if ((format & DT_MODIFYSTRING) && elide != Qt::ElideNone && lines.size() == 1 && cchText != 0) {
        // Only as much as the caller's text held is written back.
        std::wstring w = lines.front().toStdWString();
        size_t room = cchText < 0 ? std::wcslen(lpchText) : size_t(cchText);
        // wcsncpy fills unused room with NULs; text exactly room long gets no terminator from it,
        // and nothing past room is touched.
        if (w.size() <= room)
            std::wcsncpy(const_cast<LPWSTR>(lpchText), w.c_str(), room);
    }

    int maxWidth = 0;
    for (const QString& l : lines)
        maxWidth = std::max(maxWidth, fm.horizontalAdvance(l));
    int textHeight = int(lines.size()) * lineHeight;

    // Returns before Resolve, so measuring needs no surface. With DT_WORDBREAK the width only
    // grows: in a rectangle 100 wide, a widest line of 60 leaves it alone and one of 130 widens
    // it.
    if (format & DT_CALCRECT) {
        if (!(format & DT_WORDBREAK) || maxWidth > rectWidth)
            lprc->right = lprc->left + maxWidth;
        lprc->bottom = lprc->top + textHeight;
        return textHeight;
    }

    int top = lprc->top;
    // Vertical placement applies to single lines only. A 14-pixel line centred in a height of 20
    // starts 3 below the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = lprc->top + (rectHeight - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = lprc->bottom - lineHeight;
    }
    Surface s;
    if (!Resolve(*dc, s))
        return 0;
    QRect clipRect = ToDevice(*dc, s, *lprc);
    QRect touched;
    {
        Painter p(*dc, s);
        // Intersecting narrows a clip the painter already has instead of replacing it.
        if (!(format & DT_NOCLIP))
            p->setClipRect(clipRect, Qt::IntersectClip);
        p->setFont(font);
        p->setPen(ToQColor(dc->s.text));
        int y = top;
        for (const QString& l : lines) {
            int w = fm.horizontalAdvance(l);
            int x = lprc->left;
            if (format & DT_CENTER)
                x = lprc->left + (rectWidth - w) / 2;
            else if (format & DT_RIGHT)
                x = lprc->right - w;
            QPoint d = ToDevice(*dc, s, x, y);
            QRect box(d, QSize(w, lineHeight));
            if (dc->s.bkMode == OPAQUE)
                p->fillRect(box, ToQColor(dc->s.bk));
            p->drawText(QPoint(d.x(), d.y() + fm.ascent()), l);
            touched |= box;
            y += lineHeight;
        }
    }
    // Without DT_NOCLIP only the part inside the rectangle can have changed.
    Touched(s, (format & DT_NOCLIP) ? touched : (touched & clipRect));
    // For centred or bottom text the result runs from the rectangle's top to the text's bottom: 3
    // + 14 = 17 in the case above.
    if (format & DT_SINGLELINE && (format & (DT_VCENTER | DT_BOTTOM)))
        return top - lprc->top + lineHeight;
    return textHeight;
}
