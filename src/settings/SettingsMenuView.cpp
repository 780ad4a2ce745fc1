/*
 * Builds the two settings menus, one for the island and one for the menu bar, on a shared base
 * that creates the model, lays the widgets out and keeps them current. build() makes the widgets
 * for the lines of both muted states and files them by item; from then on applyLines() changes
 * visibility rather than creating rows. The subclasses supply the rows, separators and footer, and
 * each calls build() from its own constructor. The muted switch goes to the model, whose
 * linesChanged() signal leads back to applyLines().
 */
#include "settings/SettingsMenuView.h"

#include "account/AuthManager.h"
#include "base/LaunchAtLoginManager.h"
#include "design/Look.h"
#include "design/MenuPrimitives.h"
#include "design/MenuRow.h"
#include "design/MenuToggleRow.h"
#include "settings/SettingsRows.h"

#include <QPointer>
#include <QSet>
#include <QVBoxLayout>

namespace quellix {

namespace {

using Kind = SettingsMenuLine::Kind;

// A line's place in the menu: an item's row or the separator after it.
QString keyOf(const SettingsMenuLine &line)
{
    // An item can own both a row and a separator, so the prefix keeps the two keys apart:
    // integrations gives "row:Manage integrations..." and "sep:Manage integrations...".
    return (line.kind == Kind::separator ? QStringLiteral("sep:") : QStringLiteral("row:")) + line.item.rawValue();
}

} // namespace

SettingsMenuBase::SettingsMenuBase(SettingsSurface surface, QList<MenuItem> items, SettingsMenuCallbacks callbacks,
                                   bool notificationsMuted, SettingsEnvironment environment, QWidget *parent)
    : QWidget(parent),
      m_model(new SettingsMenuModel(surface, std::move(items), std::move(callbacks), notificationsMuted,
                                    std::move(environment), LoggerFactory::logger(QStringLiteral("settings")), this))
{
}

// Calls functions that the subclasses implement, so it cannot run from the base constructor, where
// their overrides are not yet in effect. It is meant to run once per menu, since it creates the
// layout and fills the widget lists.
void SettingsMenuBase::build()
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Every line the menu can draw, muted or not, in order; the muted switch only shows and
    // hides them.
    QList<SettingsMenuLine> all = m_model->lines(false);
    QSet<QString> known;
    for (const SettingsMenuLine &line : all)
        known.insert(keyOf(line));
    const QList<SettingsMenuLine> muted = m_model->lines(true);
    // Muting drops the test notification and its separator, and the one line it can add is the
    // separator after notifications, so this walk inserts at most that one.
    for (const SettingsMenuLine &line : muted) {
        if (known.contains(keyOf(line)))
            continue;
        // The separator that moves up to "Mute notifications".
        const auto after = std::find_if(all.begin(), all.end(), [&](const SettingsMenuLine &l) {
            return l.kind != Kind::separator && l.item == line.item;
        });
        // The line goes right behind its item's row: with notifications at index 8 the separator
        // lands at 9, ahead of the test notification. An item without a row would send it to the
        // end.
        all.insert(after == all.end() ? all.size() : int(after - all.begin()) + 1, line);
        known.insert(keyOf(line));
    }

    for (const SettingsMenuLine &line : all) {
        QWidget *widget = line.kind == Kind::separator ? makeSeparator() : makeRow(line);
        if (!widget)
            continue;
        m_layout->addWidget(widget);
        m_ordered.append(widget);
        (line.kind == Kind::separator ? m_separators : m_rows).insert(line.item, widget);
    }
    m_footer = makeFooter();
    // The menu's layout has no margins, so the footer gets them from a box of its own; adding the
    // footer to the box's layout also makes the box its parent.
    auto *footerBox = new QWidget(this);
    auto *footerLayout = new QVBoxLayout(footerBox);
    footerLayout->setContentsMargins(footerMargins());
    footerLayout->setSpacing(0);
    footerLayout->addWidget(m_footer);
    m_layout->addWidget(footerBox);

    QPointer<SettingsMenuBase> self(this);
    connect(m_model, &SettingsMenuModel::linesChanged, this, &SettingsMenuBase::applyLines);
    LaunchAtLoginManager &login = m_model->environment().loginItem();
    // The login manager may be the shared one and outlive this menu; passing this as the context
    // ends the connection with the menu.
    connect(&login, &LaunchAtLoginManager::isEnabledChanged, this, [this](bool on) {
        if (QWidget *row = rowFor(MenuItem::launchAtLogin))
            showToggle(row, on);
    });
    // Hides the lines that belong to the other muted state, since the widgets were made for both.
    applyLines();
}

void SettingsMenuBase::applyLines()
{
    // The wanted widgets are gathered first and the whole list is then walked, so a line missing
    // from the current state gets hidden.
    QSet<QWidget *> shown;
    for (const SettingsMenuLine &line : m_model->lines()) {
        QWidget *widget = (line.kind == Kind::separator ? m_separators : m_rows).value(line.item);
        if (widget)
            shown.insert(widget);
    }
    for (QWidget *widget : std::as_const(m_ordered))
        widget->setVisible(shown.contains(widget));
    // The muted value can change without the row taking part, so the switch is set from the model.
    if (QWidget *row = rowFor(MenuItem::notifications))
        showToggle(row, m_model->notificationsMuted());
}

