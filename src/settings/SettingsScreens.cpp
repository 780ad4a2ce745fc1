/*
 * Builds the settings pages for the island and the menu-bar panel, and wires their callbacks to
 * the view model of each surface. Both entry points return closures that hold a copy of the
 * environment and build a fresh widget on each call, picked by the content's kind. Callbacks reach
 * the view model through a QPointer, because a page's closures may be called after the model is
 * gone. An island page comes back as two pointers, the settings widget itself and the root that
 * wraps it, while the panel gets a bare widget.
 */
#include "settings/SettingsScreens.h"

#include "base/NotificationPreference.h"
#include "base/SafeURL.h"
#include "design/IslandBody.h"
#include "design/NoticeBannerView.h"
#include "integrations-ui/MCPHelpView.h"
#include "island/IslandViewModel.h"
#include "menubar/MenuBarViewModel.h"
#include "settings/DisplaySelectionView.h"
#include "settings/MenuConfiguration.h"
#include "settings/OpenTargetDropdown.h"
#include "settings/SettingsMenuView.h"
#include "settings/TerminalSettingsView.h"
#include "settings/TestNotificationView.h"
#include "settings/UpdateSettingsView.h"
#include "state/AppWarningManager.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quellix::SettingsScreens {

namespace {

using Kind = ContentType::Kind;

// A callback that reaches the view model for as long as it lives.
template <typename Model>
std::function<void()> call(const QPointer<Model> &model, void (Model::*method)())
{
    // Captures the guarded pointer and the method by value, so the result depends on nothing of
    // the caller's and does nothing once the model is destroyed. Methods that take an argument
    // need a lambda of their own, as the notice dismissals below do.
    return [model, method] {
        if (model)
            (model.data()->*method)();
    };
}

// The island's column widened by 8 on each side (rows that reach into the body's inset).
QWidget *widened(QWidget *content, int maxHeight, QWidget *parent)
{
    // The 16 added to the frame's width is the 8 on each side. Callers pass no parent and hand the
    // box on to an IslandBodyView.
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(new IslandPageFrame(content, IslandContentFrame::width + 16, maxHeight));
    return box;
}

// The MCP help page: the first active notice (none when there are none), whose tap opens the
// learn-more address and whose dismissal is handed to `onDismiss`.
MCPHelpView *mcpHelp(const QList<PluginNotice> &notices, std::function<void(const PluginNotice &)> onDismiss)
{
    // Picked once, when the page is built; first() is reached only for a list that is not empty.
    const std::optional<PluginNotice> notice = notices.isEmpty() ? std::nullopt : std::optional(notices.first());
    return new MCPHelpView(notice, [] { SafeURL::openWeb(NoticeContent::learnMoreURL()); }, std::move(onDismiss));
}

// Without a view model, or for a kind that has no case here, the returned page is left as
// default-constructed, so callers must expect one with nothing built in it.
IslandPage islandPage(const ContentType &content, const IslandPages::Context &context,
                      const SettingsEnvironment &environment, QWidget *parent)
{
    IslandPage page;
    IslandViewModel *vm = context.model.get();
    if (!vm)
        return page;
    // The raw `vm` serves while the page is being built; closures that run later capture this
    // guarded pointer instead.
    const QPointer<IslandViewModel> model(vm);
    switch (content.kind()) {
    case Kind::menu: {
        SettingsMenuCallbacks callbacks;
        callbacks.onShowTerminalSettings = call(model, &IslandViewModel::showTerminalSettings);
        callbacks.onShowDisplaySelection = call(model, &IslandViewModel::showDisplaySelection);
        callbacks.onShowMCPHelp = call(model, &IslandViewModel::showMCPHelp);
        callbacks.onShowUpdateSettings = call(model, &IslandViewModel::showUpdateSettings);
        callbacks.onSendTestNotification = call(model, &IslandViewModel::sendTestNotification);
        // onSwitchToMenuBar is a callable held by the model, not a method, so call() does not fit.
        // It is looked up at the click, so a handler set after the page was built still counts,
        // and an empty one is skipped.
        callbacks.onSwitchMode = [model] {
            if (model && model->onSwitchToMenuBar)
                model->onSwitchToMenuBar();
        };
        callbacks.onClose = call(model, &IslandViewModel::close);
        // The muted state is read here, at build time, and passed in as the menu's starting value.
        auto *menu = new SettingsMenuView(MenuConfiguration::mainMenuItems(), std::move(callbacks),
                                          NotificationPreference::isMuted(), environment);
        page.page = menu;
        page.root = new IslandBodyView(widened(menu, 600, nullptr), parent);
        break;
    }
    case Kind::terminalSettings: {
        // Hands the panel the value, the setter and the observer from the context, so the
        // chooser's open state is kept outside the panel. The menu-bar panel passes no binding.
        FlagBinding binding{context.openTargetDropdownOpen, context.setOpenTargetDropdownOpen,
                            context.observeOpenTargetDropdownOpen};
        auto *panel = new TerminalSettingsView(binding, Look::custom, environment);
        page.page = panel;
        page.root = new IslandBodyView(widened(panel, 600, nullptr), parent);
        break;
    }
    case Kind::displaySelection: {
        // The list is its own root: nothing wraps it, so it takes the parent directly.
        auto *list = new DisplaySelectionView(vm, parent);
        page.page = list;
        page.root = list;
        break;
    }
    case Kind::updateSettings: {
        auto *panel = new UpdateSettingsView(call(model, &IslandViewModel::close), environment);
        page.page = panel;
        page.root = new IslandBodyView(widened(panel, 600, nullptr), parent);
        break;
    }
    case Kind::mcpHelp: {
        // A missing warning manager is treated as an empty list, which gives a help page without a
        // notice.
        auto *help = mcpHelp(vm->warningManager() ? vm->warningManager()->activeNotices() : QList<PluginNotice>{},
                             [model](const PluginNotice &notice) {
                                 if (model)
                                     model->dismissNotice(notice);
                             });
        page.page = help;
        page.root = new IslandBodyView(widened(help, 600, nullptr), parent);
        break;
    }
    case Kind::testNotification: {
        auto *card = new TestNotificationView(content.notification(), call(model, &IslandViewModel::dismissTestNotification),
                                              20);
        // Uses the plain content frame rather than widened(), so the card does not get the extra 8
        // on each side.
        page.page = card;
        page.root = new IslandBodyView(new IslandContentFrame(new IslandBodyPadding(card), 600), parent);
        break;
    }
    default: break;
    }
    return page;
}

} // namespace

