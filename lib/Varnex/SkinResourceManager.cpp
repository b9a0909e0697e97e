#include "SkinResourceManager.h"

#include "QWFrameSkin.h"

#include "SkinRecordWalk.h"
#include "SkinScrollBar.h"
#include "SkinTint.h"
#include "VarnexLog.h"

#include "kxhelp/Color.h"

#include <vector>

using varnex::ColourRule;
using varnex::ImageTriple;

// --- names registered at load --------------------------------------------------------------------

UINT g_cfSPMTreeItem = RegisterClipboardFormatW(L"2BA3C38D-1040-4a80-A802-AE7A5D099778");
UINT WM_XCOMBOLIST_COMPLETE = RegisterWindowMessageW(L"WM_XCOMBOLIST_COMPLETE");
UINT WM_XCOMBOLIST_VK_ESCAPE = RegisterWindowMessageW(L"WM_XCOMBOLIST_VK_ESCAPE");
UINT WM_XCOMBOLIST_VK_RETURN = RegisterWindowMessageW(L"WM_XCOMBOLIST_VK_RETURN");
UINT WM_XCOMBOLIST_KEYDOWN = RegisterWindowMessageW(L"WM_XCOMBOLIST_KEYDOWN");
UINT WM_XCOMBOLIST_LBUTTONUP = RegisterWindowMessageW(L"WM_XCOMBOLIST_LBUTTONUP");
UINT WM_XEDIT_KILL_FOCUS = RegisterWindowMessageW(L"WM_XEDIT_KILL_FOCUS");
UINT WM_XEDIT_VK_ESCAPE = RegisterWindowMessageW(L"WM_XEDIT_VK_ESCAPE");

namespace {

COLORREF DefaultBaseColour()
{
    return CColor::Hls2Rgb(217, 105, 200);
}

// Ids beside the named ones that no theme element produces; the skinned-window base still
// keeps and redraws them like their neighbours.
enum : int { kSRT_Unnamed20 = 20, kSRT_UnnamedListBox281 = 281, kSRT_UnnamedQDButton406 = 406 };

bool Within(int type, int first, int last)
{
    return type >= first && type <= last;
}

// Type ids whose record the skinned-window base keeps.
bool StoresRecord(int type)
{
    switch (type) {
    case kSRT_Unnamed20:
    case eSRT_MainFrame:
    case eSRT_LoginButton:
    case eSRT_PageControl:
    case eSRT_LADetailListBox:
    case eSRT_LMTree:
    case eSRT_EnterpriseLinkButton:
    case eSRT_SearchButton:
    case eSRT_OperationButton:
    case eSRT_TXRecordListBox:
    case kSRT_UnnamedListBox281:
    case eSRT_SearchLMResultListBox:
    case eSRT_AMLinkManListBox:
    case eSRT_HMenuPageControl:
    case eSRT_TModeArrowButton: return true;
    default:
        return Within(type, eSRT_Static, eSRT_SeparatorControl) ||
               Within(type, eSRT_DialPhoneButton, eSRT_LBDelItemBtn) ||
               Within(type, eSRT_MFMainMenuButton, eSRT_NorFrame) || Within(type, eSRT_NumButton0, eSRT_SMessageButton) ||
               Within(type, eSRT_QDBtnTemplateManage, kSRT_UnnamedQDButton406);
    }
}

// The record's wish for skinned scroll bars, for the types whose controls have them.
bool WantsSkinnedBars(int type, void* record, bool& hasBars)
{
    hasBars = true;
    switch (type) {
    case eSRT_TreeControl: return static_cast<tagTreeControlResource*>(record)->bNeedSkinScrollBar;
    case eSRT_ListControl: return static_cast<tagListControlResource*>(record)->bNeedSkinScrollBar;
    case eSRT_EditControl: return static_cast<tagEditControlResource*>(record)->bNeedSkinScrollBar;
    case eSRT_RichEditControl: return static_cast<tagRichEditControlResource*>(record)->bNeedSkinScrollBar;
    case eSRT_LADetailListBox:
    case eSRT_TXRecordListBox:
    case eSRT_SearchLMResultListBox:
    case eSRT_AMLinkManListBox: return static_cast<tagListBoxResource*>(record)->bNeedSkinScrollBar;
    case eSRT_LMTree: return static_cast<tagLMTreeControlResource*>(record)->bNeedSkinScrollBar;
    default: hasBars = false; return false;
    }
}

bool RedrawsFrame(int type)
{
    switch (type) {
    case eSRT_MainFrame:
    case eSRT_LADetailListBox:
    case eSRT_LMTree:
    case eSRT_TXRecordListBox:
    case eSRT_SearchLMResultListBox:
    case eSRT_AMLinkManListBox: return true;
    default: return Within(type, eSRT_TreeControl, eSRT_RichEditControl);
    }
}

bool RedrawsClient(int type)
{
    switch (type) {
    case kSRT_Unnamed20:
    case eSRT_LoginBkgndImage:
    case eSRT_LoginButton:
    case eSRT_PageControl:
    case eSRT_EnterpriseLMBkgndImage:
    case eSRT_EnterpriseLinkButton:
    case eSRT_SearchButton:
    case eSRT_OperationButton:
    case kSRT_UnnamedListBox281:
    case eSRT_HMenuPageControl:
    case eSRT_TModeArrowButton: return true;
    default:
        return Within(type, eSRT_Static, eSRT_HeadControl) || Within(type, eSRT_ProgressControl, eSRT_ScrollBarControl) ||
               Within(type, eSRT_DialPhoneButton, eSRT_LBDelItemBtn) ||
               Within(type, eSRT_MFMainMenuButton, eSRT_NorFrame) ||
               Within(type, eSRT_NumberEditBkImage, eSRT_SMessageButton) ||
               Within(type, eSRT_QDBtnTemplateManage, kSRT_UnnamedQDButton406);
    }
}

} // namespace

