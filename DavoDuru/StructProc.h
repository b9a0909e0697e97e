// Conversions between the services' records and the main program's, and the deep copies
// and releases of typed router payloads. Texts these copies own are C-heap copies
// (released with free); COM references they hold are counted.
#pragma once

#include "DataBase_i.h"
#include "ServicePayloads.h"
#include "Singleton.h"

class CStructProc : public CSingleton<CStructProc> {
public:
    // A heap copy of a text (null for null), released with free.
    static LPWSTR AllocAndCopy(const wchar_t* text);

    static void CopyMcrRequest(const tagVLMSG_INTER_MCR_REQUEST* src, tagVLMSG_INTER_MCR_REQUEST* dst);
    static void CopyPopRequest(const tagVLMSG_INTER_POP_REQUEST* src, tagVLMSG_INTER_POP_REQUEST* dst);
    static void CopyMemoRequest(const tagVLMSG_INTER_MEMO_REQUEST* src, tagVLMSG_INTER_MEMO_REQUEST* dst);
    static void CopySMStatus(const tagSMStatusInfo* src, tagSMStatusInfo* dst);
    static void CopyShortMessage(const tagVLMSG_SHORT_MSG* src, tagVLMSG_SHORT_MSG* dst);
    static void CopyBalanceResponse(const tagVLALayerPullBalanceEtcResponse* src,
        tagVLALayerPullBalanceEtcResponse* dst);
    // The organisation notice with its texts duplicated.
    static void CopyOrgNotice(const tagVLALayerIMNoticeMessage* src, tagVLALayerIMNoticeMessage* dst);

    // An organisation notice into the database's system message record (zeroed by the
    // caller); texts longer than a buffer are cut to its capacity less the terminator.
    static void OrgMsgToSysIMessage(const tagVLALayerIMNoticeMessage* src, tagSystemIMessageDetail* dst);

    static void FreePopRequest(tagVLMSG_INTER_POP_REQUEST* p);
    static void FreeMemoRequest(tagVLMSG_INTER_MEMO_REQUEST* p);
    static void FreeSMState(tagVLMSG_SHORT_MSG* p);
    static void FreeSMStatus(tagSMStatusInfo* p);
    static void FreeOrgNotice(tagVLALayerIMNoticeMessage* p);

private:
    friend class CSingleton<CStructProc>;
    CStructProc() = default;
};
