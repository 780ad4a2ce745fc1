#pragma once

// What a person sees of the menu-bar panel, in screen coordinates: where the panel is, the part
// of its column that is scrolled into view, and the buttons inside it.

#include "menubar/MenuBarController.h"
#include "menubar/MenuBarPanel.h"
#include "menubar/MenuBarRootView.h"
#include "menubar/MenuBarSpacedLabel.h"
#include "model/Incident.h"
#include "model/JsonDecode.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace quellix::test {

inline QRect globalRect(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

inline QScrollArea *panelScroll(const MenuBarController &menuBar)
{
    return menuBar.rootView()->findChild<QScrollArea *>();
}

// The part of the column the panel shows, on screen.
inline QRect shownArea(const MenuBarController &menuBar)
{
    return globalRect(panelScroll(menuBar)->viewport()) & globalRect(menuBar.panel());
}

// A shown button of the panel by its text, else by its accessible name (an icon button's is its
// tooltip); null when there is none.
inline QAbstractButton *shownButton(const MenuBarController &menuBar, const QString &name)
{
    const QList<QAbstractButton *> buttons = menuBar.rootView()->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons)
        if (button->isVisible() && button->text() == name)
            return button;
    for (QAbstractButton *button : buttons)
        if (button->isVisible() && button->accessibleName() == name)
            return button;
    return nullptr;
}

// The panel has ended its cross-fade and shows every button in `names`, every shown button of it
// lies inside the panel's shown area, and every shown wrapping text of it has been laid out at
// least as tall as its text needs: the state a screenshot or a click waits for, however long a
// loaded machine (or a window manager's late word on the panel's size) takes to get there.
inline bool laidOutWith(const MenuBarController &menuBar, const QStringList &names)
{
    if (menuBar.rootView()->isCrossFading())
        return false;
    for (const QString &name : names)
        if (!shownButton(menuBar, name))
            return false;
    const QRect shown = shownArea(menuBar);
    for (const QAbstractButton *button : menuBar.rootView()->findChildren<QAbstractButton *>())
        if (button->isVisible() && !shown.contains(globalRect(button)))
            return false;
    for (const MenuBarSpacedLabel *label : menuBar.rootView()->findChildren<MenuBarSpacedLabel *>())
        if (label->isVisible() && label->height() < label->heightForWidth(label->width()))
            return false;
    return true;
}

// Content that fits the screen: the panel is inside `available`, 400 wide, and does not
// scroll sideways; every shown button of it (header and screen) lies inside the panel's shown
// area, those in `names` among them; every wrapping text is as tall as its text needs at its
// width and ends inside the panel.
inline void expectFullyShown(const MenuBarController &menuBar, const QRect &available, const QStringList &names)
{
    const QRect panel = globalRect(menuBar.panel());
    EXPECT_TRUE(available.contains(panel)) << "panel " << panel.x() << "," << panel.y() << " " << panel.width()
                                           << "x" << panel.height();
    EXPECT_EQ(panel.width(), MenuBarPanel::kWidth);
    QScrollArea *scroll = panelScroll(menuBar);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->widget()->width(), MenuBarRootView::kWidth);
    const QRect shown = shownArea(menuBar);
    for (const QString &name : names) {
        QAbstractButton *button = shownButton(menuBar, name);
        EXPECT_NE(button, nullptr) << name.toStdString();
        if (button)
            EXPECT_TRUE(shown.contains(globalRect(button))) << name.toStdString();
    }
    for (QAbstractButton *button : menuBar.rootView()->findChildren<QAbstractButton *>())
        if (button->isVisible())
            EXPECT_TRUE(shown.contains(globalRect(button))) << button->accessibleName().toStdString();
    for (const MenuBarSpacedLabel *label : menuBar.rootView()->findChildren<MenuBarSpacedLabel *>())
        if (label->isVisible()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(40).toStdString();
            EXPECT_LE(globalRect(label).right(), panel.right()) << label->text().left(40).toStdString();
        }
}

// `count` active incidents, as the list shows them.
inline QList<Incident> activeIncidents(int count)
{
    const QJsonObject status{{"id", "st-active"}, {"name", "Active"}, {"category", "active"}, {"rank", 1}};
    QList<Incident> out;
    for (int i = 1; i <= count; ++i) {
        const QString id = QString::number(1000 + i);
        out.append(json::decodeValue<Incident>(QJsonObject{{"id", id},
                                                            {"external_id", i},
                                                            {"name", QStringLiteral("Checkout errors in region ") + id},
                                                            {"reference", QStringLiteral("INC-") + id},
                                                            {"visibility", "public"},
                                                            {"status_category", "active"},
                                                            {"incident_status", status}}));
    }
    return out;
}

} // namespace quellix::test
