// Outside theme files: the reader must refuse what it cannot read, keep every count and
// size to its record's room, and never read or write past a record, whatever the file says.
#include "theme_fuzz_entry.h"

#include "SkinResourceManager.h"

#ifndef VARNEX_FUZZ_REPLAY
#include "common/asan_options.h"
#include "common/quiet_log.h"
#endif

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace varnexfuzz {

namespace {

// An icon file: one 16 x 16 32-bit image, opaque.
QByteArray IconFile()
{
    QByteArray ico;
    auto put16 = [&](int v) { ico.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto put32 = [&](int v) { put16(v & 0xFFFF); put16((v >> 16) & 0xFFFF); };
    const int pixels = 16 * 16 * 4, mask = 16 * 4;
    put16(0); put16(1); put16(1);
    ico.append(char(16)).append(char(16)).append(char(0)).append(char(0));
    put16(1); put16(32); put32(40 + pixels + mask); put32(22);
    put32(40); put32(16); put32(32); put16(1); put16(32); put32(0); put32(pixels + mask);
    put32(0); put32(0); put32(0); put32(0);
    for (int i = 0; i < 16 * 16; ++i)
        ico.append(char(0xEB)).append(char(0x63)).append(char(0x25)).append(char(0xFF));
    ico.append(QByteArray(mask, 0));
    return ico;
}

// In memory when the system has such a folder: every input writes the theme and reads an
// image file per element that names one.
QString FolderTemplate()
{
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return base + QStringLiteral("/velmor-theme-fuzz-XXXXXX");
}

struct Folder {
    QTemporaryDir dir {FolderTemplate()};
    QString theme;
    Folder()
    {
        const QDir d(dir.path());
        auto solid = [&](const char* name, int w, int h, QRgb c, bool keyed) {
            QImage img(w, h, QImage::Format_RGB32);
            img.fill(c);
            if (keyed)
                for (int x = 0; x < w; x += 7)
                    img.setPixel(x, 0, qRgb(255, 0, 255));
            img.save(d.filePath(name), "BMP");
        };
        // Small on purpose: every input decodes and tints each image once per element that
        // names it, and at skin sizes that per-pixel work took nine tenths of the run. These
        // still cut into four or six frames and a grid of two rows.
        solid("s.bmp", 29, 4, qRgb(37, 99, 235), true);
        solid("g.bmp", 10, 4, qRgb(203, 213, 225), true);
        solid("b.bmp", 11, 11, qRgb(148, 163, 184), false);
        QFile ico(d.filePath("i.ico"));
        if (ico.open(QIODevice::WriteOnly))
            ico.write(IconFile());
        theme = d.filePath("theme.xml");
        // Made once: converting the path for every input took a fiftieth of the run.
        themePath = CString(theme.toStdWString().c_str());
        // Open for the run: opening and closing the file through Qt for every input cost
        // more than the reader's own look at a short theme.
        themeFd = ::open(QFile::encodeName(theme).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    ~Folder()
    {
        if (themeFd >= 0)
            ::close(themeFd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    int themeFd = -1;
    CString themePath;
    // Empty: the theme that frees the records (below).
    CString noTheme;
};

Folder& Images()
{
    static Folder folder;
    return folder;
}

} // namespace

int FuzzTheme(const uint8_t* data, size_t size)
{
    Folder& f = Images();
    // Written over the last input and then cut to its size: cutting the file to nothing first
    // gave its page back, and every input took a fresh one and copied into it. At offset 0 in
    // one call: a system call is a tenth of an input's time on a virtual machine.
    if (f.themeFd < 0 || ::pwrite(f.themeFd, data, size, 0) != ssize_t(size) ||
        ::ftruncate(f.themeFd, off_t(size)) != 0)
        return 0;
    CSkinResourceManager::SetApplicationTheme(f.themePath, 0);
    // Every record tinted and put back, then the next theme frees them all.
    CSkinResourceManager::SetSystemBaseColor(RGB(22, 163, 74));
    CSkinResourceManager::CancelSystemColorChanged();
    // A theme that cannot be read frees every record now rather than with the next input:
    // each input then starts from no records, and one that made more records than the input
    // before it no longer looks like a leak, which had the fuzzer scan the heap for one. An
    // empty path is refused before any folder is looked through.
    CSkinResourceManager::SetApplicationTheme(f.noTheme, 0);
    return 0;
}

} // namespace varnexfuzz

#ifndef VARNEX_FUZZ_REPLAY
// The window layer draws with Qt: one application for the run, on the offscreen platform.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    // Every refused picture or theme value wrote a line, which cost more than reading it.
    vlfuzz::QuietLog();
    return 0;
}
#endif

VARNEX_FUZZ_TARGET(varnexfuzz::FuzzTheme)
