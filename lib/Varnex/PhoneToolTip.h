// The callout tip over the main window: lines of text (a caption, section headers and
// entries, each optionally with a small image at its left) in a rounded body with a small
// arrow on its top edge pointing at where the tip was started. It shows and hides as the
// plain own tip does.
#pragma once

#include "BitmapEx.h"
#include "NorToolTip.h"
#include "SkinResourceManager.h"

#include <memory>
#include <vector>

// Line kinds.
enum eMenuTipType { eMenuTipHeader = 0, eMenuTipItem = 1, eMenuTipCaption = 2 };

struct VL_EXPORT tagPhoneTipItem {
    UINT nID = 0;
    eMenuTipType eType = eMenuTipCaption;
    CRect rcItem;
    CString strText;
    CRect rcText;
    COLORREF crText = RGB(0, 0, 0);
    COLORREF crBkgnd = RGB(255, 255, 255);
    int nImage = -1;
    CRect rcImage;
    int bFirst = 0;
};

class VL_EXPORT CPhoneToolTip : public CNorToolTip, public CSkinResourceBase {
    DECLARE_DYNAMIC(CPhoneToolTip)
public:
    static constexpr int kImageCell = 12;

    CPhoneToolTip();
    ~CPhoneToolTip() override;

    BOOL Create(CWnd* parent) override;
    // 1 when the line was added. A caption sizes the tip to its text (plus 20) and puts the
    // arrow under its middle; any other line sets the width back to 130.
    BOOL AppendTipItem(CString text, UINT id, eMenuTipType kind, int image);
    void Reset();
    void SetItemLeftImageList(UINT bitmapId, int imageWidth = kImageCell, int unused1 = 0, int unused2 = 0);
    void SetDisplayPos(CPoint point) { m_ptDisplay = point; }
    void SetTipWidth(int width) { m_nTipWidth = width; }

    // Read-outs for owners and tests.
    int GetArrowOffset() const { return m_nArrowOffset; }
    int GetTipWidth() const { return m_nTipWidth; }
    int GetItemCount() const { return int(m_items.size()); }
    const tagPhoneTipItem* GetItem(int i) const
    {
        return i >= 0 && i < GetItemCount() ? m_items[size_t(i)].get() : nullptr;
    }

protected:
    int ConfigureTipWidth() const { return m_nTipWidth; }
    int ConfigureTipHeight() const;
    void ReConfigureAllItemRect();
    // The callout: the rounded body from (0, 8) down plus the arrow triangle on its top edge.
    BOOL GetWindowRegion(CDC* dc, HRGN* region, CSize* size);
    virtual void DrawItem(CDC* dc, tagPhoneTipItem* item);
    void DrawWindow(CDC* dc) override;
    void DisplayWindow() override;
    void PostNcDestroy() override;

    void OnPaint();
    void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    static bool Laid(const tagPhoneTipItem& item) { return item.eType >= eMenuTipHeader && item.eType <= eMenuTipCaption; }
    void ApplyRegion();

    int m_nArrowOffset = 25;
    LPCWSTR m_lpszClass = nullptr;
    int m_nTipWidth = 130;
    std::vector<std::unique_ptr<tagPhoneTipItem>> m_items;
    CPoint m_ptDisplay{-1, -1};
    CFont m_textFont;
    CBitmapEx m_bmpLeft;
    // The size the window's shape was last made for.
    CSize m_sizeRegion{0, 0};
};
