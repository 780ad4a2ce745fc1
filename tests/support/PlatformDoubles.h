#pragma once

// Test doubles of the platform interfaces. Each installs itself as the process-wide
// implementation for its lifetime and restores the Linux one when destroyed.

#include "platform/DesktopSwitches.h"
#include "platform/Dialogs.h"
#include "platform/Executables.h"
#include "platform/LoginItem.h"
#include "platform/PointerSource.h"
#include "platform/Screens.h"
#include "platform/UrlOpener.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <vector>

namespace quellix::test {

class FakeScreens : public platform::Screens {
public:
    FakeScreens();
    ~FakeScreens() override;

    QList<platform::ScreenInfo> screens() const override { return list; }
    std::optional<platform::ScreenInfo> mainScreen() const override { return main; }

    // A screen with a connector name, a serial number and a geometry.
    static platform::ScreenInfo make(const QString &connector, const QString &serial, QRect geometry,
                                     QRect available = {});

    QList<platform::ScreenInfo> list;
    std::optional<platform::ScreenInfo> main;
};

// Records every alert and answers with scripted button indexes (0 when the script is empty);
// records every folder chooser and answers with scripted folders (cancel when the script is
// empty, or for a scripted none).
class FakeDialogs : public platform::Dialogs {
public:
    FakeDialogs();
    ~FakeDialogs() override;
    void openAlert(const platform::AlertRequest &request, AlertAnswer answered) override;
    void openDirectoryChooser(const platform::DirectoryRequest &request, DirectoryAnswer answered) override;

    // Answers the oldest dialog still open (held), as its user would; false when none is open.
    bool answerAlert(int chosenButton);
    bool answerDirectory(std::optional<QString> chosenFolder);

    QList<platform::AlertRequest> shown;
    QList<int> answers;
    QList<platform::DirectoryRequest> directoryRequests;
    QList<std::optional<QString>> directoryAnswers;
    // Answered at once from `answers` / `directoryAnswers` unless held: then each dialog stays
    // open until answerAlert / answerDirectory.
    bool holdAnswers = false;
    QList<AlertAnswer> openAlerts;
    QList<DirectoryAnswer> openChoosers;
};

// Records what was opened; the schemes in `handledSchemes` have an installed handler.
class FakeUrlOpener : public platform::UrlOpener {
public:
    FakeUrlOpener();
    ~FakeUrlOpener() override;
    bool open(const QUrl &url) override;
    bool hasHandler(const QString &scheme) const override { return handledSchemes.contains(scheme); }

    QList<QUrl> opened;
    QSet<QString> handledSchemes;
    QSet<QString> schemesWithoutOpener;   // open() records these but reports that nothing opened
};

// Programs "on PATH": name → path.
class FakeExecutables : public platform::Executables {
public:
    FakeExecutables();
    ~FakeExecutables() override;
    std::optional<QString> find(const QString &name) const override;

    QHash<QString, QString> installed;
};

// Desktop switches that tests make by hand (switchDesktop()).
class FakeDesktopSwitches : public platform::DesktopSwitches {
public:
    FakeDesktopSwitches();
    ~FakeDesktopSwitches() override;
    bool isFollowing() const override { return following; }
    void switchDesktop() { emit currentDesktopChanged(); }
    void activateAnotherWindow() { emit activeWindowChanged(); }

    bool following = true;
};

// Monitors that tests fire by hand.
class FakePointerSource : public platform::PointerSource {
public:
    FakePointerSource();
    ~FakePointerSource() override;

    platform::MonitorToken addGlobalMonitor(platform::PointerEventMask mask, platform::PointerHandler handler) override;
    platform::MonitorToken addLocalMonitor(platform::PointerEventMask mask, platform::PointerHandler handler) override;
    void removeMonitor(platform::MonitorToken token) override;
    QPoint cursorPosition() const override { return cursor; }

    // Delivers an event to the matching global (other applications) or local monitors.
    void fireGlobal(const platform::PointerEvent &event);
    void fireLocal(const platform::PointerEvent &event);
    int monitorCount() const { return int(monitors.size()); }
    int monitorCount(platform::PointerEventType type) const;

    QPoint cursor;

private:
    struct Monitor {
        platform::MonitorToken token;
        bool global;
        platform::PointerEventMask mask;
        platform::PointerHandler handler;
    };
    void fire(bool global, const platform::PointerEvent &event);
    std::vector<Monitor> monitors;
    platform::MonitorToken next = 1;
};

} // namespace quellix::test
