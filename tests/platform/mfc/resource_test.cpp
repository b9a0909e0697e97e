// Resource tables: a library's and the program's resources found by kind and id, the
// binary template layouts the generator writes, and scripts the generator refuses.

#include "mfc/afx.h"
#include "mfc/dialog.h"

#include "res/resource_ids.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <utility>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp, so the generator inherits this process's environment.
extern char** environ;

namespace {

using Bytes = std::vector<unsigned char>;

// Style bits of the dialog and its controls, as the script names them.
constexpr uint32_t kSetFont = 0x40, kModalFrame = 0x80;
// The low style bits are read per control class: 0x1 means the default button on a button and
// report view on a list. The zero values add no bits and are written out to mirror the script.
constexpr uint32_t kTextLeft = 0x0, kEditAutoHScroll = 0x80, kPushButton = 0x0, kDefPushButton = 0x1;
constexpr uint32_t kListReport = 0x1;

// Copies the resource out, so the result stays valid after the library is unloaded. A resource
// that is not found and one that cannot be loaded both come back empty, so a test expecting
// content has to rule out empty first.
Bytes BytesOf(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC r = FindResourceW(module, name, type);
    if (!r)
        return {};
    auto p = static_cast<const unsigned char*>(LockResource(LoadResource(module, r)));
    DWORD n = SizeofResource(module, r);
    return p ? Bytes(p, p + n) : Bytes{};
}

// UTF-16LE bytes with the terminating zero.
Bytes Sz(const std::u16string& s)
{
    // The low byte goes first whatever the host's byte order, so u"A" becomes 41 00 00 00 with its
    // terminator.
    Bytes b;
    for (char16_t c : s)
        b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
    b.push_back(0), b.push_back(0);
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Reads two bytes, low byte first, without a bounds check: the caller makes sure that at + 1 is
// inside b.
uint16_t Word(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | (b[at + 1] << 8));
}

// Low word first, so four bytes from `at` have to exist.
uint32_t Dword(const Bytes& b, size_t at)
{
    return Word(b, at) | (uint32_t(Word(b, at + 2)) << 16);
}

// The library is loaded by each test and unloaded after it, so its table comes and goes.
class LibraryResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib = LoadLibraryW(L"MfcResLib.dll");
        ASSERT_NE(lib, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a fatal failure in SetUp, so the handle may still be null
        // here.
        if (lib) {
            EXPECT_TRUE(FreeLibrary(lib));
        }
    }
    HMODULE lib = nullptr;
};

