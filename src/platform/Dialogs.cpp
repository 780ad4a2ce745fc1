#include "platform/Dialogs.h"

#include "platform/LinuxDialogs.h"
#include "platform/ServiceSlot.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace quellix::platform {

Dialogs &Dialogs::instance()
{
    return ServiceSlot<Dialogs, LinuxDialogs>::shared().get();
}

void Dialogs::setInstance(Dialogs *replacement)
{
    ServiceSlot<Dialogs, LinuxDialogs>::shared().set(replacement);
}

bool Dialogs::isDialogWindow(const QWindow *window)
{
    if (!window || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    for (const QWidget *top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() != window)
            continue;
        // A list or box the dialog pops up is a window of its own, owned by the dialog.
        for (const QWidget *widget = top; widget; widget = widget->parentWidget()) {
            if (widget->property(LinuxDialogs::dialogProperty).toBool())
                return true;
        }
        return false;
    }
    return false;
}

} // namespace quellix::platform
