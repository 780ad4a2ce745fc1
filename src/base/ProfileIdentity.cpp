/*
 * Turns a stored profile into an identity through a source registered at run time. readIdentity()
 * takes the current source, asks it for the first profile and passes that to
 * identityFromProfile(), which applies the field rules. Until a source is registered, each read
 * gives no identity.
 */
#include "base/ProfileIdentity.h"

#include <QMutex>
#include <QMutexLocker>

using namespace Qt::StringLiterals;

namespace quellix::ProfileIdentity {

namespace {
QMutex &sourceMutex()
{
    static QMutex m;
    return m;
}
std::shared_ptr<const IdentitySource> &registeredSource()
{
    static std::shared_ptr<const IdentitySource> source;
    return source;
}

std::optional<QString> stringMember(const QJsonObject &profile, QLatin1StringView key)
{
    const QJsonValue v = profile.value(key);
    // A missing key, a null or a number all give nothing, while an empty string counts as present.
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}
} // namespace

void registerIdentitySource(std::shared_ptr<const IdentitySource> source)
{
    QMutexLocker lock(&sourceMutex());
    registeredSource() = std::move(source);
}

std::optional<Identity> readIdentity()
{
    std::shared_ptr<const IdentitySource> source;
    {
        // Locked only while the pointer is copied: a slow read then does not hold up registration,
        // and the copy keeps the source alive if it is replaced meanwhile.
        QMutexLocker lock(&sourceMutex());
        source = registeredSource();
    }
    if (!source)
        return std::nullopt;

    std::optional<QJsonObject> profile;
    try {
        profile = source->readFirstProfile();
    } catch (...) {
        // The source reports its own failures; a reader only learns that there is no identity.
        return std::nullopt;
    }
    if (!profile)
        return std::nullopt;
    return identityFromProfile(*profile);
}

std::optional<Identity> identityFromProfile(const QJsonObject &profile)
{
    auto userId = stringMember(profile, "user_id"_L1);
    auto organisationId = stringMember(profile, "organisation_id"_L1);
    auto organisationSlug = stringMember(profile, "organisation_slug"_L1);
    if (!userId || !organisationId || !organisationSlug)
        return std::nullopt;
    // The email does not decide the outcome; without a usable one the identity is still returned,
    // with that field empty.
    return Identity{std::move(*userId), std::move(*organisationId), std::move(*organisationSlug),
                    stringMember(profile, "user_email"_L1)};
}

} // namespace quellix::ProfileIdentity
