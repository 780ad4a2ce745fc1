/*
 * Builds the failures of a tool run through one factory per kind, each filling just the fields its
 * kind carries and leaving the others at their defaults. The description is fixed at construction:
 * generic for every kind except decodeFailed, which takes the text of the underlying error. The
 * queries errorDescription() and isAuthExpiry() then decide by kind.
 */
#include "core/CLIClientError.h"

#include "core/OutputPreview.h"

namespace quellix {

namespace {
QString genericDescription(CLIClientError::Kind kind)
{
    return QStringLiteral("The operation couldn\u2019t be completed. (CLIClientError.%1)").arg(CLIClientError::kindName(kind));
}

// An exception_ptr cannot be inspected directly, so it is rethrown and caught to reach its text. A
// null pointer and an exception not derived from std::exception both end in "unknown error".
QString describe(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return describeException(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
} // namespace

CLIClientError::CLIClientError(Kind kind, QString description)
    : QuellixError(std::move(description)), m_kind(kind)
{
}

QString CLIClientError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::commandFailed: return QStringLiteral("commandFailed");
    case Kind::rateLimited: return QStringLiteral("rateLimited");
    case Kind::unavailable: return QStringLiteral("unavailable");
    case Kind::invalidUTF8: return QStringLiteral("invalidUTF8");
    case Kind::decodeFailed: return QStringLiteral("decodeFailed");
    case Kind::binaryNotFound: return QStringLiteral("binaryNotFound");
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a name; a value
    // outside the enum gives an empty string.
    return {};
}

CLIClientError CLIClientError::commandFailed(QString command, qint32 status, QString stderr)
{
    CLIClientError e(Kind::commandFailed, genericDescription(Kind::commandFailed));
    e.m_command = std::move(command);
    e.m_status = status;
    e.m_stderr = std::move(stderr);
    return e;
}

CLIClientError CLIClientError::rateLimited(QString command)
{
    CLIClientError e(Kind::rateLimited, genericDescription(Kind::rateLimited));
    e.m_command = std::move(command);
    return e;
}

CLIClientError CLIClientError::unavailable(QString command)
{
    CLIClientError e(Kind::unavailable, genericDescription(Kind::unavailable));
    e.m_command = std::move(command);
    return e;
}

CLIClientError CLIClientError::invalidUTF8(QString command)
{
    CLIClientError e(Kind::invalidUTF8, genericDescription(Kind::invalidUTF8));
    e.m_command = std::move(command);
    return e;
}

CLIClientError CLIClientError::decodeFailed(QString command, QString type, QString stdoutPreview,
                                            std::exception_ptr underlying)
{
    // The description must be read from `underlying` here, before the pointer is moved into the
    // error below.
    CLIClientError e(Kind::decodeFailed, describe(underlying));
    e.m_command = std::move(command);
    e.m_type = std::move(type);
    e.m_stdoutPreview = OutputPreview::mask(stdoutPreview);
    e.m_underlying = std::move(underlying);
    return e;
}

CLIClientError CLIClientError::binaryNotFound()
{
    return CLIClientError(Kind::binaryNotFound, genericDescription(Kind::binaryNotFound));
}

std::optional<QString> CLIClientError::errorDescription() const
{
    if (m_kind != Kind::decodeFailed)
        return std::nullopt;
    return description();
}

bool CLIClientError::isAuthExpiry() const
{
    // The kind is tested first, so a decodeFailed whose preview holds an AUTH_ marker is not taken
    // for a sign-in problem.
    return m_kind == Kind::commandFailed && indicatesAuthExpiry(m_stderr);
}

bool CLIClientError::indicatesAuthExpiry(const QString &text)
{
    for (const char *marker : {"AUTH_EXPIRED", "AUTH_UNAUTHORIZED", "AUTH_NO_PROFILE"}) {
        if (text.contains(QLatin1String(marker)))
            return true;
    }
    return false;
}

} // namespace quellix
