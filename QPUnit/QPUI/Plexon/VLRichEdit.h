// The call windows' rich edit: a flat frame that lights up under the mouse or with the focus,
// text and paragraph helpers, and pictures embedded as objects (a bitmap, an image file, or a
// numbered emoticon picture from a folder), each kept as an image record the control owns.
// A picture carries its record's id as the object's user value and stays at its character
// position (UTF-16 units, one per break and per picture) whatever is typed around it.
//
// The image record and its kinds are the skin library's (INSERTIMGINFO, RichEditCtrlEx.h);
// the embedding itself is the skin library's InsertPictureObject, so both rich edits place
// pictures alike.
#pragma once

#include "ImageReader.h"
#include "RichEditCtrlEx.h"
#include "mfc/afx.h"
#include "mfc/richedit.h"

#include <vector>

namespace plexon {

// The kinds of inserted pictures, under the call windows' name: 1 ".bmp", 2 ".jpg", 3 ".png",
// 4 ".gif", 5 ".dib".
using eLWIMAGETYPE = eQWIMAGETYPE;

class VL_EXPORT CVLRichEdit : public CRichEditCtrl {
    DECLARE_DYNAMIC(CVLRichEdit)
public:
    CVLRichEdit();
    ~CVLRichEdit() override;

    // A window of class "RichEdit20W" without text.
    BOOL CreateCtrl(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetTextColor(COLORREF colour) { m_crText = colour; }
    COLORREF GetTextColor() const { return m_crText; }
    // Kept only; the frame has its own colours.
    void SetFrameBorderColor(COLORREF colour) { m_crFrameBorder = colour; }
    COLORREF GetFrameBorderColor() const { return m_crFrameBorder; }
    void SetGifEmotionFileFolderPath(LPCWSTR folder) { m_strGifFolder = folder ? folder : L""; }
    void SetBmpEmotionFileFolderPath(LPCWSTR folder) { m_strBmpFolder = folder ? folder : L""; }
    void SetSysTipInfoGifImage(LPCWSTR path) { m_strSysTipGif = path ? path : L""; }
    // Adds the bits to the event mask and turns URL detection on.
    void SetEditEventMask(DWORD mask);
    // Frees every image record (ids start again at 0) and empties the text.
    void Reset();

    virtual void SetWindowTextEx(LPCWSTR text);
    // The window text into `text`; 0.
    virtual int GetWindowTextEx(CString& text);
    // At the end, without undo.
    virtual void AppendWindowText(LPCWSTR text);

    // Pictures. Each answers the picture's character position, or -1 with no record kept.
    // The record's position above 0: the picture goes there; otherwise at the end, and the
    // record's position becomes the text length. Here the bitmap and the record stay the
    // caller's, and the record is not kept.
    virtual int InsertBitmap(HBITMAP bitmap, INSERTIMGINFO* info);
    // A new record around the bitmap, kept; takes the bitmap (the picture holds a copy).
    virtual int InsertBitmap(HBITMAP bitmap, int position, eLWIMAGETYPE type, DWORD userData);
    // The image file read into a bitmap first.
    virtual int InsertBitmap(LPCWSTR name, LPCWSTR path, int position, eLWIMAGETYPE type, DWORD userData);
    // The `length` characters at `position` (above 0) give way to the picture.
    virtual int ReplaceFixPositionWithBitmap(LPCWSTR name, LPCWSTR path, int position, int length,
                                             eLWIMAGETYPE type, DWORD userData);
    // Animated pictures are not embedded: nothing, 0.
    virtual int InsertGifImage(LPCWSTR, DWORD) { return 0; }
    virtual int InsertGifImage(DWORD) { return 0; }
    // -1 when the file is missing.
    virtual int InsertEmotion(LPCWSTR name, LPCWSTR path, int number, int position, eLWIMAGETYPE type,
                              DWORD userData);
    // "<number><extension of type>" from the BMP emoticon folder.
    virtual int InsertEmotion(int number, int position, eLWIMAGETYPE type, DWORD userData);

    // Emoticon paths: the folder, a separator and "<number>.gif"; with number -1 and a name,
    // the folder and the name; otherwise empty.
    CString GetGifFilePath(int number, LPCWSTR name) const;
    CString GetBmpFilePath(int number, LPCWSTR name) const;

    // Selects line n up to the start of line n + 1.
    void SelFixLine(int line);
    void WantRuturn();
    void WantSomeBackSpace(int count);
    // Asks for the last line to come into view (posted).
    void ScrolToEndLine();
    void SetShowLineSpace(int value);
    // Start indent 150 twips for a nonzero flag, -150 for 0; left aligned.
    void SetParagraphIndentation(BOOL indent);
    // Keeps only the transparent bit of the extended style.
    void SetTransparantBG();
    long FindSubString(LPCWSTR text);
    // Applied to a non-empty selection, with the selection's own size, offset and
    // pitch-and-family.
    void SetSelCharFromat(CHARFORMATW format);
    BOOL GetEditFont(LOGFONTW* font);
    BOOL SetEditFont(LOGFONTW* font);
    void ReadOnly(BOOL readOnly);
    void Writable(BOOL writable);

    // Read-outs for the owner's tests.
    const std::vector<INSERTIMGINFO*>& GetImages() const { return m_images; }
    DWORD GetNextImageId() const { return m_nNextId; }
    BOOL IsHovering() const { return m_bHover; }

protected:
    // Both the same: a nonzero flag enables.
    void Enable(BOOL enable);
    void Disable(BOOL enable);

    int OnCreate(LPCREATESTRUCT cs);
    void OnNcPaint();
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    void OnKillFocus();
    DECLARE_MESSAGE_MAP()

protected:
    // The record of a picture about to go in; without one the picture is deleted.
    INSERTIMGINFO* NewRecord(HBITMAP bitmap, int position, eLWIMAGETYPE type, DWORD userData);
    // Inserts and keeps the record, or frees it and the bitmap.
    int KeepOrDrop(INSERTIMGINFO* info, HBITMAP bitmap);
    void FreeImages();

    CString m_strGifFolder;
    CString m_strBmpFolder;
    CString m_strSysTipGif;
    CImageReader m_imageReader;
    std::vector<INSERTIMGINFO*> m_images;
    DWORD m_nNextId = 0;
    BOOL m_bHover = FALSE;
    COLORREF m_crFrameBorder = RGB(0, 0, 0);
    COLORREF m_crCorner = RGB(207, 222, 234);
    COLORREF m_crText = RGB(0, 0, 0);
    CFont m_font; // set by SetEditFont
};

} // namespace plexon
