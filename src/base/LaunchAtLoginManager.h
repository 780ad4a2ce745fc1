#pragma once

#include "platform/LoginItem.h"

#include <QObject>
#include <functional>

namespace quellix {

// The "start at login" switch. `isEnabled` follows the login item's real state at creation,
// after each setEnabled() and on refresh(). Main thread only.
class LaunchAtLoginManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
public:
    using LineWriter = std::function<void(const QString &line)>;

    static LaunchAtLoginManager &shared();

    // Over a given login item; failures go to `writeLine` (standard output by default).
    explicit LaunchAtLoginManager(platform::LoginItem &item, LineWriter writeLine = {}, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }

    // Moves the switch at once, then registers or unregisters the login item and shows the
    // state it really has afterwards. Does nothing in UI-test mode.
    void setEnabled(bool enabled);
    void refresh();

signals:
    void isEnabledChanged(bool isEnabled);

private:
    void show(bool enabled);

    platform::LoginItem &m_item;
    LineWriter m_writeLine;
    bool m_isEnabled = false;
};

} // namespace quellix
