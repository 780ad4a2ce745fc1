#pragma once

#include <QString>

namespace quellix {

// The content of a test notification; made by the app, never decoded.
struct TestNotification {
    QString title;
    QString body;

    bool operator==(const TestNotification &) const = default;
};

} // namespace quellix
