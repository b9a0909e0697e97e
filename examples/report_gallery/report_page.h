// The report lists' gallery page: the quick-dial task list (the owner-drawn list, skinned),
// the import wizard's invalid-row list (check boxes, progress, drop-downs, colours, a disabled
// row), the settings page's sound list (cell buttons, a read-only file cell) and a short-message
// conversation with emoticons, on one window dressed by the project's sample skin.
#pragma once

#include "ListCtrlEx.h"
#include "ShowEidt.h"
#include "SkinResourceManager.h"
#include "XListCtrl.h"
#include "XListCtrlEx2.h"

#include <string>

class CReportGalleryPage : public CWnd {
public:
    static constexpr COLORREF kSurface = RGB(243, 246, 250);

    // Reads the theme of `skinFolder` into the skin engine; false when it cannot be read.
    static bool ApplySkin(const std::wstring& skinFolder);

    CReportGalleryPage();
    ~CReportGalleryPage() override;

    // A top-level window at (x, y) with every list filled; the conversation takes its
    // emoticons ("<index>.gif") and its system picture ("systip.gif") from `emoticons`.
    BOOL Build(int x, int y, const std::wstring& emoticons);

    CListCtrlEx m_tasks;
    CXListCtrl m_rows;
    CXListCtrlEx2 m_sounds;
    CShowEidt m_talk;
    CStatic m_captions[4];

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

private:
    void FillTasks();
    void FillRows();
    void FillSounds();
    void FillTalk(const std::wstring& emoticons);

    CFont m_captionFont;
    HBRUSH m_surface = nullptr;
};