TEST_F(LibraryResources, ModuleHandlesNameTheLibraryAndTheProgram)
{
    // The Windows name, the shared object's file name and the bare name in lower case all have to
    // lead to the handle that LoadLibraryW gave.
    EXPECT_EQ(GetModuleHandleW(L"MfcResLib.dll"), lib);
    EXPECT_EQ(GetModuleHandleW(L"libMfcResLib.so"), lib);
    EXPECT_EQ(GetModuleHandleW(L"mfcreslib"), lib);
    EXPECT_NE(GetModuleHandleW(nullptr), lib);
    EXPECT_EQ(GetModuleHandleW(L"NoSuchLibrary.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(AfxGetInstanceHandle(), GetModuleHandleW(nullptr));
    EXPECT_NE(GetProcAddress(lib, "MfcResLibraryMarker"), nullptr);
    EXPECT_EQ(LoadLibraryW(L"NoSuchLibrary.dll"), nullptr);
}

TEST_F(LibraryResources, DialogTemplateExHasTheStandardLayout)
{
    Bytes t = BytesOf(lib, MAKEINTRESOURCEW(IDD_LOGIN), RT_DIALOG);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(Word(t, 0), 1);       // dlgVer
    EXPECT_EQ(Word(t, 2), 0xFFFF);  // signature
    EXPECT_EQ(Dword(t, 12), DWORD(kSetFont | kModalFrame | WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(Word(t, 16), 5);      // items
    // The words at 18 and 20 are x and y; width and height follow at 22 and 24, which puts the
    // variable-length part at 26.
    EXPECT_EQ(Word(t, 22), 186);
    EXPECT_EQ(Word(t, 24), 95);
    // No menu, no class, the caption, then the font.
    Bytes tail = Cat({{0, 0, 0, 0}, Sz(u"登录"), {9, 0, 0x90, 0x01, 0, 0x86}, Sz(u"宋体")});
    // Stops the test before the range below could run past the end of a short template.
    ASSERT_GE(t.size(), 26 + tail.size());
    EXPECT_EQ(Bytes(t.begin() + 26, t.begin() + 26 + long(tail.size())), tail);

    // Walk the items: DWORD-aligned, each with its class atom or name and its text.
    struct Want {
        uint32_t id;
        uint32_t style;
        std::u16string cls;  // empty: an atom
        uint16_t atom;
        std::u16string text;
    };
    // The items in the order of the template. An entry with an empty cls is checked against its
    // atom, and one with a name leaves atom unused at 0.
    const Want want[] = {
        {0xFFFFFFFF, WS_CHILD | WS_VISIBLE | WS_GROUP | kTextLeft, u"", 0x82, u"用户名:"},
        {IDC_USER, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | kEditAutoHScroll, u"", 0x81, u""},
        {IDC_LIST, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | kListReport, u"SysListView32", 0, u""},
        {IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kDefPushButton, u"", 0x80, u"OK"},
        {IDCANCEL, WS_CHILD | WS_VISIBLE | kPushButton, u"", 0x80, u"Cancel"},
    };
    // The tail is 22 bytes (4 + 6 + 6 + 6), so the items begin at 48.
    size_t at = 26 + tail.size();
    // Reads up to the zero word and leaves p just behind it. The bound ends the loop on a text
    // without a terminator, and p may then lie past the end of t.
    auto readSz = [&](size_t& p) {
        std::u16string s;
        while (p + 1 < t.size() && Word(t, p) != 0)
            s += char16_t(Word(t, p)), p += 2;
        p += 2;
        return s;
    };
    for (const Want& w : want) {
        SCOPED_TRACE(std::to_string(w.id));
        // Rounds up to a multiple of four: 48 stays 48, while 86 would become 88. The first item
        // takes 24 header bytes, 4 for the atom, 10 for its text and 2 for the creation data, and
        // so ends at 88.
        at = (at + 3) & ~size_t(3);
        // The fixed part of an item is 24 bytes, with the style at 8 and the id at 20; this check
        // keeps both reads inside the template.
        ASSERT_LE(at + 24, t.size());
        EXPECT_EQ(Dword(t, at + 8), w.style);
        EXPECT_EQ(Dword(t, at + 20), w.id);
        at += 24;
        if (w.cls.empty()) {
            // 0xFFFF in place of a first character says that the next word is a class atom and not
            // text.
            EXPECT_EQ(Word(t, at), 0xFFFF);
            EXPECT_EQ(Word(t, at + 2), w.atom);
            at += 4;
        } else {
            EXPECT_EQ(readSz(at), w.cls);
        }
        EXPECT_EQ(readSz(at), w.text);
        EXPECT_EQ(Word(t, at), 0);  // no creation data
        at += 2;
    }
    // Nothing may follow the last item, neither padding nor an extra control.
    EXPECT_EQ(at, t.size());
}

TEST_F(LibraryResources, PlainDialogAndMenusAreByteExact)
{
    // DLGTEMPLATE: style, exstyle, count, x, y, cx, cy, menu, class, title; one item aligned.
    Bytes dialog = Cat({{0x00, 0x00, 0x88, 0x80, 0, 0, 0, 0, 1, 0, 10, 0, 20, 0, 30, 0, 40, 0, 0, 0, 0, 0, 0, 0},
                        {0x03, 0x00, 0x00, 0x50, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 7, 0, 0xFF, 0xFF, 0x80, 0x00},
                        Sz(u"A"),
                        {0, 0}});
    // The header with its empty menu, class and title is 24 bytes, so the item after it needs no
    // padding. The style lacks the kSetFont bit, so no font follows the title.
    EXPECT_EQ(BytesOf(lib, MAKEINTRESOURCEW(IDD_PLAIN), RT_DIALOG), dialog);

    // A popup has flags but no id before its text, while an item has both. Bit 0x80 marks the last
    // entry of a level: it is set on Exit, which ends the popup, and on About, which ends the menu
    // bar. The entry of zeros with an empty text is the separator.
    Bytes menu = Cat({{0, 0, 0, 0},
                      {0x10, 0x00}, Sz(u"&File"),
                      {0x00, 0x00, 0x01, 0xE1}, Sz(u"&Open"),
                      {0x00, 0x00, 0x00, 0x00}, Sz(u""),
                      {0x81, 0x00, 0x41, 0xE1}, Sz(u"E&xit"),
                      {0x80, 0x00, 0x40, 0xE1}, Sz(u"&About")});
    EXPECT_EQ(BytesOf(lib, MAKEINTRESOURCEW(IDR_MAIN), RT_MENU), menu);

    // Extended items are aligned to four bytes: 14 bytes before the text and 4 for "F" with its
    // zero make 18, so two zero bytes pad it to 20. The popup then carries a four-byte help id
    // before its children.
    Bytes menuEx = Cat({{1, 0, 4, 0, 0, 0, 0, 0},
                        {0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0x81, 0x00}, Sz(u"F"), {0, 0}, {0, 0, 0, 0},
                        {0, 0, 0, 0, 8, 0, 0, 0, 0x01, 0xE1, 0, 0, 0x80, 0x00}, Sz(u"O"), {0, 0}});
    EXPECT_EQ(BytesOf(lib, MAKEINTRESOURCEW(IDR_MAINEX), RT_MENU), menuEx);
}

TEST_F(LibraryResources, StringsLoadFromTheirBlocks)
{
    struct Case {
        UINT id;
        const wchar_t* text;
    };
    const Case cases[] = {
        {IDS_HELLO, L"Hello from the library"},
        {IDS_CJK, L"你好，世界"},
        {IDS_LAST, L"Tab\there, \"quoted\""},
        {IDS_FAR, L"far"},
        {IDS_HELLO + 2, L""},  // in a block, but not defined
        {9999, L""},           // no block at all
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the two cases without a string prove that the load empties the
        // buffer as well as returning 0.
        wchar_t buf[64] = L"junk";
        EXPECT_EQ(LoadStringW(lib, c.id, buf, 64), int(std::wcslen(c.text))) << c.id;
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    // The size counts the terminator: room for 6 leaves 5 characters, and the text is cut there.
    wchar_t small[6];
    EXPECT_EQ(LoadStringW(lib, IDS_HELLO, small, 6), 5);
    EXPECT_STREQ(small, L"Hello");
    // With a size of 0 the call stores a pointer to the string itself instead of copying it. The
    // returned length is the one to use, as the text in the table need not end in a zero, and the
    // pointer is good only while the library stays loaded.
    const wchar_t* direct = nullptr;
    EXPECT_EQ(LoadStringW(lib, IDS_CJK, reinterpret_cast<LPWSTR>(&direct), 0), 5);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::wstring(direct, 5), L"你好，世界");
}

TEST_F(LibraryResources, BitmapIsAPackedDibAndImagesKeepTheirBytes)
{
    Bytes dib = BytesOf(lib, MAKEINTRESOURCEW(IDB_TINY), RT_BITMAP);
    // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows make 16 after the
    // 40-byte header.
    ASSERT_EQ(dib.size(), 40u + 16u);
    EXPECT_EQ(Dword(dib, 0), 40u);  // BITMAPINFOHEADER first: the file header is gone
    EXPECT_EQ(Dword(dib, 4), 2u);
    EXPECT_EQ(Dword(dib, 8), 2u);
    EXPECT_EQ(Word(dib, 14), 24);
    EXPECT_EQ(Bytes(dib.begin() + 40, dib.begin() + 43), (Bytes{0xFF, 0, 0}));  // bottom-left, BGR

    std::ifstream in(std::string(std::getenv("VELMOR_SOURCE_DIR")) + "/tests/platform/mfc/res/dot.png",
                     std::ios::binary);
    Bytes png((std::istreambuf_iterator<char>(in)), {});
    // BytesOf also returns an empty vector for a missing resource, so an unreadable file would
    // otherwise make the comparisons below pass with nothing on either side.
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(BytesOf(lib, MAKEINTRESOURCEW(IDP_DOT), L"PNG"), png);
    EXPECT_EQ(BytesOf(lib, L"dot", L"image"), png);  // names and kinds without regard to case
    EXPECT_EQ(BytesOf(lib, L"#500", L"Png"), png);   // "#n" is id n
}

TEST_F(LibraryResources, MissingResourcesFailCleanly)
{
    struct Case {
        HMODULE module;
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    // Its address serves as a module handle that no loaded module has.
    int notAModule = 0;
    const Case cases[] = {
        {lib, MAKEINTRESOURCEW(IDD_LOGIN + 50), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {lib, MAKEINTRESOURCEW(IDD_LOGIN), RT_ACCELERATOR, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {lib, L"NOPE", L"PNG", ERROR_RESOURCE_NAME_NOT_FOUND},
        {lib, nullptr, RT_DIALOG, ERROR_INVALID_PARAMETER},
        {reinterpret_cast<HMODULE>(&notAModule), MAKEINTRESOURCEW(IDD_LOGIN), RT_DIALOG, ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clears the code left by the case before, so that it cannot pass for this one's.
        SetLastError(0);
        EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    int junk = 0;
    // A made-up handle has to be refused with null.
    EXPECT_EQ(LoadResource(lib, reinterpret_cast<HRSRC>(&junk)), nullptr);
    EXPECT_EQ(SizeofResource(lib, nullptr), 0u);
    EXPECT_EQ(FreeLibrary(reinterpret_cast<HMODULE>(&junk)), FALSE);
}

TEST_F(LibraryResources, MenusGoThroughTheTemplateLoader)
{
    SetLastError(0);
    // The setter returns the loader it replaces, which is put back at the end so that later tests
    // find it unchanged. With none installed, LoadMenuW has to fail even though the menu exists.
    auto before = vl::mfc::SetMenuTemplateLoader(nullptr);
    EXPECT_EQ(LoadMenuW(lib, MAKEINTRESOURCEW(IDR_MAIN)), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CALL_NOT_IMPLEMENTED));

    // Static, so the lambda can write to it without a capture.
    static const void* seen;
    vl::mfc::SetMenuTemplateLoader([](const void* t) {
        seen = t;
        return reinterpret_cast<HMENU>(0x1234);
    });
    // 0x1234 is only a marker that shows the loader's result being passed through unchanged.
    EXPECT_EQ(LoadMenuW(lib, MAKEINTRESOURCEW(IDR_MAIN)), reinterpret_cast<HMENU>(0x1234));
    // The same address, not just equal bytes: the loader is given the template in the resource
    // table and no copy.
    EXPECT_EQ(seen, vl::mfc::ResourceBytes(lib, MAKEINTRESOURCEW(IDR_MAIN), RT_MENU));
    // The installed loader would have returned 0x1234, so null shows that the failed lookup ended
    // the call first.
    EXPECT_EQ(LoadMenuW(lib, MAKEINTRESOURCEW(12345)), nullptr);
    vl::mfc::SetMenuTemplateLoader(before);
}

TEST_F(LibraryResources, ProgramFirstThenResourceHandleThenLibraries)
{
    wchar_t buf[64];
    // Both greetings are 22 characters long, so the length cannot tell the modules apart and the
    // text has to be compared too.
    EXPECT_EQ(LoadStringW(nullptr, IDS_HELLO, buf, 64), 22);
    EXPECT_STREQ(buf, L"Hello from the program");
    // A null module means the program alone. The string exists in the library, yet the call does
    // not go on to look there.
    EXPECT_EQ(LoadStringW(nullptr, IDS_CJK, buf, 64), 0);

    // Not in the program: found in the library.
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(IDD_LOGIN), RT_DIALOG), lib);
    // Both modules hold this picture, and the program's wins as long as no resource handle is set.
    // After AfxSetResourceHandle below, the same lookup gives the library.
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(IDP_DOT), L"PNG"), GetModuleHandleW(nullptr));
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(4242), RT_DIALOG), nullptr);

    // The resource handle comes before the program.
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    AfxSetResourceHandle(lib);
    EXPECT_EQ(AfxGetResourceHandle(), lib);
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(IDP_DOT), L"PNG"), lib);
    EXPECT_EQ(LoadStringW(AfxGetResourceHandle(), IDS_HELLO, buf, 64), 22);
    EXPECT_STREQ(buf, L"Hello from the library");
    // Null drops the override, and the handle falls back to the program's instance. The setting
    // would otherwise outlast this test's body.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
}

