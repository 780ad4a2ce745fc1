#pragma once

#include "support/MemoryItemStore.h"
#include "account/KeychainProfileHelper.h"
#include "base/ProfileIdentity.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <memory>

namespace quellix::test {

// Points the keychain profile at an in-memory item for one test.
class MemoryKeychainTest : public ::testing::Test {
protected:
    void SetUp() override { KeychainProfileHelper::testing::useItemStore(store); }
    void TearDown() override
    {
        store->release();
        KeychainProfileHelper::testing::useItemStore(nullptr);
        ProfileIdentity::registerIdentitySource(nullptr);
    }

    // The item's data decoded (an empty object when it is not a JSON object).
    QJsonObject storedDocument() const
    {
        return QJsonDocument::fromJson(store->data().value_or(QByteArray())).object();
    }
    void storeDocument(const QJsonObject &document)
    {
        store->setData(QJsonDocument(document).toJson(QJsonDocument::Compact));
    }

    std::shared_ptr<MemoryItemStore> store = std::make_shared<MemoryItemStore>();
};

} // namespace quellix::test
