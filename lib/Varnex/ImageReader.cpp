/*
 * Turns image data from several sources into one reference-counted OLE picture and draws it,
 * either into a bitmap or inside a static control. The file, archive and resource loaders funnel
 * down to the stream loader, which drops the current picture first; the memory and Base64 loaders
 * build the new picture first and swap it in only on success. The control inherits that picture,
 * so whatever was loaded last is what its paint handler draws. Painting also relies on the erase
 * handler, which captures the backdrop used in transparent mode.
 */
#include "ImageReader.h"
#include "ControlFrame.h"

#include "kxhelp/Base64.h"
#include "mfc/file.h"
#include "mfc/memdc.h"
#include "win/files.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The bytes in a movable block, or null.
HGLOBAL BlockOf(const BYTE* bytes, size_t length)
{
    // A zero-length allocation would give a block that cannot be locked usefully, so empty input
    // ends here. The block is movable because CreateStreamOnHGlobal requires that.
    if (!bytes || length == 0)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
    void* at = block ? GlobalLock(block) : nullptr;
    if (!at) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    std::memcpy(at, bytes, length);
    GlobalUnlock(block);
    return block;
}

int HimetricToPixels(LONG himetric, HDC dc, int axis)
{
    // HIMETRIC units are hundredths of a millimetre, 2540 to the inch. At 96 dpi a width of 1323
    // gives 1323 * 96 / 2540, rounded to 50 pixels; MulDiv keeps the product in 64 bits, so large
    // pictures do not overflow.
    return MulDiv(himetric, GetDeviceCaps(dc, axis), 2540);
}

} // namespace

// --- CImageReader --------------------------------------------------------------------------------

CImageReader::~CImageReader()
{
    Free();
}

CImageReader::CImageReader(const CImageReader& other)
    : m_hr(other.m_hr), m_pPicture(other.m_pPicture), m_strPath(other.m_strPath)
{
    if (m_pPicture)
        m_pPicture->AddRef();
}

CImageReader& CImageReader::operator=(const CImageReader& other)
{
    // Without the self check, Free would null the very pointer that is copied afterwards. Taking
    // the new reference before dropping the old one keeps the count of a picture both objects
    // share from dipping.
    if (this != &other) {
        if (other.m_pPicture)
            other.m_pPicture->AddRef();
        Free();
        m_hr = other.m_hr;
        m_pPicture = other.m_pPicture;
        m_strPath = other.m_strPath;
    }
    return *this;
}

void CImageReader::Free()
{
    if (m_pPicture) {
        m_pPicture->Release();
        m_pPicture = nullptr;
    }
}

BOOL CImageReader::Load(UINT resourceId)
{
    const LPCWSTR name = MAKEINTRESOURCEW(resourceId);
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC info = FindResourceW(module, name, L"IMAGE");
    // Each step yields zero or null when the one before failed, so the single test on the bytes
    // covers a missing, empty or unloadable resource. Resource memory belongs to the module and is
    // not freed here.
    const DWORD size = info ? SizeofResource(module, info) : 0;
    HGLOBAL res = size ? LoadResource(module, info) : nullptr;
    const void* bytes = res ? LockResource(res) : nullptr;
    if (!bytes)
        return 0;
    // Only read: the memory file never writes to the resource it is given.
    CMemFile file(static_cast<BYTE*>(const_cast<void*>(bytes)), UINT(size));
    return Load(file);
}

BOOL CImageReader::Load(LPCWSTR path)
{
    CFile file;
    // A file that cannot be opened leaves both the current picture and the stored path as they
    // were. Once it is open, the path is recorded even if the content turns out not to be a
    // picture.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return 0;
    m_strPath = path;
    Load(file);
    file.Close();
    return 1;
}

BOOL CImageReader::Load(CFile& file)
{
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
    return Load(archive);
}

BOOL CImageReader::Load(CArchive& archive)
{
    CArchiveStream stream(&archive);
    return Load(&stream);
}

BOOL CImageReader::Load(IStream* stream)
{
    // Freeing first also nulls the member that OleLoadPicture writes through; otherwise the old
    // reference would be overwritten and leaked. The size of 0 passed below means the stream is
    // read to its end.
    Free();
    if (stream)
        OleLoadPicture(stream, 0, FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&m_pPicture));
    return 1;
}

