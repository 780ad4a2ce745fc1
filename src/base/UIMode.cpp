#include "base/UIMode.h"

#include "base/Settings.h"

namespace quellix {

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

UIMode UIModes::current()
{
    const auto raw = Settings::readString(QStringLiteral("UIMode"));
    if (!raw)
        return UIMode::notch;
    return fromRawValue(*raw).value_or(UIMode::notch);
}

void UIModes::setCurrent(UIMode mode)
{
    Settings::write(QStringLiteral("UIMode"), rawValue(mode));
}

} // namespace quellix
