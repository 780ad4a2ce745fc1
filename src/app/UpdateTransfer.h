#pragma once

#include "app/UpdateBackend.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

namespace quellix {

// The updater's HTTPS downloads: GET only, over HTTPS only. Redirects are followed here, not by
// Qt (at most five, each to an HTTPS address), and the request's "Authorization" header goes
// along only while every hop stays on the origin (scheme, host and port) the request was made
// for, so a redirect to another host never carries it. The body is bounded while it arrives.
// Failures are errors of the network domain.
namespace UpdateTransfer {

struct Options {
    // The most body bytes accepted; more fails the transfer.
    qint64 maxBytes = 1 << 20;
    // Where the body goes; collected in the result when none.
    QIODevice *sink = nullptr;
    // A transfer that receives nothing for this long fails.
    std::chrono::milliseconds transferTimeout{60'000};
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
