// The periphery gallery's page: the group tree, the separator, the title static, the banner,
// the group boxes, the colour combo and strip, the date field and the clock on one window,
// dressed by the project's skin through the real skin engine.
#pragma once

#include "BannerCtrl.h"
#include "ColorCtrl.h"
#include "DateLocale.h"
#include "DateTimeEditCtrl.h"
#include "GroupBox.h"
#include "SkinResourceManager.h"
#include "Timer.h"
#include "TitleStatic.h"
#include "TreeCtrlEx.h"

#include <memory>
#include <string>

class CPeripheryPage : public CWnd {
public:
    CPeripheryPage();
    ~CPeripheryPage() override;

    // Starts the skin engine with the skin in `skinFolder` (its theme.xml).
    static bool ApplySkin(const std::wstring& skinFolder);
    BOOL CreatePage();
    // Opens the date field's calendar.
    void DropCalendar();

    CHBannerCtrl m_banner;
    CTitleStatic m_title;
    CTreeCtrlEx m_tree;
    CSeparatorCtrl m_separator;
    CGroupBoxCtrl m_dateBox;
    CGroupStatic m_colourBox;
    CDateTimeEditCtrl m_date;
    std::unique_ptr<CTimer> m_clock;
    CColorCombo m_colour;
    CColorWnd m_strip;
    HTREEITEM m_member = nullptr;

protected:
    BOOL OnEraseBkgnd(CDC* pDC);
    DECLARE_MESSAGE_MAP()
};
