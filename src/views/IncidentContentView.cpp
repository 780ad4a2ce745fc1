/*
 * Displays an incident's name, a row of icon and caption badges, and its description or a
 * placeholder. The badges are not widgets: the row derives a list from the incident, compares it
 * with the list on display, and paints it from left to right. The lead's picture arrives later
 * through a loader callback that asks for another repaint. Expanding the description is left to
 * the host, which receives the request as a signal and answers through setDescriptionExpanded.
 */
#include "views/IncidentContentView.h"

#include "base/Capitalized.h"
#include "design/Avatar.h"
#include "design/ExpandableText.h"
#include "design/StyledLabel.h"
#include "views/ViewStyle.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace quellix {

using namespace ViewStyle;

namespace {
constexpr int kIcon = 14;
constexpr int kBadgeSpacing = 16;
// Caps the type's caption so that a long type name leaves room for the lead, which is drawn after
// it.
constexpr int kMaxTypeWidth = 140;

QFont captionFont()
{
    return interFont(12);
}

} // namespace

IncidentBadgesRow::IncidentBadgesRow(QWidget *parent) : QWidget(parent)
{
    // The height stays at the 18 of sizeHint, while the width may grow or shrink from its 300.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QColor IncidentBadgesRow::severityColor(const Severity &severity)
{
    // A severity without a rank counts as 0 and so takes the primary colour.
    const qint64 rank = severity.bucketedRank.value_or(0);
    if (rank == 3 || rank == 4)
        return color(Token::tokenRed);
    if (rank == 2)
        return color(Token::tokenAmber);
    return color(Token::contentPrimary);
}

QColor IncidentBadgesRow::statusColor(const IncidentStatus &status)
{
    return ViewStyle::statusColor(status);
}

QList<IncidentBadgesRow::Badge> IncidentBadgesRow::badgesFor(const Incident &incident)
{
    QList<Badge> badges;
    if (incident.severity)
        badges.append({incident.severity->iconName(), severityColor(*incident.severity), capitalized(incident.severity->name)});
    // The order of the appends is the order on screen, so in a narrow row the later badges are the
    // first to be shortened or left out.
    badges.append({incident.incidentStatus.iconName(), statusColor(incident.incidentStatus),
                   capitalized(incident.incidentStatus.name)});
    if (incident.incidentType)
        badges.append({QStringLiteral("type-grid"), color(Token::contentSecondary), incident.incidentType->name});
    const auto lead = incident.leadAssignee();
    // The icon colour stays invalid because the avatar branch of paintEvent does not read it.
    badges.append({QStringLiteral("avatar"), QColor(), lead ? lead->name : QStringLiteral("No incident lead"),
                   lead ? lead->avatarURL : std::nullopt});
    return badges;
}

void IncidentBadgesRow::setIncident(const Incident &incident)
{
    auto badges = badgesFor(incident);
    // Sizes are compared first, which keeps the index valid for both lists. The picture address is
    // part of the comparison, so a new picture under an unchanged name is noticed.
    bool same = badges.size() == m_badges.size();
    for (int i = 0; same && i < badges.size(); ++i)
        same = badges[i].icon == m_badges[i].icon && badges[i].label == m_badges[i].label
               && badges[i].iconColor == m_badges[i].iconColor && badges[i].avatarURL == m_badges[i].avatarURL;
    if (same)
        return;
    m_badges = std::move(badges);
    // Reads the address from m_badges, so it has to follow the assignment.
    loadLeadPicture();
    updateGeometry();
    update();
}

void IncidentBadgesRow::loadLeadPicture()
{
    std::optional<QString> address;
    for (const Badge &badge : std::as_const(m_badges))
        if (badge.icon == QLatin1String("avatar"))
            address = badge.avatarURL;
    const auto url = Avatar::httpsURL(address);
    // With the same address the picture, or a load still under way, is kept, so a change of status
    // alone does not bring the fallback back.
    if (url == m_leadURL)
        return;
    // Cuts off the previous load's callback; otherwise a late picture of the former lead could
    // replace the new one.
    QObject::disconnect(m_waiting);
    m_leadURL = url;
    m_leadPicture = QImage();
    if (!url)
        return;
    m_waiting = AvatarLoader::instance().load(*url, this, [this](const QImage &picture) {
        m_leadPicture = picture;
        update();
    });
}

QSize IncidentBadgesRow::sizeHint() const
{
    return {300, 18};
}

void IncidentBadgesRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    p.setFont(font);
    int x = 0;
    for (const Badge &badge : m_badges) {
        const QRectF icon(x, (height() - kIcon) / 2.0, kIcon, kIcon);
        if (badge.icon == QLatin1String("avatar"))
            Avatar::paint(p, icon, m_leadPicture, QStringLiteral("person.fill"), color(Token::surfaceTertiary),
                          color(Token::white));
        else
            paintIcon(p, badge.icon, icon, badge.iconColor);
        // The icon's 14 and a gap of 4 put the first caption at x = 18.
        x += kIcon + 4;
        const bool isType = badge.icon == QLatin1String("type-grid");
        // Stops at zero when the icon already reaches past the right edge, as a negative width
        // makes no sense for eliding.
        const int room = std::max(0, width() - x);
        // With 100 left in the row a type caption gets 100, and with 200 left it gets 140; the
        // others may use all the room.
        const QString text = metrics.elidedText(badge.label, Qt::ElideRight, isType ? std::min(room, kMaxTypeWidth) : room);
        p.setPen(color(Token::contentSecondary));
        p.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // Advances by the shortened text, not the full label: a caption 60 wide starting at 18
        // puts the next icon at 18 + 60 + 16 = 94.
        x += metrics.horizontalAdvance(text) + kBadgeSpacing;
        if (x >= width())
            break;
    }
}

IncidentContentView::IncidentContentView(QWidget *parent)
    : QWidget(parent),
      m_name(new StyledLabel(QString(), TextStyle{interFont(16, QFont::Medium), color(Token::contentPrimary), 0},
                             StyledLabel::Format::plain, Qt::AlignLeft, this)),
      m_badges(new IncidentBadgesRow(this)),
      m_description(new ExpandableText(QString(), 13, FontWeight::regular, color(Token::contentPrimary),
                                        color(Token::contentPrimary), 3, 4, false, this)), m_noDescription(new QLabel(noDescriptionText, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_name);
    layout->addWidget(m_badges);
    layout->addSpacing(8);
    layout->addWidget(m_description);
    layout->addWidget(m_noDescription);

    m_name->setObjectName(QStringLiteral("incidentName"));
    QPalette palette = m_noDescription->palette();

    connect(m_description, &ExpandableText::expandRequested, this, &IncidentContentView::descriptionExpandedChanged);

    m_noDescription->setFont(interFont(13));
    palette.setColor(QPalette::WindowText, color(Token::contentTertiary));
    m_noDescription->setPalette(palette);
    m_noDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void IncidentContentView::setIncident(const Incident &incident)
{
    if (m_name->text() != incident.name)
        m_name->setText(incident.name);
    m_badges->setIncident(incident);
    const auto summary = incident.displaySummary();
    // Both visibilities come from the same test, so exactly one of the two is shown. Without a
    // summary the hidden description keeps its old text, which the next summary replaces.
    m_description->setVisible(summary.has_value());
    m_noDescription->setVisible(!summary.has_value());
    if (summary)
        m_description->setText(*summary);
}

void IncidentContentView::setDescriptionExpanded(bool expanded)
{
    m_description->setExpanded(expanded);
}

} // namespace quellix
