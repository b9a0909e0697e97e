// The Qt widget that shows a window: it copies the window's surface to the screen and
// hands the window manager's changes (moves and resizes of a top-level window, the close
// button) back to the window layer. Input goes through the layer's event filter.
#pragma once

#include <QWidget>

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

} // namespace vl::mfc::core
