// The records of the server's answers and pushes, decoded from their items. Values are cut
// to their fields' widths; a record whose items run past the end of the packet is dropped,
// and so is a record without any item.
#pragma once

#include "ContactPacket.h"
#include "VLContactProtoDll.h"

namespace vl::contactproto {

// Private groups (0x81000205): a record starts at each container head and takes at most 7
// items. The group "黑名单" (blacklist) is left out.
ProtoGroupList DecodeGroups(ItemReader& reader);

// The user's organisations (0x81000213): after the first item head, records of at most 13
// items, each ended by a container head. Disabled ones (item 517 neither "N" nor "n") are left
// out and logged.
ProtoOrgList DecodeOrgs(ItemReader& reader);

// Departments (0x81000214): as groups, at most 8 items; item 41 present means public.
ProtoDeptList DecodeDepartments(ItemReader& reader);

// Contact ids (0x81000210, 0x81000215): the value of every item 37.
ProtoIdList DecodeIds(ItemReader& reader);

// The contact records of a page, after its 4260/4261 head: a record ends at the next such
// head or after 24 (private) / 27 (organisation) items.
void DecodeContacts(ItemReader& reader, ProtoContactList& out);
void DecodeContacts(ItemReader& reader, ProtoOrgContactList& out);

} // namespace vl::contactproto
