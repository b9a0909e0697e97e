// The contact gallery's cards: one window per contact-view control, built and filled from
// fixtures by a function of the card list, posed (pointer on a row, a tab chosen) and saved
// as a PNG of its own.
#pragma once

#include "mfc/afx.h"

#include <memory>
#include <vector>

struct tagGalleryCard {
    const char* file;      // the PNG's name in the output folder
    const wchar_t* title;  // painted above the control
    int width, height;     // the control's size
    // Makes the control as a child of `card` at `place` and fills it; null when it failed.
    std::unique_ptr<CWnd> (*build)(CWnd* card, const CRect& place);
    // Optional: brings the filled control into the state the picture shows.
    void (*pose)(CWnd* control);
};

// The search result list and the call-record list.
std::vector<tagGalleryCard> ContactListCards();
// The editor and detail lists, the tab strips, the card list boxes and the card tab.
std::vector<tagGalleryCard> ContactEditCards();
