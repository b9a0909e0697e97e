// The two card pages until the card list boxes come: each shows what it will hold; the
// personal card has nothing pending, so it never takes part in an apply.
#include "SetupCardPages.h"

CSetupLAPersonCardInfoPage::CSetupLAPersonCardInfoPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupLAPersonCardInfoPage::~CSetupLAPersonCardInfoPage() = default;

BOOL CSetupLAPersonCardInfoPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    SetDlgItemText(IDC_CARD_PLACEHOLDER, L"个人名片");
    return TRUE;
}

void CSetupLAPersonCardInfoPage::FillPersonCard(const tagVLALayerLADetail*) {}

bool CSetupLAPersonCardInfoPage::ValidateInput()
{
    return true;
}

void CSetupLAPersonCardInfoPage::WriteUserDetail(tagVLALayerLADetail*) {}

CSetupLACorporationCardInfoPage::CSetupLACorporationCardInfoPage(CWnd* parent)
    : CSetupPageBase(IDD, parent)
{
}

CSetupLACorporationCardInfoPage::~CSetupLACorporationCardInfoPage() = default;

BOOL CSetupLACorporationCardInfoPage::OnInitDialog()
{
    CSetupPageBase::OnInitDialog();
    SetDlgItemText(IDC_CARD_PLACEHOLDER, L"企业名片");
    return TRUE;
}

void CSetupLACorporationCardInfoPage::ReloadCard() {}
