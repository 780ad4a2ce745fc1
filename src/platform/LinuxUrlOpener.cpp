/*
 * Opens a URL through the desktop, after checking schemes outside a small fixed set for an
 * installed handler.
 */
#include "platform/LinuxUrlOpener.h"

#include "platform/SchemeHandlerLookup.h"

#include <QDesktopServices>

namespace quellix::platform {

bool LinuxUrlOpener::open(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("https") || scheme == QLatin1String("http")
        || scheme == QLatin1String("file");
    if (!web && !hasHandler(scheme))
        return false;
    return QDesktopServices::openUrl(url);
}

bool LinuxUrlOpener::hasHandler(const QString &scheme) const
{
    // Environment and association files are read again on each call, so changes to the
    // associations count at once.
    return SchemeHandlerLookup(SchemeHandlerLookup::SearchPaths::fromEnvironment()).handlerFor(scheme).has_value();
}

} // namespace quellix::platform
