#pragma once

#include "account/KeychainItemStore.h"

#include <memory>

namespace quellix {

class SecretServiceReader;

// The keychain item in the desktop's Secret Service: service "quellix.desktop", key "config",
// stored as text (the tool reads the same item). There is no plain-text fallback: a missing,
// locked or refusing keyring is a failed result. Jobs must be made on one thread that runs a Qt
// event loop (the keychain thread).
//
// Reads come every few seconds (the session token before every probe), so they go over the
// app's own D-Bus connection in an encrypted Secret Service session kept open, one GetSecret on
// the item a read (SecretServiceReader). Writes, removals and every read that reader does not
// cover (no item, two items, a locked item, an error) go through QtKeychain, which loads the
// system's Secret Service library for them. A keyring that refuses the encrypted session gets
// no secret and gives none: reads and writes fail with that reason rather than letting that
// library fall back to a session in the clear. Removals carry no secret and go through.
class SecretServiceItemStore final : public KeychainItemStore {
public:
    static constexpr const char *service = "quellix.desktop";
    static constexpr const char *key = "config";

    SecretServiceItemStore();
    SecretServiceItemStore(const SecretServiceItemStore &) = delete;
    SecretServiceItemStore &operator=(const SecretServiceItemStore &) = delete;
    ~SecretServiceItemStore() override;

    void read(Done done) override;
    void write(QByteArray data, Done done) override;
    void remove(Done done) override;

    // For tests: the reader of the fast path.
    const SecretServiceReader &reader() const { return *m_reader; }

private:
    std::unique_ptr<SecretServiceReader> m_reader;
};

} // namespace quellix
