// What the transfer chooser reads, as a signed-in organisation user has it: the account
// service (user 1001, identity 5) registered, the directory the chooser asks for, and the
// user's settings row in the real database server. Both the chooser's own tests and the
// transfer road set it up and take it down around their windows.
#pragma once

#include "selectphone_fakes.h"

#include "DataBase_i.h"
#include "SelectPhoneDlg.h"

#include "common/class_registration.h"

#include <gtest/gtest.h>

#include <memory>

namespace selphonetest {

class ChooserWorld {
public:
    // Ends the caller's set-up with a fatal failure when a server does not start.
    void SetUp()
    {
        ASSERT_EQ(S_OK, CComObject<Account>::CreateInstance(&account));
        IVLAccountService* held = account;
        held->AddRef();
        m_accountRef.Attach(held);
        Account::s_instance = account;
        m_registration = std::make_unique<vltest::ClassRegistration>(CLSID_VLAccountService, &Account::Create);
        CSelectPhoneDlg::s_contactService = [this] {
            IVLContactService* s = directory;
            s->AddRef();
            return s;
        };
        CComPtr<IDataBase> db;
        ASSERT_EQ(S_OK, vl::com::CreateInstance(CLSID_DataBase, &db));
        CComBSTR user(L"1001");
        LONG exists = 0;
        db->IsAccountConfigExist(user, &exists);
        if (!exists) {
            tagAccountConfig config {user.m_str, 0, 0, const_cast<LPWSTR>(L"0755"), 0};
            db->AddAccountConfig(&config);
        }
    }
    void TearDown()
    {
        g_memberDelayMs = 0;
        CSelectPhoneDlg::s_contactService = nullptr;
        m_registration.reset();
        Account::s_instance = nullptr;
    }

    CComPtr<ContactService> directory = Directory();
    CComObject<Account>* account = nullptr;

private:
    CComPtr<IVLAccountService> m_accountRef;
    std::unique_ptr<vltest::ClassRegistration> m_registration;
};

} // namespace selphonetest
