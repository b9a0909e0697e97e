// The server-side id of an organisation, held for a view: the contact trees carry it as a
// further base after their tree-control and skin parts; 0 means no organisation.
#pragma once

#include "win/types.h"

class VL_EXPORT CDoorsService {
public:
    CDoorsService() = default;
    CDoorsService(const CDoorsService&) = default;
    CDoorsService& operator=(const CDoorsService& other)
    {
        m_lOrgServerId = other.m_lOrgServerId;
        return *this;
    }

    // Stored as given: a negative id too.
    void SetOrgServerId(LONG id) { m_lOrgServerId = id; }
    LONG GetOrgServerId() const { return m_lOrgServerId; }

private:
    LONG m_lOrgServerId = 0;
};
