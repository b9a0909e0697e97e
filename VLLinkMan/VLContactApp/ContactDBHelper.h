// ContactDBHelper: the contact store. The organisations of the user, their groups, the
// contacts with phones, IM accounts and e-mail addresses, strangers, member groups and the
// trade list, in one SQLite database. The application keeps two instances: the file store
// ("VLLinkManDate.db" beside the program) and a memory store (":memory:") that receives a
// copy of the file at start-up and on which every routine below runs; the rows each change
// writes there go back to the file (SaveChangesTo).
//
// Every routine filters on the signed-in user's id (F_OAINTERNALID); results written as
// true/false are BOOL 1/0. Values reach SQLite as bound parameters, never inside the
// statement text. The store lock is re-entrant and is taken by every data routine, so a
// routine may call another one and a contact's savepoint holds no other thread's writes.
#pragma once

#include "VLContactApp_i.h"
#include "VLContactProtoDll.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vl::contacts {
class ContactSearchIndex;
struct ChangedSearchRows;
class StoreStatement;
} // namespace vl::contacts

// One organisation entry of the synchronisation.
struct tagOrgInfo {
    int64_t OrgServerID = 0;
    std::wstring Name;
    std::wstring ShortName;
    int Status = 1; // 1 = active
    int Expanded = 0;
    int GroupServerID = 0;
    int SyncState = 0; // not stored: 0 read from the store ... 4 contact pages requested
    std::wstring LastQueryTime;
    std::wstring DelContactTime; // not stored
    int Unconfirmed = 1;         // not stored: 1 until the server's organisation list confirms it
};

// One group, in the order of the group queries' columns.
struct tagGroupInfo {
    int OrgServerID = 0;
    int ParentGroupServerID = 0;
    int GroupServerID = 0;
    int GroupType = 0;
    std::wstring GroupName;
    BYTE Expanded = 0;
    int Order = 0;
    int PublicFlag = 0;
};

// The view settings of a group kept across a re-synchronisation.
struct tagGroupViewState {
    int OrgServerID = 0;
    int GroupServerID = 0;
    int Order = 0;
    int Expanded = 0;
};

// The store's contact record, also the search hit (then only the three ids are filled). The
// caller owns the content and everything it points to; the routines only read it.
struct tagContactStoreInfo {
    int32_t nOrgServerID = 0;
    int32_t nGroupServerID = 0;
    int32_t nLMServerID = 0;
    _structVLLM_CONTACTINFO ContactContent {};
    int32_t nOrder = 0;
    int32_t nPublicFlag = 0;
};

// What a fuzzy search matches its condition against.
enum emContactSearchKind : int {
    eSearch_Name = 0,
    eSearch_NameOrPinyin = 1,
    eSearch_Number = 2,
    eSearch_Email = 3,
    eSearch_All = 4, // and every other value
};

// A contact row as the tree loaders hand it over. The content's texts and arrays are task
// memory; a sink that keeps them takes them out of the record (setting the fields to null),
// and whatever is left is freed when the sink returns.
struct tagContactLoadRow {
    tagContactStoreInfo Info;
    int MapUserID = 0;
    int ContactStatus = 0;
    std::wstring SubPhone;
};

// The tree loaders call a sink per row; a sink returns false when it could not make its
// object, which stops the load.
using OrgRowSink = std::function<bool(const tagOrgInfo&)>;
using GroupRowSink = std::function<bool(const tagGroupInfo&)>;
using ContactRowSink = std::function<bool(tagContactLoadRow&)>;

using ContactHitList = std::vector<tagContactStoreInfo>;

class ContactDBHelper {
public:
    ContactDBHelper();
    ~ContactDBHelper();
    ContactDBHelper(const ContactDBHelper&) = delete;
    ContactDBHelper& operator=(const ContactDBHelper&) = delete;

    // ---- Files, connection and the memory copy ------------------------------------------

    // "<program folder>/VLLinkManDate.db".
    static std::wstring ContactDbPath();

