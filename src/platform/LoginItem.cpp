#include "platform/LoginItem.h"

#include "platform/ServiceSlot.h"
#include "platform/XdgAutostartLoginItem.h"

namespace quellix::platform {

namespace {
ServiceSlot<LoginItem, XdgAutostartLoginItem> &slot()
{
    static auto *s = new ServiceSlot<LoginItem, XdgAutostartLoginItem>();
    return *s;
}
} // namespace

LoginItem &LoginItem::instance()
{
    return slot().get();
}

void LoginItem::setInstance(LoginItem *replacement)
{
    slot().set(replacement);
}

} // namespace quellix::platform
