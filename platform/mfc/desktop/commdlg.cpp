// The common dialogs over Qt's file, folder, font and colour dialogs, or over a script's
// answers. Both go through the same checks and fill the Win32 records alike.

#include <QColorDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>

#include "com/runtime.h"
#include "mfc/commdlg.h"
#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"
#include "mfc/wnd.h"
#include "win/files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace vl::mfc;

// One per thread, so each thread reads the outcome of its own last dialog.
thread_local DWORD t_lastError = 0;
// Shared by all threads and not owned. While a script has an answer for a kind of dialog, no Qt
// dialog of that kind is shown.
CommonDialogScript* g_script = nullptr;

QString Q(const std::wstring& s)
{
    return QString::fromStdWString(s);
}

std::wstring W(const QString& s)
{
    return s.toStdWString();
}

// A Qt dialog run modally on the calling UI thread: a logical thread's fiber waits while
// the Qt loop runs on; the GUI thread's own stack runs a local loop. The owner is
// disabled meanwhile, as for any modal dialog.
int RunModal(QDialog& dialog, HWND owner)
{
    HWND root = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    if (root) {
        // setParent would otherwise reset the window flags; passing them on with Qt::Dialog keeps
        // this a window of its own above the owner.
        if (auto w = vl::mfc::core::Peek(root); w && w->host)
            dialog.setParent(w->host.data(), dialog.windowFlags() | Qt::Dialog);
    }
    // Only an owner that was enabled is enabled again afterwards, so one disabled for another
    // reason stays so.
    bool ownerWasEnabled = root && IsWindowEnabled(root);
    if (ownerWasEnabled)
        EnableWindow(root, FALSE);
    bool done = false;
    int result = QDialog::Rejected;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) {
        done = true;
        result = r;
    });
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.open();
    if (auto fiber = vl::mfc::core::RunningFiberThread()) {
        vl::mfc::core::FiberPump(fiber, [&] { return done; });
    } else {
        QEventLoop loop;
        QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
        // If the dialog has already finished, quit was sent before the loop ran and would be lost,
        // leaving exec waiting for good.
        if (!done)
            loop.exec();
    }
    // The owner may have been destroyed while the dialog was up.
    if (ownerWasEnabled && IsWindow(root))
        EnableWindow(root, TRUE);
    return result;
}

// --- file dialogs ---------------------------------------------------------------------------------

std::vector<std::pair<std::wstring, std::wstring>> ParseFilter(LPCWSTR filter)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    if (!filter)
        return out;
    // Walks name and pattern pairs, each string with its own NUL, up to an empty string.
    // "CSV\0*.csv\0\0" gives one pair; a last name without patterns is dropped.
    for (const wchar_t* p = filter; *p;) {
        std::wstring name = p;
        p += name.size() + 1;
        if (!*p)
            break;
        std::wstring patterns = p;
        p += patterns.size() + 1;
        out.emplace_back(name, patterns);
    }
    return out;
}

// "*.csv" gives "csv"; "*.*", "*" and several patterns give nothing.
std::wstring ConcreteExtension(const std::wstring& patterns)
{
    // Three characters are the least that leave something after "*.". Only the first two are
    // removed, so "*.tar.gz" gives "tar.gz".
    if (patterns.find(L';') != std::wstring::npos || patterns.size() < 3 || patterns.compare(0, 2, L"*.") != 0)
        return {};
    std::wstring ext = patterns.substr(2);
    if (ext.find_first_of(L"*?") != std::wstring::npos)
        return {};
    return ext;
}

// A dot counts only in the last part of the path and not as that part's first character after a
// slash: "/a.b/c" and "/a/.profile" have no extension, "/a/c.txt" has one.
bool HasExtension(const std::wstring& path)
{
    size_t slash = path.find_last_of(L'/');
    size_t dot = path.find_last_of(L'.');
    return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash + 1);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Puts the question to Qt's file dialog and returns what was picked, or nothing if the user
