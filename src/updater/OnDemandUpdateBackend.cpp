#include "updater/OnDemandUpdateBackend.h"

#include "base/AppInfo.h"
#include "base/OnDemandModule.h"

namespace quellix {

namespace {

UpdateError moduleMissing()
{
    return UpdateError(UpdateError::backendDomain(), UpdateBackendError::notStarted,
                       QStringLiteral("The updater could not be loaded"));
}

} // namespace

OnDemandUpdateBackend::OnDemandUpdateBackend(std::optional<bool> hasSigningKey)
    : m_hasSigningKey(hasSigningKey ? *hasSigningKey : !AppInfo::load().updatePublicKey.isEmpty())
{
}

OnDemandUpdateBackend::~OnDemandUpdateBackend() = default;

UpdateBackend *OnDemandUpdateBackend::backend()
{
    if (!m_backend) {
        using Make = UpdateBackend *(*)();
        if (const auto make = OnDemandModule::entry<Make>("quellix_ondemand_makeUpdateBackend")) {
            m_backend.reset(make());
            m_backend->setDelegate(m_delegate);
        }
    }
    return m_backend.get();
}

void OnDemandUpdateBackend::setDelegate(UpdateBackendDelegate *delegate)
{
    m_delegate = delegate;
    if (m_backend)
        m_backend->setDelegate(delegate);
}

std::optional<UpdateError> OnDemandUpdateBackend::start()
{
    // The machinery would refuse as well; asked without loading it.
    if (!m_hasSigningKey)
        return UpdateError::noSigningKey();
    UpdateBackend *machinery = backend();
    std::optional<UpdateError> failure = machinery ? machinery->start() : std::optional<UpdateError>(moduleMissing());
    m_started = !failure;
    return failure;
}

void OnDemandUpdateBackend::checkForUpdatesInBackground()
{
    // Background checks belong to a started schedule; the machinery ignores them otherwise, so
    // they are not worth loading it for (a staff change or the pre-release switch asks for one
    // in an installation without a signing key).
    if (!m_started)
        return;
    if (UpdateBackend *machinery = backend())
        machinery->checkForUpdatesInBackground();
    else if (m_delegate)
        m_delegate->didAbort(moduleMissing());
}

void OnDemandUpdateBackend::checkForUpdates()
{
    if (UpdateBackend *machinery = backend())
        machinery->checkForUpdates();
    else if (m_delegate)
        m_delegate->didAbort(moduleMissing());
}

} // namespace quellix