// --- the skinned-window base ---------------------------------------------------------------------

CSkinResourceBase::~CSkinResourceBase()
{
    if (m_nResourceType != eSRT_MainFrame && m_nResourceType != eSRT_NorFrame)
        CSkinResourceManager::UnSkinControl(m_hSkinWnd);
}

void CSkinResourceBase::InstallSkinResource(int type, void* resource, tagImageResource* scrollBar)
{
    m_nResourceType = type;
    if (StoresRecord(type))
        m_pResource = resource;
    if (resource) {
        bool hasBars = false;
        const bool wants = WantsSkinnedBars(type, resource, hasBars);
        if (hasBars && m_hSkinWnd) {
            if (wants && scrollBar)
                SkinScrollBar(m_hSkinWnd, &scrollBar->ImageInUse);
            else
                // The bars may still be drawn from the previous theme's image, which is gone.
                UnSkinScrollBar(m_hSkinWnd);
        }
    } else if (m_hSkinWnd) {
        UnSkinScrollBar(m_hSkinWnd);
    }
    if (type == eSRT_EditControl && m_hSkinWnd)
        PostMessageW(m_hSkinWnd, WM_SIZE, SIZE_RESTORED, 0);
}

void CSkinResourceBase::RedrawSkinWindow()
{
    if (!m_hSkinWnd)
        return;
    if (RedrawsFrame(m_nResourceType)) {
        SendMessageW(m_hSkinWnd, WM_NCPAINT, 0, 0);
        InvalidateRect(m_hSkinWnd, nullptr, FALSE);
    } else if (RedrawsClient(m_nResourceType)) {
        InvalidateRect(m_hSkinWnd, nullptr, FALSE);
    }
}

// --- the manager ---------------------------------------------------------------------------------

COLORREF CSkinResourceManager::m_crSystemBase = DefaultBaseColour();
bool CSkinResourceManager::m_bEnableSystemBaseColor = false;
int CSkinResourceManager::m_nSkinControlCount = 0;
int CSkinResourceManager::m_nUnSkinControlCount = 0;

CSkinResourceManager& CSkinResourceManager::GetSkinResourceMagager()
{
    static CSkinResourceManager manager;
    return manager;
}

CSkinResourceManager::~CSkinResourceManager()
{
    ReleaseSkinResourceMap();
}

bool CSkinResourceManager::InitaliseVarnex()
{
    GetSkinResourceMagager();
    InstallScrollBarHooks();
    return true;
}

