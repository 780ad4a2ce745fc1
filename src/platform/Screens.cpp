/*
 * Answers questions about the connected screens from plain ScreenInfo values: which one is built
 * in, judged by connector name, and which identifier stands for a display. builtinIfActive() goes
 * through Screens::instance(), so a replacement set with setInstance() changes its answer too.
 */
#include "platform/Screens.h"

#include "platform/LinuxScreens.h"
#include "platform/ServiceSlot.h"

#include <QUuid>

namespace quellix::platform {

namespace {
// Fixed namespace of the display identifiers, so that one display gives the same id in
// every run and on every machine.
const QUuid kDisplayNamespace(QStringLiteral("{8f1c6a2e-3b7d-5e41-9a0c-4d2f6b8e1a37}"));
} // namespace

Screens &Screens::instance()
{
    return ServiceSlot<Screens, LinuxScreens>::shared().get();
}

void Screens::setInstance(Screens *replacement)
{
    ServiceSlot<Screens, LinuxScreens>::shared().set(replacement);
}

bool isBuiltinDisplay(const ScreenInfo &screen)
{
    // Matched as prefixes, so the connector number does not matter: "eDP-1" is built in, while
    // "DP-1" starts with none of the three.
    static const char *const builtinConnectors[] = {"eDP", "LVDS", "DSI"};
    for (const char *prefix : builtinConnectors) {
        if (screen.name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

std::optional<ScreenInfo> builtinIfActive()
{
    for (const ScreenInfo &screen : Screens::instance().screens()) {
        if (isBuiltinDisplay(screen))
            return screen;
    }
    return std::nullopt;
}

std::optional<QString> stableDisplayId(const ScreenInfo &screen)
{
    // The leading word keeps serial-based and connector-based keys apart even when the other parts
    // are equal. Changing either format changes the ids derived from it.
    QString key;
    if (!screen.serialNumber.isEmpty()) {
        key = QStringLiteral("serial\n%1\n%2\n%3").arg(screen.manufacturer, screen.model, screen.serialNumber);
    } else if (!screen.name.isEmpty() || !screen.manufacturer.isEmpty() || !screen.model.isEmpty()) {
        key = QStringLiteral("connector\n%1\n%2\n%3").arg(screen.manufacturer, screen.model, screen.name);
    } else {
        return std::nullopt;
    }
    return QUuid::createUuidV5(kDisplayNamespace, key).toString(QUuid::WithoutBraces).toUpper();
}

} // namespace quellix::platform
