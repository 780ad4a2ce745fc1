#pragma once

#include "base/LoggerFactory.h"
#include "core/IncidentRepository.h"
#include "model/Incident.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

class IncidentState;

// Loads and holds the one incident a detail screen shows, and hands a fresh copy of the pinned
// incident (with its events) to the store. A held incident is only ever replaced by a newer
// copy, never cleared by a failed or empty load. Main thread only. Held by shared_ptr: a load
// in flight keeps the model alive until it ends, after which nothing shows it any more.
class IncidentDetailViewModel : public QObject, public std::enable_shared_from_this<IncidentDetailViewModel> {
    Q_OBJECT

public:
    static std::shared_ptr<IncidentDetailViewModel> create(QString incidentId, std::optional<Incident> initialIncident,
                                                           std::shared_ptr<IncidentRepository> repository,
                                                           std::shared_ptr<IncidentState> incidentState);

    const std::optional<Incident> &incident() const { return m_incident; }
    bool isLoading() const { return m_isLoading; }
    bool hasError() const { return m_hasError; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const QString &incidentId() const { return m_incidentId; }
    // A load is running (a further call is dropped).
    bool isFetching() const { return m_isFetching; }

    // Fetches the incident's app state; a call while one runs returns at once. Never throws.
    QCoro::Task<void> loadIncidentDetails();
    QCoro::Task<void> refresh() { return loadIncidentDetails(); }

    static inline const QString notFoundMessage = QStringLiteral("Incident not found");

Q_SIGNALS:
    void incidentChanged();
    void isLoadingChanged();
    void hasErrorChanged();
    void errorMessageChanged();

private:
    IncidentDetailViewModel(QString incidentId, std::optional<Incident> initialIncident,
                            std::shared_ptr<IncidentRepository> repository, std::shared_ptr<IncidentState> incidentState);
    static QCoro::Task<void> load(std::shared_ptr<IncidentDetailViewModel> self);

    void setIncident(Incident incident);
    void setIsLoading(bool value);
    void setError(bool hasError, std::optional<QString> message);

    std::optional<Incident> m_incident;
    bool m_isLoading = false;
    bool m_hasError = false;
    std::optional<QString> m_errorMessage;
    const QString m_incidentId;
    const std::shared_ptr<IncidentRepository> m_repository;
    const std::shared_ptr<IncidentState> m_incidentState;
    bool m_isFetching = false;
    OLogger m_log;
};

} // namespace quellix
