// The chooser's tree rows as a user finds them (the record of a row by its text, in any open
// department, and the middle of the row, for clicks), and a picture of a window with its popups.
#pragma once

#include "SelectPhoneDlg.h"

#include "common/xtest.h"
#include "mfc/testkit/testkit.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>

namespace selphonetest {

using namespace qpui;

inline const tagTreeItemPMData* Record(CSelectPhoneDlg& dlg, const std::wstring& text)
{
    std::function<HTREEITEM(HTREEITEM)> find = [&](HTREEITEM parent) -> HTREEITEM {
        for (HTREEITEM h = dlg.Tree().GetChildItem(parent); h; h = dlg.Tree().GetNextSiblingItem(h)) {
            if (std::wstring(LPCWSTR(dlg.Tree().GetItemText(h))) == text)
                return h;
            if (HTREEITEM inner = find(h))
                return inner;
        }
        return nullptr;
    };
    HTREEITEM h = find(TVI_ROOT);
    return h ? dlg.Tree().GetRecord(h) : nullptr;
}

// The middle of a tree row, in the tree's client coordinates; (-1, -1) for a row not shown.
inline CPoint RowPoint(CSelectPhoneDlg& dlg, const std::wstring& text)
{
    const tagTreeItemPMData* record = Record(dlg, text);
    CRect row;
    if (!record || !dlg.Tree().GetItemRect(record->hItem, &row, FALSE))
        return CPoint(-1, -1);
    return row.CenterPoint();
}

// The window with the popups over it, each where the screen shows it, as one picture in the
// build folder.
inline bool SaveWithPopups(HWND window, std::initializer_list<HWND> popups, const char* name)
{
    CRect all;
    ::GetWindowRect(window, &all);
    for (HWND p : popups) {
        CRect r;
        ::GetWindowRect(p, &r);
        all.UnionRect(&all, &r);
    }
    QImage canvas(all.Width(), all.Height(), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    auto place = [&](HWND h) {
        const std::string part = vl::mfc::xtest::PngPath(std::string("part-") + name);
        if (!vl::mfc::test::SaveWindowPng(h, part))
            return false;
        CRect r;
        ::GetWindowRect(h, &r);
        painter.drawImage(r.left - all.left, r.top - all.top, QImage(QString::fromStdString(part)));
        std::remove(part.c_str());
        return true;
    };
    bool ok = place(window);
    for (HWND p : popups)
        ok = place(p) && ok;
    painter.end();
    return ok && canvas.save(QString::fromStdString(vl::mfc::xtest::PngPath(name)), "PNG");
}

} // namespace selphonetest
