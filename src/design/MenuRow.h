#pragma once

#include "design/HoverRow.h"
#include "design/Look.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace quellix {

// A settings row of the custom look: a 16-point icon (contentSecondary), the label in Inter 13
// (contentPrimary), a flexible space, then the badge in Inter 12 and the "chevron.right" symbol
// (both contentTertiary) when given; in the native look (a page the menu-bar panel shows) the
// panel's own text colours; padding 8 above and below, 12 at the sides; the hover veil
// (radius 10) and the pointing hand while the pointer is over it. Clicked on release, which
// runs the action. `isDestructive` is kept for callers; the row looks and acts the same.
class MenuRow : public HoverRow<LookAware<QAbstractButton>> {
    Q_OBJECT
public:
    MenuRow(const QString &icon, const QString &label, std::function<void()> action, bool isDestructive = false,
            bool isSystemImage = false, const std::optional<QString> &badge = std::nullopt, bool showChevron = false,
            QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    bool isSystemImage() const { return m_system; }
    QString label() const { return m_label; }
    std::optional<QString> badge() const { return m_badge; }
    bool showsChevron() const { return m_chevron; }
    bool isDestructive() const { return m_destructive; }
    void setBadge(const std::optional<QString> &badge);

    // Where the badge and the chevron are drawn (empty when absent), in row coordinates. The
    // label keeps its full width; a badge that does not fit beside it is cut in the middle.
    QRectF badgeRect() const;
    // The badge as drawn (cut to its room; empty when absent or without room).
    QString shownBadge() const;
    QRectF chevronRect() const;
    QRectF labelRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal trailingEdge() const;

    QString m_icon;
    QString m_label;
    bool m_destructive;
    bool m_system;
    std::optional<QString> m_badge;
    bool m_chevron;
    std::function<void()> m_action;
};

} // namespace quellix
