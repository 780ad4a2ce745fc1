#pragma once

#include "model/PluginNotice.h"

#include <QList>

namespace quellix {

// Where the app-state sync hands the server notices of each response with content (the
// server-notice manager). Main thread only.
class SyncNotices {
public:
    virtual ~SyncNotices();
    // The full list of notices of one response, in the service's order.
    virtual void update(const QList<PluginNotice> &notices) = 0;
};

} // namespace quellix
