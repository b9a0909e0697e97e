// The Qt widget that shows a window: it copies the window's surface to the screen and
// hands the window manager's changes (moves and resizes of a top-level window, the close
// button) back to the window layer. Input goes through the layer's event filter.
#pragma once

#include <QRect>
#include <QWidget>

#include <memory>

#include "mfc/winuser.h"

namespace vl::mfc::core {

class HostWidget : public QWidget {
public:
    HostWidget(HWND hwnd, QWidget* parent, Qt::WindowFlags flags);
    HWND Hwnd() const { return m_hwnd; }
    // Set while the layer itself moves or resizes the widget.
    bool m_syncing = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    HWND m_hwnd;
};

struct Window;

// Puts the window's surface in `windowRect` (window coordinates) on the screen now: into
// the top-level's backing store and straight to its X window, with no repaint, no
// shared-memory picture to wait for and no reply. For a few pixels changed often, as the
// caret's blink. False where only a repaint through Qt shows them right (another
// platform, a scaled or composed window, a rectangle partly under another widget); the
// caller asks for one then.
bool ShowOnHostNow(const std::shared_ptr<Window>& w, const QRect& windowRect);

} // namespace vl::mfc::core
