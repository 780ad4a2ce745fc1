#pragma once

#include "model/Incident.h"

#include <QColor>
#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace quellix {

// One incident of the list: severity glyph, reference and name on one line, and a trailing
// chevron, or in the custom look's pinned section the unpin control. Drawn by the list's
// delegate; the whole line selects the incident, except the unpin control.
class IncidentRow {
public:
    static int height(bool useNativeStyle);
    static void paint(QPainter &painter, const QRect &rect, const Incident &incident, bool isPinning, bool isHovered,
                      bool useNativeStyle, const QWidget *widget);
    // The unpin control's 16 × 16 area; only the custom look's pinned rows have one.
    static QRect unpinRect(const QRect &rowRect);
    static bool hasUnpinControl(bool isPinning, bool useNativeStyle) { return isPinning && !useNativeStyle; }

    // Reference and name: one space between them in the native look, two in the custom look.
    static QString text(const Incident &incident, bool useNativeStyle);
    // The severity glyph's colour: red for bucketed rank 3 and 4, amber for 2, else secondary.
    static QColor severityColor(const std::optional<Severity> &severity);
    // The glyph: the severity's image, or "minus" without a severity.
    static QString severityIconName(const std::optional<Severity> &severity);
};

} // namespace quellix
