// The clipboard over the desktop's (QClipboard), and the conversions between Win32
// clipboard formats and MIME data that drag and drop shares.

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "mfc/clipboard.h"
#include "mfc/core/core.h"
#include "mfc/desktop.h"
#include "mfc/desktop/desktop_internal.h"
#include "mfc/image/image_object.h"
#include "mfc/shellapi.h"
#include "win/codepage.h"

#include <cstring>
#include <vector>

namespace vl::mfc::desktop {

namespace {

// The desktop's own clipboard. QClipboard takes ownership of the data given to setMimeData, so the
// caller must not delete it; the pointer from Current still belongs to the clipboard and is only
// for reading.
class QtClipboard final : public ClipboardBackend {
public:
    void Publish(QMimeData* data) override { QGuiApplication::clipboard()->setMimeData(data); }
    const QMimeData* Current() override { return QGuiApplication::clipboard()->mimeData(); }
};

// The slot holding a replacement backend, returned by reference so that SetClipboardBackend can
// write through it. Null means the Qt one is used.
ClipboardBackend*& CurrentBackend()
{
    static ClipboardBackend* backend = nullptr;
    return backend;
}

// A registered format travels under its name, not its number, so the reading side can register the
// name again and get a number of its own.
const QString kRegisteredPrefix = QStringLiteral("application/x-velmor-format;name=");

// Copies the whole block out, so the lock is gone before anyone parses the bytes. A handle that
// cannot be locked gives an empty array, the same as an empty block.
QByteArray BlockBytes(HANDLE h)
{
    const SIZE_T size = GlobalSize(h);
    const void* p = GlobalLock(h);
    if (!p)
        return {};
    QByteArray bytes(static_cast<const char*>(p), qsizetype(size));
    GlobalUnlock(h);
    return bytes;
}

// The new block belongs to the caller. A size of zero still gives a handle, just without the lock
// and copy; null means the allocation failed.
HGLOBAL NewBlock(const void* data, size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!h)
        return nullptr;
    if (size) {
        std::memcpy(GlobalLock(h), data, size);
        GlobalUnlock(h);
    }
    return h;
}

// Text of a block up to its first NUL, never past its end.
std::wstring WideText(HANDLE h)
{
    QByteArray b = BlockBytes(h);
    const auto* p = reinterpret_cast<const wchar_t*>(b.constData());
    // The division drops a partial character at the end of the block, so the scan below reads
    // whole characters only.
    size_t n = size_t(b.size()) / sizeof(wchar_t);
    size_t len = 0;
    while (len < n && p[len])
        ++len;
    return std::wstring(p, len);
}

// The text ends at the first NUL or at the end of the block, so an unterminated block is read
// whole and no further.
std::string NarrowText(HANDLE h)
{
    QByteArray b = BlockBytes(h);
    return std::string(b.constData(), ::strnlen(b.constData(), size_t(b.size())));
}

// Cut at kMaxClipboardText characters, never inside a surrogate pair.
QString Bounded(QString text)
{
    if (size_t(text.size()) > kMaxClipboardText) {
        // If the last character kept is a high surrogate, its other half lies just past the cut,
        // so one character less is kept.
        qsizetype cut = qsizetype(kMaxClipboardText);
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        qWarning("window layer: clipboard text of %lld characters cut to %lld", static_cast<long long>(text.size()),
                 static_cast<long long>(cut));
        text.truncate(cut);
    }
    return text;
}

// A packed DIB (header, colours, rows) read as a picture: Qt reads it as a BMP file
// once the file header is put in front.
QImage ImageFromDib(const QByteArray& dib)
{
    if (dib.size() < qsizetype(sizeof(BITMAPINFOHEADER)))
        return {};
    BITMAPINFOHEADER h;
    // Copied out rather than cast, since the bytes carry no promise of alignment.
    std::memcpy(&h, dib.constData(), sizeof h);
    // biSize may be larger than this structure, as with the later header versions, but must fit
    // the block. The colour count below relies on the bit depth being within 1 to 32.
    if (h.biSize < sizeof h || h.biSize > DWORD(dib.size()) || h.biBitCount == 0 || h.biBitCount > 32)
        return {};
    // With biClrUsed at 0, depths up to 8 bits have a full palette, so 8 bits means 256 entries;
    // deeper pictures then have none.
    quint64 colours = h.biClrUsed ? quint64(h.biClrUsed) : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    // Where the rows start in the finished file: 14 bytes of file header, the DIB header, 4 bytes
    // per colour, and 12 bytes of masks when a 40-byte header uses bit fields. A plain 24-bit
    // picture gives 14 + 40 = 54, a full 8-bit one 14 + 40 + 1024 = 1078. The sum is in 64 bits so
    // that a huge biClrUsed cannot wrap past the check.
    quint64 offset = 14 + quint64(h.biSize) + colours * 4 + (h.biSize == 40 && h.biCompression == 3 ? 12 : 0);
    if (offset > quint64(dib.size()) + 14)
        return {};
    QByteArray file("BM", 2);
    // BMP numbers are little-endian, so the low byte goes first whatever the machine's own order.
    auto put32 = [&file](quint32 v) {
        for (int i = 0; i < 4; ++i)
            file.append(char((v >> (8 * i)) & 0xFF));
    };
    // The rest of the 14-byte file header after "BM": the file's size, two reserved words as one
    // zero, and the offset of the rows.
    put32(quint32(dib.size() + 14));
    put32(0);
    put32(quint32(offset));
    file.append(dib);
    return QImage::fromData(file, "BMP");
}

// The way back from ImageFromDib: saves a BMP file in memory and drops its 14-byte file header.
// RGB32 carries no alpha. An empty result means the save failed, and TakeFormat turns that into
// null.
QByteArray DibFromImage(const QImage& image)
{
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP") || file.size() < 14)
        return {};
    return file.mid(14);
}

} // namespace

