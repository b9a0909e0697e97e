/*
 * Hands out the shell's services by interface, having the owning library register one on first use
 * if start-up has not. SettingsWindow, for example, calls Slot::Get with
 * RegisterOwnSettingsWindow, which comes back through RegisterSettingsWindow to Slot::Set, and Get
 * then returns what was stored. The link phone editor follows the same path with a function object
 * and a lock of its own.
 */
#include "ShellServices.h"

#include <mutex>

namespace shell {

namespace {

// Shared by the slots of all service types and not recursive, so it is held only while a slot's
// pointer is read or replaced.
std::mutex g_lock;

// One slot per service, made on first use and kept to process end (services may be asked
// for during static destruction). A service asked for before its library registered it is
// registered then, by the library that owns it.
template <class I>
struct Slot {
    std::shared_ptr<I> service;

    static Slot& Instance()
    {
        static auto* slot = new Slot();
        return *slot;
    }
    static I& Get(void (*registerOwn)())
    {
        Slot& slot = Instance();
        {
            std::lock_guard lock(g_lock);
            if (slot.service)
                return *slot.service;
        }
        // Runs with g_lock released, because the registration ends in Set, which takes the same
        // mutex and would deadlock. It must leave a non-null service behind: the pointer is
        // dereferenced below without a test.
        registerOwn();
        std::lock_guard lock(g_lock);
        return *slot.service;
    }
    static void Set(std::shared_ptr<I> s)
    {
        Slot& slot = Instance();
        std::lock_guard lock(g_lock);
        slot.service = std::move(s);
    }
};

} // namespace

IContactsWindow& ContactsWindow()
{
    return Slot<IContactsWindow>::Get(RegisterOwnContactsWindow);
}
IShortMessages& ShortMessages()
{
    return Slot<IShortMessages>::Get(RegisterOwnShortMessages);
}
ISettingsWindow& SettingsWindow()
{
    return Slot<ISettingsWindow>::Get(RegisterOwnSettingsWindow);
}
IAnswerPhoneWizards& AnswerPhoneWizards()
{
    return Slot<IAnswerPhoneWizards>::Get(RegisterOwnAnswerPhoneWizards);
}
IFloatWindow& FloatWindow()
{
    return Slot<IFloatWindow>::Get(RegisterOwnFloatWindow);
}
IUpdateParts& UpdateParts()
{
    return Slot<IUpdateParts>::Get(RegisterOwnUpdateParts);
}
void RegisterContactsWindow(std::shared_ptr<IContactsWindow> service)
{
    Slot<IContactsWindow>::Set(std::move(service));
}
void RegisterShortMessages(std::shared_ptr<IShortMessages> service)
{
    Slot<IShortMessages>::Set(std::move(service));
}
void RegisterSettingsWindow(std::shared_ptr<ISettingsWindow> service)
{
    Slot<ISettingsWindow>::Set(std::move(service));
}
void RegisterAnswerPhoneWizards(std::shared_ptr<IAnswerPhoneWizards> service)
{
    Slot<IAnswerPhoneWizards>::Set(std::move(service));
}
void RegisterFloatWindow(std::shared_ptr<IFloatWindow> service)
{
    Slot<IFloatWindow>::Set(std::move(service));
}
void RegisterUpdateParts(std::shared_ptr<IUpdateParts> service)
{
    Slot<IUpdateParts>::Set(std::move(service));
}

namespace {

std::mutex& EditorLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold EditorLock while they read or replace the returned object.
EditLinkPhoneDialog& Editor()
{
    static auto* editor = new EditLinkPhoneDialog();
    return *editor;
}

} // namespace

void RegisterEditLinkPhoneDialog(EditLinkPhoneDialog dialog)
{
    std::lock_guard lock(EditorLock());
    Editor() = std::move(dialog);
}

// Works on a copy of the editor, so the lock is free again before the dialog runs and a
// registration need not wait for the user to close it.
INT_PTR RunEditLinkPhoneDialog(CWnd* parent, tagPhoneInfoNode* phone)
{
    EditLinkPhoneDialog editor;
    {
        std::lock_guard lock(EditorLock());
        editor = Editor();
    }
    if (!editor) {
        // Asked before the contacts window registered its editor: it registers it now.
        RegisterOwnLinkPhoneDialog();
        std::lock_guard lock(EditorLock());
        editor = Editor();
    }
    // With still no editor registered, the caller sees the same result as a cancelled dialog.
    return editor ? editor(parent, phone) : IDCANCEL;
}

} // namespace shell
