#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace quellix {

// An encrypted transfer session with the desktop's Secret Service, over a D-Bus connection the
// process already has. The session uses the Secret Service's "dh-ietf1024-sha256-aes128-cbc-pkcs7":
// a Diffie-Hellman agreement in the 1024-bit Second Oakley Group, the shared secret (padded to the
// group's 128 bytes) turned into a 128-bit key by HKDF-SHA256 with no salt and no info, and every
// secret sent in the session encrypted with AES-128-CBC and PKCS#7 padding under a fresh IV. The
// service drops the session when the connection closes. There is no plain-text session here: a
// service that refuses this algorithm gets no session.
class SecretServiceSession {
public:
    static constexpr const char *algorithm = "dh-ietf1024-sha256-aes128-cbc-pkcs7";

    // Opens a session; none, with the reason in `error`, when the service is missing, refuses the
    // algorithm or answers with a key that is not a valid public key of the group.
    static std::unique_ptr<SecretServiceSession> open(const QDBusConnection &bus, QString *error);

    // Closes the session on the service (without waiting) and wipes the key.
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession &) = delete;
    SecretServiceSession &operator=(const SecretServiceSession &) = delete;

    // The session's object path on the service.
    const QString &path() const { return m_path; }

    // The secret sent in this session as its IV (`parameters`) and encrypted `value`; none when
    // it does not decrypt to validly padded bytes.
    std::optional<QByteArray> decrypt(const QByteArray &parameters, const QByteArray &value) const;

    // For tests: how many significant bytes the shared secret had before it was padded to 128
    // (below 128 when its leading byte is zero, which both sides must pad alike).
    int sharedSecretLength() const { return m_sharedSecretLength; }

private:
    SecretServiceSession(QDBusConnection bus, QString path);

    QDBusConnection m_bus;
    QString m_path;
    unsigned char m_key[16] = {};
    int m_sharedSecretLength = 0;
};

// Reads the secret of one Secret Service item over the process's D-Bus connection, in an
// encrypted session opened once and kept: the first read finds the item by its attributes
// (SearchItems), and every read after it is one GetSecret on the kept item. It answers only the
// plain case, exactly one unlocked item and no locked one; anything else (no service, no
// encrypted session, no item, several items, a locked one, an error, a secret that does not
// decrypt) is left to the caller, and the item and, after an error, the session are forgotten
// so that the next read looks again. Used on one thread at a time.
class SecretServiceReader {
public:
    SecretServiceReader(QDBusConnection bus, QMap<QString, QString> attributes);
    ~SecretServiceReader();

    // The item's secret as stored, or none when this reader does not cover the case.
    std::optional<QByteArray> read();

    // Forgets the kept item (after the caller wrote or removed it another way).
    void forgetItem() { m_item.clear(); }

    // Opens the encrypted session if none is open yet; false when there is none.
    bool openSession();

    // The service answered that it does not offer the encrypted algorithm. Such a service
    // would only take and give secrets in the clear, so nothing may be sent to it or read from it.
    bool encryptedSessionRefused() const { return m_sessionRefused; }

    // For tests: the session in use, if one is open.
    const SecretServiceSession *session() const { return m_session.get(); }

private:
    bool findItem();

    QDBusConnection m_bus;
    QMap<QString, QString> m_attributes;
    std::unique_ptr<SecretServiceSession> m_session;
    bool m_sessionRefused = false;
    QString m_item;
};

} // namespace quellix
