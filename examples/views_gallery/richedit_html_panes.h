// The views gallery's rich edit and HTML view: a message-input-like rich edit holding
// formatted text, a detected address and an embedded picture with a user value, and a
// conversation-history-like HTML view with a day group that folds, rows that light up under
// the pointer and a resend link.
//
//   RECT richArea{10, 10, 310, 130}, htmlArea{10, 140, 310, 380};
//   GalleryPanes panes = AddRichEditAndHtmlView(parentHwnd, richArea, htmlArea);
#pragma once

#include <QDir>
#include <QImage>
#include <QPainter>

#include "mfc/afx.h"

#include <string>

// Plain handles without ownership: both windows are children of the given parent and are destroyed
// with it.
struct GalleryPanes {
    HWND richEdit = nullptr;
    HWND htmlView = nullptr;  // the browser window; its owner hears nothing
};

namespace gallery_detail {

// A small face drawn for the picture object.
inline HBITMAP FaceBitmap()
{
    // The screen DC gives a colour bitmap; the memory DC alone would give a monochrome one. The
    // caller gets the bitmap and has to see to its deletion.
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 18, 18);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, 18, 18};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 210, 0));
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    Ellipse(dc, 1, 1, 17, 17);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, 5, 5, 8, 8);
    Ellipse(dc, 10, 5, 13, 8);
    // Arcs run counterclockwise by default, so going from the left point (4, 11) to the right
    // point (14, 11) draws the lower half: the smile.
    Arc(dc, 4, 6, 14, 14, 4, 11, 14, 11);
    // The yellow brush and the bitmap go out of the DC before the brush is deleted and the bitmap
    // is handed on.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldBmp);
    DeleteObject(yellow);
    DeleteDC(dc);
    return bmp;
}

// The day group's two arrows, drawn once into the temporary folder.
inline std::wstring Arrow(bool down)
{
    // The names are fixed, so a later run overwrites the same two files.
    QString path = QDir::temp().filePath(down ? QStringLiteral("vl_gallery_down.png")
                                               : QStringLiteral("vl_gallery_up.png"));
    QImage img(12, 12, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; without the fill the area around the triangle would show
    // garbage.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x66, 0x66, 0x66));
    p.setPen(Qt::NoPen);
    QPolygonF tri;
    if (down)
        tri << QPointF(2, 4) << QPointF(10, 4) << QPointF(6, 9);
    else
        tri << QPointF(2, 8) << QPointF(10, 8) << QPointF(6, 3);
    p.drawPolygon(tri);
    p.end();
    img.save(path);
    return path.toStdWString();
}

} // namespace gallery_detail

