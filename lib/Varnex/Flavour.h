// The flavour of a control of this library. The skinned flavour is the library's own: it
// wears the installed skin records. A client that keeps its own look (the call windows) sets
// the plain flavour on the controls it makes, before they are used:
// - no skin record is read: the menus are white in a grey frame, the radio marks come from
//   the control's own strip, the report list's frame and header keep the owner's colours,
//   the edit draws no skin background;
// - menu items and the self-drawn tips underline the character after "&";
// - the common tip waits one second for everything, the own tips go as soon as the pointer
//   is over no tool, the picture control's tip shows its owner's text;
// - the edit tells of a lost focus only while asked to, the prompt edit is a plain edit
//   underneath, the number field formats only the new text;
// - a colour object without a colour passes its area through a memory DC.
// Controls that own other controls (a list's header, a menu's tip and sub-menus, a picture
// control's tip, a button's display objects) hand their flavour on.
#pragma once

#include "mfc/afx.h"

namespace varnex {

enum class Flavour : unsigned char { Skinned, Plain };

// The flavour part of a control; the skinned flavour until told otherwise.
class Flavoured {
public:
    void SetFlavour(Flavour flavour) { m_flavour = flavour; }
    Flavour GetFlavour() const { return m_flavour; }
    bool IsPlain() const { return m_flavour == Flavour::Plain; }

protected:
    Flavour m_flavour = Flavour::Skinned;
};

// The text flag for "&": the plain flavour underlines the next character, the skinned one
// draws every "&" as it stands.
constexpr UINT PrefixFlag(Flavour flavour)
{
    return flavour == Flavour::Plain ? 0 : DT_NOPREFIX;
}

} // namespace varnex