// A dialog takes its template from the module of its own class first, as a library's own
// resource state gives it on Windows: a library's dialog inside a program whose resources hold
// another dialog of that id, or none, still finds the library's.
TEST_F(LibraryResources, ADialogTakesItsTemplateFromTheModuleOfItsClass)
{
    using CaptionOf = void (*)(UINT, wchar_t*, int);
    // The cast is unchecked, so CaptionOf has to be kept in step by hand with the signature of
    // MfcResLibDialogCaption.
    auto libraryCaption = reinterpret_cast<CaptionOf>(GetProcAddress(lib, "MfcResLibDialogCaption"));
    ASSERT_NE(libraryCaption, nullptr);
    wchar_t caption[64];
    // IDD_BOTH is in both modules with different captions, so the caption tells whose template was
    // used; IDD_LOGIN is found in the library alone.
    libraryCaption(IDD_BOTH, caption, 64);
    EXPECT_STREQ(caption, L"库的窗口");
    libraryCaption(IDD_LOGIN, caption, 64);
    EXPECT_STREQ(caption, L"登录");

    // The program's own dialog class: the program first, the libraries after it.
    struct ProgramDialog : CDialog {};
    // The first element spells out the pair type so that the list's type can be deduced; the
    // second is converted to it.
    for (auto [id, expected] : {std::pair<UINT, const wchar_t*> {IDD_BOTH, L"程序的窗口"}, {IDD_LOGIN, L"登录"}}) {
        ProgramDialog dialog;
        ASSERT_TRUE(dialog.Create(id, nullptr)) << id;
        ::GetWindowTextW(dialog.GetSafeHwnd(), caption, 64);
        EXPECT_STREQ(caption, expected) << id;
    }
}