bool CSkinResourceManager::UnInitaliseVarnex()
{
    varnex::ReleaseLogConnection();
    RemoveScrollBarHooks();
    return true;
}

bool CSkinResourceManager::SetApplicationTheme(CString& path, COLORREF baseColor)
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    m.ResetVarnex();
    const bool loaded = m.LoadSkinResource(path);
    bool tinted = false;
    if (baseColor != 0 && baseColor != 0xFFFFFFFF && baseColor != m_crSystemBase) {
        m_crSystemBase = baseColor;
        m.CreateNewResourceBaseSystemColor();
        tinted = true;
    }
    m_bEnableSystemBaseColor = tinted;
    m.InstallAssignedSkinResource(tinted);
    m.ResetSkinedWindowsResource();
    return loaded;
}

void* CSkinResourceManager::Lookup(int type) const
{
    std::lock_guard lock(m_lock);
    auto it = m_mapSkinResource.find(type);
    return it == m_mapSkinResource.end() ? nullptr : it->second;
}

void* CSkinResourceManager::GetAssignResourceByType(int type)
{
    if (type < 0)
        return nullptr;
    return GetSkinResourceMagager().Lookup(type);
}

bool CSkinResourceManager::SkinControl(int type, CSkinResourceBase* part)
{
    if (type < 0 || !part)
        return false;
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    auto it = m.m_mapSkinWindow.find(part->m_hSkinWnd);
    if (it != m.m_mapSkinWindow.end() && it->second)
        return false;
    void* record = m.Lookup(type);
    if (!record)
        return false;
    part->InstallSkinResource(type, record, static_cast<tagImageResource*>(m.Lookup(eSRT_ScrollBarControl)));
    m.m_mapSkinWindow[part->m_hSkinWnd] = part;
    ++m_nSkinControlCount;
    return false;
}

void CSkinResourceManager::UnSkinControl(HWND hwnd)
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    auto it = m.m_mapSkinWindow.find(hwnd);
    if (it == m.m_mapSkinWindow.end())
        return;
    UnSkinScrollBar(hwnd);
    m.m_mapSkinWindow.erase(it);
    ++m_nUnSkinControlCount;
}

bool CSkinResourceManager::SkinFrame(int type, CWnd* wnd)
{
    if (type < 0 || !wnd)
        return false;
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    const HWND hwnd = wnd->GetSafeHwnd();
    auto it = m.m_mapSkinWindow.find(hwnd);
    if (it != m.m_mapSkinWindow.end() && it->second)
        return false;
    void* record = m.Lookup(type);
    if (!record)
        return false;
    auto* frame = new CQWFrameSkin;
    frame->m_hSkinWnd = hwnd;
    frame->SetFrameResource(type, static_cast<tagFrameResource*>(record));
    frame->SkinWindow(wnd, type);
    m.m_mapSkinWindow[hwnd] = frame;
    ++m_nSkinControlCount;
    return false;
}

void CSkinResourceManager::UnSkinFrame(HWND hwnd)
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    CQWFrameSkin* frame = nullptr;
    {
        std::lock_guard lock(m.m_lock);
        auto it = m.m_mapSkinWindow.find(hwnd);
        if (it == m.m_mapSkinWindow.end() || !it->second)
            return;
        frame = dynamic_cast<CQWFrameSkin*>(it->second);
        if (!frame)
            return;
        m.m_mapSkinWindow.erase(it);
        ++m_nUnSkinControlCount;
    }
    delete frame;
}

void CSkinResourceManager::ModifyWindowStyle(HWND hwnd)
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    auto it = m.m_mapSkinWindow.find(hwnd);
    if (it == m.m_mapSkinWindow.end())
        return;
    if (auto* frame = dynamic_cast<CQWFrameSkin*>(it->second))
        frame->ReadWindowStyle(hwnd);
}

COLORREF CSkinResourceManager::GetSystemOriginalityColor()
{
    return DefaultBaseColour();
}

COLORREF CSkinResourceManager::GetSystemBaseColor()
{
    return m_crSystemBase;
}