// cancelled. Checks on the paths are left to FileDialog, which makes them for a script's answers
// too.
std::optional<FileAnswer> AskQt(const FileQuestion& q, HWND owner)
{
    QFileDialog dialog;
    dialog.setWindowTitle(Q(q.title.empty() ? (q.save ? L"Save As" : L"Open") : q.title));
    dialog.setAcceptMode(q.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (q.save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (q.flags & OFN_ALLOWMULTISELECT)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((q.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, while Win32 asks only when the flag is set.
    if (!(q.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!q.filters.empty()) {
        // Qt reads the patterns from the label's parentheses: the label keeps none of its own.
        QStringList qtFilters;
        for (size_t i = 0; i < q.filters.size(); ++i) {
            QString pats = Q(q.filters[i].second);
            pats.replace(QLatin1Char(';'), QLatin1Char(' '));
            // "CSV (*.csv)" with the patterns "*.csv;*.txt" becomes "CSV *.csv (*.csv *.txt)":
            // Win32 separates patterns with semicolons, Qt with spaces.
            qtFilters << Q(q.filters[i].first).remove(QLatin1Char('(')).remove(QLatin1Char(')')) +
                             QStringLiteral(" (") + pats + QLatin1Char(')');
        }
        dialog.setNameFilters(qtFilters);
        // Win32 counts filters from 1, Qt's list from 0. An index outside the list is brought to
        // its nearest end.
        int index = std::clamp(q.filterIndex, 1, int(qtFilters.size())) - 1;
        dialog.selectNameFilter(qtFilters[index]);
    }
    if (!q.initialDir.empty())
        dialog.setDirectory(Q(q.initialDir));
    if (!q.initialName.empty())
        dialog.selectFile(Q(q.initialName));
    if (RunModal(dialog, owner) != QDialog::Accepted)
        return std::nullopt;
    FileAnswer a;
    for (const QString& f : dialog.selectedFiles())
        a.paths.push_back(W(f));
    // Back to counting from 1. A filter that is not found gives -1 + 1 = 0, which FileDialog takes
    // as no choice and replaces with the index asked for.
    a.filterIndex = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter())) + 1;
    return a;
}

// The work behind both file dialogs: checks the record, turns it into a FileQuestion, gets an
// answer from the script or Qt, completes and checks the paths, then fills the caller's buffer and
// offsets. FALSE with t_lastError at 0 means cancelled; other failures set a code.
BOOL FileDialog(LPOPENFILENAMEW ofn, bool save)
{
    t_lastError = 0;
    if (!ofn || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    FileQuestion q;
    q.save = save;
    q.title = ofn->lpstrTitle ? ofn->lpstrTitle : L"";
    q.initialDir = ofn->lpstrInitialDir ? ofn->lpstrInitialDir : L"";
    q.filters = ParseFilter(ofn->lpstrFilter);
    q.filterIndex = ofn->nFilterIndex ? int(ofn->nFilterIndex) : 1;
    q.flags = ofn->Flags;
    // Saving yields one file, so the flag is cleared in the question and the later steps see a
    // single choice.
    if (save)
        q.flags &= ~DWORD(OFN_ALLOWMULTISELECT);
    // The file name the caller put in the buffer (up to its terminator or the buffer's end).
    q.initialName.assign(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, L'\0'));

    std::optional<FileAnswer> answer = g_script && g_script->file ? g_script->file(q) : AskQt(q, ofn->hwndOwner);
    // An answer without paths counts as a cancel and sets no error.
    if (!answer || answer->paths.empty())
        return FALSE;
    int filter = answer->filterIndex > 0 ? answer->filterIndex : q.filterIndex;
    std::wstring defExt;
    // The chosen filter's own extension comes before the caller's default, so picking "*.csv" adds
    // "csv" even if lpstrDefExt says "txt". A filter such as "*.*" falls back to lpstrDefExt.
    if (filter >= 1 && filter <= int(q.filters.size()))
        defExt = ConcreteExtension(q.filters[size_t(filter - 1)].second);
    if (defExt.empty() && ofn->lpstrDefExt)
        defExt = ofn->lpstrDefExt;
    std::vector<std::wstring> paths = answer->paths;
    // Extra paths in an answer are ignored when only one was asked for.
    if (!(q.flags & OFN_ALLOWMULTISELECT))
        paths.resize(1);
    for (auto& p : paths) {
        // A NUL inside a path would end it early in the buffer, where NULs separate the entries.
        if (p.empty() || p.find(L'\0') != std::wstring::npos) {
            t_lastError = FNERR_INVALIDFILENAME;
            return FALSE;
        }
        // Must come before the existence checks, so that they test the name the caller will get:
        // "report" with "csv" is looked up as "report.csv".
        if (!defExt.empty() && !HasExtension(p))
            p += L"." + defExt;
        if (!save && (q.flags & OFN_FILEMUSTEXIST) && !Exists(p)) {
            t_lastError = FNERR_INVALIDFILENAME;
            return FALSE;
        }
        // A file that must exist implies a folder that must exist. A path directly under the root
        // has slash at 0 and needs no folder check.
        if ((q.flags & OFN_PATHMUSTEXIST) || (!save && (q.flags & OFN_FILEMUSTEXIST))) {
            size_t slash = p.find_last_of(L'/');
            if (slash != std::wstring::npos && slash > 0 && !Exists(p.substr(0, slash))) {
                t_lastError = FNERR_INVALIDFILENAME;
                return FALSE;
            }
        }
    }
    // The buffer: one path, or with several files the folder then each name, each
    // terminated, and an empty string at the end.
    std::wstring out;
    WORD offset = 0, extension = 0;
    if (paths.size() == 1) {
        out = paths[0];
        size_t slash = out.find_last_of(L'/');
        // For "/tmp/a.csv" the slash is at 4 and the dot at 6, so the name starts at 5 and the
        // extension at 7. A dot in a folder's name lies before the offset and is not taken;
        // without an extension the value is the path's length, pointing at its NUL.
        offset = WORD(slash == std::wstring::npos ? 0 : slash + 1);
        size_t dot = out.find_last_of(L'.');
        extension = WORD(dot != std::wstring::npos && dot >= offset ? dot + 1 : out.size());
        out.push_back(L'\0');
    } else {
        // The folder is taken from the first path only, so the files chosen must all lie in one
        // folder. "/d/a" and "/d/b" give "/d\0a\0b\0\0" with the offset at 3, which is past the
        // end of the first string; CFileDialog tells several files from one by that.
        std::wstring folder = paths[0].substr(0, paths[0].find_last_of(L'/'));
        out = folder;
        out.push_back(L'\0');
        offset = WORD(folder.size() + 1);
        for (auto& p : paths) {
            out += p.substr(p.find_last_of(L'/') + 1);
            out.push_back(L'\0');
        }
    }
    out.push_back(L'\0');
    // The size counts the terminators as well: a single path of 10 characters needs room for 12.
    if (out.size() > ofn->nMaxFile) {
        // Too small: the first two bytes say how many characters it takes.
        t_lastError = FNERR_BUFFERTOOSMALL;
        if (ofn->nMaxFile >= 2)
            *reinterpret_cast<WORD*>(ofn->lpstrFile) = WORD(std::min<size_t>(out.size(), 0xFFFF));
        return FALSE;
    }
    // The caller's buffer and fields are filled only once every check has passed.
    std::copy(out.begin(), out.end(), ofn->lpstrFile);
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    ofn->nFilterIndex = DWORD(filter);
    if (ofn->lpstrDefExt && paths.size() == 1) {
        // What follows the dot in the final path; it is empty when there is no extension, which
        // also counts as different. The comparison is case-sensitive.
        std::wstring chosen = paths[0].substr(std::min<size_t>(extension, paths[0].size()));
        if (chosen != ofn->lpstrDefExt)
            ofn->Flags |= OFN_EXTENSIONDIFFERENT;
        else
            ofn->Flags &= ~DWORD(OFN_EXTENSIONDIFFERENT);
    }
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
        std::wstring title = paths[0].substr(paths[0].find_last_of(L'/') + 1);
        // The title is cut to fit with its NUL, without an error. With several files it is the
        // first one's name.
        size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
        std::copy_n(title.begin(), n, ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = 0;
    }
    return TRUE;
}

// --- fonts --------------------------------------------------------------------------------------------

constexpr int kLogPixels = 96;

// A point size in tenths wins over lfHeight; with both at 0 Qt's default size stays. The sign of
// lfHeight is dropped, so cell and character heights are treated alike.
QFont ToQFont(const LOGFONTW& lf, int pointTenths)
{
    QFont f(QString::fromWCharArray(lf.lfFaceName));
    if (pointTenths > 0)
        f.setPointSizeF(pointTenths / 10.0);
    else if (lf.lfHeight != 0)
        f.setPixelSize(std::abs(int(lf.lfHeight)));
    // Weight 0 means "don't care" in Win32 and becomes the normal 400; the clamp keeps to the
    // range Qt accepts.
    f.setWeight(QFont::Weight(std::clamp<int>(lf.lfWeight ? lf.lfWeight : 400, 1, 1000)));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    return f;
}

// Starts from base so that fields Qt has no say in, such as the character set, keep their values.
LOGFONTW FromQFont(const QFont& f, const LOGFONTW& base)
{
    LOGFONTW lf = base;
    std::wstring face = W(f.family());
    size_t n = std::min<size_t>(face.size(), LF_FACESIZE - 1);
    // Clears the whole name first, so nothing of a longer old one remains and the copy below
    // always ends in a NUL.
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    std::copy_n(face.begin(), n, lf.lfFaceName);
    // Qt reports a point size of -1 for a font set in pixels, so the size is then worked out from
    // the pixels at 96 to the inch.
    double pt = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / kLogPixels;
    // Negative means character height in Win32: 9 points give 9 * 96 / 72 = 12, stored as -12.
    lf.lfHeight = -LONG(std::lround(pt * kLogPixels / 72.0));
    lf.lfWeight = LONG(f.weight());
    lf.lfItalic = f.italic() ? 1 : 0;
    lf.lfUnderline = f.underline() ? 1 : 0;
    lf.lfStrikeOut = f.strikeOut() ? 1 : 0;
    return lf;
}

// The font's height in tenths of a point: -12 gives 12 * 720 / 96 = 90, that is 9 points.
int PointTenths(const LOGFONTW& lf)
{
    return int(std::lround(std::abs(int(lf.lfHeight)) * 720.0 / kLogPixels));
}

} // namespace

namespace vl::mfc {

// The script stays the caller's and must live until it is replaced. Null brings the Qt dialogs
// back; the old script is returned for restoring.
CommonDialogScript* SetCommonDialogScript(CommonDialogScript* script)
{
    CommonDialogScript* old = g_script;
    g_script = script;
    return old;
}

} // namespace vl::mfc

// After a dialog returned FALSE, 0 means the user cancelled. Each dialog call starts by clearing
// the value, so read it before opening another.
DWORD CommDlgExtendedError()
{
    return t_lastError;
}

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn)
{
    return FileDialog(ofn, false);
}

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn)
{
    return FileDialog(ofn, true);
}

