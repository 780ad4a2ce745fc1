#include "account/KeychainProfileHelper.h"
#include "account/KeychainSessionTokenManager.h"
#include "account/KeychainThread.h"
#include "account/SecretServiceItemStore.h"
#include "account/SecretServiceSession.h"
#include "base/ProfileIdentity.h"
#include "reset/ResetManager.h"
#include "platform/XdgAutostartLoginItem.h"
#include "core/GoCommandRunner.h"
#include "core/SubprocessCLIClient.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/StandinScenario.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts the heap (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace quellix;
using namespace Qt::StringLiterals;
namespace Helper = quellix::KeychainProfileHelper;

namespace {

struct ProgramRun {
    int exitCode = -1;
    QByteArray out;
};

ProgramRun runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, args);
    if (!process.waitForStarted(120000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

// The item as another program sees it (the tool reads it the same way).
ProgramRun lookup()
{
    return runProgram(u"secret-tool"_s, {u"lookup"_s, u"server"_s, u"quellix.desktop"_s, u"user"_s, u"config"_s});
}

void storeWithSecretTool(const QByteArray &data)
{
    const ProgramRun stored = runProgram(u"secret-tool"_s,
                                  {u"store"_s, u"--label=quellix.desktop"_s, u"xdg:schema"_s, u"org.qt.keychain"_s, u"server"_s,
                                   u"quellix.desktop"_s, u"user"_s, u"config"_s, u"type"_s, u"plaintext"_s},
                                  data);
    ASSERT_EQ(stored.exitCode, 0);
}

// Bytes the process has allocated and not freed.
size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

QByteArray profileWithToken(const QString &token)
{
    const QJsonObject profile{{u"name"_s, u"default"_s}, {u"api_key"_s, u"key-1"_s}, {u"session_token"_s, token},
                              {u"session_token_expires_at"_s, 1800000000.25}};
    return QJsonDocument(QJsonObject{{u"profiles"_s, QJsonArray{profile}}}).toJson(QJsonDocument::Compact);
}

QJsonObject lookedUpDocument()
{
    return QJsonDocument::fromJson(lookup().out).object();
}

QJsonObject toolDocument()
{
    const QJsonObject first{
        {u"name"_s, u"default"_s},
        {u"api_key"_s, u"key-1"_s},
        {u"user_id"_s, u"u-old"_s},
        {u"organisation_id"_s, u"o-old"_s},
        {u"organisation_slug"_s, u"old"_s},
        {u"user_email"_s, u"zoë@exämple.org"_s},
        {u"tool_cache"_s, QJsonObject{{u"k"_s, QJsonArray{1, u"ü"_s, QJsonValue::Null}}}},
    };
    const QJsonObject second{{u"name"_s, u"staging"_s}, {u"api_key"_s, u"key-2"_s}, {u"user_email"_s, u"ß@x.de"_s}};
    return {{u"profiles"_s, QJsonArray{first, second}}, {u"version"_s, 3}};
}

QJsonObject withFirstProfile(QJsonObject document, const std::function<void(QJsonObject &)> &change)
{
    QJsonArray profiles = document.value("profiles"_L1).toArray();
    QJsonObject first = profiles.first().toObject();
    change(first);
    profiles.replace(0, first);
    document.insert("profiles"_L1, profiles);
    return document;
}

class SecretServiceKeychainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("REQUIRE_SESSION_BUS") != "1"_L1)
            GTEST_SKIP() << "runs only on the private bus of scripts/with-session.sh";
        clear();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            clear();
        KeychainThread::shared().setStore(nullptr);   // the next test starts with a store of its own
        ProfileIdentity::registerIdentitySource(nullptr);
    }
    void clear()
    {
        test::awaitTask(Helper::async::deleteCredentials());
        Helper::testing::resetCache();
    }
};

} // namespace

TEST_F(SecretServiceKeychainTest, SaveEditAndDeleteTheSharedItem)
{
    Helper::install(); // the identity source of base/ reads this item
    EXPECT_EQ(test::awaitTask(Helper::async::hasCredentials()).value, false);

    // A document the tool wrote: every in-place edit keeps the rest of it.
    storeWithSecretTool(QJsonDocument(toolDocument()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(test::awaitTask(Helper::async::hasCredentials()).value, true);
    ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u-1"_s, u"o-1"_s, u"acme"_s, u"ñandú@acme.io"_s)).ok());
    QJsonObject expected = withFirstProfile(toolDocument(), [](QJsonObject &p) {
        p.insert("user_id"_L1, u"u-1"_s), p.insert("organisation_id"_L1, u"o-1"_s), p.insert("organisation_slug"_L1, u"acme"_s);
        p.insert("user_email"_L1, u"ñandú@acme.io"_s);
    });
    EXPECT_EQ(lookedUpDocument(), expected);

    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1800000000250, Qt::UTC);
    ASSERT_TRUE(test::awaitTask(Helper::async::updateSessionToken(u"st-1"_s, expiry)).ok());
    expected = withFirstProfile(expected, [](QJsonObject &p) {
        p.insert("session_token"_L1, u"st-1"_s), p.insert("session_token_expires_at"_L1, 1800000000.25);
    });
    EXPECT_EQ(lookedUpDocument(), expected);
    EXPECT_EQ(test::awaitTask(Helper::async::readSessionToken()).value.value_or(std::nullopt),
              (Helper::SessionToken{u"st-1"_s, expiry}));

    // A synchronous read off the main thread goes to the service.
    const auto identity = QtConcurrent::run([] { return ProfileIdentity::readIdentity(); }).result();
    EXPECT_EQ(identity, (ProfileIdentity::Identity{u"u-1"_s, u"o-1"_s, u"acme"_s, u"ñandú@acme.io"_s}));

    ASSERT_TRUE(test::awaitTask(Helper::async::clearSessionToken()).ok());
    ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u-1"_s, u"o-1"_s, u"acme"_s, std::nullopt)).ok());
    expected = withFirstProfile(expected, [](QJsonObject &p) {
        p.remove("session_token"_L1), p.remove("session_token_expires_at"_L1), p.remove("user_email"_L1);
    });
    EXPECT_EQ(lookedUpDocument(), expected);

    // Sign-in replaces the item (one item, not a second one) with a single profile.
    ASSERT_TRUE(test::awaitTask(Helper::async::saveProfile(u"api-key-new"_s)).ok());
    const QJsonArray profiles = lookedUpDocument().value("profiles"_L1).toArray();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.first().toObject().value("api_key"_L1), u"api-key-new"_s);
    const ProgramRun search = runProgram(u"secret-tool"_s, {u"search"_s, u"--all"_s, u"server"_s, u"quellix.desktop"_s});
    EXPECT_EQ(search.out.count("\nlabel = "), 1) << search.out.toStdString();

    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, Helper::statusSuccess);
    EXPECT_EQ(lookup().exitCode, 1);
    EXPECT_EQ(test::awaitTask(Helper::async::deleteCredentials()).value, Helper::statusItemNotFound);
}

