// The skinned controls gallery's dialog: the items of its template subclassed by the skin
// library's controls and skinned through the skin engine, as the client's windows do.
#pragma once

#include "gallery_ids.h"

#include "ButtonBase.h"
#include "CheckBoxEx.h"
#include "EditEx.h"
#include "HotKeyCtrlEx.h"
#include "ModeButton.h"
#include "ProgressCtrlEx.h"
#include "PromptEdit.h"
#include "StaticEx.h"
#include "ToolTipEx.h"

#include <string>

class CSkinnedGalleryDlg : public CDialog {
public:
    // The skin folder (with theme.xml) whose pictures the pictured progress bar takes.
    explicit CSkinnedGalleryDlg(std::wstring skinFolder, CWnd* parent = nullptr);
    ~CSkinnedGalleryDlg() override;

    // Reads the theme of `skinFolder` into the skin engine; false when it cannot be read.
    static bool ApplySkin(const std::wstring& skinFolder);

    // The self-drawn tip under the hold button, as its owner shows it.
    void ShowHoldTip();

    CStaticEx m_title, m_holdState, m_status;
    CStaticEx m_labels[IDC_LABEL_LAST - IDC_LABEL_FIRST + 1];
    CButtonEx m_dial, m_hangUp, m_disabled;
    CArrowButton m_arrow;
    CManualModeButton m_mode;
    CModeNotifyButton m_hold;
    CTModeArrowButton m_panel;
    CCheckBoxEx m_show, m_answer;
    CRadioBtnEx m_callBack, m_direct;
    CEditEx m_name;
    CPromptEdit m_number;
    CHotKeyCtrlEx m_hotKey;
    CDLoadProgressCtrl m_download;
    CVLProgressCtrl m_hatched;
    CProgressCtrlEx m_system;
    CToolTipCtrolEx m_tip;
    // The hold button's last notice: 2 pressed, 0 released, -1 none yet.
    int m_nHoldStatus = -1;

protected:
    BOOL OnInitDialog() override;
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    LRESULT OnHoldStatus(WPARAM wParam, LPARAM lParam);
    void OnModeClicked();
    void OnPanelClicked();
    DECLARE_MESSAGE_MAP()

private:
    std::wstring m_skinFolder;
    CBrush m_surface;
};
