// The address-book reader: contacts from the contact exchange file and from other mail
// programs' address books as a singly linked list of records, and the list written back
// as an exchange file. Narrow text is UTF-8 in memory; the exchange file is GBK on disk.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One contact: 40 narrow strings (a new record has all of them empty).
struct VL_EXPORT email_info {
    std::string strReserved1;
    std::string strGroup;
    std::string strLastName;
    std::string strFirstName;
    std::string strName;
    std::string strSex;
    std::string strBirthday;
    std::string strNickName;
    std::string strPrivateEmail;
    std::string strICQ;
    std::string strQQ;
    std::string strMSN;
    std::string strSkype;
    std::string strFetion;
    std::string strHomeCountry;
    std::string strHomeProvince;
    std::string strHomeCity;
    std::string strHomePostcode;
    std::string strHomeStreet;
    std::string strHomePhone;
    std::string strHomeFax;
    std::string strMobile;
    std::string strReserved2;
    std::string strCompany;
    std::string strIndustry;
    std::string strTitle;
    std::string strDepartment;
    std::string strOfficeLocation;
    std::string strCompanyCountry;
    std::string strCompanyProvince;
    std::string strCompanyCity;
    std::string strCompanyPostcode;
    std::string strCompanyStreet;
    std::string strOfficePhone;
    std::string strBusinessFax;
    std::string strCompanyEmail;
    std::string strSpouse;
    std::string strChildren;
    std::string strNote;
    std::string strOtherPhone;
};

// One list element; a list is named by its first node, null being the empty list.
struct Node {
    int32_t nRowId = 0;
    int32_t bImport = 1;
    int32_t bFirst = 0;
    int32_t nCheckState = 0;
    int32_t nUploadState = 0;
    int32_t bGroupReady = 0;
    int32_t bGroupPending = 0;
    email_info* pInfo = nullptr; // owned
    Node* pNext = nullptr;
};

// Row states (Node::nCheckState, Node::nUploadState).
enum : int32_t {
    eRowAccepted = 0,
    eRowRejected = 1,
    eRowDuplicate = 2,
};
enum : int32_t {
    eUploadNotSent = 0,
    eUploadAdded = 1,
    eUploadUpdated = 2,
    eUploadPending = 3,
    eUploadFailed = 4,
};

// The sources of LoadContents.
enum : int {
    eProfileSourceOutlook = 1,     // an Outlook data file (.pst/.ost) named with SetFileName, through readpst
    eProfileSourceFoxmail = 2,     // Foxmail's address folder (a Wine install, or the folder named with SetFileName)
    eProfileSourceAddressBook = 3, // the desktop's address books: the user's Thunderbird books
    eProfileSourceVCard = 4,       // a .vcf file or a folder of them named with SetFileName
};

// A row or source a read skipped: the line (or card) number, 0 when it concerns the whole
// source, and why (for the log). A problem of a whole source also says it in plain words
// for the user (UTF-8).
struct ProfileReadProblem {
    ProfileReadProblem() = default;
    ProfileReadProblem(int line_, std::string reason_, std::string notice_ = {})
        : line(line_), reason(std::move(reason_)), notice(std::move(notice_))
    {
    }
    int line = 0;
    std::string reason;
    std::string notice;
};

namespace profile {
class CAddressBookReader;
}

class VL_EXPORT ProfileDll {
public:
    virtual ~ProfileDll() = default;
    virtual void Release() = 0;
    virtual void SetFileName(std::string* pFileName) = 0;
    virtual Node* LoadContents(int nType, Node* pHead) = 0;
    virtual BOOL PutInfoToFile(Node* pHead, std::string strPath) = 0;
    virtual Node* LoadFileToInfo(std::string strPath) = 0;
    virtual void InitializeList(Node** ppHead) = 0;
    virtual int AddItem(email_info& info, Node** ppHead) = 0;
    virtual void ClearListIsFull(Node** ppHead) = 0;
};

class VL_EXPORT CProfile : public ProfileDll {
public:
    CProfile();
    // A copy shares no reader object with its source; it keeps the file name.
    CProfile(const CProfile& other);
    CProfile& operator=(const CProfile& other);
    ~CProfile() override;

    void Release() override;
    void SetFileName(std::string* pFileName) override;
    Node* LoadContents(int nType, Node* pHead) override;
    // FALSE when the file could not be created, written or put in place; an existing file
    // is then left as it was.
    BOOL PutInfoToFile(Node* pHead, std::string strPath) override;
    Node* LoadFileToInfo(std::string strPath) override;
    void InitializeList(Node** ppHead) override;
    int AddItem(email_info& info, Node** ppHead) override;
    void ClearListIsFull(Node** ppHead) override;

    void CopyToNode(const email_info& info, Node* pNode);
    Node* LoadFoxmailAddress(Node* pHead);
    Node* LoadOutLookAddress(Node* pHead);
    Node* LoadOutLookAddressFromOffice(Node* pHead);
    Node* LoadVCardAddress(Node* pHead);
    void ChinaStringChangeEnglishString(std::string& text);

    // What the last read skipped, in reading order.
    const std::vector<ProfileReadProblem>& GetReadProblems() const;

private:
    void NewReader();

    profile::CAddressBookReader* m_pReader = nullptr;
    std::string* m_pFileName = nullptr;
};
