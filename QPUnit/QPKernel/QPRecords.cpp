/*
 * Wraps the UTF-8 cut for callers that need their own string.
 */
#include "QPRecords.h"

#include "win/utf8.h"

namespace qpk {

std::string CutText(std::string_view text, size_t maxBytes)
{
    return std::string(vl::Utf8Cut(text, maxBytes));
}

} // namespace qpk
