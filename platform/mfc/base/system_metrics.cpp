// The system metrics: the primary screen's sizes from Qt, the rest the fixed sizes the layer
// draws its frames, bars and icons with.

#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>

#include "mfc/drag_metrics.h"
#include "mfc/system_metrics.h"

#include <algorithm>

int GetSystemMetrics(int nIndex)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect geo = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QRect avail = screen ? screen->availableGeometry() : geo;
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
        return geo.width();
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
        return geo.height();
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
        return 0;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return avail.width();
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
        return avail.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 22;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CYMENU:
        return 20;
    case SM_CXMIN:
        return 112;
    case SM_CYMIN:
        return 27;
    case SM_CXSIZE:
    case SM_CYSIZE:
        return 22;
    case SM_CXDRAG:
    case SM_CYDRAG:
        // Qt has one distance for both directions.
        return QGuiApplication::styleHints()->startDragDistance();
    case SM_CXMINTRACK:
        return 112;
    case SM_CYMINTRACK:
        return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CMONITORS:
        return int(std::max<qsizetype>(1, QGuiApplication::screens().size()));
    }
    return 0;
}