ClipboardBackend& Backend()
{
    static QtClipboard qt;
    return CurrentBackend() ? *CurrentBackend() : qt;
}

// Builds a CF_HDROP block: the header, each name with its NUL, then one more NUL to end the list.
// "/a" and "/b" become "/a\0/b\0\0", 7 characters. URLs that are not local files are left out, and
// the block belongs to the caller.
HGLOBAL NewDropFiles(const QList<QUrl>& urls)
{
    std::wstring names;
    for (const QUrl& u : urls) {
        if (u.isLocalFile())
            names += u.toLocalFile().toStdWString() + L'\0';
    }
    names += L'\0';
    DROPFILES head;
    head.pFiles = sizeof head;
    head.fWide = TRUE;
    std::vector<char> block(sizeof head + names.size() * sizeof(wchar_t));
    std::memcpy(block.data(), &head, sizeof head);
    std::memcpy(block.data() + sizeof head, names.data(), names.size() * sizeof(wchar_t));
    return NewBlock(block.data(), block.size());
}

// Reads the layout NewDropFiles writes, and the narrow variant too. A block with a header that
// does not fit gives no names.
std::vector<std::wstring> DropFileNames(HANDLE h)
{
    std::vector<std::wstring> names;
    QByteArray b = BlockBytes(h);
    if (b.size() < qsizetype(sizeof(DROPFILES)))
        return names;
    DROPFILES head;
    std::memcpy(&head, b.constData(), sizeof head);
    // pFiles is the offset of the names from the block's start; it must lie past the header and
    // inside the block, or the subtractions below would wrap.
    if (head.pFiles < sizeof head || head.pFiles > DWORD(b.size()))
        return names;
    if (head.fWide) {
        size_t n = (size_t(b.size()) - head.pFiles) / sizeof(wchar_t);
        std::wstring all(n, L'\0');
        std::memcpy(all.data(), b.constData() + head.pFiles, n * sizeof(wchar_t));
        // An empty name ends the list, and so does the end of the block. A last name without its
        // NUL runs to the end of the block.
        for (size_t at = 0; at < all.size() && all[at];) {
            size_t end = all.find(L'\0', at);
            if (end == std::wstring::npos)
                end = all.size();
            names.push_back(all.substr(at, end - at));
            at = end + 1;
        }
    } else {
        std::string all(b.constData() + head.pFiles, size_t(b.size()) - head.pFiles);
        for (size_t at = 0; at < all.size() && all[at];) {
            size_t end = all.find('\0', at);
            if (end == std::string::npos)
                end = all.size();
            // Narrow names are read as GBK, like CF_TEXT.
            names.push_back(vl::GbkToWide(all.substr(at, end - at)));
            at = end + 1;
        }
    }
    return names;
}

