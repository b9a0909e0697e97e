// The contact store as the application holds it: the file store beside the program and the
// memory store loaded from it. Each test starts from a missing file.
#pragma once

#include "ContactDBHelper.h"
#include "ContactRecords.h"

#include "win/codepage.h"
#include "win/files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vltest {

// Sets up a file store and a memory store for each test and supplies the tools to fill and inspect
// them. SetUp has a fixed order: the old file goes, the file store builds a new one, and only then
// can the memory store load from it. The SQL readers use the raw SQLite connection, so a check
// does not depend on the store methods being tested. Contact records are built in task memory by a
// small owner type whose setters can be chained, and a test passes the store a pointer to the
// record inside, so the owner must outlive the call.
inline constexpr const wchar_t* kUser = L"1001";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_path = ContactDBHelper::ContactDbPath();
        // A file left by an earlier test would keep its rows, since opening does not refill a used
        // table, and the row counts would then be wrong.
        vl::DeleteFile(m_path);
        ASSERT_TRUE(m_file.Open(m_path.c_str(), FALSE));
        ASSERT_TRUE(m_mem.Open(m_path.c_str(), TRUE));
        ASSERT_TRUE(m_mem.LoadFromDb(m_file.Connection()));
    }

    // The first column of the first row of a query, as a number (-1 without a row).
    static int Scalar(ContactDBHelper& store, const std::string& sql)
    {
        // Stays null when the SQL cannot be prepared. sqlite3_finalize accepts null, so one exit
        // serves success and failure alike.
        sqlite3_stmt* st = nullptr;
        int value = -1;
        // The step runs only after a successful prepare. A failed query also gives -1, so a
        // missing table is not mistaken for a count of 0.
        if (sqlite3_prepare_v2(store.Connection(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        return value;
    }
    // Works like Scalar but keeps two cases apart: "<no row>" for a failed or empty query,
    // "<null>" for a row whose column is NULL.
    static std::string Text(ContactDBHelper& store, const std::string& sql)
    {
        sqlite3_stmt* st = nullptr;
        std::string value = "<no row>";
        if (sqlite3_prepare_v2(store.Connection(), sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW) {
            // The text belongs to the statement and goes away with it, so it is copied into the
            // string before the finalize.
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            value = t ? t : "<null>";
        }
        sqlite3_finalize(st);
        return value;
    }
    // Looks at the memory store only. The default condition 1 is true for every row. The condition
    // is pasted into the SQL as it stands, so text values need their own quotes, as in
    // F_OAINTERNALID='1001'.
    int Rows(const std::string& table, const std::string& where = "1")
    {
        return Scalar(m_mem, "select count(*) from " + table + " where " + where);
    }

    std::wstring m_path;
    ContactDBHelper m_file;
    ContactDBHelper m_mem;
};

// A phone as the COM records carry it; the texts are the caller's (not freed by the store).
inline _structVLLM_PHONEINFO Phone(BYTE type, const wchar_t* country, const wchar_t* area, const wchar_t* number,
    const wchar_t* ext = nullptr)
{
    // The casts only satisfy the record's writable pointer types. The texts may be literals, so
    // nobody may write to them or free them.
    return {type, const_cast<LPWSTR>(country), const_cast<LPWSTR>(area), const_cast<LPWSTR>(number),
        const_cast<LPWSTR>(ext)};
}

// A contact record built in task memory, freed with its content.
struct OwnedContact {
    tagContactStoreInfo info;

    OwnedContact(int org, int group, int contact, const wchar_t* name)
    {
        info.nOrgServerID = org;
        info.nGroupServerID = group;
        info.nLMServerID = contact;
        // The destructor frees this text, so it has to be a task memory copy and never the
        // caller's pointer.
        info.ContactContent.pName = vl::contacts::TaskCopy(name);
    }
    // A copy would share the same pointers, and both destructors would free them.
    OwnedContact(const OwnedContact&) = delete;
    ~OwnedContact() { vl::contacts::FreeContactInfo(&info.ContactContent); }

    // Replaces the whole list: the old array is freed first, so a second call does not add to the
    // first. Each text is copied, which lets the caller pass literals or the result of Phone().
    OwnedContact& Phones(std::initializer_list<_structVLLM_PHONEINFO> phones)
    {
        vl::contacts::FreePhoneArray(info.ContactContent.pPhoneArray);
        auto* a = vl::contacts::NewPhoneArray(int(phones.size()));
        int i = 0;
        for (const auto& p : phones) {
            a->pPhone[i].Type = p.Type;
            a->pPhone[i].CountryCode = vl::contacts::TaskCopy(p.CountryCode);
            a->pPhone[i].AreaCode = vl::contacts::TaskCopy(p.AreaCode);
            a->pPhone[i].PhoneNumber = vl::contacts::TaskCopy(p.PhoneNumber);
            a->pPhone[i].Extension = vl::contacts::TaskCopy(p.Extension);
            ++i;
        }
        info.ContactContent.pPhoneArray = a;
        return *this;
    }
    OwnedContact& Emails(std::initializer_list<const wchar_t*> addresses)
    {
        vl::contacts::FreeEmailArray(info.ContactContent.pEmailArray);
        auto* a = vl::contacts::NewEmailArray(int(addresses.size()));
        int i = 0;
        // Only the address is set; the entry's other fields stay as NewEmailArray left them.
        for (const wchar_t* address : addresses)
            a->pEmail[i++].MailAddress = vl::contacts::TaskCopy(address);
        info.ContactContent.pEmailArray = a;
        return *this;
    }
    OwnedContact& Ims(std::initializer_list<const wchar_t*> accounts)
    {
        vl::contacts::FreeImArray(info.ContactContent.pImArray);
        auto* a = vl::contacts::NewImArray(int(accounts.size()));
        int i = 0;
        for (const wchar_t* account : accounts)
            a->pIM[i++].ImAccount = vl::contacts::TaskCopy(account);
        info.ContactContent.pImArray = a;
        return *this;
    }
    // The pointer to member picks the text field, for example &_structVLLM_CONTACTINFO::pName. The
    // old text is freed before the new one is copied, so the argument must not be the field's
    // present value.
    OwnedContact& Set(LPWSTR _structVLLM_CONTACTINFO::*field, const wchar_t* text)
    {
        CoTaskMemFree(info.ContactContent.*field);
        info.ContactContent.*field = vl::contacts::TaskCopy(text);
        return *this;
    }
};

// The (organisation, contact) ids of search hits, in order.
inline std::vector<std::pair<int, int>> Ids(const ContactHitList& hits)
{
    // Hits are neither sorted nor made unique, so comparing the result with a list also checks the
    // search order and duplicates. The organisation is included because contact ids may repeat
    // across organisations.
    std::vector<std::pair<int, int>> ids;
    for (const auto& h : hits)
        ids.emplace_back(h.nOrgServerID, h.nLMServerID);
    return ids;
}

} // namespace vltest