// The session token is read before every poll, so a read must leave nothing behind, and it
// must still see every change another program makes to the item: a new value, the item deleted
// and made again, the item gone.
TEST_F(SecretServiceKeychainTest, ReadingTheItemOverAndOverKeepsNoMemoryAndSeesEveryChange)
{
    const QDateTime expiry = QDateTime::fromMSecsSinceEpoch(1800000000250, Qt::UTC);
    auto token = [] { return test::awaitTask(Helper::async::readSessionToken()).value.value_or(std::nullopt); };
    storeWithSecretTool(profileWithToken(u"st-a"_s));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(token(), (Helper::SessionToken{u"st-a"_s, expiry}));

    constexpr int reads = 300;
    const size_t before = heapInUse();
    for (int i = 0; i < reads; ++i)
        ASSERT_EQ(token(), (Helper::SessionToken{u"st-a"_s, expiry}));
    // The library's search-and-fetch lookup keeps about 2.6 KB a read here; what this test
    // process keeps besides (about 0.6 KB a read, freed at exit) is its own waiting on the reads.
    const double kept = (double(heapInUse()) - double(before)) / reads;
    EXPECT_LT(kept, 1200) << "bytes kept per read";

    storeWithSecretTool(profileWithToken(u"st-b"_s)); // the same item, a new value
    EXPECT_EQ(token(), (Helper::SessionToken{u"st-b"_s, expiry}));
    EXPECT_EQ(runProgram(u"secret-tool"_s, {u"clear"_s, u"server"_s, u"quellix.desktop"_s, u"user"_s, u"config"_s}).exitCode, 0);
    storeWithSecretTool(profileWithToken(u"st-c"_s)); // a new item
    EXPECT_EQ(token(), (Helper::SessionToken{u"st-c"_s, expiry}));
    EXPECT_EQ(token(), (Helper::SessionToken{u"st-c"_s, expiry}));
    EXPECT_EQ(runProgram(u"secret-tool"_s, {u"clear"_s, u"server"_s, u"quellix.desktop"_s, u"user"_s, u"config"_s}).exitCode, 0);
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(test::awaitTask(Helper::async::hasCredentials()).value, false);
}

namespace {

// What crosses the session bus, as dbus-monitor prints it, from the moment it is watching.
class BusWatch {
public:
    BusWatch()
    {
        m_monitor.setProcessChannelMode(QProcess::MergedChannels);
        m_monitor.start(u"dbus-monitor"_s, {u"--session"_s});
        // It prints its own NameAcquired and NameLost first, once it watches.
        for (int i = 0; i < 100 && !m_text.contains("NameLost"); ++i) {
            m_monitor.waitForReadyRead(100);
            m_text += m_monitor.readAll();
        }
    }
    ~BusWatch()
    {
        m_monitor.kill();
        m_monitor.waitForFinished();
    }
    bool watching() const { return m_text.contains("NameLost"); }
    // Everything up to now: a call of our own is sent last, and the text is read until it shows
    // (the monitor may lag behind the bus on a loaded machine).
    QByteArray text()
    {
        QDBusMessage marker = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                             u"org.freedesktop.DBus"_s, u"NameHasOwner"_s);
        marker << u"quellix.bus-watch.end"_s;
        QDBusConnection::sessionBus().call(marker);
        for (int i = 0; i < 100 && !m_text.contains("quellix.bus-watch.end"); ++i) {
            m_monitor.waitForReadyRead(100);
            m_text += m_monitor.readAll();
        }
        return m_text;
    }

private:
    QProcess m_monitor;
    QByteArray m_text;
};

qsizetype callsOf(const QByteArray &monitored, const QByteArray &member)
{
    return monitored.count("member=" + member + '\n') + monitored.count("member=" + member + ' ');
}

