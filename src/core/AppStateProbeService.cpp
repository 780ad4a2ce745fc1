/*
 * Decides whether a poll needs the full fetch by running a cheap marker check first. decide()
 * obtains a token, runs the check under a time limit and compares the marker with the last
 * confirmed one. A fetch decision carries the new marker out, and the caller hands it back through
 * confirmFetched() once the fetch has succeeded.
 */
#include "core/AppStateProbeService.h"

#include "base/Iso8601Date.h"
#include "core/CLIClientError.h"
#include "core/GoCommandRunner.h"

#include <stop_token>

namespace quellix {

ProbeTimedOutError::ProbeTimedOutError()
    : QuellixError(QStringLiteral("the marker check did not answer within 5 seconds"))
{
}

AppStateProbeService::AppStateProbeService(std::shared_ptr<SessionTokenManager> tokenManager,
                                           std::shared_ptr<TimerSource> timers)
    : m_tokenManager(std::move(tokenManager)), m_timers(std::move(timers)),
      m_log(LoggerFactory::logger(QStringLiteral("app-state-probe")))
{
}

// An empty marker leaves the stored one in place. If A was confirmed and the next check fails, the
// resulting fetch carries no marker, and a later check that answers A still skips.
void AppStateProbeService::confirmFetched(std::optional<QString> marker)
{
    if (marker)
        m_lastFetchedMarker = std::move(marker);
}

QCoro::Task<CheckAppStateResult> AppStateProbeService::runProbe()
{
    // The timer racer: at the time-out it cancels the check, whose run then terminates its
    // child; the check racer ends when that run has ended.
    struct Race {
        std::stop_source stop;
        bool timedOut = false;
    };
    // Shared with the timer callback, so the state stays valid for whichever side ends last.
    auto race = std::make_shared<Race>();
    auto timer = m_timers->singleShot(checkTimeout, [race] {
        race->timedOut = true;
        race->stop.request_stop();
    });
    try {
        QCoro::Task<CheckAppStateResult> run =
            GoCommandRunner::run<CheckAppStateResult>(QStringLiteral("check-app-state-json"), {}, RunControl::stoppable(race->stop.get_token()));
        CheckAppStateResult result = co_await run;
        timer->cancel();
        // A result that arrives after the time-out fired is discarded, so the outcome depends on
        // the flag alone.
        if (race->timedOut)
            throw ProbeTimedOutError();
        co_return result;
    } catch (...) {
        timer->cancel();
        // The stop request may surface here as some other error from the run; the flag turns it
        // into the time-out error.
        if (race->timedOut)
            throw ProbeTimedOutError();
        throw;
    }
}

QCoro::Task<AppStateProbeService::Decision> AppStateProbeService::decide()
{
    const std::optional<QString> token = co_await m_tokenManager->validToken();
    if (!token) {
        m_log.info(QStringLiteral("[probe] no token; fetching"));
        m_lastToken.reset();
        m_lastFetchedMarker.reset();
        co_return Decision::fetch();
    }
    // A marker confirmed under another token must not cause a skip, so a changed token forces the
    // next comparison to differ.
    if (m_lastToken != token) {
        m_lastToken = token;
        m_lastFetchedMarker.reset();
    }

    std::optional<CheckAppStateResult> answer;
    QString failure;
    // Only noted in the handler, because C++ does not allow co_await inside a catch block; the
    // invalidation follows below.
    bool tokenRejected = false;
    try {
        answer = co_await runProbe();
    } catch (const CLIClientError &error) {
        failure = describeException(error);
        tokenRejected = error.kind() == CLIClientError::Kind::commandFailed
            && error.stderr().contains(QLatin1String("PROBE_JWT_REJECTED"));
    } catch (const std::exception &error) {
        failure = describeException(error);
    }

    if (!answer) {
        if (tokenRejected)
            co_await m_tokenManager->invalidate();
        m_log.info(QStringLiteral("[probe] failed (ignored): ") + failure + QStringLiteral("; fetching"));
        co_return Decision::fetch();
    }

    const auto state = answer->markerState();
    QString marker;
    // The last confirmed marker stays untouched, so the next known marker is still compared with
    // it.
    if (state && *state == AppStateMarkerState(AppStateMarkerState::unknown)) {
        m_log.info(QStringLiteral("[probe] marker unknown; skipping"));
        co_return Decision::skip();
    }
    // The fixed text is compared like a timestamp: once it is confirmed, further answers without
    // events skip.
    if (state && *state == AppStateMarkerState(AppStateMarkerState::noEvents)) {
        marker = QStringLiteral("no_events");
    } else {
        if (!answer->lastEventAt) {
            m_log.info(QStringLiteral("[probe] marker null; fetching"));
            co_return Decision::fetch();
        }
        // Parsed only as a check. The comparison below uses the text, so one instant written in
        // two ways counts as a change.
        if (!iso8601Date(*answer->lastEventAt)) {
            m_log.info(QStringLiteral("[probe] marker unparseable (") + *answer->lastEventAt
                       + QStringLiteral("); fetching"));
            co_return Decision::fetch();
        }
        marker = *answer->lastEventAt;
    }

    if (m_lastFetchedMarker == marker) {
        m_log.info(QStringLiteral("[probe] marker unchanged (") + marker + QStringLiteral("); skipping"));
        co_return Decision::skip();
    }
    // The marker is not stored here: if the fetch fails and is not confirmed, the next check sees
    // a change again.
    m_log.info(QStringLiteral("[probe] marker changed (") + marker + QStringLiteral("); fetching"));
    co_return Decision::fetch(marker);
}

} // namespace quellix
