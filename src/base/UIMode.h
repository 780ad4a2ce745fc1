#pragma once

#include <QString>
#include <QList>
#include <optional>

namespace quellix {

// The app's user-interface mode, stored under "UIMode".
enum class UIMode { notch, menuBar };

namespace UIModes {
QString rawValue(UIMode mode);
std::optional<UIMode> fromRawValue(const QString &raw);
QList<UIMode> allCases();
// Reads "UIMode" afresh: "notch" or "menuBar", anything else or nothing gives notch.
UIMode current();
void setCurrent(UIMode mode);
} // namespace UIModes

} // namespace quellix
