// The common dialogs, answered by a script: filters in the Windows form, default
// extensions, several files, OFN_ flags, buffer sizes, folders, fonts and colours.
#include "com/runtime.h"
#include "ctl_test_util.h"

#include <QApplication>
#include <QFileDialog>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

using vl::mfc::CommonDialogScript;
using vl::mfc::FileAnswer;
using vl::mfc::FileQuestion;
using vl::mfc::FontAnswer;

namespace {

struct Scripted {
    CommonDialogScript script;
    CommonDialogScript* old;
    std::vector<FileQuestion> asked;
    Scripted() { old = vl::mfc::SetCommonDialogScript(&script); }
    ~Scripted() { vl::mfc::SetCommonDialogScript(old); }
    void AnswerFiles(std::vector<std::wstring> paths, int filterIndex = 0)
    {
        script.file = [this, paths, filterIndex](const FileQuestion& q) -> std::optional<FileAnswer> {
            asked.push_back(q);
            if (paths.empty())
                return std::nullopt;
            return FileAnswer{paths, filterIndex};
        };
    }
};

std::wstring TempDir()
{
    auto dir = std::filesystem::temp_directory_path() / ("vl_commdlg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.wstring();
}

std::wstring Touch(const std::wstring& dir, const std::wstring& name)
{
    std::wstring path = dir + L"/" + name;
    std::ofstream(QString::fromStdWString(path).toStdString()) << "x";  // UTF-8 names whatever the locale
    return path;
}

TEST(FileDialog, FilterInTheMfcFormReachesTheQuestionAndTheAnswerFillsTheDialog)
{
    Scripted s;
    std::wstring dir = TempDir();
    std::wstring file = Touch(dir, L"通话记录.csv");
    s.AnswerFiles({file});
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"(*.csv)|*.csv|(*.txt)|*.txt||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(s.asked.size(), 1u);
    const FileQuestion& q = s.asked[0];
    EXPECT_FALSE(q.save);
    ASSERT_EQ(q.filters.size(), 2u);
    EXPECT_EQ(q.filters[0], (std::pair<std::wstring, std::wstring>{L"(*.csv)", L"*.csv"}));
    EXPECT_EQ(q.filters[1].second, L"*.txt");
    EXPECT_TRUE(q.flags & OFN_FILEMUSTEXIST);
    EXPECT_EQ(std::wstring(dlg.GetPathName()), file);
    EXPECT_EQ(std::wstring(dlg.GetFileName()), L"通话记录.csv");
    EXPECT_EQ(std::wstring(dlg.GetFileExt()), L"csv");
    EXPECT_EQ(std::wstring(dlg.GetFileTitle()), L"通话记录");
    EXPECT_EQ(std::wstring(dlg.GetFolderPath()), dir);
    std::filesystem::remove_all(dir);
}

TEST(FileDialog, OpenAndSaveChecks)
{
    std::wstring dir = TempDir();
    std::wstring existing = Touch(dir, L"ring.wav");
    struct Case {
        const char* what;
        bool save;
        DWORD flags;
        const wchar_t* defExt;
        const wchar_t* filter;
        std::wstring answer;
        int answerFilter;
        bool ok;
        std::wstring path;
        DWORD error;
    } cases[] = {
        {"open an existing file", false, OFN_FILEMUSTEXIST, nullptr, nullptr, existing, 0, true, existing, 0},
        {"open a missing file that must exist", false, OFN_FILEMUSTEXIST, nullptr, nullptr, dir + L"/none.wav", 0,
         false, L"", FNERR_INVALIDFILENAME},
        {"open a missing file without the flag", false, 0, nullptr, nullptr, dir + L"/none.wav", 0, true,
         dir + L"/none.wav", 0},
        {"a folder that does not exist", true, OFN_PATHMUSTEXIST, nullptr, nullptr, dir + L"/no/such.csv", 0, false,
         L"", FNERR_INVALIDFILENAME},
        {"save gets the default extension", true, OFN_OVERWRITEPROMPT, L"csv", nullptr, dir + L"/report", 0, true,
         dir + L"/report.csv", 0},
        {"save with the chosen filter's extension", true, 0, L"csv", L"CSV\0*.csv\0Text\0*.txt\0", dir + L"/out", 2,
         true, dir + L"/out.txt", 0},
        {"a name with an extension keeps it", true, 0, L"csv", nullptr, dir + L"/out.log", 0, true, dir + L"/out.log",
         0},
        {"save ignores OFN_FILEMUSTEXIST", true, OFN_FILEMUSTEXIST, nullptr, nullptr, dir + L"/new.csv", 0, true,
         dir + L"/new.csv", 0},
        {"cancel", false, 0, nullptr, nullptr, L"", 0, false, L"", 0},
    };
    for (auto& c : cases) {
        Scripted s;
        s.AnswerFiles(c.answer.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.answer},
                      c.answerFilter);
        wchar_t buf[MAX_PATH] = {};
        OPENFILENAMEW ofn;
        ofn.lpstrFile = buf;
        ofn.nMaxFile = MAX_PATH;
        ofn.Flags = c.flags;
        ofn.lpstrDefExt = c.defExt;
        ofn.lpstrFilter = c.filter;
        BOOL ok = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(ok != FALSE, c.ok) << c.what;
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        if (c.ok) {
            EXPECT_EQ(std::wstring(buf), c.path) << c.what;
            EXPECT_EQ(std::wstring(buf + ofn.nFileOffset), c.path.substr(c.path.find_last_of(L'/') + 1)) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(FileDialog, SeveralFilesComeAsFolderThenNames)
{
    std::wstring dir = TempDir();
    std::wstring a = Touch(dir, L"a.txt"), b = Touch(dir, L"b.txt");
    Scripted s;
    s.AnswerFiles({a, b});
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"Text|*.txt||");
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(std::wstring(dlg.m_ofn.lpstrFile), dir);
    std::vector<std::wstring> got;
    for (POSITION pos = dlg.GetStartPosition(); pos;)
        got.push_back(std::wstring(dlg.GetNextPathName(pos)));
    EXPECT_EQ(got, (std::vector<std::wstring>{a, b}));

    // Without OFN_ALLOWMULTISELECT only the first counts.
    Scripted one;
    one.AnswerFiles({a, b});
    CFileDialog single(TRUE);
    ASSERT_EQ(single.DoModal(), IDOK);
    POSITION pos = single.GetStartPosition();
    EXPECT_EQ(std::wstring(single.GetNextPathName(pos)), a);
    EXPECT_EQ(pos, nullptr);
    std::filesystem::remove_all(dir);
}

TEST(FileDialog, TooSmallABufferSaysHowMuchIsNeeded)
{
    Scripted s;
    s.AnswerFiles({L"/tmp/a-rather-long-file-name.txt"});
    wchar_t buf[8] = {};
    OPENFILENAMEW ofn;
    ofn.lpstrFile = buf;
    ofn.nMaxFile = 8;
    EXPECT_FALSE(GetSaveFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(FNERR_BUFFERTOOSMALL));
    EXPECT_EQ(*reinterpret_cast<WORD*>(buf), WORD(wcslen(L"/tmp/a-rather-long-file-name.txt") + 2));
    ofn.lStructSize = 5;
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), DWORD(CDERR_STRUCTSIZE));
}

TEST(FolderDialog, ChosenFolderAsAnItemList)
{
    Scripted s;
    std::wstring title;
    s.script.folder = [&](const std::wstring& t) -> std::optional<std::wstring> {
        title = t;
        return std::wstring(L"/home/user/录音");
    };
    wchar_t name[MAX_PATH] = {};
    BROWSEINFOW bi;
    bi.lpszTitle = L"选择文件夹";
    bi.pszDisplayName = name;
    bi.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
    ASSERT_NE(pidl, nullptr);
    EXPECT_EQ(title, L"选择文件夹");
    EXPECT_STREQ(name, L"录音");
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
    EXPECT_STREQ(path, L"/home/user/录音");
    CoTaskMemFree(pidl);

    s.script.folder = [](const std::wstring&) -> std::optional<std::wstring> { return std::nullopt; };
    EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
}

// The real chooser with files included takes a file or a folder, whichever is chosen when
// its Open is pressed.
TEST(FolderDialog, WithFilesIncludedTheRealChooserTakesAFileOrAFolder)
{
    const std::filesystem::path dir = std::filesystem::path(TempDir()) / "choose";
    std::filesystem::create_directories(dir / "cards");
    std::ofstream(dir / "one.vcf") << "BEGIN:VCARD\nEND:VCARD\n";
    for (const std::filesystem::path& pick : {dir / "one.vcf", dir / "cards"}) {
        SCOPED_TRACE(pick.string());
        bool answered = false;
        std::function<void()> answer = [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                QTimer::singleShot(20, answer);
                return;
            }
            dialog->setDirectory(QString::fromStdString(dir.string()));
            dialog->selectFile(QString::fromStdString(pick.string()));
            answered = true;
            static_cast<QDialog*>(dialog)->accept();  // the chooser's own Open
        };
        QTimer::singleShot(0, answer);
        BROWSEINFOW bi;
        bi.lpszTitle = L"vCard 文件或文件夹";
        bi.ulFlags = BIF_BROWSEINCLUDEFILES | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
        EXPECT_TRUE(answered);
        ASSERT_NE(pidl, nullptr);
        wchar_t path[MAX_PATH] = {};
        EXPECT_TRUE(SHGetPathFromIDListW(pidl, path));
        EXPECT_EQ(std::filesystem::path(path), pick);
        CoTaskMemFree(pidl);
    }
    std::filesystem::remove_all(dir);
}

