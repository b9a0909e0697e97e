/*
 * Completes an answer with values taken from its request, and picks the command number for an
 * answer made without the server. The answer's command, not the request's, selects the body member
 * that is written, so it has to be set before CopyRequestFields runs. Numbers are assigned
 * directly, while texts and records are deep-copied, so request and answer can be freed in either
 * order. Commands without a case leave the body as it was.
 */
#include "AnswerFields.h"

#include "AuthCommand.h"
#include "AuthRecords.h"

#include "win/codepage.h"

namespace vlap {

namespace {
// A record the answer owns: whatever it held is freed first.
template <class R>
void CopyInto(R& field, const R& from)
{
    // The source must not be the field itself, since it would be zeroed before being copied.
    FreeRecord(field);
    field = CopyRecord(from);
}
} // namespace

void CopyRequestFields(tagAuthAnswer& a, const tagAuthRequest& r)
{
    AuthAnswerBody& b = a.body;
    switch (a.command) {
    case 0x80000005: b.orgState.llOrgId = r.orgId; break;
    case 0x80000006: b.outPhoneList.llOrgId = r.orgId; break;
    case 0x80000007: b.balance.llOrgId = r.orgId; break;
    case 0x80000008:
    case 0x80000057:
    // The request number 0x10000057 is listed as well because MadeUpAnswerCommand leaves it
    // unchanged for a group message.
    case 0x10000057: SetText(b.sendSM.pstrMsId, DupText(r.sm.pstrMsId)); break;
    case 0x80000011: b.seatPhoneList.llOrgId = r.orgId; break;
    case 0x80000012:
        b.switchSeatPhone.llOrgId = r.phone.llOrgId;
        b.switchSeatPhone.llSeatPhoneMainKeyId = r.phone.llMainKeyId;
        break;
    case 0x80000013: b.getDetail.llOrgId = r.orgId; break;
    case 0x80000014:
        // The organisation id comes from the record here, not from the request's orgId.
        b.updateDetail.llOrgId = r.detail.llOrgId;
        CopyInto(b.updateDetail.LADetail, r.detail);
        break;
    case 0x80000015:
        b.addSeatPhone.llOrgId = r.phone.llOrgId;
        CopyInto(b.addSeatPhone.SeatPhone, r.phone);
        break;
    case 0x80000018:
        b.switchOutPhone.llOrgId = r.orgId;
        CopyInto(b.switchOutPhone.OutPhone, r.outPhone);
        break;
    case 0x80000020:
        b.modifySeatPhone.llOrgId = r.phone.llOrgId;
        CopyInto(b.modifySeatPhone.SeatPhone, r.phone);
        break;
    case 0x80000021: b.resetOutPhoneBind.llOrgId = r.orgId; break;
    case 0x80000024: b.consumeLimit.llOrgId = r.orgId; break;
    case 0x80000026: b.balanceEtc.llOrgId = r.balanceEtc.llOrgId; break;
    case 0x80000027: b.maxCallDur.llOrgId = r.maxCallDur.llOrgId; break;
    case 0x80000028:
        b.delSeatPhone.llOrgId = r.phone.llOrgId;
        b.delSeatPhone.llMainKeyId = r.phone.llMainKeyId;
        break;
    case 0x80000032: b.phoneOPPermission.llOrgId = r.orgId; break;
    case 0x80000044:
        // text1 is optional UTF-8, but the answer holds wide text; an absent text1 stores null.
        SetText(b.updateAreaCode.pstrAreaCode, r.text1 ? vl::com::TaskStrDup(vl::Utf8ToWide(*r.text1)) : nullptr);
        break;
    case 0x80000047: b.xrcIp.llOrgId = r.orgId; break;
    case 0x80000048: b.xrcAccount.llOrgId = r.orgId; break;
    case 0x80000050:
        b.updateUPSMRecvMobile.llOrgId = r.orgId;
        b.updateUPSMRecvMobile.llSeatMainkeyId = r.seatMainKeyId;
        break;
    case 0x80000052:
        b.updateUPSMRecvStrategy.llOrgId = r.orgId;
        b.updateUPSMRecvStrategy.bSMessageRecveType = r.smallValue;
        break;
    }
}

uint32_t MadeUpAnswerCommand(uint32_t requestCommand)
{
    if (requestCommand == cmd::kSendGroupSM)
        return requestCommand;
    if (requestCommand == cmd::kAckQDNewTask)
        return 0;
    // For example, 0x10000005 becomes 0x80000005, while an acknowledgement such as 0x80000009
    // comes out unchanged.
    return cmd::AnswerOf(requestCommand);
}

} // namespace vlap
