#pragma once

#include <QString>
#include <QVariantMap>

namespace quellix {

// One usage-analytics event: a dotted lower-case name and its own properties.
class SegmentEvent {
public:
    virtual ~SegmentEvent() = default;
    virtual QString name() const = 0;
    virtual QVariantMap properties() const = 0;
};

} // namespace quellix
