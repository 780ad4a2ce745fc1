#pragma once

#include "model/Incident.h"

#include <optional>

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace quellix {

class ExpandableText;
class StyledLabel;

// The island's badges of an incident: severity (when present), status, type (when present) and
// lead ("No incident lead" without one), each a 14 pt icon and a caption.
class IncidentBadgesRow final : public QWidget {
    Q_OBJECT

public:
    struct Badge {
        QString icon;      // asset or symbol name; "avatar" for the lead's avatar
        QColor iconColor;
        QString label;
        std::optional<QString> avatarURL;  // the lead's picture, for the "avatar" badge
    };

    explicit IncidentBadgesRow(QWidget *parent = nullptr);
    void setIncident(const Incident &incident);
    const QList<Badge> &badges() const { return m_badges; }

    static QList<Badge> badgesFor(const Incident &incident);
    // Red for bucketed rank 3 and 4, amber for 2, else the primary content colour.
    static QColor severityColor(const Severity &severity);
    static QColor statusColor(const IncidentStatus &status);

    QSize sizeHint() const override;
    // The lead's picture once loaded through the design system's avatar loader (https only);
    // null while it loads, when it failed or when there is none, and the fallback shows.
    QImage leadPicture() const { return m_leadPicture; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void loadLeadPicture();

    QList<Badge> m_badges;
    std::optional<QUrl> m_leadURL;
    QImage m_leadPicture;
    QMetaObject::Connection m_waiting;
};

// The island's incident block: the name (wrapping, a word too long for a line broken anywhere,
// so it never widens the page), the badges and the description (three lines with "View more",
// bound to the host's expanded flag), or "No description available".
class IncidentContentView final : public QWidget {
    Q_OBJECT

public:
    explicit IncidentContentView(QWidget *parent = nullptr);

    void setIncident(const Incident &incident);
    void setDescriptionExpanded(bool expanded);

    StyledLabel *nameLabel() const { return m_name; }
    IncidentBadgesRow *badgesRow() const { return m_badges; }
    ExpandableText *description() const { return m_description; }
    QLabel *noDescriptionLabel() const { return m_noDescription; }

    static inline const QString noDescriptionText = QStringLiteral("No description available");

Q_SIGNALS:
    // The description's "View more" / "View less" asks the host to flip its flag.
    void descriptionExpandedChanged(bool expanded);

private:
    StyledLabel *m_name;
    IncidentBadgesRow *m_badges;
    ExpandableText *m_description;
    QLabel *m_noDescription;
};

} // namespace quellix
