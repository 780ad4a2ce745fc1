#include "account/SecretServiceItemStore.h"

#include "account/SecretServiceSession.h"

#include <qt6keychain/keychain.h>

namespace quellix {

namespace {

template <typename Job>
Job *makeJob()
{
    auto *job = new Job(QString::fromLatin1(SecretServiceItemStore::service));
    job->setKey(QString::fromLatin1(SecretServiceItemStore::key));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    return job;
}

// The attributes QtKeychain files a text item under (its schema name is not matched).
QMap<QString, QString> itemAttributes()
{
    return {{QStringLiteral("user"), QString::fromLatin1(SecretServiceItemStore::key)},
            {QStringLiteral("server"), QString::fromLatin1(SecretServiceItemStore::service)},
            {QStringLiteral("type"), QStringLiteral("plaintext")}};
}

// QtKeychain hands a text item over as a C string decoded as UTF-8; the fast path gives the
// secret the same way.
QByteArray textOf(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.left(qstrnlen(bytes.constData(), uint(bytes.size())))).toUtf8();
}

KeychainItemResult resultOf(const QKeychain::Job &job)
{
    KeychainItemResult result;
    result.code = qint32(job.error());
    switch (job.error()) {
    case QKeychain::NoError:
        result.status = KeychainItemResult::Status::ok;
        break;
    case QKeychain::EntryNotFound:
        result.status = KeychainItemResult::Status::notFound;
        break;
    default:
        result.status = KeychainItemResult::Status::failed;
        result.errorText = job.errorString();
        break;
    }
    return result;
}

// A keyring that does not offer the encrypted session would take and give the secret in the
// clear (the Secret Service library behind QtKeychain falls back to that on its own): nothing
// is sent to it or read from it, and the caller is told why.
KeychainItemResult refusedInTheClear()
{
    KeychainItemResult result;
    result.status = KeychainItemResult::Status::failed;
    result.code = qint32(QKeychain::AccessDenied);
    result.errorText = QStringLiteral("the keyring offers no encrypted session (%1), and the secret is never sent in "
                                      "the clear")
                           .arg(QString::fromLatin1(SecretServiceSession::algorithm));
    return result;
}

} // namespace

SecretServiceItemStore::SecretServiceItemStore()
    : m_reader(std::make_unique<SecretServiceReader>(QDBusConnection::sessionBus(), itemAttributes()))
{
}

SecretServiceItemStore::~SecretServiceItemStore() = default;

void SecretServiceItemStore::read(Done done)
{
    if (const std::optional<QByteArray> secret = m_reader->read()) {
        KeychainItemResult result;
        result.status = KeychainItemResult::Status::ok;
        result.data = textOf(*secret);
        done(std::move(result));
        return;
    }
    if (m_reader->encryptedSessionRefused()) {
        done(refusedInTheClear());
        return;
    }
    auto *job = makeJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job *finished) {
        KeychainItemResult result = resultOf(*finished);
        if (result.status == KeychainItemResult::Status::ok)
            result.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData().toUtf8();
        done(std::move(result));
    });
    job->start();
}

void SecretServiceItemStore::write(QByteArray data, Done done)
{
    m_reader->forgetItem();
    if (!m_reader->openSession() && m_reader->encryptedSessionRefused()) {
        done(refusedInTheClear());
        return;
    }
    auto *job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromUtf8(data));
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

void SecretServiceItemStore::remove(Done done)
{
    m_reader->forgetItem();
    auto *job = makeJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

} // namespace quellix
