/*
 * Keeps the preferred display as an identifier in the settings and turns it back into a screen
 * whenever one is needed. centerOnPreferredScreen places a window from what resolveScreen finds at
 * that moment, so a changed setting counts from the next call.
 */
#include "base/DisplayPreference.h"

#include "base/Settings.h"

#include <QWindow>

namespace quellix {

namespace {
const QString &kPreferredDisplayID = DisplayPreference::preferredDisplayIDKey;
} // namespace

std::optional<QString> DisplayPreference::preferredDisplayID()
{
    return Settings::readString(kPreferredDisplayID);
}

void DisplayPreference::setPreferredDisplayID(const std::optional<QString> &id)
{
    if (id)
        Settings::write(kPreferredDisplayID, *id);
    else
        Settings::remove(kPreferredDisplayID);
}

std::optional<QString> DisplayPreference::displayUUID(const platform::ScreenInfo &screen)
{
    return platform::stableDisplayId(screen);
}

QString DisplayPreference::displayName(const platform::ScreenInfo &screen)
{
    // An empty part leaves a space at one end, which trimmed() removes; two empty parts leave
    // nothing, so the connector name is used.
    const QString product = QStringList{screen.manufacturer, screen.model}.join(QLatin1Char(' ')).trimmed();
    return product.isEmpty() ? screen.name : product;
}

void DisplayPreference::setDefaultIfNeeded()
{
    if (Settings::contains(kPreferredDisplayID))
        return;
    const auto main = platform::Screens::instance().mainScreen();
    if (!main)
        return;
    // A main screen without an identifier stores nothing, so a later call tries again.
    if (const auto uuid = displayUUID(*main))
        setPreferredDisplayID(uuid);
}

std::optional<platform::ScreenInfo> DisplayPreference::resolveScreen()
{
    const QList<platform::ScreenInfo> screens = platform::Screens::instance().screens();
    if (const auto preferred = preferredDisplayID()) {
        for (const platform::ScreenInfo &screen : screens) {
            // A screen without an identifier never matches, as an empty optional differs from any
            // string.
            if (displayUUID(screen) == *preferred)
                return screen;
        }
    }
    if (auto builtin = platform::builtinIfActive())
        return builtin;
    if (!screens.isEmpty())
        return screens.first();
    return platform::Screens::instance().mainScreen();
}

QList<DisplayPreference::AvailableScreen> DisplayPreference::availableScreens()
{
    QList<AvailableScreen> result;
    for (const platform::ScreenInfo &screen : platform::Screens::instance().screens())
        result.append(AvailableScreen{screen, displayName(screen), displayUUID(screen)});
    return result;
}

QPoint centeredOrigin(const QSize &frameSize, const QRect &visibleFrame)
{
    // QRectF keeps the exact middle, where QRect::center() would give 959 for a width of 1920
    // starting at 0. An 800x600 frame in 1920x1040 at 0,0 gets 960 - 400 = 560 and 520 - 300 =
    // 220.
    const QPointF middle = QRectF(visibleFrame).center();
    return QPoint(qRound(middle.x() - frameSize.width() * 0.5), qRound(middle.y() - frameSize.height() * 0.5));
}

void centerOnPreferredScreen(QWindow &window)
{
    const auto screen = DisplayPreference::resolveScreen();
    if (!screen)
        return;
    window.setFramePosition(centeredOrigin(window.frameGeometry().size(), screen->availableGeometry));
}

} // namespace quellix
