#include "KeychainProfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <qt6keychain/keychain.h>

namespace quellix::standin {

namespace {

struct ProfileRead {
    bool keychainFailed = false;
    QString error;
    QJsonObject profile; // empty when there is none
};

ProfileRead readFirstProfile()
{
    static int argc = 1;
    static char name[] = "quellix";
    static char *argv[] = {name, nullptr};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);

    QKeychain::ReadPasswordJob job(QStringLiteral("quellix.desktop"));
    job.setKey(QStringLiteral("config"));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();

    ProfileRead read;
    if (job.error() == QKeychain::EntryNotFound)
        return read;
    if (job.error() != QKeychain::NoError) {
        read.keychainFailed = true;
        read.error = job.errorString();
        return read;
    }
    const QJsonDocument document = QJsonDocument::fromJson(job.textData().toUtf8());
    const QJsonArray profiles = document.object().value(QStringLiteral("profiles")).toArray();
    if (!profiles.isEmpty())
        read.profile = profiles.first().toObject();
    return read;
}

} // namespace

Behaviour issueSessionToken(const Invocation &)
{
    const ProfileRead read = readFirstProfile();
    if (read.keychainFailed)
        return Behaviour::failing(1, "keychain unavailable: " + read.error.toUtf8() + '\n');
    const QJsonValue apiKey = read.profile.value(QStringLiteral("api_key"));
    if (!apiKey.isString() || apiKey.toString().isEmpty())
        return Behaviour::failing(1, "AUTH_NO_PROFILE: not signed in\n");
    const QByteArray digest = QCryptographicHash::hash(apiKey.toString().toUtf8(), QCryptographicHash::Sha256).toHex();
    const QJsonObject answer{
        {QStringLiteral("token"), QString::fromLatin1("st-" + digest.left(16))},
        {QStringLiteral("expires_at"),
         QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODateWithMs)},
    };
    return Behaviour::printing(QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace quellix::standin
