// Feeds arbitrary bytes, as the access link delivers them, to the contact protocol library's
// receiver (through a stand-in of the link's contact channel): header checks, the dispatcher
// and every record decoder. Nothing may read past what it was given, allocate without bound
// or crash, and every record handed to the callback must hold terminated fields.
//
// The answers then go on to the contacts application, which holds a pending request of the
// packet's sequence (its kind chosen by the input's last byte) over a store in a folder of
// its own: the answer handling, the store writes and the tree must take whatever the decoder
// makes of the bytes, and an answer whose command does not fit the request changes no row.
#include "contact_fuzz_entry.h"

#include "ContactApp.h"
#include "ContactRequestManager.h"
#include "ContactSync.h"
#include "common/fake_access_channel.h"

#include "common/quiet_log.h"
#ifndef VLCONTACT_FUZZ_REPLAY
#include "common/asan_options.h"
#endif

#include "com/atl.h"
#include "win/bytes.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vl::contacts;

template <size_t N>
size_t Touch(const char (&field)[N])
{
    return strnlen(field, N) == N ? 1 : 0; // a field without its terminator
}

size_t Touch(const ProtoContactCommon& c)
{
    size_t bad = Touch(c.name) + Touch(c.birthday) + Touch(c.webSite) + (c.remark.size() > 999 ? 1 : 0);
    for (const auto& p : c.phones)
        bad += Touch(p.number) + Touch(p.extension);
    for (const auto& e : c.emails)
        bad += Touch(e.address);
    for (const auto& im : c.ims)
        bad += Touch(im.account);
    return bad;
}

// Checks every record it is handed (an unterminated field stops the run), then passes the
// answer to the application as its own callback would.
class Reader : public VLContactEvCtrl {
public:
    void OnResponse(int, int, VARIANT*, VARIANT*) override {}
    void OnCommandResponse(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra) override
    {
        size_t bad = 0;
        if (extra && extra->vt == vl::contactproto::kVtLpstr)
            bad += strnlen(static_cast<const char*>(extra->byref), 26) == 26 ? 1 : 0;
        if (data && data->vt == vl::contactproto::kVtLpstr)
            bad += strnlen(static_cast<const char*>(data->byref), 25) == 25 ? 1 : 0;
        if (data && data->vt == VT_BYREF) {
            // The packet's command decides the record type, as it does for the library's caller.
            switch (command) {
            case 0x81000202:
            case 0x81000206: bad += Touch(static_cast<ProtoAddResult*>(data->byref)->text); break;
            case 0x81000205:
                for (const auto& g : *static_cast<ProtoGroupList*>(data->byref))
                    bad += Touch(g.name) + Touch(g.delContactTime);
                break;
            case 0x81000213:
                for (const auto& o : *static_cast<ProtoOrgList*>(data->byref))
                    bad += Touch(o.name) + Touch(o.orgId) + Touch(o.text96);
                break;
            case 0x81000214:
                for (const auto& d : *static_cast<ProtoDeptList*>(data->byref))
                    bad += Touch(d.deptId) + Touch(d.parentId);
                break;
            case 0x80000212:
                for (const auto& c : *static_cast<ProtoContactList*>(data->byref))
                    bad += Touch(c) + Touch(c.lastUpdate);
                break;
            case 0x80000217:
                for (const auto& c : *static_cast<ProtoOrgContactList*>(data->byref))
                    bad += Touch(c) + Touch(c.deptId) + Touch(c.mapUserId);
                break;
            default: break;
            }
        }
        if (bad)
            __builtin_trap();
        if (m_app)
            m_app->OnCommandResponse(command, sequence, result, data, extra);
    }
    CComEvent* m_app = nullptr;
};

// The request kinds an answer can find pending, with ids the store's rows may carry.
struct PendingKind {
    int type, org, group, contact;
};
constexpr PendingKind kKinds[] = {
    {kReqJoinedOrgs, 0, 0, 0},
    {kReqDepartments, 500, 0, 0},
    {kReqPrivateGroups, 0, 0, 0},
    {kReqPrivateContactPages, 0, 0, 0},
    {kReqOrgContactPages, 500, 0, 0},
    {kReqPrivateContactIds, 0, 1, 0},
    {kReqDeptContactIds, 500, 5001, 0},
    {kReqAddGroup, 500, -1, 0},
    {kReqRenameGroup, 500, 5001, 0},
    {kReqDeleteGroup, 500, 5001, 0},
    {kReqAddContact, 500, 5001, 0},
    {kReqModifyContact, 500, 0, 21},
    {kReqMoveContact, 500, 5001, 21},
    {kReqDeleteContact, 0, 0, 11},
    {kReqLogin, 0, 0, 0},
};

