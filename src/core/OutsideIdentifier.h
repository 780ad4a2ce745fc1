#pragma once

#include "base/LoggerFactory.h"
#include "base/QuellixError.h"

#include <QString>
#include <optional>

namespace quellix {

// Identifiers that arrive from outside the app (links any web page can send, notification
// payloads) and are passed to the tool as arguments. A value the tool could read as an option,
// or one that carries white space or control characters, never reaches it.
namespace OutsideIdentifier {

constexpr int maxLength = 256;

// Why `value` is refused, or none when it may be passed on.
std::optional<QString> refusalReason(const QString &value);

// Throws InvalidIdentifierError (and logs it at error level) when `value` is refused;
// `what` names the value in the message ("incident id").
void require(const OLogger &log, const QString &what, const QString &value);

} // namespace OutsideIdentifier

// Thrown instead of running the tool with a refused identifier.
class InvalidIdentifierError : public QuellixError {
public:
    InvalidIdentifierError(QString what, QString reason);
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

} // namespace quellix
