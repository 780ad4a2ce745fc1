#pragma once

#include "design/HeaderConfig.h"
#include "menubar/MenuBarHeaderModel.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace quellix {

class IncidentReferenceLabel;
class IncidentState;
class MenuBarViewModel;

// A 24 x 24 icon button of the native look: a 16-point icon in the secondary label colour,
// padded by 4, on a rounded (radius 8) label-coloured veil at 0.08 while hovered.
class MenuIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    MenuIconButton(const QString &icon, const QString &tooltip, std::function<void()> action,
                   QWidget *parent = nullptr);
    QString iconName() const { return m_icon; }
    QString tooltipText() const { return m_tooltip; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    QString m_icon;
    QString m_tooltip;
    bool m_hovered = false;
};

// The back chevron of the native look, on the same hover veil as the icon button.
class MenuBackButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuBackButton(std::function<void()> action, QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    bool m_hovered = false;
};

// The menu-bar panel's one-line header: back button and title on the left, the channel,
// dashboard and pin buttons of the incident shown on the right. Derived from the view model's
// content and the store's pin; children are rebuilt only when what they show changes.
class MenuBarHeaderView final : public QWidget {
    Q_OBJECT
public:
    MenuBarHeaderView(std::shared_ptr<MenuBarViewModel> viewModel, std::shared_ptr<IncidentState> incidentState,
                      QWidget *parent = nullptr);

    const HeaderConfig &config() const { return m_config; }
    const QList<MenuBarHeaderModel::Button> &buttons() const { return m_buttons; }
    MenuBackButton *backButton() const { return m_back; }
    QLabel *titleLabel() const { return m_titleLabel; }
    IncidentReferenceLabel *referenceLabel() const { return m_reference; }
    QList<MenuIconButton *> actionButtons() const;

    // Rereads the content and the pin; changes only what differs.
    void refresh();

private:
    void rebuildLeft();
    void rebuildRight();
    void runButton(const MenuBarHeaderModel::Button &button);

    std::shared_ptr<MenuBarViewModel> m_viewModel;
    std::shared_ptr<IncidentState> m_incidentState;
    HeaderConfig m_config;
    QList<MenuBarHeaderModel::Button> m_buttons;
    bool m_built = false;
    QHBoxLayout *m_left;
    QHBoxLayout *m_right;
    MenuBackButton *m_back = nullptr;
    QLabel *m_titleLabel = nullptr;
    IncidentReferenceLabel *m_reference = nullptr;
};

} // namespace quellix
