#pragma once

#include "settings/SettingsMenuModel.h"

#include <QHash>
#include <QWidget>

class QVBoxLayout;

namespace quellix {

class VersionFooterView;

// A settings menu: one row per item, the groups divided by separators, the version at the
// foot. `SettingsMenuView` draws the island's menu in the custom look (its rows reach 8 points
// past the menu's own edges on both sides, where the footer stays); `NativeSettingsMenuView`
// draws the menu-bar panel's in the native look. Muting hides "Send test notification" and
// moves its separator up at once. Each showing re-reads the login item.
class SettingsMenuBase : public QWidget {
    Q_OBJECT
public:
    SettingsMenuModel &model() const { return *m_model; }
    // The row of an item (null when the menu has none for it) and the separator after it.
    QWidget *rowFor(MenuItem item) const { return m_rows.value(item); }
    QWidget *separatorAfter(MenuItem item) const { return m_separators.value(item); }
    VersionFooterView *footer() const { return m_footer; }
    // The rows and separators shown now, in order.
    QList<QWidget *> shownLines() const;

protected:
    SettingsMenuBase(SettingsSurface surface, QList<MenuItem> items, SettingsMenuCallbacks callbacks,
                     bool notificationsMuted, SettingsEnvironment environment, QWidget *parent);
    // Builds the menu's widgets; called by the concrete menus' constructors.
    void build();
    void showEvent(QShowEvent *event) override;

    virtual QWidget *makeRow(const SettingsMenuLine &line) = 0;
    virtual QWidget *makeSeparator() = 0;
    virtual VersionFooterView *makeFooter() = 0;
    virtual QMargins footerMargins() const = 0;
    // The switches follow their values.
    virtual void showToggle(QWidget *row, bool on) = 0;

private:
    void applyLines();

    SettingsMenuModel *m_model;
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_ordered;
    QHash<MenuItem, QWidget *> m_rows;
    QHash<MenuItem, QWidget *> m_separators;
    VersionFooterView *m_footer = nullptr;
};

class SettingsMenuView final : public SettingsMenuBase {
    Q_OBJECT
public:
    // The island's menu column; the rows span it plus 8 on each side.
    static constexpr int kWidth = 490;

    SettingsMenuView(QList<MenuItem> items, SettingsMenuCallbacks callbacks, bool notificationsMuted,
                     SettingsEnvironment environment, QWidget *parent = nullptr);

protected:
    QWidget *makeRow(const SettingsMenuLine &line) override;
    QWidget *makeSeparator() override;
    VersionFooterView *makeFooter() override;
    QMargins footerMargins() const override { return {8, 0, 8, 0}; }
    void showToggle(QWidget *row, bool on) override;
};

class NativeSettingsMenuView final : public SettingsMenuBase {
    Q_OBJECT
public:
    NativeSettingsMenuView(QList<MenuItem> items, SettingsMenuCallbacks callbacks, bool notificationsMuted,
                           SettingsEnvironment environment, QWidget *parent = nullptr);

protected:
    QWidget *makeRow(const SettingsMenuLine &line) override;
    QWidget *makeSeparator() override;
    VersionFooterView *makeFooter() override;
    QMargins footerMargins() const override { return {}; }
    void showToggle(QWidget *row, bool on) override;
};

} // namespace quellix