QList<QWidget *> SettingsMenuBase::shownLines() const
{
    QList<QWidget *> out;
    for (QWidget *widget : m_ordered) {
        // isHidden() reports the widget's own state; isVisible() would be false for every line
        // while the menu itself is not on screen.
        if (!widget->isHidden())
            out.append(widget);
    }
    return out;
}

void SettingsMenuBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The login item may have been changed outside the app since the menu was last shown.
    m_model->environment().loginItem().refresh();
}

// ---- island ----------------------------------------------------------------------------------

SettingsMenuView::SettingsMenuView(QList<MenuItem> items, SettingsMenuCallbacks callbacks, bool notificationsMuted,
                                   SettingsEnvironment environment, QWidget *parent)
    : SettingsMenuBase(SettingsSurface::island, std::move(items), std::move(callbacks), notificationsMuted,
                       std::move(environment), parent)
{
    setObjectName(QStringLiteral("settingsMenu"));
    build();
}

QWidget *SettingsMenuView::makeRow(const SettingsMenuLine &line)
{
    SettingsMenuModel *menu = &model();
    const MenuItem item = line.item;
    switch (line.kind) {
    // This row is given the auth manager itself and no closure over activate().
    case Kind::authenticate: return new AuthenticateRow(menu->environment().authManager, this);
    case Kind::toggle: {
        const bool on = item == MenuItem::launchAtLogin ? menu->launchAtLogin() : menu->notificationsMuted();
        auto *row = new MenuToggleRow(item.icon(), line.title, on, 12, this);
        row->setTimerSource(menu->environment().timers);
        // The signal carries the new value, so it goes to a setter; activate() would flip the
        // stored value instead. Login and mute are the two items that lines() gives the toggle
        // kind, so the else branch means mute.
        connect(row, &MenuToggleRow::toggled, menu, [menu, item](bool value) {
            if (item == MenuItem::launchAtLogin)
                menu->setLaunchAtLogin(value);
            else
                menu->setNotificationsMuted(value);
        });
        return row;
    }
    case Kind::row:
        return new MenuRow(item.icon(), line.title, [menu, item] { menu->activate(item); }, line.isDestructive,
                           item.isSystemImage(), line.badge, line.showChevron, this);
    case Kind::separator: break;
    }
    return nullptr;
}

QWidget *SettingsMenuView::makeSeparator()
{
    return new SettingsSeparator(this);
}

VersionFooterView *SettingsMenuView::makeFooter()
{
    return new VersionFooterView(false, model().environment().timers);
}

void SettingsMenuView::showToggle(QWidget *row, bool on)
{
    if (auto *toggle = qobject_cast<MenuToggleRow *>(row))
        toggle->setOn(on);
}

// ---- menu bar --------------------------------------------------------------------------------

NativeSettingsMenuView::NativeSettingsMenuView(QList<MenuItem> items, SettingsMenuCallbacks callbacks,
                                               bool notificationsMuted, SettingsEnvironment environment,
                                               QWidget *parent)
    : SettingsMenuBase(SettingsSurface::menuBar, std::move(items), std::move(callbacks), notificationsMuted,
                       std::move(environment), parent)
{
    setObjectName(QStringLiteral("nativeSettingsMenu"));
    build();
}

QWidget *NativeSettingsMenuView::makeRow(const SettingsMenuLine &line)
{
    SettingsMenuModel *menu = &model();
    const MenuItem item = line.item;
    switch (line.kind) {
    case Kind::authenticate: return new NativeAuthenticateRow(menu->environment().authManager, this);
    case Kind::toggle: {
        const bool on = item == MenuItem::launchAtLogin ? menu->launchAtLogin() : menu->notificationsMuted();
        // This action carries no value, so activate() flips the stored one, and showToggle()
        // brings the switch in line when the change is signalled.
        auto *row = new NativeMenuToggleRow(item.icon(), item.isSystemImage(), line.title, on,
                                            [menu, item] { menu->activate(item); }, this);
        row->setTimerSource(menu->environment().timers);
        return row;
    }
    case Kind::row:
        // line.badge is not passed on, because lines() fills it for the island alone.
        return new NativeMenuItemRow(item.icon(), item.isSystemImage(), line.title, std::nullopt, line.showChevron,
                                     [menu, item] { menu->activate(item); }, this);
    case Kind::separator: break;
    }
    return nullptr;
}

QWidget *NativeSettingsMenuView::makeSeparator()
{
    return new MenuSeparator(this);
}

VersionFooterView *NativeSettingsMenuView::makeFooter()
{
    return new VersionFooterView(true, model().environment().timers);
}

void NativeSettingsMenuView::showToggle(QWidget *row, bool on)
{
    // The cast gives null for another kind of widget, which is then left untouched.
    if (auto *toggle = qobject_cast<NativeMenuToggleRow *>(row))
        toggle->setOn(on);
}

} // namespace quellix
