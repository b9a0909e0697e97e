// VLContactProtoDll: the contact protocol library the contacts server links. It turns
// contact requests into packets, sends them through the access link's R5ABCom channel and
// hands the decoded answers and pushes to one callback object of the caller.
//
// Texts of the records are zero-terminated narrow text in UTF-8 (the wire's own encoding);
// each field keeps its width in bytes, terminator included, and a longer value is cut at a
// character boundary. Numbers are in host order.
#pragma once

#include "ContactCommands.h"

#include "com/com.h"
#include "win/text_copy.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// ---- Records ----------------------------------------------------------------------------

// The type texts are the decimal text of the COM records' item type.
struct ProtoPhoneItem {
    char type[10] = {};        // 69
    char countryCode[10] = {}; // 70
    char areaCode[10] = {};    // 71
    char number[20] = {};      // 72
    char extension[20] = {};   // 73
};

struct ProtoIMItem {
    char type[10] = {};    // 69
    char account[50] = {}; // 81
};

struct ProtoEmailItem {
    char type[10] = {};    // 69
    char address[50] = {}; // 80
};

// The fields private and organisation contacts share (the wire tag of each in brackets).
struct ProtoContactCommon {
    char name[92] = {};                  // 2
    uint32_t contactId = 0;              // 37
    uint8_t sex = 0;                     // 3
    char jobTitle[60] = {};              // 4
    char title2[60] = {};                // 5, never filled by this client
    uint8_t birthdayType = 0;            // 6
    char birthday[25] = {};              // 7
    char homeAddress[300] = {};          // 8
    char homePostCode[30] = {};          // 9
    char companyName[90] = {};           // 16
    char tradeCode[30] = {};             // 17, decimal text
    char companyAddress[300] = {};       // 18
    char companyPostCode[30] = {};       // 19
    char departmentName[60] = {};        // 20, as typed in the contact
    char furtherText[60] = {};           // 21, never filled by this client
    std::vector<ProtoPhoneItem> phones;  // containers 4116
    std::vector<ProtoIMItem> ims;        // containers 4118
    std::vector<ProtoEmailItem> emails;  // containers 4117
    char webSite[100] = {};              // 68
    uint32_t order = 0;                  // 57, display order
    std::string remark;                  // 83; the decoder keeps at most 999 bytes, the encoder sends 1000
};

// A private contact; also the record the caller fills for adding and modifying.
struct ProtoContactRecord : ProtoContactCommon {
    uint32_t groupId = 0;    // 39
    uint8_t publicFlag = 0;  // 41
    char lastUpdate[25] = {}; // 40
};

struct ProtoOrgContactRecord : ProtoContactCommon {
    char deptId[128] = {};    // 97, decimal text
    int32_t orgId = 0;        // 86, the text read as a number
    char mapUserId[100] = {}; // 513, decimal text
    uint8_t status = 0;       // 67
    uint8_t publicFlag = 0;   // 41
    char lastUpdate[25] = {}; // 40
};

// A private group.
struct ProtoGroupRecord {
    char name[92] = {};           // 2
    uint32_t groupId = 0;         // 39
    uint8_t publicFlag = 0;       // 41
    char lastUpdate[25] = {};     // 40
    uint8_t groupType = 0;        // 54
    char delContactTime[25] = {}; // 85
    int32_t order = 0;            // left 0 by the decoder, filled by the contacts application
    int32_t collapse = 0;         // likewise
};

// An organisation of the user. The texts of tags 18, 19, 68, 88, 89 and 96 are decoded and
// not used by the contacts application.
struct ProtoOrgRecord {
    char name[90] = {};           // 2
    char orgId[128] = {};         // 86
    char rootGroupId[128] = {};   // 87
    char shortName[60] = {};      // 21
    char text18[30] = {};         // 18
    char text88[128] = {};        // 88
    char text89[128] = {};        // 89
    char text96[128] = {};        // 96
    char text19[30] = {};         // 19
    char text68[100] = {};        // 68
    uint8_t publicFlag = 0;       // 41
    uint8_t enabled = 1;          // cleared when item 517 is neither "N" nor "n"
    char lastUpdate[25] = {};     // 40
    char delContactTime[25] = {}; // 85
};

// A department of an organisation.
struct ProtoDeptRecord {
    char name[90] = {};           // 2
    char deptId[128] = {};        // 87
    char parentId[128] = {};      // 97
    char orgId[128] = {};         // 86
    uint32_t order = 0;           // 57
    int32_t collapse = 0;         // left 0 by the decoder, filled by the contacts application
    uint8_t publicFlag = 0;       // 1 whenever item 41 is present, whatever its value
    char lastUpdate[25] = {};     // 40
    char delContactTime[25] = {}; // 85
};

// Answer to adding a group or a contact.
struct ProtoAddResult {
    uint32_t newId = 0;
    char text[25] = {};
};