// --- folders ---------------------------------------------------------------------------------------------

namespace {

// The folder chooser. With files included, Open takes whatever exists at the chosen path,
// a file or a folder (Qt's own dialog would open a folder instead of taking it); a folder is
// still entered by a double click.
class FileOrFolderDialog : public QFileDialog {
public:
    explicit FileOrFolderDialog(bool files) : m_files(files)
    {
        if (files) {
            // The accept() below only takes effect in Qt's own dialog; a native one would not go
            // through it.
            setOption(QFileDialog::DontUseNativeDialog, true);
            setFileMode(QFileDialog::AnyFile);
            setAcceptMode(QFileDialog::AcceptOpen);
        } else {
            setFileMode(QFileDialog::Directory);
            setOption(QFileDialog::ShowDirsOnly, true);
        }
    }
    void accept() override
    {
        if (m_files) {
            const QStringList chosen = selectedFiles();
            // A path that does not exist is ignored and the dialog stays open.
            if (!chosen.isEmpty() && QFileInfo::exists(chosen.front())) {
                m_chosen = chosen.front();
                // Goes past QFileDialog::accept, which would enter a chosen folder, straight to
                // closing the dialog.
                QDialog::accept();
            }
            return;
        }
        QFileDialog::accept();
    }
    // With files included the answer is the path recorded by accept(), so it is meaningful only
    // after the dialog was accepted.
    QStringList Chosen() const { return m_files ? QStringList {m_chosen} : selectedFiles(); }

private:
    bool m_files;
    QString m_chosen;
};

} // namespace

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW lpbi)
{
    t_lastError = 0;
    if (!lpbi)
        return nullptr;
    // The title goes to the script as given, empty if there was none; only the Qt dialog fills in
    // a default.
    std::wstring title = lpbi->lpszTitle ? lpbi->lpszTitle : L"";
    std::optional<std::wstring> folder;
    if (g_script && g_script->folder) {
        folder = g_script->folder(title);
    } else {
        FileOrFolderDialog dialog(lpbi->ulFlags & BIF_BROWSEINCLUDEFILES);
        dialog.setWindowTitle(Q(title.empty() ? L"Browse For Folder" : title));
        if (RunModal(dialog, lpbi->hwndOwner) == QDialog::Accepted && !dialog.Chosen().isEmpty())
            folder = W(dialog.Chosen().front());
    }
    if (!folder || folder->empty())
        return nullptr;
    if (lpbi->pszDisplayName) {
        // The display name is the last part of the path: "/home/docs" gives "docs". It is cut to
        // fit the MAX_PATH characters the caller's buffer must have.
        std::wstring name = folder->substr(folder->find_last_of(L'/') == std::wstring::npos
                                               ? 0
                                               : folder->find_last_of(L'/') + 1);
        size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::copy_n(name.begin(), n, lpbi->pszDisplayName);
        lpbi->pszDisplayName[n] = 0;
    }
    // The item list holds the path; the caller frees it with CoTaskMemFree.
    size_t bytes = (folder->size() + 1) * sizeof(wchar_t);
    auto* mem = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!mem)
        return nullptr;
    std::memcpy(mem, folder->c_str(), bytes);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(mem);
}

