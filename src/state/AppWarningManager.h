#pragma once

#include "base/LoggerFactory.h"
#include "model/PluginNotice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <optional>

namespace quellix {

// The server notices the app shows now, limited to the keys it can present, with the user's
// dismissals remembered per key in the preferences ("NoticeDismissed_<key>"). Fed with the
// notices of every app-state response; observed by the island and the menu-bar panel.
// Main thread only.
class AppWarningManager : public QObject {
    Q_OBJECT

public:
    static const QSet<QString> &supportedKeys();
    // Keys whose dismissal is kept even after the service stops reporting them.
    static const QSet<QString> &stickyDismissalKeys();
    static QString dismissalKey(const QString &noticeKey);

    explicit AppWarningManager(QObject *parent = nullptr);

    // The full list of one response, in the service's order.
    void update(const QList<PluginNotice> &notices);
    // The user closed this notice's banner.
    void dismiss(const PluginNotice &notice);

    const QList<PluginNotice> &activeNotices() const { return m_activeNotices; }

Q_SIGNALS:
    void activeNoticesChanged();

private:
    bool isDismissed(const PluginNotice &notice) const;
    void clearStaleDismissals(const QSet<QString> &serverKeys);

    QList<PluginNotice> m_activeNotices;
    OLogger m_log;
    std::optional<QSet<QString>> m_lastServerKeys;
};

} // namespace quellix
