// The skin library's rich edit: pictures embedded as objects made from bitmaps, each kept
// as an image record the control owns; emoticons, pictures chosen by their place in a fixed
// table of text codes ("/:D"); text and format helpers; a one-pixel frame in the skin's or
// the caller's border colour; URL detection. The message input, the conversation display
// and the memo view build on it.
#pragma once

#include "ImageReader.h"
#include "SkinResourceManager.h"
#include "mfc/afx.h"
#include "mfc/richedit.h"

#include <vector>

// The kinds of inserted pictures.
enum eQWIMAGETYPE {
    eQWImageType_Bmp = 1,
    eQWImageType_Jpg = 2,
    eQWImageType_Png = 3,
    eQWImageType_Gif = 4,
    eQWImageType_Dib = 5,
    eQWImageType_Emotion = 6,
};

// One inserted picture. The texts are the record's own copies (null allowed), freed with it.
struct INSERTIMGINFO {
    DWORD nId = 0;  // unique in its control until the records are released; the object's user value
    LPWSTR pszName = nullptr;  // for emoticons the index in decimal and an extension
    LPWSTR pszPath = nullptr;
    eQWIMAGETYPE eType = eQWIMAGETYPE(0);
    LONG nPosition = 0;  // character position of the picture
    DWORD dwUserData = 0;  // the caller's; for emoticons the emoticon index
};

constexpr int kEmotionCodeCount = 50;

// Embeds the bitmap into the rich edit as a picture whose user value is the record's id: at
// the record's position when it is above 0 (replacing nothing), otherwise at the selection
// (moved to the end first with atEnd), the record's position then becoming the text length in
// UTF-16 units. The picture's position, or -1. The bitmap stays the caller's.
VL_EXPORT int InsertPictureObject(CRichEditCtrl& edit, HBITMAP bitmap, INSERTIMGINFO* info, BOOL atEnd);
// An emoticon file in the folder: "<index>.gif", or with index -1 the name; empty otherwise.
VL_EXPORT CString PictureInFolder(const CString& folder, int index, LPCWSTR name);
// A record's own copy of a text: null for null or when memory runs out; freed with delete[].
VL_EXPORT LPWSTR CopyRecordText(LPCWSTR text);

// What this rich edit and the call windows' own do alike, on any rich edit (the call windows'
// library calls them here rather than building them again).
// Adds the bits to the event mask and turns URL detection on.
VL_EXPORT void AddRichEditEventMask(CRichEditCtrl& edit, DWORD mask);
// Selects line n up to the start of line n + 1.
VL_EXPORT void SelectRichEditLine(CRichEditCtrl& edit, int line);
// Where `text` first stands in the whole text, or -1 (also for no text).
VL_EXPORT long FindInRichEdit(CRichEditCtrl& edit, LPCWSTR text);
// Keeps only the transparent bit of the window's extended style.
VL_EXPORT void KeepOnlyTransparentStyle(CWnd& window);
// WS_DISABLED taken off for a nonzero flag, put on for 0.
VL_EXPORT void EnableByStyle(CWnd& window, BOOL enable);

class VL_EXPORT CRichEditCtrlEx : public CRichEditCtrl, public CSkinResourceBase {
public:
    CRichEditCtrlEx();
    ~CRichEditCtrlEx() override;

    // The emoticon with index i has the code EmotionArrow[i]; every code starts with '/'.
    static const wchar_t* const EmotionArrow[kEmotionCodeCount];

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;

