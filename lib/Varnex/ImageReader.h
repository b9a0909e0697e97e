// Pictures as OLE pictures: CImageReader loads one from a resource of kind "IMAGE", a file,
// an MFC file or archive, a stream, memory or Base64 text and renders pictures into bitmaps; CImageCtrl is the
// picture control, a static that paints a background (colour, captured backdrop or key-colour
// bitmap), a picture or an icon, a grey state look and a frame, double-buffered, and shows
// its window text (in the plain flavour its owner's text) as a tip.
#pragma once

#include "BitmapEx.h"
#include "Flavour.h"
#include "SavedBackground.h"
#include "ToolTipEx.h"
#include "mfc/afx.h"

#include <vector>

class CArchive;
class CFile;

class VL_EXPORT CImageReader {
public:
    CImageReader() = default;
    ~CImageReader();
    // A copy shares the picture.
    CImageReader(const CImageReader& other);
    CImageReader& operator=(const CImageReader& other);

    void Free();
    // Results: 1 done, 0 failed.
    BOOL Load(UINT resourceId);
    // 0 when the file cannot be opened; else 1, with or without a picture.
    BOOL Load(LPCWSTR path);
    // Always 1: the current picture is replaced by what the file holds from its position
    // on, or by nothing.
    BOOL Load(CFile& file);
    BOOL Load(CArchive& archive);
    // Always 1: the current picture is replaced by what the stream holds, or by nothing.
    BOOL Load(IStream* stream);
    // A picture from memory replaces the current one; 0 (and the current one kept) when the
    // bytes are not a picture.
    BOOL Load(const BYTE* bytes, int length);
    // Decodes the Base64 text and loads the bytes as a picture when they are one; 1 once
    // decoded, whatever came of it.
    BOOL LoadAndDecodebyBase64(const char* text, int length);
    // The file's picture over white as a new bitmap the caller owns; null on any failure.
    static HBITMAP LoadImageEx(LPCWSTR path);

    BOOL GetImageSize(CDC* dc, CSize& size);
    void GetHIMETRICSize(LONG& width, LONG& height);
    // The whole picture scaled into `area` (all zero: its device size at the origin).
    BOOL Render(CDC* dc, CRect area, const RECT* bounds);
    CString GetBitmapFilePath() const { return m_strPath; }
    bool HasPicture() const { return m_pPicture != nullptr; }

    // The file whole into `bytes`; its length, 0 when it cannot be read or is empty.
    static DWORD ReadFileIntoBuffer(LPCWSTR path, std::vector<BYTE>& bytes);
    // A new picture (the caller releases it) from the bytes, or null.
    static IPicture* GetPictureFromBuffer(const BYTE* bytes, int length);
    static IPicture* LoadFromBuffer(const BYTE* bytes, int length) { return GetPictureFromBuffer(bytes, length); }
    // The picture rendered over `background` (0xFFFFFFFF: no fill) into a new bitmap the
    // caller owns, or null.
    static HBITMAP MakeBitmapHandle(IPicture* picture, COLORREF background);
    static HBITMAP MakeBitmapHandleFromIPC(IPicture* picture, COLORREF background)
    {
        return MakeBitmapHandle(picture, background);
    }

protected:
    HRESULT m_hr = S_OK;
    IPicture* m_pPicture = nullptr;
    CString m_strPath;
};

class VL_EXPORT CImageCtrl : public CStatic, public CImageReader, public varnex::Flavoured {
    DECLARE_DYNAMIC(CImageCtrl)
public:
    CImageCtrl() = default;
    ~CImageCtrl() override;

    void SetStateMode(BOOL on);
    void SetStretchDraw(BOOL on);
    void SetDrawFrame(BOOL on) { m_bDrawFrame = on; }
    void SetFrameColor(COLORREF colour)
    {
        m_bDrawFrame = TRUE;
        m_crFrame = colour;
    }
    void DrawSpaceFrame(BOOL on) { m_bSpaceFrame = on; }
    void EnableTransBkgndMode(BOOL on) { m_bTransBkgnd = on; }
    void EnableToolTipEx(BOOL on) { m_bToolTip = on; }
    void SetBkgndColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetBkgndBitmap(UINT bitmapId);
    void SetBkgndBitmap(LPCWSTR path);
    void SetIconImage(HICON icon);
    void SetBitmapImage(LPCWSTR path, COLORREF key);
    void SetImagePosition(int x, int y, int cx, int cy);
    static BOOL GetBitmapSize(CBitmap* bitmap, CSize& size);

    CRect GetImageArea() const { return m_rcImage; }
    CToolTipCtrlEx& GetToolTip() { return m_toolTip; }
    // The plain flavour's tip shows this text of the owner's; the skinned one shows the
    // window text.
    void SetTipText(LPCWSTR text) { m_strTip = text ? text : L""; }
    CString GetTipText() const { return m_strTip; }
    // The tip takes the flavour too.
    void SetFlavour(varnex::Flavour flavour)
    {
        Flavoured::SetFlavour(flavour);
        m_toolTip.SetFlavour(flavour);
    }

protected:
    void PreSubclassWindow() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:

    BOOL m_bSpaceFrame = FALSE;
    BOOL m_bStateMode = FALSE;
    BOOL m_bStretch = FALSE;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBitmapEx m_bmpBkgnd;
    CIconEx m_icon;
    CRect m_rcImage;
    BOOL m_bDrawFrame = FALSE;
    COLORREF m_crFrame = 0;
    COLORREF m_crKey = RGB(255, 0, 255);
    CToolTipCtrlEx m_toolTip;
    BOOL m_bToolTip = TRUE;
    CString m_strTip;
    BOOL m_bTransBkgnd = FALSE;
    CSavedBackground m_bkgnd;
};
