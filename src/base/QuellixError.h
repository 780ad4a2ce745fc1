#pragma once

#include <QString>
#include <exception>

namespace quellix {

// Base of every error family of the app. Each family derives from it, carries its
// case and payload, and renders a human-readable description (also returned by what()).
class QuellixError : public std::exception {
public:
    explicit QuellixError(QString description);
    const char *what() const noexcept override;
    const QString &description() const { return m_description; }

private:
    QString m_description;
    QByteArray m_utf8;
};

// The description of any exception: ours render their description, others their what().
QString describeException(const std::exception &e);
// A readable type name for an exception, used by the crash reporter.
QString exceptionTypeName(const std::exception &e);

} // namespace quellix
