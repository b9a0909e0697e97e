// The hover card: a small topmost card beside the main window that shows a contact found in
// the search results, the trees or the call log, or the user's own person or enterprise
// card, with its drop shadow under it. Shown without activation; hidden a second after the
// pointer left the item, two seconds after it left the card, or on a click elsewhere.
#pragma once

#include "LinkManInfo.h"
#include "ShadowWnd.h"

#include "HyperLink.h"
#include "LMTreeBase.h"
#include "VLServiceM_i.h"

#include "mfc/afx.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

class CLMShortInfoPanel : public CWnd {
public:
    enum eCardKind { eCard_None = -1, eCard_Personal = 0, eCard_Enterprise = 1, eCard_OwnPerson = 2, eCard_OwnEnterprise = 3 };
    static constexpr int kCardWidth = 290;
    static constexpr int kCardHeight = 175;
    // The own enterprise card has nine rows below its address: it grows so the last one shows.
    static constexpr int kOwnEnterpriseExtra = 40;
    static constexpr UINT_PTR kHideTimer = 1;
    static constexpr UINT kEmailLinkId = 1132, kBuyLinkId = 1134;
    // The pictures of a person: a man and a woman of an organisation, of the personal book,
    // and anyone else.
    enum : UINT {
        IDB_CARD_ORG_MAN = 360, IDB_CARD_ORG_WOMAN = 361, IDB_CARD_MAN = 362, IDB_CARD_WOMAN = 363,
        IDB_CARD_PERSON = 364,
    };
    // The picture of a card of `kind` for a person of `sex`.
    static UINT PictureId(eCardKind kind, int sex);

    struct Row {
        std::wstring label;
        std::wstring value;
        CRect rcLabel;
        CRect rcValue;
    };

    CLMShortInfoPanel();
    ~CLMShortInfoPanel() override;

    // The hidden card and its shadow; `skinFolder` (UTF-8) holds the shadow picture.
    BOOL Create(const std::string& skinFolder);
    // A contact of the search list, a tree or the call log; only org id, contact id and y are read.
    void ShowContactCard(const tagLMHoverInfo& hover);
    // The hover kinds of the trees and lists: off an item, hide in a second unless the pointer
    // reaches the card; on a group, hide unless the pointer is on the card; anything else
    // hides now.
    void HandleHoverCode(int code);
    void ShowPersonCard(int y, const tagVLAC_PERSON_CARD* card);
    void ShowEnterpriseCard(int y, const tagVLAC_ENTERPRISE_CARD* card);
    void HideCard();

    // Read-outs for owners and tests.
    eCardKind Kind() const;
    UINT PictureId() const { return PictureId(Kind(), m_nSex); }
    const std::vector<Row>& Rows() const { return m_rows; }
    const Row* FindRow(const std::wstring& label) const;
    const tagLinkManInfo& Record() const { return m_record; }
    const CRect& CardRect() const { return m_rcCard; }
    const CRect& NameRect() const { return m_rcName; }
    std::wstring Name() const;
    CShadowWnd& Shadow() { return m_shadow; }
    CHyperLink& EmailLink() { return m_linkEmail; }
    // The delay of the pending hide, 0 when none waits.
    UINT PendingHideDelay() const { return m_nHideDelay; }
    int CardHeight() const;
    // The pointer over the card; tests may answer for the desktop.
    static std::function<bool(const CRect&)>& PointerOverHook();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnTimer(UINT_PTR id);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnKillFocus(CWnd* next);
    LRESULT OnPopupClose(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void LayOut();
    void PositionAndShow(int y);
    bool PointerOverCard() const;
    void StartHideTimer(UINT ms);
    void ReadContact(LONG orgId, LONG contactId);
    void FillRows();
    void Paint(CDC& dc);

    std::string m_strSkinFolder;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CFont m_fontNormal, m_fontBold, m_fontBoldUnderline;
    int m_nScreenWidth = 0, m_nScreenHeight = 0;
    LONG m_lOrgId = 0;
    BOOL m_bNameHot = FALSE;
    BOOL m_bOwnCard = FALSE;
    CHyperLink m_linkEmail;
    CHyperLink m_linkBuyNumber;
    tagLinkManInfo m_record;
    // The own cards copied in, texts owned here.
    struct PersonCard {
        BYTE sex = 2;
        std::wstring name, number, mobile, office, home, email, address;
        LONGLONG addressCode = 0;
    } m_person;
    struct EnterpriseCard {
        BYTE sex = 2;
        std::wstring name, orgName, department, situation, number, subNumber, mainNumber, mobile, phone, fax, email,
            webSite, address;
    } m_enterprise;
    LONGLONG m_llIdentity = 0;
    std::unique_ptr<_structVLLM_CONTACTINFO, void (*)(_structVLLM_CONTACTINFO*)> m_pContent;
    CRect m_rcCard;
    CRect m_rcName, m_rcLine2, m_rcLine3, m_rcFirstLine, m_rcPicture;
    CRect m_rcVSeparator, m_rcHSeparator;
    std::wstring m_strLine1, m_strLine2, m_strLine3;
    std::vector<Row> m_rows;
    int m_nEmailRow = -1;
    int m_nNumberRow = -1;
    int m_nSex = 2;
    bool m_bTracking = false;
    UINT m_nHideDelay = 0;
    CShadowWnd m_shadow;
};

} // namespace shell
