// Global memory blocks, the stream over one, OLE pictures over the layer's picture
// decoders, and registered clipboard formats.

#include "mfc/ole.h"

#include "com/dispatch.h"
#include "mfc/image/image_object.h"

#include <QPainter>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// --- global memory ------------------------------------------------------------------------------------

struct Block {
    // For a fixed block this address is also the handle and the map key, so the buffer cannot be
    // swapped without changing all three.
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    // Counted for movable blocks only; fixed ones stay at 0.
    int locks = 0;
    bool fixed = false;
};

struct Blocks {
    // Guards the table, not the bytes in the blocks. It is not recursive, so a function holding it
    // must not call another that takes it, such as GlobalSize.
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> map;
    uintptr_t nextId = 0x60000000;  // movable handles; fixed ones are addresses
};

Blocks& TheBlocks()
{
    // Never destroyed, so blocks can still be freed by objects torn down at exit.
    static auto* blocks = new Blocks();
    return *blocks;
}

// The trailing parentheses zero the bytes, so new blocks and the grown part of old ones read as 0
// whatever flags were given. Null when memory runs out, with no exception.
std::unique_ptr<uint8_t[]> NewBytes(size_t n)
{
    // One byte at least, so that even an empty block has an address.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n ? n : 1]());
}

bool IsBlock(HGLOBAL h)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    return all.map.count(reinterpret_cast<uintptr_t>(h)) != 0;
}

// The largest picture stream read whole.
constexpr ULONGLONG kMaxPictureBytes = ULONGLONG(256) << 20;

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kDpi = 96;

LONG ToHimetric(int pixels)
{
    // Adding half the divisor rounds to nearest: 100 pixels give (254000 + 48) / 96 = 2646. The
    // 64-bit product keeps large widths from overflowing.
    return LONG((int64_t(pixels) * kHimetricPerInch + kDpi / 2) / kDpi);
}

double ToPixels(LONG himetric)
{
    return double(himetric) * kDpi / kHimetricPerInch;
}

// --- the stream ---------------------------------------------------------------------------------------

class HGlobalStream final : public vl::com::CountedObject<IStream> {
public:
    // The block's existing bytes are the stream's content, read from position 0.
    HGlobalStream(HGLOBAL mem, bool deleteOnRelease) : m_mem(mem), m_delete(deleteOnRelease), m_size(GlobalSize(mem)) {}
    ~HGlobalStream() override
    {
        // Resize may have replaced the handle, so the one freed here is the current one, not
        // necessarily the one passed in.
        if (m_delete)
            GlobalFree(m_mem);
    }
    HGLOBAL Memory() const { return m_mem; }