// The lists handed to OnResponse. They belong to the library and live only for the call: the
// callee copies what it keeps.
using ProtoGroupList = std::vector<ProtoGroupRecord>;
using ProtoOrgList = std::vector<ProtoOrgRecord>;
using ProtoDeptList = std::vector<ProtoDeptRecord>;
using ProtoContactList = std::vector<ProtoContactRecord>;
using ProtoOrgContactList = std::vector<ProtoOrgContactRecord>;
using ProtoIdList = std::vector<uint32_t>;

// ---- Text helpers shared by the library and its caller -------------------------------------

namespace vl::contactproto {

// VT_LPSTR: the VARIANT type of the text answers, a char pointer in VARIANT::byref's place.
inline constexpr VARTYPE kVtLpstr = 30;

// Texts go into fields of `width` bytes cut to the width less the terminator, never inside
// a character.
using vl::CopyText;

template <size_t N>
void CopyField(char (&field)[N], std::string_view text)
{
    CopyText(field, N, text);
}

template <size_t N>
std::string_view FieldText(const char (&field)[N])
{
    return std::string_view(field, strnlen(field, N));
}

// The number at the start of a decimal text, as the C library's atoi reads it (blanks, a
// sign, digits); 0 when there are no digits. Values beyond 32 bits are clamped.
inline int32_t TextToInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace vl::contactproto

// ---- Request and callback classes --------------------------------------------------------

// The request object. Every slot returns 0 when its packet was built (and handed to the link
// when there is one), 1 when a required text is empty or a page size is below 1, and E_POINTER
// when a required pointer is null. A null text or record is refused before a sequence number
// is taken; after that the number is written through `sequence`, so a request refused for an
// empty text still uses one up. A send the link fails (HRESULT below 0) throws _com_error.
class VL_EXPORT VLContactCtrl {
public:
    virtual ~VLContactCtrl();
    virtual int Reserved(int reserved1, int reserved2);
    virtual int AddGroup(const char* name, int* sequence) = 0;
    virtual int ModifyGroup(int groupId, const char* name, int* sequence) = 0;
    virtual int DeleteGroup(int groupId, int* sequence, int extra) = 0;
    virtual int DeleteContact(int contactId, int* sequence) = 0;
    virtual int MoveContact(int contactId, int targetGroupId, int extra, int* sequence) = 0;
    // The record's group id is set from groupIdText before it is encoded.
    virtual int AddContact(const char* groupIdText, ProtoContactRecord* record, int* sequence) = 0;
    virtual int ModifyContact(int contactId, char flag, ProtoContactRecord* record, int* sequence) = 0;
    virtual int GetPrivateGroupList(int* sequence, const char* timeStamp) = 0;
    virtual int GetJoinedOrgList(int* sequence) = 0;
    virtual int GetOrgDepartmentList(const char* orgIdText, int* sequence, const char* timeStamp) = 0;
    virtual int GetPrivateContactList(int* sequence, const char* timeStamp) = 0;
    virtual int GetOrgContactIdList(const char* orgIdText, int* sequence, const char* timeStamp) = 0;
    virtual int GetPrivateContactListAsync(int pageSize, int* sequence, const char* timeStamp) = 0;
    virtual int GetOrgContactListAsync(const char* orgIdText, int pageSize, int* sequence,
        const char* timeStamp) = 0;
    virtual int GetPrivateContactIdList(int groupId, int* sequence, char flag, const char* timeStamp) = 0;
    virtual int GetDeptContactIdList(const char* orgIdText, const char* deptIdText, int* sequence, char flag,
        const char* timeStamp) = 0;
};

// The caller's callback. OnResponse runs on the access link's receive thread, once per decoded
// answer or push. `data` and `extra` may be null; type 0x4000 carries a pointer to one of the
// lists or records above, type 30 a char pointer to a text.
class VL_EXPORT VLContactEvCtrl {
public:
    virtual ~VLContactEvCtrl();
    virtual void OnResponse(int sequence, int result, VARIANT* data, VARIANT* extra) = 0;
    // The library calls this one, with the command of the packet that carried the answer (an
    // answer's 0x81000xxx, a push's 0x80000xxx): the sequence alone does not say which record
    // `data` points to, since a packet may carry another request's sequence. By default it
    // hands the rest to OnResponse.
    virtual void OnCommandResponse(uint32_t command, int sequence, int result, VARIANT* data, VARIANT* extra);
};

// ---- Exports --------------------------------------------------------------------------------

// Creates the link channel (a failure leaves the library without a link: requests are built
// and not sent), the request object and the receiver. 0 when both objects exist.
extern "C" VL_EXPORT int InitDllData();
// The request object through ppCtrl; E_POINTER when ppCtrl is null or InitDllData has not run.
extern "C" VL_EXPORT int GetContactCtrlObj(VLContactCtrl** ppCtrl);
// Registers the callback (not owned; null changes nothing) and returns its argument.
extern "C" VL_EXPORT VLContactEvCtrl* SetContactEvCtrlBack(VLContactEvCtrl* pEvCtrl);
// Deletes the request object and the receiver and releases the link and the log object.
extern "C" VL_EXPORT void ReleaseDllData();
