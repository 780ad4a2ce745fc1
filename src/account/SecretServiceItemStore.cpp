#include "account/SecretServiceItemStore.h"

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

} // namespace

void SecretServiceItemStore::read(Done done)
{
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
    auto *job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromUtf8(data));
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

void SecretServiceItemStore::remove(Done done)
{
    auto *job = makeJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

} // namespace quellix