void CSkinResourceManager::SetSystemBaseColor(COLORREF color)
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    if (color == m_crSystemBase)
        return;
    m_crSystemBase = color;
    m.CreateNewResourceBaseSystemColor();
    m.BroadcastMessage(1, 0, 0);
}

void CSkinResourceManager::SetSystemBaseColorWithoutChange(COLORREF color)
{
    m_crSystemBase = color;
}

void CSkinResourceManager::CancelSystemColorChanged()
{
    CSkinResourceManager& m = GetSkinResourceMagager();
    std::lock_guard lock(m.m_lock);
    m.InstallAssignedSkinResource(false);
    m.BroadcastMessage(1, 0, 0);
    m_bEnableSystemBaseColor = false;
}

bool CSkinResourceManager::IsSystemBaseColorEnable()
{
    return m_bEnableSystemBaseColor;
}

void CSkinResourceManager::CreateNewResourceBaseSystemColor()
{
    std::lock_guard lock(m_lock);
    const COLORREF base = m_crSystemBase;
    const BYTE hue = BYTE(CColor::Rgb2Hls(base).hue);
    varnex::HueCache cache(hue);
    // One DC for every picture, made with the first: a DC made and freed for each picture
    // cost more than reading it.
    HDC dc = nullptr;
    for (auto& [type, record] : m_mapSkinResource) {
        varnex::ForEachImage(type, record, [&](const ImageTriple& image) {
            if (!image.loaded.GetSafeHandle())
                return;
            if (!dc)
                dc = CreateCompatibleDC(nullptr);
            varnex::TintedCopy(image.loaded, image.tinted, cache, RGB(255, 0, 255), dc);
        });
        varnex::ForEachColour(type, record, [&](COLORREF& loaded, COLORREF& inUse, ColourRule rule) {
            if (rule == ColourRule::InstallOnly)
                return;
            inUse = cache.Apply(loaded);
            if (rule == ColourRule::TintBlackToBase && inUse == 0)
                inUse = base;
        });
    }
    if (dc)
        DeleteDC(dc);
    InstallAssignedSkinResource(true);
}

void CSkinResourceManager::InstallAssignedSkinResource(bool tinted)
{
    std::lock_guard lock(m_lock);
    for (auto& [type, record] : m_mapSkinResource) {
        varnex::ForEachImage(type, record, [&](const ImageTriple& image) {
            CBitmapEx& source = tinted ? image.tinted : image.loaded;
            if (source.GetSafeHandle())
                image.inUse.AttachWithoutDelete(static_cast<HBITMAP>(source.GetSafeHandle()));
        });
        if (!tinted)
            varnex::ForEachColour(type, record, [](COLORREF& loaded, COLORREF& inUse, ColourRule) { inUse = loaded; });
    }
}

void CSkinResourceManager::ResetVarnex()
{
    ReleaseSkinResourceMap();
    m_crSystemBase = DefaultBaseColour();
}

void CSkinResourceManager::ReleaseSkinResourceMap()
{
    std::lock_guard lock(m_lock);
    for (auto& [type, record] : m_mapSkinResource)
        varnex::DeleteRecord(type, record);
    m_mapSkinResource.clear();
}

void CSkinResourceManager::ResetSkinedWindowsResource()
{
    std::lock_guard lock(m_lock);
    auto* scrollBar = static_cast<tagImageResource*>(Lookup(eSRT_ScrollBarControl));
    for (auto& [hwnd, part] : m_mapSkinWindow) {
        if (!part)
            continue;
        // A type the new theme has no record for gets none: the window draws unskinned
        // instead of reading the freed record of the previous theme.
        part->InstallSkinResource(part->m_nResourceType, Lookup(part->m_nResourceType), scrollBar);
    }
}

void CSkinResourceManager::BroadcastMessage(UINT message, WPARAM, LPARAM)
{
    if (message != 1)
        return;
    std::lock_guard lock(m_lock);
    // A redraw may unskin a window; walk a copy.
    std::vector<CSkinResourceBase*> parts;
    for (auto& [hwnd, part] : m_mapSkinWindow)
        if (part)
            parts.push_back(part);
    for (CSkinResourceBase* part : parts)
        part->RedrawSkinWindow();
}
