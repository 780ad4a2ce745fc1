#pragma once

#include "account/KeychainItemStore.h"

namespace quellix {

// The keychain item in the desktop's Secret Service, through QtKeychain: service
// "quellix.desktop", key "config", stored as text (the tool reads the same item). There is
// no plain-text fallback: a missing, locked or refusing keyring is a failed result.
// Jobs must be made on one thread that runs a Qt event loop (the keychain thread).
class SecretServiceItemStore final : public KeychainItemStore {
public:
    static constexpr const char *service = "quellix.desktop";
    static constexpr const char *key = "config";

    void read(Done done) override;
    void write(QByteArray data, Done done) override;
    void remove(Done done) override;
};

} // namespace quellix
