#pragma once

#include <QString>
#include <QUrl>

namespace quellix::platform {

// Hands URLs to the desktop. Main thread only.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Opens the URL with the user's handler for its scheme; false when nothing opened it.
    virtual bool open(const QUrl &url) = 0;
    // True when an installed application is associated with the scheme (lower case).
    virtual bool hasHandler(const QString &scheme) const = 0;

    static UrlOpener &instance();
    static void setInstance(UrlOpener *replacement);
};

} // namespace quellix::platform
