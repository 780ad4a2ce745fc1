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
void openAppScheme(const QUrl &url);
// A Slack web link with "team" and "channel" query items opens in the Slack app when one is
// installed, else on the web.
void openSlackChannel(const QUrl &url);
void openTeamsChannel(const QUrl &url);
void openCursorDeepLink(const QUrl &deepLink, const QUrl &webFallback);
void openSystemSettingsNotifications();

} // namespace SafeURL

} // namespace quellix
