#include "platform/Dialogs.h"

#include "platform/LinuxDialogs.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

Dialogs &Dialogs::instance()
{
    return ServiceSlot<Dialogs, LinuxDialogs>::shared().get();
}

void Dialogs::setInstance(Dialogs *replacement)
{
    ServiceSlot<Dialogs, LinuxDialogs>::shared().set(replacement);
}

} // namespace quellix::platform
