#include "base/UIMode.h"

#include "base/Settings.h"

#include <QMutex>
#include <QMutexLocker>

namespace quellix {

namespace {

// The stored mode as this process last read or wrote it, with the settings' change count it
// belongs to. The mode changes only through this process, so the file is read again only
// after a change made through Settings; every tool run asks for the mode.
struct KeptMode {
    QMutex mutex;
    bool valid = false;
    quint64 changeCount = 0;
    UIMode mode = UIMode::notch;
};

KeptMode &kept()
{
    static KeptMode instance;
    return instance;
}

UIMode storedMode()
{
    const auto raw = Settings::readString(QStringLiteral("UIMode"));
    if (!raw)
        return UIMode::notch;
    return UIModes::fromRawValue(*raw).value_or(UIMode::notch);
}

} // namespace

QString UIModes::rawValue(UIMode mode)
{
    return mode == UIMode::menuBar ? QStringLiteral("menuBar") : QStringLiteral("notch");
}

std::optional<UIMode> UIModes::fromRawValue(const QString &raw)
{
    if (raw == QLatin1String("notch"))
        return UIMode::notch;
    if (raw == QLatin1String("menuBar"))
        return UIMode::menuBar;
    return std::nullopt;
}

QList<UIMode> UIModes::allCases()
{
    return {UIMode::notch, UIMode::menuBar};
}

// Read from the file once and again only after this process changed a preference through
// Settings: the mode changes only through this process, and every tool run asks for it.
UIMode UIModes::current()
{
    KeptMode &k = kept();
    QMutexLocker lock(&k.mutex);
    // Taken before the read: a change made while the file is read makes the next call read again.
    const quint64 changes = Settings::changeCount();
    if (!k.valid || k.changeCount != changes) {
        k.mode = storedMode();
        k.changeCount = changes;
        k.valid = true;
    }
    return k.mode;
}

void UIModes::setCurrent(UIMode mode)
{
    Settings::write(QStringLiteral("UIMode"), rawValue(mode));
}

} // namespace quellix