TEST(FontDialog, EffectsAndColourComeBack)
{
    Scripted s;
    LOGFONTW seen{};
    s.script.font = [&](const LOGFONTW& initial, COLORREF, DWORD) -> std::optional<FontAnswer> {
        seen = initial;
        LOGFONTW lf = initial;
        wcscpy(lf.lfFaceName, L"微软雅黑");
        lf.lfHeight = -16;  // 12 points
        lf.lfWeight = FW_BOLD;
        lf.lfUnderline = 1;
        return FontAnswer{lf, RGB(200, 0, 0)};
    };
    LOGFONTW initial{};
    wcscpy(initial.lfFaceName, L"宋体");
    initial.lfHeight = -12;
    CFontDialog dlg(&initial);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_STREQ(seen.lfFaceName, L"宋体");
    EXPECT_EQ(std::wstring(dlg.GetFaceName()), L"微软雅黑");
    EXPECT_EQ(dlg.GetSize(), 120);
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_TRUE(dlg.IsUnderline());
    EXPECT_EQ(dlg.GetColor(), RGB(200, 0, 0));

    // Without CF_EFFECTS the effects and colour stay as they were.
    CHOOSEFONTW cf;
    LOGFONTW lf = initial;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    cf.rgbColors = RGB(1, 2, 3);
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(cf.rgbColors, RGB(1, 2, 3));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);

    s.script.font = [](const LOGFONTW&, COLORREF, DWORD) -> std::optional<FontAnswer> { return std::nullopt; };
    CFontDialog cancelled(&initial);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST(ColorDialog, InitialColourAndAnswer)
{
    Scripted s;
    COLORREF seen = 0;
    s.script.color = [&](COLORREF initial) -> std::optional<COLORREF> {
        seen = initial;
        return RGB(10, 20, 30);
    };
    CColorDialog dlg(RGB(1, 2, 3), CC_FULLOPEN);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(seen, RGB(1, 2, 3));
    EXPECT_EQ(dlg.GetColor(), RGB(10, 20, 30));
    CHOOSECOLORW cc;
    cc.rgbResult = RGB(9, 9, 9);  // without CC_RGBINIT the dialog starts at black
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(seen, RGB(0, 0, 0));
}

} // namespace
