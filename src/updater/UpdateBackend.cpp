/*
 * Supplies the domain strings that tell app, backend and network errors apart, and builds errors
 * that hold their cause through a shared pointer, so copies of an error share one chain of causes
 * instead of duplicating it.
 */
#include "updater/UpdateBackend.h"

namespace quellix {

UpdateError::UpdateError(QString domain, int code, QString description, std::shared_ptr<const UpdateError> underlying)
    : QuellixError(std::move(description)), m_domain(std::move(domain)), m_code(code), m_underlying(std::move(underlying))
{
}

QString UpdateError::appDomain()
{
    return QStringLiteral("io.quellix.desktop.update");
}

QString UpdateError::backendDomain()
{
    return QStringLiteral("io.quellix.desktop.update-backend");
}

UpdateError UpdateError::noSigningKey()
{
    return UpdateError(backendDomain(), UpdateBackendError::noSigningKey,
                       QStringLiteral("This installation has no update signing key, so it cannot install updates"));
}

QString UpdateError::networkDomain()
{
    return QStringLiteral("io.quellix.desktop.network");
}

} // namespace quellix
