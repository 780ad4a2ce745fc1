#pragma once

#include "base/LoggerFactory.h"

#include <QString>

#include <type_traits>
#include <utility>

namespace quellix {

// A debug line whose text is made only where it is kept. Debug lines are only crash-reporter
// breadcrumbs, kept when a crash reporter is configured, so a line written on every poll (and
// its number formatting) costs nothing without one. `makeText()` returns the line.
template <typename MakeText>
    requires std::is_invocable_r_v<QString, MakeText>
void debugLine(const OLogger &log, MakeText &&makeText)
{
    if (LoggerFactory::shared().crashReporterEnabled())
        log.debug(std::forward<MakeText>(makeText)());
}

} // namespace quellix
