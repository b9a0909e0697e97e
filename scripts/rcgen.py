#!/usr/bin/env python3
"""Compiles a resource script (.rc) into a C++ table of resources for one module.

    rcgen.py <script.rc> -o <table.cpp> [--depfile <file.d>] [-I <dir>]...

The script is the usual resource-script language, the part of it this project uses:
#include / #define / #ifdef / #ifndef / #if / #else / #endif / #pragma, STRINGTABLE,
DIALOG and DIALOGEX with their control statements, MENU and MENUEX, and file resources
(BITMAP, ICON, CURSOR, RCDATA and custom kinds such as PNG or IMAGE). Dialogs, menus and
string blocks are written in the standard binary layouts, so the code reading them parses
bytes as on Windows. Scripts are UTF-8.

A fault in the script stops the build with "file:line: error: ..." on stderr.
"""

import argparse
import os
import re
import struct
import sys


class RcError(Exception):
    def __init__(self, where, message):
        super().__init__(f"{where[0]}:{where[1]}: error: {message}")


# --- the system's constants a script may name ------------------------------------------

def _constants():
    c = {}
    def put(prefix, table):
        for k, v in table.items():
            c[prefix + k] = v
    put("WS_", {"OVERLAPPED": 0, "POPUP": 0x80000000, "CHILD": 0x40000000, "MINIMIZE": 0x20000000,
                "VISIBLE": 0x10000000, "DISABLED": 0x08000000, "CLIPSIBLINGS": 0x04000000,
                "CLIPCHILDREN": 0x02000000, "MAXIMIZE": 0x01000000, "CAPTION": 0x00C00000,
                "BORDER": 0x00800000, "DLGFRAME": 0x00400000, "VSCROLL": 0x00200000,
                "HSCROLL": 0x00100000, "SYSMENU": 0x00080000, "THICKFRAME": 0x00040000,
                "SIZEBOX": 0x00040000, "GROUP": 0x00020000, "TABSTOP": 0x00010000,
                "MINIMIZEBOX": 0x00020000, "MAXIMIZEBOX": 0x00010000, "OVERLAPPEDWINDOW": 0x00CF0000,
                "POPUPWINDOW": 0x80880000, "CHILDWINDOW": 0x40000000, "TILED": 0, "ICONIC": 0x20000000})
    put("WS_EX_", {"DLGMODALFRAME": 0x1, "NOPARENTNOTIFY": 0x4, "TOPMOST": 0x8, "ACCEPTFILES": 0x10,
                   "TRANSPARENT": 0x20, "MDICHILD": 0x40, "TOOLWINDOW": 0x80, "WINDOWEDGE": 0x100,
                   "CLIENTEDGE": 0x200, "CONTEXTHELP": 0x400, "RIGHT": 0x1000, "LEFT": 0,
                   "RTLREADING": 0x2000, "LTRREADING": 0, "LEFTSCROLLBAR": 0x4000, "RIGHTSCROLLBAR": 0,
                   "CONTROLPARENT": 0x10000, "STATICEDGE": 0x20000, "APPWINDOW": 0x40000,
                   "LAYERED": 0x80000, "NOINHERITLAYOUT": 0x100000, "LAYOUTRTL": 0x400000,
                   "COMPOSITED": 0x2000000, "NOACTIVATE": 0x8000000, "OVERLAPPEDWINDOW": 0x300,
                   "PALETTEWINDOW": 0x188})
    put("DS_", {"ABSALIGN": 0x1, "SYSMODAL": 0x2, "3DLOOK": 0x4, "FIXEDSYS": 0x8, "NOFAILCREATE": 0x10,
                "LOCALEDIT": 0x20, "SETFONT": 0x40, "MODALFRAME": 0x80, "NOIDLEMSG": 0x100,
                "SETFOREGROUND": 0x200, "CONTROL": 0x400, "CENTER": 0x800, "CENTERMOUSE": 0x1000,
                "CONTEXTHELP": 0x2000, "SHELLFONT": 0x48})
    put("BS_", {"PUSHBUTTON": 0, "DEFPUSHBUTTON": 1, "CHECKBOX": 2, "AUTOCHECKBOX": 3, "RADIOBUTTON": 4,
                "3STATE": 5, "AUTO3STATE": 6, "GROUPBOX": 7, "USERBUTTON": 8, "AUTORADIOBUTTON": 9,
                "PUSHBOX": 0xA, "OWNERDRAW": 0xB, "TYPEMASK": 0xF, "LEFTTEXT": 0x20, "RIGHTBUTTON": 0x20,
                "TEXT": 0, "ICON": 0x40, "BITMAP": 0x80, "LEFT": 0x100, "RIGHT": 0x200, "CENTER": 0x300,
                "TOP": 0x400, "BOTTOM": 0x800, "VCENTER": 0xC00, "PUSHLIKE": 0x1000,
                "MULTILINE": 0x2000, "NOTIFY": 0x4000, "FLAT": 0x8000})
    put("ES_", {"LEFT": 0, "CENTER": 1, "RIGHT": 2, "MULTILINE": 4, "UPPERCASE": 8, "LOWERCASE": 0x10,
                "PASSWORD": 0x20, "AUTOVSCROLL": 0x40, "AUTOHSCROLL": 0x80, "NOHIDESEL": 0x100,
                "OEMCONVERT": 0x400, "READONLY": 0x800, "WANTRETURN": 0x1000, "NUMBER": 0x2000})
    put("SS_", {"LEFT": 0, "CENTER": 1, "RIGHT": 2, "ICON": 3, "BLACKRECT": 4, "GRAYRECT": 5,
                "WHITERECT": 6, "BLACKFRAME": 7, "GRAYFRAME": 8, "WHITEFRAME": 9, "USERITEM": 0xA,
                "SIMPLE": 0xB, "LEFTNOWORDWRAP": 0xC, "OWNERDRAW": 0xD, "BITMAP": 0xE,
                "ENHMETAFILE": 0xF, "ETCHEDHORZ": 0x10, "ETCHEDVERT": 0x11, "ETCHEDFRAME": 0x12,
                "TYPEMASK": 0x1F, "REALSIZECONTROL": 0x40, "NOPREFIX": 0x80, "NOTIFY": 0x100,
                "CENTERIMAGE": 0x200, "RIGHTJUST": 0x400, "REALSIZEIMAGE": 0x800, "SUNKEN": 0x1000,
                "EDITCONTROL": 0x2000, "ENDELLIPSIS": 0x4000, "PATHELLIPSIS": 0x8000,
                "WORDELLIPSIS": 0xC000, "ELLIPSISMASK": 0xC000})
    put("LBS_", {"NOTIFY": 0x1, "SORT": 0x2, "NOREDRAW": 0x4, "MULTIPLESEL": 0x8, "OWNERDRAWFIXED": 0x10,
                 "OWNERDRAWVARIABLE": 0x20, "HASSTRINGS": 0x40, "USETABSTOPS": 0x80,
                 "NOINTEGRALHEIGHT": 0x100, "MULTICOLUMN": 0x200, "WANTKEYBOARDINPUT": 0x400,
                 "EXTENDEDSEL": 0x800, "DISABLENOSCROLL": 0x1000, "NODATA": 0x2000, "NOSEL": 0x4000,
                 "COMBOBOX": 0x8000, "STANDARD": 0x00A00003})
    put("CBS_", {"SIMPLE": 0x1, "DROPDOWN": 0x2, "DROPDOWNLIST": 0x3, "OWNERDRAWFIXED": 0x10,
                 "OWNERDRAWVARIABLE": 0x20, "AUTOHSCROLL": 0x40, "OEMCONVERT": 0x80, "SORT": 0x100,
                 "HASSTRINGS": 0x200, "NOINTEGRALHEIGHT": 0x400, "DISABLENOSCROLL": 0x800,
                 "UPPERCASE": 0x2000, "LOWERCASE": 0x4000})
    put("SBS_", {"HORZ": 0, "VERT": 1, "TOPALIGN": 2, "LEFTALIGN": 2, "BOTTOMALIGN": 4, "RIGHTALIGN": 4,
                 "SIZEBOXTOPLEFTALIGN": 2, "SIZEBOXBOTTOMRIGHTALIGN": 4, "SIZEBOX": 8, "SIZEGRIP": 0x10})
    put("PBS_", {"SMOOTH": 1, "VERTICAL": 4, "MARQUEE": 8})
    put("UDS_", {"WRAP": 1, "SETBUDDYINT": 2, "ALIGNRIGHT": 4, "ALIGNLEFT": 8, "AUTOBUDDY": 0x10,
                 "ARROWKEYS": 0x20, "HORZ": 0x40, "NOTHOUSANDS": 0x80, "HOTTRACK": 0x100})
    put("LVS_", {"ICON": 0, "REPORT": 1, "SMALLICON": 2, "LIST": 3, "SINGLESEL": 4, "SHOWSELALWAYS": 8,
                 "SORTASCENDING": 0x10, "SORTDESCENDING": 0x20, "SHAREIMAGELISTS": 0x40,
                 "NOLABELWRAP": 0x80, "AUTOARRANGE": 0x100, "EDITLABELS": 0x200, "OWNERDRAWFIXED": 0x400,
                 "ALIGNLEFT": 0x800, "OWNERDATA": 0x1000, "NOSCROLL": 0x2000, "NOCOLUMNHEADER": 0x4000,
                 "NOSORTHEADER": 0x8000})
    put("TVS_", {"HASBUTTONS": 1, "HASLINES": 2, "LINESATROOT": 4, "EDITLABELS": 8,
                 "DISABLEDRAGDROP": 0x10, "SHOWSELALWAYS": 0x20, "RTLREADING": 0x40, "NOTOOLTIPS": 0x80,
                 "CHECKBOXES": 0x100, "TRACKSELECT": 0x200, "SINGLEEXPAND": 0x400, "INFOTIP": 0x800,
                 "FULLROWSELECT": 0x1000, "NOSCROLL": 0x2000, "NONEVENHEIGHT": 0x4000, "NOHSCROLL": 0x8000})
    put("TCS_", {"SCROLLOPPOSITE": 1, "BOTTOM": 2, "RIGHT": 2, "MULTISELECT": 4, "FLATBUTTONS": 8,
                 "FORCEICONLEFT": 0x10, "FORCELABELLEFT": 0x20, "HOTTRACK": 0x40, "VERTICAL": 0x80,
                 "TABS": 0, "BUTTONS": 0x100, "SINGLELINE": 0, "MULTILINE": 0x200, "RIGHTJUSTIFY": 0,
                 "FIXEDWIDTH": 0x400, "RAGGEDRIGHT": 0x800, "FOCUSONBUTTONDOWN": 0x1000,
                 "OWNERDRAWFIXED": 0x2000, "TOOLTIPS": 0x4000, "FOCUSNEVER": 0x8000})
    put("DTS_", {"SHORTDATEFORMAT": 0, "UPDOWN": 1, "SHOWNONE": 2, "LONGDATEFORMAT": 4, "TIMEFORMAT": 9,
                 "APPCANPARSE": 0x10, "RIGHTALIGN": 0x20})
    put("MCS_", {"DAYSTATE": 1, "MULTISELECT": 2, "WEEKNUMBERS": 4, "NOTODAYCIRCLE": 8, "NOTODAY": 0x10})
    put("MF_", {"STRING": 0, "ENABLED": 0, "GRAYED": 1, "DISABLED": 2, "BITMAP": 4, "CHECKED": 8,
                "POPUP": 0x10, "MENUBARBREAK": 0x20, "MENUBREAK": 0x40, "END": 0x80, "OWNERDRAW": 0x100,
                "SEPARATOR": 0x800, "HELP": 0x4000, "RIGHTJUSTIFY": 0x4000})
    put("MFT_", {"STRING": 0, "BITMAP": 4, "MENUBARBREAK": 0x20, "MENUBREAK": 0x40, "OWNERDRAW": 0x100,
                 "RADIOCHECK": 0x200, "SEPARATOR": 0x800, "RIGHTORDER": 0x2000, "RIGHTJUSTIFY": 0x4000})
    put("MFS_", {"GRAYED": 3, "DISABLED": 3, "CHECKED": 8, "HILITE": 0x80, "ENABLED": 0, "UNCHECKED": 0,
                 "UNHILITE": 0, "DEFAULT": 0x1000})
    put("ID", {"OK": 1, "CANCEL": 2, "ABORT": 3, "RETRY": 4, "IGNORE": 5, "YES": 6, "NO": 7, "CLOSE": 8,
               "HELP": 9})
    c["IDC_STATIC"] = -1
    put("FW_", {"DONTCARE": 0, "THIN": 100, "EXTRALIGHT": 200, "LIGHT": 300, "NORMAL": 400, "REGULAR": 400,
                "MEDIUM": 500, "SEMIBOLD": 600, "BOLD": 700, "EXTRABOLD": 800, "HEAVY": 900})
    put("", {"ANSI_CHARSET": 0, "DEFAULT_CHARSET": 1, "SYMBOL_CHARSET": 2, "GB2312_CHARSET": 134})
    return c


