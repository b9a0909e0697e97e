// The contact gallery's editing views, filled from fixtures: a builder per control that makes
// it as a child of a card window at a place and fills it, with the same shape as the other
// cards' builders, and a pose where the picture needs one.
#pragma once

#include "mfc/afx.h"

#include <memory>

// The contact editor list: a contact with a name, group, four phones, a messenger account, two
// addresses and a remark.
std::unique_ptr<CWnd> BuildContactEditorList(CWnd* card, const CRect& place);
// The contact detail list: the same contact, read-only, main and sub phones first.
std::unique_ptr<CWnd> BuildContactDetailList(CWnd* card, const CRect& place);
// The tab strip of the editor windows (type 0): three pages, the second chosen. Wants about
// 44 pixels per page and 24 pixels of height.
std::unique_ptr<CWnd> BuildEditorTabs(CWnd* card, const CRect& place);
// The settings window's page header (type 1): twelve pages in a narrow strip scrolled to the
// eleventh, with its arrows.
std::unique_ptr<CWnd> BuildSettingsTabs(CWnd* card, const CRect& place);
// The personal card list box: base data, a lunar birthday, a direct line, four phones, two
// messenger accounts and two addresses. Wants about 380 x 330 pixels.
std::unique_ptr<CWnd> BuildPersonalCardList(CWnd* card, const CRect& place);
// The enterprise card list box: two main numbers with an extension, a service number, own
// phones with a fax, an account, the company texts. Wants about 360 x 380 pixels.
std::unique_ptr<CWnd> BuildEnterpriseCardList(CWnd* card, const CRect& place);
// The corporation card page's tab control with two organisations.
std::unique_ptr<CWnd> BuildCorporationCardTab(CWnd* card, const CRect& place);
