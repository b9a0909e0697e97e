// The generated resource tables' side of the layer: what scripts/rcgen.py writes into each
// module and how the module's table joins the layer. The calls that read resources are in
// mfc/resource.h.
#pragma once

#include <cstddef>

namespace vl::mfc {

// One resource in a generated table. A kind or name is an id when its string is null.
struct ResourceEntry {
    const wchar_t* typeName;
    unsigned typeId;
    const wchar_t* name;
    unsigned id;
    const unsigned char* data;
    size_t size;
};

// Called by the generated code when its module is loaded and unloaded: the entries join the
// table of the module that holds them.
void RegisterResourceTable(const ResourceEntry* entries, size_t count);
void UnregisterResourceTable(const ResourceEntry* entries);

} // namespace vl::mfc