CONSTANTS = _constants()

# Classes with a predefined atom in a dialog template.
CLASS_ATOMS = {"button": 0x80, "edit": 0x81, "static": 0x82, "listbox": 0x83, "scrollbar": 0x84,
               "combobox": 0x85}

WS_CHILD_VISIBLE = 0x50000000
WS_TABSTOP = 0x00010000
WS_GROUP = 0x00020000
WS_BORDER = 0x00800000

# Control statements: class, default style, whether the text argument comes first.
CONTROLS = {
    "LTEXT": ("static", 0x0 | WS_GROUP, True),
    "CTEXT": ("static", 0x1 | WS_GROUP, True),
    "RTEXT": ("static", 0x2 | WS_GROUP, True),
    "PUSHBUTTON": ("button", 0x0 | WS_TABSTOP, True),
    "DEFPUSHBUTTON": ("button", 0x1 | WS_TABSTOP, True),
    "CHECKBOX": ("button", 0x2 | WS_TABSTOP, True),
    "AUTOCHECKBOX": ("button", 0x3 | WS_TABSTOP, True),
    "RADIOBUTTON": ("button", 0x4 | WS_TABSTOP, True),
    "STATE3": ("button", 0x5 | WS_TABSTOP, True),
    "AUTO3STATE": ("button", 0x6 | WS_TABSTOP, True),
    "GROUPBOX": ("button", 0x7, True),
    "AUTORADIOBUTTON": ("button", 0x9 | WS_TABSTOP, True),
    "PUSHBOX": ("button", 0xA | WS_TABSTOP, True),
    "EDITTEXT": ("edit", 0x0 | WS_BORDER | WS_TABSTOP, False),
    "LISTBOX": ("listbox", 0x1 | WS_BORDER, False),
    "COMBOBOX": ("combobox", 0x1 | WS_TABSTOP, False),
    "SCROLLBAR": ("scrollbar", 0x0, False),
    "ICON": ("static", 0x3, True),
}

