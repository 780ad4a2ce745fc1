#include "account/SecretServiceSession.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <gcrypt.h>

#include <cstring>
#include <sys/random.h>

namespace quellix {

namespace {

constexpr int kGroupBytes = 128;   // the 1024-bit group's prime
constexpr int kKeyBytes = 16;      // AES-128
constexpr int kBlockBytes = 16;
constexpr int kDigestBytes = 32;   // SHA-256

// The Second Oakley Group's prime (RFC 2409, 6.2); its generator is 2.
constexpr char kPrimeHex[] = "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                             "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                             "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                             "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

// Libgcrypt, which every process with the session bus library maps already: initialised once,
// here, unless something else in the process did it first. Its random pool is never used (the
// private key and the IVs come from getrandom), so no entropy is gathered for it.
bool gcryptReady()
{
    static const bool ready = [] {
        if (!gcry_check_version(GCRYPT_VERSION))
            return false;
        if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
            gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
            gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        }
        return true;
    }();
    return ready;
}

struct Mpi {
    gcry_mpi_t value = nullptr;
    Mpi() = default;
    explicit Mpi(gcry_mpi_t v) : value(v) {}
    Mpi(const Mpi &) = delete;
    Mpi &operator=(const Mpi &) = delete;
    ~Mpi() { gcry_mpi_release(value); }
};

// Wipes a buffer of secret bytes when it goes.
template <size_t N>
struct SecretBuffer {
    unsigned char bytes[N] = {};
    ~SecretBuffer() { explicit_bzero(bytes, N); }
};

// The unsigned big-endian bytes of `number`, without leading zeros.
QByteArray bytesOf(gcry_mpi_t number)
{
    size_t length = 0;
    gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, number);
    QByteArray out(qsizetype(length), '\0');
    gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char *>(out.data()), length, &length, number);
    return out;
}

// HMAC-SHA256 of `data` under `key` into `out`.
void hmacSha256(const unsigned char *key, size_t keyLength, const unsigned char *data, size_t dataLength, unsigned char *out)
{
    gcry_buffer_t parts[2] = {};
    parts[0].data = const_cast<unsigned char *>(key);
    parts[0].len = keyLength;
    parts[1].data = const_cast<unsigned char *>(data);
    parts[1].len = dataLength;
    gcry_md_hash_buffers(GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC, out, parts, 2);
}

} // namespace

SecretServiceSession::SecretServiceSession(QDBusConnection bus, QString path)
    : m_bus(std::move(bus)), m_path(std::move(path))
{
}

SecretServiceSession::~SecretServiceSession()
{
    explicit_bzero(m_key, sizeof m_key);
    // Fire and forget: nobody waits for the answer, and a service that is gone needs nothing.
    QDBusMessage close = QDBusMessage::createMethodCall(secretservice::name, m_path, secretservice::sessionInterface, QStringLiteral("Close"));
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
    if (!gcryptReady())
        return fail(QStringLiteral("no cryptography library"));
    Mpi prime;
    if (gcry_mpi_scan(&prime.value, GCRYMPI_FMT_HEX, kPrimeHex, 0, nullptr) != 0)
        return fail(QStringLiteral("the group could not be made"));
    const Mpi generator(gcry_mpi_set_ui(nullptr, 2));
    const Mpi last(gcry_mpi_new(0));   // p - 1
    gcry_mpi_sub_ui(last.value, prime.value, 1);

    // The private key: 1023 random bits, so below p; one in 2^1022 would be below 2 and is drawn again.
    SecretBuffer<kGroupBytes> random;
    Mpi privateKey;
    do {
        if (getrandom(random.bytes, sizeof random.bytes, 0) != ssize_t(sizeof random.bytes))
            return fail(QStringLiteral("no random private key"));
        random.bytes[0] &= 0x7f;
        gcry_mpi_release(privateKey.value);
        privateKey.value = nullptr;
        if (gcry_mpi_scan(&privateKey.value, GCRYMPI_FMT_USG, random.bytes, sizeof random.bytes, nullptr) != 0)
            return fail(QStringLiteral("no random private key"));
    } while (gcry_mpi_cmp_ui(privateKey.value, 1) <= 0);
    const Mpi publicKey(gcry_mpi_new(0));
    gcry_mpi_powm(publicKey.value, generator.value, privateKey.value, prime.value);

    QDBusMessage call = QDBusMessage::createMethodCall(secretservice::name, secretservice::path, secretservice::serviceInterface, QStringLiteral("OpenSession"));
    call << QString::fromLatin1(algorithm) << QVariant::fromValue(QDBusVariant(bytesOf(publicKey.value)));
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
    Mpi peer;
    // A public key must lie in [2, p - 2]; 0, 1 and p - 1 would give a secret anyone can guess.
    if (peerBytes.isEmpty()
        || gcry_mpi_scan(&peer.value, GCRYMPI_FMT_USG, peerBytes.constData(), size_t(peerBytes.size()), nullptr) != 0
        || gcry_mpi_cmp_ui(peer.value, 1) <= 0 || gcry_mpi_cmp(peer.value, last.value) >= 0)
        return fail(QStringLiteral("the service's public key is outside the group"));

    // The shared secret, padded with zeros in front to the group's 128 bytes, as the service pads it.
    const Mpi shared(gcry_mpi_new(0));
    gcry_mpi_powm(shared.value, peer.value, privateKey.value, prime.value);
    size_t length = 0;
    gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, shared.value);
    SecretBuffer<kGroupBytes> secret;
    if (length == 0 || length > size_t(kGroupBytes)
        || gcry_mpi_print(GCRYMPI_FMT_USG, secret.bytes + (kGroupBytes - length), length, &length, shared.value) != 0)
        return fail(QStringLiteral("the shared secret could not be made"));
    session->m_sharedSecretLength = int(length);

    // HKDF-SHA256 with no salt (a key of 32 zero bytes) and no info, 16 bytes of output: the
    // first block of the expansion, HMAC(PRK, 0x01).
    const unsigned char noSalt[kDigestBytes] = {};
    SecretBuffer<kDigestBytes> pseudoRandomKey;
    hmacSha256(noSalt, sizeof noSalt, secret.bytes, sizeof secret.bytes, pseudoRandomKey.bytes);
    const unsigned char firstBlock = 0x01;
    SecretBuffer<kDigestBytes> okm;
    hmacSha256(pseudoRandomKey.bytes, sizeof pseudoRandomKey.bytes, &firstBlock, 1, okm.bytes);
    std::memcpy(session->m_key, okm.bytes, kKeyBytes);
    return session;
}

