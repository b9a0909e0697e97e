// What the transfer chooser reads, as a signed-in organisation user has it: the account
// service (user 1001, identity 5) registered and the directory the chooser asks for; and the
// user's settings row in the real database server. The chooser's own tests, the transfer road
// and the chooser's benchmark set it up and take it down around their windows.
#pragma once

#include "selectphone_fakes.h"

#include "DataBase_i.h"
#include "SelectPhoneDlg.h"

#include "common/class_registration.h"

#include <memory>
#include <utility>

namespace selphonetest {

using namespace qpui;

class ChooserWorld {
public:
    explicit ChooserWorld(CComPtr<ContactService> directory = Directory()) : directory(std::move(directory)) {}

    // False when the account service cannot be made.
    bool SetUp()
    {
        if (FAILED(CComObject<Account>::CreateInstance(&account)))
            return false;
        IVLAccountService* held = account;
        held->AddRef();
        m_accountRef.Attach(held);
        Account::s_instance = account;
        m_registration = std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &Account::Create);
        CSelectPhoneDlg::s_contactService = [this] {
            IVLContactService* s = this->directory;
            s->AddRef();
            return s;
        };
        return true;
    }
    void TearDown()
    {
        g_memberDelayMs = 0;
        CSelectPhoneDlg::s_contactService = nullptr;
        m_registration.reset();
        Account::s_instance = nullptr;
    }

    CComPtr<ContactService> directory;
    CComObject<Account>* account = nullptr;

private:
    CComPtr<IVLAccountService> m_accountRef;
    std::unique_ptr<vltest::ClassRegistration> m_registration;
};

// The user's settings row as the login leaves it; false without the database server.
inline bool EnsureSettingsRow()
{
    CComPtr<IDataBase> db;
    if (FAILED(vl::com::CreateInstance(CLSID_DataBase, &db)) || !db)
        return false;
    CComBSTR user(L"1001");
    LONG exists = 0;
    db->IsAccountConfigExist(user, &exists);
    if (!exists) {
        tagAccountConfig config {user.m_str, 0, 0, const_cast<LPWSTR>(L"0755"), 0};
        db->AddAccountConfig(&config);
    }
    return true;
}

} // namespace selphonetest
