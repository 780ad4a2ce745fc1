#include "base/TelemetryEndpoint.h"

#include <QHostAddress>

namespace quellix {

namespace {
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

std::optional<QUrl> TelemetryEndpoint::checkedUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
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
    if (!url || url->userName().isEmpty() || !url->password().isEmpty())
        return std::nullopt;
    TelemetryEndpoint endpoint;
    endpoint.key = url->userName(QUrl::FullyDecoded);
    url->setUserInfo(QString());
    endpoint.url = *url;
    return endpoint;
}

QNetworkRequest TelemetryEndpoint::jsonRequest(const QByteArray &authorization, const QString &userAgent) const
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent.toUtf8());
    request.setRawHeader(QByteArrayLiteral("Authorization"), authorization);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setTransferTimeout(15000);
    return request;
}

} // namespace quellix
