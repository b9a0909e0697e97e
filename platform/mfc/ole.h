// Memory blocks, streams on them and OLE pictures: GlobalAlloc and its family,
// CreateStreamOnHGlobal (IStream), OleLoadPicture and IPicture over the layer's picture
// decoders, and RegisterClipboardFormat.
//
// A picture knows BMP, JPEG, GIF (first frame), ICO, PNG and TGA; Windows metafiles are not
// read. Sizes are HIMETRIC at 96 dots per inch: himetric = pixels x 2540 / 96, rounded.
#pragma once

#include "com/unknown.h"
#include "mfc/wingdi.h"

// The one aspect an embedded object is drawn in (rich-edit pictures, clipboard data).
#define DVASPECT_CONTENT 1u

// --- global memory ------------------------------------------------------------------------------------

using HGLOBAL = HANDLE;

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_ZEROINIT 0x0040u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A fixed block's handle is its address; a movable one's is a number that GlobalLock
// turns into the address. Blocks are zero-filled whatever the flags.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
// FALSE once the lock count is back to 0 (then with NO_ERROR as last error).
BOOL GlobalUnlock(HGLOBAL hMem);
// Null when freed, the handle when it was not a block.
HGLOBAL GlobalFree(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// A movable block keeps its handle; its address may change.
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);

// --- streams -----------------------------------------------------------------------------------------

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STREAM 2

inline constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
inline constexpr HRESULT STG_E_INVALIDHANDLE = HRESULT(0x80030006);
inline constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);
inline constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070);
inline constexpr HRESULT STG_E_INVALIDPARAMETER = HRESULT(0x80030057);

struct STATSTG {
    LPOLESTR pwcsName = nullptr;
    DWORD type = 0;
    ULARGE_INTEGER cbSize{};
    FILETIME mtime{};
    FILETIME ctime{};
    FILETIME atime{};
    DWORD grfMode = 0;
    DWORD grfLocksSupported = 0;
    CLSID clsid{};
    DWORD grfStateBits = 0;
    DWORD reserved = 0;
};

struct ISequentialStream : IUnknown {
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};
VL_DEFINE_IID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT Clone(IStream** ppstm) = 0;
};
VL_DEFINE_IID(IStream, "{0000000C-0000-0000-C000-000000000046}");
using LPSTREAM = IStream*;

// A stream over the block (a new movable one when hGlobal is null), as long as the block;
// fDeleteOnRelease frees the block with the stream's last reference.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm);
HRESULT GetHGlobalFromStream(LPSTREAM pstm, HGLOBAL* phglobal);

// --- pictures ----------------------------------------------------------------------------------------

using OLE_HANDLE = UINT;
using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;

#define PICTYPE_UNINITIALIZED (-1)
#define PICTYPE_NONE 0
#define PICTYPE_BITMAP 1
#define PICTYPE_METAFILE 2
#define PICTYPE_ICON 3
#define PICTYPE_ENHMETAFILE 4

#define PICTURE_SCALABLE 0x1
#define PICTURE_TRANSPARENT 0x2

inline constexpr HRESULT CTL_E_INVALIDPICTURE = HRESULT(0x800A01E1);

// A bitmap picture's handle is an HBITMAP (its transparent parts black), an icon picture's an
// HICON; both belong to the picture.
struct IPicture : IUnknown {
    virtual HRESULT get_Handle(OLE_HANDLE* pHandle) = 0;
    virtual HRESULT get_hPal(OLE_HANDLE* phPal) = 0;
    virtual HRESULT get_Type(SHORT* pType) = 0;
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* pWidth) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* pHeight) = 0;
    // Draws the source part (HIMETRIC, y upwards from the picture's bottom: the whole picture
    // upright is xSrc 0, ySrc = height, cxSrc = width, cySrc = -height) scaled into
    // (x, y, cx, cy) of the DC; transparent parts leave the DC as it was.
    virtual HRESULT Render(HDC hDC, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc,
                           OLE_YPOS_HIMETRIC ySrc, OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc,
                           LPCRECT pRcWBounds) = 0;
    virtual HRESULT set_hPal(OLE_HANDLE hPal) = 0;
    virtual HRESULT get_CurDC(HDC* phDC) = 0;
    virtual HRESULT SelectPicture(HDC hDCIn, HDC* phDCOut, OLE_HANDLE* phBmpOut) = 0;
    virtual HRESULT get_KeepOriginalFormat(BOOL* pKeep) = 0;
    virtual HRESULT put_KeepOriginalFormat(BOOL keep) = 0;
    virtual HRESULT PictureChanged() = 0;
    virtual HRESULT SaveAsFile(IStream* pStream, BOOL fSaveMemCopy, LONG* pCbSize) = 0;
    virtual HRESULT get_Attributes(DWORD* pDwAttr) = 0;
};
VL_DEFINE_IID(IPicture, "{7BF80980-BF32-101A-8BBB-00AA00300CAB}");
using LPPICTURE = IPicture*;

// Reads lSize bytes of the stream (0: to its end) as one picture. CTL_E_INVALIDPICTURE when
// the bytes are not a picture the layer reads.
HRESULT OleLoadPicture(LPSTREAM lpstream, LONG lSize, BOOL fRunmode, REFIID riid, LPVOID* lplpvObj);

// --- pictures from handles ---------------------------------------------------------------------------

#define PICTDESC_VERSION 1

struct PICTDESC {
    UINT cbSizeofstruct = sizeof(PICTDESC);
    UINT picType = PICTYPE_BITMAP;  // PICTYPE_BITMAP or PICTYPE_ICON
    union {
        struct {
            HBITMAP hbitmap;
            HANDLE hpal;
        } bmp;
        struct {
            HICON hicon;
        } icon;
    };
};
using LPPICTDESC = PICTDESC*;

// A picture of the bitmap's or icon's pixels as they are now. The picture keeps a copy, so
// with fOwn the handle is freed at once (get_Handle gives the picture's own handle);
// otherwise the handle stays the caller's.
HRESULT OleCreatePictureIndirect(LPPICTDESC lpPictDesc, REFIID riid, BOOL fOwn, LPVOID* lplpvObj);