    // Creates the file when it is missing, connects (to ":memory:" when memory is set),
    // creates any missing table, index and trigger, the trade rows and the version row.
    BOOL Open(const wchar_t* path, BOOL memory);
    BOOL Close();
    BOOL Connect();
    BOOL ExecuteSql(const wchar_t* statement);
    BOOL ExecuteUtf8Sql(const char* statement);
    BOOL IsTableExist(const char* name);
    BOOL IsTriggerExist(const char* name);
    BOOL EnsureDbFile(const wchar_t* path);
    // Creates an empty file, readable and writable by its owner only.
    BOOL CreateDbFile(const wchar_t* path);
    // Memory store only: replaces this database with `source` / `target` with this one, whole,
    // in one backup step. True when the copy completed.
    BOOL LoadFromDb(sqlite3* source);
    BOOL SaveToDb(sqlite3* target);

    // ---- Keeping the file up to date --------------------------------------------------------

    // Memory store only: from now on every row a write changes is noted, the memory database
    // being what the file holds (as right after LoadFromDb), so that SaveChangesTo writes
    // those rows alone.
    void TrackChanges();
    // Memory store only: writes the rows changed since the last save into `file`, in one
    // transaction of its connection with its triggers held off (the rows they changed here
    // are among those written). `durable`: the commit is on the disk when the call returns;
    // otherwise it is with the system, which a killed process does not lose. Without
    // tracking, after more changes than are worth noting, or when a row cannot be written,
    // the whole database is copied as SaveToDb does. True when the file holds this store.
    BOOL SaveChangesTo(ContactDBHelper& file, bool durable);
    // The rows noted for the next save (repeats included).
    size_t NotedRows();
    // File store: from now on its connection only takes the memory store's rows. Commits go
    // through a write-ahead log, so that a durable one costs the disk one sync, and the
    // triggers stay still (the rows they would change arrive with the rest).
    BOOL BecomeCopyTarget();

    BOOL CreateLMDeleteTrigger();
    BOOL CreateGroupDeleteTrigger();
    BOOL DropGroupDeleteTrigger();

    BOOL CreateVersionTable();
    BOOL CreateTradeTable();
    BOOL CreateOrgTable();
    BOOL CreateGroupTable();
    BOOL CreateContactTable();
    BOOL CreatePhoneTable();
    BOOL CreateIMTable();
    BOOL CreateEmailTable();
    BOOL CreateStrangerTable();
    BOOL CreateMemberGroupTable();
    BOOL CreateMemberDetailTable();

    BOOL InsertVersion(const wchar_t* tableName, const wchar_t* version);
    BOOL GetVersionCount(const wchar_t* tableName, int* count);
    BOOL InitTradeData();
    int GetTradeCount();
    BOOL InsertTrade(int code, const wchar_t* name, int parentCode);

    static std::string ToUtf8(const wchar_t* text);
    static std::wstring FromUtf8(const char* text);
    static BOOL CopyToTaskMemString(LPWSTR* field, const wchar_t* text);
    // "1980-05-17T08:30:00.000" -> "1980-05-17 08:30:00"; "1975-02-03" -> "1975-02-03 ".
    static std::wstring NormalizeDateTime(const wchar_t* text);

    // Marks every '%', '_' and '\' of a text as a literal character of the fuzzy searches'
    // LIKE patterns, so that it matches only itself.
    static std::wstring MarkLikeLiteral(std::wstring_view text);

    sqlite3* Connection() const { return m_db; }
    BOOL IsOpened() const { return m_opened; }
    BOOL IsMemory() const { return m_memory; }

    // ---- Organisations --------------------------------------------------------------------

    BOOL DeleteAllOrgs(const wchar_t* userId);
    BOOL InsertOrg(const wchar_t* userId, const tagOrgInfo* org);
    BOOL UpdateOrgExpand(const wchar_t* userId, int orgId, int flag);
    // The time text is narrow (UTF-8) as the protocol library delivers it.
    BOOL UpdateOrgQueryTime(const wchar_t* userId, int orgId, const char* time);
    BOOL GetActiveOrgs(const wchar_t* userId, std::vector<std::unique_ptr<tagOrgInfo>>* orgs);
    BOOL LoadOrgObjects(const wchar_t* userId, const OrgRowSink& sink);

