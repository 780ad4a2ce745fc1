/*
 * Builds a request for the platform's folder chooser, with its texts, start folder and a placement
 * callback, and hands it over with the caller's answer callback.
 */
#include "views/WorkspaceDirectoryPicker.h"

#include "base/HomeDirectory.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QWidget>

namespace quellix {

namespace {

// The island's window, found by its class among the app's windows.
QWidget *islandWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Matches the class name as text, so renaming the class or its namespace would make this
        // find nothing, without a compile error.
        if (widget->inherits("quellix::IslandWindow"))
            return widget;
    }
    return nullptr;
}

} // namespace

QPoint WorkspaceDirectoryPicker::positionBelowIsland(QSize size, const QRect &islandFrame, const QRect &screen)
{
    const int x = qRound(QRectF(screen).center().x() - size.width() / 2.0);
    // Adds the height instead of using QRect::bottom(), which is one less. An island at y 0 and 40
    // high puts the chooser at 56.
    const int y = islandFrame.y() + islandFrame.height() + kGapBelowIsland;
    return {x, y};
}

QString WorkspaceDirectoryPicker::startFolder(const std::optional<QString> &initialPath)
{
    if (initialPath && !initialPath->isEmpty() && QFileInfo(*initialPath).isDir())
        return *initialPath;
    return HomeDirectory::real();
}

void WorkspaceDirectoryPicker::choose(const std::optional<QString> &initialPath,
                                      platform::Dialogs::DirectoryAnswer answered)
{
    platform::DirectoryRequest request;
    request.prompt = prompt;
    request.message = message;
    request.initialPath = startFolder(initialPath);
    // The island is looked up when the callback runs, so its frame is current then; no island or
    // no screen gives no position.
    request.place = [](QSize size) -> std::optional<QPoint> {
        QWidget *island = islandWindow();
        if (!island)
            return std::nullopt;
        const QScreen *screen = island->screen() ? island->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        return positionBelowIsland(size, island->frameGeometry(), screen->geometry());
    };
    platform::Dialogs::instance().openDirectoryChooser(request, std::move(answered));
}

} // namespace quellix