RT = {"CURSOR": 1, "BITMAP": 2, "ICON": 3, "MENU": 4, "DIALOG": 5, "STRING": 6, "RCDATA": 10,
      "GROUP_CURSOR": 12, "GROUP_ICON": 14, "HTML": 23}

# Memory options older scripts carry after the kind; they mean nothing here.
MEMORY_OPTIONS = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE", "PRELOAD", "LOADONCALL", "SHARED",
                  "NONSHARED"}


# --- tokens --------------------------------------------------------------------------------

class Tok:
    __slots__ = ("kind", "value", "where", "wide")

    def __init__(self, kind, value, where, wide=False):
        self.kind, self.value, self.where, self.wide = kind, value, where, wide

    def __repr__(self):
        return f"{self.kind}:{self.value!r}"


ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "a": "\a", "b": "\b", "f": "\f", "v": "\v", "\\": "\\",
           '"': '"', "'": "'", "0": "\0"}


def read_string(text, i, where):
    """Reads a quoted string starting after its opening quote; returns (value, next index)."""
    out = []
    while True:
        if i >= len(text) or text[i] == "\n":
            raise RcError(where, "unterminated string")
        ch = text[i]
        if ch == '"':
            if i + 1 < len(text) and text[i + 1] == '"':
                out.append('"')
                i += 2
                continue
            return "".join(out), i + 1
        if ch == "\\":
            if i + 1 >= len(text):
                raise RcError(where, "unterminated string")
            e = text[i + 1]
            if e in "xX":
                m = re.match(r"[0-9a-fA-F]{1,4}", text[i + 2:])
                if not m:
                    raise RcError(where, "bad \\x escape in string")
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            if e in ESCAPES:
                out.append(ESCAPES[e])
                i += 2
                continue
            raise RcError(where, f"unknown escape \\{e} in string")
        out.append(ch)
        i += 1


