#pragma once

#include "design/HeaderConfig.h"
#include "island/ContentType.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace quellix {

class MenuBarViewModel;

// What the menu-bar panel's header row shows for the current content and pin: title, back
// target and the action buttons on the incident it is about.
struct MenuBarHeaderModel {
    struct Button {
        enum class Action { openSlackChannel, openTeamsChannel, openDashboard, pin, unpin };
        Action action;
        QString icon;
        QString tooltip;
        QUrl url;           // the parsed channel link; empty for the other actions
        bool operator==(const Button &) const = default;
    };

    // Title, back target and incident actions by content type. The menu-bar header draws
    // neither gear nor close button and ignores those flags.
    static HeaderConfig config(const ContentType &content);

    // The right side: at most one channel button (Slack before Teams, each only with a link
    // that parses), the dashboard button, and pin or unpin by whether this incident is pinned.
    static QList<Button> buttons(const std::optional<IncidentHeaderActions> &actions,
                                 const std::optional<Incident> &pinned);

    // The back button's navigation.
    static void resolveBack(HeaderConfig::BackDestination back, MenuBarViewModel &viewModel);

    // A channel link as the header accepts it: present, absolute and well formed.
    static std::optional<QUrl> parseLink(const std::optional<QString> &text);
};

} // namespace quellix
