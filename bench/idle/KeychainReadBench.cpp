// One keychain read path, measured alone in a process of its own (keychain-read.sh runs the
// paths interleaved on a private bus and keyring and compares them):
//
//   keychain-read-bench PATH READS INTERVAL_MS
//
// PATH is "qtdbus" (the app's: SecretServiceItemStore over a QtDBus connection, in an encrypted
// session), "libsecret" (the earlier one: the system's Secret Service library, an item found
// once and its secret fetched from it on every read, also in the library's encrypted session)
// or "none" (no read, the process's floor). Both read the item the app keeps, filed as it
// has always been. The process first connects to the session bus through QtDBus (the app always has
// that connection), then reads five times (session and item found), then READS times
// INTERVAL_MS apart, and prints one line of "name value" pairs:
//   resident_kb / private_dirty_kb / heap_kb   before the first read and after the last
//   cpu_us        its own CPU over the READS reads (every thread)
//   keyring_us / bus_us   the keyring daemon's and the bus daemon's CPU over them
//   wakeups       its threads' voluntary context switches over them (each is one wake-up)
//   threads       its threads at the end
#include "account/SecretServiceItemStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QThread>

// GLib's headers name a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {

const char *const kService = "quellix.desktop";
const char *const kKey = "config";

// Run time of every live thread of `pid` (ns) and their voluntary context switches.
struct ThreadTotals {
    qint64 runNs = 0;
    qint64 voluntary = 0;
    int threads = 0;
};

ThreadTotals threadTotals(qint64 pid)
{
    ThreadTotals totals;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (schedstat.open(QIODevice::ReadOnly))
            totals.runNs += schedstat.readAll().split(' ').value(0).toLongLong();
        QFile status(tasks + QLatin1Char('/') + tid + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:"))
                    totals.voluntary += line.mid(24).trimmed().toLongLong();
            }
        }
        ++totals.threads;
    }
    return totals;
}

qint64 statusKb(const char *field, const char *file = "/proc/self/status")
{
    QFile status(QString::fromLatin1(file));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 heapKb()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd) / 1024;
}

qint64 ownerPid(const QString &name)
{
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().interface()->servicePid(name);
    return reply.isValid() ? qint64(reply.value()) : 0;
}

// The libsecret path: the item found once, its secret loaded from it on every read.
class LibsecretReader {
public:
    ~LibsecretReader()
    {
        if (m_item)
            g_object_unref(m_item);
    }
    bool read()
    {
        if (!m_item && !find())
            return false;
        GError *error = nullptr;
        if (!secret_item_load_secret_sync(m_item, nullptr, &error)) {
            g_clear_error(&error);
            return false;
        }
        SecretValue *value = secret_item_get_secret(m_item);
        if (!value)
            return false;
        gsize length = 0;
        secret_value_get(value, &length);
        secret_value_unref(value);
        return length > 0;
    }

private:
    bool find()
    {
        static const SecretSchema schema = {"org.qt.keychain",
                                            SECRET_SCHEMA_DONT_MATCH_NAME,
                                            {{"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {"type", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                             {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                            0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        GError *error = nullptr;
        SecretService *secrets = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (!secrets) {
            g_clear_error(&error);
            return false;
        }
        GHashTable *attributes = secret_attributes_build(&schema, "user", kKey, "server", kService, "type", "plaintext", nullptr);
        GList *items = secret_service_search_sync(secrets, &schema, attributes, SECRET_SEARCH_ALL, nullptr, &error);
        g_clear_error(&error);
        if (items && !items->next)
            m_item = SECRET_ITEM(g_object_ref(items->data));
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        g_object_unref(secrets);
        return m_item != nullptr;
    }

    SecretItem *m_item = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || !QStringList{QStringLiteral("qtdbus"), QStringLiteral("libsecret"), QStringLiteral("none")}.contains(args.at(1))) {
        std::fprintf(stderr, "usage: keychain-read-bench qtdbus|libsecret|none READS INTERVAL_MS\n");
        return 2;
    }
    const QString path = args.at(1);
    const int reads = args.at(2).toInt();
    const int intervalMs = args.at(3).toInt();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    const qint64 keyring = ownerPid(QStringLiteral("org.freedesktop.secrets"));
    const qint64 daemon = ownerPid(QStringLiteral("org.freedesktop.DBus"));
    QThread::msleep(200);

    const qint64 residentBefore = statusKb("VmRSS:");
    const qint64 dirtyBefore = statusKb("Private_Dirty:", "/proc/self/smaps_rollup");
    const qint64 heapBefore = heapKb();

    quellix::SecretServiceItemStore qtdbus(bus);   // answers at once: the item is unlocked, nothing prompts
    LibsecretReader libsecret;
    auto readOnce = [&]() -> bool {
        if (path == QLatin1String("qtdbus"))
        {
            bool read = false;
            qtdbus.read([&read](const quellix::KeychainItemResult &result) {
                read = result.status == quellix::KeychainItemResult::Status::ok;
            });
            return read;
        }
        if (path == QLatin1String("libsecret"))
            return libsecret.read();
        return true;
    };
    for (int i = 0; i < 5; ++i) {
        if (!readOnce()) {
            std::fprintf(stderr, "%s: the item could not be read\n", qPrintable(path));
            return 1;
        }
    }

    const ThreadTotals ownBefore = threadTotals(QCoreApplication::applicationPid());
    const ThreadTotals keyringBefore = keyring ? threadTotals(keyring) : ThreadTotals{};
    const ThreadTotals daemonBefore = daemon ? threadTotals(daemon) : ThreadTotals{};
    for (int i = 0; i < reads; ++i) {
        if (!readOnce()) {
            std::fprintf(stderr, "%s: read %d failed\n", qPrintable(path), i + 1);
            return 1;
        }
        QThread::msleep(intervalMs);
    }
    const ThreadTotals ownAfter = threadTotals(QCoreApplication::applicationPid());
    const ThreadTotals keyringAfter = keyring ? threadTotals(keyring) : ThreadTotals{};
    const ThreadTotals daemonAfter = daemon ? threadTotals(daemon) : ThreadTotals{};

    std::printf("path %s reads %d resident_kb_before %lld resident_kb_after %lld private_dirty_kb_before %lld "
                "private_dirty_kb_after %lld heap_kb_before %lld heap_kb_after %lld cpu_us %lld keyring_us %lld bus_us %lld "
                "wakeups %lld threads %d\n",
                qPrintable(path), reads, residentBefore, statusKb("VmRSS:"), dirtyBefore,
                statusKb("Private_Dirty:", "/proc/self/smaps_rollup"), heapBefore, heapKb(),
                (ownAfter.runNs - ownBefore.runNs) / 1000, (keyringAfter.runNs - keyringBefore.runNs) / 1000,
                (daemonAfter.runNs - daemonBefore.runNs) / 1000, ownAfter.voluntary - ownBefore.voluntary, ownAfter.threads);
    return 0;
}
