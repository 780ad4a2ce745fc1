#pragma once

#include "platform/UrlOpener.h"

namespace quellix::platform {

// QDesktopServices for opening; the desktop's x-scheme-handler/<scheme> association for the
// handler check. A URL of any scheme but http, https and file is opened only when an
// application is associated with its scheme, so that an unknown scheme never reaches a
// generic fallback of the desktop's opener (which may hand it to a browser).
class LinuxUrlOpener : public UrlOpener {
public:
    bool open(const QUrl &url) override;
    bool hasHandler(const QString &scheme) const override;
};

} // namespace quellix::platform