// Fills the rich edit through a temporary wrapper, piece by piece at the caret, then writes a
// complete HTML page into a browser window. The parent must already exist, so the gallery calls
// this from OnCreate.
inline GalleryPanes AddRichEditAndHtmlView(HWND parent, const RECT& richArea, const RECT& htmlArea)
{
    GalleryPanes out;
    out.richEdit = CreateWindowExW(WS_EX_CLIENTEDGE, RICHEDIT_CLASSW, L"",
                                   WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL, richArea.left,
                                   richArea.top, richArea.right - richArea.left, richArea.bottom - richArea.top,
                                   parent, reinterpret_cast<HMENU>(uintptr_t(901)), nullptr, nullptr);
    CRichEditCtrl edit;
    edit.Attach(out.richEdit);
    // Adds to the mask already set; ENM_LINK is what lets link notifications reach the parent.
    edit.SetEventMask(edit.GetEventMask() | ENM_CHANGE | ENM_LINK);
    // Switched on before any text goes in, so the address is detected as it is inserted.
    edit.SetAutoURLDetect(TRUE);
    CHARFORMAT2 name;
    name.dwMask = CFM_COLOR | CFM_BOLD;
    name.dwEffects = CFE_BOLD;
    name.crTextColor = RGB(0, 0x66, 0xFF);
    // Collapses the selection. A format set on an empty selection applies to the text inserted
    // next, so each ReplaceSel below follows its own format call.
    edit.SetSel(-1, -1);
    edit.SetSelectionCharFormat(name);
    edit.ReplaceSel(L"张三 12:00:00\r\n");
    CHARFORMAT2 plain;
    // Bold is in the mask but not in the effects, which turns it off; a bit missing from the mask
    // would leave the heading's bold in place. CFE_AUTOCOLOR selects the system text colour, so
    // crTextColor is not needed.
    plain.dwMask = CFM_COLOR | CFM_BOLD;
    plain.dwEffects = CFE_AUTOCOLOR;
    edit.SetSelectionCharFormat(plain);
    edit.ReplaceSel(L"  see http://example.cn/help ");
    // The picture, as the message input inserts an emoticon: at the caret, user value 13.
    if (IRichEditOle* ole = edit.GetIRichEditOle()) {
        PICTDESC pd;
        pd.picType = PICTYPE_BITMAP;
        pd.bmp.hbitmap = gallery_detail::FaceBitmap();
        pd.bmp.hpal = nullptr;
        IUnknown* pic = nullptr;
        // TRUE hands the bitmap to the picture object, which deletes it when it is itself
        // destroyed.
        if (SUCCEEDED(OleCreatePictureIndirect(&pd, __uuidof(IUnknown), TRUE, reinterpret_cast<void**>(&pic)))) {
            REOBJECT ro;
            ro.poleobj = pic;
            ro.dwFlags = REO_BELOWBASELINE;
            ro.dwUser = 13;
            ole->InsertObject(&ro);
            // Gives up only the reference from the creation; the control holds its own for as long
            // as the object is in the text.
            pic->Release();
        }
        ole->Release();
    }
    edit.ReplaceSel(L" and a picture.");
    // Without Detach the wrapper's destructor would destroy the window whose handle is returned.
    edit.Detach();

    out.htmlView = vl::mfc::html::CreateBrowser(parent, htmlArea, 902, nullptr);
    std::wstring down = gallery_detail::Arrow(true), up = gallery_detail::Arrow(false);
    // Backslashes start escapes in a script string, so paths placed there need them doubled: C:\a
    // becomes C:\\a. The src attribute in the markup takes the path as it is.
    auto doubled = [](const std::wstring& s) {
        std::wstring d;
        for (wchar_t c : s) {
            d += c;
            if (c == L'\\')
                d += c;
        }
        return d;
    };
    // A row template with three placeholders; %N% is the last digit of the time, so "1" gives
    // 12:00:01.
    std::wstring row = L"<DIV  onmousemove=' setLightBlue(this)' onmouseout='setWhite(this);' style='width:260px;"
                       L"height:28px;word-break:break-all;line-height: 12px;display:block;' id='%ID%'><br/><FONT "
                       L"style='FONT-SIZE: 12px;width:250px;' family=Tahoma><FONT color=#0066FF>我 "
                       L"2024-01-01&nbsp12:00:0%N%</FONT><FONT style='line-height:20px'><br />&nbsp;&nbsp;%TEXT%"
                       L"</FONT></FONT><br /></DIV>";
    // Each replace swaps the first match, and its length must equal that of the placeholder (4, 3
    // and 6). The text goes in as markup without escaping, so callers write entities:
    // "a&nbsp;&lt;&nbsp;b" is shown as "a < b".
    auto make = [&](const std::wstring& id, const std::wstring& n, const std::wstring& text) {
        std::wstring r = row;
        r.replace(r.find(L"%ID%"), 4, id);
        r.replace(r.find(L"%N%"), 3, n);
        r.replace(r.find(L"%TEXT%"), 6, text);
        return r;
    };
    // The script finds a day's arrow by adding "img" to the id of its group, so 2024-01-01 and
    // 2024-01-01img must stay in step. The resend link's address is the id of the second row,
    // which ties it to that message.
    std::wstring page =
        L"<html><head><title>DIV隐藏</title><script type='text/javascript'>function setLightBlue(obj)"
        L"{obj.style.backgroundColor = '#dcf6ff';}function setWhite(obj){obj.style.backgroundColor = 'white';}"
        L"function controlDiv(divId) {var s = document.getElementById(divId).style.display;if (s == 'block') {"
        L"document.getElementById(divId).style.display = 'none';document.getElementById(divId+'img').src = '" +
        doubled(up) +
        L"';} else {document.getElementById(divId).style.display = 'block';document.getElementById(divId+'img').src = '" +
        doubled(down) +
        L"';}}</script><div style='color: #9d9d9d; height: 25px; background-color: #efefef;'><FONT "
        L"style='FONT-SIZE: 12px' family=Tahoma><span onClick=controlDiv('2024-01-01');><img id='2024-01-01img' "
        L"src='" +
        down + L"'>2024-01-01</span></FONT></div><DIV id='2024-01-01'>" +
        make(L"20240101120000000000000000000001", L"1", L"a&nbsp;&lt;&nbsp;b, shown as text") +
        make(L"20240101120000000000000000000002", L"2", L"hello") +
        L"<DIV><FONT color=#FA0000>&nbsp;短信报告 2024-01-01 12:00:03</FONT> <A href=20240101120000000000000000000002>"
        L"<FONT color=#0066FF>重新发送</FONT></A></DIV></DIV></head></html>";
    if (IHTMLDocument2* doc = vl::mfc::html::Document(out.htmlView)) {
        BSTR text = SysAllocString(page.c_str());
        doc->write(text);
        SysFreeString(text);
        // Ends the writing, so the browser can finish loading the page.
        doc->close();
        doc->Release();
    }
    return out;
}
