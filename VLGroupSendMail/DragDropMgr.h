// A small drag-and-drop mechanism between child windows of one main window, without the
// desktop's drag and drop: the manager watches the mouse messages of the children registered
// as sources, captures the mouse after a press, starts a drag once the mouse moved far
// enough, shows a drag image that follows the cursor, and tells the main window what happens
// with four registered messages. The main window supplies the dragged data and decides what
// a drop means.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <string>
#include <unordered_map>

namespace gsm {

extern const UINT WM_DD_DRAGENTER;
extern const UINT WM_DD_DRAGOVER;
extern const UINT WM_DD_DRAGDROP;
extern const UINT WM_DD_DRAGABORT;

enum : UINT {
    DD_ROLE_SOURCE = 1,
    DD_ROLE_TARGET = 2,
};

enum : int {
    DD_STATE_IDLE = 0,
    DD_STATE_ARMED = 1,
    DD_STATE_DRAGGING = 2,
};

struct DragDropWindowEntry {
    UINT ctrlId;
    UINT roles;  // 0 ends a table
};

// The dragged data: a picture of it for the drag image, and its content.
class CDragDropData {
public:
    virtual ~CDragDropData();
    virtual CImageList* BuildDragImage(CWnd* source, CRect& rect, int width, int height);
    virtual void PaintBackground(CDC* dc, const CRect& rect);
    virtual CSize MeasureContent(CDC*) { return {}; }
    virtual void PaintContent(CDC*, const CRect&) {}
    virtual std::wstring GetContent() { return {}; }

protected:
    CBitmap m_bitmap;
};

class CDragDropText : public CDragDropData {
public:
    explicit CDragDropText(const std::wstring& text);
    CSize MeasureContent(CDC* dc) override;
    void PaintContent(CDC* dc, const CRect& rect) override;
    std::wstring GetContent() override { return m_text; }

private:
    std::wstring m_text;
    CFont m_font;
};

struct DragDropContext {
    HWND source = nullptr;
    HWND target = nullptr;
    CDragDropData* data = nullptr;  // the manager's from the DRAGENTER answer on
    POINT point {};
    int imageWidth = 0, imageHeight = 0;
    POINT hotSpot {};
    DWORD_PTR appValue = 0;
};

class CDragDropMgr {
public:
    CDragDropMgr();
    virtual ~CDragDropMgr();
    CDragDropMgr(const CDragDropMgr&) = delete;
    CDragDropMgr& operator=(const CDragDropMgr&) = delete;

    BOOL RegisterWindows(CWnd* mainWnd, const DragDropWindowEntry* entries);
    BOOL FilterMessage(MSG* msg);
    UINT GetWindowRoles(HWND hwnd) const;
    int State() const { return m_state; }
    const DragDropContext& Context() const { return m_context; }

protected:
    virtual BOOL HandleButtonDown(MSG* msg);
    virtual BOOL HandleMouseMove(MSG* msg);
    virtual BOOL HandleButtonUp(MSG* msg);

private:
    void ResetTracking();
    void DropData();

    CWnd* m_pMainWnd = nullptr;
    std::unordered_map<HWND, UINT> m_roles;
    HCURSOR m_hArrow = nullptr, m_hNoDrop = nullptr;
    DragDropContext m_context;
    int m_state = DD_STATE_IDLE;
    HWND m_hTracked = nullptr;
    POINT m_down {};
    CImageList* m_pDragImage = nullptr;
    HCURSOR m_hSavedCursor = nullptr;
};

} // namespace gsm
