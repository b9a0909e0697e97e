// Conversions between the services' records and the main program's. The router's copies of
// payloads are made and freed by the records' own routines (the <Lib>_records.h headers).
#pragma once

#include "DataBase_records.h"
#include "MessageRecords.h"
#include "ServicePayloads.h"
#include "VLContactApp_i.h"
#include "Singleton.h"

#include <string>
#include <vector>

namespace shell {

class CStructProc : public CSingleton<CStructProc> {
public:
    // A heap copy of a text (null for null), released with free.
    static LPWSTR AllocAndCopy(const wchar_t* text);

    static void CopyBalanceResponse(const tagVLALayerPullBalanceEtcResponse* src,
        tagVLALayerPullBalanceEtcResponse* dst);

    // An organisation notice into the database's system message record (zeroed by the
    // caller); texts longer than a buffer are cut to its capacity less the terminator.
    static void OrgMsgToSysIMessage(const tagVLALayerIMNoticeMessage* src, tagSystemIMessageDetail* dst);

    // From the services' records to the main program's. A null source leaves the target
    // as it was.
    static void ComToSMessage(const tagComSMessage* src, tagSMessage* dst);
    // Fills the target's message part too when it has one.
    static void CopyMoreSMessage(const tagComMoreSMessage* src, tagMoreSMessage* dst);
    static void AppendStrArray(const tagStrArray* src, std::vector<std::wstring>& dst);
    static void ContactInfoToRecord(const _structVLLM_CONTACTINFO* src, tagLinkManInfo* dst);
    // The contact's properties and content; the record keeps a counted reference to it.
    static void ContactToRecord(IContact* src, tagLinkManInfo* dst);
    static void SMStateToRecord(const tagVLMSG_SHORT_MSG* src, tagReceivedSMessage* dst);
    static void MemoRequestToMemoInfo(const tagVLMSG_INTER_MEMO_REQUEST* src, tagMemoRequestInfo* dst);
    // An assistant item the user opens, as an incoming, read message of the current user.
    static void MsgRecordToSMessage(const tagMAItemInfo* src, tagSMessage* dst);

    // From the main program's records to the services'. The texts (and a group message's
    // part) are the target's own task blocks, as the database hands its records out: the
    // database's records free them (vldb::FreeComSMessage, vldb::FreeComMoreSMessage).
    static void SMessageToCom(const tagSMessage* src, tagComSMessage* dst);
    static void MoreSMessageToCom(const tagMoreSMessage* src, tagComMoreSMessage* dst);
    // The send request points into the message's texts: it lives no longer than the message.
    static void SMessageToSendSM(const tagSMessage* src, tagVLMSG_SEND_SM* dst);
    static void MoreSMessageToSendSM(const tagMoreSMessage* src, tagVLMSG_SEND_SM* dst);

    static void ClearMoreSMessage(tagMoreSMessage* p);
    static void DeleteMoreSMessage(tagMoreSMessage* p);
    static void DeleteMoreSMessageOnly(tagMoreSMessage* p);

private:
    friend class CSingleton<CStructProc>;
    CStructProc() = default;
};

} // namespace shell
