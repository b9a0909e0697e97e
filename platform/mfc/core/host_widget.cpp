// Host widgets: one per window (message-only windows have none).

#include <QApplication>
#include <QBackingStore>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QWindow>

#include <algorithm>
#include <iterator>
#include <vector>

#include "mfc/core/host_widget.h"

#include "mfc/core/caret.h"
#include "mfc/core/core.h"

#if VL_HAVE_XCB_KEYSYMS
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace vl::mfc::core {

HostWidget::HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_hwnd(hwnd)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

void HostWidget::paintEvent(QPaintEvent* event)
{
    auto w = Peek(m_hwnd);
    if (!w)
        return;
    EnsureSurface(w);
    // A layered window's own blended pixels, when it has them, are what shows.
    const QImage& shown = w->layerPixels.isNull() ? w->surface : w->layerPixels;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Each rectangle clipped to itself: under the region's clip Qt copies through its general
    // path, which hands the rows to a pool of threads, made on the first paint of a start.
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.drawImage(r.topLeft(), shown, r);
    }
}

void HostWidget::moveEvent(QMoveEvent*)
{
    auto w = Peek(m_hwnd);
    if (m_syncing || !w || w->IsChild() || !isWindow())
        return;
    QPoint p = pos();
    if (p.x() != w->rect.left || p.y() != w->rect.top)
        SetWindowPos(m_hwnd, nullptr, p.x(), p.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWidget::resizeEvent(QResizeEvent*)
{
    auto w = Peek(m_hwnd);
    if (m_syncing || !w || w->IsChild() || !isWindow())
        return;
    if (width() != w->Width() || height() != w->Height())
        SetWindowPos(m_hwnd, nullptr, 0, 0, width(), height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWidget::closeEvent(QCloseEvent* event)
{
    // The window decides, as with the system menu's Close.
    event->ignore();
    if (Peek(m_hwnd))
        PostMessageW(m_hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

QVariant HostWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImEnabled)
        return true;
    if (query == Qt::ImCursorRectangle) {
        // What is being composed shows at the window's caret (an edit's), else at its left.
        QRect caret;
        if (CaretRect(m_hwnd, caret))
            return caret;
        return QRect(0, 0, 1, height());
    }
    return QWidget::inputMethodQuery(query);
}

namespace {

Qt::WindowFlags TopLevelFlags(const WindowPtr& w)
{
    Qt::WindowFlags f = Qt::Window | Qt::FramelessWindowHint;
    bool tool = (w->exStyle & WS_EX_TOOLWINDOW) || (w->owner && !(w->exStyle & WS_EX_APPWINDOW));
    if (tool)
        f |= Qt::Tool;
    if (w->exStyle & WS_EX_TOPMOST)
        f |= Qt::WindowStaysOnTopHint;
    if (w->exStyle & WS_EX_NOACTIVATE)
        f |= Qt::WindowDoesNotAcceptFocus;
    // A layered, transparent window lets the pointer through to what is under it.
    if ((w->exStyle & WS_EX_LAYERED) && (w->exStyle & WS_EX_TRANSPARENT))
        f |= Qt::WindowTransparentForInput;
    return f;
}

QRect HostGeometry(const WindowPtr& w)
{
    QRect r(w->rect.left, w->rect.top, w->Width(), w->Height());
    if (w->IsChild())
        if (auto p = Peek(w->parent))
            r.translate(p->client.left, p->client.top);
    return r;
}

bool HasGui()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// Platforms without a window stack (offscreen) keep top-level order only in the layer's
// own list; asking them to raise a window just draws a warning.
bool PlatformStacksWindows()
{
    static const bool stacks = [] {
        QString name = QGuiApplication::platformName();
        return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
    }();
    return stacks;
}

// An owned window stays above its owner and goes with it, as the window manager keeps a
// transient window with the window it is transient for.
void SyncTransient(const WindowPtr& w)
{
    if (!w->host || w->IsChild())
        return;
    // A hidden window gets its native window, and its owner with it, when it is first shown:
    // a program makes most of its pop-ups up front, and many wait hidden for the whole run.
    if (!w->host->windowHandle() && !(w->style & WS_VISIBLE))
        return;
    auto owner = Peek(w->owner);
    QWindow* ownerWindow = nullptr;
    if (owner && owner->host) {
        owner->host->winId();
        ownerWindow = owner->host->windowHandle();
    }
    w->host->winId();
    if (QWindow* win = w->host->windowHandle(); win && win->transientParent() != ownerWindow)
        win->setTransientParent(ownerWindow);
}

// Only the new child's place among its siblings is unknown to the toolkit: the others
// already stand in the layer's order. Raising every sibling for each new child made a
// window with many controls quadratic to build.
void StackNewChild(const WindowPtr& w)
{
    auto p = Peek(w->parent);
    if (!p)
        return;
    auto self = std::find(p->children.begin(), p->children.end(), w->hwnd);
    if (self == p->children.end()) {
        SyncHostZOrder(w);
        return;
    }
    for (auto it = std::make_reverse_iterator(self); it != p->children.rend(); ++it)
        if (auto above = Peek(*it); above && above->host && above->host != w->host) {
            w->host->stackUnder(above->host);
            return;
        }
    w->host->raise();
}

} // namespace

void CreateHost(const WindowPtr& w)
{
    if (w->host || w->messageOnly || !HasGui())
        return;
    HostWidget* host;
    if (w->IsChild()) {
        auto p = Peek(w->parent);
        if (!p || !p->host)
            return;
        host = new HostWidget(w->hwnd, p->host, Qt::Widget);
    } else {
        host = new HostWidget(w->hwnd, nullptr, TopLevelFlags(w));
        if (w->exStyle & WS_EX_NOACTIVATE)
            host->setAttribute(Qt::WA_ShowWithoutActivating);
        // Blended pixels need a surface with alpha, chosen before the native window exists.
        if (!w->layerPixels.isNull())
            host->setAttribute(Qt::WA_TranslucentBackground);
    }
    w->host = host;
    SyncTransient(w);
    SyncHostGeometry(w);
    if (w->IsChild())
        StackNewChild(w);
    else
        SyncHostZOrder(w);
    SyncHostVisibility(w);
}

bool CompositorRunning()
{
#if VL_HAVE_XCB_KEYSYMS
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    // A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs.
    xcb_connection_t* c = x11->connection();
    static const char kName[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    bool running = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return running;
#else
    return false;
#endif
}

void RecreateHost(const WindowPtr& w)
{
    DestroyHost(w);
    CreateHost(w);
    std::function<void(const WindowPtr&)> rehost = [&](const WindowPtr& x) {
        for (HWND c : x->children)
            if (auto cw = Peek(c)) {
                DestroyHost(cw);
                CreateHost(cw);
                rehost(cw);
            }
    };
    rehost(w);
}

void DestroyHost(const WindowPtr& w)
{
    if (!w->host)
        return;
    HostWidget* host = w->host;
    w->host = nullptr;
    // Children's hosts go with it; their records forget them first.
    for (HWND c : w->children)
        if (auto cw = Peek(c))
            DestroyHost(cw);
    host->hide();
    host->setParent(nullptr);
    // The host may be inside its own event handler: let Qt finish with it.
    host->deleteLater();
}

void SyncHostGeometry(const WindowPtr& w)
{
    if (!w->host)
        return;
    QRect r = HostGeometry(w);
    if (w->host->geometry() == r)
        return;
    w->host->m_syncing = true;
    w->host->setGeometry(r);
    w->host->m_syncing = false;
    // Children sit below the client origin, which may have moved with the frame.
    for (HWND c : w->children)
        if (auto cw = Peek(c))
            SyncHostGeometry(cw);
}

void SyncHostVisibility(const WindowPtr& w)
{
    if (!w->host)
        return;
    bool visible = (w->style & WS_VISIBLE) && !w->destroying;
    w->host->m_syncing = true;
    if (!visible) {
        w->host->hide();
    } else if (!w->IsChild() && w->minimized) {
        SyncTransient(w);
        w->host->showMinimized();
    } else {
        if (!w->IsChild() && w->host->isMinimized())
            w->host->showNormal();
        SyncTransient(w);
        w->host->show();
    }
    w->host->m_syncing = false;
}

void SyncHostZOrder(const WindowPtr& w)
{
    if (!w->host)
        return;
    if (w->IsChild()) {
        auto p = Peek(w->parent);
        if (!p)
            return;
        for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
            if (auto cw = Peek(*it); cw && cw->host)
                cw->host->raise();
    } else {
        auto& order = TopLevelOrder();
        if (!order.empty() && order.front() == w->hwnd && w->host->isVisible())
            RaiseTopLevel(w);
    }
}

void SyncHostFlags(const WindowPtr& w)
{
    if (!w->host || w->IsChild())
        return;
    Qt::WindowFlags want = TopLevelFlags(w);
    if (w->host->windowFlags() == want)
        return;
    w->host->m_syncing = true;
    w->host->setWindowFlags(want);  // hides the widget
    SyncTransient(w);
    w->host->setGeometry(HostGeometry(w));
    w->host->m_syncing = false;
    SyncHostVisibility(w);
}

void RaiseTopLevel(const WindowPtr& w)
{
    if (w->host && PlatformStacksWindows())
        w->host->raise();
}

void SyncHostOwner(const WindowPtr& w)
{
    SyncTransient(w);
}

void SyncHostEnabled(const WindowPtr&)
{
    // Disabled windows are kept out of input by the input filter; Qt's own disabling
    // would also silence the children and change their palette.
}

void UpdateHost(const WindowPtr& w, const QRect& windowRect)
{
    if (w->host)
        w->host->update(windowRect);
}

void UpdateHost(const WindowPtr& w)
{
    if (w->host)
        w->host->update();
}

#if VL_HAVE_XCB_KEYSYMS
namespace {

// The depth of an X window whose pixels are the backing store's words as they are: a
// true-colour visual with red, green and blue from the top (alpha above them at depth 32, a
// translucent window's), a word a pixel, in this machine's byte order; 0 for any other.
// Asked of the server once a window (a round trip).
int WordDepth(xcb_connection_t* c, xcb_window_t window)
{
    static xcb_connection_t* askedOn = nullptr;
    static xcb_window_t asked = XCB_NONE;
    static int answer = 0;
    if (askedOn == c && asked == window)
        return answer;
    askedOn = c;
    asked = window;
    answer = 0;
    const xcb_setup_t* setup = xcb_get_setup(c);
    const auto ours = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != ours)
        return 0;
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    if (!attrs)
        return 0;
    const xcb_visualid_t visual = attrs->visual;
    std::free(attrs);
    int depth = 0;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem; xcb_screen_next(&s))
        for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem; xcb_depth_next(&d))
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual && v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                    v.data->red_mask == 0xFF0000u && v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu)
                    depth = d.data->depth;
    if (depth != 24 && depth != 32)
        return 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth && f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32)
            answer = depth;
    return answer;
}

// Larger pictures go through Qt's own flush, which splits them to the server's request size.
constexpr int kMostPixelsNow = 16384;

} // namespace
#endif