TOKEN_RE = re.compile(r"""
    (?P<space>[ \t\r\f\v]+)
  | (?P<newline>\n)
  | (?P<lcomment>//[^\n]*)
  | (?P<bcomment>/\*)
  | (?P<string>L?")
  | (?P<number>(?:0[xX][0-9a-fA-F]+|[0-9]+)[lLuU]*)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>[,|&+\-~(){}*/<>!=])
""", re.VERBOSE)


def tokenize(text, file, first_line=1):
    toks = []
    line = first_line
    i = 0
    while i < len(text):
        m = TOKEN_RE.match(text, i)
        if not m:
            raise RcError((file, line), f"unexpected character {text[i]!r}")
        kind = m.lastgroup
        where = (file, line)
        if kind == "newline":
            line += 1
            i = m.end()
        elif kind in ("space", "lcomment"):
            i = m.end()
        elif kind == "bcomment":
            end = text.find("*/", m.end())
            if end < 0:
                raise RcError(where, "unterminated comment")
            line += text.count("\n", i, end)
            i = end + 2
        elif kind == "string":
            value, i = read_string(text, m.end(), where)
            toks.append(Tok("str", value, where, wide=m.group(0).startswith("L")))
        elif kind == "number":
            digits = m.group(0).rstrip("lLuU")
            toks.append(Tok("num", int(digits, 0) if not re.fullmatch(r"0[0-9]+", digits) else int(digits, 8),
                            where, wide=m.group(0).lower().endswith("l")))
            i = m.end()
        elif kind == "ident":
            toks.append(Tok("id", m.group(0), where))
            i = m.end()
        else:
            toks.append(Tok("p", m.group(0), where))
            i = m.end()
    return toks


# --- preprocessing ---------------------------------------------------------------------------

class Preprocessor:
    """Line-level directives; keeps the #define symbols and returns the script's other lines."""

    def __init__(self, include_dirs):
        self.defines = {}
        self.include_dirs = include_dirs
        self.deps = []

    def define_value(self, name, where):
        if name in self.defines:
            body, bwhere = self.defines[name]
            return self.evaluate(body, bwhere)
        raise RcError(where, f"undefined symbol {name}")

    def evaluate(self, text, where):
        toks = tokenize(text, where[0], where[1])
        if not toks:
            return 0
        p = Parser(toks, self)
        value = p.expr(allow_defined=True)
        if not p.done():
            raise RcError(where, f"cannot evaluate '{text.strip()}'")
        return value

    def find_include(self, name, base, where):
        for d in [os.path.dirname(base)] + self.include_dirs:
            path = os.path.join(d, name)
            if os.path.isfile(path):
                return path
        raise RcError(where, f"cannot find include file {name}")

    def run(self, path, out_lines, is_header=False):
        self.deps.append(path)
        try:
            with open(path, "rb") as f:
                raw = f.read()
        except OSError as e:
            raise RcError((path, 1), f"cannot read: {e.strerror}")
        if raw.startswith(b"\xef\xbb\xbf"):
            raw = raw[3:]
        try:
            text = raw.decode("utf-8")
        except UnicodeDecodeError as e:
            line = raw[:e.start].count(b"\n") + 1
            raise RcError((path, line), "not UTF-8 text")
        stack = []  # (active, a branch was taken, where it opened)
        lines = text.split("\n")
        n = 0
        while n < len(lines):
            line = lines[n]
            where = (path, n + 1)
            # Continued directive lines.
            first = n
            while line.rstrip().endswith("\\") and line.lstrip().startswith("#") and n + 1 < len(lines):
                n += 1
                line = line.rstrip()[:-1] + " " + lines[n]
            n += 1
            active = all(e[0] for e in stack)
            s = line.strip()
            if s.startswith("#"):
                m = re.match(r"#\s*(\w+)\s*(.*)$", s)
                if not m:
                    raise RcError(where, "malformed directive")
                d, rest = m.group(1), re.sub(r"//.*$", "", m.group(2)).strip()
                if d in ("ifdef", "ifndef"):
                    name = rest.split()[0] if rest else ""
                    if not name:
                        raise RcError(where, f"#{d} needs a name")
                    cond = (name in self.defines) == (d == "ifdef")
                    stack.append((cond if active else False, cond, where))
                elif d == "if":
                    cond = bool(self.evaluate(rest, where)) if active else False
                    stack.append((cond, cond, where))
                elif d == "elif":
                    if not stack:
                        raise RcError(where, "#elif without #if")
                    _, taken, opened = stack.pop()
                    outer = all(e[0] for e in stack)
                    cond = (not taken) and outer and bool(self.evaluate(rest, where))
                    stack.append((cond, taken or cond, opened))
                elif d == "else":
                    if not stack:
                        raise RcError(where, "#else without #if")
                    _, taken, opened = stack.pop()
                    stack.append((not taken and all(e[0] for e in stack), True, opened))
                elif d == "endif":
                    if not stack:
                        raise RcError(where, "#endif without #if")
                    stack.pop()
                elif not active:
                    pass
                elif d == "define":
                    m2 = re.match(r"([A-Za-z_]\w*)(\([^)]*\))?\s*(.*)$", rest)
                    if not m2:
                        raise RcError(where, "malformed #define")
                    if not m2.group(2):
                        self.defines[m2.group(1)] = (m2.group(3), where)
                elif d == "undef":
                    self.defines.pop(rest.split()[0] if rest else "", None)
                elif d == "include":
                    m2 = re.match(r'"([^"]+)"|<([^>]+)>', rest)
                    if not m2:
                        raise RcError(where, "malformed #include")
                    if m2.group(1):
                        self.run(self.find_include(m2.group(1), path, where), out_lines, True)
                    # <...>: the system's own headers; their names are known here already.
                elif d in ("pragma", "error", "line"):
                    if d == "error":
                        raise RcError(where, f"#error {rest}")
                else:
                    raise RcError(where, f"unsupported directive #{d}")
                for _ in range(first, n):
                    out_lines.append(("", (path, _ + 1)))
                continue
            for k in range(first, n):
                out_lines.append((lines[k] if active and not is_header else "", (path, k + 1)))
        if stack:
            raise RcError(stack[-1][2], "#if without #endif")