// The items filed under the app's server and key (whatever else they carry): unlocked, locked.
std::pair<QList<QDBusObjectPath>, QList<QDBusObjectPath>> itemsOfTheApp()
{
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(attributesType);
    QDBusMessage search = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s,
                                                         u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
    search << QVariant::fromValue(QMap<QString, QString>{{u"user"_s, u"config"_s}, {u"server"_s, u"quellix.desktop"_s}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    QList<QDBusObjectPath> unlocked, locked;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
        reply.arguments().at(0).value<QDBusArgument>() >> unlocked;
        reply.arguments().at(1).value<QDBusArgument>() >> locked;
    }
    return {unlocked, locked};
}

// The one unlocked item the app keeps, found as the app finds it.
QString itemPath()
{
    const QList<QDBusObjectPath> unlocked = itemsOfTheApp().first;
    return unlocked.size() == 1 ? unlocked.first().path() : QString();
}

} // namespace

// The session token is read before every poll: over the app's own bus connection, in the
// encrypted session (the secret never crosses the bus as it is), one GetSecret a read once the
// item is known, and never the library's search-and-fetch lookup.
TEST_F(SecretServiceKeychainTest, EachReadIsOneGetSecretInAnEncryptedSession)
{
    const QString token = u"st-plain-text-marker-0123456789"_s;
    storeWithSecretTool(profileWithToken(token));
    BusWatch bus;
    ASSERT_TRUE(bus.watching());
    KeychainThread::shared().setStore(std::make_shared<SecretServiceItemStore>());   // its session opens now
    constexpr int reads = 5;
    for (int i = 0; i < reads; ++i)
        ASSERT_EQ(test::awaitTask(Helper::async::readSessionToken()).value.value_or(std::nullopt).value_or(Helper::SessionToken{}).token,
                  token);

    const QByteArray monitored = bus.text();
    EXPECT_EQ(callsOf(monitored, "OpenSession"), 1) << monitored.toStdString();
    EXPECT_TRUE(monitored.contains("string \"dh-ietf1024-sha256-aes128-cbc-pkcs7\"")) << monitored.toStdString();
    EXPECT_FALSE(monitored.contains("string \"plain\""));
    EXPECT_EQ(callsOf(monitored, "SearchItems"), 1);
    EXPECT_EQ(callsOf(monitored, "GetSecret"), reads);
    EXPECT_EQ(callsOf(monitored, "GetSecrets"), 0);
    // Neither as text nor as bytes: dbus-monitor prints a byte array as text when it can.
    QByteArray compact = monitored;
    compact.replace(' ', "").replace('\n', "");
    EXPECT_FALSE(monitored.contains(token.toUtf8()));
    EXPECT_FALSE(compact.contains(token.toUtf8().toHex()));
    KeychainThread::shared().setStore(nullptr);
}

namespace {

// What one operation of the app's store came to, and whether its encrypted session was open after it.
struct Outcome {
    KeychainItemResult result;
    bool inSession = false;
};

// Runs `operation` on the keychain thread with its store, as the app's operations run.
Outcome onKeychainThread(std::function<void(SecretServiceItemStore &, KeychainItemStore::Done)> operation)
{
    auto outcome = std::make_shared<std::optional<Outcome>>();
    KeychainThread::shared().enqueue([operation, outcome](KeychainItemStore &store, std::function<void()> finished) {
        auto &secrets = dynamic_cast<SecretServiceItemStore &>(store);
        operation(secrets, [outcome, finished, &secrets](KeychainItemResult result) {
            *outcome = Outcome{std::move(result), secrets.session() != nullptr};
            finished();
        });
    });
    test::waitUntil([&] { return outcome->has_value(); }, std::chrono::minutes(2));
    return outcome->value_or(Outcome{KeychainItemResult{KeychainItemResult::Status::failed, -1, u"no answer"_s, {}}});
}

Outcome readItem()
{
    return onKeychainThread([](SecretServiceItemStore &store, KeychainItemStore::Done done) { store.read(std::move(done)); });
}

Outcome writeItem(const QByteArray &data)
{
    return onKeychainThread([data](SecretServiceItemStore &store, KeychainItemStore::Done done) { store.write(data, std::move(done)); });
}

Outcome removeItem()
{
    return onKeychainThread([](SecretServiceItemStore &store, KeychainItemStore::Done done) { store.remove(std::move(done)); });
}

} // namespace

