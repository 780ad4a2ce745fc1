/*
 * Both accessors must name the same ServiceSlot instantiation, because different template
 * arguments would make a different type with its own state.
 */
#include "platform/LoginItem.h"

#include "platform/ServiceSlot.h"
#include "platform/XdgAutostartLoginItem.h"

namespace quellix::platform {

LoginItem &LoginItem::instance()
{
    return ServiceSlot<LoginItem, XdgAutostartLoginItem>::shared().get();
}

void LoginItem::setInstance(LoginItem *replacement)
{
    ServiceSlot<LoginItem, XdgAutostartLoginItem>::shared().set(replacement);
}

} // namespace quellix::platform