std::optional<SecretServiceSession::Sealed> SecretServiceSession::encrypt(const QByteArray &plain) const
{
    if (!gcryptReady())
        return std::nullopt;
    Sealed sealed;
    sealed.parameters.resize(kBlockBytes);
    if (getrandom(sealed.parameters.data(), kBlockBytes, 0) != ssize_t(kBlockBytes))
        return std::nullopt;
    // PKCS#7: 1 to 16 bytes of padding, each holding their count (a whole block when the length is a multiple of 16).
    const int padding = kBlockBytes - int(plain.size() % kBlockBytes);
    QByteArray padded = plain;
    padded.append(padding, char(padding));
    sealed.value.resize(padded.size());
    gcry_cipher_hd_t cipher = nullptr;
    bool encrypted = gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) == 0;
    encrypted = encrypted && gcry_cipher_setkey(cipher, m_key, kKeyBytes) == 0
        && gcry_cipher_setiv(cipher, sealed.parameters.constData(), kBlockBytes) == 0
        && gcry_cipher_encrypt(cipher, sealed.value.data(), size_t(sealed.value.size()), padded.constData(), size_t(padded.size())) == 0;
    gcry_cipher_close(cipher);
    explicit_bzero(padded.data(), size_t(padded.size()));
    if (!encrypted)
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> SecretServiceSession::decrypt(const QByteArray &parameters, const QByteArray &value) const
{
    if (parameters.size() != kBlockBytes || value.isEmpty() || value.size() % kBlockBytes != 0 || !gcryptReady())
        return std::nullopt;
    gcry_cipher_hd_t cipher = nullptr;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) != 0)
        return std::nullopt;
    QByteArray plain(value.size(), '\0');
    const bool decrypted = gcry_cipher_setkey(cipher, m_key, kKeyBytes) == 0
        && gcry_cipher_setiv(cipher, parameters.constData(), kBlockBytes) == 0
        && gcry_cipher_decrypt(cipher, plain.data(), size_t(plain.size()), value.constData(), size_t(value.size())) == 0;
    gcry_cipher_close(cipher);
    // PKCS#7: the last byte says how many bytes of padding there are, each holding that number.
    const int padding = decrypted ? int(static_cast<unsigned char>(plain.back())) : 0;
    bool padded = padding >= 1 && padding <= kBlockBytes;
    for (int i = 1; padded && i <= padding; ++i)
        padded = static_cast<unsigned char>(plain.at(plain.size() - i)) == padding;
    std::optional<QByteArray> secret;
    if (padded)
        secret = plain.left(plain.size() - padding);
    explicit_bzero(plain.data(), size_t(plain.size()));
    return secret;
}

} // namespace quellix