// Takes only item lists made by SHBrowseForFolderW, which are plain wide strings under another
// type. pszPath must have room for MAX_PATH characters; a path that does not fit with its NUL is
// refused, leaving an empty string, rather than cut.
BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR pszPath)
{
    if (!pidl || !pszPath)
        return FALSE;
    const auto* path = reinterpret_cast<const wchar_t*>(pidl);
    size_t n = std::wcslen(path);
    if (n >= MAX_PATH) {
        pszPath[0] = 0;
        return FALSE;
    }
    std::copy_n(path, n + 1, pszPath);
    return TRUE;
}

// --- font --------------------------------------------------------------------------------------------------

BOOL ChooseFontW(LPCHOOSEFONTW lpcf)
{
    t_lastError = 0;
    if (!lpcf || lpcf->lStructSize != sizeof(CHOOSEFONTW) || !lpcf->lpLogFont) {
        // A record of the wrong size is reported as such; a null record or a missing lpLogFont
        // counts as an initialization error.
        t_lastError = lpcf && lpcf->lStructSize != sizeof(CHOOSEFONTW) ? CDERR_STRUCTSIZE : CDERR_INITIALIZATION;
        return FALSE;
    }
    LOGFONTW initial = (lpcf->Flags & CF_INITTOLOGFONTSTRUCT) ? *lpcf->lpLogFont : LOGFONTW{};
    if (!(lpcf->Flags & CF_INITTOLOGFONTSTRUCT)) {
        // Without a font from the caller the dialog starts at -12, which is 9 points, in normal
        // weight.
        initial.lfHeight = -12;
        initial.lfWeight = FW_NORMAL;
    }
    std::optional<FontAnswer> answer;
    if (g_script && g_script->font) {
        answer = g_script->font(initial, lpcf->rgbColors, lpcf->Flags);
    } else {
        QFontDialog dialog(ToQFont(initial, 0));
        if (!(lpcf->Flags & CF_EFFECTS))
            dialog.setOption(QFontDialog::NoButtons, false);
        if (lpcf->Flags & CF_FIXEDPITCHONLY)
            dialog.setOption(QFontDialog::MonospacedFonts, true);
        // Qt's font dialog offers no colour, so the caller's own goes back unchanged.
        if (RunModal(dialog, lpcf->hwndOwner) == QDialog::Accepted)
            answer = FontAnswer{FromQFont(dialog.selectedFont(), initial), lpcf->rgbColors};
    }
    if (!answer)
        return FALSE;
    LOGFONTW lf = answer->font;
    if (!(lpcf->Flags & CF_EFFECTS)) {
        // Without effects the caller's underline, strike-out and colour stay.
        lf.lfUnderline = initial.lfUnderline;
        lf.lfStrikeOut = initial.lfStrikeOut;
    } else {
        lpcf->rgbColors = answer->color;
    }
    // The limits are in whole points. With a minimum of 12, a font of -12 (9 points) is raised to
    // 12 points, stored as -16. nSizeMin must not exceed nSizeMax, as std::clamp requires.
    if ((lpcf->Flags & CF_LIMITSIZE) && lpcf->nSizeMax > 0) {
        int pt = std::clamp(PointTenths(lf) / 10, lpcf->nSizeMin, lpcf->nSizeMax);
        lf.lfHeight = -LONG(std::lround(pt * kLogPixels / 72.0));
    }
    *lpcf->lpLogFont = lf;
    // Taken after the limits, so the size reported matches the font handed back: -16 gives 120.
    lpcf->iPointSize = PointTenths(lf);
    lpcf->nFontType = WORD(SCREEN_FONTTYPE | (lf.lfWeight >= FW_SEMIBOLD ? BOLD_FONTTYPE : REGULAR_FONTTYPE) |
                           (lf.lfItalic ? ITALIC_FONTTYPE : 0));
    return TRUE;
}