// What the store writes it reads back through the encrypted session byte for byte, across the
// cipher's block sizes and in any script, and another program (secret-tool, as the tool would)
// reads the same.
TEST_F(SecretServiceKeychainTest, WhatIsWrittenIsReadBackThroughTheEncryptedSession)
{
    auto call = [](std::function<void(SecretServiceItemStore &, KeychainItemStore::Done)> operation) {
        return onKeychainThread(std::move(operation));
    };
    QList<QByteArray> values;
    for (const int length : {1, 15, 16, 17, 31, 32, 33, 200})
        values.append(QByteArray(length, 'a' + char(length % 26)));
    values.append(u"{\"profiles\":[{\"user_email\":\"zoë@exämple.org\",\"name\":\"ñandú ✓ 日本\"}]}"_s.toUtf8());
    for (const QByteArray &value : values) {
        SCOPED_TRACE(value.size());
        ASSERT_EQ(call([value](auto &store, auto done) { store.write(value, done); }).result.status,
                  KeychainItemResult::Status::ok);
        for (int i = 0; i < 2; ++i) {   // the item found, then the item kept
            const Outcome read = call([](auto &store, auto done) { store.read(done); });
            ASSERT_EQ(read.result.status, KeychainItemResult::Status::ok);
            EXPECT_EQ(read.result.data, value);
            EXPECT_TRUE(read.inSession) << "the read went another way";
        }
        EXPECT_EQ(lookup().out, value);
    }
    // The two sides agree on the shared secret also when its leading byte is zero (one session in
    // 256): both pad it to the group's 128 bytes before the key is derived.
    const QString item = itemPath();
    ASSERT_FALSE(item.isEmpty());
    std::unique_ptr<SecretServiceSession> session;
    for (int attempt = 0; attempt < 4000; ++attempt) {
        QString error;
        session = SecretServiceSession::open(QDBusConnection::sessionBus(), &error);
        ASSERT_NE(session, nullptr) << error.toStdString();
        if (session->sharedSecretLength() < 128)
            break;
    }
    ASSERT_LT(session->sharedSecretLength(), 128);
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, item, u"org.freedesktop.Secret.Item"_s, u"GetSecret"_s);
    get << QVariant::fromValue(QDBusObjectPath(session->path()));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QDBusArgument secret = reply.arguments().first().value<QDBusArgument>();
    QDBusObjectPath inSession;
    QByteArray parameters, value;
    QString contentType;
    secret.beginStructure();
    secret >> inSession >> parameters >> value >> contentType;
    secret.endStructure();
    EXPECT_NE(value, values.last());
    EXPECT_EQ(session->decrypt(parameters, value), std::optional<QByteArray>(values.last()));
    // Bytes that do not decrypt under the key give nothing rather than garbage.
    // (A byte of the last block but one flips the same byte of the padding in the last block.)
    QByteArray tampered = value;
    tampered[tampered.size() - 17] = char(tampered.at(tampered.size() - 17) ^ 0x5a);
    EXPECT_EQ(session->decrypt(parameters, tampered), std::nullopt);
    EXPECT_EQ(session->decrypt(parameters.left(8), value), std::nullopt);
}

namespace {

// The item's fields as the service keeps them, read over the bus by its path.
struct StoredItem {
    QMap<QString, QString> attributes;
    QString label;
    QString contentType;
    QByteArray secret;
};

QVariant itemProperty(const QString &item, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, item, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.freedesktop.Secret.Item"_s << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().first().value<QDBusVariant>().variant() : QVariant();
}

// Every item filed under the app's server and key, as the service keeps it.
QList<StoredItem> storedItems()
{
    const auto [unlocked, locked] = itemsOfTheApp();
    EXPECT_TRUE(locked.isEmpty());
    QString error;
    const std::unique_ptr<SecretServiceSession> session = SecretServiceSession::open(QDBusConnection::sessionBus(), &error);
    EXPECT_NE(session, nullptr) << error.toStdString();
    QList<StoredItem> items;
    for (const QDBusObjectPath &path : unlocked) {
        StoredItem item;
        itemProperty(path.path(), u"Attributes"_s).value<QDBusArgument>() >> item.attributes;
        item.label = itemProperty(path.path(), u"Label"_s).toString();
        QDBusMessage get = QDBusMessage::createMethodCall(u"org.freedesktop.secrets"_s, path.path(), u"org.freedesktop.Secret.Item"_s, u"GetSecret"_s);
        get << QVariant::fromValue(QDBusObjectPath(session ? session->path() : u"/"_s));
        const QDBusMessage secretReply = QDBusConnection::sessionBus().call(get);
        if (session && secretReply.type() == QDBusMessage::ReplyMessage) {
            const QDBusArgument secret = secretReply.arguments().first().value<QDBusArgument>();
            QDBusObjectPath inSession;
            QByteArray parameters, value;
            secret.beginStructure();
            secret >> inSession >> parameters >> value >> item.contentType;
            secret.endStructure();
            item.secret = session->decrypt(parameters, value).value_or("(does not decrypt)");
        }
        items.append(item);
    }
    return items;
}

} // namespace

