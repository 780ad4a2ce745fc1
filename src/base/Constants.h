#pragma once

#include <QColor>
#include <QHash>
#include <QLinearGradient>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace quellix::Constants {

namespace CLI {
// <real home>/.quellix: the folder that holds the link to the tool.
QString installDirectory();
// <real home>/.quellix/quellix: where the link to the tool is made.
QString installPath();
} // namespace CLI

// Addresses of the service. The base address is the value of the environment variable
// "QUELLIX_DESKTOP_ENDPOINT" when the environment has it (taken unchanged, even when empty),
// otherwise the service's web origin; it is read once, at first use, and kept for the life of
// the process. Everything below starts with it exactly.
namespace URL {
// The base address unchanged (the endpoint written into the keychain profile).
QString apiEndpoint();
// base + "/auth/plugin/authorize"
QString authEndpoint();
// base + "/auth/plugin/token"
QString tokenEndpoint();
// base + "/" + organisation slug + "/incidents/" + id. The slug comes from the keychain
// identity, read anew on every call ("~" when there is none); the id is not escaped.
QString incidentDashboardURL(const QString &id);
} // namespace URL

namespace Colors {
QColor islandBackground();
QColor escalationAccent();
} // namespace Colors

namespace Onboarding {
QColor backgroundColor();
QColor inactiveIndicatorColor();
QColor buttonShadowColor();
// Top to bottom, in the coordinates of the shape it fills.
QLinearGradient iconGradient();
} // namespace Onboarding

namespace Incidents {
// Status categories of the incident list's default filter: "active", "triage", "paused".
QStringList defaultStatusFilter();
} // namespace Incidents

namespace Island {
// Margins of the island window's frame: added to its width and height, in points.
inline constexpr QSizeF Buffer{10.0, 5.0};
} // namespace Island

// Alert source type (as the service reports it) -> the monitoring tool's display name.
// Matched exactly; a source type that is not here has no label.
const QHash<QString, QString> &alertSourceLabels();

} // namespace quellix::Constants