    // ---- Groups ---------------------------------------------------------------------------

    BOOL InsertGroup(const wchar_t* userId, const tagGroupInfo* group);
    BOOL InsertPrivateGroup(const wchar_t* userId, const ProtoGroupRecord* group);
    BOOL InsertOrgGroup(const wchar_t* userId, const ProtoDeptRecord* dept);
    BOOL DeleteAllGroups(const wchar_t* userId);
    BOOL DeleteGroup(const wchar_t* userId, int orgId, int groupId);
    BOOL RenameGroup(const wchar_t* userId, int orgId, int groupId, const wchar_t* name);
    BOOL UpdateGroupOrder(const wchar_t* userId, int orgId, int groupId, int order);
    BOOL UpdateGroupExpand(const wchar_t* userId, int orgId, int groupId, int flag);
    BOOL GetGroupViewStates(const wchar_t* userId, std::vector<tagGroupViewState>* states);
    int GetStrangerGroupId(const wchar_t* userId);
    BOOL LoadGroupObjects(const wchar_t* userId, const GroupRowSink& sink);
    // The text is a LIKE fragment: '%' and '_' in it act as wildcards.
    int FindGroupsByName(const wchar_t* userId, const wchar_t* text, std::vector<tagGroupInfo>* groups);

    // ---- Trades ---------------------------------------------------------------------------

    BOOL GetAllTrades(tagTradeInfoArray* trades);
    std::wstring GetTradeName(int code);
    int GetTradeParentCode(int code);
    int FindTradeCodeByName(const wchar_t* name);

    // ---- Strangers ------------------------------------------------------------------------

    int InsertStranger(const wchar_t* userId, int orgId, int phoneType, const wchar_t* number);
    int GetMaxStrangerId();
    int GetStrangerId(const wchar_t* userId, const wchar_t* number);
    BOOL DeleteStrangerById(const wchar_t* userId, int orgId, int localId);
    BOOL DeleteStrangerByNumber(const wchar_t* userId, const wchar_t* number, int* localId);
    BOOL FindStrangersByNumber(const wchar_t* userId, const wchar_t* number, ContactHitList* hits);
    // Rows come as contacts of the stranger group with the number as name and only phone.
    BOOL LoadStrangerObjects(const wchar_t* userId, int orgId, const ContactRowSink& sink);

    // ---- Member groups and members ----------------------------------------------------------

    BOOL InsertMemberGroup(const wchar_t* userId, const tagMemberGroup* group);
    BOOL ModifyMemberGroup(const wchar_t* userId, const tagMemberGroup* group);
    BOOL DeleteMemberGroup(const wchar_t* userId, const wchar_t* groupId);
    int GetMemberGroupCount(const wchar_t* userId);
    int GetMemberGroupCountByName(const wchar_t* userId, const wchar_t* text);
    BOOL GetMemberGroupIdByName(const wchar_t* userId, const wchar_t* name, std::wstring* groupId);
    BOOL GetAllMemberGroups(const wchar_t* userId, tagMemberGroupArray* groups);
    BOOL FindMemberGroupsByName(const wchar_t* userId, const wchar_t* text, tagMemberGroupArray* groups);
    BOOL InsertMemberDetail(const wchar_t* userId, const tagMemberDetail* member);
    BOOL DeleteMemberDetailsOfGroup(const wchar_t* userId, const wchar_t* groupId);
    int GetMemberDetailCountOfGroup(const wchar_t* userId, const wchar_t* groupId);
    int GetMemberDetailCountOfContact(const wchar_t* userId, int contactId);
    BOOL GetMemberDetailsOfGroup(const wchar_t* userId, const wchar_t* groupId, tagMemberDetailArray* members);
    BOOL GetMemberDetailsOfContact(const wchar_t* userId, int contactId, tagMemberDetailArray* members);
    BOOL GetMemberContactIds(const wchar_t* userId, std::vector<int>* ids);
    BOOL PurgeMemberDetails(const wchar_t* userId);

