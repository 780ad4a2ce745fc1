#include "views/IncidentTeamDropdown.h"

#include "views/ViewStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace quellix {

using namespace ViewStyle;

namespace {
constexpr int kHeaderHeight = 26;
constexpr int kItemHeight = 28;
constexpr int kPadding = 6;
} // namespace

class TeamDropdownContent final : public QWidget {
public:
    explicit TeamDropdownContent(IncidentTeamDropdown *owner) : QWidget(owner), m_owner(owner)
    {
        setMouseTracking(true);
    }

    int contentHeight() const
    {
        int h = kPadding * 2;
        for (const auto &section : m_owner->m_sections)
            h += kHeaderHeight + int(section.items.size()) * kItemHeight;
        return h;
    }

    // Flat item index under a point, or -1.
    int itemAt(const QPoint &pos, const TeamFilterChoices::Item **found = nullptr) const
    {
        int y = kPadding;
        int index = 0;
        for (const auto &section : m_owner->m_sections) {
            y += kHeaderHeight;
            for (const auto &item : section.items) {
                if (pos.y() >= y && pos.y() < y + kItemHeight) {
                    if (found)
                        *found = &item;
                    return index;
                }
                y += kItemHeight;
                ++index;
            }
        }
        return -1;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool native = m_owner->m_native;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bg;
        bg.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(bg, native ? palette().color(QPalette::Window) : color(Token::islandBackground));
        p.setPen(native ? nativeColor(NativeRole::tertiaryLabel, this) : color(Token::strokePrimary));
        p.drawPath(bg);
        int y = kPadding;
        int index = 0;
        for (const auto &section : m_owner->m_sections) {
            p.setFont(native ? systemFont(11, QFont::DemiBold) : interFont(11));
            p.setPen(native ? nativeColor(NativeRole::secondaryLabel, this) : color(Token::contentTertiary));
            p.drawText(QRect(14, y, width() - 28, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, section.header);
            y += kHeaderHeight;
            for (const auto &item : section.items) {
                const QRect r(kPadding, y, width() - 2 * kPadding, kItemHeight);
                const bool hovered = index == m_owner->m_hoveredIndex && item.isEnabled;
                if (hovered) {
                    QPainterPath path;
                    path.addRoundedRect(QRectF(r), 6, 6);
                    p.fillPath(path, native ? nativeColor(NativeRole::accent, this) : color(Token::surfaceTertiary));
                }
                QColor ink = native ? (hovered ? color(Token::white) : nativeColor(NativeRole::label, this))
                                    : color(Token::contentPrimary);
                if (!item.isEnabled)
                    ink = native ? nativeColor(NativeRole::tertiaryLabel, this) : color(Token::contentTertiary);
                p.setFont(native ? systemFont(13) : interFont(13));
                p.setPen(ink);
                const QRect textRect = r.adjusted(8, 0, -28, 0);
                p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                           QFontMetrics(p.font()).elidedText(item.title, Qt::ElideRight, textRect.width()));
                if (item.isSelected) {
                    p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    const QPointF c(r.right() - 14, r.center().y());
                    p.drawPolyline(QPolygonF{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
                }
                y += kItemHeight;
                ++index;
            }
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int index = itemAt(event->position().toPoint());
        if (index != m_owner->m_hoveredIndex) {
            m_owner->m_hoveredIndex = index;
            update();
        }
    }

    void leaveEvent(QEvent *) override
    {
        m_owner->m_hoveredIndex = -1;
        update();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_owner->activateAt(event->position().toPoint());
    }

private:
    IncidentTeamDropdown *m_owner;
};

IncidentTeamDropdown::IncidentTeamDropdown(bool useNativeStyle, QWidget *parent)
    : QScrollArea(parent), m_native(useNativeStyle)
{
    setObjectName(QStringLiteral("incident-team-dropdown"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setWidget(new TeamDropdownContent(this));
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IncidentTeamDropdown::setContent(const IncidentTeamFilter &filter, const QList<Team> &teams,
                                      const std::optional<QString> &currentUserID, bool isLoadingTeams,
                                      const std::optional<QString> &leadRoleID, int maxHeight)
{
    m_sections = TeamFilterChoices::dropdownSections(filter, teams, currentUserID, isLoadingTeams, leadRoleID);
    auto *content = static_cast<TeamDropdownContent *>(widget());
    const int h = content->contentHeight();
    content->resize(kWidth, h);
    setFixedSize(kWidth, std::min(h, maxHeight));
    content->update();
}

QRect IncidentTeamDropdown::itemRect(const QString &sectionId, const QString &itemId) const
{
    int y = kPadding;
    for (const auto &section : m_sections) {
        y += kHeaderHeight;
        for (const auto &item : section.items) {
            if (section.id == sectionId && item.id == itemId)
                return QRect(kPadding, y, kWidth - 2 * kPadding, kItemHeight);
            y += kItemHeight;
        }
    }
    return {};
}

void IncidentTeamDropdown::activateAt(const QPoint &contentPos)
{
    const TeamFilterChoices::Item *item = nullptr;
    static_cast<TeamDropdownContent *>(widget())->itemAt(contentPos, &item);
    if (!item || !item->isEnabled || !item->pick || !onSelect)
        return;
    const IncidentTeamFilter pick = *item->pick;
    onSelect(pick);
}

} // namespace quellix
