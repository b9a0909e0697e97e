/*
 * Reads the short date format and separator from the desktop locale through Qt, and parses and
 * formats dates with that format. Callers reach it through Current(), which gives the desktop's
 * object until SetCurrent puts another in. ParseDate and FormatDate call the virtual
 * GetShortDateFormat, so a derived locale that overrides it changes both.
 */
#include "DateLocale.h"

#include <QDate>
#include <QLocale>

namespace {

CDateLocale g_desktopLocale;
CDateLocale* g_pLocale = nullptr;

QString ToQt(const CString& s)
{
    return QString::fromWCharArray(static_cast<LPCWSTR>(s), s.GetLength());
}

// A two-digit year names a year from 1930 to 2029.
bool HasShortYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyy"));
}

} // namespace

CString CDateLocale::GetShortDateFormat() const
{
    QString f = QLocale::system().dateFormat(QLocale::ShortFormat);
    // Only the numeric tokens of a short date are used here.
    f.replace(QLatin1String("MMMM"), QLatin1String("M")).replace(QLatin1String("MMM"), QLatin1String("M"));
    return CString(f.toStdWString().c_str());
}

CString CDateLocale::GetDateSeparator() const
{
    const CString format = GetShortDateFormat();
    for (int i = 0; i < format.GetLength(); ++i) {
        const wchar_t c = format[i];
        // The first character that is no token letter or quote is the separator: "dd.MM.yyyy"
        // gives ".".
        if (c != L'd' && c != L'M' && c != L'y' && c != L'\'')
            return CString(c);
    }
    return L"/";
}

CDateLocale* CDateLocale::Current()
{
    return g_pLocale ? g_pLocale : &g_desktopLocale;
}

CDateLocale* CDateLocale::SetCurrent(CDateLocale* pLocale)
{
    CDateLocale* old = g_pLocale;
    g_pLocale = pLocale;
    return old;
}

std::optional<SYSTEMTIME> CDateLocale::ParseDate(const CString& text) const
{
    const QString format = ToQt(GetShortDateFormat());
    QDate d = QDate::fromString(ToQt(text).trimmed(), format);
    if (!d.isValid())
        return std::nullopt;
    // Qt reads "yy" as 19yy, so "25" comes out as 1925 and moves to 2025, while "30" stays 1930.
    if (HasShortYear(format) && d.year() < 1930)
        d = d.addYears(100);
    SYSTEMTIME st{};
    st.wYear = WORD(d.year());
    st.wMonth = WORD(d.month());
    st.wDay = WORD(d.day());
    // Qt counts Monday 1 to Sunday 7, SYSTEMTIME Sunday 0 to Saturday 6.
    st.wDayOfWeek = WORD(d.dayOfWeek() % 7);
    return st;
}

CString CDateLocale::FormatDate(const SYSTEMTIME& st) const
{
    const QDate d(st.wYear, st.wMonth, st.wDay);
    if (!d.isValid())
        return CString();
    return CString(d.toString(ToQt(GetShortDateFormat())).toStdWString().c_str());
}