    // ---- Contacts -------------------------------------------------------------------------

    // The writes of a contact and its children go into one savepoint: a failed child step
    // undoes the whole write and the routine reports 0.
    int InsertContact(const wchar_t* userId, const tagContactStoreInfo* contact);
    int UpdateContact(const wchar_t* userId, const tagContactStoreInfo* contact);
    int DeleteContact(const wchar_t* userId, int orgId, int contactId);
    int MoveContactToGroup(const wchar_t* userId, int orgId, int contactId, int groupId);
    int InsertPrivateContact(const wchar_t* userId, const ProtoContactRecord* contact);
    int InsertOrgContact(const wchar_t* userId, const ProtoOrgContactRecord* contact);

    // A page of contacts the server pushed, written in one savepoint: a contact the store
    // already holds (or one met earlier in the page) is replaced whole, its children with it;
    // a private contact keeps the member groups the user put it in. A failed write undoes the
    // whole page and leaves what was stored; 1 when the page was written.
    int SavePrivateContactPage(const wchar_t* userId, const ProtoContactList& page);
    int SaveOrgContactPage(const wchar_t* userId, const ProtoOrgContactList& page);

    int ContactNameExists(const wchar_t* userId, int orgId, const wchar_t* name);
    int SelectLMIdByMapUser(const wchar_t* userId, int orgId);
    int SelectLMIdByPhone(const wchar_t* userId, int orgId, const _structVLLM_PHONEINFO* phone);
    int PrivateContactExists(const wchar_t* userId, int contactId);
    int ContactExists(const wchar_t* userId, int orgId, int contactId);
    int SelectContactName(const wchar_t* userId, int contactId, std::wstring* name);
    // The contact ids stored in one group of one organisation (appended to `ids`); the number
    // of ids in the list.
    int GetGroupContactIds(const wchar_t* userId, int orgId, int groupId, std::vector<int>* ids);
    // The stored group, order and public flag of a contact; 0 (the three left alone) when the
    // store does not hold it.
    int SelectContactPlacement(const wchar_t* userId, int orgId, int contactId, int* group, int* order,
        int* publicFlag);
    int SelectDefaultEmail(const wchar_t* userId, int contactId, std::wstring* address);

    int DeleteContactPhones(const wchar_t* userId, int orgId, int contactId);
    int DeleteContactIMs(const wchar_t* userId, int orgId, int contactId);
    int DeleteContactEmails(const wchar_t* userId, int orgId, int contactId);
    int CountContactPhones(const wchar_t* userId, int orgId, int contactId);
    int CountContactIMs(const wchar_t* userId, int orgId, int contactId);
    int CountContactEmails(const wchar_t* userId, int orgId, int contactId);
    int InsertContactPhone(const wchar_t* userId, int orgId, int contactId, const _structVLLM_PHONEINFO* phone);
    int InsertContactIM(const wchar_t* userId, int orgId, int contactId, const _structVLLM_IMINFO* im);
    int InsertContactEmail(const wchar_t* userId, int orgId, int contactId, const _structVLLM_EMAILINFO* email);
    int InsertContactPhones(const wchar_t* userId, int orgId, int contactId, const _structVLLM_PHONEINFO_ARRAY* phones);
    int InsertContactIMs(const wchar_t* userId, int orgId, int contactId, const _structVLLM_IMINFO_ARRAY* ims);
    int InsertContactEmails(const wchar_t* userId, int orgId, int contactId, const _structVLLM_EMAILINFO_ARRAY* emails);
    int InsertProtoPhone(const wchar_t* userId, int orgId, int contactId, const ProtoPhoneItem* phone);
    int InsertProtoIM(const wchar_t* userId, int orgId, int contactId, const ProtoIMItem* im);
    int InsertProtoEmail(const wchar_t* userId, int orgId, int contactId, const ProtoEmailItem* email);
    int InsertProtoPhones(const wchar_t* userId, int orgId, int contactId, const std::vector<ProtoPhoneItem>* phones);
    int InsertProtoIMs(const wchar_t* userId, int orgId, int contactId, const std::vector<ProtoIMItem>* ims);
    int InsertProtoEmails(const wchar_t* userId, int orgId, int contactId, const std::vector<ProtoEmailItem>* emails);
    // Fill the (existing, empty) array with task-memory items; sub phones come first.
    int SelectContactPhones(const wchar_t* userId, int orgId, int contactId, _structVLLM_PHONEINFO_ARRAY* phones);
    int SelectContactIMs(const wchar_t* userId, int orgId, int contactId, _structVLLM_IMINFO_ARRAY* ims);
    int SelectContactEmails(const wchar_t* userId, int orgId, int contactId, _structVLLM_EMAILINFO_ARRAY* emails);

