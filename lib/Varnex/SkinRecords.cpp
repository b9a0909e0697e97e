#include "SkinRecordWalk.h"

#include <cstdlib>

namespace {

void FreeReserved(void*& p)
{
    if (p) {
        std::free(p);
        p = nullptr;
    }
}

} // namespace

tagStaticResource::~tagStaticResource() = default;
tagButtonResource::~tagButtonResource() = default;
tagCheckBoxResource::~tagCheckBoxResource() = default;
tagRadioBoxResource::~tagRadioBoxResource() = default;
tagComboBoxResource::~tagComboBoxResource() = default;
tagMeunResource::~tagMeunResource() = default;
tagHeadControlResource::~tagHeadControlResource() = default;
tagListControlResource::~tagListControlResource() = default;
tagRichEditControlResource::~tagRichEditControlResource() = default;
tagEditControlResource::~tagEditControlResource() = default;
tagProgressControlResource::~tagProgressControlResource() = default;
tagFrameResource::~tagFrameResource() = default;
tagOptionControlPanelResource::~tagOptionControlPanelResource() = default;
tagTModeButtonResource::~tagTModeButtonResource() = default;
tagHMenuPageControlResource::~tagHMenuPageControlResource() = default;

tagTreeControlResource::~tagTreeControlResource()
{
    for (tagTreeItemColor* item : {&HoverItem, &SelectItem}) {
        FreeReserved(item->pBkgndReserved);
        FreeReserved(item->pTextReserved);
    }
}

tagLMTreeControlResource::~tagLMTreeControlResource()
{
    for (tagLMTreeItemColor* item : {&HoverItem, &SelectItem}) {
        FreeReserved(item->pBkgndReserved);
        FreeReserved(item->pTextReserved);
    }
}

tagTModeArrowButtonResource::~tagTModeArrowButtonResource()
{
    delete[] pEnableLines;
    delete[] pDisableLines;
}

