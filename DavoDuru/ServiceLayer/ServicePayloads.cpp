#include "ServicePayloads.h"

#include "com/owned_record.h"

#include <array>

namespace shell {

namespace {

std::array<LPWSTR*, 5> StatusTexts(tagSMStatusInfo& s)
{
    return {&s.pstrSendTime, &s.pstrIllegalWords, &s.pstrMessageId, &s.pstrReport, &s.pstrToMobile};
}

} // namespace

tagSMStatusInfo* CopySMStatus(const tagSMStatusInfo* source)
{
    auto* copy = vl::NewRecordCopy(source);
    if (copy && !vl::OwnTaskTexts(StatusTexts(*copy))) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void FreeSMStatus(tagSMStatusInfo* status)
{
    if (!status)
        return;
    vl::FreeTexts(StatusTexts(*status));
    delete status;
}

} // namespace shell