struct Harness {
    Reader reader;
    CComPtr<IContactApp> app;
    CContactApp* object = nullptr;
    CComEvent event;

    Harness()
    {
        // The decoders and the store log what they refuse: no line is formatted per input.
        vlfuzz::QuietLog();
        vltest::FakeR5ABCom::Install();
        // The store goes into a folder of its own (in memory when the system has one), so
        // that its writes neither wait for the disk nor touch a user's book.
        if (!std::getenv("VELMOR_HOME")) {
            std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
            std::string folder = (base / "velmor-contact-fuzz-XXXXXX").string();
            if (mkdtemp(folder.data())) {
                setenv("VELMOR_HOME", folder.c_str(), 1);
                // Outlives the harness (constructed inside it), so the store is gone first.
                static struct Remover {
                    std::string path;
                    ~Remover()
                    {
                        std::error_code ec;
                        std::filesystem::remove_all(path, ec);
                    }
                } remover {folder};
            }
        }
        CComObject<CContactApp>* raw = nullptr;
        if (SUCCEEDED(CComObject<CContactApp>::CreateInstance(&raw))) {
            object = raw;
            app = static_cast<IContactApp*>(raw);
            app->StartupContactApp(CComBSTR(L"10001"));
            event.SetApp(object);
            reader.m_app = &event;
        }
        // The library hands its answers to the reader now, which passes them on.
        SetContactEvCtrlBack(&reader);
        if (sqlite3* db = object ? object->Store().Connection() : nullptr) {
            // Made once: parsing them again for every input cost more than the input.
            sqlite3_prepare_v2(db, "SAVEPOINT fuzz_input", -1, &begin, nullptr);
            sqlite3_prepare_v2(db, "ROLLBACK TO fuzz_input", -1, &undo, nullptr);
            sqlite3_prepare_v2(db, "RELEASE fuzz_input", -1, &end, nullptr);
        }
    }

    static bool Run(sqlite3_stmt* statement)
    {
        if (!statement)
            return false;
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* undo = nullptr;
    sqlite3_stmt* end = nullptr;
};

Harness& TheHarness()
{
    static Harness* harness = new Harness; // lives as long as the process
    return *harness;
}

} // namespace

namespace vlcontactfuzz {

int FuzzContactPacket(const uint8_t* data, size_t size)
{
    Harness& h = TheHarness();
    const uint32_t command = size >= 8 ? vl::be::GetU32(data + 4) : 0;
    const uint32_t sequence = size >= 12 ? vl::be::GetU32(data + 8) : 0;
    ContactRequestManager* requests = h.object ? h.object->Requests() : nullptr;
    const PendingKind& kind = kKinds[size ? data[size - 1] % std::size(kKinds) : 0];
    if (requests) {
        requests->ClearPendingRequests();
        requests->AddPendingRequest(MakePending(int(sequence), kind.type, kind.org, kind.group, kind.contact));
    }
    sqlite3* db = h.object ? h.object->Store().Connection() : nullptr;
    const int changesBefore = db ? sqlite3_total_changes(db) : 0;
    // Every input's writes are taken back afterwards, so each input meets the same store:
    // kept, the book grew with every run, each insert got slower, the new pages looked like
    // leaks to the fuzzer (a heap scan each time), and a fault depended on the inputs before.
    const bool undo = db && Harness::Run(h.begin);

    vltest::FakeR5ABCom::Deliver(std::vector<uint8_t>(data, data + size));
    // The requests the answer made the application send: the channel keeps them for a test to
    // read, and kept for the whole run they grew without end.
    (void)vltest::FakeR5ABCom::TakeSent();

    if (db && !AnswerFitsRequest(kind.type, command) && sqlite3_total_changes(db) != changesBefore)
        __builtin_trap(); // an answer read as another request's record
    if (undo) {
        Harness::Run(h.undo);
        Harness::Run(h.end);
    }
    if (requests)
        requests->ClearPendingRequests();
    return 0;
}

} // namespace vlcontactfuzz

VLCONTACT_FUZZ_TARGET(vlcontactfuzz::FuzzContactPacket)
