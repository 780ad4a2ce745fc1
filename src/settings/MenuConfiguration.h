#pragma once

#include "settings/MenuItem.h"

#include <QList>
#include <functional>

namespace quellix {

// Which settings items each surface offers. Computed afresh on every read (a screen unplugged
// or a staff id stored in between shows on the next read).
namespace MenuConfiguration {

// Every item in order, except "Switch display" below two screens and "Manage updates" unless
// `isInternal` answers true (asked when the walk reaches that item).
QList<MenuItem> mainMenuItems(int screenCount, const std::function<bool()> &isInternal);
// The same over the screens attached now and the staff test of the stored identity.
QList<MenuItem> mainMenuItems();

// The island's items without "Switch display", whatever the screen count.
QList<MenuItem> menuBarMenuItems(int screenCount, const std::function<bool()> &isInternal);
QList<MenuItem> menuBarMenuItems();

} // namespace MenuConfiguration

} // namespace quellix
