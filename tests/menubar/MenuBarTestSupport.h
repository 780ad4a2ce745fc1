#pragma once

// A menu-bar view model over the real store, with recording repositories and a recording
// panel host, shared by the menu-bar tests.

#include "menubar/MenuBarViewModel.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationTestSupport.h"
#include "support/AwaitTask.h"
#include "support/ManualTimerSource.h"
#include "support/TestEnvironment.h"

#include <QStringList>
#include <memory>

namespace quellix::test {

// The panel as the view model sees it: counts transient restores and closes.
class RecordingPanelHost final : public MenuBarPanelHost {
public:
    int showCalls = 0;
    int closeCalls = 0;
    int transientRestores = 0;
    void show() override { ++showCalls; }
    void close() override { ++closeCalls; }
    void restoreTransientBehavior() override { ++transientRestores; }
};

class MenuBarFixture : public LoggingFixture {
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        rebuild();
    }

    // A new store, panel host and view model, for the next case of a table.
    void rebuild()
    {
        viewModel.reset();
        store = std::make_shared<IncidentState>();
        store->configure(incidents, {});
        host = std::make_shared<RecordingPanelHost>();
        cleared.clear();
        analytics->events.clear();
        viewModel = std::make_unique<MenuBarViewModel>(store, incidents, escalations, warnings, timers);
        viewModel->setController(host);
        viewModel->onEscalationCleared = [this](const QString &id) { cleared.append(id); };
    }

    void TearDown() override
    {
        viewModel.reset();
        LoggingFixture::TearDown();
    }

    void pin(const Incident &incident) { store->setPinnedIncident(incident, QList<Event>{}, false); }

    // Lets tasks (recording, pinning) run to their end.
    static void settle()
    {
        waitUntil([] { return false; }, std::chrono::milliseconds(30));
    }

    ScopedTempHome home;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<PinByIdRepository> incidents = std::make_shared<PinByIdRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<AppWarningManager> warnings = std::make_shared<AppWarningManager>();
    std::shared_ptr<RecordingPanelHost> host = std::make_shared<RecordingPanelHost>();
    std::unique_ptr<MenuBarViewModel> viewModel;
    QStringList cleared;
};

} // namespace quellix::test
