#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QWidget;

namespace quellix {

// A section's header line: its counted title and, when the section can collapse, a chevron
// turned by `chevronAngle` degrees: 0 points right (collapsed), 90 down (expanded). The custom look fills it with the
// island's background so that rows scrolling under a pinned header are hidden.
class SectionHeaderRow {
public:
    static int headerTopPadding(bool useNativeStyle, bool suppressTopPadding);
    static int height(bool useNativeStyle, bool suppressTopPadding);
    static void paint(QPainter &painter, const QRect &rect, const QString &title, bool isCollapsible,
                      double chevronAngle, bool useNativeStyle, bool suppressTopPadding, const QWidget *widget);
    // The accessibility hint of a collapsible header.
    static QString accessibilityHint(bool isCollapsed);
};

// The "Load more" line of a status section; "Loading…" and ignoring clicks while a page loads.
class LoadMoreSectionButton {
public:
    static QString label(bool isLoading);
    static int height(bool useNativeStyle);
    static void paint(QPainter &painter, const QRect &rect, bool isLoading, bool isHovered, bool useNativeStyle,
                      const QWidget *widget);
};

} // namespace quellix
