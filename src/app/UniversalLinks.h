#pragma once

#include "app/LinkComponents.h"

#include <QStringList>
#include <optional>

namespace quellix {

// Web links whose path names an app action ("/app_link/show?inc=…") become links of the app's
// own scheme, which are then handled like any other.
namespace UniversalLinks {

// Tested in this order.
const QStringList &pathPrefixes();
// The actions a web link may name; "open" is taken as "pin".
const QStringList &allowedHosts();

// The app link for `link` ("quellix", host = the action, the link's query unchanged, no path),
// or none. The link's host is not examined.
std::optional<LinkComponents> schemeURL(const LinkComponents &link);
std::optional<LinkComponents> schemeURL(const QString &link);

} // namespace UniversalLinks

} // namespace quellix
