#pragma once

#include "base/LoggerFactory.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <optional>

namespace quellix {

// The small observable model handed to both surfaces' root views: the engine's status line,
// its capabilities and its last error. Nothing changes these after creation today; the surfaces
// bind to them. Main thread only.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString engineStatus READ engineStatus NOTIFY engineStatusChanged)
public:
    explicit AppModel(QObject *parent = nullptr);

    const QString &engineStatus() const { return m_engineStatus; }
    const QMap<QString, bool> &capabilities() const { return m_capabilities; }
    const std::optional<QString> &error() const { return m_error; }

signals:
    void engineStatusChanged();

private:
    QString m_engineStatus = QStringLiteral("Ready");
    QMap<QString, bool> m_capabilities;
    std::optional<QString> m_error;
    OLogger m_log;
};

} // namespace quellix
