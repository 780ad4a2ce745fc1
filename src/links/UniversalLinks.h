#pragma once

#include "links/LinkComponents.h"

#include <QStringList>
#include <optional>

namespace quellix {

// Web links of the service whose path names an app action ("/app_link/show?inc=…") become
// links of the app's own scheme, which are then handled like any other. The desktop has no
// check of its own that a web address belongs to the app, so only the service's web host (the
// host of the base address) is taken, and the path is read as written: an action spelt with
// percent escapes is no action.
namespace UniversalLinks {

// Tested in this order.
const QStringList &pathPrefixes();
// The actions a web link may name; "open" is taken as "pin".
const QStringList &allowedHosts();

// Whether `host` is the service's web host (letter case aside).
bool isServiceHost(const QString &host);

// The app link for `link` ("quellix", host = the action, the link's query unchanged, no path),
// or none: also for any host but the service's.
std::optional<LinkComponents> schemeURL(const LinkComponents &link);
std::optional<LinkComponents> schemeURL(const QString &link);

} // namespace UniversalLinks

} // namespace quellix
