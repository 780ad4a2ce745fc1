#include "account/SecretServiceSession.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace quellix {

namespace {

const QString kService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");

constexpr int kGroupBytes = 128;   // the 1024-bit group's prime
constexpr int kKeyBytes = 16;      // AES-128
constexpr int kBlockBytes = 16;

template <typename T, void (*Free)(T *)>
struct Deleter {
    void operator()(T *value) const { Free(value); }
};
using BigNum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using BigNumContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using Kdf = std::unique_ptr<EVP_KDF, Deleter<EVP_KDF, EVP_KDF_free>>;
using KdfContext = std::unique_ptr<EVP_KDF_CTX, Deleter<EVP_KDF_CTX, EVP_KDF_CTX_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

// Wipes a buffer of secret bytes when it goes.
struct SecretBytes {
    explicit SecretBytes(qsizetype size) : bytes(size, '\0') {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), size_t(bytes.size())); }
    unsigned char *data() { return reinterpret_cast<unsigned char *>(bytes.data()); }
    QByteArray bytes;
};

QByteArray bytesOf(const BIGNUM *number)
{
    QByteArray out(BN_num_bytes(number), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// A secret in the service's Secret struct "(oayays)": session, parameters, value, content type.
struct TransferredSecret {
    QString session;
    QByteArray parameters;
    QByteArray value;
};

std::optional<TransferredSecret> transferredSecretOf(const QVariant &argument)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument structure = argument.value<QDBusArgument>();
    if (structure.currentSignature() != QLatin1String("(oayays)"))
        return std::nullopt;
    TransferredSecret secret;
    QDBusObjectPath session;
    QString contentType;
    structure.beginStructure();
    structure >> session >> secret.parameters >> secret.value >> contentType;
    structure.endStructure();
    secret.session = session.path();
    return secret;
}

QList<QDBusObjectPath> pathsOf(const QVariant &argument)
{
    if (argument.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>())
        return argument.value<QList<QDBusObjectPath>>();
    QList<QDBusObjectPath> paths;
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
        argument.value<QDBusArgument>() >> paths;
    return paths;
}

} // namespace

SecretServiceSession::SecretServiceSession(QDBusConnection bus, QString path)
    : m_bus(std::move(bus)), m_path(std::move(path))
{
}

SecretServiceSession::~SecretServiceSession()
{
    OPENSSL_cleanse(m_key, sizeof m_key);
    // Fire and forget: nobody waits for the answer, and a service that is gone needs nothing.
    QDBusMessage close = QDBusMessage::createMethodCall(kService, m_path, kSessionInterface, QStringLiteral("Close"));
    close.setAutoStartService(false);
    m_bus.send(close);
}

std::unique_ptr<SecretServiceSession> SecretServiceSession::open(const QDBusConnection &bus, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return std::unique_ptr<SecretServiceSession>();
    };
    const BigNumContext context(BN_CTX_new());
    const BigNum prime(BN_get_rfc2409_prime_1024(nullptr));
    const BigNum generator(BN_new());
    const BigNum limit(BN_new());
    const BigNum privateKey(BN_secure_new());
    const BigNum publicKey(BN_new());
    if (!context || !prime || !generator || !limit || !privateKey || !publicKey || !BN_set_word(generator.get(), 2))
        return fail(QStringLiteral("no memory for the key agreement"));
    // The private key is drawn from [2, p - 2].
    if (!BN_sub(limit.get(), prime.get(), BN_value_one()) || !BN_sub_word(limit.get(), 2)
        || !BN_priv_rand_range(privateKey.get(), limit.get()) || !BN_add_word(privateKey.get(), 2))
        return fail(QStringLiteral("no random private key"));
    BN_set_flags(privateKey.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp_mont_consttime(publicKey.get(), generator.get(), privateKey.get(), prime.get(), context.get(), nullptr))
        return fail(QStringLiteral("the public key could not be made"));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, QStringLiteral("OpenSession"));
    call << QString::fromLatin1(algorithm) << QVariant::fromValue(QDBusVariant(bytesOf(publicKey.get())));
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    const QList<QVariant> out = reply.arguments();
    if (out.size() != 2 || !out.at(1).canConvert<QDBusObjectPath>())
        return fail(QStringLiteral("OpenSession gave an answer of another shape"));
    const QVariant peerValue = out.at(0).value<QDBusVariant>().variant();
    std::unique_ptr<SecretServiceSession> session(
        new SecretServiceSession(bus, out.at(1).value<QDBusObjectPath>().path()));   // closed if anything below fails
    if (peerValue.metaType() != QMetaType::fromType<QByteArray>())
        return fail(QStringLiteral("OpenSession gave no public key"));
    const QByteArray peerBytes = peerValue.toByteArray();
    const BigNum peer(BN_bin2bn(reinterpret_cast<const unsigned char *>(peerBytes.constData()), int(peerBytes.size()), nullptr));
    // A public key must lie in [2, p - 2]; 0, 1 and p - 1 would give a secret anyone can guess.
    if (!peer || BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), limit.get()) > 0)
        return fail(QStringLiteral("the service's public key is outside the group"));

    const BigNum shared(BN_secure_new());
    SecretBytes secret(kGroupBytes);
    if (!shared || !BN_mod_exp_mont_consttime(shared.get(), peer.get(), privateKey.get(), prime.get(), context.get(), nullptr)
        || BN_bn2binpad(shared.get(), secret.data(), kGroupBytes) != kGroupBytes)
        return fail(QStringLiteral("the shared secret could not be made"));
    session->m_sharedSecretLength = BN_num_bytes(shared.get());

    const Kdf kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
    const KdfContext kdfContext(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(kGroupBytes)),
        OSSL_PARAM_construct_end(),
    };
    if (!kdfContext || EVP_KDF_derive(kdfContext.get(), session->m_key, kKeyBytes, parameters) != 1)
        return fail(QStringLiteral("the session key could not be derived"));
    return session;
}

