/*
 * Reduces each received list of notices to the supported ones the user has not dismissed, and
 * signals only when that result differs from the list already held. An update first drops
 * remembered dismissals whose key is neither received nor sticky, then reads the remaining ones
 * back while it filters. Dismissing writes the flag to the settings before the notice leaves the
 * active list, so a later update keeps it out while the flag stands.
 */
#include "state/AppWarningManager.h"

#include "base/Settings.h"

namespace quellix {

namespace {
const QString kDismissedPrefix = QStringLiteral("NoticeDismissed_");
}

const QSet<QString> &AppWarningManager::supportedKeys()
{
    static const QSet<QString> keys{QStringLiteral("conflicting_plugin_key")};
    return keys;
}

const QSet<QString> &AppWarningManager::stickyDismissalKeys()
{
    static const QSet<QString> keys{QStringLiteral("conflicting_plugin_key")};
    return keys;
}

QString AppWarningManager::dismissalKey(const QString &noticeKey)
{
    return kDismissedPrefix + noticeKey;
}

AppWarningManager::AppWarningManager(QObject *parent)
    : QObject(parent), m_log(LoggerFactory::logger(QStringLiteral("notices")))
{
}

bool AppWarningManager::isDismissed(const PluginNotice &notice) const
{
    return Settings::readBool(dismissalKey(notice.key)).value_or(false);
}

void AppWarningManager::update(const QList<PluginNotice> &notices)
{
    QSet<QString> serverKeys;
    for (const PluginNotice &notice : notices)
        serverKeys.insert(notice.key);
    clearStaleDismissals(serverKeys);

    QList<PluginNotice> visible;
    for (const PluginNotice &notice : notices) {
        if (supportedKeys().contains(notice.key) && !isDismissed(notice))
            visible.append(notice);
    }
    if (visible == m_activeNotices)
        return;
    m_activeNotices = visible;
    QStringList keys;
    for (const PluginNotice &notice : std::as_const(m_activeNotices))
        keys.append(notice.key);
    m_log.info(QStringLiteral("[Notices] Updated: %1 active from %2 received (keys: %3)")
                   .arg(QString::number(m_activeNotices.size()), QString::number(notices.size()),
                        keys.join(QStringLiteral(", "))));
    Q_EMIT activeNoticesChanged();
}

void AppWarningManager::dismiss(const PluginNotice &notice)
{
    m_log.info(QStringLiteral("[Notices] Dismissed: ") + notice.key);
    Settings::write(dismissalKey(notice.key), true);
    // Copied because the argument may refer to an element of the active list, which removeIf
    // shifts or destroys while the predicate still compares against the key.
    const QString key = notice.key;
    if (m_activeNotices.removeIf([&key](const PluginNotice &n) { return n.key == key; }) > 0)
        Q_EMIT activeNoticesChanged();
}

void AppWarningManager::clearStaleDismissals(const QSet<QString> &serverKeys)
{
    // The settings are scanned only when the set of keys changes; the unset optional lets the
    // first update through even when it brings no notices.
    if (m_lastServerKeys && *m_lastServerKeys == serverKeys)
        return;
    m_lastServerKeys = serverKeys;
    const auto settings = Settings::open();
    for (const QString &key : settings->allKeys()) {
        if (!key.startsWith(kDismissedPrefix))
            continue;
        // For example, "NoticeDismissed_abc" gives "abc", the form in which the received keys are
        // compared.
        const QString noticeKey = key.mid(kDismissedPrefix.size());
        if (!serverKeys.contains(noticeKey) && !stickyDismissalKeys().contains(noticeKey))
            settings->remove(key);
    }
}

} // namespace quellix
