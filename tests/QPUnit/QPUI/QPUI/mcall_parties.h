// The parties of a multi-party request as the engine hands them to OpenSCall type 4, for the
// multi-party window's tests and benchmark.
#pragma once

#include "QPKernel_i.h"

#include "com/variant.h"

#include <string>
#include <utility>
#include <vector>

namespace qpuitest {

// The parties of a multi-party request: the seat first, then members with one phone each.
struct GroupParties {
    struct Member {
        std::wstring name;
        std::string number;
        UINT contact = 0;
        LONGLONG org = 0;
    };
    std::vector<Member> members;
    std::string seatArea = "0591", seat = "88880000";
    std::string country = "86";
    std::vector<PHONE_INFO> phones;
    std::vector<PHONE_ARRAY> arrays;
    std::vector<CALL_PARTY_INFO> parties;
    CALL_PARTY_ARRAY array;

    explicit GroupParties(std::vector<Member> m) : members(std::move(m))
    {
        const size_t n = members.size() + 1;
        phones.resize(n);
        arrays.resize(n);
        parties.resize(n);
        phones[0].pstrArea = seatArea.data();
        phones[0].pstrPhone = seat.data();
        for (PHONE_INFO& phone : phones)
            phone.pstrCountry = country.data();
        parties[0].uWhoIsCall = 0;
        parties[0].pPhone = &phones[0];
        for (size_t i = 1; i < n; ++i) {
            Member& who = members[i - 1];
            phones[i].pstrPhone = who.number.data();
            arrays[i].nPhoneCount = 1;
            arrays[i].pPhone = &phones[i];
            parties[i].uWhoIsCall = 1;
            parties[i].pstrUsr = who.name.data();
            parties[i].uContactPersonID = who.contact;
            parties[i].uOrgID = who.org;
            parties[i].nContactType = who.contact ? 1 : 0;
            parties[i].pPhone = &phones[i];
            parties[i].pPhoneArray = &arrays[i];
        }
        array.iMakeType = 1;
        array.nCallPartyCount = INT(n);
        array.pCallPartyInfo = parties.data();
    }
    VARIANT Variant() { return vl::com::ByRefVariant(&array); }
};

} // namespace qpuitest
