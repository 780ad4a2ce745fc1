/*
 * Runs one load at a time as a coroutine: it clears the old error, awaits the repository's app
 * state and turns the outcome into an incident or an error. Results reach observers through small
 * setters that compare first and emit on a change. When the store's pin has the same id, the
 * fetched incident and its events go there too. Progress and error values change around the await,
 * so observers see intermediate states.
 */
#include "views/IncidentDetailViewModel.h"

#include "model/AppStateResponse.h"
#include "state/IncidentState.h"

namespace quellix {

std::shared_ptr<IncidentDetailViewModel> IncidentDetailViewModel::create(QString incidentId,
                                                                         std::optional<Incident> initialIncident,
                                                                         std::shared_ptr<IncidentRepository> repository,
                                                                         std::shared_ptr<IncidentState> incidentState)
{
    return std::shared_ptr<IncidentDetailViewModel>(new IncidentDetailViewModel(
        std::move(incidentId), std::move(initialIncident), std::move(repository), std::move(incidentState)));
}

IncidentDetailViewModel::IncidentDetailViewModel(QString incidentId, std::optional<Incident> initialIncident,
                                                 std::shared_ptr<IncidentRepository> repository,
                                                 std::shared_ptr<IncidentState> incidentState)
    : m_incident(std::move(initialIncident)), m_incidentId(std::move(incidentId)), m_repository(std::move(repository)),
      m_incidentState(std::move(incidentState)), m_log(LoggerFactory::logger(QStringLiteral("incident-detail")))
{
}

QCoro::Task<void> IncidentDetailViewModel::loadIncidentDetails()
{
    return load(shared_from_this());
}

// Static with an owning `self`, because the coroutine frame keeps its parameters across the
// suspension; a member coroutine would hold just a raw `this`. It also means the object must
// already be owned by a shared_ptr, which create() ensures.
QCoro::Task<void> IncidentDetailViewModel::load(std::shared_ptr<IncidentDetailViewModel> self)
{
    if (self->m_isFetching)
        co_return;
    self->m_isFetching = true;
    if (!self->m_incident)
        self->setIsLoading(true);
    self->setError(false, std::nullopt);

    std::optional<AppStateResponse> response;
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<AppStateResponse> fetch = self->m_repository->fetchAppState(self->m_incidentId);
        AppStateResponse fetched = co_await fetch;
        response = std::move(fetched);
    } catch (const std::exception &e) {
        failed = true;
        failure = describeException(e);
    } catch (...) {
        failed = true;
        failure = QStringLiteral("unknown error");
    }

    // With an incident held, a failed fetch is logged and the error stays cleared. A reply without
    // an incident sets the error in either case.
    if (failed) {
        self->m_log.error(QStringLiteral("[IncidentDetailViewModel] Failed to load: ") + failure);
        if (!self->m_incident)
            self->setError(true, failure);
    } else if (!response->incident) {
        self->m_log.error(QStringLiteral("[IncidentDetailViewModel] Expected incident ") + self->m_incidentId
                          + QStringLiteral(" in app state but got nil"));
        self->setError(true, notFoundMessage);
    } else {
        self->setIncident(*response->incident);
        // The store's pin at the end of the load decides: a fresh copy never lands on another pin.
        const auto &pinned = self->m_incidentState->pinnedIncident();
        if (pinned && pinned->id == self->m_incidentId)
            self->m_incidentState->setPinnedIncident(self->m_incident, response->events, false);
    }
    // The fetching flag drops last, so a slot on isLoadingChanged that asks for another load at
    // once is turned away.
    self->setIsLoading(false);
    self->m_isFetching = false;
}

void IncidentDetailViewModel::setIncident(Incident incident)
{
    if (m_incident == incident)
        return;
    m_incident = std::move(incident);
    Q_EMIT incidentChanged();
}

void IncidentDetailViewModel::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

// The message is stored before either signal, so a slot on hasErrorChanged already reads the
// matching text. The comparison must come before the move.
void IncidentDetailViewModel::setError(bool hasError, std::optional<QString> message)
{
    const bool messageChanged = m_errorMessage != message;
    m_errorMessage = std::move(message);
    if (m_hasError != hasError) {
        m_hasError = hasError;
        Q_EMIT hasErrorChanged();
    }
    if (messageChanged)
        Q_EMIT errorMessageChanged();
}

} // namespace quellix
