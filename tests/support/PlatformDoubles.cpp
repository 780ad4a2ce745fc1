/*
 * Implements the platform interfaces with plain members that tests fill in and inspect. Each
 * constructor registers the object with its interface and each destructor unregisters it. The
 * dialogs double queues every answer callback and completes it from a script or by hand; the
 * pointer double keeps a list of monitors and delivers events to those that match.
 */
#include "support/PlatformDoubles.h"

namespace quellix::test {

FakeScreens::FakeScreens()
{
    platform::Screens::setInstance(this);
}

FakeScreens::~FakeScreens()
{
    platform::Screens::setInstance(nullptr);
}

platform::ScreenInfo FakeScreens::make(const QString &connector, const QString &serial, QRect geometry, QRect available)
{
    platform::ScreenInfo info;
    info.name = connector;
    info.manufacturer = QStringLiteral("Maker");
    info.model = QStringLiteral("Model ") + connector;
    info.serialNumber = serial;
    info.geometry = geometry;
    // A default QRect means the caller gave no available area, so the whole screen counts as
    // available.
    info.availableGeometry = available.isNull() ? geometry : available;
    return info;
}

FakeDialogs::FakeDialogs()
{
    platform::Dialogs::setInstance(this);
}

FakeDialogs::~FakeDialogs()
{
    platform::Dialogs::setInstance(nullptr);
}

void FakeDialogs::openAlert(const platform::AlertRequest &request, AlertAnswer answered)
{
    shown.append(request);
    // Queued even when answered at once, so scripted and held alerts take the same path through
    // answerAlert().
    openAlerts.append(std::move(answered));
    // With `answers` {2, 1}, three alerts in a row get 2, 1 and then 0. The answer goes to the
    // oldest open alert, which is this one as long as none is still held.
    if (!holdAnswers)
        answerAlert(answers.isEmpty() ? 0 : answers.takeFirst());
}

void FakeDialogs::openDirectoryChooser(const platform::DirectoryRequest &request, DirectoryAnswer answered)
{
    directoryRequests.append(request);
    openChoosers.append(std::move(answered));
    // A scripted none and an exhausted script both come out as a cancelled chooser.
    if (!holdAnswers)
        answerDirectory(directoryAnswers.isEmpty() ? std::nullopt : directoryAnswers.takeFirst());
}

bool FakeDialogs::answerAlert(int chosenButton)
{
    if (openAlerts.isEmpty())
        return false;
    // Taken off the list before it is called, so a callback that opens another dialog finds the
    // list up to date.
    const AlertAnswer answered = openAlerts.takeFirst();
    // An empty callback is skipped, yet the alert still counts as answered.
    if (answered)
        answered(chosenButton);
    return true;
}

bool FakeDialogs::answerDirectory(std::optional<QString> chosenFolder)
{
    if (openChoosers.isEmpty())
        return false;
    const DirectoryAnswer answered = openChoosers.takeFirst();
    if (answered)
        answered(std::move(chosenFolder));
    return true;
}

FakeUrlOpener::FakeUrlOpener()
{
    platform::UrlOpener::setInstance(this);
}

FakeUrlOpener::~FakeUrlOpener()
{
    platform::UrlOpener::setInstance(nullptr);
}

bool FakeUrlOpener::open(const QUrl &url)
{
    opened.append(url);
    // The URL is recorded in either case. `handledSchemes` plays no part here; it only feeds
    // hasHandler().
    return !schemesWithoutOpener.contains(url.scheme());
}

FakeExecutables::FakeExecutables()
{
    platform::Executables::setInstance(this);
}

FakeExecutables::~FakeExecutables()
{
    platform::Executables::setInstance(nullptr);
}

std::optional<QString> FakeExecutables::find(const QString &name) const
{
    const auto it = installed.constFind(name);
    if (it == installed.constEnd())
        return std::nullopt;
    return *it;
}

FakeDesktopSwitches::FakeDesktopSwitches()
{
    platform::DesktopSwitches::setInstance(this);
}

FakeDesktopSwitches::~FakeDesktopSwitches()
{
    platform::DesktopSwitches::setInstance(nullptr);
}

FakePointerSource::FakePointerSource()
{
    platform::PointerSource::setInstance(this);
}

FakePointerSource::~FakePointerSource()
{
    platform::PointerSource::setInstance(nullptr);
}

platform::MonitorToken FakePointerSource::addGlobalMonitor(platform::PointerEventMask mask, platform::PointerHandler handler)
{
    monitors.push_back(Monitor{next, true, mask, std::move(handler)});
    // Global and local monitors draw from one counter, so a token identifies a monitor without its
    // kind.
    return next++;
}

platform::MonitorToken FakePointerSource::addLocalMonitor(platform::PointerEventMask mask, platform::PointerHandler handler)
{
    monitors.push_back(Monitor{next, false, mask, std::move(handler)});
    return next++;
}

void FakePointerSource::removeMonitor(platform::MonitorToken token)
{
    // An unknown or already removed token changes nothing.
    std::erase_if(monitors, [token](const Monitor &m) { return m.token == token; });
}

int FakePointerSource::monitorCount(platform::PointerEventType type) const
{
    // A monitor whose mask holds several types is counted for each of them.
    return int(std::count_if(monitors.begin(), monitors.end(), [type](const Monitor &m) { return m.mask.testFlag(type); }));
}

void FakePointerSource::fireGlobal(const platform::PointerEvent &event)
{
    fire(true, event);
}

void FakePointerSource::fireLocal(const platform::PointerEvent &event)
{
    fire(false, event);
}

void FakePointerSource::fire(bool global, const platform::PointerEvent &event)
{
    // Handlers may add or remove monitors, which would invalidate an iterator into the vector, so
    // the tokens are collected first. A monitor added during delivery does not get this event.
    std::vector<platform::MonitorToken> targets;
    for (const Monitor &m : monitors) {
        if (m.global == global && m.mask.testFlag(event.type))
            targets.push_back(m.token);
    }
    for (platform::MonitorToken token : targets) {
        auto it = std::find_if(monitors.begin(), monitors.end(), [token](const Monitor &m) { return m.token == token; });
        // Looked up again for each token: a monitor that an earlier handler removed is skipped.
        if (it != monitors.end()) {
            // Copied, because a handler that removes its own monitor would otherwise destroy the
            // function object it is running in.
            auto handler = it->handler;
            handler(event);
        }
    }
}

} // namespace quellix::test