std::optional<QByteArray> SecretServiceSession::decrypt(const QByteArray &parameters, const QByteArray &value) const
{
    if (parameters.size() != kBlockBytes || value.isEmpty() || value.size() % kBlockBytes != 0)
        return std::nullopt;
    static EVP_CIPHER *const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    const CipherContext context(EVP_CIPHER_CTX_new());
    SecretBytes plain(value.size() + kBlockBytes);
    int written = 0;
    int last = 0;
    const auto *iv = reinterpret_cast<const unsigned char *>(parameters.constData());
    if (!cipher || !context || EVP_DecryptInit_ex2(context.get(), cipher, m_key, iv, nullptr) != 1
        || EVP_DecryptUpdate(context.get(), plain.data(), &written, reinterpret_cast<const unsigned char *>(value.constData()),
                             int(value.size()))
            != 1
        || EVP_DecryptFinal_ex(context.get(), plain.data() + written, &last) != 1)
        return std::nullopt;
    return QByteArray(plain.bytes.constData(), written + last);
}

SecretServiceReader::SecretServiceReader(QDBusConnection bus, QMap<QString, QString> attributes)
    : m_bus(std::move(bus)), m_attributes(std::move(attributes))
{
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();   // "a{ss}"
    Q_UNUSED(attributesType);
}

SecretServiceReader::~SecretServiceReader() = default;

bool SecretServiceReader::findItem()
{
    QDBusMessage search = QDBusMessage::createMethodCall(kService, kServicePath, kServiceInterface, QStringLiteral("SearchItems"));
    search << QVariant::fromValue(m_attributes);
    const QDBusMessage reply = m_bus.call(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    const QList<QDBusObjectPath> unlocked = pathsOf(reply.arguments().at(0));
    const QList<QDBusObjectPath> locked = pathsOf(reply.arguments().at(1));
    if (unlocked.size() != 1 || !locked.isEmpty())
        return false;
    m_item = unlocked.first().path();
    return true;
}

std::optional<QByteArray> SecretServiceReader::read()
{
    if (m_sessionRefused)
        return std::nullopt;
    if (!m_session) {
        QString error;
        m_session = SecretServiceSession::open(m_bus, &error);
        if (!m_session) {
            // A service without the encrypted algorithm keeps refusing it: ask no more.
            m_sessionRefused = error.startsWith(QLatin1String("org.freedesktop.DBus.Error.NotSupported"));
            return std::nullopt;
        }
    }
    if (m_item.isEmpty() && !findItem())
        return std::nullopt;

    QDBusMessage get = QDBusMessage::createMethodCall(kService, m_item, kItemInterface, QStringLiteral("GetSecret"));
    get << QVariant::fromValue(QDBusObjectPath(m_session->path()));
    const QDBusMessage reply = m_bus.call(get);
    const std::optional<TransferredSecret> secret =
        reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 ? transferredSecretOf(reply.arguments().first())
                                                                                   : std::nullopt;
    std::optional<QByteArray> plain;
    if (secret && secret->session == m_session->path())
        plain = m_session->decrypt(secret->parameters, secret->value);
    if (!plain) {
        // The item went, was locked, or the service (or its session) is not the one we knew.
        m_item.clear();
        m_session.reset();
    }
    return plain;
}

} // namespace quellix
