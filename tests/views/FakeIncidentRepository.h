/*
 * Lets view tests run against incident data they set themselves, with no tool process. The list,
 * paging and app-state fetches suspend on a short timer, so a view passes through its loading
 * state; the other calls finish at once with fixed, empty or preset values. App-state answers can
 * also be held at a gate for as long as a test needs.
 */
#pragma once

#include "core/IncidentRepository.h"
#include "model/AppStateResponse.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

namespace quellix::test {

// Holds answers back until the test opens it.
class Gate : public QObject {
    Q_OBJECT
public:
    // Open by default, so tests that ignore the gate are not held up. Set it to false before the
    // fetch to hold the answer.
    bool isOpen = true;
    void open()
    {
        // Set before the signal, so code that resumes on it, or a fetch that arrives later,
        // already finds the gate open.
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

// An incident repository in memory: answers what the test set, records what it was asked,
// and answers later (through the event loop), as a tool run would.
class FakeIncidentRepository final : public IncidentRepository {
public:
    IncidentsByStatusPage byStatus;
    QStringList byStatusQueries;  // the search text of every list fetch
    QMap<QString, IncidentsPage> morePages;  // by cursor
    QStringList moreCursors;
    QList<Team> teams;
    // Must be set before the first app-state fetch, as calling an empty std::function throws. It
    // gets an empty string when the fetch names no incident.
    std::function<AppStateResponse(const QString &incidentId)> appState;  // throws to fail
    int appStateCalls = 0;
    Gate appStateGate;

    QCoro::Task<IdentityResult> fetchIdentity(RunControl) override
    {
        co_return IdentityResult{QStringLiteral("user-1"), std::nullopt};
    }
    QCoro::Task<IncidentsPage> fetchMyIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                std::optional<QString>, RunControl) override
    {
        co_return IncidentsPage{};
    }
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                  QString cursor, std::optional<QString>, RunControl) override
    {
        // Recorded before the wait, so a test can see the request while its answer is still
        // pending.
        moreCursors.append(cursor);
        co_await later();
        // An unknown cursor yields a default-constructed page, not an error.
        co_return morePages.value(cursor);
    }
    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList, QStringList, int, IncidentTeamFilter,
                                                              QString query, std::optional<QString>, RunControl) override
    {
        byStatusQueries.append(query);
        // Copied before the wait: changing byStatus during a fetch affects only the next one.
        // morePages, by contrast, is read after the wait.
        const IncidentsByStatusPage answer = byStatus;
        co_await later();
        co_return answer;
    }
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override
    {
        co_return teams;
    }
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl) override
    {
        co_return QList<IncidentRole>{};
    }
    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString> incidentId, RunControl) override
    {
        ++appStateCalls;
        co_await later();
        // Wait only when closed, because an already open gate may never emit again. The check
        // comes after the timer, so a gate closed just after the call still holds the answer.
        if (!appStateGate.isOpen)
            co_await qCoro(&appStateGate, &Gate::opened);
        co_return appState(incidentId.value_or(QString()));
    }
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> pinIncident(QString, RunControl) override
    {
        co_return;
    }
    QCoro::Task<void> unpinIncident(RunControl) override
    {
        co_return;
    }

private:
    // Gives control back to the event loop once, for about a millisecond.
    static QCoro::Task<void> later()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(1);
        co_await timer;
    }
};

} // namespace quellix::test
