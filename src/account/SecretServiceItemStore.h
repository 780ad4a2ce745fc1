#pragma once

#include "account/KeychainItemStore.h"

namespace quellix {

// The keychain item in the desktop's Secret Service, through QtKeychain: service
// "quellix.desktop", key "config", stored as text (the tool reads the same item). There is
// no plain-text fallback: a missing, locked or refusing keyring is a failed result.
// Jobs must be made on one thread that runs a Qt event loop (the keychain thread).
//
// Reads are made every few seconds, and the system's Secret Service library keeps about 1.3 KB
// of every reply to its search-and-fetch lookup (the GetSecrets answer). So once a read has
// found the item, the store keeps the item and fetches its secret from the item itself (a reply
// the library frees); anything unusual (no item, two items, a locked or vanished item, an error)
// goes through QtKeychain's lookup as before. Writes and removals forget the kept item.
class SecretServiceItemStore final : public KeychainItemStore {
public:
    static constexpr const char *service = "quellix.desktop";
    static constexpr const char *key = "config";

    SecretServiceItemStore() = default;
    SecretServiceItemStore(const SecretServiceItemStore &) = delete;
    SecretServiceItemStore &operator=(const SecretServiceItemStore &) = delete;
    ~SecretServiceItemStore() override;

    void read(Done done) override;
    void write(QByteArray data, Done done) override;
    void remove(Done done) override;

private:
    void keepTheItem();
    void forgetTheItem();

    void *m_item = nullptr; // the item found by the last read through QtKeychain (a SecretItem)
};

} // namespace quellix
