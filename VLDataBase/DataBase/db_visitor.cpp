/*
 * Builds and destroys the one shared CDBVisitor, forwards transactions to its store and turns
 * result rows into the structs callers receive. GetInstance and ReleaseInstance share a pointer
 * and a user count under one mutex, so the last release closes the file and a later GetInstance
 * opens it anew. The row readers address columns by position, so a query feeding them must select
 * its columns in the order they read.
 */
#include "db_visitor.h"

#include "visitor_common.h"

#include "win/program_folder.h"

#include <mutex>
#include <new>

namespace vl::database {

namespace {

std::mutex g_instanceMutex;
CDBVisitor* g_instance = nullptr;
int32_t g_users = 0;

} // namespace

std::string CDBVisitor::DefaultPath()
{
    return vl::ProgramFolder() + "vuserdat";
}

CDBVisitor* CDBVisitor::GetInstance()
{
    // Two threads creating the first two objects at once must not build two table layers.
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new (std::nothrow) CDBVisitor(DefaultPath());
    // A failed allocation adds no user, so a null result must not be matched by a ReleaseInstance.
    if (g_instance)
        ++g_users;
    return g_instance;
}

void CDBVisitor::ReleaseInstance()
{
    CDBVisitor* gone = nullptr;
    {
        std::lock_guard lock(g_instanceMutex);
        // The pointer is cleared under the lock, so a concurrent GetInstance builds a new object
        // instead of receiving the one about to be deleted.
        if (g_users > 0 && --g_users == 0)
            gone = std::exchange(g_instance, nullptr);
    }
    // Closing waits for the store lock; done outside the instance lock.
    delete gone;
}

CDBVisitor::CDBVisitor(const std::string& path)
{
    m_store.Open(path);
}

bool CDBVisitor::BeginDBTransact()
{
    m_store.BeginTransaction();
    return true;
}

bool CDBVisitor::EndDBTransact()
{
    m_store.EndTransaction();
    return true;
}

void ReadSMessageRow(const Statement& st, tagComSMessage& m)
{
    m.pOAInternalID = st.TaskText(0);
    m.nMessageType = st.Int(1);
    m.bIOFlag = st.Int(2);
    m.pMessageId = st.TaskText(3);
    m.lOrgServerId = st.Int(4);
    m.lLMServerId = st.Int(5);
    m.lBillOrgId = st.Int(6);
    m.pPhoneNumber = st.TaskText(7);
    m.pMessageContent = st.TaskText(8);
    m.pLocal = st.TaskText(9);
    m.pServer = st.TaskText(10);
    m.pSetTimer = st.TaskText(11);
    m.nStatusFlag = st.Int(12);
    m.bIsReadFlag = st.Int(13);
}

void ReadCommRecordRow(const Statement& st, tagCommRecord& r)
{
    r.nLocalSequence = st.Int(0);
    r.pOAInternalID = st.TaskText(1);
    r.eCommType = emCommType(st.Int(2));
    r.nOrgServerID = st.Int(3);
    r.nLMServerID = st.Int(4);
    r.eLinkmanType = emLinkmanType(st.Int(5));
    r.pLinkmanName = st.TaskText(6);
    r.nPhoneType = st.Int(7);
    r.pCalledPhone = st.TaskText(8);
    r.pSeralise = st.TaskText(9);
    r.pSeatPhone = st.TaskText(10);
    r.pSeatOutPhone = st.TaskText(11);
    r.nCallTicketID = st.Int64(12);
    r.bTalkingRecord = st.Int(13);
    r.pTalkingResult = st.TaskText(14);
    // Column 15 is passed over: in TXRT_RECORD's order it is F_STATE, which is not copied to the
    // struct.
    r.pBeginDateTime = st.TaskText(16);
    r.pEndDateTime = st.TaskText(17);
    r.nTalkingTime = st.Int(18);
    r.pLocalDateTime = st.TaskText(19);
}

std::wstring NormaliseSMessageNumber(std::wstring_view number)
{
    if (number.starts_with(L'0'))
        number.remove_prefix(1);
    // The zero goes first so that both prefixes can be dropped: 0861391234 becomes 861391234, then
    // 1391234.
    if (number.starts_with(L"86"))
        number.remove_prefix(2);
    return std::wstring(number);
}

} // namespace vl::database
