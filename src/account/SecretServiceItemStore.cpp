#include "account/SecretServiceItemStore.h"

#include <qt6keychain/keychain.h>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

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

// How QtKeychain files a text item: its schema name is not matched, the attributes are.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {"org.qt.keychain",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// QtKeychain hands a text item over as a C string decoded as UTF-8; the kept item's secret is
// given the same way.
QByteArray textOf(const char *bytes, gsize length)
{
    return QString::fromUtf8(QByteArray(bytes, int(qstrnlen(bytes, uint(length))))).toUtf8();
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

SecretServiceItemStore::~SecretServiceItemStore()
{
    forgetTheItem();
}

void SecretServiceItemStore::keepTheItem()
{
    forgetTheItem();
    GError *error = nullptr;
    SecretService *secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!secrets) {
        g_clear_error(&error);
        return;
    }
    GHashTable *attributes = secret_attributes_build(itemSchema(), "user", key, "server", service, "type", "plaintext",
                                                     nullptr);
    GList *items = secret_service_search_sync(secrets, itemSchema(), attributes, SECRET_SEARCH_ALL, nullptr, &error);
    g_clear_error(&error);
    // Exactly one item, or the lookup's own choice stays in charge.
    if (items && !items->next && !secret_item_get_locked(SECRET_ITEM(items->data)))
        m_item = g_object_ref(items->data);
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    g_object_unref(secrets);
}

void SecretServiceItemStore::forgetTheItem()
{
    if (m_item)
        g_object_unref(m_item);
    m_item = nullptr;
}

void SecretServiceItemStore::read(Done done)
{
    if (m_item) {
        auto *item = SECRET_ITEM(m_item);
        GError *error = nullptr;
        if (secret_item_load_secret_sync(item, nullptr, &error)) {
            if (SecretValue *value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar *bytes = secret_value_get(value, &length);
                KeychainItemResult result;
                result.status = KeychainItemResult::Status::ok;
                result.data = textOf(bytes, length);
                secret_value_unref(value);
                done(std::move(result));
                return;
            }
        }
        g_clear_error(&error);
        forgetTheItem();
    }
    auto *job = makeJob<QKeychain::ReadPasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job, [this, done = std::move(done)](QKeychain::Job *finished) {
        KeychainItemResult result = resultOf(*finished);
        if (result.status == KeychainItemResult::Status::ok) {
            result.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData().toUtf8();
            keepTheItem();
        }
        done(std::move(result));
    });
    job->start();
}

void SecretServiceItemStore::write(QByteArray data, Done done)
{
    forgetTheItem();
    auto *job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(QString::fromUtf8(data));
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

void SecretServiceItemStore::remove(Done done)
{
    forgetTheItem();
    auto *job = makeJob<QKeychain::DeletePasswordJob>();
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done = std::move(done)](QKeychain::Job *finished) { done(resultOf(*finished)); });
    job->start();
}

} // namespace quellix
