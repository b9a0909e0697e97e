// The call windows' search result list: the contact search's one list (DisplyFindLMListBox.h)
// with the call windows' options, records, menus and pictures. Rows are sorted by their text and
// carry a head picture; a button press, a double click, Enter and the menus become
// WM_FINDLMLIST_NOTIFY notices to one notify window: call, message, row chosen, hover, detail,
// phones wanted. CSpDisplyFindLMListBox is the transfer chooser's variant: rows of the current
// organisation only, no menu, Enter only chooses.
#pragma once

#include "DisplyFindLMListBox.h"

#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

#include <vector>

struct IDispatch;

namespace plexon {

// wParam (row << 16) | code (code 3: 0x10003); lParam the code's record.
using ::WM_FINDLMLIST_NOTIFY;

enum : WORD {
    eFindLMCall = 0,     // posted, a new tagCallRequest; the receiver frees it
    eFindLMMessage = 1,  // posted, a new tagFindLMMessageRequest; the receiver frees it
    eFindLMChosen = 2,   // posted, a new tagFindLMChosen (null when memory is short); the receiver frees it
    eFindLMHover = 3,    // posted, the list's own tagFindLMHover
    eFindLMDetail = 5,   // posted, the list's own tagFindLMDetail
    eFindLMPhones = 8,   // sent, the list's own tagFindLMPhonesWanted; answer with SetItemPhoneList
};

// Menu commands: the list's own.
constexpr UINT ID_FINDLM_SM_FIRST = ::ID_FINDLM_SMS_FIRST, ID_FINDLM_SM_LAST = ::ID_FINDLM_SMS_LAST;
using ::ID_FINDLM_CALL_FIRST;
using ::ID_FINDLM_CALL_LAST;
constexpr UINT ID_FINDLM_DETAIL = ::ID_FINDLM_DETAILS;

using ::CPhoneInfoList;
using ::FindLMMenuEntry;
using ::tagDFLMLBItemData;

// Row flags.
constexpr DWORD kRowAdded = kFindLMRowAdded, kRowHover = kFindLMRowPointed, kRowHighlight = kFindLMRowCurrent;

struct tagFindLMMessageRequest {
    LONG lOrgId = -1;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    tagPhoneInfoNode Phone;
    LONG nReserved = 0;
};

// The chosen contact. It holds a reference of its own to the contact while it is posted;
// deleting the record releases it.
struct VL_EXPORT tagFindLMChosen {
    tagFindLMChosen() = default;
    ~tagFindLMChosen();
    tagFindLMChosen(const tagFindLMChosen&) = delete;
    tagFindLMChosen& operator=(const tagFindLMChosen&) = delete;

    LONG nKind = 4;
    LONG lOrgId = 0;
    LONG lContactId = 0;
    CString strText;       // the row's second text
    CString strSecondText; // the row's text
    IDispatch* pContact = nullptr;
};

struct tagFindLMHover {
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    LONG x = 0, y = 0; // the row's top-left, screen coordinates
};

struct tagFindLMDetail {
    LONG nReserved = 0;
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    IDispatch* pContact = nullptr;
};

struct tagFindLMPhonesWanted {
    LONG lOrgId = 0;
    LONG lGroupId = 0;
    LONG lContactId = 0;
    LONG nContactType = 3;
    IDispatch* pContact = nullptr;
};

// The menus of a row, numbering the phones they offer (the ids are stored in the phones):
// kMenuMessage messages (mobile numbers, at most 11), kMenuCall calls (repeated numbers left
// out, at most 10), kMenuRow the right-button menu (calls without extensions while the
// organisation id is 0, a separator when the row has phones, then "查看资料").
VL_EXPORT std::vector<FindLMMenuEntry> BuildRowMenu(tagDFLMLBItemData& row, int kind, LONG curOrgId);

class VL_EXPORT CCallFindLMListBox : public ::CDisplyFindLMListBox {
    DECLARE_DYNAMIC(CCallFindLMListBox)
public:
    CCallFindLMListBox();

protected:
    explicit CCallFindLMListBox(const FindListOptions& options);

    void NotifyPhonesWanted(int row, const tagDFLMLBItemData& data) override;
    void NotifyHover(WORD kind, int row, const tagDFLMLBItemData* data, CPoint corner) override;
    void NotifyChosen(int row, const tagDFLMLBItemData& data) override;
    void NotifyCall(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode* phone) override;
    void NotifyMessage(int row, const tagDFLMLBItemData& data, const tagPhoneInfoNode& phone) override;
    void NotifyCommand(WORD code, int row, const tagDFLMLBItemData& data) override;
    std::vector<FindLMMenuEntry> MenuEntries(tagDFLMLBItemData& data, int kind) override;
    CMenuEx* NewMenu() override;
    void DrawCurrentRow(CDC* dc, const CRect& row) override;
    void DrawPicture(CDC* dc, const CRect& row, tagDFLMLBItemData& data) override;
    bool CanDrawButtons() const override { return true; }
    void DrawRowButton(CDC* dc, int kind, const CRect& place) override;
    void DrawFrame() override;
    HCURSOR HandCursor() override;

private:
    CImageList m_heads, m_callImages, m_smImages;
    tagFindLMHover m_hover;
    tagFindLMDetail m_detail;
    tagFindLMPhonesWanted m_wanted;
};

class VL_EXPORT CSpDisplyFindLMListBox : public CCallFindLMListBox {
    DECLARE_DYNAMIC(CSpDisplyFindLMListBox)
public:
    CSpDisplyFindLMListBox();
};

} // namespace plexon
