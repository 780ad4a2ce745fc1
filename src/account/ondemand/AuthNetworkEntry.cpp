// The on-demand module's entry for the sign-in: its network side.
#include "account/ondemand/LoopbackAuthNetwork.h"

extern "C" quellix::AuthNetwork *quellix_ondemand_makeAuthNetwork(QObject *network, QObject *parent)
{
    return new quellix::LoopbackAuthNetwork(network, parent);
}
