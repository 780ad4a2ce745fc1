/*
 * Assembles a controller on in-memory parts and gives tests the handles to drive it. `SetUp`
 * prepares one screen, the tray geometry and the store; a test then calls `setUpController`, which
 * builds the controller, runs its `setup` and lets the first tasks finish. After that, tests
 * change the store with `pin` and `unpin`, send presses through `press`, and move `clock` and
 * `timers` by hand. Callbacks from the controller end up in `quits`, `switches` and `cleared`.
 * `TearDown` takes the controller apart before the base fixture goes.
 */
#pragma once

// A menu-bar controller over the real store and view model, with the tray, screens, pointer
// monitors, dialogs and clock replaced, shared by the controller tests.

#include "core/IncidentRepository.h"
#include "menubar/MenuBarController.h"
#include "menubar/MenuBarPanel.h"
#include "menubar/MenuBarViewModel.h"
#include "state/AppWarningManager.h"
#include "state/FakeRepositories.h"
#include "state/IncidentState.h"
#include "state/NotificationTestSupport.h"
#include "support/AwaitTask.h"
#include "support/FakeStatusBar.h"
#include "support/ManualTimerSource.h"
#include "support/PlatformDoubles.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QStringList>
#include <memory>

namespace quellix::test {

// Answers every read at once: the incidents in `listed` (grouped by their status), nothing else.
// Counts list fetches.
class QuietIncidentRepository final : public IncidentRepository {
public:
    // Goes up for `fetchMyIncidents` and `fetchIncidentsByStatus` alike, but not for
    // `fetchMoreIncidents`. Tests compare it with an earlier reading.
    int listFetches = 0;
    // Has to be filled before the fetch that should see it; a later change shows only in the next
    // fetch.
    QList<Incident> listed;

    QCoro::Task<IdentityResult> fetchIdentity(RunControl) override { co_return IdentityResult{QStringLiteral("u-1"), {}}; }
    // Ignores its arguments, paging and filters included, and returns all of `listed` in one page.
    QCoro::Task<IncidentsPage> fetchMyIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                std::optional<QString>, RunControl) override
    {
        ++listFetches;
        IncidentsPage page;
        page.incidents = listed;
        page.availableStatuses = statuses();
        co_return page;
    }
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString, QString,
                                                  std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    // Gives each requested id a page, an empty one if nothing matches. With incidents in statuses
    // A and B and a request for A and C, page A is filled, page C is empty, and B appears only in
    // `availableStatuses`.
    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList statusIDs, QStringList, int, IncidentTeamFilter,
                                                              QString, std::optional<QString>, RunControl) override
    {
        ++listFetches;
        IncidentsByStatusPage out;
        out.availableStatuses = statuses();
        for (const QString &id : statusIDs) {
            IncidentsPage page;
            for (const Incident &incident : listed)
                if (incident.incidentStatus.id == id)
                    page.incidents.append(incident);
            out.pages.insert(id, page);
        }
        co_return out;
    }
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override { co_return QList<Team>{}; }
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl) override { co_return QList<IncidentRole>{}; }
    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString>, RunControl) override
    {
        co_return AppStateResponse{};
    }
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl) override
    {
        co_return std::optional<QString>{};
    }
    QCoro::Task<void> pinIncident(QString, RunControl) override { co_return; }
    QCoro::Task<void> unpinIncident(RunControl) override { co_return; }

private:
    // Distinct statuses in the order they first occur in `listed`; an empty list gives none.
    QList<IncidentStatus> statuses() const
    {
        QList<IncidentStatus> out;
        for (const Incident &incident : listed)
            if (!out.contains(incident.incidentStatus))
                out.append(incident.incidentStatus);
        return out;
    }
};

