#pragma once

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace quellix {

// One JSON document to POST: the body goes with "Content-Type: application/json" and `headers`,
// no cookies are sent or kept, and a redirect is not followed (it is the answer).
struct JsonPost {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The transfer fails when no data moves for this long.
    std::chrono::milliseconds transferTimeout{15000};
};

struct JsonPostAnswer {
    int status = 0;       // the HTTP status; 0 when no HTTP answer came (no network, refused, timed out)
    bool failed = false;  // the transfer failed or the status is an HTTP error

    // Failed for a reason that may pass: no HTTP answer, a server error (5xx) or too many requests (429).
    bool passingFailure() const { return failed && (status == 0 || status == 429 || status >= 500); }
};

// Sends the telemetry clients' JSON over the network stack, which lives in the on-demand module
// (base/OnDemandModule.h): a poster is made by the first send, not before. Used on the thread
// that made it.
class JsonPoster {
public:
    using Id = quint64;
    using Done = std::function<void(const JsonPostAnswer &)>;

    // Ends whatever is unanswered without calling back.
    virtual ~JsonPoster() = default;

    // Starts the post; `done` runs later on this thread with the answer, never from within post().
    virtual Id post(const JsonPost &post, Done done) = 0;
    // Ends the post `id` now, without calling its `done`; nothing when it was answered already.
    virtual void abort(Id id) = 0;

    // A poster of the on-demand module, loading the module on first use; null when it cannot be
    // loaded (the loader's reason is in the log).
    static std::unique_ptr<JsonPoster> fromModule();
};

using JsonPosterMaker = std::function<std::unique_ptr<JsonPoster>()>;

// A client's poster, made by the first get() and only tried once: null from then on when the
// maker gave none.
class LazyJsonPoster {
public:
    explicit LazyJsonPoster(JsonPosterMaker make) : m_make(std::move(make)) {}

    JsonPoster *get()
    {
        if (m_make)
            m_poster = std::exchange(m_make, nullptr)();
        return m_poster.get();
    }
    // Ends whatever the poster has unanswered, without calling back.
    void reset() { m_poster.reset(); }

private:
    JsonPosterMaker m_make;
    std::unique_ptr<JsonPoster> m_poster;
};

} // namespace quellix
