#pragma once

#include "base/IdentitySource.h"

#include <QJsonObject>
#include <QMutex>
#include <memory>
#include <optional>

namespace quellix::test {

// An identity source held in memory: the first profile is whatever the test sets, and
// `setFailing(true)` makes reads throw as a failing keychain would.
class InMemoryIdentitySource : public IdentitySource {
public:
    std::optional<QJsonObject> readFirstProfile() const override;

    void setProfile(std::optional<QJsonObject> profile);
    void setFailing(bool failing);
    // A profile holding the four identity keys (the e-mail only when given).
    static QJsonObject identityProfile(const QString &userId, const QString &organisationId,
                                       const QString &organisationSlug,
                                       const std::optional<QString> &userEmail = std::nullopt);

private:
    mutable QMutex m_mutex;
    std::optional<QJsonObject> m_profile;
    bool m_failing = false;
};

// Registers an in-memory identity source for one test and removes it afterwards.
class ScopedIdentitySource {
public:
    ScopedIdentitySource();
    ~ScopedIdentitySource();
    InMemoryIdentitySource &source() { return *m_source; }

private:
    std::shared_ptr<InMemoryIdentitySource> m_source;
};

} // namespace quellix::test
