#pragma once

#include "core/IncidentTeamFilter.h"

#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace quellix {

// "Checking for incidents...": one centred line. Shown as the list's main area while the first
// page loads, and drawn as the list content's trailing "loading" message.
class IncidentLoadingState final : public QWidget {
    Q_OBJECT

public:
    explicit IncidentLoadingState(bool useNativeStyle, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    static int height(bool useNativeStyle);
    static void paint(QPainter &painter, const QRect &rect, bool useNativeStyle, const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_native;
};

// The empty list's message, worded by filter, team and search, with the "View all incidents"
// link when it applies and an action is given.
class IncidentEmptyState final : public QWidget {
    Q_OBJECT

public:
    explicit IncidentEmptyState(bool useNativeStyle, QWidget *parent = nullptr);

    void setContent(const IncidentTeamFilter &filter, const std::optional<QString> &teamName,
                    const std::optional<QString> &query, std::function<void()> onViewAll);
    QString text() const { return m_text; }
    bool showsViewAllLink() const { return m_showLink; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // Shared with the list content's trailing message.
    static int height(int width, const QString &text, bool showLink, bool useNativeStyle);
    static QRect linkRect(const QRect &rect, const QString &text, bool useNativeStyle);
    static void paint(QPainter &painter, const QRect &rect, const QString &text, bool showLink, bool linkHovered,
                      bool useNativeStyle, const QWidget *widget);

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *) override;

private:
    bool m_native;
    QString m_text;
    bool m_showLink = false;
    bool m_linkHovered = false;
    std::function<void()> m_onViewAll;
};

} // namespace quellix
