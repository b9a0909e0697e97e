// The personal card page (settings index 1) and the enterprise card page (index 2 for an
// account of more than one organisation). Both hold a card list box of the skin library; the
// personal card is edited there and written back into the combined update, the enterprise
// cards are shown one organisation per tab.
#pragma once

#include "SetupPageBase.h"
#include "SetupResource.h"

#include "AMLinkManTabCtrl.h"
#include "LABaseListBox.h"
#include "LACorporationCardListBox.h"

#include "DataBase_i.h"
#include "VLAuthUtilityLayer_i.h"
#include "com/atl.h"

#include <list>
#include <string>
#include <vector>

namespace shell {

class CSetupLAPersonCardInfoPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_PERSONCARD };
    explicit CSetupLAPersonCardInfoPage(CWnd* parent = nullptr);
    ~CSetupLAPersonCardInfoPage() override;

    BOOL OnInitDialog() override;
    // Shows the account's personal card (the record stays the caller's).
    void FillPersonCard(const tagVLALayerLADetail* detail);
    // False when the card as edited cannot be sent; the page has shown its message.
    bool ValidateInput();
    // Writes the card as edited into a zeroed record of the combined update; its texts and
    // arrays come from the COM task allocator and belong to the record.
    void WriteUserDetail(tagVLALayerLADetail* detail);

    // The birthday texts a stored birthday shows as (kind, year, month, day).
    struct BirthdayTexts {
        std::wstring kind, year, month, day;
    };
    static BirthdayTexts BirthdayOf(const tagVLALayerLADetail& detail);

    CLABaseListBox m_lstCard;
    LONG m_bLoaded = 0;

protected:
    LRESULT OnCardListNotify(WPARAM wParam, LPARAM lParam);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillProvinces(CComboBoxExx* chooser);
    void FillCities(CComboBoxExx* chooser, const CString& province);
    void FillDays();
    void SwitchCalendar(int kind);
    void EnableChooserNotify(BOOL on);
    // The rows' numbers analysed in place (records whose validation flag is 0).
    void AnalysePhones(std::list<tagPhoneInfoNode*>& phones);
    void EditPhone(tagLALBItemData* row);

    CComPtr<IDataBase> m_pDataBase;
};

class CSetupLACorporationCardInfoPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_CORPCARD };
    static constexpr UINT kTabId = 10000;
    explicit CSetupLACorporationCardInfoPage(CWnd* parent = nullptr);
    ~CSetupLACorporationCardInfoPage() override;

    BOOL OnInitDialog() override;
    // Reloads the card of the organisation of the page's current tab (its outlook item was
    // clicked).
    void ReloadCard();
    // Shows the card of a tab's organisation (nothing for a tab without one).
    void ShowCard(int tab);
    void FillCard(const tagVLALayerLADetail& user, const tagVLALayerOrgDetail& org);

    int GetCurrentTab() const { return m_nCurrentTab; }
    // The organisation of each tab, in tab order.
    const std::vector<LONGLONG>& TabOrgs() const { return m_tabOrgIds; }

    CLACorporationCardListBox m_lstCard;
    CAMLinkManTabCtrl m_tabCtrl;

protected:
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnTabSelChange(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    LONGLONG OrgOfTab(int tab) const;

    int m_nCurrentTab = 0;
    std::vector<LONGLONG> m_tabOrgIds;
};

} // namespace shell