// --- colour ------------------------------------------------------------------------------------------------

BOOL ChooseColorW(LPCHOOSECOLORW lpcc)
{
    // Same order as the other dialogs: check the record, ask the script or Qt, and write the
    // result only if there is an answer.
    t_lastError = 0;
    if (!lpcc || lpcc->lStructSize != sizeof(CHOOSECOLORW)) {
        t_lastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    COLORREF initial = (lpcc->Flags & CC_RGBINIT) ? lpcc->rgbResult : RGB(0, 0, 0);
    std::optional<COLORREF> answer;
    if (g_script && g_script->color) {
        answer = g_script->color(initial);
    } else {
        QColorDialog dialog(QColor(GetRValue(initial), GetGValue(initial), GetBValue(initial)));
        // Qt keeps its custom colours for the whole process, so the caller's 16 are loaded before
        // the dialog is shown and read back after it.
        if (lpcc->lpCustColors)
            for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
                COLORREF c = lpcc->lpCustColors[i];
                QColorDialog::setCustomColor(i, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
            }
        if (RunModal(dialog, lpcc->hwndOwner) == QDialog::Accepted) {
            QColor c = dialog.selectedColor();
            answer = RGB(c.red(), c.green(), c.blue());
        }
        // Done after a cancel too, so custom colours the user defined are kept even when no colour
        // was chosen.
        if (lpcc->lpCustColors)
            for (int i = 0; i < 16 && i < QColorDialog::customCount(); ++i) {
                QColor c = QColorDialog::customColor(i);
                lpcc->lpCustColors[i] = RGB(c.red(), c.green(), c.blue());
            }
    }
    if (!answer)
        return FALSE;
    // A COLORREF uses the low three bytes; a script's answer may have the top one set, so it is
    // cleared.
    lpcc->rgbResult = *answer & 0x00FFFFFFu;
    return TRUE;
}

// --- MFC classes -------------------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCWSTR lpszDefExt, LPCWSTR lpszFileName, DWORD dwFlags,
                         LPCWSTR lpszFilter, CWnd* pParentWnd, DWORD, BOOL)
    : m_bOpenFileDialog(bOpenFileDialog)
{
    // MFC filters use bars where Win32 uses NULs: "CSV|*.csv||" becomes "CSV\0*.csv\0\0". The NUL
    // added after it ends the list even if the caller left out the last bar.
    if (lpszFilter) {
        m_filter = lpszFilter;
        std::replace(m_filter.begin(), m_filter.end(), L'|', L'\0');
        m_filter.push_back(L'\0');
    }
    if (lpszDefExt)
        m_defExt = lpszDefExt;
    // Room for many names when several may be chosen.
    m_file.assign((dwFlags & OFN_ALLOWMULTISELECT) ? 64 * 1024 : 32 * 1024, L'\0');
    // One character less than the buffer, so a long name is cut and still has its NUL.
    if (lpszFileName)
        std::copy_n(lpszFileName, std::min(std::wcslen(lpszFileName), m_file.size() - 1), m_file.begin());
    m_fileTitle.assign(MAX_PATH, L'\0');
    m_ofn.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    // m_ofn points into this object's own strings, so they must be filled and sized before this
    // and must not be resized afterwards.
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_file.data();
    m_ofn.nMaxFile = DWORD(m_file.size());
    m_ofn.lpstrFileTitle = m_fileTitle.data();
    m_ofn.nMaxFileTitle = DWORD(m_fileTitle.size());
    m_ofn.lpstrDefExt = m_defExt.empty() ? nullptr : m_defExt.c_str();
    m_ofn.Flags = dwFlags | OFN_EXPLORER | OFN_ENABLESIZING;
}

