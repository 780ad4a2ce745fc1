/*
 * Turns the API key in the user's keychain into a session token. readFirstProfile keeps a keychain
 * that fails apart from one that has no profile, and issueSessionToken gives each its own message.
 * The scenario and state folders play no part, and the same key gives the same token on every run;
 * only the expiry moves.
 */
#include "KeychainProfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace quellix::standin {

namespace {

// The error text has meaning only when keychainFailed is set.
struct ProfileRead {
    bool keychainFailed = false;
    QString error;
    QJsonObject profile; // empty when there is none
};

// Read through the system's Secret Service library, as the tool reads the item (by its
// attributes, whatever schema name it was filed with).
ProfileRead readFirstProfile()
{
    static const SecretSchema schema = {
        "org.qt.keychain",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    ProfileRead read;
    GError *error = nullptr;
    // Waits for the service to answer. The attribute pairs must end with a null pointer, which
    // marks the end of the variable arguments.
    gchar *secret = secret_password_lookup_sync(&schema, nullptr, &error, "user", "config", "server", "quellix.desktop",
                                                "type", "plaintext", nullptr);
    // Tested before the secret, since a null secret alone can also mean that no item matched.
    if (error) {
        read.keychainFailed = true;
        read.error = QString::fromUtf8(error->message);
        g_error_free(error);
        return read;
    }
    if (!secret)
        return read;
    // The bytes are copied and parsed before the secret is freed.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(secret));
    secret_password_free(secret);
    const QJsonArray profiles = document.object().value(QStringLiteral("profiles")).toArray();
    // Guards first(), which must not be called on an empty array. Malformed JSON or a missing list
    // also ends up here as empty.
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
    // An empty profile yields an undefined value, which is not a string, so every kind of missing
    // key meets in this one failure.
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
