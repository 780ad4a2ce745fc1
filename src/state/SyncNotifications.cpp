/*
 * Holds the out-of-line destructor of the otherwise abstract interface.
 */
#include "state/SyncNotifications.h"

namespace quellix {

SyncNotifications::~SyncNotifications() = default;

} // namespace quellix