    HRESULT QueryInterface(REFIID iid, void** ppv) override
    {
        if (ppv && iid == __uuidof(ISequentialStream)) {
            *ppv = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        return CountedObject::QueryInterface(iid, ppv);
    }

    // Reads up to `cb` bytes in place: `use` sees them in the stream's own memory, which is
    // then as far on as a Read of them would have left it.
    template <typename F>
    HRESULT ReadInPlace(ULONGLONG cb, F&& use)
    {
        // With 100 bytes and position 90, a request for 20 gives 10; at or past the end it gives
        // 0.
        const ULONGLONG n = m_pos >= m_size ? 0 : std::min<ULONGLONG>(cb, m_size - m_pos);
        // With nothing to read the block is not locked, and `use` is called with a null pointer
        // and 0 bytes.
        auto* p = n ? static_cast<const uint8_t*>(GlobalLock(m_mem)) : nullptr;
        if (n && !p)
            return STG_E_INVALIDHANDLE;
        // The block stays locked only for this call, so `use` must not keep the pointer.
        const HRESULT hr = use(p ? p + m_pos : p, size_t(n));
        if (p)
            GlobalUnlock(m_mem);
        // Moves on even when `use` reports failure, since the bytes count as read.
        m_pos += n;
        return hr;
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override
    {
        // A null buffer is accepted only for a read of zero bytes.
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        ULONG n = m_pos >= m_size ? 0 : ULONG(std::min<ULONGLONG>(cb, m_size - m_pos));
        if (n) {
            auto* p = static_cast<uint8_t*>(GlobalLock(m_mem));
            if (!p)
                return STG_E_INVALIDHANDLE;
            std::memcpy(pv, p + m_pos, n);
            GlobalUnlock(m_mem);
        }
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        // S_FALSE marks a short read: 10 bytes left and 20 asked for copies 10 and returns it.
        return n < cb ? S_FALSE : S_OK;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override
    {
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // Cleared before anything can fail, so an early return reports 0 bytes written.
        if (pcbWritten)
            *pcbWritten = 0;
        if (!cb)
            return S_OK;
        // Must come before the lock, since growing can move the bytes and change the handle.
        // Writing 2 bytes at position 10 of a 4-byte stream makes it 12 long.
        if (m_pos + cb > m_size) {
            HRESULT hr = Resize(m_pos + cb);
            if (FAILED(hr))
                return hr;
        }
        auto* p = static_cast<uint8_t*>(GlobalLock(m_mem));
        if (!p)
            return STG_E_INVALIDHANDLE;
        std::memcpy(p + m_pos, pv, cb);
        GlobalUnlock(m_mem);
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) override
    {
        LONGLONG base;
        switch (origin) {
        case STREAM_SEEK_SET: base = 0; break;
        case STREAM_SEEK_CUR: base = LONGLONG(m_pos); break;
        case STREAM_SEEK_END: base = LONGLONG(m_size); break;
        default: return STG_E_INVALIDFUNCTION;
        }
        // From the end of a 100-byte stream, a move of -20 leads to 80. Positions past the end are
        // allowed: reads there give nothing and a write extends the stream. A negative result is
        // refused and the position stays.
        LONGLONG to = base + move.QuadPart;
        if (to < 0)
            return STG_E_INVALIDFUNCTION;
        m_pos = ULONGLONG(to);
        if (newPos)
            newPos->QuadPart = m_pos;
        return S_OK;
    }

    // The position is left where it was, even if the stream now ends before it.
    HRESULT SetSize(ULARGE_INTEGER size) override { return Resize(size.QuadPart); }

    HRESULT CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) override
    {
        if (!to)
            return STG_E_INVALIDPOINTER;
        // A caller may ask for far more than there is, to mean the rest of the stream.
        ULONGLONG n = m_pos >= m_size ? 0 : std::min<ULONGLONG>(cb.QuadPart, m_size - m_pos);
        ULONGLONG written = 0;
        HRESULT hr = S_OK;
        uint8_t chunk[4096];
        // 10000 bytes go out as 4096, 4096 and 1808. Read moves this stream's position along, and
        // a failed write ends the loop.
        while (written < n && SUCCEEDED(hr)) {
            ULONG part = ULONG(std::min<ULONGLONG>(sizeof chunk, n - written)), got = 0, put = 0;
            Read(chunk, part, &got);
            hr = to->Write(chunk, got, &put);
            written += put;
            if (!got)
                break;
        }
        if (pcbRead)
            pcbRead->QuadPart = n;
        if (pcbWritten)
            pcbWritten->QuadPart = written;
        return hr;
    }

    // Writes go straight into the block, so there is nothing to commit.
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* st, DWORD) override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        *st = STATSTG();
        // The name stays null, so the caller has nothing to free whatever the flag asked for.
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = m_size;
        return S_OK;
    }

    HRESULT Clone(IStream** out) override
    {
        if (!out)
            return STG_E_INVALIDPOINTER;
        // The clone shares the block and never frees it.
        auto* c = new (std::nothrow) HGlobalStream(m_mem, false);
        if (!c)
            return E_OUTOFMEMORY;
        // The clone starts at the same place, but from then on each has its own position.
        c->m_pos = m_pos;
        c->AddRef();
        *out = c;
        return S_OK;
    }

private:
    HRESULT Resize(ULONGLONG size)
    {
        // Keeps the cast to size_t below from cutting off the size.
        if (size > SIZE_MAX / 2)
            return STG_E_MEDIUMFULL;
        // Shrinking only lowers the stream's length; the block keeps its bytes, and growing again
        // within it needs no reallocation.
        if (size > GlobalSize(m_mem)) {
            // GMEM_MOVEABLE allows a fixed block to move as well. Its handle then changes, so the
            // new one must be stored; on failure the old block and length stay as they were.
            HGLOBAL moved = GlobalReAlloc(m_mem, size_t(size), GMEM_MOVEABLE);
            if (!moved)
                return E_OUTOFMEMORY;
            m_mem = moved;
        }
        m_size = size;
        return S_OK;
    }

    HGLOBAL m_mem;
    bool m_delete;
    // The length of the stream, which can be less than the size of the block after SetSize.
    ULONGLONG m_size;
    ULONGLONG m_pos = 0;
};

// --- the picture --------------------------------------------------------------------------------------

namespace img = vl::mfc::image;