// The backend is not owned here: it must outlive its use, and passing null goes back to Qt's. The
// previous one is returned so the caller can put it back.
ClipboardBackend* SetClipboardBackend(ClipboardBackend* backend)
{
    ClipboardBackend* previous = CurrentBackend();
    CurrentBackend() = backend;
    return previous;
}

QString MimeOfRegisteredFormat(UINT format)
{
    std::wstring name = core::RegisteredMessageName(format);
    return name.empty() ? QString() : kRegisteredPrefix + QString::fromStdWString(name);
}

// The reverse of MimeOfRegisteredFormat. It registers the name, so a format first met in another
// program's data gets a number here. Other MIME types, and the prefix with no name after it, give
// 0.
UINT RegisteredFormatOfMime(const QString& mime)
{
    if (!mime.startsWith(kRegisteredPrefix) || mime.size() == kRegisteredPrefix.size())
        return 0;
    return RegisterClipboardFormatW(mime.mid(kRegisteredPrefix.size()).toStdWString().c_str());
}

// Writes one Win32 handle into MIME data. The handle is only read and stays the caller's. False
// means the format is unknown or its content could not be read.
bool PutFormat(UINT format, HANDLE h, QMimeData& out)
{
    switch (format) {
    case CF_UNICODETEXT:
        out.setText(Bounded(QString::fromStdWString(WideText(h))));
        return true;
    case CF_TEXT:
    case CF_OEMTEXT:
        // Wide text set alongside it says the same and wins.
        if (!out.hasText())
            out.setText(Bounded(QString::fromStdWString(vl::GbkToWide(NarrowText(h)))));
        return true;
    case CF_BITMAP: {
        const QImage* pixels = image::BitmapPixels(static_cast<HBITMAP>(h));
        if (!pixels)
            return false;
        out.setImageData(pixels->convertToFormat(QImage::Format_RGB32));
        return true;
    }
    case CF_DIB: {
        QImage img = ImageFromDib(BlockBytes(h));
        if (img.isNull()) {
            qWarning("window layer: a CF_DIB block that is no picture was refused");
            return false;
        }
        out.setImageData(img);
        return true;
    }
    case CF_HDROP: {
        QList<QUrl> urls;
        for (const std::wstring& f : DropFileNames(h))
            urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(f)));
        out.setUrls(urls);
        return true;
    }
    default: {
        QString mime = MimeOfRegisteredFormat(format);
        if (mime.isEmpty())
            return false;
        out.setData(mime, BlockBytes(h));
        return true;
    }
    }
}

// Text answers for three formats and a picture for two, because TakeFormat converts on demand.
// Null data has nothing.
bool HasFormat(const QMimeData* data, UINT format)
{
    if (!data)
        return false;
    switch (format) {
    case CF_UNICODETEXT:
    case CF_TEXT:
    case CF_OEMTEXT:
        return data->hasText();
    case CF_BITMAP:
    case CF_DIB:
        return data->hasImage();
    case CF_HDROP:
        return data->hasUrls();
    default: {
        QString mime = MimeOfRegisteredFormat(format);
        return !mime.isEmpty() && data->hasFormat(mime);
    }
    }
}

