// The gallery cards of the editing views, built by the fixtures of those views.
#include "fixtures_a.h"
#include "gallery_cards.h"

// Describes the editing cards as plain data: PNG name, title, control size and the builder that
// fills the control. The gallery's start-up code appends these rows to the list cards, so their
// order here is their order on screen. The pose pointers are null, so these controls are pictured
// just as built.
std::vector<tagGalleryCard> ContactEditCards()
{
    return {
        {"contact-editor-list.png", L"联系人编辑列表 (CAMLinkManListBox)", 450, 330, &BuildContactEditorList, nullptr},
        {"contact-detail-list.png", L"联系人资料列表 (CLMDetailListBox)", 450, 330, &BuildContactDetailList, nullptr},
        {"contact-editor-tabs.png", L"编辑标签 (CAMLinkManTabCtrl 0)", 200, 24, &BuildEditorTabs, nullptr},
        {"contact-settings-tabs.png", L"设置标签 (CAMLinkManTabCtrl 1)", 360, 32, &BuildSettingsTabs, nullptr},
        {"contact-personal-card.png", L"个人名片 (CLABaseListBox)", 380, 420, &BuildPersonalCardList, nullptr},
        {"contact-enterprise-card.png", L"企业名片 (CLACorporationCardListBox)", 360, 380, &BuildEnterpriseCardList,
         nullptr},
        {"contact-corporation-tab.png", L"企业名片标签 (CCorporationCardTab)", 300, 60, &BuildCorporationCardTab,
         nullptr},
    };
}
