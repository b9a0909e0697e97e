// OLE drag and drop: the layer's own drag loop over the client's windows, and drops from
// other programs into registered targets.

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "mfc/afxole.h"
#include "mfc/core/core.h"
#include "mfc/desktop/desktop_internal.h"
#include "mfc/core/host_widget.h"

#include <cstring>
#include <map>

namespace vl::mfc::desktop {

// What a drop target reads: the source's cache in this process, or another program's data.
struct DragData {
    // At most one handle per format: CacheGlobalData replaces an earlier one, and Empty frees
    // them.
    std::vector<std::pair<UINT, HGLOBAL>> cache;  // owned by the data source
    // Rebuilt by each DoDragDrop that has data and reset by Empty, so it is null before the first
    // drag.
    std::unique_ptr<QMimeData> mirror;            // the cache as MIME data, for conversions
    // When set, COleDataObject reads this and not the cache or the mirror.
    const QMimeData* outside = nullptr;           // valid during one drop event
};

namespace {

// Keyed by the registered window; the pointers are not owned. The map is allocated once and not
// freed, so a target destroyed late in the program's exit can still take itself out through
// Revoke.
std::map<HWND, COleDropTarget*>& Targets()
{
    static auto* targets = new std::map<HWND, COleDropTarget*>();
    return *targets;
}

// The caller owns the new block, which has the size GlobalSize reports for the old one; null when
// it cannot be allocated.
HGLOBAL CopyBlock(HGLOBAL h)
{
    const SIZE_T size = GlobalSize(h);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy)
        return nullptr;
    if (const void* from = GlobalLock(h)) {
        std::memcpy(GlobalLock(copy), from, size);
        GlobalUnlock(copy);
        GlobalUnlock(h);
    }
    return copy;
}

// The registered target under a screen point: the window there or its nearest ancestor
// with one.
COleDropTarget* TargetAt(POINT screen)
{
    // The climb goes on only from WS_CHILD windows. For a top-level window GetParent gives the
    // owner, and a drop on a popup must not land in the window that owns it.
    for (HWND h = WindowFromPoint(screen); h; h = (GetWindowLongW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
        auto it = Targets().find(h);
        if (it != Targets().end())
            return it->second;
    }
    return nullptr;
}

// Win32 MK_* bits for the Qt state: left button with Ctrl gives 0x0001 | 0x0008 = 0x0009. Other
// buttons and Alt are left out.
DWORD KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    DWORD s = 0;
    if (buttons & Qt::LeftButton)
        s |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        s |= MK_RBUTTON;
    if (mods & Qt::ControlModifier)
        s |= MK_CONTROL;
    if (mods & Qt::ShiftModifier)
        s |= MK_SHIFT;
    return s;
}

// Relative to the registered window, which may be an ancestor of the window under the pointer.
// ScreenToClient writes in place, so it works on a copy.
CPoint ClientPoint(HWND hwnd, POINT screen)
{
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    return CPoint(p.x, p.y);
}

// One drag over the targets: enter, over, leave, drop.
class Session {
public:
    Session(std::shared_ptr<DragData> data, DWORD allowed) : m_object(std::move(data)), m_allowed(allowed) {}

    // Each move makes one call to the target under the pointer: OnDragEnter when it differs from
    // the last one, OnDragOver when it is the same. An entering move does not also send
    // OnDragOver.
    void Move(POINT screen, DWORD keys)
    {
        COleDropTarget* target = TargetAt(screen);
        if (target != m_target) {
            // The old target hears OnDragLeave before the new one is entered. This also resets
            // m_effect, so a move onto no target leaves DROPEFFECT_NONE.
            Leave();
            m_target = target;
            if (m_target) {
                // The target's answer is cut to what the source allows: a target asking for MOVE
                // (2) from a source that allows only COPY (1) gives 2 & 1 = 0, which is no drop.
                m_effect = m_allowed & m_target->OnDragEnter(CWnd::FromHandle(m_target->m_hWnd), &m_object, keys,
                                                             ClientPoint(m_target->m_hWnd, screen));
            }
            return;
        }
        if (m_target) {
            m_effect = m_allowed & m_target->OnDragOver(CWnd::FromHandle(m_target->m_hWnd), &m_object, keys,
                                                        ClientPoint(m_target->m_hWnd, screen));
        }
    }

    // A second call sends nothing, because m_target is already null.
    void Leave()
    {
        if (m_target)
            m_target->OnDragLeave(CWnd::FromHandle(m_target->m_hWnd));
        m_target = nullptr;
        m_effect = DROPEFFECT_NONE;
    }

