#pragma once

#include "updater/UpdateBackend.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The updater's HTTPS downloads: GET only, over HTTPS only. Redirects are followed here, not by
// Qt (at most five, each to an HTTPS address), and the request's "Authorization" header goes
// along only while every hop stays on the origin (scheme, host and port) the request was made
// for, so a redirect to another host never carries it. The body is bounded while it arrives.
// Failures are errors of the network domain; a transfer that stalls (Qt's transfer time-out) or
// is stopped by its deadline fails as timed out.
namespace UpdateTransfer {

// Ends a transfer from outside it (its deadline, a check that took its place): the hop in
// flight is aborted, no further hop starts, and the transfer fails with the given error.
// Main thread only.
class Stop {
public:
    void stop(const UpdateError &error);
    const std::optional<UpdateError> &error() const { return m_error; }

    // Used by the transfer: the hop in flight.
    void attach(QNetworkReply *reply) { m_reply = reply; }

private:
    QPointer<QNetworkReply> m_reply;
    std::optional<UpdateError> m_error;
};

struct Options {
    // The most body bytes accepted; more fails the transfer.
    qint64 maxBytes = 1 << 20;
    // Where the body goes; collected in the result when none.
    QIODevice *sink = nullptr;
    // A transfer that receives nothing for this long fails (as timed out).
    std::chrono::milliseconds transferTimeout{60'000};
    // Stops the transfer from outside; none: only the transfer's own rules end it.
    std::shared_ptr<Stop> stop;
    // Certificate authorities trusted besides the system's (tests trust their own).
    QList<QSslCertificate> extraCaCertificates;
};

struct Result {
    std::optional<UpdateError> error;
    QByteArray body; // when no sink was given
};

QCoro::Task<Result> get(QNetworkAccessManager *network, QNetworkRequest request, Options options);

// The network domain's code for a failed transfer.
int networkCode(QNetworkReply::NetworkError error);

// Same scheme, host and port.
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace UpdateTransfer

} // namespace quellix
