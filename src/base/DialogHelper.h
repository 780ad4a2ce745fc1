#pragma once

#include "platform/Dialogs.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace quellix {

// Modal alerts, centred on the preferred screen. Each returns when the alert is closed.
// Titles and messages are shown as plain text, whatever they hold (a caller that writes its own
// markup builds a platform::AlertRequest with its text format). Main thread only.
namespace DialogHelper {

using AlertStyle = platform::AlertStyle;

void showInfo(const QString &title, const QString &message, bool alwaysOnTop = false);
void showError(const QString &title, const QString &message, bool alwaysOnTop = false);

// Returns the zero-based index of the chosen button. A destructive index outside the button
// list marks no button. Escape chooses `cancelButtonIndex` (none: the button titled "Cancel").
int showConfirmation(const QString &title, const QString &message, const QStringList &buttons, AlertStyle style,
                     std::optional<int> destructiveButtonIndex, bool alwaysOnTop,
                     std::optional<int> cancelButtonIndex = std::nullopt);

} // namespace DialogHelper

} // namespace quellix