    // Returns the effect carried out. The target gets either a leave or a drop call at the end,
    // not both.
    DROPEFFECT Drop(POINT screen, DWORD keys)
    {
        // Released over another target than the last move saw: that one is entered first.
        if (TargetAt(screen) != m_target)
            Move(screen, keys);
        // The target refused at its last enter or over, so it is told that the drag left and gets
        // no drop call.
        if (!m_target || m_effect == DROPEFFECT_NONE) {
            Leave();
            return DROPEFFECT_NONE;
        }
        COleDropTarget* target = m_target;
        // Cleared before the target's code runs, so a later Leave sends no OnDragLeave after the
        // drop. m_effect stays as it was, since the calls below still need it.
        m_target = nullptr;
        CWnd* wnd = CWnd::FromHandle(target->m_hWnd);
        const CPoint at = ClientPoint(target->m_hWnd, screen);
        // OnDropEx is asked first. Its answer of -1, which the base class gives, means it did not
        // handle the drop; OnDrop then decides, and TRUE from it stands for m_effect.
        DROPEFFECT r = target->OnDropEx(wnd, &m_object, m_effect, m_allowed, at);
        if (r == DROPEFFECT(-1))
            r = target->OnDrop(wnd, &m_object, m_effect, at) ? m_effect : DROPEFFECT_NONE;
        // OnDropEx may answer with any bits, so the result is masked once more.
        return r & m_allowed;
    }

    DROPEFFECT Effect() const { return m_effect; }

private:
    COleDataObject m_object;
    DWORD m_allowed;
    COleDropTarget* m_target = nullptr;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};

// The in-process drag: the pointer belongs to it until the button is released.
class DragLoop final : public QObject {
public:
    DragLoop(std::shared_ptr<DragData> data, DWORD allowed) : m_session(std::move(data), allowed) {}

    // DoDragDrop waits on this flag; result is set before it and is final once it is true.
    bool done = false;
    DROPEFFECT result = DROPEFFECT_NONE;

    // Installed on the application, so it sees input before the widgets do. True swallows the
    // event: the client's windows get no mouse, wheel or key input during the drag, while paint,
    // timer and other events pass.
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // The left button is added whatever the event reports, so targets see MK_LBUTTON on
            // every move.
            m_session.Move(Screen(m), KeyState(m->buttons() | Qt::LeftButton, m->modifiers()));
            // Any effect, also move or link, shows the copy cursor. This replaces the top override
            // cursor, so DoDragDrop must have pushed one before.
            QGuiApplication::changeOverrideCursor(m_session.Effect() ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
            return true;
        }
        // The release of any button ends the drag, not just that of the left one.
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            // The key state matters here only when Drop has to enter a new target first; it then
            // carries the modifiers without a button.
            result = m_session.Drop(Screen(m), KeyState(Qt::NoButton, m->modifiers()));
            Finish();
            return true;
        }
        case QEvent::KeyPress:
            // Escape cancels: the target hears a leave and the result is no effect. Other keys are
            // swallowed.
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                m_session.Leave();
                result = DROPEFFECT_NONE;
                Finish();
            }
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyRelease:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    // A UI thread waiting in the drag is resumed by the end itself.
    void Finish()
    {
        // Set before the wake, so the resumed thread finds its condition true.
        done = true;
        vl::mfc::core::WakeSoon();
    }

    static POINT Screen(QMouseEvent* m)
    {
        QPoint p = m->globalPosition().toPoint();
        return POINT {p.x(), p.y()};
    }

    Session m_session;
};

