// The enterprise contact tree: an organisation's departments and members, sorted in the
// organisation's order. Its menus offer calls, short messages, mail, the organisation page,
// the call history, memos and contact details; nothing here edits the organisation.
#pragma once

#include "LMTreeBase.h"

class VL_EXPORT CELMTree : public CLMTreeBase {
    DECLARE_DYNAMIC(CELMTree)
public:
    CELMTree() = default;
    ~CELMTree() override = default;

    void DisplyGroupItemMenu(CPoint point) override;
    void DisplyItemMenu(CPoint point) override;
    void DisplySpaceMenu(CPoint point) override;
    // The group items for a department's public flag; null when none apply.
    CMenuEx* DisplyGroupItemMenuByPublicValue(CMenuEx* menu, INT publicFlag);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()
};