    // Every contact of the user with its phones and e-mail addresses (IM accounts are left
    // for the contact to load on demand).
    void LoadContacts(const wchar_t* userId, const ContactRowSink& sink);

    // ---- Searches -------------------------------------------------------------------------

    // The condition is a LIKE fragment in which MarkLikeLiteral marks literal characters.
    int SearchContacts(const wchar_t* userId, int orgId, BOOL allOrgs, const wchar_t* condition, int kind,
        ContactHitList* hits);
    int SearchByName(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits);
    int SearchByNameInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits);
    int SearchByNameOrPinyin(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits);
    int SearchByNameOrPinyinInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits);
    int SearchByNumber(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits);
    int SearchByNumberInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits);
    int SearchByEmail(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits);
    int SearchByEmailInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits);
    int SearchAll(const wchar_t* userId, const wchar_t* condition, ContactHitList* hits);
    int SearchAllInOrg(const wchar_t* userId, int orgId, const wchar_t* condition, ContactHitList* hits);
    // org -1: every organisation; 0: private contacts; above 0: that organisation and the
    // private contacts. A missing area code matches the phone's type instead.
    int FindContactsByPhone(const wchar_t* userId, int orgScope, const _structVLLM_PHONEINFO* phone,
        ContactHitList* hits);
    // The name itself and the name followed by a bracketed suffix ("张三", "张三(2)").
    int FindSameNameContacts(const wchar_t* userId, int orgId, const wchar_t* name, ContactHitList* hits);

    // The fuzzy searches answer literal conditions from an in-memory index of the searched
    // texts, read once and then kept up to date with the rows each write changes; off, every
    // search runs its SQL statement. The two give the same hits in the same order.
    void SetSearchIndexEnabled(bool enabled);
    // Bytes the search index holds (0 before the first search builds it).
    size_t SearchIndexBytes();