// Makes a new handle on each call, to be released with FreeFormat under the same format.
HANDLE TakeFormat(const QMimeData* data, UINT format)
{
    if (!HasFormat(data, format))
        return nullptr;
    switch (format) {
    case CF_UNICODETEXT: {
        std::wstring text = Bounded(data->text()).toStdWString();
        // The extra character is the terminating NUL that readers of the text formats rely on.
        return NewBlock(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    case CF_TEXT:
    case CF_OEMTEXT: {
        std::string gbk = vl::WideToGbk(Bounded(data->text()).toStdWString());
        return NewBlock(gbk.c_str(), gbk.size() + 1);
    }
    case CF_BITMAP:
        return image::NewBitmap(qvariant_cast<QImage>(data->imageData()), false);
    case CF_DIB: {
        QByteArray dib = DibFromImage(qvariant_cast<QImage>(data->imageData()));
        return dib.isEmpty() ? nullptr : NewBlock(dib.constData(), size_t(dib.size()));
    }
    case CF_HDROP:
        return NewDropFiles(data->urls());
    default: {
        QByteArray bytes = data->data(MimeOfRegisteredFormat(format));
        return NewBlock(bytes.constData(), size_t(bytes.size()));
    }
    }
}

// A CF_BITMAP handle is a GDI object while the others are global blocks, which is why the lists
// below keep the format beside each handle.
void FreeFormat(UINT format, HANDLE h)
{
    if (!h)
        return;
    if (format == CF_BITMAP)
        DeleteObject(static_cast<HGDIOBJ>(h));
    else
        GlobalFree(h);
}

} // namespace vl::mfc::desktop

// --- the Win32 calls ------------------------------------------------------------------------------

UINT RegisterClipboardFormatW(LPCWSTR lpszFormat)
{
    // Clipboard formats share the numbers of registered window messages, so core's
    // RegisteredMessageName can turn a format back into its name.
    return RegisterWindowMessageW(lpszFormat);
}

namespace {

namespace desk = vl::mfc::desktop;

struct ClipboardState {
    // Kept apart from openBy because the clipboard may be opened with a null window.
    bool open = false;
    HWND openBy = nullptr;
    HWND owner = nullptr;
    bool emptied = false;                         // by this opening: SetClipboardData may follow
    std::vector<std::pair<UINT, HANDLE>> given;   // set by the program, owned here
    std::vector<std::pair<UINT, HANDLE>> handed;  // handed out by GetClipboardData
};

ClipboardState& State()
{
    // Never deleted, so no destructor runs on it at program exit.
    static auto* state = new ClipboardState();
    return *state;
}

void FreeAll(std::vector<std::pair<UINT, HANDLE>>& list)
{
    for (auto& [format, h] : list)
        desk::FreeFormat(format, h);
    list.clear();
}

// Builds fresh MIME data from the given handles, which stay in the list. Results of PutFormat are
// not looked at, since SetClipboardData already tried each handle.
void Publish()
{
    auto& s = State();
    auto* data = new QMimeData();
    // Wide text first, so that it wins over the narrow one.
    for (auto& [format, h] : s.given) {
        if (format == CF_UNICODETEXT)
            desk::PutFormat(format, h, *data);
    }
    for (auto& [format, h] : s.given) {
        if (format != CF_UNICODETEXT)
            desk::PutFormat(format, h, *data);
    }
    desk::Backend().Publish(data);
}

} // namespace

BOOL OpenClipboard(HWND hWndNewOwner)
{
    if (!vl::mfc::core::RequireGuiThread())
        return FALSE;
    auto& s = State();
    // The same window may open again while it is open; another one is refused.
    if (s.open && s.openBy != hWndNewOwner) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Handles from GetClipboardData last until the next opening, so a program may still read them
    // after CloseClipboard.
    if (!s.open)
        FreeAll(s.handed);
    s.open = true;
    s.openBy = hWndNewOwner;
    s.emptied = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    auto& s = State();
    if (!s.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    // Everything set during this opening goes out in one step here. An opening that only read
    // leaves the desktop's data alone; one that emptied and set nothing publishes empty data.
    if (s.emptied)
        Publish();
    s.open = false;
    s.openBy = nullptr;
    s.emptied = false;
    return TRUE;
}

// Frees the program's earlier handles and makes the opening window the owner. The desktop's
// clipboard changes only when CloseClipboard publishes.
BOOL EmptyClipboard()
{
    auto& s = State();
    if (!s.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return FALSE;
    }
    FreeAll(s.given);
    s.emptied = true;
    s.owner = s.openBy;
    return TRUE;
}

// Call it after OpenClipboard and EmptyClipboard. On success hMem belongs to the clipboard and the
// program must not free it; on failure it stays the program's.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem)
{
    auto& s = State();
    if (!s.open || !s.emptied || !hMem) {
        SetLastError(s.open ? ERROR_INVALID_PARAMETER : ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    // A trial conversion into throwaway data, so that a bad handle is refused now and not silently
    // missing at CloseClipboard.
    QMimeData probe;
    if (!desk::PutFormat(uFormat, hMem, probe)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    for (auto it = s.given.begin(); it != s.given.end(); ++it) {
        if (it->first == uFormat) {
            // Setting the same handle again must not free it, as it goes back into the list below.
            if (it->second != hMem)
                desk::FreeFormat(it->first, it->second);
            s.given.erase(it);
            break;
        }
    }
    s.given.emplace_back(uFormat, hMem);
    return hMem;
}

HANDLE GetClipboardData(UINT uFormat)
{
    auto& s = State();
    if (!s.open) {
        SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
        return nullptr;
    }
    HANDLE h = desk::TakeFormat(desk::Backend().Current(), uFormat);
    // Remembered so that the next opening can free it; the program does not own it.
    if (h)
        s.handed.emplace_back(uFormat, h);
    return h;
}

// Works without opening the clipboard. Off the GUI thread the answer is no.
BOOL IsClipboardFormatAvailable(UINT format)
{
    return vl::mfc::core::OnGuiThread() && desk::HasFormat(desk::Backend().Current(), format) ? TRUE : FALSE;
}

// Counts by the same rule as HasFormat: text is three formats, a picture two, a file list one, so
// text with a picture gives 5. Registered formats add one each.
int CountClipboardFormats()
{
    const QMimeData* data = vl::mfc::core::OnGuiThread() ? desk::Backend().Current() : nullptr;
    if (!data)
        return 0;
    int n = 0;
    if (data->hasText())
        n += 3;
    if (data->hasImage())
        n += 2;
    if (data->hasUrls())
        ++n;
    for (const QString& f : data->formats()) {
        if (desk::RegisteredFormatOfMime(f))
            ++n;
    }
    return n;
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int cchMaxCount)
{
    std::wstring n = vl::mfc::core::RegisteredMessageName(format);
    if (n.empty() || !name || cchMaxCount <= 0)
        return 0;
    // Leaves room for the NUL: with room for 5, "Format" is returned as "Form" and the result is
    // 4.
    size_t len = std::min(n.size(), size_t(cchMaxCount - 1));
    n.copy(name, len);
    name[len] = 0;
    return int(len);
}

HWND GetClipboardOwner()
{
    return State().owner;
}

HWND GetOpenClipboardWindow()
{
    return State().open ? State().openBy : nullptr;
}

// The list is parsed afresh on each call. Index 0xFFFFFFFF asks for the number of files; a null
// buffer asks for the name's length without its NUL; otherwise the name is cut to fit and always
// terminated.
UINT DragQueryFileW(HDROP hDrop, UINT iFile, LPWSTR lpszFile, UINT cch)
{
    std::vector<std::wstring> names = desk::DropFileNames(hDrop);
    if (iFile == 0xFFFFFFFFu)
        return UINT(names.size());
    if (iFile >= names.size())
        return 0;
    const std::wstring& n = names[iFile];
    if (!lpszFile)
        return UINT(n.size());
    if (cch == 0)
        return 0;
    size_t len = std::min(n.size(), size_t(cch - 1));
    n.copy(lpszFile, len);
    lpszFile[len] = 0;
    return UINT(len);
}

void DragFinish(HDROP hDrop)
{
    GlobalFree(hDrop);
}