bool ShowOnHostNow(const WindowPtr& w, const QRect& windowRect)
{
#if VL_HAVE_XCB_KEYSYMS
    HostWidget* host = w->host;
    // A layered window shows other pixels than its surface.
    if (!host || windowRect.isEmpty() || !w->layerPixels.isNull() || w->surface.format() != QImage::Format_RGB32 ||
        !w->surface.rect().contains(windowRect) || windowRect.width() * windowRect.height() > kMostPixelsNow)
        return false;
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !host->isVisible())
        return false;
    QWidget* top = host->window();
    QWindow* window = top->windowHandle();
    // A native child, a scale factor or a window composed through OpenGL puts the backing
    // store's pixels elsewhere than 1:1 on the top-level's X window.
    if (!window || !window->isExposed() || host->nativeParentWidget() != top ||
        window->surfaceType() != QSurface::RasterSurface || window->devicePixelRatio() != 1.0)
        return false;
    // Part of it under a sibling or a child: Qt's repaint draws that one over it again.
    if (!(QRegion(windowRect) - host->visibleRegion()).isEmpty() || host->childrenRegion().intersects(windowRect))
        return false;
    QBackingStore* store = host->backingStore();
    if (!store || !store->handle())
        return false;
    const QRect at = windowRect.translated(host->mapTo(top, QPoint(0, 0)));
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<QImage*>(device)->format();
    if (!static_cast<QImage*>(device)->rect().contains(at))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const auto xwindow = xcb_window_t(window->winId());
    // The surface's words, opaque, are the same in either image, premultiplied or not (Qt
    // keeps even a 24-bit window's in a premultiplied one, to blend into it faster).
    const int depth = c ? WordDepth(c, xwindow) : 0;
    if (!depth || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return false;

    // The backing store keeps the same pixels, so that whatever Qt shows of it later (an
    // expose, a neighbour's repaint) agrees. Painting it waits for the server only when Qt's
    // own shared-memory picture of this spot is still pending; the copy below leaves none.
    store->beginPaint(QRegion(at));
    auto* image = static_cast<QImage*>(store->paintDevice());
    std::vector<quint32> pixels;
    pixels.reserve(size_t(windowRect.width()) * size_t(windowRect.height()));
    for (int y = 0; y < windowRect.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(w->surface.constScanLine(windowRect.top() + y)) +
                           windowRect.left();
        auto* to = reinterpret_cast<quint32*>(image->scanLine(at.top() + y)) + at.left();
        // Opaque, as Qt reads any word of an RGB32 image.
        for (int x = 0; x < windowRect.width(); ++x)
            pixels.push_back(to[x] = from[x] | 0xFF000000u);
    }
    store->endPaint();

    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, xwindow, 0, nullptr);
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xwindow, gc, uint16_t(at.width()), uint16_t(at.height()),
                  int16_t(at.x()), int16_t(at.y()), 0, uint8_t(depth), uint32_t(pixels.size() * sizeof(quint32)),
                  reinterpret_cast<const uint8_t*>(pixels.data()));
    xcb_free_gc(c, gc);
    xcb_flush(c);
    return true;
#else
    (void)w;
    (void)windowRect;
    return false;
#endif
}

WindowPtr WindowOfWidget(QObject* o)
{
    for (; o; o = o->parent())
        if (auto* host = dynamic_cast<HostWidget*>(o))
            return Peek(host->Hwnd());
    return nullptr;
}

} // namespace vl::mfc::core

namespace {

// Hosts (and the editors they hold) of windows destroyed after the event loop's last turn,
// as when a program ends right after a dialog, would never be deleted: they go before the
// application does, while Qt's font and style caches still stand.
void DeleteLeftHosts()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AtApplicationStart()
{
    qAddPostRoutine(DeleteLeftHosts);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(AtApplicationStart)
