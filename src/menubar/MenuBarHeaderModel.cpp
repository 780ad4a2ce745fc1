/*
 * Derives the header from the current content and pin without keeping any state. config() gives
 * the title, the back target and, when the content concerns an incident, the incident actions;
 * those actions are then the input of buttons(), which adds the pinned incident and yields the
 * row's right side. resolveBack() turns the back target into a call on the view model.
 */
#include "menubar/MenuBarHeaderModel.h"

#include "menubar/MenuBarViewModel.h"

namespace quellix {

namespace {

// Leaving out the actions means the content has no incident, and buttons() then returns an empty
// list.
HeaderConfig make(HeaderConfig::TitleStyle title, HeaderConfig::BackDestination back,
                  std::optional<IncidentHeaderActions> actions = std::nullopt)
{
    HeaderConfig config;
    config.title = std::move(title);
    config.back = back;
    config.incidentActions = std::move(actions);
    config.showsPinButton = true;
    return config;
}

} // namespace

// The back targets form two levels: the settings pages lead to the menu, while the menu, an
// incident and an escalation lead to the incident list.
HeaderConfig MenuBarHeaderModel::config(const ContentType &content)
{
    using Title = HeaderConfig::TitleStyle;
    using Back = HeaderConfig::BackDestination;
    switch (content.kind()) {
    case ContentType::Kind::incidentDetail:
    case ContentType::Kind::incidentDetailExpanded: {
        const IncidentHeaderInfo &info = content.headerInfo();
        return make(Title::copyableReference(info.reference), Back::incidents,
                    IncidentHeaderActions{info.id, info.slackChannelURL, info.msTeamsChannelURL, info.incident});
    }
    case ContentType::Kind::escalationPrompt: {
        const Escalation &escalation = content.escalation();
        // Stays empty for an escalation without a linked incident, so its header has a title and
        // back button but no action buttons.
        std::optional<IncidentHeaderActions> actions;
        if (escalation.incident)
            actions = IncidentHeaderActions::fromIncident(*escalation.incident);
        return make(Title::text(escalation.displayTitle()), Back::incidents, std::move(actions));
    }
    case ContentType::Kind::menu: return make(Title::text(QStringLiteral("Settings")), Back::incidents);
    case ContentType::Kind::terminalSettings: return make(Title::text(QStringLiteral("Manage workspace")), Back::menu);
    case ContentType::Kind::mcpHelp: return make(Title::text(QStringLiteral("Problems with MCP?")), Back::menu);
    case ContentType::Kind::updateSettings: return make(Title::text(QStringLiteral("Manage updates")), Back::menu);
    // These kinds leave the switch and get the empty header below: no title, no back button and no
    // actions.
    case ContentType::Kind::testNotification:
    case ContentType::Kind::eventExpanded:
    case ContentType::Kind::pinning:
    case ContentType::Kind::incidents:
    case ContentType::Kind::displaySelection:
    case ContentType::Kind::welcome: break;
    }
    return make(Title::none(), Back::none);
}

// StrictMode makes QUrl reject malformed text instead of repairing it. A URL without a scheme is
// relative, so "channels/42" is refused even though it is well formed.
std::optional<QUrl> MenuBarHeaderModel::parseLink(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// Without actions the list is empty; with them it holds two or three buttons, and their order here
// is their order in the row.
QList<MenuBarHeaderModel::Button> MenuBarHeaderModel::buttons(const std::optional<IncidentHeaderActions> &actions,
                                                              const std::optional<Incident> &pinned)
{
    QList<Button> out;
    if (!actions)
        return out;
    // The Teams link is tried whenever the Slack link fails to parse, not just when it is missing.
    if (const auto slack = parseLink(actions->slackChannelURL))
        out.append({Button::Action::openSlackChannel, QStringLiteral("slack-greyscale"),
                    QStringLiteral("Open Slack channel"), *slack});
    else if (const auto teams = parseLink(actions->msTeamsChannelURL))
        out.append({Button::Action::openTeamsChannel, QStringLiteral("teams-greyscale"),
                    QStringLiteral("Open Teams channel"), *teams});
    out.append({Button::Action::openDashboard, QStringLiteral("globe"), QStringLiteral("Open in dashboard"), {}});
    // Compared by id alone, so a pinned copy whose other details differ still counts as this
    // incident.
    if (pinned && pinned->id == actions->incidentId)
        out.append({Button::Action::unpin, QStringLiteral("unpin"), QStringLiteral("Unpin incident"), {}});
    else
        out.append({Button::Action::pin, QStringLiteral("pin"), QStringLiteral("Pin incident"), {}});
    return out;
}

// dismissEvent and none do nothing here; both targets that name the incident list lead to the same
// navigation.
void MenuBarHeaderModel::resolveBack(HeaderConfig::BackDestination back, MenuBarViewModel &viewModel)
{
    switch (back) {
    case HeaderConfig::BackDestination::incidents:
    case HeaderConfig::BackDestination::incidentsFromMenu: viewModel.navigateToIncidents(); break;
    case HeaderConfig::BackDestination::menu: viewModel.navigateToMenu(); break;
    case HeaderConfig::BackDestination::dismissEvent:
    case HeaderConfig::BackDestination::none: break;
    }
}

} // namespace quellix