# --- parsing ---------------------------------------------------------------------------------

class Parser:
    def __init__(self, toks, pp):
        self.toks = toks
        self.i = 0
        self.pp = pp

    def done(self):
        return self.i >= len(self.toks)

    def peek(self, k=0):
        j = self.i + k
        return self.toks[j] if j < len(self.toks) else None

    def where(self):
        t = self.peek()
        if t:
            return t.where
        return self.toks[-1].where if self.toks else ("?", 0)

    def next(self, what="more input"):
        t = self.peek()
        if not t:
            raise RcError(self.where(), f"unexpected end of file, expected {what}")
        self.i += 1
        return t

    def is_p(self, value, k=0):
        t = self.peek(k)
        return t is not None and t.kind == "p" and t.value == value

    def is_word(self, *words, k=0):
        t = self.peek(k)
        return t is not None and t.kind == "id" and t.value.upper() in words

    def expect_p(self, value):
        t = self.next(f"'{value}'")
        if t.kind != "p" or t.value != value:
            raise RcError(t.where, f"expected '{value}', found '{t.value}'")

    def comma(self):
        if self.is_p(","):
            self.i += 1
            return True
        return False

    # Expressions: | & + - and unary ~ - over numbers, defined symbols and the system's constants.
    def expr(self, allow_defined=False):
        return self._or(allow_defined)

    def _or(self, ad):
        v = self._and(ad)
        while self.is_p("|"):
            self.i += 1
            v |= self._and(ad)
        return v

    def _and(self, ad):
        v = self._add(ad)
        while self.is_p("&"):
            self.i += 1
            v &= self._add(ad)
        return v

    def _add(self, ad):
        v = self._mul(ad)
        while self.is_p("+") or self.is_p("-"):
            op = self.next().value
            r = self._mul(ad)
            v = v + r if op == "+" else v - r
        return v

    def _mul(self, ad):
        v = self._unary(ad)
        while self.is_p("*") or self.is_p("/"):
            op = self.next().value
            r = self._unary(ad)
            if op == "/" and r == 0:
                raise RcError(self.where(), "division by zero")
            v = v * r if op == "*" else int(v / r)
        return v

    def _unary(self, ad):
        t = self.next("a number or a symbol")
        if t.kind == "p" and t.value == "~":
            return ~self._unary(ad)
        if t.kind == "p" and t.value == "-":
            return -self._unary(ad)
        if t.kind == "p" and t.value == "!":
            return int(not self._unary(ad))
        if t.kind == "p" and t.value == "(":
            v = self.expr(ad)
            self.expect_p(")")
            return v
        if t.kind == "num":
            return t.value
        if t.kind == "id":
            if ad and t.value == "defined":
                paren = self.is_p("(")
                if paren:
                    self.i += 1
                name = self.next("a name")
                if paren:
                    self.expect_p(")")
                return int(name.value in self.pp.defines)
            return self.symbol(t)
        raise RcError(t.where, f"expected a number or a symbol, found '{t.value}'")

    def symbol(self, t):
        if t.value in self.pp.defines:
            return self.pp.define_value(t.value, t.where)
        if t.value in CONSTANTS:
            return CONSTANTS[t.value]
        raise RcError(t.where, f"undefined symbol {t.value}")

    # Style lists: "A | B | NOT C" starting from a default.
    def style(self, base=0):
        v = base
        while True:
            if self.is_word("NOT"):
                self.i += 1
                v &= ~self._and(False)
            else:
                v |= self._and(False)
            if not self.is_p("|"):
                return v & 0xFFFFFFFF
            self.i += 1

    def name_or_id(self):
        """A resource's name: a number, a defined symbol, or else the name as text."""
        t = self.next("a resource name")
        if t.kind == "num":
            return t.value & 0xFFFF
        if t.kind == "str":
            return t.value.upper()
        if t.kind == "id":
            if t.value in self.pp.defines:
                return self.pp.define_value(t.value, t.where) & 0xFFFF
            return t.value.upper()
        raise RcError(t.where, f"expected a resource name, found '{t.value}'")

    def text(self):
        t = self.next("a quoted string")
        if t.kind != "str":
            raise RcError(t.where, f"expected a quoted string, found '{t.value}'")
        return t.value

    def begin(self):
        t = self.next("BEGIN")
        if not ((t.kind == "id" and t.value.upper() == "BEGIN") or (t.kind == "p" and t.value == "{")):
            raise RcError(t.where, f"expected BEGIN, found '{t.value}'")

    def at_end(self):
        if self.is_word("END") or self.is_p("}"):
            self.i += 1
            return True
        if self.done():
            raise RcError(self.where(), "missing END")
        return False


# --- binary layouts --------------------------------------------------------------------------

def u16(s):
    return s.encode("utf-16-le")


def sz(s):
    return u16(s) + b"\0\0"


def sz_or_ord(v):
    if v is None:
        return b"\0\0"
    if isinstance(v, int):
        return struct.pack("<HH", 0xFFFF, v & 0xFFFF)
    return sz(v)