class OlePicture final : public vl::com::CountedObject<IPicture> {
public:
    explicit OlePicture(img::Picture picture) : m_picture(std::move(picture))
    {
        // Settles which kind of handle and type the picture reports; cursor files count as icons
        // here.
        m_icon = m_picture.format == img::Format::Ico || m_picture.format == img::Format::Cur;
    }
    // Handles given out by get_Handle belong to the picture and end with it.
    ~OlePicture() override
    {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_hicon)
            DestroyIcon(m_hicon);
    }

    HRESULT get_Handle(OLE_HANDLE* out) override
    {
        if (!out)
            return E_POINTER;
        if (m_icon) {
            // Made on first request and kept, so later calls return the same handle.
            if (!m_hicon)
                m_hicon = img::AddIcon(img::IconFromPicture(m_picture, true));
            *out = OLE_HANDLE(reinterpret_cast<uintptr_t>(m_hicon));
        } else {
            if (!m_bitmap)
                m_bitmap = img::NewBitmap(OverBlack(), false);
            *out = OLE_HANDLE(reinterpret_cast<uintptr_t>(m_bitmap));
        }
        // Still null here means the handle could not be made; the next call tries again.
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_hPal(OLE_HANDLE* out) override
    {
        if (!out)
            return E_POINTER;
        *out = 0;
        // Null is a valid answer: the picture uses no palette.
        return S_OK;
    }
    HRESULT get_Type(SHORT* out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_icon ? PICTYPE_ICON : PICTYPE_BITMAP;
        return S_OK;
    }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC* out) override
    {
        if (!out)
            return E_POINTER;
        *out = ToHimetric(m_picture.pixels.width());
        return S_OK;
    }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC* out) override
    {
        if (!out)
            return E_POINTER;
        *out = ToHimetric(m_picture.pixels.height());
        return S_OK;
    }

    HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                   OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override
    {
        if (!hdc)
            return E_INVALIDARG;
        // An empty source or target draws nothing and still counts as success.
        if (!cx || !cy || !cxSrc || !cySrc)
            return S_OK;
        // Taken through HIMETRIC and back, so a caller passing the height from get_Height meets
        // the same rounding and lands exactly on row 0.
        const double hmHeight = ToPixels(ToHimetric(m_picture.pixels.height()));
        // HIMETRIC y runs up from the picture's bottom; pixel rows run down from its top.
        double left = ToPixels(std::min(xSrc, xSrc + cxSrc)), right = ToPixels(std::max(xSrc, xSrc + cxSrc));
        // For a 32-pixel picture of height 847, the usual call with ySrc 847 and cySrc -847 gives
        // top 0 and bottom about 32.01, which rounds to 32: the whole picture.
        double top = hmHeight - ToPixels(std::max(ySrc, ySrc + cySrc));
        double bottom = hmHeight - ToPixels(std::min(ySrc, ySrc + cySrc));
        QRect from(int(std::lround(left)), int(std::lround(top)), int(std::lround(right - left)),
                   int(std::lround(bottom - top)));
        // Negative extents mirror, and two cancel out. Vertically the sense is reversed because
        // HIMETRIC runs upwards: negative cySrc with positive cy is upright, while positive with
        // positive draws upside down.
        bool mirrorX = (cxSrc < 0) != (cx < 0), flipY = (cySrc > 0) != (cy < 0);
        // The whole picture is used without copying. A source that reaches outside it is filled
        // with transparent pixels there.
        QImage part = from == m_picture.pixels.rect() ? m_picture.pixels : m_picture.pixels.copy(from);
        if (mirrorX || flipY)
            part = part.mirrored(mirrorX, flipY);
        // A target at x 100 with cx -20 becomes left 80, width 20; the sign has already been
        // turned into mirroring.
        QRect to(std::min(x, x + cx), std::min(y, y + cy), std::abs(cx), std::abs(cy));
        bool smooth = to.size() != part.size();
        if (!img::DrawPixels(hdc, to, part, part.rect(), img::Blend::Over, smooth))
            return E_INVALIDARG;
        return S_OK;
    }

    HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT get_CurDC(HDC* out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // SelectPicture is not implemented, so the picture is never selected into a DC.
        return S_OK;
    }
    HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT get_KeepOriginalFormat(BOOL* out) override
    {
        if (!out)
            return E_POINTER;
        *out = FALSE;
        return S_OK;
    }
    // Accepted without effect: get_KeepOriginalFormat goes on answering FALSE.
    HRESULT put_KeepOriginalFormat(BOOL) override { return S_OK; }
    HRESULT PictureChanged() override { return S_OK; }
    HRESULT SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT get_Attributes(DWORD* out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_picture.transparent ? PICTURE_TRANSPARENT : 0;
        return S_OK;
    }

