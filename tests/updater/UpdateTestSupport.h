#pragma once

// Shared by the updater tests: the integration tests' world (a temporary home, a signed-in
// identity, the stand-in as the tool, recorders for log lines and analytics events) plus an
// in-memory keychain item for the session token.

#include "account/KeychainProfileHelper.h"
#include "integrations/IntegrationsTestSupport.h"
#include "support/AwaitTask.h"
#include "support/MemoryItemStore.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quellix::test {

class UpdaterTest : public IntegrationsTest {
protected:
    void SetUp() override
    {
        IntegrationsTest::SetUp();
        KeychainProfileHelper::testing::useItemStore(m_store);
    }
    void TearDown() override
    {
        m_store->release();
        KeychainProfileHelper::testing::useItemStore(nullptr);
        IntegrationsTest::TearDown();
    }

    // The keychain profile holds a session token that expires at `expiresAt` (none: no token).
    void storeSessionToken(const std::optional<QDateTime> &expiresAt, const QString &token = QStringLiteral("st-stored"))
    {
        QJsonObject profile{{QStringLiteral("name"), QStringLiteral("default")}, {QStringLiteral("api_key"), QStringLiteral("k")}};
        if (expiresAt) {
            profile.insert(QStringLiteral("session_token"), token);
            profile.insert(QStringLiteral("session_token_expires_at"), double(expiresAt->toMSecsSinceEpoch()) / 1000.0);
        }
        m_store->setData(QJsonDocument(QJsonObject{{QStringLiteral("profiles"), QJsonArray{profile}}}).toJson(QJsonDocument::Compact));
        KeychainProfileHelper::testing::resetCache();
        // The main thread answers from what this process last read.
        ASSERT_TRUE(awaitTask(KeychainProfileHelper::async::readSessionToken()).ok());
    }
    // The tool's answer to "issue-session-token-json".
    void mintAnswer(const QString &token, const QString &expiresAt) const
    {
        m_scenario.set(QStringLiteral("issue-session-token-json"),
                       {.stdoutBytes = QJsonDocument(QJsonObject{{QStringLiteral("token"), token},
                                                                 {QStringLiteral("expires_at"), expiresAt}})
                                           .toJson(QJsonDocument::Compact)});
    }
    qsizetype mints() const { return m_scenario.calls(QStringLiteral("issue-session-token-json")).size(); }

    // The signed-in user is staff with the internal build (pre-release updates on unless stored).
    void makeStaff(const QString &userId = QStringLiteral("user-1"))
    {
        signIn(userId);
        Settings::write(QStringLiteral("InternalBuildStaffUserID"), userId);
    }

    std::shared_ptr<MemoryItemStore> m_store = std::make_shared<MemoryItemStore>();
};

} // namespace quellix::test