def align4(b):
    return b + b"\0" * (-len(b) % 4)


class Dialog:
    def __init__(self, ex, where):
        self.ex = ex
        self.where = where
        self.rect = (0, 0, 0, 0)
        self.help_id = 0
        self.style = None
        self.exstyle = 0
        self.caption = None
        self.font = None
        self.menu = None
        self.cls = None
        self.items = []

    def encode(self):
        style = self.style
        if style is None:
            style = 0x80880000  # WS_POPUP | WS_BORDER | WS_SYSMENU
            if self.caption is not None:
                style |= 0x00C00000
        if self.font:
            style |= 0x40  # DS_SETFONT
        x, y, cx, cy = self.rect
        if self.ex:
            b = struct.pack("<HHIIIHhhhh", 1, 0xFFFF, self.help_id, self.exstyle, style, len(self.items),
                            x, y, cx, cy)
        else:
            b = struct.pack("<IIHhhhh", style, self.exstyle, len(self.items), x, y, cx, cy)
        b += sz_or_ord(self.menu) + sz_or_ord(self.cls) + sz(self.caption or "")
        if self.font:
            size, face, weight, italic, charset = self.font
            if self.ex:
                b += struct.pack("<HHBB", size, weight, italic, charset)
            else:
                b += struct.pack("<H", size)
            b += sz(face)
        for it in self.items:
            b = align4(b)
            x, y, cx, cy = it["rect"]
            if self.ex:
                b += struct.pack("<IIIhhhhI", it["help"], it["exstyle"], it["style"], x, y, cx, cy,
                                 it["id"] & 0xFFFFFFFF)
            else:
                b += struct.pack("<IIhhhhH", it["style"], it["exstyle"], x, y, cx, cy, it["id"] & 0xFFFF)
            b += sz_or_ord(it["cls"]) + sz_or_ord(it["text"]) + struct.pack("<H", 0)
        return b


def parse_dialog(p, ex, where):
    d = Dialog(ex, where)
    while p.is_word(*MEMORY_OPTIONS):
        p.i += 1
    nums = [p.expr()]
    while p.comma():
        nums.append(p.expr())
    if len(nums) < 4 or len(nums) > (5 if ex else 4):
        raise RcError(where, f"{'DIALOGEX' if ex else 'DIALOG'} needs x, y, width, height"
                             f"{' [, help id]' if ex else ''}")
    d.rect = tuple(nums[:4])
    if len(nums) == 5:
        d.help_id = nums[4]
    while not (p.is_word("BEGIN") or p.is_p("{")):
        t = p.next("BEGIN")
        if t.kind != "id":
            raise RcError(t.where, f"unexpected '{t.value}' in the dialog's options")
        w = t.value.upper()
        if w == "STYLE":
            d.style = p.style()
        elif w == "EXSTYLE":
            d.exstyle = p.style()
        elif w == "CAPTION":
            d.caption = p.text()
        elif w == "FONT":
            size = p.expr()
            if not p.comma():
                raise RcError(t.where, "FONT needs a size and a face name")
            face = p.text()
            extra = []
            while p.comma():
                extra.append(p.expr())
            if len(extra) > 3 or (extra and not ex):
                raise RcError(t.where, "too many FONT arguments")
            extra += [0, 0, 1][len(extra):]
            d.font = (size, face, extra[0], extra[1], extra[2])
        elif w == "MENU":
            d.menu = p.name_or_id()
        elif w == "CLASS":
            c = p.next("a class")
            d.cls = c.value if c.kind == "str" else p.symbol(c) if c.kind == "id" else c.value
        elif w in ("LANGUAGE",):
            p.expr()
            p.comma()
            p.expr()
        elif w in ("CHARACTERISTICS", "VERSION"):
            p.expr()
        else:
            raise RcError(t.where, f"unknown dialog option {t.value}")
    p.begin()
    while not p.at_end():
        t = p.next("a control")
        if t.kind != "id":
            raise RcError(t.where, f"expected a control statement, found '{t.value}'")
        w = t.value.upper()
        args_where = t.where
        item = {"help": 0, "exstyle": 0}
        if w == "CONTROL":
            item["text"] = control_text(p)
            need_comma(p, args_where, w)
            item["id"] = p.expr()
            need_comma(p, args_where, w)
            c = p.next("a class")
            if c.kind == "str":
                cls = c.value
            elif c.kind == "id" and c.value.upper() in CLASS_ATOMS:
                cls = c.value
            else:
                raise RcError(c.where, f"expected a class name, found '{c.value}'")
            item["cls"] = CLASS_ATOMS.get(cls.lower(), cls)
            need_comma(p, args_where, w)
            item["style"] = p.style(WS_CHILD_VISIBLE)
            rect = []
            for _ in range(4):
                need_comma(p, args_where, w)
                rect.append(p.expr())
            item["rect"] = tuple(rect)
            if p.comma():
                item["exstyle"] = p.style()
                if p.comma():
                    item["help"] = p.expr()
        elif w in CONTROLS:
            cls, default, has_text = CONTROLS[w]
            item["cls"] = CLASS_ATOMS[cls]
            if has_text:
                item["text"] = control_text(p)
                need_comma(p, args_where, w)
            else:
                item["text"] = ""
            item["id"] = p.expr()
            coords = []
            count = 2 if w == "ICON" else 4
            for _ in range(count):
                need_comma(p, args_where, w)
                coords.append(p.expr())
            if w == "ICON":
                if p.comma():
                    coords.append(p.expr())
                    need_comma(p, args_where, w)
                    coords.append(p.expr())
                else:
                    coords += [0, 0]
            item["rect"] = tuple(coords)
            item["style"] = WS_CHILD_VISIBLE | default
            if p.comma():
                item["style"] = p.style(item["style"])
                if p.comma():
                    item["exstyle"] = p.style()
                    if ex and p.comma():
                        item["help"] = p.expr()
        else:
            raise RcError(t.where, f"unknown control statement {t.value}")
        if (p.is_word("BEGIN") or p.is_p("{")):
            raise RcError(p.where(), "control data blocks are not supported")
        d.items.append(item)
    return d.encode()