// Drops from other programs into the top-level windows that hold targets.
class OutsideDrops final : public QObject {
public:
    // Runs for the host widgets that Register installs it on. One host can hold several targets,
    // and Session finds the right one by screen point.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* host = qobject_cast<QWidget*>(watched);
        if (!host)
            return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves the two cases.
            auto* d = static_cast<QDropEvent*>(e);
            Session& s = SessionFor(d);
            s.Move(Screen(host, d), KeyState(d->buttons(), d->modifiers()));
            // The action is set first and accept() leaves it alone, so the other program sees the
            // target's choice and not the one it proposed.
            d->setDropAction(ActionOf(s.Effect()));
            if (s.Effect())
                d->accept();
            else
                d->ignore();
            return true;
        }
        case QEvent::DragLeave:
            if (m_session)
                m_session->Leave();
            // The next DragEnter builds a new session, with the actions that drag allows.
            m_session.reset();
            return true;
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            Session& s = SessionFor(d);
            DROPEFFECT r = s.Drop(Screen(host, d), KeyState(d->buttons(), d->modifiers()));
            // The session ends with the drop whatever the result; r is a plain value and outlives
            // it.
            m_session.reset();
            if (r) {
                d->setDropAction(ActionOf(r));
                d->accept();
            } else {
                d->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The event's position is relative to the host widget, while Session works in screen
    // coordinates.
    static POINT Screen(QWidget* host, QDropEvent* d)
    {
        QPoint p = host->mapToGlobal(d->position().toPoint());
        return POINT {p.x(), p.y()};
    }

    // Qt takes a single action, so move wins over copy and copy over link: COPY | MOVE (1 | 2 = 3)
    // becomes MoveAction.
    static Qt::DropAction ActionOf(DROPEFFECT e)
    {
        if (e & DROPEFFECT_MOVE)
            return Qt::MoveAction;
        if (e & DROPEFFECT_COPY)
            return Qt::CopyAction;
        if (e & DROPEFFECT_LINK)
            return Qt::LinkAction;
        return Qt::IgnoreAction;
    }

    // The first event of a drag creates the session and fixes the allowed effects; later events
    // only replace the data pointer. Copy and move offered together give 1 | 2 = 3.
    Session& SessionFor(QDropEvent* d)
    {
        if (!m_session) {
            DWORD allowed = 0;
            if (d->possibleActions() & Qt::CopyAction)
                allowed |= DROPEFFECT_COPY;
            if (d->possibleActions() & Qt::MoveAction)
                allowed |= DROPEFFECT_MOVE;
            if (d->possibleActions() & Qt::LinkAction)
                allowed |= DROPEFFECT_LINK;
            m_shared = std::make_shared<DragData>();
            m_session = std::make_unique<Session>(m_shared, allowed);
        }
        // The event's data is the one to read now.
        m_shared->outside = d->mimeData();
        return *m_session;
    }

    std::shared_ptr<DragData> m_shared;
    std::unique_ptr<Session> m_session;
};

// One filter serves all hosts, so a drag crossing from one host to another works on the same
// session state.
OutsideDrops& TheOutsideDrops()
{
    static auto* f = new OutsideDrops();
    return *f;
}

// The widget of the top-level window that holds hwnd; null when the window, its root or the widget
// is gone.
QWidget* HostOf(HWND hwnd)
{
    auto w = core::Get(hwnd);
    auto root = w ? core::RootOf(w) : nullptr;
    return root ? root->host.data() : nullptr;
}

} // namespace

} // namespace vl::mfc::desktop

using namespace vl::mfc::desktop;

// --- COleDataObject ------------------------------------------------------------------------------

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cf, LPFORMATETC)
{
    // Registered formats (0xC000 and up) count only on an exact match in this process's cache.
    // Standard formats may also be met by a conversion from the MIME data.
    if (!m_data)
        return FALSE;
    if (m_data->outside)
        return cf < 0xC000 && HasFormat(m_data->outside, cf) ? TRUE : FALSE;
    for (auto& [format, h] : m_data->cache) {
        if (format == cf)
            return TRUE;
    }
    return cf < 0xC000 && HasFormat(m_data->mirror.get(), cf) ? TRUE : FALSE;
}

// The caller owns the block it gets: cached data is copied, so the source can free its own handle
// later. CF_BITMAP is refused because its handle is a bitmap and not a memory block.
HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cf, LPFORMATETC)
{
    if (!m_data || cf == CF_BITMAP)
        return nullptr;
    if (m_data->outside) {
        // Another program's registered format would be its ids and pointers: never read.
        return cf < 0xC000 ? TakeFormat(m_data->outside, cf) : nullptr;
    }
    for (auto& [format, h] : m_data->cache) {
        if (format == cf)
            return CopyBlock(h);
    }
    return cf < 0xC000 ? TakeFormat(m_data->mirror.get(), cf) : nullptr;
}

// False also when there is no data at all.
bool COleDataObject::IsFromThisProcess() const
{
    return m_data && !m_data->outside;
}

// --- COleDataSource ------------------------------------------------------------------------------

COleDataSource::COleDataSource() : m_data(std::make_shared<DragData>()) {}

COleDataSource::~COleDataSource()
{
    Empty();
}

// Takes ownership of h; a null handle is ignored. Caching a format again frees the handle it
// replaces.
void COleDataSource::CacheGlobalData(CLIPFORMAT cf, HGLOBAL h, LPFORMATETC)
{
    if (!h)
        return;
    for (auto& [format, old] : m_data->cache) {
        if (format == cf) {
            // The same handle may be cached twice; freeing it here would leave the cache holding a
            // dead one.
            if (old != h)
                GlobalFree(old);
            old = h;
            return;
        }
    }
    m_data->cache.emplace_back(cf, h);
}

