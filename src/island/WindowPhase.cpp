/*
 * Holds the rules of the window's phases as pure functions of a phase, with no state of their own.
 * The controller asks them whether a move is allowed, which frame size a phase needs, and when and
 * to what a transitional phase ends.
 */
#include "island/WindowPhase.h"

namespace quellix::WindowPhases {

using namespace std::chrono_literals;

QList<WindowPhase> allCases()
{
    return {WindowPhase::collapsed, WindowPhase::expanding, WindowPhase::expanded, WindowPhase::collapsing};
}

QList<WindowPhase> validNextPhases(WindowPhase phase)
{
    switch (phase) {
    case WindowPhase::collapsed: return {WindowPhase::expanding};
    case WindowPhase::expanding: return {WindowPhase::expanded, WindowPhase::collapsing};
    case WindowPhase::expanded: return {WindowPhase::collapsing};
    // A running collapse may turn back to expanding without passing through collapsed. No phase
    // lists itself, so canTransition() refuses a move to the current phase.
    case WindowPhase::collapsing: return {WindowPhase::collapsed, WindowPhase::expanding};
    }
    return {};
}

bool canTransition(WindowPhase from, WindowPhase to)
{
    return validNextPhases(from).contains(to);
}

bool appearsCollapsed(WindowPhase phase)
{
    return phase == WindowPhase::collapsed;
}

bool isInteractive(WindowPhase phase)
{
    return phase == WindowPhase::expanded;
}

bool needsExpandedFrame(WindowPhase phase)
{
    // True while collapsing too: the window keeps its large frame until the collapse has ended.
    return phase != WindowPhase::collapsed;
}

bool shouldCancelTimerOnExit(WindowPhase phase)
{
    return phase == WindowPhase::expanding || phase == WindowPhase::collapsing;
}

std::optional<std::chrono::milliseconds> autoTransitionDelay(WindowPhase phase)
{
    switch (phase) {
    case WindowPhase::expanding: return 470ms;
    case WindowPhase::collapsing: return 500ms;
    default: return std::nullopt;
    }
}

// Must name a target for the same phases that have a delay, since a timer is started only when
// both are present.
std::optional<WindowPhase> autoTransitionTarget(WindowPhase phase)
{
    switch (phase) {
    case WindowPhase::expanding: return WindowPhase::expanded;
    case WindowPhase::collapsing: return WindowPhase::collapsed;
    default: return std::nullopt;
    }
}

QString name(WindowPhase phase)
{
    switch (phase) {
    case WindowPhase::collapsed: return QStringLiteral("collapsed");
    case WindowPhase::expanding: return QStringLiteral("expanding");
    case WindowPhase::expanded: return QStringLiteral("expanded");
    case WindowPhase::collapsing: return QStringLiteral("collapsing");
    }
    return {};
}

} // namespace quellix::WindowPhases
