#pragma once

#include "base/LoggerFactory.h"
#include "base/QuellixError.h"
#include "base/TimerSource.h"
#include "core/SessionTokenManager.h"
#include "model/CheckAppStateResult.h"

#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// Decides before each app-state poll whether the full fetch is needed, by comparing the
// cheap marker of "check-app-state-json" with the marker of the last confirmed fetch.
// Every failure or doubt means fetch. Used from the main thread, one poll at a time; the
// tool runs off the main thread.
class AppStateProbeService {
public:
    struct Decision {
        enum class Kind { fetch, skip };
        Kind kind = Kind::fetch;
        std::optional<QString> marker; // for fetch: the marker to confirm after a successful fetch

        static Decision fetch(std::optional<QString> marker = std::nullopt) { return {Kind::fetch, std::move(marker)}; }
        static Decision skip() { return {Kind::skip, std::nullopt}; }
        bool operator==(const Decision &) const = default;
    };

    static constexpr std::chrono::milliseconds checkTimeout{5000};

    explicit AppStateProbeService(std::shared_ptr<SessionTokenManager> tokenManager,
                                  std::shared_ptr<TimerSource> timers = TimerSource::bootTime());

    QCoro::Task<Decision> decide();
    void confirmFetched(std::optional<QString> marker);

    const std::optional<QString> &lastFetchedMarker() const { return m_lastFetchedMarker; }
    const std::optional<QString> &lastToken() const { return m_lastToken; }

private:
    // The marker check raced against the time-out; the loser is cancelled and has ended
    // (its child terminated) by the time this returns.
    QCoro::Task<CheckAppStateResult> runProbe();

    std::shared_ptr<SessionTokenManager> m_tokenManager;
    std::shared_ptr<TimerSource> m_timers;
    OLogger m_log;
    std::optional<QString> m_lastFetchedMarker;
    std::optional<QString> m_lastToken;
};

// The marker check did not answer within its time-out.
class ProbeTimedOutError : public QuellixError {
public:
    ProbeTimedOutError();
};

} // namespace quellix
