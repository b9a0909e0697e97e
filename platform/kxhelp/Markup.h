// The cursor-style XML reader and writer the configuration, theme and update files are
// read with. A document has a position at three levels: the parent level being searched,
// the current (main) element in it, and the current child of that element.
//
// Searches only go forward: FindElem finds the next sibling of that name after the current
// element (the first of the level when there is none), FindChildElem the next child after
// the current child; a failed search leaves every position as it was. So an element that
// stands before one found earlier is not found, as the readers of those files expect.
//
// Files are decoded by their declaration: GB2312/GBK/GB18030 through the ANSI code page,
// UTF-8 (or no encoding named) as UTF-8. Save writes the document back in the encoding it
// was read in, byte for byte as read except where SetData changed an element's text.
#pragma once

#include "win/types.h"

#include <memory>
#include <string>
#include <string_view>

class CMarkup {
public:
    CMarkup();
    ~CMarkup();
    CMarkup(const CMarkup&) = delete;
    CMarkup& operator=(const CMarkup&) = delete;

    // Reads and parses the file; 0 (and an empty document) when it cannot be read, names an
    // encoding other than GBK's or UTF-8, or is not well-formed XML.
    BOOL Load(std::wstring_view path);
    // Writes the document (replacing the file in one step); 0 when it cannot.
    BOOL Save(std::wstring_view path) const;

    // An empty name matches any element.
    BOOL FindElem(std::wstring_view name = {});
    // Without a current element, the first element of the level becomes current first.
    BOOL FindChildElem(std::wstring_view name = {});
    // The current element becomes the level searched next, its current child (if any) the
    // current element there.
    BOOL IntoElem();
    // Back to the enclosing level; the element that was entered is current again.
    BOOL OutOfElem();

    // Value of an attribute of the current element; empty when absent.
    std::wstring GetAttrib(std::wstring_view name) const;
    // Text of the current element (entities and CDATA decoded); empty for an element that
    // holds elements.
    std::wstring GetData() const;
    // Replaces the text of the current element, escaping markup characters; 0 when there is
    // no current element or it holds elements.
    BOOL SetData(std::wstring_view text);

    // & < > " as entities, for writers that build XML text themselves.
    static std::wstring EscapeText(std::wstring_view text);
    // Writes bytes a writer built itself, replacing the file in one step as Save does; 0
    // when it cannot.
    static BOOL SaveBytes(std::wstring_view path, std::string_view bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