// The store's writes keep the item as it has always been filed (the attributes with the schema
// name, the label, a text secret), so an item filed that way before is read, replaced in place
// (never a second item), removed, and made again; a missing item reads and removes as not found.
TEST_F(SecretServiceKeychainTest, TheItemFiledAsBeforeIsReadReplacedAndRemovedAsOneItem)
{
    const QMap<QString, QString> filedAs{{u"server"_s, u"quellix.desktop"_s}, {u"user"_s, u"config"_s}, {u"type"_s, u"plaintext"_s},
                                         {u"xdg:schema"_s, u"org.qt.keychain"_s}};
    // As the app wrote it until now; a text item (secret-tool stores what it reads as text too).
    storeWithSecretTool(R"({"profiles":[{"api_key":"old"}]})");

    using Status = KeychainItemResult::Status;
    struct Step {
        const char *what;
        std::function<Outcome()> run;
        Status status;
        std::optional<QByteArray> stored;   // the one item's secret afterwards; none: no item
    };
    const QByteArray unicode = u"{\"profiles\":[{\"user_email\":\"ñandú@exämple.org\",\"name\":\"日本\"}]}"_s.toUtf8();
    const QList<Step> steps{
        {"a read of the old item", readItem, Status::ok, R"({"profiles":[{"api_key":"old"}]})"},
        {"a write replaces the old item", [] { return writeItem("first"); }, Status::ok, "first"},
        {"a second write replaces the item it wrote", [&] { return writeItem(unicode); }, Status::ok, unicode},
        {"a read after the writes", readItem, Status::ok, unicode},
        {"text stops at a NUL, as it always did", [] { return writeItem(QByteArray("cut\0off", 7)); }, Status::ok, "cut"},
        {"removal", removeItem, Status::ok, std::nullopt},
        {"no item to read", readItem, Status::notFound, std::nullopt},
        {"removal of no item", removeItem, Status::notFound, std::nullopt},
        {"a write makes the item again", [] { return writeItem("again"); }, Status::ok, "again"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const Outcome outcome = step.run();
        EXPECT_EQ(outcome.result.status, step.status) << outcome.result.errorText.toStdString();
        EXPECT_EQ(outcome.result.code, step.status == Status::notFound ? KeychainItemResult::entryNotFound : KeychainItemResult::noError);
        if (step.status == Status::ok && step.stored && std::string(step.what).starts_with("a read"))
            EXPECT_EQ(outcome.result.data, *step.stored);
        const QList<StoredItem> items = storedItems();
        ASSERT_EQ(items.size(), step.stored ? 1 : 0);
        if (!step.stored)
            continue;
        EXPECT_EQ(items.first().attributes, filedAs);
        EXPECT_EQ(items.first().label, u"quellix.desktop"_s);
        EXPECT_EQ(items.first().contentType, u"text/plain"_s);
        EXPECT_EQ(items.first().secret, *step.stored);
        EXPECT_EQ(lookup().out, *step.stored);   // and another program reads the same
    }
}

TEST_F(SecretServiceKeychainTest, AFactoryResetDeletesTheItemTheToolShares)
{
    test::ScopedTempHome home;
    platform::XdgAutostartLoginItem loginItem(home.path(u".config/autostart"_s), u"quellix-desktop"_s, u"/usr/bin/true"_s);
    platform::LoginItem::setInstance(&loginItem);
    storeWithSecretTool(QJsonDocument(toolDocument()).toJson(QJsonDocument::Compact));
    ASSERT_EQ(lookup().exitCode, 0);
    test::LogCapture logs;

    ASSERT_TRUE(test::awaitTask(ResetManager::performReset()).ok());
    EXPECT_EQ(lookup().exitCode, 1); // secret-tool finds nothing
    EXPECT_TRUE(logs.contains(u"reset"_s, QtInfoMsg, u"Removed keychain credentials"_s));
    EXPECT_FALSE(test::awaitTask(Helper::async::hasCredentials()).value.value_or(true));

    ASSERT_TRUE(test::awaitTask(ResetManager::performReset()).ok());
    EXPECT_TRUE(logs.contains(u"reset"_s, QtInfoMsg, u"Keychain credentials not found"_s));
    platform::LoginItem::setInstance(nullptr);
}

TEST_F(SecretServiceKeychainTest, ItemThatIsNotJsonIsNeverOverwrittenByAnEdit)
{
    const QByteArray notJson = "profile: default\napi_key: k\n";
    storeWithSecretTool(notJson);
    ASSERT_TRUE(test::awaitTask(Helper::async::updateIdentity(u"u"_s, u"o"_s, u"s"_s, std::nullopt)).ok());
    ASSERT_TRUE(test::awaitTask(Helper::async::updateSessionToken(u"t"_s, QDateTime::currentDateTimeUtc())).ok());
    ASSERT_TRUE(test::awaitTask(Helper::async::clearSessionToken()).ok());
    EXPECT_EQ(lookup().out, notJson);
}

// The tool reads the item the app wrote: the stand-in mints its token from the profile's key.
TEST_F(SecretServiceKeychainTest, ToolUsesTheProfileTheAppWrote)
{
    test::StandinScenario scenario;
    GoCommandRunner::bootstrap(std::make_shared<SubprocessCLIClient>(test::StandinScenario::executable()));
    KeychainSessionTokenManager manager;

    EXPECT_EQ(test::awaitTask(manager.validToken()).value.value(), std::nullopt)
        << "not signed in: the tool has no profile";

    ASSERT_TRUE(test::awaitTask(Helper::async::saveProfile(u"key-A"_s)).ok());
    const QString expected =
        u"st-"_s + QString::fromLatin1(QCryptographicHash::hash("key-A", QCryptographicHash::Sha256).toHex().left(16));
    EXPECT_EQ(test::awaitTask(manager.validToken()).value, std::optional<std::optional<QString>>(expected));
    EXPECT_EQ(lookedUpDocument().value("profiles"_L1).toArray().first().toObject().value("session_token"_L1), expected);
    EXPECT_EQ(scenario.calls(u"issue-session-token-json"_s).size(), 2);
    GoCommandRunner::bootstrap(nullptr);
}

namespace {

// A session bus of the test's own, with no service that D-Bus could start.
class PrivateBus {
public:
    PrivateBus()
    {
        const QString config = m_dir.filePath(u"bus.conf"_s);
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>)");
        file.close();
        m_daemon.start(u"dbus-daemon"_s, {u"--config-file="_s + config, u"--nofork"_s, u"--print-address=1"_s});
        if (m_daemon.waitForStarted(120000) && m_daemon.waitForReadyRead(120000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        for (const char *folder : {"home", "data", "config", "cache", "run"})
            QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(m_dir.filePath(u"run"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~PrivateBus()
    {
        for (QProcess *p : {&m_keyring, &m_daemon}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    bool ok() const { return !m_address.isEmpty(); }
    const QString &address() const { return m_address; }

    // The environment of a program on this bus, with its home and folders here.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
        env.insert(u"HOME"_s, m_dir.filePath(u"home"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_dir.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
        env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
        env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.filePath(u"run"_s));
        return env;
    }

    // Starts a keyring with a login collection on this bus, then locks that collection.
    // Returns what went wrong, or nothing.
    QString startLockedKeyring()
    {
        m_keyring.setProcessEnvironment(environment());
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        m_keyring.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        if (!m_keyring.waitForStarted(120000))
            return u"gnome-keyring-daemon did not start"_s;
        m_keyring.write("throwaway");
        m_keyring.waitForBytesWritten(120000);
        m_keyring.closeWriteChannel();
        const QStringList service{u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s, u"/org/freedesktop/secrets"_s};
        QByteArray last;
        for (int i = 0; i < 100; ++i) {
            last = runProgram(u"dbus-send"_s, service + QStringList{u"org.freedesktop.Secret.Service.ReadAlias"_s, u"string:default"_s}, {},
                              environment())
                       .out;
            if (last.contains("collection/login"))
                break;
            QThread::msleep(100);
        }
        if (!last.contains("collection/login"))
            return u"no login collection: "_s + QString::fromUtf8(last + m_keyring.readAll());
        const ProgramRun lock = runProgram(u"dbus-send"_s,
                                           service + QStringList{u"org.freedesktop.Secret.Service.Lock"_s,
                                                                 u"array:objpath:/org/freedesktop/secrets/collection/login"_s},
                                           {}, environment());
        return lock.exitCode == 0 ? QString() : u"lock failed: "_s + QString::fromUtf8(lock.out);
    }

    // Every file under the test's home and folders, except the keyring's own.
    QStringList files() const
    {
        QStringList found;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.contains(u"/keyrings/"_s) && !path.endsWith(u"bus.conf"_s) && !path.contains(u"/run/"_s))
                found.append(path);
        }
        return found;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QProcess m_keyring;
    QString m_address;
};

} // namespace

// No keyring at all, or a locked one that cannot ask for its password: the save fails with a
// clear error and nothing is written anywhere else (no plain-text copy).
TEST_F(SecretServiceKeychainTest, MissingOrLockedKeyringIsAClearErrorAndWritesNothingElse)
{
    for (const bool locked : {false, true}) {
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        if (locked)
            ASSERT_EQ(bus.startLockedKeyring(), QString());
        const QStringList before = bus.files();
        const ProgramRun save = runProgram(QStringLiteral(QUELLIX_KEYCHAIN_CHECK), {u"save"_s}, {}, bus.environment());
        EXPECT_EQ(save.exitCode, 1) << (locked ? "locked: " : "missing: ") << save.out.toStdString();
        // No keyring: status 5; a locked one whose unlock prompt cannot be shown here (it is dismissed): status 3.
        EXPECT_EQ(save.out, locked ? "error: Failed to save credentials to keychain (status: 3)\n"
                                   : "error: Failed to save credentials to keychain (status: 5)\n");
        const ProgramRun read = runProgram(QStringLiteral(QUELLIX_KEYCHAIN_CHECK), {u"read"_s}, {}, bus.environment());
        EXPECT_EQ(read.out, "credentials: no\n");
        EXPECT_EQ(bus.files(), before) << bus.files().join(u' ').toStdString();
    }
}

namespace {

// A keyring of the test's own on a private bus: the Secret Service's name and paths, answered
// by the subclass's handleMessage on a thread of its own (while the test waits for a program
// or an operation), with every call noted.
class TestKeyring : public QDBusVirtualObject {
public:
    bool ok() const { return m_registered; }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    QString introspect(const QString &) const override { return {}; }

protected:
    TestKeyring(const QString &address, const QString &name)
        : m_name(name), m_bus(QDBusConnection::connectToBus(address, name))
    {
    }
    // The subclass starts answering once it is made, and stops before it goes.
    void serve()
    {
        m_registered = m_bus.registerVirtualObject(u"/org/freedesktop/secrets"_s, this, QDBusConnection::SubPath)
            && m_bus.registerService(u"org.freedesktop.secrets"_s);
        moveToThread(&m_thread);
        m_thread.start();
    }
    void stop()
    {
        m_bus.unregisterService(u"org.freedesktop.secrets"_s);
        m_bus.unregisterObject(u"/org/freedesktop/secrets"_s, QDBusConnection::UnregisterTree);
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(m_name);
    }
    void note(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(call);
    }

private:
    QString m_name;
    QDBusConnection m_bus;
    QThread m_thread;
    bool m_registered = false;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// A keyring that offers only the session in the clear: it refuses the encrypted algorithm as not
// supported, as a service without it answers, accepts "plain", and notes every call it gets (the
// algorithm of each OpenSession with it).
class ClearOnlySecretService : public TestKeyring {
public:
    explicit ClearOnlySecretService(const QString &address) : TestKeyring(address, u"clear-only-keyring"_s) { serve(); }
    ~ClearOnlySecretService() override { stop(); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const bool opening = message.member() == "OpenSession"_L1 && !message.arguments().isEmpty();
        const QString algorithm = opening ? message.arguments().first().toString() : QString();
        note(opening ? message.member() + u' ' + algorithm : message.interface() + u'.' + message.member());
        if (opening && algorithm == "plain"_L1)
            connection.send(message.createReply(QList<QVariant>{QVariant::fromValue(QDBusVariant(QString())),
                                                                QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/session/s1"_s))}));
        else if (opening)
            connection.send(message.createErrorReply(QDBusError::NotSupported, u"only plain sessions here"_s));
        else
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, u"not in this keyring"_s));
        return true;
    }
};

} // namespace

// A keyring that does not offer the encrypted session: neither a save nor a read falls back to a
// session in the clear (the Secret Service library would), so the key never crosses the bus as it
// is. The save fails with the reason in the log, the read finds no credentials, and the keyring
// was asked for the encrypted session and nothing else.
TEST_F(SecretServiceKeychainTest, AKeyringWithoutTheEncryptedSessionGetsNoSecretInTheClear)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    ClearOnlySecretService keyring(bus.address());
    ASSERT_TRUE(keyring.ok());

    QProcess save;
    save.setProcessEnvironment(bus.environment());
    save.start(QStringLiteral(QUELLIX_KEYCHAIN_CHECK), {u"save"_s});
    ASSERT_TRUE(save.waitForFinished(120000));
    const QByteArray saveOut = save.readAllStandardOutput();
    const QByteArray saveLog = save.readAllStandardError();
    EXPECT_EQ(save.exitCode(), 1) << saveOut.toStdString();
    EXPECT_TRUE(saveOut.startsWith("error: Failed to save credentials to keychain (status: ")) << saveOut.toStdString();
    EXPECT_TRUE(saveLog.contains("the keyring offers no encrypted session")) << saveLog.toStdString();
    EXPECT_FALSE(saveOut.contains("check-api-key"));
    const ProgramRun read = runProgram(QStringLiteral(QUELLIX_KEYCHAIN_CHECK), {u"read"_s}, {}, bus.environment());
    EXPECT_EQ(read.out, "credentials: no\n");

    const QStringList calls = keyring.calls();
    EXPECT_FALSE(calls.isEmpty());
    for (const QString &call : calls)
        EXPECT_EQ(call.toStdString(), "OpenSession dh-ietf1024-sha256-aes128-cbc-pkcs7") << calls.join(u", "_s).toStdString();
}

namespace {

// A keyring on a private bus whose collection and item are locked until a prompt says
// otherwise, to walk the store through the service's prompts: the unlock prompt (answered,
// dismissed or never answered) and the prompt that makes a missing default collection. It
// agrees to any encrypted session (the secrets it gets are never read) and notes each call as
// "Member path".
class PromptingSecretService : public TestKeyring {
public:
    enum class Answer { complete, dismiss, never };
    struct Script {
        Answer answer = Answer::complete;
        bool locked = true;             // the default collection and the item in it
        bool noDefaultCollection = false;
        bool sessionForgotten = false;   // the first CreateItem names a session the service no longer knows
    };

    PromptingSecretService(const QString &address, Script script) : TestKeyring(address, u"prompting-keyring"_s), m_script(script)
    {
        serve();
    }
    ~PromptingSecretService() override { stop(); }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        const QString path = message.path();
        if (member == "Close"_L1)
            return connection.send(message.createReply()), true;
        QString call = member + u' ' + path;
        if (member == "CreateCollection"_L1) {   // with the alias and the label it is made with
            const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments().at(0));
            call += u' ' + message.arguments().at(1).toString() + u' '
                + properties.value(u"org.freedesktop.Secret.Collection.Label"_s).toString();
        }
        note(call);
        auto reply = [&](const QList<QVariant> &arguments) { connection.send(message.createReply(arguments)); };
        auto fail = [&](const QString &name) { connection.send(message.createErrorReply(name, u"scripted"_s)); };
        auto objects = [](const QStringList &paths) {
            QList<QDBusObjectPath> list;
            for (const QString &p : paths)
                list.append(QDBusObjectPath(p));
            return QVariant::fromValue(list);
        };
        const QVariant none = QVariant::fromValue(QDBusObjectPath(u"/"_s));
        if (member == "OpenSession"_L1) {
            // A public key inside the group; the shared secret does not matter here.
            reply({QVariant::fromValue(QDBusVariant(QByteArray(1, '\x03'))), QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/session/s1"_s))});
        } else if (member == "CreateItem"_L1) {
            if (std::exchange(m_script.sessionForgotten, false))
                fail(u"org.freedesktop.Secret.Error.NoSession"_s);
            else if (m_script.noDefaultCollection && path.endsWith("/aliases/default"_L1))
                fail(u"org.freedesktop.Secret.Error.NoSuchObject"_s);
            else if (m_script.locked)
                fail(u"org.freedesktop.Secret.Error.IsLocked"_s);
            else
                reply({QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/collection/c/1"_s)), none});
        } else if (member == "SearchItems"_L1) {
            const QStringList item{u"/org/freedesktop/secrets/collection/c/1"_s};
            reply({objects(m_script.locked ? QStringList() : item), objects(m_script.locked ? item : QStringList())});
        } else if (member == "Unlock"_L1) {
            reply({objects({}), QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/prompt/unlock"_s))});
        } else if (member == "CreateCollection"_L1) {
            reply({none, QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/prompt/collection"_s))});
        } else if (member == "Prompt"_L1) {
            reply({});
            const bool unlocking = path.endsWith("/unlock"_L1);
            QDBusMessage completed = QDBusMessage::createSignal(path, u"org.freedesktop.Secret.Prompt"_s, u"Completed"_s);
            switch (m_script.answer) {
            case Answer::never:
                return true;
            case Answer::dismiss:
                completed << true << QVariant::fromValue(QDBusVariant(objects({})));
                break;
            case Answer::complete:
                if (unlocking)
                    m_script.locked = false;
                else
                    m_script.noDefaultCollection = false;
                completed << false
                          << QVariant::fromValue(QDBusVariant(unlocking ? objects({u"/org/freedesktop/secrets/collection/c"_s})
                                                                        : QVariant::fromValue(QDBusObjectPath(u"/org/freedesktop/secrets/collection/c"_s))));
                break;
            }
            connection.send(completed);
        } else if (member == "Dismiss"_L1) {
            reply({});
        } else if (member == "Delete"_L1) {
            reply({none});
        } else {
            fail(u"org.freedesktop.DBus.Error.UnknownMethod"_s);
        }
        return true;
    }

private:
    Script m_script;   // on the keyring's thread
};

} // namespace

// A locked collection or item is unlocked through the prompt the service asks for, and the
// operation goes on once the prompt completes; a dismissed prompt, or one nobody answers
// before the limit (the prompt is then dismissed, so the keychain thread moves on), fails the
// operation with that reason and goes no further. A missing default collection is made under
// the "default" alias through its prompt, and the item written into it. A write in a session the
// service no longer knows is made once more in a new session.
TEST_F(SecretServiceKeychainTest, LockedOrMissingCollectionsGoThroughTheServicesPrompts)
{
    using Answer = PromptingSecretService::Answer;
    using Status = KeychainItemResult::Status;
    const QString alias = u"/org/freedesktop/secrets/aliases/default"_s;
    const QString collection = u"/org/freedesktop/secrets/collection/c"_s;
    const QString item = collection + u"/1"_s;
    const QString unlockPrompt = u"/org/freedesktop/secrets/prompt/unlock"_s;
    struct Case {
        const char *what;
        PromptingSecretService::Script script;
        bool write;   // else a removal
        Status status;
        qint32 code;
        QString reason;   // a part of the failure's reason
        QStringList calls;
    };
    const QList<Case> cases{
        {"write, unlocked by the prompt", {Answer::complete, true, false}, true, Status::ok, 0, {},
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"Unlock /org/freedesktop/secrets"_s,
          u"Prompt "_s + unlockPrompt, u"CreateItem "_s + alias}},
        {"write, unlock prompt dismissed", {Answer::dismiss, true, false}, true, Status::failed, KeychainItemResult::deniedByUser,
         u"the keyring's unlock prompt was dismissed"_s,
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"Unlock /org/freedesktop/secrets"_s, u"Prompt "_s + unlockPrompt}},
        {"write, unlock prompt never answered", {Answer::never, true, false}, true, Status::failed, KeychainItemResult::deniedByUser,
         u"the keyring's unlock prompt got no answer in 0.3 s"_s,
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"Unlock /org/freedesktop/secrets"_s,
          u"Prompt "_s + unlockPrompt, u"Dismiss "_s + unlockPrompt}},
        {"write, no default collection", {Answer::complete, false, true}, true, Status::ok, 0, {},
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"CreateCollection /org/freedesktop/secrets default Default keyring"_s,
          u"Prompt /org/freedesktop/secrets/prompt/collection"_s, u"CreateItem "_s + collection}},
        {"write, no default collection and its prompt dismissed", {Answer::dismiss, false, true}, true, Status::failed,
         KeychainItemResult::deniedByUser, u"prompt to make its default collection was dismissed"_s,
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"CreateCollection /org/freedesktop/secrets default Default keyring"_s,
          u"Prompt /org/freedesktop/secrets/prompt/collection"_s}},
        {"write, the session forgotten by a restarted service", {Answer::complete, false, false, true}, true, Status::ok, 0, {},
         {u"OpenSession /org/freedesktop/secrets"_s, u"CreateItem "_s + alias, u"OpenSession /org/freedesktop/secrets"_s,
          u"CreateItem "_s + alias}},
        {"removal of a locked item, unlocked by the prompt", {Answer::complete, true, false}, false, Status::ok, 0, {},
         {u"SearchItems /org/freedesktop/secrets"_s, u"Unlock /org/freedesktop/secrets"_s, u"Prompt "_s + unlockPrompt, u"Delete "_s + item}},
        {"removal of a locked item, prompt dismissed", {Answer::dismiss, true, false}, false, Status::failed,
         KeychainItemResult::deniedByUser, u"the keyring's unlock prompt was dismissed"_s,
         {u"SearchItems /org/freedesktop/secrets"_s, u"Unlock /org/freedesktop/secrets"_s, u"Prompt "_s + unlockPrompt}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateBus bus;
        ASSERT_TRUE(bus.ok());
        PromptingSecretService keyring(bus.address(), c.script);
        ASSERT_TRUE(keyring.ok());
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), u"store-under-test"_s);
            ASSERT_TRUE(connection.isConnected());
            KeychainThread::shared().setStore(std::make_shared<SecretServiceItemStore>(connection, std::chrono::milliseconds(300)));
            const Outcome outcome = c.write ? writeItem("the secret") : removeItem();
            EXPECT_EQ(outcome.result.status, c.status) << outcome.result.errorText.toStdString();
            EXPECT_EQ(outcome.result.code, c.code);
            EXPECT_TRUE(outcome.result.errorText.contains(c.reason)) << outcome.result.errorText.toStdString();
            test::waitUntil([&] { return keyring.calls().size() >= c.calls.size(); }, std::chrono::seconds(2));   // a Dismiss is not waited for
            EXPECT_EQ(keyring.calls(), c.calls) << keyring.calls().join(u", "_s).toStdString();
            KeychainThread::shared().setStore(nullptr);
        }
        QDBusConnection::disconnectFromBus(u"store-under-test"_s);
    }
}
