// The system's own texts in the user's language.

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "mfc/core/system_texts.h"

#include <iterator>

namespace vl::mfc {

namespace {

// The two forms of one text, both literals, so a returned pointer stays valid for the whole run.
struct Pair {
    const wchar_t* english;
    const wchar_t* chinese;
};

// In the order of SystemText; the Chinese ones are Windows' own in a Chinese system.
constexpr Pair kTexts[] = {
    {L"OK", L"确定"},
    {L"Cancel", L"取消"},
    {L"&Abort", L"中止(&A)"},
    {L"&Retry", L"重试(&R)"},
    {L"&Ignore", L"忽略(&I)"},
    {L"&Yes", L"是(&Y)"},
    {L"&No", L"否(&N)"},
    {L"&Try Again", L"重试(&T)"},
    {L"&Continue", L"继续(&C)"},
    {L"&Undo", L"撤消(&U)"},
    {L"Cu&t", L"剪切(&T)"},
    {L"&Copy", L"复制(&C)"},
    {L"&Paste", L"粘贴(&P)"},
    {L"&Delete", L"删除(&D)"},
    {L"Select &All", L"全选(&A)"},
};
// SelectAll has the value 14, so the table must hold 15 rows. The check sees only the count:
// swapped rows compile and give the wrong text.
static_assert(std::size(kTexts) == size_t(SystemText::SelectAll) + 1);

} // namespace

bool ChineseUserLocale()
{
    return QLocale::system().language() == QLocale::Chinese;
}

const wchar_t* SystemTextOf(SystemText which)
{
    const Pair& p = kTexts[size_t(which)];
    return ChineseUserLocale() ? p.chinese : p.english;
}

void LoadSystemTranslations()
{
    static bool loaded = false;
    auto* app = QCoreApplication::instance();
    // Without an application the call returns before the flag is set, so a later one can still
    // load. After that even a failed load is not tried again.
    if (loaded || !app)
        return;
    loaded = true;
    // The application is the parent and deletes an installed translator.
    auto* translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace vl::mfc