private:
    // For callers that take a plain HBITMAP, which gets no alpha: transparent pixels turn black
    // and half-transparent white turns mid grey.
    QImage OverBlack() const
    {
        QImage out(m_picture.pixels.size(), QImage::Format_RGB32);
        out.fill(Qt::black);
        QPainter p(&out);
        p.drawImage(0, 0, m_picture.pixels);
        return out;
    }

    img::Picture m_picture;
    bool m_icon = false;
    HBITMAP m_bitmap = nullptr;
    HICON m_hicon = nullptr;
};

} // namespace

// --- global memory ------------------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    Block b;
    b.data = NewBytes(dwBytes);
    if (!b.data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    b.size = dwBytes;
    b.fixed = !(uFlags & GMEM_MOVEABLE);
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    // The address is read before the block is moved into the map; moving the unique_ptr leaves the
    // bytes in place, so the key stays right.
    uintptr_t h = b.fixed ? reinterpret_cast<uintptr_t>(b.data.get()) : all.nextId++;
    all.map.emplace(h, std::move(b));
    return reinterpret_cast<HGLOBAL>(h);
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    auto it = all.map.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == all.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!it->second.fixed)
        ++it->second.locks;
    // The pointer outlives the mutex, so it holds only until the block is freed or reallocated.
    return it->second.data.get();
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    auto it = all.map.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == all.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // TRUE means still locked. After two locks the first unlock returns TRUE and the second FALSE
    // with last error 0, which is how callers tell the final unlock from a bad handle.
    if (it->second.locks > 0 && --it->second.locks > 0)
        return TRUE;
    SetLastError(0);
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    // Erasing the entry frees the bytes, even if locks are outstanding. Null means success; a
    // handle that is not in the table is returned unchanged.
    if (!all.map.erase(reinterpret_cast<uintptr_t>(hMem))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL hMem)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    auto it = all.map.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == all.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        // An empty block also has size 0; only the bad handle sets the last error.
        return 0;
    }
    return it->second.size;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    Blocks& all = TheBlocks();
    std::lock_guard guard(all.lock);
    auto it = all.map.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == all.map.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Block& b = it->second;
    if (b.fixed && !(uFlags & GMEM_MOVEABLE) && dwBytes > b.size) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a fixed block may not move
        return nullptr;
    }
    // The old bytes are untouched until the new buffer exists, so a failure leaves the block
    // usable.
    auto data = NewBytes(dwBytes);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Copies what fits in both: growing from 10 to 16 keeps 10 bytes and leaves 6 zeros, and
    // shrinking cuts the tail.
    std::memcpy(data.get(), b.data.get(), std::min(b.size, dwBytes));
    // A movable block keeps its handle and lock count but gets new memory, so pointers from an
    // earlier GlobalLock no longer hold.
    if (!b.fixed) {
        b.data = std::move(data);
        b.size = dwBytes;
        return hMem;
    }
    Block moved;
    moved.data = std::move(data);
    moved.size = dwBytes;
    moved.fixed = true;
    uintptr_t h = reinterpret_cast<uintptr_t>(moved.data.get());
    // Destroys the old bytes and the entry `b` refers to, so the copy and the new address must be
    // taken first. The caller has to go on with the returned handle.
    all.map.erase(it);
    all.map.emplace(h, std::move(moved));
    return reinterpret_cast<HGLOBAL>(h);
}

// --- streams -----------------------------------------------------------------------------------------

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm)
{
    if (!ppstm)
        return E_INVALIDARG;
    *ppstm = nullptr;
    // Without a block the stream starts on an empty movable one, which grows as it is written.
    if (!hGlobal) {
        hGlobal = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!hGlobal)
            return E_OUTOFMEMORY;
    } else if (!IsBlock(hGlobal)) {
        return E_INVALIDARG;
    }
    auto* s = new (std::nothrow) HGlobalStream(hGlobal, fDeleteOnRelease != FALSE);
    if (!s)
        return E_OUTOFMEMORY;
    // This reference is the caller's to release.
    s->AddRef();
    *ppstm = s;
    return S_OK;
}

HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal)
{
    if (!pstm || !phglobal)
        return E_INVALIDARG;
    // Only streams made here carry a block; other IStream implementations are refused. Ask after
    // writing, since growth can change the handle.
    auto* s = dynamic_cast<HGlobalStream*>(pstm);
    if (!s)
        return E_INVALIDARG;
    *phglobal = s->Memory();
    return S_OK;
}

// --- pictures ----------------------------------------------------------------------------------------

namespace {

HRESULT MakePicture(img::Picture&& picture, REFIID riid, LPVOID* out)
{
    auto* p = new (std::nothrow) OlePicture(std::move(picture));
    if (!p)
        return E_OUTOFMEMORY;
    // Holds the object while the interface is asked for. The Release below leaves the caller's
    // reference alone, or destroys the picture if the interface was refused.
    p->AddRef();
    HRESULT hr = p->QueryInterface(riid, out);
    p->Release();
    return hr;
}

} // namespace

HRESULT OleLoadPicture(LPSTREAM stream, LONG lSize, BOOL, REFIID riid, LPVOID* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!stream)
        return E_POINTER;
    // With no size given, one byte more than the limit is allowed, so that a stream that is too
    // long shows itself instead of being cut off unnoticed.
    ULONGLONG want = lSize > 0 ? ULONGLONG(lSize) : kMaxPictureBytes + 1;
    img::Picture picture;
    std::string why;
    // A picture in memory (a stream on a global block, as a picture loaded from a buffer
    // comes) is decoded where it lies: the copy doubled the bytes a skin's pictures touch.
    if (auto* memory = dynamic_cast<HGlobalStream*>(stream)) {
        // Runs while the block is locked and fills `picture` and `why`, which outlive it.
        auto decode = [&](const uint8_t* data, size_t n) {
            if (n > kMaxPictureBytes) {
                img::LogRefusal("stream", "more than 256 MB");
                return CTL_E_INVALIDPICTURE;
            }
            return img::Decode(data, n, picture, why) ? S_OK : CTL_E_INVALIDPICTURE;
        };
        const HRESULT hr = memory->ReadInPlace(std::min(want, kMaxPictureBytes + 1), decode);
        if (FAILED(hr))
            return hr;
        return MakePicture(std::move(picture), riid, out);
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    while (bytes.size() < want) {
        ULONG got = 0;
        // Never asks for more than `want`, so the stream is left just after the picture when a
        // size was given.
        ULONG part = ULONG(std::min<ULONGLONG>(sizeof chunk, want - bytes.size()));
        HRESULT hr = stream->Read(chunk, part, &got);
        if (FAILED(hr))
            return hr;
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read is taken as the end of the stream, even if a larger size was given.
        if (got < part)
            break;
        // Tested after each full chunk, so an endless stream is dropped at most one chunk past the
        // limit.
        if (bytes.size() > kMaxPictureBytes) {
            img::LogRefusal("stream", "more than 256 MB");
            return CTL_E_INVALIDPICTURE;
        }
    }
    if (!img::Decode(bytes.data(), bytes.size(), picture, why))
        return CTL_E_INVALIDPICTURE;
    return MakePicture(std::move(picture), riid, out);
}

// --- pictures from handles ---------------------------------------------------------------------------

HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL fOwn, LPVOID* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!desc)
        return E_INVALIDARG;
    img::Picture picture;
    if (desc->picType == PICTYPE_BITMAP) {
        const QImage* pixels = img::BitmapPixels(desc->bmp.hbitmap);
        if (!pixels)
            return E_INVALIDARG;
        picture.format = img::Format::Bmp;
        // Going through RGB32 discards the alpha byte, and coming back sets it to 255; a bitmap
        // whose top byte is 0 would otherwise be invisible.
        picture.pixels = pixels->convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_ARGB32);
        // The picture has its own pixels by now, so an owned bitmap can go at once; `pixels`
        // points into it and must not be used after this. get_Handle later makes a new bitmap.
        if (fOwn)
            DeleteObject(desc->bmp.hbitmap);
    } else if (desc->picType == PICTYPE_ICON) {
        auto icon = img::FindIcon(desc->icon.hicon);
        if (!icon)
            return E_INVALIDARG;
        picture.format = img::Format::Ico;
        picture.pixels = icon->pixels.convertToFormat(QImage::Format_ARGB32);
        // An icon is reported as transparent even if all its pixels are opaque.
        picture.transparent = true;
        picture.perPixelAlpha = true;
        if (fOwn)
            DestroyIcon(desc->icon.hicon);
    } else {
        return E_INVALIDARG;
    }
    return MakePicture(std::move(picture), riid, out);
}
