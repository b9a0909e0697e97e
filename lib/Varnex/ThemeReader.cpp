// The theme reader: theme.xml walked once, top to bottom, forward only. Within a level every
// search starts after the element found last, so elements must stand in the order read here;
// elements nobody asks for are skipped wherever they stand.

#include "SkinResourceManager.h"

#include "SkinPictureCache.h"
#include "SkinRecordWalk.h"
#include "VarnexLog.h"

#include "kxhelp/Markup.h"
#include "kxhelp/SOperation.h"
#include "win/image_cells.h"

#include <algorithm>
#include <climits>
#include <cwctype>
#include <string>

namespace {

// A COLORREF keeps red in its low byte, so 255 is pure red. It is handed to the colour conversion
// along with each text.
constexpr COLORREF kRed = 255;
// Icons are made at the size asked for; no icon is larger than this.
constexpr int kMaxIconSize = 256;
// An arrow button draws a handful of lines; a count above this is a broken theme.
constexpr int kMaxLineItems = 256;

// Leading blanks, an optional sign, then digits up to the first other character; text
// without leading digits is 0.
int ParseInt(const std::wstring& text)
{
    // Examples: " -12px" gives -12, "+7" gives 7 and "abc" gives 0.
    size_t i = 0;
    while (i < text.size() && std::iswspace(wint_t(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    // The running value is held at 2 to the power of 32 after each digit. However long the digit
    // string is, the multiplication by ten cannot overflow, and the value stays beyond the int
    // range for ClampToInt to cut.
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), 1LL << 32);
    return vl::ClampToInt(negative ? -value : value);
}

// A file name inside the theme folder: no absolute path, no ".." segment.
bool InsideThemeFolder(const std::wstring& name)
{
    if (name.empty() || name[0] == L'/' || name[0] == L'\\')
        return false;
    // A colon in second place marks a drive, as in "C:x.bmp", which would not be relative to the
    // theme folder.
    if (name.size() >= 2 && name[1] == L':')
        return false;
    // Goes through the name segment by segment, with both slashes as separators. "a/../b.bmp" is
    // refused for its middle segment, while "..a/b.bmp" passes because a segment must equal ".."
    // in full.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"/\\", start);
        if (end == std::wstring::npos)
            end = name.size();
        if (name.compare(start, end - start, L"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Walks the parsed theme with one shared cursor, x, and turns the elements it finds into records
// kept in the caller's map by type id. The usual path is find an element, create its record, read
// its attributes, enter it for its children, leave it and store the record. Attribute reads refer
// to the element found last, so their place among the searches matters. The reader holds
// references to the parser and the map and must not outlive them.
class ThemeReader {
public:
    // The folder is joined to file names without adding a separator, so it has to end with one.
    ThemeReader(CMarkup& xml, std::wstring folder, std::unordered_map<int, void*>& records)
        : x(xml), m_folder(std::move(folder)), m_records(records)
    {
    }

    // The order of these calls is the order of elements in the theme file; a new element has to be
    // read at the place where it stands there. A missing section skips its body, so the ids read
    // in it get no new record.
    void ReadAll()
    {
        Section(L"StdControlRes", [&] { StdControls(); });
        Section(L"ShareControlRes", [&] {
            const std::pair<const wchar_t*, int> buttons[] = {
                {L"DialPhoneButton", 50}, {L"LBEditPhoneButton", 51}, {L"LBAddItemButton", 52}, {L"LBDelItemBtn", 53}};
            for (auto [name, id] : buttons)
                Button(name, id);
        });
        if (x.FindElem(L"MainFrame"))
            Frame(eSRT_MainFrame, [&] { MainFrameButtons(); });
        if (x.FindElem(L"NorFrame"))
            Frame(eSRT_NorFrame, [] {});
        Section(L"LoginPanel", [&] {
            OwnImage(L"BkgndImage", eSRT_LoginBkgndImage);
            Button(L"LoginButton", eSRT_LoginButton);
        });
        Section(L"SetUpFrame", [&] {
            PageControl();
            ListBox(L"LADetailListBox", eSRT_LADetailListBox, L"bNeedSkinScrollBar", {});
        });
        Section(L"SearchLMPanel", [&] {
            SearchButton();
            Button(L"OperationButton", eSRT_OperationButton);
        });
        Section(L"LinkManPanel", [&] {
            HMenuPageControl();
            LMTree();
            Section(L"EnterpriseLMPanel", [&] {
                OwnImage(L"BkgndImage", eSRT_EnterpriseLMBkgndImage);
                Button(L"LinkButton", eSRT_EnterpriseLinkButton);
            });
        });
        Section(L"MakePhonePanel", [&] {
            OwnImage(L"NumberEditBkImage", eSRT_NumberEditBkImage);
            // Relies on ten consecutive ids: "NumButton7" is stored under eSRT_NumButton0 + 7.
            for (int k = 0; k <= 9; ++k)
                Button((L"NumButton" + std::to_wstring(k)).c_str(), eSRT_NumButton0 + k);
            // Listed in the order the theme file has them, which is not the order of the ids: 266
            // comes before 263.
            const std::pair<const wchar_t*, int> keys[] = {{L"NumButtonX", 261},     {L"NumButtonJ", 262},
                                                           {L"SMessageButton", 266}, {L"BeginPhoneButton", 263},
                                                           {L"HangupButton", 264},   {L"CleanNumButton", 265}};
            for (auto [name, id] : keys)
                Button(name, id);
            TModeArrowButton();
        });
        Section(L"TXLogPanel", [&] {
            ListBox(L"TXRecordListBox", eSRT_TXRecordListBox, L"bNeedSkinScrollBar",
                    {L"IoTypeImageList", L"AddLMImageList", L"DPhoneImageList", L"SMImageList"});
        });
        Section(L"AMLinkManFrame", [&] { ListBox(L"ListBox", eSRT_AMLinkManListBox, L"bNeedSkinScrollBar", {}); });
        Section(L"SearchLMResultPanel", [&] {
            ListBox(L"ListBox", eSRT_SearchLMResultListBox, L"bNeedSkin",
                    {L"SexImageList", L"DPhoneImageList", L"SMImageList"});
        });
        Section(L"MakePhoneShortcutPanel", [] {});
    }

private:
    // --- values ---

    COLORREF Colour(const wchar_t* name) const { return CSOperation::TransTextToColor(x.GetAttrib(name), kRed); }
    bool Present(const wchar_t* name) const { return !x.GetAttrib(name).empty(); }
    // The default covers only a missing or empty attribute. Text that is present but does not
    // start with a number goes through ParseInt and gives 0, not the default.
    int Int(const wchar_t* name, int absent) const
    {
        const std::wstring text = x.GetAttrib(name);
        return text.empty() ? absent : ParseInt(text);
    }
    // Only the word "true" counts, in upper or lower case. A missing attribute, "1" or "yes" is
    // false.
    bool Flag(const wchar_t* name) const
    {
        std::wstring text = x.GetAttrib(name);
        for (auto& c : text)
            c = wchar_t(std::towlower(wint_t(c)));
        return text == L"true";
    }
    // A missing, zero or negative size becomes 16. One that is too large is cut, not replaced: 400
    // gives 256 and a line in the log.
    int IconSize(const wchar_t* name) const
    {
        const int v = Int(name, 16);
        if (v <= 0)
            return 16;
        if (v > kMaxIconSize) {
            LogPrint(L"skin: icon size %d of <%s> cut to %d", v, name, kMaxIconSize);
            return kMaxIconSize;
        }
        return v;
    }

    // The theme folder's file the current element names, or empty when it names none or
    // one outside the folder.
    std::wstring FilePath()
    {
        const std::wstring name = x.GetData();
        if (name.empty())
            return {};
        if (!InsideThemeFolder(name)) {
            LogPrint(L"skin: image name \"%s\" refused: it leaves the theme folder", name.c_str());
            return {};
        }
        return m_folder + name;
    }

    // When the element names no file, or one that is refused, the image stays as the record was
    // created with it.
    void LoadImageData(CBitmapEx& image)
    {
        const std::wstring path = FilePath();
        if (!path.empty())
            varnex::SkinPictureCache::Get().Load(path, image);
    }

    // The child `name` of the entered element, its text loaded into `image`.
    bool ChildImage(const wchar_t* name, CBitmapEx& image)
    {
        // True means that the element was found, not that its picture was loaded. The element is
        // then still the current one, so the caller can go on to read its attributes, as ListBox
        // and SearchButton do.
        if (!x.FindElem(name))
            return false;
        LoadImageData(image);
        return true;
    }

    void ChildIcon(const wchar_t* name, CIconEx& icon)
    {
        if (!x.FindElem(name))
            return;
        // The size is read from the icon element itself, nW and nH each with their own limits,
        // before its text is used as the file name.
        const int w = IconSize(L"nW"), h = IconSize(L"nH");
        const std::wstring path = FilePath();
        if (!path.empty())
            varnex::SkinPictureCache::Get().LoadIcon(path, w, h, icon);
    }

    // --- structure ---

    template <typename F>
    void Section(const wchar_t* name, F&& body)
    {
        // Entering and leaving are paired around the body, so the cursor is back at the parent's
        // level afterwards and the next search continues behind this element. A body that enters
        // an element itself must leave it again, or the searches that follow run at the wrong
        // level.
        if (!x.FindElem(name))
            return;
        x.IntoElem();
        body();
        x.OutOfElem();
    }

    // The record's type is chosen by the id alone and the cast is not checked, so T has to be the
    // type that NewRecord makes for this id.
    template <typename T>
    T* Create(int id)
    {
        return static_cast<T*>(varnex::NewRecord(id));
    }

    // The map takes the record over. When the id is already there, from an earlier load or a
    // repeated id, the old record is deleted and the new one takes its place. Ids that a newly
    // loaded theme does not mention keep the record they had.
    void Store(int id, void* record)
    {
        auto [it, added] = m_records.emplace(id, record);
        if (!added) {
            varnex::DeleteRecord(id, it->second);
            it->second = record;
        }
    }

    // --- image strips and grids ---

    // `BkImage` of the entered element cut into frames: at most `capacity` of them.
    void Strip(int id, CBitmapEx& image, CRect* rcState, int capacity)
    {
        // Without a BkImage child, a loaded picture or a positive nCount, the function returns
        // early and rcState keeps the values the record was created with.
        if (!x.FindElem(L"BkImage"))
            return;
        LoadImageData(image);
        const int count = Int(L"nCount", 1);
        // This and nCount are attributes of BkImage, which is still the current element after the
        // picture was loaded.
        const int separator = Int(L"HSeparator", 1);
        if (!image.GetSafeHandle() || count < 1)
            return;
        const int h = image.Height();
        // The frames' width leaves one pixel between frames; they are placed `separator` apart.
        const int w = vl::ClampToInt(vl::CellExtent(image.Width(), count, 1));
        // For this button all four states show the first frame, whatever nCount says; the count
        // only decides the frame's width.
        if (id == eSRT_QDBtnTemplateManage) {
            for (int i = 0; i < 4; ++i)
                rcState[i] = CRect(0, 0, w, h);
            return;
        }
        // These buttons use two frames: the first three states show frame 0 and the fourth shows
        // frame 1. The range test needs the ids from start to save to stay consecutive.
        if (id >= eSRT_QDBtnStartCall && id <= eSRT_QDBtnSaveRecord) {
            for (int i = 0; i < 3; ++i)
                rcState[i] = CRect(0, 0, w, h);
            rcState[3] = vl::CellRect(w, h, separator, 0, 0, 1);
            return;
        }
        if (count > capacity)
            LogPrint(L"skin: %d frames in the strip of type %d; %d are used", count, id, capacity);
        // Frames beyond the capacity are dropped, but the width above was still worked out from
        // the full count. Four frames of 10 pixels with one pixel between them, for example, make
        // a strip 43 pixels wide.
        for (int i = 0; i < std::min(count, capacity); ++i)
            rcState[i] = vl::CellRect(w, h, separator, 0, 0, i);
    }

    // Cells of a grid image, row by row; at most two rows of four.
    static void Grid(CBitmapEx& image, int rows, int columns, int across, int down, CRect (&cells)[2][4], int* cw,
                     int* ch)
    {
        // On this early return the cells, and the sizes behind cw and ch, keep the values they
        // had.
        if (!image.GetSafeHandle() || rows < 1 || columns < 1)
            return;
        // The cell size comes from the full numbers of rows and columns, even when not all of them
        // are stored. With three rows the height is divided among three, and the loops below keep
        // the first two.
        const long long w = vl::CellExtent(image.Width(), columns, across);
        const long long h = vl::CellExtent(image.Height(), rows, down);
        for (int r = 0; r < std::min(rows, 2); ++r)
            for (int c = 0; c < std::min(columns, 4); ++c)
                cells[r][c] = vl::CellRect(w, h, across, down, r, c);
        // The size outputs are optional: SearchButton passes null for both, TModeArrowButton
        // stores them in its record.
        if (cw)
            *cw = vl::ClampToInt(w);
        if (ch)
            *ch = vl::ClampToInt(h);
    }

    // --- resource elements ---

    void Button(const wchar_t* name, int id, bool icons = false)
    {
        // Without the element no record is created. Once it is found, a record is stored even when
        // its picture is missing, so a lookup by id then finds a record with an empty image.
        if (!x.FindElem(name))
            return;
        auto* r = Create<tagButtonResource>(id);
        x.IntoElem();
        Strip(id, r->BkImage, r->rcState, 4);
        // Only buttons with icons look for these two, and they must follow BkImage in the file,
        // normal before hover.
        if (icons) {
            ChildIcon(L"IconNormal", r->IconNormal);
            ChildIcon(L"IconHover", r->IconHover);
        }
        x.OutOfElem();
        Store(id, r);
    }

    template <typename T>
    void StripWithColours(const wchar_t* name, int id, int capacity)
    {
        if (!x.FindElem(name))
            return;
        auto* r = Create<T>(id);
        // The colours are read before the element is entered, because from then on attribute reads
        // refer to the child found in it. The capacity passed in has to match the length of
        // rcState in T: 6 for check and radio boxes, 4 for the combo box.
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        x.IntoElem();
        Strip(id, r->BkImage, r->rcState, capacity);
        x.OutOfElem();
        Store(id, r);
    }

    template <typename T>
    void ColourPair(const wchar_t* name, int id, bool scrollFlag)
    {
        if (!x.FindElem(name))
            return;
        auto* r = Create<T>(id);
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        // Compiled only for record types that have this field, so one template serves them all.
        // The scrollFlag argument then decides whether the attribute is read; without it the
        // record keeps its initial value.
        if constexpr (requires { r->bNeedSkinScrollBar; }) {
            if (scrollFlag)
                r->bNeedSkinScrollBar = Flag(L"bNeedSkinScrollBar");
        }
        Store(id, r);
    }

    // Here the file name is the text of the element itself, not of a BkImage child as in Button.
    void OwnImage(const wchar_t* name, int id)
    {
        if (!x.FindElem(name))
            return;
        auto* r = Create<tagImageResource>(id);
        LoadImageData(r->Image);
        Store(id, r);
    }

    void StdControls()
    {
        // The searches below follow one another on a single level, so a control standing earlier
        // in the file than the one read before it is not found.
        if (x.FindElem(L"Static")) {
            auto* r = Create<tagStaticResource>(eSRT_Static);
            r->crBkgnd = Colour(L"crBkgnd");
            r->crFrame = Colour(L"crFrame");
            r->crText = Colour(L"crText");
            Store(eSRT_Static, r);
        }
        Button(L"Button", eSRT_Button);
        StripWithColours<tagCheckBoxResource>(L"CheckBox", eSRT_CheckBox, 6);
        StripWithColours<tagComboBoxResource>(L"CombBox", eSRT_CombBox, 4);
        ColourPair<tagMeunResource>(L"Menu", eSRT_Menu, false);
        StripWithColours<tagRadioBoxResource>(L"RadioBox", eSRT_RadioBox, 6);
        if (x.FindElem(L"HeadControl")) {
            auto* r = Create<tagHeadControlResource>(eSRT_HeadControl);
            r->crBkgnd = Colour(L"crBkgnd");
            r->crFrame = Colour(L"crFrame");
            x.IntoElem();
            ChildImage(L"BkImage", r->BkImage);
            ChildImage(L"ItemBkImage", r->ItemBkImage);
            x.OutOfElem();
            Store(eSRT_HeadControl, r);
        }
        if (x.FindElem(L"TreeControl")) {
            auto* r = Create<tagTreeControlResource>(eSRT_TreeControl);
            r->crBkgnd = Colour(L"crBkgnd");
            r->crFrame = Colour(L"crFrame");
            x.IntoElem();
            if (x.FindElem(L"ITEM")) {
                x.IntoElem();
                // The two colours are attributes of HoverItem and SelectItem. For one that is
                // missing, the record's initial colours remain. Hover has to stand before select
                // in the file.
                for (auto [name, item] : {std::pair{L"HoverItem", &r->HoverItem}, std::pair{L"SelectItem", &r->SelectItem}}) {
                    if (x.FindElem(name)) {
                        item->crBkgnd = Colour(L"crBkgnd");
                        item->crText = Colour(L"crText");
                    }
                }
                x.OutOfElem();
            }
            x.OutOfElem();
            Store(eSRT_TreeControl, r);
        }
        ColourPair<tagListControlResource>(L"ListControl", eSRT_ListControl, true);
        ColourPair<tagEditControlResource>(L"EditControl", eSRT_EditControl, true);
        ColourPair<tagRichEditControlResource>(L"RichEditControl", eSRT_RichEditControl, true);
        ColourPair<tagProgressControlResource>(L"ProgressControl", eSRT_ProgressControl, false);
        if (x.FindElem(L"SeparatorControl")) {
            auto* r = Create<tagSeparatorControlResource>(eSRT_SeparatorControl);
            r->crBkgnd = Colour(L"crBkgnd");
            r->crFrame = Colour(L"crFrame");
            x.IntoElem();
            ChildImage(L"BkImage", r->BkImage);
            x.OutOfElem();
            Store(eSRT_SeparatorControl, r);
        }
        OwnImage(L"ScrollBarControl", eSRT_ScrollBarControl);
    }

    // The frame element is current: its record, stored before `more` reads the elements
    // that follow the frame part inside it.
    template <typename F>
    void Frame(int id, F&& more)
    {
        // The frame's own attributes are read first, before the cursor moves to its children.
        auto* r = Create<tagFrameResource>(id);
        r->bEnableDrawFrameLine = Flag(L"bEnableDrawFrameLine");
        r->bEnableRundleFrame = Flag(L"bEnableRundleFrame");
        r->crFrameBkgnd = Colour(L"crFrameBkgnd");
        r->crFrameLine = Colour(L"crFrameLine");
        x.IntoElem();
        Section(L"FrameRes", [&] {
            if (x.FindElem(L"Icon")) {
                // The frame icon has a fixed size of 16 by 16; nW and nH are not read here, unlike
                // in ChildIcon.
                const std::wstring path = FilePath();
                if (!path.empty())
                    varnex::SkinPictureCache::Get().LoadIcon(path, 16, 16, r->Icon);
            }
            Section(L"Title", [&] {
                ChildImage(L"Left", r->TitleLeft);
                ChildImage(L"Mid", r->TitleMid);
                ChildImage(L"Right", r->TitleRight);
                if (x.FindElem(L"Text"))
                    CaptionText(*r);
            });
            if (x.FindElem(L"SystemButton"))
                CaptionButtons(*r);
            Section(L"LRBorder", [&] {
                ChildImage(L"Left", r->LRBorderLeft);
                ChildImage(L"Right", r->LRBorderRight);
            });
            Section(L"Bottom", [&] {
                ChildImage(L"Left", r->BottomLeft);
                ChildImage(L"Mid", r->BottomMid);
                ChildImage(L"Right", r->BottomRight);
            });
            Section(L"BkgndImage", [&] {
                ChildImage(L"TopBkImage", r->TopBkImage);
                ChildImage(L"BottomBkImage", r->BottomBkImage);
            });
        });
        Store(id, r);
        // Still inside the frame element, behind FrameRes: the main frame's buttons are its
        // children and get records of their own. The normal frame passes an empty function.
        more();
        x.OutOfElem();
    }

    // Expects the Text element to be current: everything is read from its attributes.
    void CaptionText(tagFrameResource& r)
    {
        r.TColor = Colour(L"TColor");
        LOGFONTW lf{};
        const int height = Int(L"nHeight", 12);
        // A height above 50 is not cut to 50 but replaced by 25: 50 stays 50, and 51 becomes 25. A
        // missing attribute gives 12.
        lf.lfHeight = height > 50 ? 25 : height;
        lf.lfWeight = FW_BOLD;
        lf.lfCharSet = GB2312_CHARSET;
        std::wstring face = x.GetAttrib(L"FFace");
        if (face.empty())
            face = L"Tahoma";
        // The font description holds 31 characters and the terminating zero.
        face = face.substr(0, LF_FACESIZE - 1);
        // The terminating zero comes from the zero-filled lf, which is why the name is cut to
        // leave room for it.
        std::copy(face.begin(), face.end(), lf.lfFaceName);
        // Lets go of a font the object may already hold, so that CreateFontIndirect starts from an
        // empty one.
        r.TitleFont.DeleteObject();
        r.TitleFont.CreateFontIndirect(&lf);
        // The padding is replaced only when the theme gives it; otherwise the record's initial
        // value stays.
        if (Present(L"LPadding"))
            r.LPadding = Int(L"LPadding", 0);
        if (Present(L"TPadding"))
            r.TPadding = Int(L"TPadding", 0);
    }

    void CaptionButtons(tagFrameResource& r)
    {
        // Each default is the record's present value, so a theme may give only the sizes it wants
        // to change. All of them are read before the element is entered for its pictures.
        r.nMinWidth = Int(L"nMinWidth", r.nMinWidth);
        r.nMinHeight = Int(L"nMinHeight", r.nMinHeight);
        r.nMaxWidth = Int(L"nMaxWidth", r.nMaxWidth);
        r.nMaxHeight = Int(L"nMaxHeight", r.nMaxHeight);
        r.nRestoreWidth = Int(L"nRestoreWidth", r.nRestoreWidth);
        r.nRestoreHeight = Int(L"nRestoreHeight", r.nRestoreHeight);
        r.nCloseWidth = Int(L"nCloseWidth", r.nCloseWidth);
        r.nCloseHeight = Int(L"nCloseHeight", r.nCloseHeight);
        r.nRightOff = Int(L"nRightOff", r.nRightOff);
        r.nTopOff = Int(L"nTopOff", r.nTopOff);
        x.IntoElem();
        ChildImage(L"Normal", r.SysBtnNormal);
        ChildImage(L"Hover", r.SysBtnHover);
        ChildImage(L"Down", r.SysBtnDown);
        x.OutOfElem();
        // Places a button one pixel to the right of the one before it, with its top at 0. The sum
        // is made in long long and then clamped, because a very large width from the theme could
        // overflow an int.
        auto next = [](const CRect& before, int width, int height) {
            const long long left = static_cast<long long>(before.right) + 1;
            return CRect(vl::ClampToInt(left), 0, vl::ClampToInt(left + width), height);
        };
        // The order is minimise, maximise, restore, close, and each rectangle depends on the one
        // before. With all widths at 20 they run from 0 to 20, 21 to 41, 42 to 62 and 63 to 83.
        r.rcMinButton = CRect(0, 0, r.nMinWidth, r.nMinHeight);
        r.rcMaxButton = next(r.rcMinButton, r.nMaxWidth, r.nMaxHeight);
        r.rcRestoreButton = next(r.rcMaxButton, r.nRestoreWidth, r.nRestoreHeight);
        r.rcCloseButton = next(r.rcRestoreButton, r.nCloseWidth, r.nCloseHeight);
    }

    void MainFrameButtons()
    {
        Button(L"MFBalanceButton", eSRT_MFBalanceButton);
        Button(L"MFShortMessageButton", eSRT_MFShortMessageButton);
        // The names count from 1, hence the - 1: "MFAppButton3" is stored under eSRT_MFAppButton1
        // + 2, which needs seven consecutive ids.
        for (int k = 1; k <= 7; ++k)
            Button((L"MFAppButton" + std::to_wstring(k)).c_str(), eSRT_MFAppButton1 + k - 1, true);
        Button(L"MFMainMenuButton", eSRT_MFMainMenuButton);
        Button(L"MFHomePageButton", eSRT_MFHomePageButton, true);
        Button(L"MFCommunityServiceButton", eSRT_MFCommunityServiceButton, true);
        Button(L"MFQuickDialCenterButton", eSRT_MFQuickDialCenterButton, true);
        Button(L"MFQuickDialTaskButton", eSRT_MFQuickDialTaskButton, true);
        Button(L"MFQuickDialNewTaskButton", eSRT_MFQuickDialNewTaskButton, true);
        // Button passes these ids on to Strip, which compares them with the eSRT_QDBtn values to
        // choose a special frame layout, so the numbers here have to agree with those values.
        const std::pair<const wchar_t*, int> quickDial[] = {
            {L"QDBtnTemplateManage", 400}, {L"QDBtnStartCall", 401}, {L"QDBtnStopCall", 402},
            {L"QDBtnSendMsg", 403},        {L"QDBtnRestart", 404},   {L"QDBtnSaveRecord", 405}};
        for (auto [name, id] : quickDial)
            Button(name, id);
        Button(L"MFMessageButton", eSRT_MFMessageButton, true);
        Button(L"MFQuitChangeButton", eSRT_MFQuitChangeButton, true);
    }

    void PageControl()
    {
        if (!x.FindElem(L"PageControl"))
            return;
        auto* r = Create<tagOptionControlPanelResource>(eSRT_PageControl);
        r->nItemHeight = Int(L"nItemHeight", 20);
        x.IntoElem();
        ChildImage(L"GBtnNormalBkImage", r->GBtnNormalBkImage);
        ChildImage(L"GBtnHoverBkImage", r->GBtnHoverBkImage);
        ChildImage(L"GBtnDownBkImage", r->GBtnDownBkImage);
        ChildImage(L"GBtnDisableBkImage", r->GBtnDisableBkImage);
        ChildImage(L"GArrowHideBkImage", r->GArrowHideBkImage);
        ChildImage(L"GArrowShowBkImage", r->GArrowShowBkImage);
        x.OutOfElem();
        // The group button's height follows its normal picture plus two pixels: a picture 24 high
        // gives 26. Without a usable picture it is 32.
        const int h = r->GBtnNormalBkImage.GetSafeHandle() ? r->GBtnNormalBkImage.Height() : 0;
        r->nGroupButtonHeight = h > 0 ? h + 2 : 32;
        Store(eSRT_PageControl, r);
    }

    // The caller names the scroll bar attribute, since the search result list uses bNeedSkin where
    // the others use bNeedSkinScrollBar. The lists are searched in the order given, so they must
    // be passed in the order of the theme file.
    void ListBox(const wchar_t* name, int id, const wchar_t* flag, std::initializer_list<const wchar_t*> lists)
    {
        if (!x.FindElem(name))
            return;
        auto* r = Create<tagListBoxResource>(id);
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        r->crItemHoverFrame = Colour(L"crItemHoverFrame");
        r->crItemHoverBkgnd = Colour(L"crItemHoverBkgnd");
        r->crTextHover = Colour(L"crTextHover");
        r->crItemSelFrame = Colour(L"crItemSelFrame");
        r->crItemSelBkgnd = Colour(L"crItemSelBkgnd");
        r->crTextSel = Colour(L"crTextSel");
        r->bNeedSkinScrollBar = Flag(flag);
        x.IntoElem();
        for (const wchar_t* list : lists) {
            // Held as a wstring so that the comparisons below compare the text and not the
            // pointers.
            const std::wstring n = list;
            CBitmapEx* image = nullptr;
            int* count = nullptr;
            if (n == L"IoTypeImageList") {
                image = &r->IoTypeImageList;
                count = &r->nIoTypeImageCount;
            } else if (n == L"AddLMImageList") {
                image = &r->AddLMImageList;
                count = &r->nAddLMImageCount;
            } else if (n == L"DPhoneImageList") {
                image = &r->DPhoneImageList;
                count = &r->nDPhoneImageCount;
            } else if (n == L"SMImageList") {
                image = &r->SMImageList;
                count = &r->nSMImageCount;
            } else {
                // Any name not matched above ends up here as the sex image list; a new kind of
                // list needs its own branch before this one.
                image = &r->SexImageList;
                count = &r->nSexImageCount;
            }
            // ChildImage leaves the list element current, so nImageCount is read from it. Without
            // that attribute the record's initial count stays.
            if (ChildImage(list, *image) && Present(L"nImageCount"))
                *count = Int(L"nImageCount", 0);
        }
        x.OutOfElem();
        Store(id, r);
    }

    void SearchButton()
    {
        if (!x.FindElem(L"SearchButton"))
            return;
        auto* r = Create<tagTModeButtonResource>(eSRT_SearchButton);
        x.IntoElem();
        if (ChildImage(L"BkImage", r->BkImage)) {
            const int separator = Int(L"HVSeparator", 1);
            // One separator serves both directions here. With nRow and nColumn missing the grid is
            // one by one, so only the first cell is set.
            Grid(r->BkImage, Int(L"nRow", 1), Int(L"nColumn", 1), separator, separator, r->rcCell, nullptr, nullptr);
        }
        x.OutOfElem();
        Store(eSRT_SearchButton, r);
    }

    void HMenuPageControl()
    {
        if (!x.FindElem(L"HMenuPageControl"))
            return;
        auto* r = Create<tagHMenuPageControlResource>(eSRT_HMenuPageControl);
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        x.IntoElem();
        ChildImage(L"ItemBkImage", r->ItemBkImage);
        ChildImage(L"MenuItemBkImage", r->MenuItemBkImage);
        // Three pairs of icons, each normal before down, and all of them after the two pictures.
        ChildIcon(L"PersonalLinkManIconNormal", r->PersonalLinkManIconNormal);
        ChildIcon(L"PersonalLinkManIconDown", r->PersonalLinkManIconDown);
        ChildIcon(L"EnterpriseLinkManIconNormal", r->EnterpriseLinkManIconNormal);
        ChildIcon(L"EnterpriseLinkManIconDown", r->EnterpriseLinkManIconDown);
        ChildIcon(L"RecentlyLinkManIconNormal", r->RecentlyLinkManIconNormal);
        ChildIcon(L"RecentlyLinkManIconDown", r->RecentlyLinkManIconDown);
        x.OutOfElem();
        Store(eSRT_HMenuPageControl, r);
    }

    void LMTree()
    {
        if (!x.FindElem(L"LMTree"))
            return;
        auto* r = Create<tagLMTreeControlResource>(eSRT_LMTree);
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        r->bNeedSkinScrollBar = Flag(L"bNeedSkinScrollBar");
        x.IntoElem();
        // Item has to stand before the pictures read after it. Section leaves it again, so those
        // are searched on the level of LMTree's children.
        Section(L"Item", [&] {
            for (auto [name, item] : {std::pair{L"HoverItem", &r->HoverItem}, std::pair{L"SelectItem", &r->SelectItem}}) {
                if (x.FindElem(name)) {
                    item->crFrame = Colour(L"crFrame");
                    item->crBkgnd = Colour(L"crBkgnd");
                    item->crText = Colour(L"crText");
                }
            }
        });
        ChildImage(L"GroupArrow", r->GroupArrow);
        ChildImage(L"SexImageList", r->SexImageList);
        ChildImage(L"DPhoneList", r->DPhoneList);
        ChildImage(L"SMImageList", r->SMImageList);
        x.OutOfElem();
        Store(eSRT_LMTree, r);
    }

    // Fills a count and an array that belong to the record. The array is newly allocated and
    // nothing is freed here, so lines must not hold one already; it comes from new[] and has to be
    // released with delete[].
    void LineItems(const wchar_t* name, int& count, tagLineItemColor*& lines)
    {
        if (!x.FindElem(name))
            return;
        int n = Int(L"nCount", 0);
        if (n > kMaxLineItems) {
            LogPrint(L"skin: %d line items in <%s> cut to %d", n, name, kMaxLineItems);
            n = kMaxLineItems;
        }
        // Stored even when no array is made, so a reader of the record has to check the count
        // before using the pointer.
        count = n;
        if (n < 1)
            return;
        lines = new tagLineItemColor[size_t(n)]{};
        x.IntoElem();
        // Stops at the announced count or at the last Item, whichever comes first. With nCount 5
        // and three items the array still has five entries, and the last two keep their initial
        // values.
        for (int i = 0; i < n && x.FindElem(L"Item"); ++i) {
            // Missing colours get a text of their own before the conversion, so a line without
            // attributes runs from white through red to white.
            auto colour = [&](const wchar_t* attribute, const wchar_t* absent) {
                std::wstring text = x.GetAttrib(attribute);
                return CSOperation::TransTextToColor(text.empty() ? absent : text, kRed);
            };
            lines[i].crBegin = colour(L"crBegin", L"255,255,255");
            lines[i].crMid = colour(L"crMid", L"255,0,0");
            lines[i].crEnd = colour(L"crEnd", L"255,255,255");
        }
        x.OutOfElem();
    }

    void TModeArrowButton()
    {
        if (!x.FindElem(L"TModeArrowButton"))
            return;
        auto* r = Create<tagTModeArrowButtonResource>(eSRT_TModeArrowButton);
        r->crBkgnd = Colour(L"crBkgnd");
        r->crFrame = Colour(L"crFrame");
        r->crText = Colour(L"crText");
        x.IntoElem();
        // Unlike in SearchButton, missing row or column numbers count as 0, and Grid then cuts
        // nothing. The column attribute is spelt nColum here, and the two directions have separate
        // gaps.
        if (ChildImage(L"ArrowBkImage", r->ArrowBkImage))
            Grid(r->ArrowBkImage, Int(L"nRow", 0), Int(L"nColum", 0), Int(L"HSeparator", 0), Int(L"VSeparator", 0),
                 r->rcCell, &r->nCellWidth, &r->nCellHeight);
        // The enabled lines have to stand before the disabled ones, and both behind ArrowBkImage.
        LineItems(L"EnableLineItems", r->nEnableLineCount, r->pEnableLines);
        LineItems(L"DisEnableLineItems", r->nDisableLineCount, r->pDisableLines);
        x.OutOfElem();
        Store(eSRT_TModeArrowButton, r);
    }

    CMarkup& x;
    std::wstring m_folder;
    std::unordered_map<int, void*>& m_records;
};

} // namespace

bool CSkinResourceManager::LoadSkinResource(CString path)
{
    const std::wstring file = path.GetString();
    const std::wstring folder = CSOperation::ExtractFilePath(file);
    CMarkup xml;
    // The file is parsed and its root checked before the lock is taken and the map is touched, so
    // a file that cannot be read leaves the records of the present skin in place.
    if (!xml.Load(file)) {
        LogPrint(L"skin: theme file %s cannot be read", file.c_str());
        return false;
    }
    if (!xml.FindElem(L"xmlRoot")) {
        LogPrint(L"skin: theme file %s has no xmlRoot", file.c_str());
        return false;
    }
    xml.IntoElem();
    // Held for the whole read, because Store deletes and replaces records in the map one at a
    // time.
    std::lock_guard lock(m_lock);
    // The cache is told of the folder before the reader starts, as the reader's first elements
    // already load pictures through it.
    varnex::SkinPictureCache::Get().BeginLoad(folder);
    ThemeReader(xml, folder, m_mapSkinResource).ReadAll();
    xml.OutOfElem();
    // True says that the file was read and had its root element. Missing elements or refused
    // picture names do not turn it into a failure.
    return true;
}
