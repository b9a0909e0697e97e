// The codes the service manager's events carry are read by programs built apart from it
// (the main program, the call windows, the import tool): each name must keep the number
// those peers were written against, and the contact answers' result must survive the
// 16-bit argument it travels in.
#include "VLServiceM_i.h"

#include <gtest/gtest.h>

namespace {

// Both numbers are long long, so constants of different enum types fit one table and compare
// without a sign or width mismatch. The name serves the failure message.
struct Code {
    const char* name;
    long long value;
    long long wire;
};
// #name turns the constant's spelling into text, so the message and the value cannot drift apart.
// A constant that is renamed or removed stops the build instead of failing at run time.
#define VL_CODE(name, wire) Code {#name, static_cast<long long>(name), wire}

// The right-hand numbers are written out by hand and must not be derived from the header, or a
// changed enum would agree with itself. When a constant is added to the header, its row has to be
// added here too, as nothing detects a missing one.
TEST(ServiceCodes, NamesKeepTheNumbersThePeersRead)
{
    // Numbers are unique within a group but repeat across groups, so a code means something only
    // together with the event that carries it. The message codes have gaps: 4, 12, 14 and 15 do
    // not appear, so the numbering cannot be left to a plain count. In the contact answers a
    // success is twice its operation's number, as AddContact 3 gives 6 and MoveContact 6 gives 12,
    // and the two failures listed are the odd numbers after their successes, 11 and 13.
    const Code codes[] = {
        VL_CODE(eVLSS_NOTIFY_PROMT, 0),
        VL_CODE(eVLSS_NOTIFY_WARNING, 1),
        VL_CODE(eVLSS_NOTIFY_ERROR, 2),
        VL_CODE(eVLSS_PROMT_LOGIN_TIP, 0),
        VL_CODE(eVLSS_PROMT_SYSTEM_MSG, 1),
        VL_CODE(eVLSS_STATE_EVENT_LOGIN, 0),
        VL_CODE(eVLSS_STATE_EVENT_LOGOUT, 1),
        VL_CODE(eVLSS_STATE_EVENT_NET, 2),
        VL_CODE(eVLSS_STATE_EVENT_IVRREG, 3),
        VL_CODE(eVLSS_STATE_EVENT_HARDSEATREG, 4),
        VL_CODE(eVLSS_STATE_EVENT_UPGRADE, 5),
        VL_CODE(eVLSS_STATE_EVENT_MODEL_STATE, 6),
        VL_CODE(eVLSS_STATE_EVENT_FORCE_OFFLINE, 7),
        VL_CODE(eVLSS_STATE_EVENT_OTHER, 8),
        // The login state: 1 logged in, 0 refused; the network state: 0 the link is down.
        VL_CODE(eVLSS_STATE_RESULT_FAILED, 0),
        VL_CODE(eVLSS_STATE_RESULT_SUCCEEDED, 1),
        VL_CODE(eVLAC_Action_ChangeIdentify, 0),
        VL_CODE(eVLAC_Action_UpdateLADetail, 1),
        VL_CODE(eVLAC_Action_UpdateAllLADetail, 2),
        VL_CODE(eVLAC_Action_ModifyPassword, 3),
        VL_CODE(eVLAC_Action_UpdateDefaultAreaCode, 4),
        VL_CODE(eVLAC_Action_AddNewSeatPhone, 5),
        VL_CODE(eVLAC_Action_SwitchSeatPhone, 6),
        VL_CODE(eVLAC_Action_DelSeatPhone, 7),
        VL_CODE(eVLAC_Action_ModifySeatPhone, 8),
        VL_CODE(eVLAC_Action_UpdateSMSRecvType, 9),
        VL_CODE(eVLAC_Action_UpdateSMSRecvMobile, 10),
        VL_CODE(eVLAC_Action_ResetOutBindPhone, 11),
        VL_CODE(eVLAC_Action_SwitchOutPhone, 12),
        VL_CODE(eVLAC_Action_GetOrgBalance, 13),
        VL_CODE(eVLAC_Action_GetOrgConsumelimit, 14),
        VL_CODE(eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE, 0),
        VL_CODE(eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE, 1),
        VL_CODE(eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH, 2),
        VL_CODE(eVLMSG_MESSAGE_SHORT, 0),
        VL_CODE(eVLMSG_MESSAGE_QD_NEW_TASK, 1),
        VL_CODE(eVLMSG_MESSAGE_ORG_MSG, 2),
        VL_CODE(eVLMSG_MESSAGE_PHONE_MSG, 3),
        VL_CODE(eVLMSG_MESSAGE_INTER_MASSISTANT, 5),
        VL_CODE(eVLMSG_MESSAGE_INTER_SMS_POP, 6),
        VL_CODE(eVLMSG_MESSAGE_INTER_ADDLM_POP, 7),
        VL_CODE(eVLMSG_MESSAGE_INTER_RECHARGE, 8),
        VL_CODE(eVLMSG_MESSAGE_INTER_MEMO, 9),
        VL_CODE(eVLMSG_MESSAGE_INTER_MCR, 10),
        VL_CODE(eVLMSG_MESSAGE_INTER_LKMINFO_POP, 11),
        VL_CODE(eVLMSG_MESSAGE_INTER_ACCINFO_POP, 13),
        VL_CODE(eVLMSG_MESSAGE_INTER_ADD_GROUP, 16),
        VL_CODE(eVLMSG_MESSAGE_INTER_MODIFY_GROUP, 17),
        VL_CODE(eVLMSG_MESSAGE_INTER_ADD_CONTACT, 18),
        VL_CODE(eVLMSG_MESSAGE_INTER_MODIFY_CONTACT, 19),
        VL_CODE(eVLMSG_MESSAGE_INTER_PULL_LASTORG, 20),
        VL_CODE(eVLSV_MODEL_MAINAPP, 0),
        VL_CODE(eVLSV_MODEL_SERVIVCEM, 1),
        VL_CODE(eVLSV_MODEL_VLUSERAPP, 2),
        VL_CODE(eVLSV_MODEL_VLCONTACTAPP, 3),
        VL_CODE(eVLSV_MODEL_QPKERNEL, 4),
        VL_CODE(eVLSV_MODEL_QPUICOM, 5),
        VL_CODE(eVLSV_MODEL_STATE_RUNNING, 0),
        VL_CODE(eVLSV_MODEL_STATE_NOREG, 1),
        VL_CODE(eVLSV_MODEL_STATE_NOREADY, 2),
        VL_CODE(eVLSV_MODEL_STATE_UNKNOWN, 3),
        // The contact answers name the contacts application's operations and results.
        VL_CODE(eVLCONTACT_Event_Type_AddGroup, 0),
        VL_CODE(eVLCONTACT_Event_Type_ModifyGroup, 1),
        VL_CODE(eVLCONTACT_Event_Type_DeleteGroup, 2),
        VL_CODE(eVLCONTACT_Event_Type_AddContact, 3),
        VL_CODE(eVLCONTACT_Event_Type_ModifyContact, 4),
        VL_CODE(eVLCONTACT_Event_Type_DeleteContact, 5),
        VL_CODE(eVLCONTACT_Event_Type_MoveContact, 6),
        VL_CODE(eVLCONTACT_Event_Result_AddGroup_Succeeded, 0),
        VL_CODE(eVLCONTACT_Event_Result_ModifyGroup_Succeeded, 2),
        VL_CODE(eVLCONTACT_Event_Result_DeleteGroup_Succeeded, 4),
        VL_CODE(eVLCONTACT_Event_Result_AddContact_Succeeded, 6),
        VL_CODE(eVLCONTACT_Event_Result_ModifyContact_Succeeded, 8),
        VL_CODE(eVLCONTACT_Event_Result_DeleteContact_Succeeded, 10),
        VL_CODE(eVLCONTACT_Event_Result_DeleteContact_Failed, 11),
        VL_CODE(eVLCONTACT_Event_Result_MoveContact_Succeeded, 12),
        VL_CODE(eVLCONTACT_Event_Result_MoveContact_Failed, 13),
    };
    // EXPECT rather than ASSERT, so one run reports every constant that moved, by name.
    for (const Code& c : codes)
        EXPECT_EQ(c.value, c.wire) << c.name;
}

// The result is the argument's value itself, not VARIANT_TRUE or VARIANT_FALSE; of a wider
// value only the low 16 bits travel.
TEST(ServiceCodes, ContactResultsTravelInTheirSixteenBits)
{
    // The first four rows are real results, which fit and come back unchanged. 0x10008 is 65536 +
    // 8, so the upper part is lost and 8 arrives. 0xFFFF sets all sixteen bits, which a signed
    // 16-bit value reads as -1, the same as VARIANT_TRUE; widening keeps the sign, so -1 is read
    // and not 65535.
    const struct {
        LONG sent;
        VARIANT_BOOL arg;
        LONG read;
    } cases[] = {
        {eVLCONTACT_Event_Result_AddGroup_Succeeded, 0, 0},
        {eVLCONTACT_Event_Result_AddContact_Succeeded, 6, 6},
        {eVLCONTACT_Event_Result_DeleteContact_Failed, 11, 11},
        {eVLCONTACT_Event_Result_MoveContact_Failed, 13, 13},
        {0x10008, 8, 8},
        {0xFFFF, VARIANT_TRUE, -1},
    };
    for (const auto& c : cases) {
        // The cast lets the table pass numbers that name no result, which the last two rows need.
        const VARIANT_BOOL arg = ContactResultArg(emVLCONTACT_EVENT_RESULT(c.sent));
        EXPECT_EQ(arg, c.arg) << c.sent;
        // Reads back the argument just produced, not the table's, so this line checks the round
        // trip through both conversions.
        EXPECT_EQ(LONG(ContactResultOf(arg)), c.read) << c.sent;
    }
}

} // namespace
