// OLE drag and drop as MFC offers it: COleDataSource (data cached by format, DoDragDrop,
// SetClipboard), COleDataObject (what a drop target reads), COleDropTarget (registered
// on a window, told of drags over it).
//
// A drag started with DoDragDrop runs the layer's own loop over the client's windows,
// within a window and between windows: the pointer's moves and the release go to the
// drop targets under it, Escape cancels. The data stays in the process, so a target sees
// the source's exact bytes, registered formats included. Drops from other programs (text,
// file lists as CF_HDROP) reach registered targets too; registered formats never come
// from another process, since their contents are this process's own ids and pointers.
#pragma once

#include "mfc/clipboard.h"
#include "mfc/ole.h"
#include "mfc/wnd.h"

#include <memory>
#include <utility>
#include <vector>

using CLIPFORMAT = WORD;
using DROPEFFECT = DWORD;

#define DROPEFFECT_NONE 0u
#define DROPEFFECT_COPY 1u
#define DROPEFFECT_MOVE 2u
#define DROPEFFECT_LINK 4u
#define DROPEFFECT_SCROLL 0x80000000u

#define TYMED_HGLOBAL 1u

struct FORMATETC {
    CLIPFORMAT cfFormat = 0;
    void* ptd = nullptr;
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
};
using LPFORMATETC = FORMATETC*;

class QMimeData;
class COleDropSource;

namespace vl::mfc::desktop {
struct DragData;
}

class COleDataObject {
public:
    COleDataObject() = default;
    explicit COleDataObject(std::shared_ptr<vl::mfc::desktop::DragData> data) : m_data(std::move(data)) {}

    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // A new copy of the data in that format (the caller frees it), null when not there.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // Whether the data came from a drag in this process.
    bool IsFromThisProcess() const;

private:
    std::shared_ptr<vl::mfc::desktop::DragData> m_data;
};

class COleDataSource : public CCmdTarget {
public:
    COleDataSource();
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // The source owns the block from then on; a second block for a format replaces the first.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    void Empty();
    // Runs the drag until the button is released (or Escape): the effect the drop target
    // chose, DROPEFFECT_NONE when nothing took it.
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);
    // Puts copies of the cached data on the clipboard.
    void SetClipboard();

private:
    std::shared_ptr<vl::mfc::desktop::DragData> m_data;
};

class COleDropSource : public CCmdTarget {
public:
    COleDropSource() = default;
};

class COleDropTarget : public CCmdTarget {
public:
    COleDropTarget() = default;
    ~COleDropTarget() override;
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    // Drags over the window (and its children without a target of their own) come here.
    BOOL Register(CWnd* pWnd);
    virtual void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);
    // (DROPEFFECT)-1: not handled, OnDrop is called.
    virtual DROPEFFECT OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropDefault,
                                DROPEFFECT dropList, CPoint point);

    HWND m_hWnd = nullptr;
};