INT_PTR CFileDialog::DoModal()
{
    // A cancel and a failure both come out as IDCANCEL; CommDlgExtendedError tells them apart.
    BOOL ok = m_bOpenFileDialog ? GetOpenFileNameW(&m_ofn) : GetSaveFileNameW(&m_ofn);
    return ok ? IDOK : IDCANCEL;
}

CString CFileDialog::GetPathName() const
{
    const wchar_t* buf = m_ofn.lpstrFile;
    if (!buf || !*buf)
        return CString();
    // Reads up to the first NUL: the whole path for one file, only the folder for several.
    std::wstring first = buf;
    // Several files: the buffer starts with the folder; the path is the first file's.
    if (m_ofn.nFileOffset > first.size())
        return CString((first + L"/" + std::wstring(buf + m_ofn.nFileOffset)).c_str());
    return CString(first.c_str());
}

CString CFileDialog::GetFileName() const
{
    // Built on GetPathName, so with several files it gives the first one's name.
    std::wstring p = static_cast<LPCWSTR>(GetPathName());
    return CString(p.substr(p.find_last_of(L'/') == std::wstring::npos ? 0 : p.find_last_of(L'/') + 1).c_str());
}

CString CFileDialog::GetFileExt() const
{
    std::wstring name = static_cast<LPCWSTR>(GetFileName());
    size_t dot = name.find_last_of(L'.');
    return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1).c_str());
}

