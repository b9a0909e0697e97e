// Dialog templates written byte by byte for the dialog tests: DLGTEMPLATEEX (or the older
// DLGTEMPLATE) with its items, as a resource compiler lays them out.
#pragma once

#include "mfc_test_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace mfctest {

// One control of the template. A non-empty cls is written as a string; an empty one makes Build
// write the predefined class atom instead.
struct TemplateItem {
    std::wstring cls;  // empty: use `atom`
    WORD atom = 0;
    std::wstring text;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 40, cy = 14;
    DWORD id = 0;
};

class TemplateBuilder {
public:
    TemplateBuilder(bool extended = true) : m_extended(extended) {}
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    DWORD exStyle = 0;
    short x = 10, y = 10, cx = 200, cy = 120;
    std::wstring title = L"Test dialog";
    std::wstring face = L"MS Shell Dlg";
    WORD pointSize = 8;
    std::vector<TemplateItem> items;

    TemplateBuilder& Add(TemplateItem item)
    {
        items.push_back(std::move(item));
        return *this;
    }

    // Rebuilds the bytes from the current fields, so they may be changed between calls. The
    // pointer refers to m_words and holds until the next Build or the end of the builder.
    const DLGTEMPLATE* Build()
    {
        m_bytes.clear();
        if (m_extended) {
            // Version 1 and the 0xFFFF signature mark the extended form, which stores the extended
            // style before the style; the older form has the reverse order.
            Word(1);
            Word(0xFFFF);
            Dword(0);
            Dword(exStyle);
            Dword(style);
        } else {
            Dword(style);
            Dword(exStyle);
        }
        Word(WORD(items.size()));
        Word(WORD(x));
        Word(WORD(y));
        Word(WORD(cx));
        Word(WORD(cy));
        Word(0);  // menu
        Word(0);  // class
        String(title);
        // A reader expects font fields only when DS_SETFONT is set. Weight, italic and character
        // set exist in the extended form alone.
        if (style & DS_SETFONT) {
            Word(pointSize);
            if (m_extended) {
                Word(400);
                m_bytes.push_back(0);
                m_bytes.push_back(1);
            }
            String(face);
        }
        for (const auto& it : items) {
            // Each item starts on a DWORD boundary. With the default title and face the extended
            // header takes 86 bytes, so two zero bytes bring the first item to 88.
            while (m_bytes.size() % 4)
                m_bytes.push_back(0);
            if (m_extended) {
                Dword(0);
                Dword(it.exStyle);
                Dword(it.style);
            } else {
                Dword(it.style);
                Dword(it.exStyle);
            }
            Word(WORD(it.x));
            Word(WORD(it.y));
            Word(WORD(it.cx));
            Word(WORD(it.cy));
            if (m_extended)
                Dword(it.id);
            else
                Word(WORD(it.id));
            if (it.cls.empty()) {
                // 0xFFFF announces an atom; without it the next word would be read as the first
                // character of a class name.
                Word(0xFFFF);
                Word(it.atom);
            } else {
                String(it.cls);
            }
            String(it.text);
            Word(0);  // no creation data
        }
        // Word-aligned storage for the WORD reads.
        m_words.assign((m_bytes.size() + 1) / 2, 0);
        std::memcpy(m_words.data(), m_bytes.data(), m_bytes.size());
        return reinterpret_cast<const DLGTEMPLATE*>(m_words.data());
    }

private:
    void Word(WORD v)
    {
        // Low byte first, as Windows reads a WORD. Dword keeps the same order by writing its low
        // half first.
        m_bytes.push_back(BYTE(v & 0xFF));
        m_bytes.push_back(BYTE(v >> 8));
    }
    void Dword(DWORD v)
    {
        Word(WORD(v & 0xFFFF));
        Word(WORD(v >> 16));
    }
    void String(const std::wstring& s)
    {
        for (wchar_t c : s)
            Word(WORD(c));
        Word(0);
    }
    bool m_extended;
    std::vector<BYTE> m_bytes;
    std::vector<uint32_t> m_words;
};

inline TemplateItem Button(DWORD id, const wchar_t* text, DWORD style, short x, short y, short cx = 50, short cy = 14)
{
    TemplateItem t;
    // 0x0080 is the atom dialog templates use for the Button class, so cls stays empty.
    t.atom = 0x0080;
    t.text = text;
    t.style = WS_CHILD | WS_VISIBLE | style;
    t.id = id;
    t.x = x;
    t.y = y;
    t.cx = cx;
    t.cy = cy;
    return t;
}

} // namespace mfctest