def need_comma(p, where, stmt):
    if not p.comma():
        t = p.peek()
        found = f", found '{t.value}'" if t else ""
        raise RcError(t.where if t else where, f"{stmt}: missing argument{found}")


def control_text(p):
    t = p.peek()
    if t and t.kind == "str":
        p.i += 1
        return t.value
    return p.expr() & 0xFFFF


def parse_menu(p, ex, where):
    while p.is_word(*MEMORY_OPTIONS):
        p.i += 1
    if p.is_word("LANGUAGE"):
        p.i += 1
        p.expr(); p.comma(); p.expr()
    p.begin()
    items = parse_menu_items(p, ex)
    if ex:
        return struct.pack("<HHI", 1, 4, 0) + encode_menuex(items)
    return struct.pack("<HH", 0, 0) + encode_menu(items)


MENU_OPTIONS = {"CHECKED": 0x8, "GRAYED": 0x1, "INACTIVE": 0x2, "MENUBARBREAK": 0x20, "MENUBREAK": 0x40,
                "HELP": 0x4000}


def parse_menu_items(p, ex):
    items = []
    while not p.at_end():
        t = p.next("MENUITEM or POPUP")
        w = t.value.upper() if t.kind == "id" else ""
        if w not in ("MENUITEM", "POPUP"):
            raise RcError(t.where, f"expected MENUITEM or POPUP, found '{t.value}'")
        it = {"popup": w == "POPUP", "text": "", "id": 0, "flags": 0, "type": 0, "state": 0, "help": 0,
              "children": []}
        if w == "MENUITEM" and p.is_word("SEPARATOR"):
            p.i += 1
            if ex:
                it["type"] = 0x800
        elif ex:
            it["text"] = p.text()
            args = []
            while p.comma():
                if p.is_p(","):
                    args.append(None)
                    continue
                args.append(p.expr())
            limit = 4 if it["popup"] else 3
            if len(args) > limit:
                raise RcError(t.where, f"too many {w} arguments")
            args += [None] * (limit - len(args))
            it["id"], it["type"], it["state"] = (a or 0 for a in args[:3])
            if it["popup"]:
                it["help"] = args[3] or 0
        else:
            it["text"] = p.text()
            if not it["popup"]:
                need_comma(p, t.where, w)
                it["id"] = p.expr()
            while p.comma():
                o = p.next("a menu option")
                if o.kind != "id" or o.value.upper() not in MENU_OPTIONS:
                    raise RcError(o.where, f"unknown menu option '{o.value}'")
                it["flags"] |= MENU_OPTIONS[o.value.upper()]
        if it["popup"]:
            p.begin()
            it["children"] = parse_menu_items(p, ex)
        items.append(it)
    return items


def encode_menu(items):
    b = b""
    for n, it in enumerate(items):
        flags = it["flags"] | (0x80 if n == len(items) - 1 else 0)
        if it["popup"]:
            b += struct.pack("<H", flags | 0x10) + sz(it["text"]) + encode_menu(it["children"])
        else:
            b += struct.pack("<HH", flags, it["id"] & 0xFFFF) + sz(it["text"])
    return b


def encode_menuex(items, start=8):
    b = b""
    for n, it in enumerate(items):
        info = (0x80 if n == len(items) - 1 else 0) | (0x01 if it["popup"] else 0)
        b += struct.pack("<IIIH", it["type"], it["state"], it["id"] & 0xFFFFFFFF, info) + sz(it["text"])
        b += b"\0" * (-(start + len(b)) % 4)
        if it["popup"]:
            b += struct.pack("<I", it["help"])
            b += encode_menuex(it["children"], start + len(b))
    return b


def parse_stringtable(p, strings):
    while p.is_word(*MEMORY_OPTIONS):
        p.i += 1
    while p.is_word("LANGUAGE", "CHARACTERISTICS", "VERSION"):
        if p.next().value.upper() == "LANGUAGE":
            p.expr(); p.comma()
        p.expr()
    p.begin()
    while not p.at_end():
        t = p.peek()
        sid = p.expr() & 0xFFFF
        p.comma()
        text = p.text()
        if sid in strings:
            raise RcError(t.where, f"string {sid} defined twice (first at line {strings[sid][1][1]})")
        strings[sid] = (text, t.where)