CString CFileDialog::GetFileTitle() const
{
    std::wstring name = static_cast<LPCWSTR>(GetFileName());
    // Cuts at the last dot, so "a.tar.gz" gives "a.tar". Without a dot the count is npos and the
    // whole name is kept.
    size_t dot = name.find_last_of(L'.');
    return CString(name.substr(0, dot).c_str());
}

CString CFileDialog::GetFolderPath() const
{
    std::wstring p = static_cast<LPCWSTR>(GetPathName());
    size_t slash = p.find_last_of(L'/');
    return slash == std::wstring::npos ? CString() : CString(p.substr(0, slash).c_str());
}

POSITION CFileDialog::GetStartPosition() const
{
    if (!m_ofn.lpstrFile || !*m_ofn.lpstrFile)
        return nullptr;
    // A POSITION here is the index of the next name in the buffer plus one, so that index 0 is not
    // mistaken for null, the end of the list.
    return reinterpret_cast<POSITION>(uintptr_t(m_ofn.nFileOffset) + 1);
}

CString CFileDialog::GetNextPathName(POSITION& pos) const
{
    const wchar_t* buf = m_ofn.lpstrFile;
    // pos must come from GetStartPosition or an earlier call and must not be null, since one is
    // taken off to get the index.
    size_t at = reinterpret_cast<uintptr_t>(pos) - 1;
    std::wstring first = buf;
    if (m_ofn.nFileOffset <= first.size()) {
        // One file: the whole buffer is its path.
        pos = nullptr;
        return CString(first.c_str());
    }
    std::wstring name = buf + at;
    // In "/d\0a\0b\0\0" the first call has at = 3 and finds "a", so next is 5, where "b" starts;
    // the call after it gets to 7, the final NUL, and pos becomes null.
    size_t next = at + name.size() + 1;
    pos = buf[next] ? reinterpret_cast<POSITION>(uintptr_t(next) + 1) : nullptr;
    return CString((first + L"/" + name).c_str());
}

CFontDialog::CFontDialog(LPLOGFONTW lplfInitial, DWORD dwFlags, CDC*, CWnd* pParentWnd)
{
    m_lf = lplfInitial ? *lplfInitial : LOGFONTW{};
    m_cf.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cf.lpLogFont = &m_lf;
    // With an initial font the flag makes ChooseFontW start from m_lf; otherwise it uses its own
    // defaults.
    m_cf.Flags = dwFlags | (lplfInitial ? CF_INITTOLOGFONTSTRUCT : 0);
}

INT_PTR CFontDialog::DoModal()
{
    // Set again before each run so that the result lands in this object's m_lf, whatever happened
    // to the pointer since construction.
    m_cf.lpLogFont = &m_lf;
    return ChooseFontW(&m_cf) ? IDOK : IDCANCEL;
}

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd)
{
    m_cc.hwndOwner = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    m_cc.rgbResult = clrInit;
    // Black is 0 and leaves the flag off, which changes nothing, as ChooseColorW starts from black
    // without it.
    m_cc.Flags = dwFlags | (clrInit ? CC_RGBINIT : 0);
    m_cc.lpCustColors = GetSavedCustomColors();
}

INT_PTR CColorDialog::DoModal()
{
    return ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}

// One table for the whole program, white at first. The constructor hands it to each dialog, so
// custom colours defined in one appear in the next.
COLORREF* CColorDialog::GetSavedCustomColors()
{
    static COLORREF colors[16] = {RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
                                  RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};
    return colors;
}