BOOL CImageReader::Load(const BYTE* bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    IPicture* picture = LoadFromBuffer(bytes, length);
    if (!picture)
        return 0;
    Free();
    m_pPicture = picture;
    return 1;
}

BOOL CImageReader::LoadAndDecodebyBase64(const char* text, int length)
{
    if (!text || length <= 0)
        return 0;
    std::vector<BYTE> buffer;
    try {
        // Base64 turns four characters into at most three bytes, so a buffer as long as the text
        // is ample: 400 characters decode to no more than 300 bytes.
        buffer.resize(size_t(length));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The decoder reads to a terminator; the text is taken at its given length.
    const std::string terminated(text, strnlen(text, size_t(length)));
    const int decoded = Dllbase64_decode(terminated.c_str(), buffer.data(), length);
    if (decoded > 0 && decoded < length) {
        // The old picture is freed only once the new one exists, so text that decodes to something
        // else leaves the current picture in place.
        if (IPicture* picture = LoadFromBuffer(buffer.data(), decoded)) {
            Free();
            m_pPicture = picture;
        }
    }
    return 1;
}

HBITMAP CImageReader::LoadImageEx(LPCWSTR path)
{
    std::vector<BYTE> bytes;
    if (!path || !vl::FileExists(path) || !ReadFileIntoBuffer(path, bytes))
        return nullptr;
    // The cast to int cannot overflow, because ReadFileIntoBuffer refuses files larger than
    // INT_MAX.
    IPicture* picture = GetPictureFromBuffer(bytes.data(), int(bytes.size()));
    if (!picture)
        return nullptr;
    HBITMAP bitmap = MakeBitmapHandle(picture, RGB(255, 255, 255));
    picture->Release();
    return bitmap;
}

BOOL CImageReader::GetImageSize(CDC* dc, CSize& size)
{
    if (!m_pPicture) {
        size = CSize(0, 0);
        return 0;
    }
    LONG width = 0, height = 0;
    GetHIMETRICSize(width, height);
    // Without a usable device context the screen's resolution is used. Only the context obtained
    // here is released; the caller's is left alone.
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    HDC screen = hdc ? nullptr : GetDC(nullptr);
    HDC use = hdc ? hdc : screen;
    size = CSize(HimetricToPixels(width, use, LOGPIXELSX), HimetricToPixels(height, use, LOGPIXELSY));
    if (screen)
        ReleaseDC(nullptr, screen);
    return 1;
}

void CImageReader::GetHIMETRICSize(LONG& width, LONG& height)
{
    width = height = 0;
    if (!m_pPicture)
        return;
    m_hr = m_pPicture->get_Width(&width);
    if (SUCCEEDED(m_hr))
        m_hr = m_pPicture->get_Height(&height);
}

BOOL CImageReader::Render(CDC* dc, CRect area, const RECT* bounds)
{
    if (!m_pPicture || !dc || !dc->GetSafeHdc())
        return 0;
    LONG width = 0, height = 0;
    GetHIMETRICSize(width, height);
    // An all-zero rectangle asks for the natural size, measured at the resolution of the target
    // device.
    if (area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0) {
        CSize size;
        GetImageSize(dc, size);
        area = CRect(CPoint(0, 0), size);
    }
    // The source rectangle starts at the full height and runs by minus the height because HIMETRIC
    // y grows upwards while device y grows downwards; with positive values the picture would come
    // out upside down.
    m_pPicture->Render(dc->GetSafeHdc(), area.left, area.top, area.Width(), area.Height(), 0, height, width, -height,
                       bounds);
    return 1;
}

DWORD CImageReader::ReadFileIntoBuffer(LPCWSTR path, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (!path)
        return 0;
    std::ifstream in(vl::ToPath(path), std::ios::binary);
    if (!in)
        return 0;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg returns -1, so this test catches it together with empty files.
    if (size <= 0 || size > INT_MAX)
        return 0;
    in.seekg(0, std::ios::beg);
    bytes.resize(size_t(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        bytes.clear();
        return 0;
    }
    return DWORD(size);
}

IPicture* CImageReader::GetPictureFromBuffer(const BYTE* bytes, int length)
{
    if (!bytes || length <= 0)
        return nullptr;
    HGLOBAL block = BlockOf(bytes, size_t(length));
    IStream* stream = nullptr;
    // Passing TRUE hands the block to the stream, which frees it on its final release. Only when
    // no stream was made does the block still have to be freed here.
    if (!block || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)) || !stream) {
        if (block)
            GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    OleLoadPicture(stream, length, FALSE, __uuidof(IPicture), reinterpret_cast<void**>(&picture));
    stream->Release();
    return picture;
}

HBITMAP CImageReader::MakeBitmapHandle(IPicture* picture, COLORREF background)
{
    return CBitmapEx::RenderPicture(picture, background);
}

// --- CImageCtrl ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CImageCtrl, CStatic)

BEGIN_MESSAGE_MAP(CImageCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

CImageCtrl::~CImageCtrl() = default;

void CImageCtrl::SetStateMode(BOOL on)
{
    // Negating both sides compares truth rather than value, so a stored 1 and a passed 5 count as
    // the same state and cause no repaint.
    if (!m_bStateMode == !on)
        return;
    m_bStateMode = on;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CImageCtrl::SetStretchDraw(BOOL on)
{
    if (!m_bStretch == !on)
        return;
    m_bStretch = on;
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CImageCtrl::SetBkgndBitmap(UINT bitmapId)
{
    m_bmpBkgnd.LoadBitmapEx(bitmapId);
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CImageCtrl::SetBkgndBitmap(LPCWSTR path)
{
    // A picture that does not load leaves no background bitmap, missing file or not.
    if (!m_bmpBkgnd.LoadBitmapEx(path))
        m_bmpBkgnd.DeleteObject();
    if (GetSafeHwnd())
        Invalidate(FALSE);
}

void CImageCtrl::SetIconImage(HICON icon)
{
    m_icon.AttachEx(icon);
}

void CImageCtrl::SetBitmapImage(LPCWSTR path, COLORREF key)
{
    // A file that does not open keeps the previous picture. The key colour is applied to the
    // background bitmap in OnPaint, not to this picture, and 0xFFFFFFFF leaves it unchanged. No
    // repaint is requested here.
    Load(path);
    if (key != 0xFFFFFFFF)
        m_crKey = key;
}

void CImageCtrl::SetImagePosition(int x, int y, int cx, int cy)
{
    // If either extent is zero, both come from the loaded picture, so load it before calling. At
    // (10, 20) a picture of 50 by 40 pixels gives the rectangle 10, 20, 60, 60. With no picture
    // the rectangle stays empty and OnPaint uses the whole client area.
    if (cx != 0 && cy != 0) {
        m_rcImage = CRect(x, y, x + cx, y + cy);
        return;
    }
    CSize size;
    GetImageSize(nullptr, size);
    m_rcImage = CRect(CPoint(x, y), size);
}

BOOL CImageCtrl::GetBitmapSize(CBitmap* bitmap, CSize& size)
{
    BITMAP bm{};
    if (!bitmap || !bitmap->GetSafeHandle() || !bitmap->GetBitmap(&bm)) {
        size = CSize(0, 0);
        return 0;
    }
    size = CSize(bm.bmWidth, bm.bmHeight);
    return 1;
}

void CImageCtrl::PreSubclassWindow()
{
    // A static without SS_NOTIFY is transparent to hit testing and would get no mouse messages, so
    // the tip would never be started from OnMouseMove.
    ModifyStyle(0, SS_NOTIFY);
    CStatic::PreSubclassWindow();
}

BOOL CImageCtrl::PreTranslateMessage(MSG* msg)
{
    // The tip window does not exist until the first mouse move with tips enabled, hence the handle
    // check.
    if (msg && m_toolTip.GetSafeHwnd())
        m_toolTip.RelayEvent(msg);
    return CStatic::PreTranslateMessage(msg);
}

void CImageCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC buffer(&dc, client);

    // Layers go from back to front: backdrop or colour, background bitmap, picture or icon, grey
    // look, frame. The plain colour also stands in while no backdrop has been captured yet.
    if (m_bTransBkgnd && m_bkgnd.Saved())
        m_bkgnd.Paint(&buffer, client.Size());
    else
        buffer.FillSolidRect(&client, m_crBkgnd);

    if (m_bmpBkgnd.GetSafeHandle()) {
        if (m_bStretch)
            m_bmpBkgnd.DrawStrtchTranparentBkgnd(&buffer, &client, m_crKey);
        else
            m_bmpBkgnd.DrawTransparent(&buffer, 0, 0, m_crKey);
    }

    if (m_pPicture || m_icon.GetSafeHandle()) {
        const CRect area = m_rcImage.IsRectEmpty() ? client : m_rcImage;
        // A picture takes precedence; the icon is drawn only when no picture is loaded.
        if (m_pPicture) {
            CRect target = area;
            if (!m_bStretch) {
                CSize size;
                GetImageSize(&buffer, size);
                // Each axis is centred separately when the picture fits: 50 pixels in an area from
                // 0 to 200 land at 75 to 125. On an axis where it is larger than the area, the
                // target keeps the area's extent and the picture is squeezed to fit.
                if (area.Width() >= size.cx) {
                    target.left = area.left + area.Width() / 2 - size.cx / 2;
                    target.right = area.left + area.Width() / 2 + size.cx / 2;
                }
                if (area.Height() >= size.cy) {
                    target.top = area.top + area.Height() / 2 - size.cy / 2;
                    target.bottom = area.top + area.Height() / 2 + size.cy / 2;
                }
            }
            // The inset shrinks the target and not the clipping, so the picture is scaled down: a
            // target 50 wide becomes 46.
            if (m_bSpaceFrame)
                target.DeflateRect(2, 2);
            Render(&buffer, target, nullptr);
        } else {
            // Icons keep their own size whatever the stretch mode; one larger than the area gets a
            // negative offset and overhangs it evenly.
            m_icon.DrawPosIcon(&buffer, area.left + (area.Width() - m_icon.Width()) / 2,
                               area.top + (area.Height() - m_icon.Height()) / 2);
        }
    }

    // Greying comes before the frame so that the frame keeps its own colour.
    if (m_bStateMode)
        CBitmapEx::ColorBitmapToGray(buffer.GetSafeHdc(), &client);

    if (m_bDrawFrame) {
        CPen pen(PS_SOLID, 1, m_crFrame);
        CPen* oldPen = buffer.SelectObject(&pen);
        // The hollow brush keeps Rectangle from filling over the picture. The old pen must be
        // selected back before the local pen is destroyed, since GDI does not delete a pen still
        // in use.
        HGDIOBJ oldBrush = ::SelectObject(buffer, GetStockObject(HOLLOW_BRUSH));
        buffer.Rectangle(&client);
        ::SelectObject(buffer, oldBrush);
        buffer.SelectObject(oldPen);
    }
}

BOOL CImageCtrl::OnEraseBkgnd(CDC* dc)
{
    // Returning TRUE without painting suppresses the default erase, as OnPaint covers the whole
    // client area itself.
    if (!m_bTransBkgnd || !dc)
        return TRUE;
    CRect client;
    GetClientRect(&client);
    m_bkgnd.Take(dc, client.Size());
    // The system owns the region once it is set, so it is not deleted here.
    SetWindowRgn(CreateRectRgn(0, 0, client.Width(), client.Height()), TRUE);
    return TRUE;
}

void CImageCtrl::OnMouseMove(UINT flags, CPoint point)
{
    TRACKMOUSEEVENT track;
    TrackMouseLeave(m_hWnd, track);
    if (m_bToolTip) {
        if (!m_toolTip.GetSafeHwnd()) {
            EnableToolTips(TRUE);
            m_toolTip.Create(this, 0);
            m_toolTip.Activate(TRUE);
        }
        // Outside the plain flavour the window text is read again on each move, so a changed
        // caption reaches the tip, and text given to SetTipText is overwritten.
        if (!IsPlain())
            GetWindowText(m_strTip);
        m_toolTip.AddTool(this, m_strTip.GetString());
    }
    CStatic::OnMouseMove(flags, point);
}

void CImageCtrl::OnMouseLeave()
{
    CStatic::OnMouseLeave();
}
