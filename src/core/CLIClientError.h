#pragma once

#include "base/QuellixError.h"

#include <QString>
#include <exception>
#include <optional>

namespace quellix {

// The failures of a tool run. One family with six cases; each case carries its own payload
// (accessors of another case's payload return empty values). No equality.
class CLIClientError : public QuellixError {
public:
    enum class Kind { commandFailed, rateLimited, unavailable, invalidUTF8, decodeFailed, binaryNotFound };

    // The tool ended unsuccessfully without "RATE_LIMITED" / "UNAVAILABLE" in its error output.
    // `status` is the exit status, or -1 when a signal ended it; `stderr` is the whole captured
    // standard error, or the standard output when the standard error was empty.
    static CLIClientError commandFailed(QString command, qint32 status, QString stderr);
    static CLIClientError rateLimited(QString command);
    static CLIClientError unavailable(QString command);
    static CLIClientError invalidUTF8(QString command);
    // The preview has its credential values masked here, whoever made it.
    static CLIClientError decodeFailed(QString command, QString type, QString stdoutPreview, std::exception_ptr underlying);
    static CLIClientError binaryNotFound();

    Kind kind() const { return m_kind; }
    // The subcommand alone; empty for binaryNotFound.
    const QString &command() const { return m_command; }
    qint32 status() const { return m_status; }
    const QString &stderr() const { return m_stderr; }
    const QString &type() const { return m_type; }
    const QString &stdoutPreview() const { return m_stdoutPreview; }
    std::exception_ptr underlying() const { return m_underlying; }

    // Present only for decodeFailed: the underlying error's description. The other cases
    // describe themselves generically (description()), never with their payload.
    std::optional<QString> errorDescription() const;

    // True for commandFailed whose text shows an expired or missing sign-in.
    bool isAuthExpiry() const;
    // "AUTH_EXPIRED", "AUTH_UNAUTHORIZED" or "AUTH_NO_PROFILE" anywhere in `text` (case-sensitive).
    static bool indicatesAuthExpiry(const QString &text);

    static QString kindName(Kind kind);

private:
    CLIClientError(Kind kind, QString description);
    Kind m_kind;
    QString m_command;
    qint32 m_status = 0;
    QString m_stderr;
    QString m_type;
    QString m_stdoutPreview;
    std::exception_ptr m_underlying;
};

} // namespace quellix
