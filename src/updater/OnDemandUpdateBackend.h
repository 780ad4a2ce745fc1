#pragma once

#include "updater/UpdateBackend.h"

#include <memory>
#include <optional>

namespace quellix {

// The production update machinery as the manager holds it from the start: the machinery itself
// (the network stack, the archive's unpacking and signature check) is in the on-demand module,
// made the first time something asks for it, that is the first check; an installation without
// a signing key does not start the schedule and so loads nothing until the user checks (a
// background check before a successful start is ignored, as the machinery would). When the
// module cannot be loaded, start() says so and a check the user asks for is aborted with it.
// Main thread only.
class OnDemandUpdateBackend final : public UpdateBackend {
public:
    // `hasSigningKey`: whether this installation can install updates (none: its info.json says).
    explicit OnDemandUpdateBackend(std::optional<bool> hasSigningKey = std::nullopt);
    ~OnDemandUpdateBackend() override;

    void setDelegate(UpdateBackendDelegate *delegate) override;
    std::optional<UpdateError> start() override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;

    // Whether the machinery was made (and the module loaded for it).
    bool hasLoadedMachinery() const { return m_backend != nullptr; }

private:
    UpdateBackend *backend();

    UpdateBackendDelegate *m_delegate = nullptr;
    std::unique_ptr<UpdateBackend> m_backend;
    bool m_hasSigningKey;
    bool m_started = false;
};

} // namespace quellix