namespace varnex {

RecordClass RecordClassOf(int type)
{
    switch (type) {
    case eSRT_Static: return RecordClass::Static;
    case eSRT_CheckBox: return RecordClass::CheckBox;
    case eSRT_CombBox: return RecordClass::ComboBox;
    case eSRT_Menu: return RecordClass::Menu;
    case eSRT_RadioBox: return RecordClass::RadioBox;
    case eSRT_HeadControl: return RecordClass::HeadControl;
    case eSRT_TreeControl: return RecordClass::TreeControl;
    case eSRT_ListControl: return RecordClass::ListControl;
    case eSRT_EditControl: return RecordClass::EditControl;
    case eSRT_RichEditControl: return RecordClass::RichEditControl;
    case eSRT_ProgressControl: return RecordClass::ProgressControl;
    case eSRT_SeparatorControl: return RecordClass::SeparatorControl;
    case eSRT_ScrollBarControl:
    case eSRT_LoginBkgndImage:
    case eSRT_EnterpriseLMBkgndImage:
    case eSRT_NumberEditBkImage: return RecordClass::Image;
    case eSRT_MainFrame:
    case eSRT_NorFrame: return RecordClass::Frame;
    case eSRT_PageControl: return RecordClass::OptionControlPanel;
    case eSRT_LADetailListBox:
    case eSRT_TXRecordListBox:
    case eSRT_SearchLMResultListBox:
    case eSRT_AMLinkManListBox: return RecordClass::ListBox;
    case eSRT_LMTree: return RecordClass::LMTreeControl;
    case eSRT_SearchButton: return RecordClass::TModeButton;
    case eSRT_HMenuPageControl: return RecordClass::HMenuPageControl;
    case eSRT_TModeArrowButton: return RecordClass::TModeArrowButton;
    default: break;
    }
    auto within = [type](int first, int last) { return type >= first && type <= last; };
    if (type == eSRT_Button || within(eSRT_DialPhoneButton, eSRT_LBDelItemBtn) ||
        within(eSRT_MFMainMenuButton, eSRT_MFShortMessageButton) || type == eSRT_LoginButton ||
        type == eSRT_EnterpriseLinkButton || type == eSRT_OperationButton || within(eSRT_NumButton0, eSRT_SMessageButton) ||
        within(eSRT_QDBtnTemplateManage, eSRT_QDBtnSaveRecord))
        return RecordClass::Button;
    return RecordClass::None;
}

void* NewRecord(int type)
{
    switch (RecordClassOf(type)) {
    case RecordClass::Static: return new tagStaticResource;
    case RecordClass::Button: return new tagButtonResource;
    case RecordClass::CheckBox: return new tagCheckBoxResource;
    case RecordClass::ComboBox: return new tagComboBoxResource;
    case RecordClass::Menu: return new tagMeunResource;
    case RecordClass::RadioBox: return new tagRadioBoxResource;
    case RecordClass::HeadControl: return new tagHeadControlResource;
    case RecordClass::TreeControl: return new tagTreeControlResource;
    case RecordClass::ListControl: return new tagListControlResource;
    case RecordClass::EditControl: return new tagEditControlResource;
    case RecordClass::RichEditControl: return new tagRichEditControlResource;
    case RecordClass::ProgressControl: return new tagProgressControlResource;
    case RecordClass::SeparatorControl: return new tagSeparatorControlResource;
    case RecordClass::Image: return new tagImageResource;
    case RecordClass::Frame: return new tagFrameResource;
    case RecordClass::OptionControlPanel: return new tagOptionControlPanelResource;
    case RecordClass::ListBox: return new tagListBoxResource;
    case RecordClass::LMTreeControl: return new tagLMTreeControlResource;
    case RecordClass::TModeButton: return new tagTModeButtonResource;
    case RecordClass::HMenuPageControl: return new tagHMenuPageControlResource;
    case RecordClass::TModeArrowButton: return new tagTModeArrowButtonResource;
    case RecordClass::None: break;
    }
    return nullptr;
}

void DeleteRecord(int type, void* r)
{
    switch (RecordClassOf(type)) {
    case RecordClass::Static: delete static_cast<tagStaticResource*>(r); break;
    case RecordClass::Button: delete static_cast<tagButtonResource*>(r); break;
    case RecordClass::CheckBox: delete static_cast<tagCheckBoxResource*>(r); break;
    case RecordClass::ComboBox: delete static_cast<tagComboBoxResource*>(r); break;
    case RecordClass::Menu: delete static_cast<tagMeunResource*>(r); break;
    case RecordClass::RadioBox: delete static_cast<tagRadioBoxResource*>(r); break;
    case RecordClass::HeadControl: delete static_cast<tagHeadControlResource*>(r); break;
    case RecordClass::TreeControl: delete static_cast<tagTreeControlResource*>(r); break;
    case RecordClass::ListControl: delete static_cast<tagListControlResource*>(r); break;
    case RecordClass::EditControl: delete static_cast<tagEditControlResource*>(r); break;
    case RecordClass::RichEditControl: delete static_cast<tagRichEditControlResource*>(r); break;
    case RecordClass::ProgressControl: delete static_cast<tagProgressControlResource*>(r); break;
    case RecordClass::SeparatorControl: delete static_cast<tagSeparatorControlResource*>(r); break;
    case RecordClass::Image: delete static_cast<tagImageResource*>(r); break;
    case RecordClass::Frame: delete static_cast<tagFrameResource*>(r); break;
    case RecordClass::OptionControlPanel: delete static_cast<tagOptionControlPanelResource*>(r); break;
    case RecordClass::ListBox: delete static_cast<tagListBoxResource*>(r); break;
    case RecordClass::LMTreeControl: delete static_cast<tagLMTreeControlResource*>(r); break;
    case RecordClass::TModeButton: delete static_cast<tagTModeButtonResource*>(r); break;
    case RecordClass::HMenuPageControl: delete static_cast<tagHMenuPageControlResource*>(r); break;
    case RecordClass::TModeArrowButton: delete static_cast<tagTModeArrowButtonResource*>(r); break;
    case RecordClass::None: break;
    }
}

#define VL_IMG(rec, name) visit(ImageTriple{(rec)->name, (rec)->name##Tinted, (rec)->name##InUse})

void ForEachImage(int type, void* r, const std::function<void(const ImageTriple&)>& visit)
{
    switch (RecordClassOf(type)) {
    case RecordClass::Button: VL_IMG(static_cast<tagButtonResource*>(r), BkImage); break;
    case RecordClass::TModeButton: VL_IMG(static_cast<tagTModeButtonResource*>(r), BkImage); break;
    case RecordClass::CheckBox: VL_IMG(static_cast<tagCheckBoxResource*>(r), BkImage); break;
    case RecordClass::RadioBox: VL_IMG(static_cast<tagRadioBoxResource*>(r), BkImage); break;
    case RecordClass::ComboBox: VL_IMG(static_cast<tagComboBoxResource*>(r), BkImage); break;
    case RecordClass::HeadControl: {
        auto* p = static_cast<tagHeadControlResource*>(r);
        VL_IMG(p, BkImage);
        VL_IMG(p, ItemBkImage);
        break;
    }
    case RecordClass::EditControl: VL_IMG(static_cast<tagEditControlResource*>(r), EditImage); break;
    case RecordClass::SeparatorControl: VL_IMG(static_cast<tagSeparatorControlResource*>(r), BkImage); break;
    case RecordClass::Image: VL_IMG(static_cast<tagImageResource*>(r), Image); break;
    case RecordClass::Frame: {
        auto* p = static_cast<tagFrameResource*>(r);
        VL_IMG(p, TitleLeft);
        VL_IMG(p, TitleMid);
        VL_IMG(p, TitleRight);
        VL_IMG(p, SysBtnNormal);
        VL_IMG(p, SysBtnHover);
        VL_IMG(p, SysBtnDown);
        VL_IMG(p, LRBorderLeft);
        VL_IMG(p, LRBorderRight);
        VL_IMG(p, BottomLeft);
        VL_IMG(p, BottomMid);
        VL_IMG(p, BottomRight);
        VL_IMG(p, TopBkImage);
        VL_IMG(p, BottomBkImage);
        break;
    }
    case RecordClass::OptionControlPanel: {
        auto* p = static_cast<tagOptionControlPanelResource*>(r);
        VL_IMG(p, GBtnNormalBkImage);
        VL_IMG(p, GBtnHoverBkImage);
        VL_IMG(p, GBtnDownBkImage);
        VL_IMG(p, GBtnDisableBkImage);
        VL_IMG(p, GArrowHideBkImage);
        VL_IMG(p, GArrowShowBkImage);
        break;
    }
    case RecordClass::ListBox: {
        auto* p = static_cast<tagListBoxResource*>(r);
        VL_IMG(p, IoTypeImageList);
        VL_IMG(p, AddLMImageList);
        VL_IMG(p, DPhoneImageList);
        VL_IMG(p, SMImageList);
        VL_IMG(p, SexImageList);
        break;
    }
    case RecordClass::LMTreeControl: {
        auto* p = static_cast<tagLMTreeControlResource*>(r);
        VL_IMG(p, GroupArrow);
        VL_IMG(p, SexImageList);
        VL_IMG(p, DPhoneList);
        VL_IMG(p, SMImageList);
        break;
    }
    case RecordClass::HMenuPageControl: {
        auto* p = static_cast<tagHMenuPageControlResource*>(r);
        VL_IMG(p, ItemBkImage);
        VL_IMG(p, MenuItemBkImage);
        break;
    }
    case RecordClass::TModeArrowButton: VL_IMG(static_cast<tagTModeArrowButtonResource*>(r), ArrowBkImage); break;
    default: break;
    }
}

#undef VL_IMG

void ForEachColour(int type, void* r,
                   const std::function<void(COLORREF& loaded, COLORREF& inUse, ColourRule rule)>& visit)
{
    constexpr ColourRule T = ColourRule::Tint, S = ColourRule::TintBlackToBase;
    switch (RecordClassOf(type)) {
    case RecordClass::Static: {
        auto* p = static_cast<tagStaticResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        visit(p->crText, p->crTextInUse, T);
        break;
    }
    case RecordClass::CheckBox: {
        auto* p = static_cast<tagCheckBoxResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        break;
    }
    case RecordClass::RadioBox: {
        auto* p = static_cast<tagRadioBoxResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        break;
    }
    case RecordClass::ComboBox: {
        auto* p = static_cast<tagComboBoxResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        break;
    }
    case RecordClass::Menu: {
        auto* p = static_cast<tagMeunResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        visit(p->crBkgnd, p->crBkgndInUse, T);
        break;
    }
    case RecordClass::HeadControl: {
        auto* p = static_cast<tagHeadControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        break;
    }
    case RecordClass::TreeControl: {
        auto* p = static_cast<tagTreeControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        for (tagTreeItemColor* item : {&p->HoverItem, &p->SelectItem}) {
            visit(item->crBkgnd, item->crBkgndInUse, T);
            visit(item->crText, item->crTextInUse, T);
        }
        break;
    }
    case RecordClass::ListControl: {
        auto* p = static_cast<tagListControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        break;
    }
    case RecordClass::EditControl: {
        auto* p = static_cast<tagEditControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        break;
    }
    case RecordClass::RichEditControl: {
        auto* p = static_cast<tagRichEditControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        break;
    }
    case RecordClass::ProgressControl: {
        auto* p = static_cast<tagProgressControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        break;
    }
    case RecordClass::SeparatorControl: {
        auto* p = static_cast<tagSeparatorControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        visit(p->crBkgnd, p->crBkgndInUse, S);
        break;
    }
    case RecordClass::Frame: {
        auto* p = static_cast<tagFrameResource*>(r);
        visit(p->crFrameBkgnd, p->crFrameBkgndInUse, T);
        visit(p->crFrameLine, p->crFrameLineInUse, T);
        break;
    }
    case RecordClass::OptionControlPanel: {
        auto* p = static_cast<tagOptionControlPanelResource*>(r);
        visit(p->crFrame, p->crFrameInUse, ColourRule::InstallOnly);
        break;
    }
    case RecordClass::ListBox: {
        auto* p = static_cast<tagListBoxResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        visit(p->crBkgnd, p->crBkgndInUse, S);
        visit(p->crItemHoverFrame, p->crItemHoverFrameInUse, S);
        visit(p->crItemHoverBkgnd, p->crItemHoverBkgndInUse, S);
        visit(p->crTextHover, p->crTextHoverInUse, S);
        visit(p->crItemSelFrame, p->crItemSelFrameInUse, S);
        visit(p->crItemSelBkgnd, p->crItemSelBkgndInUse, S);
        visit(p->crTextSel, p->crTextSelInUse, S);
        break;
    }
    case RecordClass::LMTreeControl: {
        auto* p = static_cast<tagLMTreeControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, T);
        for (tagLMTreeItemColor* item : {&p->HoverItem, &p->SelectItem}) {
            visit(item->crFrame, item->crFrameInUse, T);
            visit(item->crBkgnd, item->crBkgndInUse, T);
            visit(item->crText, item->crTextInUse, T);
        }
        break;
    }
    case RecordClass::HMenuPageControl: {
        auto* p = static_cast<tagHMenuPageControlResource*>(r);
        visit(p->crFrame, p->crFrameInUse, S);
        visit(p->crBkgnd, p->crBkgndInUse, S);
        break;
    }
    case RecordClass::TModeArrowButton: {
        auto* p = static_cast<tagTModeArrowButtonResource*>(r);
        visit(p->crBkgnd, p->crBkgndInUse, S);
        visit(p->crFrame, p->crFrameInUse, S);
        visit(p->crText, p->crTextInUse, S);
        for (int i = 0; p->pEnableLines && i < p->nEnableLineCount; ++i) {
            tagLineItemColor& line = p->pEnableLines[i];
            visit(line.crBegin, line.crBeginInUse, S);
            visit(line.crMid, line.crMidInUse, S);
            visit(line.crEnd, line.crEndInUse, S);
        }
        for (int i = 0; p->pDisableLines && i < p->nDisableLineCount; ++i) {
            tagLineItemColor& line = p->pDisableLines[i];
            visit(line.crBegin, line.crBeginInUse, S);
            visit(line.crMid, line.crMidInUse, S);
            visit(line.crEnd, line.crEndInUse, S);
        }
        break;
    }
    default: break;
    }
}

} // namespace varnex