private:
    friend class vl::contacts::StoreStatement;

    enum SearchField : unsigned {
        kFieldName = 1,
        kFieldPinyin = 2,
        kFieldNumber = 4,
        kFieldEmail = 8,
    };
    int FuzzySearch(const wchar_t* userId, bool inOrg, int orgId, const wchar_t* condition, unsigned fields,
        ContactHitList* hits);
    int FuzzySearchSql(const std::string& user, bool inOrg, int orgId, const std::string& condition,
        unsigned fields, ContactHitList* hits);

    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_storeLock); }
    void EnsureIndexes();
    // Runs the row write and the children's replacement in one savepoint; any failed
    // statement undoes both.
    template <class Row, class Children>
    int WriteContact(Row&& writeRow, Children&& replaceChildren);
    // Runs body() in a savepoint, kept when body() answers true and undone otherwise.
    template <class Body>
    bool InSavepoint(Body&& body);
    bool ReplaceChildren(const wchar_t* userId, int orgId, int contactId, const _structVLLM_CONTACTINFO& content);
    bool ReplaceChildren(const wchar_t* userId, int orgId, int contactId, const ProtoContactCommon& record);
    // The insert statements of a run of row writes, each borrowed once and run again for every
    // row, with the buffers the rows' derived texts are made in (ContactDBContacts.cpp).
    struct RowWriters;
    // The writers below take the user's id as UTF-8, made once by their caller (once per page
    // for the synchronisation's pages), and run under the caller's store lock.
    bool InsertProtoChildren(RowWriters& w, std::string_view user, int orgId, int contactId,
        const ProtoContactCommon& record);
    bool InsertProtoPhoneRow(RowWriters& w, std::string_view user, int orgId, int contactId,
        const ProtoPhoneItem& phone);
    bool InsertProtoIMRow(RowWriters& w, std::string_view user, int orgId, int contactId, const ProtoIMItem& im);
    bool InsertProtoEmailRow(RowWriters& w, std::string_view user, int orgId, int contactId,
        const ProtoEmailItem& email);
    bool WritePrivateContactRow(RowWriters& w, std::string_view user, const ProtoContactRecord& r);
    bool WriteOrgContactRow(RowWriters& w, std::string_view user, const ProtoOrgContactRecord& r);
    // The page writer both kinds share; `orgOf` gives a record's organisation, `replaced` is
    // called for a stored contact before its row goes (false fails the page), writeRow(writers,
    // user, record) writes the row.
    template <class Record, class OrgOf, class Replaced, class WriteRow>
    int SaveContactPage(const wchar_t* userId, const std::vector<Record>& page, OrgOf&& orgOf, Replaced&& replaced,
        WriteRow&& writeRow);

    // Prepared statements live while the connection does; a statement in use is never handed
    // out twice (a nested user gets a fresh one).
    struct CachedStatement {
        sqlite3_stmt* stmt = nullptr;
        bool busy = false;
    };
    struct SqlHash {
        using is_transparent = void;
        size_t operator()(std::string_view sql) const { return std::hash<std::string_view> {}(sql); }
    };
    // The statement of `sql`, from the cache (then `*entry` is its entry) or prepared for this
    // use alone (`*entry` null); null when it does not compile. `fixedText`: the text stays at
    // its address (a literal or a static), which then finds its entry without hashing it.
    sqlite3_stmt* AcquireStatement(std::string_view sql, CachedStatement** entry, bool fixedText);
    void ReleaseStatement(sqlite3_stmt* stmt, CachedStatement* entry);
    void FinalizeStatements();

    BOOL m_opened = FALSE;
    std::wstring m_path;
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_storeLock;
    BOOL m_memory = FALSE;

    std::mutex m_cacheLock;
    using StatementMap = std::unordered_map<std::string, CachedStatement, SqlHash, std::equal_to<>>;
    StatementMap m_statements;
    // The entry last found for a fixed text, by the text's address; the text is compared before
    // the entry is used, so an address that comes again with another text only misses.
    std::unordered_map<const char*, StatementMap::value_type*> m_byAddress;

    // The rows writes changed since the last save, by table (rowids may repeat); guarded by
    // the store lock, under which every write runs.
    struct ChangedTable {
        std::string name;
        std::vector<int64_t> rows;
    };
    static void NoteChange(void* self, sqlite3* db, int op, const char* dbName, const char* table, long long oldRow,
        long long newRow);
    void NoteChangedRow(const char* table, int64_t row);
    // Memory store: the pre-update hook that notes the changed rows, for the file and for the
    // search index.
    void WatchChanges();
    void ForgetChanges();
    bool WriteChangedRows(ContactDBHelper& file);
    // More rows noted than the database has pages: copying it whole costs less.
    bool WholeCopyCheaper();
    // Memory store, after a run of writes (a page of the synchronisation): when the next save
    // is bound to copy the whole database, the notes are dropped and no more rows are noted
    // until that save.
    void StopNotingIfCopiedWhole();
    bool m_tracking = false;
    bool m_changesLost = false; // too many to note: the next save copies the whole database
    bool m_unsynced = false;    // a commit of the file has not been synced to the disk yet
    size_t m_changeCount = 0;
    std::vector<ChangedTable> m_changes;

    std::unique_ptr<vl::contacts::ContactSearchIndex> m_index;
    std::unique_ptr<vl::contacts::ChangedSearchRows> m_indexChanges; // rows the index has not seen
    bool m_indexEnabled = true;
    uint64_t m_generation = 0; // bumped when the database is replaced or reopened: the index is read again
};