class MenuBarControllerFixture : public LoggingFixture {
protected:
    void SetUp() override
    {
        LoggingFixture::SetUp();
        // The available area starts 24 pixels down, which leaves a bar along the top where the
        // tray item lies. The expected panel positions in the tests rest on these numbers.
        screens.list = {FakeScreens::make(QStringLiteral("HDMI-1"), QStringLiteral("S1"), QRect(0, 0, 1280, 800),
                                          QRect(0, 24, 1280, 776))};
        screens.main = screens.list.first();
        // Set before a controller exists, because its `setup` creates the status item.
        statusBar.nextGeometry = kTrayItem;
        store->configure(incidents, {});
    }

    // The controller is null if a test has already reset it. Settling after the reset lets tasks
    // that are still running end while the repositories and the store are alive.
    void TearDown() override
    {
        if (controller)
            controller->teardown();
        controller.reset();
        settle();
        LoggingFixture::TearDown();
    }

    // `adjust` runs after the defaults are in place, so it can replace any of them. The `now`
    // callback reads `clock` at each call, which lets a test move time after the controller is
    // built. `setup` is not called here, so a test can still act before it.
    MenuBarController &makeController(const std::function<void(MenuBarController::Options &)> &adjust = {})
    {
        MenuBarController::Options options;
        options.timers = timers;
        options.quit = [this] { ++quits; };
        options.now = [this] { return clock; };
        if (adjust)
            adjust(options);
        controller = std::make_unique<MenuBarController>(nullptr, nullptr, store, incidents, escalations, nullptr,
                                                         warnings, [this] { ++switches; }, options);
        controller->viewModel()->onEscalationCleared = [this](const QString &id) { cleared.append(id); };
        return *controller;
    }

    MenuBarController &setUpController(const std::function<void(MenuBarController::Options &)> &adjust = {})
    {
        makeController(adjust).setup();
        settle();
        return *controller;
    }

    // An incident is pinned with an empty event list, while `unpin` passes no list at all.
    void pin(const Incident &incident) { store->setPinnedIncident(incident, QList<Event>{}, false); }
    void unpin() { store->setPinnedIncident(std::nullopt, std::nullopt, false); }

    // Lets started tasks (refreshes, recordings) finish.
    static void settle() { waitUntil([] { return false; }, std::chrono::milliseconds(30)); }

    // A press seen by the pointer monitors: in one of the app's windows (local) or elsewhere.
    platform::PointerEvent pressAt(QPoint position, QWindow *window = nullptr) const
    {
        platform::PointerEvent event;
        event.type = platform::PointerEventType::leftMouseDown;
        event.globalPosition = position;
        event.window = window;
        return event;
    }
    // The window decides the route: with one, the press reaches the local monitors, without one
    // the global monitors.
    void press(const platform::PointerEvent &event)
    {
        if (event.window)
            pointer.fireLocal(event);
        else
            pointer.fireGlobal(event);
    }

    // Ends at y 24, exactly where the available area of the fake screen begins, and lies close
    // enough to the right edge that a 400-pixel panel cannot be centred under it.
    static inline const QRect kTrayItem{1200, 0, 24, 24};

    ScopedTempHome home;
    FakeScreens screens;
    FakePointerSource pointer;
    FakeDesktopSwitches desktops;
    FakeStatusBar statusBar;
    FakeDialogs dialogs;
    FakeUrlOpener urls;
    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
    std::shared_ptr<QuietIncidentRepository> incidents = std::make_shared<QuietIncidentRepository>();
    std::shared_ptr<RecordingEscalationRepository> escalations = std::make_shared<RecordingEscalationRepository>();
    std::shared_ptr<IncidentState> store = std::make_shared<IncidentState>();
    std::shared_ptr<AppWarningManager> warnings = std::make_shared<AppWarningManager>();
    std::unique_ptr<MenuBarController> controller;
    // Stands still until a test adds to it, and is separate from `timers`: advancing one does not
    // move the other.
    std::chrono::milliseconds clock{100000};
    int quits = 0;
    int switches = 0;
    // Ids in the order they were reported, so a prompt cleared twice would show up as two entries.
    QStringList cleared;
};

} // namespace quellix::test
