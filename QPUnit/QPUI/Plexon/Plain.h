// The skin library's controls as the call windows have them: in the plain flavour from
// construction on (their own look whatever skin is installed, "&" marks, their own tip
// timing and notices; see the skin library's Flavour.h). The library's controls and the call
// windows declare `plexon::Plain<CEditEx>` and the like wherever they hold or make one.
#pragma once

#include "Flavour.h"

#include <utility>

namespace plexon {

template <class Control>
class Plain : public Control {
public:
    template <class... Args>
    explicit Plain(Args&&... args) : Control(std::forward<Args>(args)...)
    {
        this->SetFlavour(varnex::Flavour::Plain);
    }
};

} // namespace plexon