void COleDataSource::Empty()
{
    for (auto& [format, h] : m_data->cache)
        GlobalFree(h);
    // Cleared along with the frees, so the destructor's own Empty does not free the handles again.
    m_data->cache.clear();
    m_data->mirror.reset();
}

// Blocks until the button is released or Escape is pressed, and returns the effect carried out.
// Nothing here removes the source's data after a move; that is the caller's part.
DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT, COleDropSource*)
{
    if (!vl::mfc::core::RequireGuiThread() || m_data->cache.empty())
        return DROPEFFECT_NONE;
    // The standard formats the target may ask for in another form (wide or GBK text...).
    m_data->mirror = std::make_unique<QMimeData>();
    // Two passes put CF_UNICODETEXT into the mirror ahead of the other standard formats, in
    // whatever order the source cached them. Registered formats stay out of it.
    for (auto& [format, h] : m_data->cache) {
        if (format == CF_UNICODETEXT)
            PutFormat(format, h, *m_data->mirror);
    }
    for (auto& [format, h] : m_data->cache) {
        if (format != CF_UNICODETEXT && format < 0xC000)
            PutFormat(format, h, *m_data->mirror);
    }

    // Other bits of dwEffects, such as DROPEFFECT_SCROLL, are no drop result and are masked off.
    DragLoop loop(m_data, dwEffects & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK));
    QCoreApplication::instance()->installEventFilter(&loop);
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    QPointer<QWidget> grab = QWidget::mouseGrabber();
    if (!grab)
        grab = QApplication::activeWindow();
    // A hidden widget cannot usefully take the mouse, and the offscreen platform has no pointer to
    // grab; the drag then runs on the application's filter alone.
    if (grab && (!grab->isVisible() || QGuiApplication::platformName() == QLatin1String("offscreen")))
        grab = nullptr;
    if (grab)
        grab->grabMouse();
    // On a fiber thread the wait must not run a nested Qt loop: queued work is run piece by piece,
    // and the fiber sleeps when there is none.
    if (auto fiber = vl::mfc::core::RunningFiberThread()) {
        // The loop's end comes from input on the Qt loop, which wakes the thread.
        auto over = [&loop] { return loop.done; };
        while (!over()) {
            if (!vl::mfc::core::RunOneQueued(fiber))
                vl::mfc::core::FiberWait(over, true);
        }
    } else {
        while (!loop.done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // The QPointer turns null if the widget is destroyed during the drag, and the release is then
    // skipped.
    if (grab)
        grab->releaseMouse();
    // One restore is enough, because the moves changed the top cursor and did not push more.
    QGuiApplication::restoreOverrideCursor();
    QCoreApplication::instance()->removeEventFilter(&loop);
    return loop.result;
}

void COleDataSource::SetClipboard()
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    // The clipboard takes over each handle it is given, so it gets copies and the source keeps its
    // own to free.
    for (auto& [format, h] : m_data->cache)
        SetClipboardData(format, CopyBlock(h));
    CloseClipboard();
}

// --- COleDropTarget ------------------------------------------------------------------------------

COleDropTarget::~COleDropTarget()
{
    // Otherwise the map would keep a pointer to a destroyed target.
    Revoke();
}

// Fails when this target is already registered; Revoke must come first. A second target for the
// same window takes the first one's place in the map.
BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (!pWnd || !IsWindow(pWnd->m_hWnd) || m_hWnd)
        return FALSE;
    m_hWnd = pWnd->m_hWnd;
    Targets()[m_hWnd] = this;
    if (QWidget* host = HostOf(m_hWnd)) {
        host->setAcceptDrops(true);
        // Several targets can share a host, and the filter must be on it only once, or a drop
        // would be handled twice.
        host->removeEventFilter(&TheOutsideDrops());
        host->installEventFilter(&TheOutsideDrops());
    }
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (!m_hWnd)
        return;
    auto it = Targets().find(m_hWnd);
    // Another target may have registered for the window since; its entry stays. The host goes on
    // accepting drops, but with no target found they are ignored.
    if (it != Targets().end() && it->second == this)
        Targets().erase(it);
    m_hWnd = nullptr;
}

// The default refuses, so a derived target must override this and OnDragOver to receive drops.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint)
{
    return FALSE;
}

DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint)
{
    // Tells Session::Drop to call OnDrop instead.
    return DROPEFFECT(-1);
}
