#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace quellix {

// The island window's phase. The window's frame follows the phase; the two transitional
// phases end by themselves after their delay.
enum class WindowPhase { collapsed, expanding, expanded, collapsing };

namespace WindowPhases {
QList<WindowPhase> allCases();
QList<WindowPhase> validNextPhases(WindowPhase phase);
bool canTransition(WindowPhase from, WindowPhase to);
bool appearsCollapsed(WindowPhase phase);
bool isInteractive(WindowPhase phase);
bool needsExpandedFrame(WindowPhase phase);
bool shouldCancelTimerOnExit(WindowPhase phase);
std::optional<std::chrono::milliseconds> autoTransitionDelay(WindowPhase phase);
std::optional<WindowPhase> autoTransitionTarget(WindowPhase phase);
// The case name, as written in log lines.
QString name(WindowPhase phase);
} // namespace WindowPhases

} // namespace quellix