IslandPages::SettingsPageHooks islandPages(SettingsEnvironment environment)
{
    IslandPages::SettingsPageHooks hooks;
    // The environment is captured by value because the hook is called after this function has
    // returned.
    hooks.build = [environment](const ContentType &content, const IslandPages::Context &context, QWidget *parent) {
        return islandPage(content, context, environment, parent);
    };
    hooks.openTargetChooser = [](std::function<void()> onSelect, QWidget *parent) -> QWidget * {
        return new OpenTargetDropdown(std::move(onSelect), parent);
    };
    return hooks;
}

// The view model arrives by reference on each call, so the closures that outlive the call keep a
// QPointer to it, never the reference.
MenuBarRootView::ScreenFactory menuBarScreens(SettingsEnvironment environment)
{
    return [environment](const ContentType &content, MenuBarViewModel &viewModel,
                         const std::function<void()> &onSwitchToNotch) -> QWidget * {
        const QPointer<MenuBarViewModel> model(&viewModel);
        switch (content.kind()) {
        case Kind::menu: {
            SettingsMenuCallbacks callbacks;
            // onShowDisplaySelection is left unset: this surface has no display page, and that
            // kind falls to the default below.
            callbacks.onShowTerminalSettings = call(model, &MenuBarViewModel::showTerminalSettings);
            callbacks.onShowMCPHelp = call(model, &MenuBarViewModel::showMCPHelp);
            callbacks.onShowUpdateSettings = call(model, &MenuBarViewModel::showUpdateSettings);
            callbacks.onSendTestNotification = call(model, &MenuBarViewModel::sendTestNotification);
            // Copied as it stands, without the model guard, since it comes from the caller and not
            // from the view model.
            callbacks.onSwitchMode = onSwitchToNotch;
            callbacks.onClose = call(model, &MenuBarViewModel::close);
            return new NativeSettingsMenuView(MenuConfiguration::menuBarMenuItems(), std::move(callbacks),
                                              NotificationPreference::isMuted(), environment);
        }
        case Kind::terminalSettings: return new TerminalSettingsView(std::nullopt, Look::native, environment);
        case Kind::updateSettings: return new UpdateSettingsView(call(model, &MenuBarViewModel::close), environment);
        case Kind::mcpHelp:
            // The notices are read from the reference during the call; the dismissal comes later
            // and goes through the guarded pointer.
            return mcpHelp(viewModel.activeNotices(), [model](const PluginNotice &notice) {
                if (model)
                    model->dismissNotice(notice);
            });
        // Null tells the caller that this factory has no screen for the kind.
        default: return nullptr;
        }
    };
}

} // namespace quellix::SettingsScreens
