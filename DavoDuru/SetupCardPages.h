// The personal card page (settings index 1) and the enterprise card page (index 2 for an
// account of more than one organisation): the calls the settings window makes on them. The
// pages themselves come with the card list boxes; until then each is a page that says what
// it will hold and has nothing to send.
#pragma once

#include "SetupPageBase.h"
#include "SetupResource.h"

#include "VLAuthUtilityLayer_i.h"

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
};

class CSetupLACorporationCardInfoPage : public CSetupPageBase {
public:
    enum { IDD = IDD_SETUP_CORPCARD };
    explicit CSetupLACorporationCardInfoPage(CWnd* parent = nullptr);
    ~CSetupLACorporationCardInfoPage() override;

    BOOL OnInitDialog() override;
    // Reloads the card of the organisation of the page's current tab (its outlook item was
    // clicked).
    void ReloadCard();
};
