#pragma once

#include "base/JsonPoster.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace quellix {

// Where a telemetry client (analytics, crash reports) posts its JSON, and the key that
// authenticates it. Only HTTPS is accepted, except plain HTTP to a loopback host (local
// collectors and tests), so a key never crosses the network in clear text.
struct TelemetryEndpoint {
    QUrl url;       // without user info
    QString key;

    // An http(s) URL that passes the rule above, else none.
    static std::optional<QUrl> checkedUrl(const QString &text);

    // A crash-report DSN: "<scheme>://<public key>@<host>[:<port>]/<path>". Reports go to the
    // same URL without the key, which travels in the Authorization header instead.
    static std::optional<TelemetryEndpoint> fromDsn(const QString &dsn);

    // `body` as a JSON POST to `url` with these Authorization and User-Agent headers.
    JsonPost jsonPost(QByteArray body, const QByteArray &authorization, const QString &userAgent) const;
};

} // namespace quellix
