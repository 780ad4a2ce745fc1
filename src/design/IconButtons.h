#pragma once

#include "design/Tokens.h"

#include <QAbstractButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

namespace quellix {

class TooltipController;

// An icon at one nominal size: a system symbol drawn at 0.75 of the size, or an asset fitted to
// the size, both tinted with one colour and centred in a size x size frame.
class AdaptiveIcon : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveIcon(const QString &name, bool isSystemImage = false, qreal size = 16,
                          QColor color = Tokens::color(ColorToken::contentSecondary), QWidget *parent = nullptr);

    void setName(const QString &name, bool isSystemImage);
    void setColor(const QColor &color);
    void setIconSize(qreal size);
    QString name() const { return m_name; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

    // The same drawing for widgets that paint an icon themselves.
    static void paint(QPainter &painter, const QRectF &frame, const QString &name, bool isSystemImage, const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_name;
    bool m_system;
    qreal m_size;
    QColor m_color;
};

// A 24 x 24 icon button of the custom look: a 16-point icon padded by 4, contentSecondary, and
// contentPrimary with a white veil (radius 8) while hovered, and an optional tooltip that is
// also its accessible name.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString &icon, std::function<void()> action, bool isSystemImage = false,
               const std::optional<QString> &tooltip = std::nullopt, QWidget *parent = nullptr);

    static IconButton *gear(std::function<void()> action, QWidget *parent = nullptr);
    static IconButton *pin(std::function<void()> action, QWidget *parent = nullptr);
    static IconButton *unpin(std::function<void()> action, QWidget *parent = nullptr);

    QString iconName() const { return m_icon; }
    bool isHovered() const { return m_hovered; }
    QColor iconColor() const;
    std::optional<QString> tooltip() const { return m_tooltip; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void setIcon(const QString &icon, bool isSystemImage);
    void setTooltipText(const std::optional<QString> &tooltip);
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void setHovered(bool hovered);

    QString m_icon;
    bool m_system;
    std::optional<QString> m_tooltip;
    TooltipController *m_tooltipController = nullptr;
    std::function<void()> m_action;
    bool m_hovered = false;
};

// The back chevron: 16 x 16 symbol at 12.8 points in contentPrimary, padded by 4, with the veil
// but no colour change and no tooltip; accessible name "Back".
class BackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BackButton(std::function<void()> action, QWidget *parent = nullptr);
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    std::function<void()> m_action;
    bool m_hovered = false;
};

// Opens the incident's chat channel: the Slack channel when its link parses, else the Teams
// channel, else the button is hidden. Opening Slack records "incident.slack_opened".
class ChannelButton : public IconButton {
    Q_OBJECT
public:
    enum class Kind { none, slack, teams };

    ChannelButton(QWidget *parent = nullptr);
    void setLinks(const std::optional<QString> &slackURL, const std::optional<QString> &msTeamsURL,
                  const QString &incidentId);
    Kind kind() const { return m_kind; }

    // Which button the links give (a link counts when it parses as a URL).
    static Kind kindFor(const std::optional<QString> &slackURL, const std::optional<QString> &msTeamsURL);

private:
    void open();

    Kind m_kind = Kind::none;
    QUrl m_url;
    QString m_incidentId;
};

// Opens the incident's page in the web dashboard (https only) and records
// "incident.dashboard_opened", also when the address does not parse.
class DashboardButton : public IconButton {
    Q_OBJECT
public:
    explicit DashboardButton(const QString &incidentId = {}, QWidget *parent = nullptr);
    void setIncidentId(const QString &incidentId) { m_incidentId = incidentId; }
    QString incidentId() const { return m_incidentId; }

private:
    void open();
    QString m_incidentId;
};

// The settings button of a header.
inline IconButton *makeGearButton(std::function<void()> action, QWidget *parent = nullptr)
{
    return IconButton::gear(std::move(action), parent);
}

// True when `text` parses as a URL the way links from the service are read.
bool parsesAsUrl(const QString &text);

} // namespace quellix
