// The personal contact tree: the user's own groups and contacts, "我的好友" first and "陌生人"
// last. Its menus offer every edit of a personal address book, each allowed by the operation
// flags and by the permission value of the group or contact; while a contact import or
// export runs, groups cannot be renamed or deleted.
#pragma once

#include "LMTreeBase.h"

class VL_EXPORT CPLMTree : public CLMTreeBase {
    DECLARE_DYNAMIC(CPLMTree)
public:
    CPLMTree() = default;
    ~CPLMTree() override = default;

    // The import/export object the middle panel owns; a null argument keeps the stored one.
    // The tree takes no reference of its own.
    void SetImExortLinkmanObjec(IDispatch* object);

    void DisplyGroupItemMenu(CPoint point) override;
    void DisplyItemMenu(CPoint point) override;
    void DisplySpaceMenu(CPoint point) override;
    CMenuEx* DisplyGroupItemMenuByPublicValue(CMenuEx* menu, INT publicFlag, INT deletePending);
    CMenuEx* DisplyLMItemMenuByPublicValue(CMenuEx* menu, INT publicFlag);
    // Whether an import or export runs now.
    bool IsImExportRunning() const;

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    IDispatch* m_pImExportObject = nullptr;
};
