// The skin records: what the theme says about one kind of window part, keyed by type id.
// The manager owns them; windows read their fields directly and draw with the in-use
// colours and images only. A tintable colour is a pair (loaded value, in-use value); an
// image is three CBitmapEx (loaded, tinted, in use), the in-use one borrowing the bitmap of
// one of the other two.
#pragma once

#include "BitmapEx.h"

enum eSkinResourceType {
    eSRT_Static = 1,
    eSRT_Button = 2,
    eSRT_CheckBox = 3,
    eSRT_CombBox = 4,
    eSRT_Menu = 5,
    eSRT_RadioBox = 6,
    eSRT_HeadControl = 7,
    eSRT_TreeControl = 8,
    eSRT_ListControl = 9,
    eSRT_EditControl = 10,
    eSRT_RichEditControl = 11,
    eSRT_ProgressControl = 12,
    eSRT_SeparatorControl = 13,
    eSRT_ScrollBarControl = 14,
    eSRT_DialPhoneButton = 50,
    eSRT_LBEditPhoneButton = 51,
    eSRT_LBAddItemButton = 52,
    eSRT_LBDelItemBtn = 53,
    eSRT_MainFrame = 60,
    eSRT_MFMainMenuButton = 100,
    eSRT_MFAppButton1 = 101,
    eSRT_MFAppButton2 = 102,
    eSRT_MFAppButton3 = 103,
    eSRT_MFAppButton4 = 104,
    eSRT_MFAppButton5 = 105,
    eSRT_MFAppButton6 = 106,
    eSRT_MFAppButton7 = 107,
    eSRT_MFMessageButton = 108,
    eSRT_MFQuitChangeButton = 109,
    eSRT_MFHomePageButton = 110,
    eSRT_MFCommunityServiceButton = 111,
    eSRT_MFQuickDialCenterButton = 112,
    eSRT_MFQuickDialTaskButton = 113,
    eSRT_MFQuickDialNewTaskButton = 114,
    eSRT_MFBalanceButton = 115,
    eSRT_MFShortMessageButton = 116,
    eSRT_NorFrame = 117,
    eSRT_LoginBkgndImage = 150,
    eSRT_LoginButton = 151,
    eSRT_PageControl = 180,
    eSRT_LADetailListBox = 181,
    eSRT_LMTree = 200,
    eSRT_EnterpriseLMBkgndImage = 201,
    eSRT_EnterpriseLinkButton = 202,
    eSRT_SearchButton = 220,
    eSRT_OperationButton = 221,
    eSRT_NumberEditBkImage = 250,
    eSRT_NumButton0 = 251,  // ... eSRT_NumButton0 + 9 for the key 9
    eSRT_NumButtonX = 261,
    eSRT_NumButtonJ = 262,
    eSRT_BeginPhoneButton = 263,
    eSRT_HangupButton = 264,
    eSRT_CleanNumButton = 265,
    eSRT_SMessageButton = 266,
    eSRT_TXRecordListBox = 280,
    eSRT_SearchLMResultListBox = 300,
    eSRT_AMLinkManListBox = 320,
    eSRT_HMenuPageControl = 330,
    eSRT_TModeArrowButton = 331,
    eSRT_QDBtnTemplateManage = 400,
    eSRT_QDBtnStartCall = 401,
    eSRT_QDBtnStopCall = 402,
    eSRT_QDBtnSendMsg = 403,
    eSRT_QDBtnRestart = 404,
    eSRT_QDBtnSaveRecord = 405,
};

