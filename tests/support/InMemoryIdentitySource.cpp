/*
 * Supplies profile data from memory in place of a keychain, with a scoped helper that registers
 * the source with ProfileIdentity and unregisters it at the end. One mutex guards both the profile
 * and the failure switch, so a test may change them while another thread reads.
 */
#include "support/InMemoryIdentitySource.h"

#include "base/ProfileIdentity.h"
#include "base/QuellixError.h"

#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace quellix::test {

std::optional<QJsonObject> InMemoryIdentitySource::readFirstProfile() const
{
    QMutexLocker lock(&m_mutex);
    // Failure takes precedence over a stored profile, which is kept and readable again after
    // setFailing(false).
    if (m_failing)
        throw QuellixError(u"keychain unavailable"_s);
    return m_profile;
}

void InMemoryIdentitySource::setProfile(std::optional<QJsonObject> profile)
{
    QMutexLocker lock(&m_mutex);
    m_profile = std::move(profile);
}

void InMemoryIdentitySource::setFailing(bool failing)
{
    QMutexLocker lock(&m_mutex);
    m_failing = failing;
}

QJsonObject InMemoryIdentitySource::identityProfile(const QString &userId, const QString &organisationId,
                                                    const QString &organisationSlug,
                                                    const std::optional<QString> &userEmail)
{
    QJsonObject profile{{u"name"_s, u"default"_s},
                        {u"user_id"_s, userId},
                        {u"organisation_id"_s, organisationId},
                        {u"organisation_slug"_s, organisationSlug}};
    // Without an e-mail the key is absent, not null.
    if (userEmail)
        profile.insert(u"user_email"_s, *userEmail);
    return profile;
}

ScopedIdentitySource::ScopedIdentitySource()
    : m_source(std::make_shared<InMemoryIdentitySource>())
{
    ProfileIdentity::registerIdentitySource(m_source);
}

ScopedIdentitySource::~ScopedIdentitySource()
{
    // Clears whatever source is registered rather than restoring an earlier one, so these scopes
    // must not be nested.
    ProfileIdentity::registerIdentitySource(nullptr);
}

} // namespace quellix::test
