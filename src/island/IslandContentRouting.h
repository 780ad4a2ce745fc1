#pragma once

#include "design/HeaderConfig.h"
#include "island/ContentType.h"

namespace quellix {

class IslandViewModel;

// What the island's header shows for each page and what its back button does.
namespace IslandContentRouting {

// The header of a page: its title, back destination, incident actions and buttons.
HeaderConfig headerConfig(const ContentType &content);

// Runs the back button's action for `destination` on the island's model.
void resolveBack(HeaderConfig::BackDestination destination, IslandViewModel &model);

// The event page that shows `event`: the hypothesis page for investigation hypothesis updates,
// the event page for every other type.
enum class EventPage { event, hypothesis };
EventPage eventPageFor(const Event &event);

} // namespace IslandContentRouting

} // namespace quellix