struct VL_EXPORT tagStaticResource {
    virtual ~tagStaticResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crTextInUse = 0;
    COLORREF crText = 0;
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagButtonResource {
    virtual ~tagButtonResource();
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    // 0 normal, 1 hover, 2 pressed, 3 disabled.
    CRect rcState[4];
    CIconEx IconHover;
    CIconEx IconNormal;
};

struct VL_EXPORT tagCheckBoxResource {
    virtual ~tagCheckBoxResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    CRect rcState[6];
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagRadioBoxResource {
    virtual ~tagRadioBoxResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    CRect rcState[6];
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagComboBoxResource {
    virtual ~tagComboBoxResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    CRect rcState[4];
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagMeunResource {
    virtual ~tagMeunResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgndInUse = 0xFFFFFF;
    COLORREF crBkgnd = 0;
};

struct VL_EXPORT tagHeadControlResource {
    virtual ~tagHeadControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    CBitmapEx ItemBkImage, ItemBkImageTinted, ItemBkImageInUse;
    COLORREF crBkgnd = 0xFFFFFF;
};

struct tagTreeItemColor {
    COLORREF crBkgndInUse;
    COLORREF crBkgnd;
    void* pBkgndReserved = nullptr;  // owned, plain memory; nothing sets it
    COLORREF crTextInUse = 0;
    COLORREF crText = 0;
    void* pTextReserved = nullptr;  // owned, plain memory; nothing sets it
};

struct VL_EXPORT tagTreeControlResource {
    virtual ~tagTreeControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgnd = 0xFFFFFF;
    // The theme has no attribute for it here: it stays false.
    bool bNeedSkinScrollBar = false;
    tagTreeItemColor HoverItem{0xFFFFFF, 0xFFFFFF};
    tagTreeItemColor SelectItem{0x0000FF, 0x0000FF};
};

struct VL_EXPORT tagListControlResource {
    virtual ~tagListControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    bool bNeedSkinScrollBar = false;
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagRichEditControlResource {
    virtual ~tagRichEditControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    bool bNeedSkinScrollBar = false;
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagEditControlResource {
    virtual ~tagEditControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    bool bNeedSkinScrollBar = false;
    // No element of the theme fills it.
    CBitmapEx EditImage, EditImageTinted, EditImageInUse;
    COLORREF crBkgnd = 0xFFFFFF;
};

struct VL_EXPORT tagProgressControlResource {
    virtual ~tagProgressControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgnd = 0xFFFFFF;
};

// No virtual operations: destroyed through its own class.
struct VL_EXPORT tagSeparatorControlResource {
    COLORREF crFrameInUse = 0x0000FF;
    COLORREF crFrame = 0x0000FF;
    COLORREF crBkgndInUse = 0xFFFFFF;
    COLORREF crBkgnd = 0xFFFFFF;
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
};

// Ids 14 (scroll bars), 150, 201 and 250 (panel backgrounds). No virtual operations.
struct VL_EXPORT tagImageResource {
    CBitmapEx Image, ImageTinted, ImageInUse;
};

// Each image in use, loaded, tinted.
struct VL_EXPORT tagFrameResource {
    virtual ~tagFrameResource();
    bool bEnableDrawFrameLine = false;
    bool bEnableRundleFrame = false;
    COLORREF crFrameBkgndInUse = 0xFFFFFF;
    COLORREF crFrameBkgnd = 0xFFFFFF;
    COLORREF crFrameLineInUse = 0x0000FF;
    COLORREF crFrameLine = 0x0000FF;
    CBitmapEx TitleLeftInUse, TitleLeft, TitleLeftTinted;
    CBitmapEx TitleMidInUse, TitleMid, TitleMidTinted;
    CBitmapEx TitleRightInUse, TitleRight, TitleRightTinted;
    COLORREF TColor = 0;
    CFont TitleFont;
    int LPadding = 0;
    int TPadding = 0;
    CBitmapEx SysBtnNormalInUse, SysBtnNormal, SysBtnNormalTinted;
    CBitmapEx SysBtnHoverInUse, SysBtnHover, SysBtnHoverTinted;
    CBitmapEx SysBtnDownInUse, SysBtnDown, SysBtnDownTinted;
    int nMinWidth = 33, nMinHeight = 16;
    int nMaxWidth = 33, nMaxHeight = 16;
    int nRestoreWidth = 33, nRestoreHeight = 16;
    int nCloseWidth = 33, nCloseHeight = 16;
    int nRightOff = 7;
    int nTopOff = 1;
    CRect rcMinButton, rcMaxButton, rcCloseButton, rcRestoreButton;
    CBitmapEx LRBorderLeftInUse, LRBorderLeft, LRBorderLeftTinted;
    CBitmapEx LRBorderRightInUse, LRBorderRight, LRBorderRightTinted;
    CBitmapEx BottomLeftInUse, BottomLeft, BottomLeftTinted;
    CBitmapEx BottomMidInUse, BottomMid, BottomMidTinted;
    CBitmapEx BottomRightInUse, BottomRight, BottomRightTinted;
    CIconEx Icon;
    CBitmapEx TopBkImageInUse, TopBkImage, TopBkImageTinted;
    CBitmapEx BottomBkImageInUse, BottomBkImage, BottomBkImageTinted;
};

struct VL_EXPORT tagOptionControlPanelResource {
    virtual ~tagOptionControlPanelResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgnd = 0xFFFFFF;
    CBitmapEx GBtnNormalBkImage, GBtnNormalBkImageTinted, GBtnNormalBkImageInUse;
    CBitmapEx GBtnHoverBkImage, GBtnHoverBkImageTinted, GBtnHoverBkImageInUse;
    CBitmapEx GBtnDownBkImage, GBtnDownBkImageTinted, GBtnDownBkImageInUse;
    CBitmapEx GBtnDisableBkImage, GBtnDisableBkImageTinted, GBtnDisableBkImageInUse;
    CBitmapEx GArrowHideBkImage, GArrowHideBkImageTinted, GArrowHideBkImageInUse;
    CBitmapEx GArrowShowBkImage, GArrowShowBkImageTinted, GArrowShowBkImageInUse;
    int nGroupButtonHeight = 32;
    int nItemHeight = 20;
};

// Ids 181, 280, 300, 320. No virtual operations. In each colour pair the in-use value first.
struct VL_EXPORT tagListBoxResource {
    COLORREF crFrameInUse = 0x0000FF, crFrame = 0x0000FF;
    COLORREF crBkgndInUse = 0xFFFFFF, crBkgnd = 0xFFFFFF;
    COLORREF crItemHoverFrameInUse = 0xFFFFFF, crItemHoverFrame = 0xFFFFFF;
    COLORREF crItemHoverBkgndInUse = 0xD6FEFD, crItemHoverBkgnd = 0xD6FEFD;
    COLORREF crTextHoverInUse = 0xFFFFFF, crTextHover = 0xFFFFFF;
    COLORREF crItemSelFrameInUse = 0xFFFFFF, crItemSelFrame = 0xFFFFFF;
    COLORREF crItemSelBkgndInUse = 0xD6FEFD, crItemSelBkgnd = 0xD6FEFD;
    COLORREF crTextSelInUse = 0xFFFFFF, crTextSel = 0xFFFFFF;
    CBitmapEx IoTypeImageList, IoTypeImageListTinted, IoTypeImageListInUse;
    int nIoTypeImageCount = 0;
    CBitmapEx AddLMImageList, AddLMImageListTinted, AddLMImageListInUse;
    int nAddLMImageCount = 0;
    CBitmapEx DPhoneImageList, DPhoneImageListTinted, DPhoneImageListInUse;
    int nDPhoneImageCount = 0;
    CBitmapEx SMImageList, SMImageListTinted, SMImageListInUse;
    int nSMImageCount = 0;
    CBitmapEx SexImageList, SexImageListTinted, SexImageListInUse;
    int nSexImageCount = 0;
    bool bNeedSkinScrollBar = false;
};

struct VL_EXPORT tagTModeButtonResource {
    virtual ~tagTModeButtonResource();
    CBitmapEx BkImage, BkImageTinted, BkImageInUse;
    // Row by row, at most two rows of four cells.
    CRect rcCell[2][4];
    COLORREF crExtra = 0xFFFFFF;
};

struct tagLMTreeItemColor {
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0;
    COLORREF crBkgndInUse;
    COLORREF crBkgnd;
    void* pBkgndReserved = nullptr;  // owned, plain memory; nothing sets it
    COLORREF crTextInUse = 0;
    COLORREF crText = 0;
    void* pTextReserved = nullptr;  // owned, plain memory; nothing sets it
};

struct VL_EXPORT tagLMTreeControlResource {
    virtual ~tagLMTreeControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgnd = 0xFFFFFF;
    bool bNeedSkinScrollBar = false;
    CBitmapEx GroupArrow, GroupArrowTinted, GroupArrowInUse;
    CBitmapEx SexImageList, SexImageListTinted, SexImageListInUse;
    CBitmapEx DPhoneList, DPhoneListTinted, DPhoneListInUse;
    CBitmapEx SMImageList, SMImageListTinted, SMImageListInUse;
    tagLMTreeItemColor HoverItem{0, 0, 0xFFFFFF, 0xFFFFFF};
    tagLMTreeItemColor SelectItem{0, 0, 0x0000FF, 0x0000FF};
};

struct VL_EXPORT tagHMenuPageControlResource {
    virtual ~tagHMenuPageControlResource();
    COLORREF crFrameInUse = 0;
    COLORREF crFrame = 0xFF00FF;
    COLORREF crBkgndInUse = 0xFFFFFF;
    COLORREF crBkgnd = 0;
    CBitmapEx ItemBkImage, ItemBkImageTinted, ItemBkImageInUse;
    CRect rcItem[4];  // nothing in the skin engine sets them
    CBitmapEx MenuItemBkImage, MenuItemBkImageTinted, MenuItemBkImageInUse;
    CRect rcMenuItem[4];  // nothing in the skin engine sets them
    CSize szPersonalIcon{16, 16};
    CIconEx PersonalLinkManIconNormal, PersonalLinkManIconDown;
    CSize szEnterpriseIcon{16, 16};
    CIconEx EnterpriseLinkManIconNormal, EnterpriseLinkManIconDown;
    CSize szRecentlyIcon{16, 16};
    CIconEx RecentlyLinkManIconNormal, RecentlyLinkManIconDown;
};

// Each loaded value before its in-use value.
struct tagLineItemColor {
    COLORREF crBegin = 0, crBeginInUse = 0;
    COLORREF crMid = 0, crMidInUse = 0;
    COLORREF crEnd = 0, crEndInUse = 0;
};

struct VL_EXPORT tagTModeArrowButtonResource {
    virtual ~tagTModeArrowButtonResource();
    CBitmapEx ArrowBkImage, ArrowBkImageTinted, ArrowBkImageInUse;
    CRect rcCell[2][4];
    int nCellWidth = 0, nCellHeight = 0;
    int nEnableLineCount = 0;
    tagLineItemColor* pEnableLines = nullptr;  // owned, nEnableLineCount entries
    int nDisableLineCount = 0;
    tagLineItemColor* pDisableLines = nullptr;  // owned, nDisableLineCount entries
    COLORREF crBkgnd = 0xFFFFFF, crBkgndInUse = 0xFFFFFF;
    COLORREF crFrame = 0, crFrameInUse = 0;
    COLORREF crText = 0, crTextInUse = 0;
};

namespace varnex {

// The record class a type id names: a window part is read only through the class of the
// record installed in it.
enum class RecordClass {
    None,
    Static,
    Button,
    CheckBox,
    ComboBox,
    Menu,
    RadioBox,
    HeadControl,
    TreeControl,
    ListControl,
    EditControl,
    RichEditControl,
    ProgressControl,
    SeparatorControl,
    Image,
    Frame,
    OptionControlPanel,
    ListBox,
    LMTreeControl,
    TModeButton,
    HMenuPageControl,
    TModeArrowButton,
};

VL_EXPORT RecordClass RecordClassOf(int type);

template <class Record>
inline constexpr RecordClass kRecordClass = RecordClass::None;
template <> inline constexpr RecordClass kRecordClass<tagStaticResource> = RecordClass::Static;
template <> inline constexpr RecordClass kRecordClass<tagButtonResource> = RecordClass::Button;
template <> inline constexpr RecordClass kRecordClass<tagCheckBoxResource> = RecordClass::CheckBox;
template <> inline constexpr RecordClass kRecordClass<tagComboBoxResource> = RecordClass::ComboBox;
template <> inline constexpr RecordClass kRecordClass<tagMeunResource> = RecordClass::Menu;
template <> inline constexpr RecordClass kRecordClass<tagRadioBoxResource> = RecordClass::RadioBox;
template <> inline constexpr RecordClass kRecordClass<tagHeadControlResource> = RecordClass::HeadControl;
template <> inline constexpr RecordClass kRecordClass<tagTreeControlResource> = RecordClass::TreeControl;
template <> inline constexpr RecordClass kRecordClass<tagListControlResource> = RecordClass::ListControl;
template <> inline constexpr RecordClass kRecordClass<tagEditControlResource> = RecordClass::EditControl;
template <> inline constexpr RecordClass kRecordClass<tagRichEditControlResource> = RecordClass::RichEditControl;
template <> inline constexpr RecordClass kRecordClass<tagProgressControlResource> = RecordClass::ProgressControl;
template <> inline constexpr RecordClass kRecordClass<tagSeparatorControlResource> = RecordClass::SeparatorControl;
template <> inline constexpr RecordClass kRecordClass<tagImageResource> = RecordClass::Image;
template <> inline constexpr RecordClass kRecordClass<tagFrameResource> = RecordClass::Frame;
template <>
inline constexpr RecordClass kRecordClass<tagOptionControlPanelResource> = RecordClass::OptionControlPanel;
template <> inline constexpr RecordClass kRecordClass<tagListBoxResource> = RecordClass::ListBox;
template <> inline constexpr RecordClass kRecordClass<tagLMTreeControlResource> = RecordClass::LMTreeControl;
template <> inline constexpr RecordClass kRecordClass<tagTModeButtonResource> = RecordClass::TModeButton;
template <>
inline constexpr RecordClass kRecordClass<tagHMenuPageControlResource> = RecordClass::HMenuPageControl;
template <>
inline constexpr RecordClass kRecordClass<tagTModeArrowButtonResource> = RecordClass::TModeArrowButton;

// The record installed under `type` when it is of the class the reader expects, else null:
// a record of another class is never read through the wrong type (the window then draws
// unskinned).
template <class Record>
Record* RecordOf(int type, void* record)
{
    static_assert(kRecordClass<Record> != RecordClass::None, "not a skin record");
    if (!record || RecordClassOf(type) != kRecordClass<Record>)
        return nullptr;
    return static_cast<Record*>(record);
}

} // namespace varnex
