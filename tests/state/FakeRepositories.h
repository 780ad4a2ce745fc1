#pragma once

// Repositories for the notification tests: the escalation repository records every answer
// (and fails on request); the incident repository only serves the store's pin-by-id, which
// these tests observe through the ids it is asked for.

#include "base/QuellixError.h"
#include "core/EscalationRepository.h"
#include "core/IncidentRepository.h"
#include "model/AppStateResponse.h"

#include <QStringList>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace quellix::test {

struct RecordedAction {
    QString escalationId;
    std::optional<QString> incidentId;
    EscalationAction action;
    bool operator==(const RecordedAction &) const = default;
};

class RecordingEscalationRepository final : public EscalationRepository {
public:
    QList<RecordedAction> calls;
    bool fail = false;

    QCoro::Task<void> recordAction(QString escalationId, std::optional<QString> incidentId,
                                   EscalationAction action, RunControl) override
    {
        calls.append({escalationId, incidentId, action});
        QTimer later; // answers arrive later, as a tool run's would
        later.setSingleShot(true);
        later.start(std::chrono::milliseconds(1));
        co_await later;
        if (fail)
            throw QuellixError(QStringLiteral("tool said no"));
    }
};

class PinByIdRepository final : public IncidentRepository {
public:
    QStringList appStateRequests; // the incident ids the store asked for

    QCoro::Task<AppStateResponse> fetchAppState(std::optional<QString> incidentId, RunControl) override
    {
        appStateRequests.append(incidentId.value_or(QString()));
        co_return AppStateResponse{}; // no incident: the store pins nothing further
    }

    QCoro::Task<IdentityResult> fetchIdentity(RunControl) override { throw unused(); }
    QCoro::Task<IncidentsPage> fetchMyIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString,
                                                std::optional<QString>, RunControl) override
    {
        throw unused();
    }
    QCoro::Task<IncidentsPage> fetchMoreIncidents(int, QStringList, QStringList, IncidentTeamFilter, QString, QString,
                                                  std::optional<QString>, RunControl) override
    {
        throw unused();
    }
    QCoro::Task<IncidentsByStatusPage> fetchIncidentsByStatus(QStringList, QStringList, int, IncidentTeamFilter, QString,
                                                              std::optional<QString>, RunControl) override
    {
        throw unused();
    }
    QCoro::Task<QList<Team>> fetchTeams(RunControl) override { throw unused(); }
    QCoro::Task<QList<IncidentRole>> fetchIncidentRoles(RunControl) override { throw unused(); }
    QCoro::Task<std::optional<QString>> getPinnedIncidentId(RunControl) override { throw unused(); }
    QCoro::Task<void> pinIncident(QString, RunControl) override { throw unused(); }
    QCoro::Task<void> unpinIncident(RunControl) override { throw unused(); }

private:
    static QuellixError unused() { return QuellixError(QStringLiteral("not used by these tests")); }
};

} // namespace quellix::test
