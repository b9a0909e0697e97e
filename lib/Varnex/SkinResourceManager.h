// The skin engine's manager: the records of the applied theme keyed by type id, the
// windows that wear a skin, applying a theme, re-tinting it to a base colour and back, and
// the skin part every skinnable window class carries beside its window class.
#pragma once

#include "SkinResource.h"

#include <mutex>
#include <unordered_map>

// The skin part of a skinnable window: which window, which type id, which record. The
// record belongs to the manager; after a theme change the part gets the new theme's record
// of its type, or none (then the window draws unskinned).
class VL_EXPORT CSkinResourceBase {
public:
    CSkinResourceBase() = default;
    // Unskins the window (frame skins excepted: their frame removes them).
    ~CSkinResourceBase();
    CSkinResourceBase(const CSkinResourceBase&) = delete;
    CSkinResourceBase& operator=(const CSkinResourceBase&) = delete;

    virtual void InstallSkinResource(int type, void* resource, tagImageResource* scrollBar);
    virtual void RedrawSkinWindow();

    // The installed record, read only through its own class (null for none or another).
    template <class Record>
    Record* RecordOf() const
    {
        return varnex::RecordOf<Record>(m_nResourceType, m_pResource);
    }

    HWND m_hSkinWnd = nullptr;
    int m_nResourceType = 0;
    union {
        void* m_pResource = nullptr;
        tagStaticResource* m_pStaticResource;
        tagButtonResource* m_pButtonResource;
        tagCheckBoxResource* m_pCheckBoxResource;
        tagComboBoxResource* m_pComboBoxResource;
        tagMeunResource* m_pMenuResource;
        tagRadioBoxResource* m_pRadioBoxResource;
        tagHeadControlResource* m_pHeadControlResource;
        tagTreeControlResource* m_pTreeControlResource;
        tagListControlResource* m_pListControlResource;
        tagEditControlResource* m_pEditControlResource;
        tagRichEditControlResource* m_pRichEditControlResource;
        tagProgressControlResource* m_pProgressControlResource;
        tagSeparatorControlResource* m_pSeparatorControlResource;
        tagImageResource* m_pImageResource;
        tagListBoxResource* m_pListBoxResource;
        tagTModeButtonResource* m_pTModeButtonResource;
        tagFrameResource* m_pFrameResource;
        tagLMTreeControlResource* m_pLMTreeControlResource;
        tagOptionControlPanelResource* m_pOptionControlPanelResource;
        tagHMenuPageControlResource* m_pHMenuPageControlResource;
        tagTModeArrowButtonResource* m_pTModeArrowButtonResource;
    };
};

class VL_EXPORT CSkinResourceManager {
public:
    static CSkinResourceManager& GetSkinResourceMagager();

    static bool InitaliseVarnex();
    static bool UnInitaliseVarnex();
    // Frees the previous theme, reads the new one and installs it, tinted unless the colour
    // is 0, -1 or the default base colour. False when the theme file cannot be read or has
    // no xmlRoot (then no window gets a skin).
    static bool SetApplicationTheme(CString& path, COLORREF baseColor);
    static void* GetAssignResourceByType(int type);
    static bool SkinFrame(int type, CWnd* wnd);
    static void UnSkinFrame(HWND hwnd);
    static void ModifyWindowStyle(HWND hwnd);
    static bool SkinControl(int type, CSkinResourceBase* part);
    static void UnSkinControl(HWND hwnd);

    static COLORREF GetSystemOriginalityColor();
    static COLORREF GetSystemBaseColor();
    static void SetSystemBaseColor(COLORREF color);
    static void SetSystemBaseColorWithoutChange(COLORREF color);
    static void CancelSystemColorChanged();
    static bool IsSystemBaseColorEnable();

    void CreateNewResourceBaseSystemColor();
    void InstallAssignedSkinResource(bool tinted);

    static COLORREF m_crSystemBase;
    static bool m_bEnableSystemBaseColor;
    static int m_nSkinControlCount;
    static int m_nUnSkinControlCount;

    ~CSkinResourceManager();
    CSkinResourceManager(const CSkinResourceManager&) = delete;
    CSkinResourceManager& operator=(const CSkinResourceManager&) = delete;

private:
    CSkinResourceManager() = default;

    void ResetVarnex();
    bool LoadSkinResource(CString path);
    void ReleaseSkinResourceMap();
    void ResetSkinedWindowsResource();
    void BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void* Lookup(int type) const;

    // Skinning happens on the GUI thread, but the manager is shared by every caller in the
    // process: both maps are used under this one lock.
    mutable std::recursive_mutex m_lock;
    std::unordered_map<HWND, CSkinResourceBase*> m_mapSkinWindow;
    std::unordered_map<int, void*> m_mapSkinResource;
};

// Registered when the library is loaded; 0 when a registration failed.
VL_EXPORT extern UINT g_cfSPMTreeItem;  // clipboard format of a dragged contact-tree item
VL_EXPORT extern UINT WM_XCOMBOLIST_COMPLETE;
VL_EXPORT extern UINT WM_XCOMBOLIST_VK_ESCAPE;
VL_EXPORT extern UINT WM_XCOMBOLIST_VK_RETURN;
VL_EXPORT extern UINT WM_XCOMBOLIST_KEYDOWN;
VL_EXPORT extern UINT WM_XCOMBOLIST_LBUTTONUP;
VL_EXPORT extern UINT WM_XEDIT_KILL_FOCUS;
VL_EXPORT extern UINT WM_XEDIT_VK_ESCAPE;
