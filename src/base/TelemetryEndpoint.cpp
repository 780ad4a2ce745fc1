/*
 * Turns configured text into a checked URL and, for a DSN, a separate key, then builds the JSON
 * requests sent there.
 */
#include "base/TelemetryEndpoint.h"

#include "base/LoopbackHost.h"

namespace quellix {

std::optional<QUrl> TelemetryEndpoint::checkedUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    // Strict parsing rejects malformed text rather than repairing it, and the host test drops URLs
    // that parse but name no server.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

std::optional<TelemetryEndpoint> TelemetryEndpoint::fromDsn(const QString &dsn)
{
    std::optional<QUrl> url = checkedUrl(dsn);
    // The key is required as the user name; a DSN that also carries a password is refused.
    if (!url || url->userName().isEmpty() || !url->password().isEmpty())
        return std::nullopt;
    TelemetryEndpoint endpoint;
    // The key must be read before the user info is cleared on the next line, or it would be lost.
    endpoint.key = url->userName(QUrl::FullyDecoded);
    url->setUserInfo(QString());
    endpoint.url = *url;
    return endpoint;
}

JsonPost TelemetryEndpoint::jsonPost(QByteArray body, const QByteArray &authorization, const QString &userAgent) const
{
    JsonPost post;
    post.url = url;
    post.headers = {{QByteArrayLiteral("Authorization"), authorization}, {QByteArrayLiteral("User-Agent"), userAgent.toUtf8()}};
    post.body = std::move(body);
    return post;
}

} // namespace quellix
