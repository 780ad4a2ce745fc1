#pragma once

#include "base/QuellixError.h"

#include <QString>
#include <QtGlobal>

namespace quellix {

// A write of the keychain profile that the keychain refused. One case, `saveFailed`, carrying
// the keychain's status code; the keychain's own explanation is kept apart from the
// description, which is what the user is shown.
class KeychainError : public QuellixError {
public:
    enum class Kind { saveFailed };

    static KeychainError saveFailed(qint32 status, QString detail = {});

    Kind kind() const { return Kind::saveFailed; }
    qint32 status() const { return m_status; }
    // What the keychain said (for the log); may be empty.
    const QString &detail() const { return m_detail; }

private:
    KeychainError(qint32 status, QString detail);
    qint32 m_status;
    QString m_detail;
};

} // namespace quellix
