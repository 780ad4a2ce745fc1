/*
 * Picks the banner's layout by the detail after its markdown is made plain, so a detail that is
 * missing, empty or reduced to nothing by the conversion takes the layout without one.
 */
#include "state/EventBannerText.h"

#include "model/MarkdownText.h"

namespace quellix {

EventBannerText::EventBannerText(const QString &incidentReference, const QString &incidentName, const Event &event)
{
    const std::optional<QString> detailText = event.detailText();
    const QString detail = detailText ? plainTextFromMarkdown(*detailText) : QString();
    if (!detail.isEmpty()) {
        title = incidentReference + QStringLiteral(" \u00B7 ") + incidentName;
        subtitle = event.personalizedTitle();
        body = detail;
    } else {
        title = incidentReference;
        subtitle = incidentName;
        body = event.personalizedTitle();
    }
}

} // namespace quellix
