/*
 * Translates the island's current content into header settings and turns a back destination into a
 * call on the model. IslandView recomputes the header on every refresh and hands it to the header
 * bar only when it differs from the last one. A back tap computes it again and passes its
 * destination to resolveBack, so the tap follows the content of that moment. Nothing is stored
 * here.
 */
#include "island/IslandContentRouting.h"

#include "island/IslandViewModel.h"

namespace quellix::IslandContentRouting {

namespace {

using Title = HeaderConfig::TitleStyle;
using Back = HeaderConfig::BackDestination;

// The last three arguments are plain bools in the order gear, close, pin, so a swapped pair still
// compiles. The detail page passes true, false, true: gear and pin, but no close button.
HeaderConfig make(Title title, Back back, std::optional<IncidentHeaderActions> actions, bool gear, bool close,
                  bool pin)
{
    HeaderConfig config;
    config.title = std::move(title);
    config.back = back;
    config.incidentActions = std::move(actions);
    config.showsGearButton = gear;
    config.showsCloseButton = close;
    config.showsPinButton = pin;
    return config;
}

} // namespace

HeaderConfig headerConfig(const ContentType &content)
{
    using Kind = ContentType::Kind;
    switch (content.kind()) {
    case Kind::incidentDetail:
    case Kind::incidentDetailExpanded: {
        const IncidentHeaderInfo &info = content.headerInfo();
        return make(Title::copyableReference(info.reference), Back::incidents, info.headerActions(), true, false, true);
    }
    case Kind::escalationPrompt: {
        const Escalation &escalation = content.escalation();
        std::optional<IncidentHeaderActions> actions;
        // An escalation need not have an incident; without one the actions stay empty and the
        // title alone describes the prompt.
        if (escalation.incident)
            actions = IncidentHeaderActions::fromIncident(*escalation.incident);
        return make(Title::incidentReference(escalation.displayTitle()), Back::none, std::move(actions), false, true,
                    false);
    }
    case Kind::testNotification:
        return make(Title::none(), Back::none, std::nullopt, false, true, false);
    case Kind::eventExpanded:
        return make(Title::incidentReference(content.incident().reference), Back::none,
                    IncidentHeaderActions::fromIncident(content.incident()), false, true, true);
    case Kind::pinning:
        return make(Title::incidentReference(content.incident().reference), Back::none,
                    IncidentHeaderActions::fromIncident(content.incident()), false, false, true);
    case Kind::incidents:
        return make(Title::flameWithText(QStringLiteral("Incidents")), Back::none, std::nullopt, true, false, true);
    // Back goes one level at a time: a settings page returns to the menu, and the menu toggles
    // itself off.
    case Kind::menu:
        return make(Title::text(QStringLiteral("Settings")), Back::incidentsFromMenu, std::nullopt, false, false, true);
    case Kind::terminalSettings:
        return make(Title::text(QStringLiteral("Manage workspace")), Back::menu, std::nullopt, false, false, true);
    case Kind::displaySelection:
        return make(Title::text(QStringLiteral("Switch display")), Back::menu, std::nullopt, false, false, true);
    case Kind::mcpHelp:
        return make(Title::text(QStringLiteral("Problems with MCP?")), Back::menu, std::nullopt, false, false, true);
    case Kind::updateSettings:
        return make(Title::text(QStringLiteral("Manage updates")), Back::menu, std::nullopt, false, false, true);
    case Kind::welcome:
        return make(Title::none(), Back::none, std::nullopt, false, false, true);
    }
    // Reached only by a kind that has no case above; it gets a default header.
    return {};
}

void resolveBack(HeaderConfig::BackDestination destination, IslandViewModel &model)
{
    switch (destination) {
    case Back::incidents: model.deselectIncident(); break;
    case Back::incidentsFromMenu: model.toggleMenu(); break;
    case Back::menu: model.navigateToMenu(); break;
    // The same call as the header's close button makes.
    case Back::dismissEvent: model.dismissEvent(true); break;
    case Back::none: break;
    }
}

EventPage eventPageFor(const Event &event)
{
    return event.type == EventType::investigationHypothesisUpdate ? EventPage::hypothesis : EventPage::event;
}

} // namespace quellix::IslandContentRouting
