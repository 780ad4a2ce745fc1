/*
 * Tests a string against refusal rules in order, the first match giving the reason, which
 * require() turns into an error it logs and then throws.
 */
#include "core/OutsideIdentifier.h"

namespace quellix {

std::optional<QString> OutsideIdentifier::refusalReason(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("it is empty");
    if (value.size() > maxLength)
        return QStringLiteral("it is longer than %1 characters").arg(maxLength);
    if (value.startsWith(QLatin1Char('-')))
        return QStringLiteral("it starts with \"-\"");
    for (const QChar c : value) {
        // Tab and newline are control characters too, but this earlier test reports them as white
        // space.
        if (c.isSpace())
            return QStringLiteral("it contains white space");
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("it contains a control character");
    }
    return std::nullopt;
}

void OutsideIdentifier::require(const OLogger &log, const QString &what, const QString &value)
{
    if (const auto reason = refusalReason(value)) {
        InvalidIdentifierError error(what, *reason);
        log.error(error.description());
        throw error;
    }
}

// The base is initialised before m_reason, so the message reads reason before it is moved from.
InvalidIdentifierError::InvalidIdentifierError(QString what, QString reason)
    : QuellixError(QStringLiteral("Refused %1: %2").arg(what, reason)), m_reason(std::move(reason))
{
}

} // namespace quellix
