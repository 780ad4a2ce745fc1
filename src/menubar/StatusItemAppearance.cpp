/*
 * Turns the optional pinned incident into one complete appearance value, so a reference of "INC-7"
 * gives the title " INC-7" with its leading space.
 */
#include "menubar/StatusItemAppearance.h"

namespace quellix {

StatusItemAppearance StatusItemAppearance::forPin(const std::optional<Incident> &pinned)
{
    if (!pinned)
        return {Length::square, QString(), ImagePosition::imageOnly};
    return {Length::variable, QStringLiteral(" ") + pinned->reference, ImagePosition::imageLeading};
}

} // namespace quellix
