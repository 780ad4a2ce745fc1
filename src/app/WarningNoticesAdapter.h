#pragma once

#include "state/SyncNotices.h"

#include <memory>

namespace quellix {

class AppWarningManager;

// Hands the notices of each app-state response to the warning manager of the launch that built
// the task; drops them once that manager is gone.
class WarningNoticesAdapter final : public SyncNotices {
public:
    explicit WarningNoticesAdapter(std::weak_ptr<AppWarningManager> warningManager);
    void update(const QList<PluginNotice> &notices) override;

private:
    std::weak_ptr<AppWarningManager> m_warningManager;
};

} // namespace quellix
