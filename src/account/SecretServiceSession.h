#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

namespace quellix {

// The desktop's Secret Service on the session bus: its name, object paths and interfaces.
namespace secretservice {
inline const QString name = QStringLiteral("org.freedesktop.secrets");
inline const QString path = QStringLiteral("/org/freedesktop/secrets");
inline const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
inline const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
inline const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
inline const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
} // namespace secretservice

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

    // `plain` encrypted for this session under a fresh random IV; none when the cipher or the
    // random source fails.
    struct Sealed {
        QByteArray parameters;   // the IV
        QByteArray value;
    };
    std::optional<Sealed> encrypt(const QByteArray &plain) const;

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

} // namespace quellix