TEST(ResourceModules, AnUnloadedLibraryTakesItsTableAlong)
{
    // Not a fixture test, since the library has to be unloaded in the middle of the body.
    HMODULE lib = LoadLibraryW(L"MfcResLib.dll");
    ASSERT_NE(lib, nullptr);
    ASSERT_NE(FindResourceW(lib, MAKEINTRESOURCEW(IDD_LOGIN), RT_DIALOG), nullptr);
    // Makes the library the resource handle on purpose: unloading it has to reset that handle as
    // well, or later lookups would go to a module that is gone.
    AfxSetResourceHandle(lib);
    ASSERT_TRUE(FreeLibrary(lib));
    EXPECT_EQ(AfxGetResourceHandle(), AfxGetInstanceHandle());
    EXPECT_EQ(AfxFindResourceHandle(MAKEINTRESOURCEW(IDD_LOGIN), RT_DIALOG), nullptr);
    // The handle is a mere value by now, and freeing it again is refused.
    EXPECT_EQ(FreeLibrary(lib), FALSE);
}

// --- the generator's refusals ----------------------------------------------------------------

// One run of the generator over a script in a folder of its own; each start of Python costs
// seconds on a busy machine, so the runs of a table go on side by side.
class GeneratorRun {
public:
    // Writes the script and starts the generator without waiting for it, so that several runs
    // overlap; Wait collects the result. The file names are fixed, so two runs must not share a
    // folder.
    GeneratorRun(const std::filesystem::path& dir, const std::string& script) : m_dir(dir)
    {
        std::filesystem::create_directories(dir);
        // The temporary stream is closed at the end of the statement, so the script is fully
        // written before the generator starts.
        std::ofstream(dir / "bad.rc") << script;
        // Serves as the include file, and in other cases as a file that exists but is no picture.
        std::ofstream(dir / "ids.h") << "#define IDD_X 10\n#define IDC_A 11\n";
        std::string py = std::getenv("VELMOR_TEST_PYTHON") ? std::getenv("VELMOR_TEST_PYTHON") : "python3";
        std::string gen = std::string(std::getenv("VELMOR_SOURCE_DIR")) + "/scripts/rcgen.py";
        std::vector<std::string> args{py, gen, (dir / "bad.rc").string(), "-o", (dir / "bad.cpp").string()};
        // The pointers lead into the strings of args, which must not change until the spawn is
        // done. The null at the end is what marks the end of the arguments.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::string err = (dir / "err.txt").string();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Descriptor 2 is the child's standard error, so its messages land in err.txt for Wait to
        // read.
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // posix_spawnp returns an error number and not -1, hence the comparison with 0. A failed
        // start is kept as -1, which Wait then reports.
        if (posix_spawnp(&m_pid, py.c_str(), &fa, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    // The exit status; the messages in err.
    int Wait(std::string& err)
    {
        int status = 0;
        // -1 stands for a run that did not start, could not be waited for or was ended by a
        // signal, so it cannot be mistaken for the generator's own exit status 1. The first two
        // leave err untouched. The messages are read after the exit, when they are complete. Call
        // it once per run, as a child can be collected only once.
        if (m_pid <= 0 || waitpid(m_pid, &status, 0) != m_pid)
            return -1;
        std::ifstream in(m_dir / "err.txt");
        err.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Meaningful only after Wait, since the generator may still be writing before that.
    bool Produced() const { return std::filesystem::exists(m_dir / "bad.cpp"); }

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
};

TEST(ResourceScripts, MalformedScriptsFailWithFileAndLine)
{
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"1 BITMAP\n", 1, "expected a quoted file name"},
        {"\n1 BITMAP \"missing.bmp\"\n", 2, "cannot read missing.bmp"},
        {"1 BITMAP \"ids.h\"\n", 1, "not a BMP file"},
        {"1 ICON \"ids.h\"\n", 1, "not an ICO file"},
        {"STRINGTABLE\nBEGIN\n  1 \"never closed\nEND\n", 3, "unterminated string"},
        {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n", 4, "string 1 defined twice"},
        {"STRINGTABLE\nBEGIN\n  \"no id\"\nEND\n", 3, "expected a number or a symbol"},
        {"#include \"ids.h\"\nIDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", IDC_NOPE, 1, 2, 3, 4\nEND\n", 4,
         "undefined symbol IDC_NOPE"},
        {"IDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n  PUSHBUTTON \"OK\", 1, 2, 3, 4\nEND\n", 4, "missing argument"},
        {"IDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n  BUTTON \"OK\", 1, 2, 3, 4, 5\nEND\n", 3,
         "unknown control statement BUTTON"},
        {"IDD_X DIALOGEX 0, 0, 10\nBEGIN\nEND\n", 1, "needs x, y, width, height"},
        {"IDD_X DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 1, 2, 3, 4\n", 3, "missing END"},
        {"1 MENU\nBEGIN\n  MENUITEM \"a\", 1, BOLD\nEND\n", 3, "unknown menu option 'BOLD'"},
        {"1 MENU\nBEGIN\n  ITEM \"a\", 1\nEND\n", 3, "expected MENUITEM or POPUP"},
        {"1 ACCELERATORS\nBEGIN\nEND\n", 1, "ACCELERATORS resources are not supported"},
        {"1 PNG \"ids.h\"\n\n1 PNG \"ids.h\"\n", 3, "defined twice"},
        {"#ifdef X\n", 1, "#if without #endif"},
        {"#frobnicate\n", 1, "unsupported directive #frobnicate"},
        {"#include \"nowhere.h\"\n", 1, "cannot find include file nowhere.h"},
        {"/* never closed\n1 PNG \"ids.h\"\n", 1, "unterminated comment"},
        {"1 PNG \"ids.h\" @\n", 1, "unexpected character '@'"},
    };
    // The process id keeps test processes that run at the same time out of each other's folders.
    auto dir = std::filesystem::temp_directory_path() / ("rcgen-" + std::to_string(getpid()));
    constexpr size_t kSideBySide = 4;
    for (size_t first = 0; first < std::size(cases); first += kSideBySide) {
        std::vector<std::unique_ptr<GeneratorRun>> runs;
        // The bound is clipped for the last group: with 21 cases, the group that starts at 20
        // holds a single run.
        for (size_t i = first; i < std::min(first + kSideBySide, std::size(cases)); ++i)
            runs.push_back(std::make_unique<GeneratorRun>(dir / std::to_string(i), cases[i].script));
        for (size_t k = 0; k < runs.size(); ++k) {
            const Case& c = cases[first + k];
            SCOPED_TRACE(c.script);
            std::string err;
            // Status 1 is the generator's refusal. These are EXPECT checks, so one failing case
            // neither hides the others nor skips the removal of the folder at the end.
            EXPECT_EQ(runs[k]->Wait(err), 1);
            std::string where = "bad.rc:" + std::to_string(c.line) + ": error: ";
            EXPECT_NE(err.find(where), std::string::npos) << err;
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_FALSE(runs[k]->Produced());
        }
    }
    // A sound script in the same setting does produce a table.
    GeneratorRun ok(dir / "ok", "#include \"ids.h\"\nSTRINGTABLE\nBEGIN\n IDD_X \"x\"\nEND\n");
    std::string err;
    EXPECT_EQ(ok.Wait(err), 0) << err;
    EXPECT_TRUE(ok.Produced());
    std::filesystem::remove_all(dir);
}

} // namespace

TEST_F(LibraryResources, CBitmapLoadsABitmapOfTheModulesThatHoldIt)
{
    CBitmap bmp;
    ASSERT_TRUE(bmp.LoadBitmap(IDB_TINY));
    BITMAP bm{};
    ASSERT_TRUE(bmp.GetBitmap(&bm));
    EXPECT_EQ(bm.bmWidth, 2);
    EXPECT_EQ(bm.bmHeight, 2);
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    // The previous bitmap is kept and selected again below, because a bitmap should not be deleted
    // while a device context still holds it.
    CBitmap* old = mem.SelectObject(&bmp);
    // Device rows count down from the top, so y = 1 is the lower of the two rows. Its first pixel
    // is stored as FF 00 00 in blue, green, red order, which makes RGB(0, 0, 255).
    EXPECT_EQ(mem.GetPixel(0, 1), RGB(0, 0, 255));  // the bottom-left pixel
    mem.SelectObject(old);
}
