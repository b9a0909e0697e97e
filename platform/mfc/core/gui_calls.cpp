#include "mfc/gui_calls.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "mfc/core/core.h"

namespace vl::mfc {

bool IsGuiThread()
{
    return core::OnGuiThread();
}

void PostToGuiThread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (core::OnGuiThread()) {
        core::RunOnGui(std::move(fn));
        return;
    }
    // From a worker the call goes through Qt's own queue first: the layer's queue is only
    // served once the window thread has set the layer up, which a worker cannot do.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [fn = std::move(fn)]() mutable { core::RunOnGui(std::move(fn)); },
                                  Qt::QueuedConnection);
}

} // namespace vl::mfc
