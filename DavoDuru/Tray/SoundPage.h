// The sound page of the settings window ("系统设置" / "声音设置"): a three-row list (short
// message, incoming call, system message) where each sound can be listened to, switched on
// or off and given another WAV file, and a box that switches all sounds off. The page only
// collects; the settings window's apply writes it into the database and the player.
#pragma once

#include "mfc/afx.h"

#include "CheckBoxEx.h"
#include "XListCtrlEx2.h"

#include <string>

#ifndef WM_SETUPPAGE_CHANGED
// A settings page tells its owner that the user changed something (wParam, lParam 0).
#define WM_SETUPPAGE_CHANGED 0x915
#endif

namespace shell {

class CSetupSetSoundPage : public CDialog {
public:
    enum { IDD = 267 };
    static constexpr int kRows = 3;
    // The cell buttons' commands: 3000 + 10 × row + column.
    static constexpr UINT CommandOf(int row, int column) { return 3000 + 10 * UINT(row) + UINT(column); }

    explicit CSetupSetSoundPage(CWnd* parent = nullptr);
    ~CSetupSetSoundPage() override;

    BOOL OnInitDialog() override;
    void InitControls();
    // Writes the page into the database and the player and reloads the scheme; without a
    // database nothing happens.
    void ApplySettings();
    std::wstring GetSoundFolderPath() const { return m_strSoundFolder; }

    // The page protocol: the settings window is the owner and clears the pending flag.
    void SetOwnerWnd(HWND owner) { m_hOwnerWnd = owner; }
    HWND GetOwnerWnd() const { return m_hOwnerWnd; }
    LONG IsModified() const { return m_bModified; }
    void SetModified(LONG modified) { m_bModified = modified; }

    // Read-outs for the settings window and tests.
    const CString& GetRowPath(int row) const { return m_strPath[row]; }
    LONG IsRowEnabled(int row) const { return m_bEnable[row]; }
    LONG IsAllOff() const { return m_bAllOff; }
    CXListCtrlEx2& GetList() { return m_lstSound; }
    CCheckBoxEx& GetAllOffBox() { return m_chkAllOff; }

    // Enter, Escape and Space never reach the page's controls.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnAllOffClicked();
    void OnPaint();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

private:
    void MarkChanged();
    void ShowRowState(int row);
    void EnableStateButtons();
    void Browse(int row);

    std::wstring m_strSoundFolder;
    CCheckBoxEx m_chkAllOff;
    CStatic m_stcSeparator;
    CBitmap m_bmpSeparator;
    CXListCtrlEx2 m_lstSound;
    CString m_strPath[kRows];
    LONG m_bEnable[kRows] = {1, 1, 1};
    LONG m_bAllOff = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBrush m_brBkgnd;
    HWND m_hOwnerWnd = nullptr;
    LONG m_bModified = 0;
};

} // namespace shell
