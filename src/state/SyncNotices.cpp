/*
 * Defines the virtual destructor through which implementations may be deleted.
 */
#include "state/SyncNotices.h"

namespace quellix {

SyncNotices::~SyncNotices() = default;

} // namespace quellix
