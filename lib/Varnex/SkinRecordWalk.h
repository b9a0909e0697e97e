// Inside the skin library: which record class a type id names, and the images and tintable
// colours of each record, walked by type id, for creating, installing, tinting and
// releasing records.
#pragma once

#include "SkinResource.h"

#include <functional>

namespace varnex {

// A record of the class the id names, with its initial values; null for an id of no class.
void* NewRecord(int type);
// Destroys the record through the class its id names.
void DeleteRecord(int type, void* record);

// One skin image: the copy as loaded, the re-coloured copy and the copy windows draw.
struct ImageTriple {
    CBitmapEx& loaded;
    CBitmapEx& tinted;
    CBitmapEx& inUse;
};

enum class ColourRule {
    Tint,             // re-coloured to the base hue
    TintBlackToBase,  // the same, and a result of black becomes the base colour itself
    InstallOnly,      // copied when the loaded look is installed, never re-coloured
};

void ForEachImage(int type, void* record, const std::function<void(const ImageTriple&)>& visit);
void ForEachColour(int type, void* record,
                   const std::function<void(COLORREF& loaded, COLORREF& inUse, ColourRule rule)>& visit);

} // namespace varnex
