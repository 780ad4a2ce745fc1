#pragma once

#include "base/TimerSource.h"
#include "island/ContentType.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

namespace quellix {

class DebugInButtonModel;
class EscalationPromptView;
class IncidentDetailView;
class IncidentsListView;
class IntegrationStateSource;
class IslandViewModel;

// A body column of a given width whose content is offered at most `maxHeight` and sits at the
// top-left. Like the design system's content frame, but for pages that reach past its standard
// 490-point width into the body's side insets.
class IslandPageFrame final : public QWidget {
    Q_OBJECT

public:
    IslandPageFrame(QWidget *content, int width, int maxHeight, QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {m_width, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int contentHeight() const;

    QWidget *m_content;
    int m_width;
    int m_maxHeight;
};

// The page the island shows for a content type, wrapped in its body insets and frame. The
// root widget goes into the body below the header; `page` is the page itself.
struct IslandPage {
    QWidget *root = nullptr;
    QWidget *page = nullptr;
    // Equal keys name the same page: a change between them keeps the widget (the two detail
    // cases of one incident share one page, which only flips its description).
    QString key;
};

namespace IslandPages {

// Pages of libraries above the island other than the settings pages (the welcome card): the
// widget for a content type, or null when the factory has none for it (the page shows its name).
using PageFactory = std::function<QWidget *(const ContentType &content)>;

struct Context;

// The settings pages (the menu, the workspace panel, the display choice, the update settings and
// the test card) and the workspace panel's open-target chooser come from the settings library,
// above this one; the application hands them to the island's root view.
struct SettingsPageHooks {
    // The page of a settings content, wrapped for the body; a null root for a content it does
    // not build (the island then shows the page's name).
    std::function<IslandPage(const ContentType &content, const Context &context, QWidget *parent)> build;
    // The "New window" / "New tab" list; `onSelect` runs after a choice was stored.
    std::function<QWidget *(std::function<void()> onSelect, QWidget *parent)> openTargetChooser;
};

struct Context {
    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IntegrationStateSource> integrationState;
    std::shared_ptr<TimerSource> timers;
    // The escalation prompt's "More actions" flag, two-way: the prompt writes it through this.
    std::function<void(bool)> onAckDropdownOpenChanged;
    PageFactory pageFactory;
    // The island's one "Debug in" model, shared by every detail's button and the agents dropdown.
    std::shared_ptr<DebugInButtonModel> debugInModel;
    // The open-target chooser's flag, two-way: the workspace panel's trigger reads and writes it
    // and follows its changes (for as long as `receiver` lives).
    std::function<bool()> openTargetDropdownOpen;
    std::function<void(bool)> setOpenTargetDropdownOpen;
    std::function<void(QObject *receiver, std::function<void(bool)> onChange)> observeOpenTargetDropdownOpen;
    SettingsPageHooks settingsPages;
};

// Which page `content` needs (equal keys keep the page).
QString keyFor(const ContentType &content);

// Builds the page for `content` under `parent`; the pinned bar has none (null root).
IslandPage build(const ContentType &content, const Context &context, QWidget *parent);

// Brings a kept page up to date with `content` (same key): the detail's description flag.
void update(const IslandPage &page, const ContentType &content);

} // namespace IslandPages

} // namespace quellix
