#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <optional>

namespace quellix::platform {

// One connected screen as the app sees it. `screen` is the Qt screen behind it (null for
// a test double's screen); the rest is copied so that rules over screens stay plain values.
struct ScreenInfo {
    QPointer<QScreen> screen;
    QString name;          // connector name, e.g. "eDP-1" or "HDMI-1"
    QString manufacturer;
    QString model;
    QString serialNumber;
    QRect geometry;          // the full frame in global coordinates
    QRect availableGeometry; // the frame without panels and docks

    bool operator==(const ScreenInfo &other) const
    {
        return screen == other.screen && name == other.name && manufacturer == other.manufacturer
            && model == other.model && serialNumber == other.serialNumber && geometry == other.geometry
            && availableGeometry == other.availableGeometry;
    }
};

// The connected screens. Main thread only.
class Screens {
public:
    virtual ~Screens() = default;

    // Every connected screen, in the system's order.
    virtual QList<ScreenInfo> screens() const = 0;
    // The screen that holds the keyboard focus (the primary screen when no window has it);
    // none on a system without screens.
    virtual std::optional<ScreenInfo> mainScreen() const = 0;

    // The process-wide implementation: the one set with setInstance(), else the Linux one.
    static Screens &instance();
    static void setInstance(Screens *replacement);
};

// True for a laptop's own panel: its connector is embedded DisplayPort, LVDS or DSI.
bool isBuiltinDisplay(const ScreenInfo &screen);

// The first connected screen that is built in; none when the built-in panel is off or absent
// (a laptop with its lid closed, a desktop machine).
std::optional<ScreenInfo> builtinIfActive();

// An identifier of the physical display that survives restarts and re-plugging: a name-based
// UUID in upper-case standard form, derived from the manufacturer, model and serial number
// (and from the connector when the display reports no serial number, so that two identical
// displays without serials stay apart). None when the screen reports nothing to derive it from.
std::optional<QString> stableDisplayId(const ScreenInfo &screen);

} // namespace quellix::platform
