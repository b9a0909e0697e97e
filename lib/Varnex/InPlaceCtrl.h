// One-cell editors for report lists: an owner lays the shared combo or edit over a cell; when
// the editor loses the focus it reports the value to the list as an end-of-label-edit notice
// and closes. Escape reports the text the cell had. One editor object of each kind serves
// every cell of the process.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcoll.h"

class VL_EXPORT CInPlaceCombo : public CComboBox {
    DECLARE_DYNAMIC(CInPlaceCombo)
public:
    CInPlaceCombo();
    ~CInPlaceCombo() override;

    static CInPlaceCombo* SharedEditor();
    static void FreeSharedEditor();

    BOOL BeginCellEdit(DWORD dwStyle, const RECT& rcCell, CWnd* pList, UINT nID, int nRow, int nColumn,
                       const CStringList& choices, CString strCurrent, int nCurrent);
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnCloseUp();
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    int m_nRow = -1;
    int m_nColumn = -1;
    int m_bCancelled = 0;
    CString m_strInitText;
    CStringList m_choices{10};
};

class VL_EXPORT CInPlaceEdit : public CEdit {
    DECLARE_DYNAMIC(CInPlaceEdit)
public:
    CInPlaceEdit();
    ~CInPlaceEdit() override;

    static CInPlaceEdit* SharedEditor();
    static void FreeSharedEditor();

    BOOL BeginCellEdit(DWORD dwStyle, const RECT& rcCell, CWnd* pList, UINT nID, int nRow, int nColumn,
                       CString strValidChars, CString strInitText);
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    LRESULT OnPaste(WPARAM wParam, LPARAM lParam);
    void OnKillFocus(CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

private:
    int m_nRow = -1;
    int m_nColumn = -1;
    int m_bCancelled = 0;
    CString m_strValidChars;
    CString m_strInitText;
};
