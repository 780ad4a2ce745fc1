#pragma once

#include "model/Incident.h"

#include <QString>
#include <optional>

namespace quellix {

// What the status item shows for the pinned incident: a square, image-only item without a
// pin; a variable-length item with the reference after the image while one is pinned.
struct StatusItemAppearance {
    enum class Length { square, variable };
    enum class ImagePosition { imageOnly, imageLeading };

    Length length = Length::square;
    QString title;
    ImagePosition imagePosition = ImagePosition::imageOnly;

    static StatusItemAppearance forPin(const std::optional<Incident> &pinned);

    bool operator==(const StatusItemAppearance &) const = default;
};

} // namespace quellix
