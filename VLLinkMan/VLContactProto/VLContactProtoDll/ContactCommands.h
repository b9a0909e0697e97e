// The contact protocol's command numbers. The library packs and dispatches by them; its caller
// reads them from OnCommandResponse to know which record an answer carries.
#pragma once

#include <cstdint>

namespace vl::contactproto {

// Requests. An answer's command is the request's with its top byte 0x11 replaced by 0x81.
enum Command : uint32_t {
    kAddGroup = 0x11000202,
    kDeleteGroup = 0x11000203,
    kModifyGroup = 0x11000204,
    kPrivateGroups = 0x11000205,
    kAddContact = 0x11000206,
    kDeleteContact = 0x11000207,
    kModifyContact = 0x11000208,
    kMoveContact = 0x11000209,
    kPrivateGroupContactIds = 0x11000210,
    kPrivateContactList = 0x11000211,
    kPrivateContactPages = 0x11000212,
    kJoinedOrgs = 0x11000213,
    kOrgDepartments = 0x11000214,
    kContactIds = 0x11000215, // of an organisation or of a department
    kOrgContactPages = 0x11000217,
    kIgnoredRequest = 0x11000003, // arrives without a result word and is dropped

    kPrivateContactPush = 0x80000212,
    kOrgContactPush = 0x80000217,
    kResultOnly101 = 0x81000101,
    kResultOnly102 = 0x81000102,
    kResultOnly201 = 0x81000201,
};

constexpr uint32_t AnswerOf(uint32_t request)
{
    return (request & 0x00FFFFFFu) | 0x81000000u;
}

} // namespace vl::contactproto
