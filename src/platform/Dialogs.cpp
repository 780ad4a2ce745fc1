#include "platform/Dialogs.h"

#include "platform/LinuxDialogs.h"
#include "platform/ServiceSlot.h"

namespace quellix::platform {

namespace {
ServiceSlot<Dialogs, LinuxDialogs> &slot()
{
    static auto *s = new ServiceSlot<Dialogs, LinuxDialogs>();
    return *s;
}
} // namespace

Dialogs &Dialogs::instance()
{
    return slot().get();
}

void Dialogs::setInstance(Dialogs *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
