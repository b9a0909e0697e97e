// The embedded objects of a rich edit, in order: each one's character position and the user
// value it was inserted with.
#pragma once

#include "mfc/richedit.h"

#include <vector>

namespace vltest {

struct RichObject {
    LONG cp;
    DWORD user;
    bool operator==(const RichObject&) const = default;
};

// An object the edit fails to describe is left out (a test comparing the list sees it missing).
inline std::vector<RichObject> RichObjects(CRichEditCtrl& edit)
{
    std::vector<RichObject> out;
    IRichEditOle* ole = edit.GetIRichEditOle();
    if (!ole)
        return out;
    for (LONG i = 0; i < ole->GetObjectCount(); ++i) {
        REOBJECT ro;
        if (SUCCEEDED(ole->GetObject(i, &ro, REO_GETOBJ_NO_INTERFACES)))
            out.push_back({ro.cp, ro.dwUser});
    }
    ole->Release();
    return out;
}

} // namespace vltest