    void Enable(BOOL enable);
    // The same as Enable with the same flag: TRUE enables.
    void Disable(BOOL enable);
    void ReadOnly(BOOL readOnly);
    void Writable(BOOL writable) { ReadOnly(!writable); }
    // Adds the mask to the event mask and turns URL detection on.
    void SetEditEventMask(DWORD mask);
    void SetEmotionCount(int count);
    int GetEmotionCount() const { return m_nEmotionCount; }
    void SetFrameBorderColor(COLORREF colour) { m_crFrameBorder = colour; }
    void SetGifEmotionFileFolderPath(LPCWSTR folder) { m_strGifEmotionFolder = folder ? folder : L""; }
    void SetBmpEmotionFileFolderPath(LPCWSTR folder) { m_strBmpEmotionFolder = folder ? folder : L""; }
    void SetSysTipInfoGifImage(LPCWSTR path) { m_strSysTipGif = path ? path : L""; }

    // Appends at the caret put at the end, without undo; null is ignored.
    virtual void InsertText(LPCWSTR text);
    virtual void SetText(LPCWSTR text);
    virtual int GetText(CString& text);
    // Releases the image records, then empties the text.
    void CleanEditContent();
    void WantRuturn();
    void WantSomeBackSpace(int count);
    // Brings the text's first line back to the top.
    void ScrolToEndLine();
    void SelFixLine(int line);
    long FindSubString(LPCWSTR text);
    // The selection's (or the default) size, offset and pitch-and-family into `format`, which
    // is then applied to a non-empty selection.
    void SetSelCharFromat(CHARFORMAT format);
    void SetShowLineSpace(int value);
    // Keeps only the transparent bit of the extended style.
    void SetTransparantBG();
    int InsertGifFace(int) { return 0; }
    int InsertGifFace(LPCWSTR) { return 0; }

    // Pictures. Each gives the picture's character position, or -1 with no record left behind.
    virtual int InsertBitmap(LPCWSTR name, LPCWSTR path, int position, eQWIMAGETYPE type, DWORD userData);
    // Takes the bitmap whatever comes of it (the embedded picture keeps its own copy).
    virtual int InsertBitmapEx(HBITMAP bitmap, INSERTIMGINFO* info);
    virtual int ReplaceFixPositionWithBitmap(LPCWSTR name, LPCWSTR path, int position, int length,
                                             eQWIMAGETYPE type, DWORD userData);
    virtual int InsertEmotion(LPCWSTR name, LPCWSTR path, int index, int position, eQWIMAGETYPE type,
                              DWORD userData);
    // Emoticon `index` from the emoticon folder ("<index>.gif").
    virtual int InsertEmotion(int index, int position, eQWIMAGETYPE type, DWORD userData);

    // The index of the first code the text starts with (its '/' is not compared), or -1.
    int FindEmotion(LPCWSTR text) const;
    CString GetGifFilePath(int index, LPCWSTR name) const;
    CString GetBmpFilePath(int index, LPCWSTR name) const;
    static CString GetInsertImageFileNameExt(eQWIMAGETYPE type);

    INSERTIMGINFO* MakeInsertInfoStru();
    static void FreeInsertImageInfoNode(INSERTIMGINFO* info);
    INSERTIMGINFO* FindInsertItemNodeByIndex(DWORD id) const;
    eQWIMAGETYPE FindInsertImageTypeByInsertIndex(DWORD id) const;
    void ReleaseAllInsertImageNode();

    // Read-outs for owners and tests.
    size_t GetInsertImageCount() const { return m_listInsertImage.size(); }
    DWORD GetNextImageId() const { return m_nNextImageId; }
    COLORREF GetFrameBorderColor() const;

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnNcPaint();
    void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

protected:
    // The editing commands the three rich edits share.
    void OnEditCopy();
    void OnEditClear();
    void OnEditSelectAll();
    void OnEditFont();

    int m_nEmotionCount = 0;
    CString m_strGifEmotionFolder;
    CString m_strBmpEmotionFolder;
    CString m_strSysTipGif;
    CImageReader m_imageReader;
    COLORREF m_crFrameBorder = RGB(0, 0, 0);
    std::vector<INSERTIMGINFO*> m_listInsertImage;
    DWORD m_nNextImageId = 0;

private:
    int InsertRecord(INSERTIMGINFO* info, HBITMAP bitmap);
};
