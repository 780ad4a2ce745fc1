/*
 * Calls the on-demand module's factory by its symbol name, whose signature must match Make, or
 * returns null without it.
 */
#include "account/AuthNetwork.h"

#include "base/OnDemandModule.h"

namespace quellix {

AuthNetwork *AuthNetwork::load(QObject *network, QObject *parent)
{
    using Make = AuthNetwork *(*)(QObject *network, QObject *parent);
    const auto make = OnDemandModule::entry<Make>("quellix_ondemand_makeAuthNetwork");
    return make ? make(network, parent) : nullptr;
}

} // namespace quellix