def string_blocks(strings):
    blocks = {}
    for sid, (text, _) in strings.items():
        blocks.setdefault((sid >> 4) + 1, [""] * 16)[sid & 15] = text
    out = {}
    for block, texts in blocks.items():
        b = b""
        for s in texts:
            units = u16(s)
            b += struct.pack("<H", len(units) // 2) + units
        out[block] = b
    return out


def file_resource(p, kind, rc_path, where, deps):
    t = p.next("a quoted file name")
    if t.kind != "str":
        if t.kind == "id" and t.value.upper() in ("BEGIN",) or (t.kind == "p" and t.value == "{"):
            raise RcError(t.where, "inline resource data is not supported; name a file")
        raise RcError(t.where, f"expected a quoted file name, found '{t.value}'")
    path = os.path.join(os.path.dirname(rc_path), t.value.replace("\\", "/"))
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise RcError(t.where, f"cannot read {t.value}: {e.strerror}")
    deps.append(path)
    if kind == "BITMAP":
        if len(data) < 14 + 12 or data[:2] != b"BM":
            raise RcError(t.where, f"{t.value} is not a BMP file")
        data = data[14:]
    elif kind in ("ICON", "CURSOR"):
        want = 1 if kind == "ICON" else 2
        if len(data) < 6 or struct.unpack("<HHH", data[:6])[:2] != (0, want) or data[4:6] == b"\0\0":
            raise RcError(t.where, f"{t.value} is not {'an ICO' if want == 1 else 'a CUR'} file")
    return data


def compile_script(rc_path, include_dirs):
    pp = Preprocessor(include_dirs)
    lines = []
    pp.run(rc_path, lines)
    toks = []
    for text, where in lines:
        if text:
            toks += tokenize(text, where[0], where[1])
    p = Parser(toks, pp)
    resources = []  # (type, name, bytes, where)
    strings = {}
    deps = list(pp.deps)
    while not p.done():
        t = p.peek()
        if p.is_word("STRINGTABLE"):
            p.i += 1
            parse_stringtable(p, strings)
            continue
        if p.is_word("LANGUAGE"):
            p.i += 1
            p.expr(); p.comma(); p.expr()
            continue
        name = p.name_or_id()
        k = p.next("a resource kind")
        if k.kind == "id":
            kind = k.value.upper()
        elif k.kind == "str":
            kind = k.value.upper()
        elif k.kind == "num":
            kind = k.value
        else:
            raise RcError(k.where, f"expected a resource kind, found '{k.value}'")
        if kind in ("DIALOG", "DIALOGEX"):
            rtype, data = RT["DIALOG"], parse_dialog(p, kind == "DIALOGEX", t.where)
        elif kind in ("MENU", "MENUEX"):
            rtype, data = RT["MENU"], parse_menu(p, kind == "MENUEX", t.where)
        elif kind in ("ACCELERATORS", "VERSIONINFO", "TOOLBAR", "DLGINIT", "TEXTINCLUDE", "DESIGNINFO"):
            raise RcError(k.where, f"{kind} resources are not supported")
        else:
            while p.is_word(*MEMORY_OPTIONS):
                p.i += 1
            data = file_resource(p, kind, rc_path, k.where, deps)
            rtype = {"BITMAP": RT["BITMAP"], "ICON": RT["GROUP_ICON"], "CURSOR": RT["GROUP_CURSOR"],
                     "RCDATA": RT["RCDATA"], "HTML": RT["HTML"]}.get(kind, kind)
        for other in resources:
            if other[0] == rtype and other[1] == name:
                raise RcError(t.where, f"resource {name} of kind {kind} defined twice "
                                       f"(first at line {other[3][1]})")
        resources.append((rtype, name, data, t.where))
    for block, data in sorted(string_blocks(strings).items()):
        resources.append((RT["STRING"], block, data, (rc_path, 0)))
    return resources, deps


# --- output ----------------------------------------------------------------------------------

def c_wide(s):
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '\\"':
            out.append("\\" + ch)
        elif 32 <= o < 127:
            out.append(ch)
        else:
            out.append(f"\\U{o:08X}")
    return 'L"' + "".join(out) + '"'


def key(v):
    return ("nullptr", str(v)) if isinstance(v, int) else (c_wide(v), "0")


def write_table(resources, rc_path, out):
    lines = [f"// Resources of {os.path.basename(rc_path)}, made by scripts/rcgen.py: edit the script, not this.",
             '#include "mfc/resource_table.h"', "", "#include <iterator>", "", "namespace {", ""]
    for n, (_, _, data, _) in enumerate(resources):
        body = data if data else b"\0"
        lines.append(f"alignas(4) const unsigned char d{n}[] = {{")
        for off in range(0, len(body), 24):
            lines.append("    " + ",".join(str(b) for b in body[off:off + 24]) + ",")
        lines.append("};")
    lines.append("")
    lines.append("const vl::mfc::ResourceEntry entries[] = {")
    for n, (rtype, name, data, _) in enumerate(resources):
        tn, ti = key(rtype)
        nn, ni = key(name)
        lines.append(f"    {{{tn}, {ti}, {nn}, {ni}, d{n}, {len(data)}}},")
    if not resources:
        lines.append("    {nullptr, 0, nullptr, 0, nullptr, 0},")
    lines.append("};")
    lines.append("")
    lines.append("struct Registration {")
    lines.append(f"    Registration() {{ vl::mfc::RegisterResourceTable(entries, {len(resources)}); }}")
    lines.append("    ~Registration() { vl::mfc::UnregisterResourceTable(entries); }")
    lines.append("} registration;")
    lines.append("")
    lines.append("} // namespace")
    text = "\n".join(lines) + "\n"
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, out)


def main(argv):
    ap = argparse.ArgumentParser(description="Compile a resource script into a C++ resource table.")
    ap.add_argument("script")
    ap.add_argument("-o", "--output", required=True)
    ap.add_argument("--depfile")
    ap.add_argument("-I", dest="include", action="append", default=[])
    a = ap.parse_args(argv)
    try:
        resources, deps = compile_script(a.script, a.include)
    except RcError as e:
        print(e, file=sys.stderr)
        return 1
    except RecursionError:
        print(f"{a.script}:0: error: nesting too deep", file=sys.stderr)
        return 1
    write_table(resources, a.script, a.output)
    if a.depfile:
        esc = lambda s: os.path.abspath(s).replace(" ", "\\ ")
        with open(a.depfile, "w", encoding="utf-8") as f:
            f.write(esc(a.output) + ": " + " ".join(esc(d) for d in sorted(set(deps))) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
