#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

namespace quellix {

// The one door through which the app hands a URL to the desktop: web links only when valid and
// over https, app links only for the allow-listed schemes. A refused link, and a link the
// desktop has no handler for, is one info line under the category "url-safety" and nothing
// else. Main thread only.
namespace SafeURL {

const QSet<QString> &allowedAppSchemes();

void openWeb(const QUrl &url);
// A page of a service on this machine (the sign-in page when the service's address is a
// loopback one, as in local runs): http or https, and only with a loopback host literal
// ("localhost", 127.0.0.0/8, ::1). Anything else is refused like a web link that is not https.
void openLocalService(const QUrl &url);
// Whether `host` (as QUrl::host() gives it) is "localhost" or a loopback address literal:
// 127.0.0.0/8, ::1, or an IPv4 loopback address mapped into IPv6.
bool isLoopbackHost(const QString &host);
// True when the desktop opened it; false when the scheme is refused or nothing handles it.
bool openAppScheme(const QUrl &url);
// A Slack web link with "team" and "channel" query items opens in the Slack app when one is
// installed, else on the web.
void openSlackChannel(const QUrl &url);
void openTeamsChannel(const QUrl &url);
void openCursorDeepLink(const QUrl &deepLink, const QUrl &webFallback);
void openSystemSettingsNotifications();

} // namespace SafeURL

} // namespace quellix
