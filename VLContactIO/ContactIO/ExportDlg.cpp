#include "ExportDlg.h"

CExportDlg::CExportDlg(CWnd* pParent) : CDialog(IDD, pParent) {}

CExportDlg::~CExportDlg() = default;
