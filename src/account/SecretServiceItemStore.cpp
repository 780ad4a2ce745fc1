/*
 * Reads, writes and deletes one secret item in the desktop keyring over D-Bus, with secrets
 * crossing the bus only encrypted. Replies are waited for in place, but a prompt answers later
 * through the event loop, so the work is cut into continuations that end in the caller's `done`. A
 * read tries the remembered item first and falls back to search, unlock and fetch; a write creates
 * the item and repeats that step after unlocking, making the collection or opening a new session.
 * These paths share the open session and the remembered item path, both dropped when they may be
 * stale. The store must outlive a running prompt, because the continuations hold a bare `this`.
 */
#include "account/SecretServiceItemStore.h"

#include "account/SecretServiceSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

#include <memory>

namespace quellix {

namespace {

using Failure = SecretServiceItemStore::Failure;
using Code = KeychainItemResult::Code;

// The path "/" in a reply stands for "no object": no prompt is needed, or nothing was made yet.
// Callers treat an empty path the same way.
const QString kNoObject = QStringLiteral("/");
// Error names are compared whole. This one and the two below choose the recovery in createItem:
// make the collection, unlock it, or open a new session.
const QString kNoSuchObject = QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject");
const QString kIsLocked = QStringLiteral("org.freedesktop.Secret.Error.IsLocked");
const QString kNoSession = QStringLiteral("org.freedesktop.Secret.Error.NoSession");
// The alias of the collection new items go to, and the label its owner gives it when it has to make it.
const QString kDefaultAlias = QStringLiteral("default");
// This path goes through the alias, so it can be called without knowing the real collection.
// createItem also compares against it to decide whether a missing collection may be made.
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kDefaultCollectionLabel = QStringLiteral("Default keyring");
// Text items are marked as such; the secret is UTF-8.
const QString kTextContentType = QStringLiteral("text/plain");

// The attributes the item is searched by, as it has always been filed (type "plaintext": a text item).
QMap<QString, QString> searchAttributes()
{
    return {{QStringLiteral("user"), QString::fromLatin1(SecretServiceItemStore::key)},
            {QStringLiteral("server"), QString::fromLatin1(SecretServiceItemStore::service)},
            {QStringLiteral("type"), QStringLiteral("plaintext")}};
}

// The item is filed with the schema name as one more attribute, so that the service replaces
// an item filed that way rather than adding a second one.
QMap<QString, QString> storedAttributes()
{
    // Building on the search attributes keeps the stored set a superset of them, so an item
    // written here is found by search().
    QMap<QString, QString> attributes = searchAttributes();
    attributes.insert(QStringLiteral("xdg:schema"), QString::fromLatin1(SecretServiceItemStore::schema));
    return attributes;
}

// The item's secret is text: the bytes up to the first NUL, as UTF-8 (what every reader of the
// item has always been given).
QByteArray textOf(const QByteArray &bytes)
{
    // The length is bounded by the array's size, so bytes without a NUL are taken whole: "ab\0cd"
    // gives "ab", "abcd" stays "abcd". Going through QString turns invalid UTF-8 into replacement
    // characters. Both write() and fetch() use this, so a stored text reads back unchanged.
    return QString::fromUtf8(bytes.left(qstrnlen(bytes.constData(), uint(bytes.size())))).toUtf8();
}

KeychainItemResult resultOf(KeychainItemResult::Status status, QByteArray data = {})
{
    KeychainItemResult result;
    result.status = status;
    // The code follows from the status: notFound carries entryNotFound, and other statuses carry
    // noError. Failures go through failedWith, which has a reason to report.
    result.code = status == KeychainItemResult::Status::notFound ? Code::entryNotFound : Code::noError;
    result.data = std::move(data);
    return result;
}

KeychainItemResult failedWith(const Failure &failure)
{
    KeychainItemResult result;
    result.status = KeychainItemResult::Status::failed;
    result.code = failure.code;
    result.errorText = failure.reason;
    return result;
}

// The object (an item, a collection or an alias) is not there.
bool isNoSuchObject(const QString &errorName)
{
    // A service may answer a call to a vanished path with a general D-Bus error instead of its
    // own, so the unknown object and unknown method names count as well.
    return errorName == kNoSuchObject || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
        || errorName == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod");
}

bool isMissingService(const QString &errorName)
{
    // These names mean that nobody answers for the service or that the bus itself is gone. Callers
    // report them as a missing keyring, whatever call ran into them.
    static const QStringList missing{QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                     QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
                                     QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
                                     QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                     QStringLiteral("org.freedesktop.DBus.Error.Spawn.ServiceNotFound")};
    return missing.contains(errorName);
}

Failure noKeyring(const QString &why)
{
    return {Code::noKeyring, QStringLiteral("no Secret Service on the session bus (%1)").arg(why)};
}

// The failure an error reply of `call` comes to; `code` unless the service is not there at all.
Failure failureOf(const QDBusMessage &reply, const QString &call, qint32 code = Code::otherError)
{
    // `why` has the form "error name: message", the same form openSession() takes apart for a
    // session error.
    const QString why = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
    if (isMissingService(reply.errorName()))
        return noKeyring(why);
    // A locked keyring is reported as accessDenied even when the caller passed another code, such
    // as couldNotDelete.
    if (reply.errorName() == kIsLocked)
        return {Code::accessDenied, QStringLiteral("the keyring is locked (%1 answered %2)").arg(call, why)};
    // A reply of the wrong shape also ends here; it has no error name, so the caller's `code`
    // stands.
    return {code, QStringLiteral("%1 failed (%2)").arg(call, why)};
}

// A keyring that does not offer the encrypted session would take and give the secret in the
// clear: nothing is sent to it or read from it, and the caller is told why.
Failure refusedInTheClear()
{
    return {Code::accessDenied, QStringLiteral("the keyring offers no encrypted session (%1), and the secret is never sent in "
                                               "the clear")
                                    .arg(QString::fromLatin1(SecretServiceSession::algorithm))};
}

QDBusMessage secretCall(const QString &path, const QString &interface, const QString &member)
{
    return QDBusMessage::createMethodCall(secretservice::name, path, interface, member);
}

bool isReply(const QDBusMessage &reply, qsizetype arguments)
{
    // The argument count is checked as well as the type, so callers may index the arguments up to
    // that count without a further test.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == arguments;
}

QList<QDBusObjectPath> objectPathsOf(const QVariant &argument)
{
    // The list may arrive already converted or still as a raw QDBusArgument, so both forms are
    // accepted. Another type gives an empty list, which the search treats as no items.
    if (argument.metaType() == QMetaType::fromType<QList<QDBusObjectPath>>())
        return argument.value<QList<QDBusObjectPath>>();
    QList<QDBusObjectPath> paths;
    if (argument.metaType() == QMetaType::fromType<QDBusArgument>())
        argument.value<QDBusArgument>() >> paths;
    return paths;
}

QStringList pathsOf(const QVariant &argument)
{
    QStringList paths;
    for (const QDBusObjectPath &path : objectPathsOf(argument))
        paths.append(path.path());
    return paths;
}

QString pathOf(const QVariant &argument)
{
    // An argument that is not an object path gives an empty string, which callers handle like "/".
    return argument.canConvert<QDBusObjectPath>() ? argument.value<QDBusObjectPath>().path() : QString();
}

// A secret in the service's Secret struct "(oayays)": session, parameters, value, content type.
struct TransferredSecret {
    QString session;
    QByteArray parameters;
    QByteArray value;
};

// Takes the Secret struct of a GetSecret reply apart, or gives nullopt when the argument has
// another shape. The value is still encrypted here; fetch() decrypts it.
std::optional<TransferredSecret> transferredSecretOf(const QVariant &argument)
{
    if (argument.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument structure = argument.value<QDBusArgument>();
    // The signature is checked before extraction, so the reads below match the types in the
    // message.
    if (structure.currentSignature() != QLatin1String("(oayays)"))
        return std::nullopt;
    TransferredSecret secret;
    QDBusObjectPath session;
    QString contentType;
    structure.beginStructure();
    // The fields must be read in the order of the signature. The content type is read to complete
    // the struct and then dropped.
    structure >> session >> secret.parameters >> secret.value >> contentType;
    structure.endStructure();
    secret.session = session.path();
    return secret;
}

QVariant secretArgument(const QString &session, const SecretServiceSession::Sealed &sealed)
{
    QDBusArgument secret;
    secret.beginStructure();
    // The same field order as in transferredSecretOf: session path, parameters (the IV), encrypted
    // value, content type.
    secret << QDBusObjectPath(session) << sealed.parameters << sealed.value << kTextContentType;
    secret.endStructure();
    return QVariant::fromValue(secret);
}

QVariant objectPathList(const QStringList &paths)
{
    // The paths are sent as D-Bus object paths ("ao"); a QStringList would go out as plain strings
    // ("as"), which is another signature.
    QList<QDBusObjectPath> objects;
    for (const QString &path : paths)
        objects.append(QDBusObjectPath(path));
    return QVariant::fromValue(objects);
}

} // namespace

// One prompt the service asked for, run until its Completed signal arrives (or until the limit,
// when it is dismissed). Lives on the thread that runs it and deletes itself when done.
class SecretServicePrompt : public QObject {
    Q_OBJECT
public:
    using Then = std::function<void(std::variant<QVariant, Failure>)>;

    // Starts the prompt and returns; `then` gets the outcome once. When the prompt cannot be
    // watched or started, `then` runs before this returns, otherwise later from the event loop.
    static void run(QDBusConnection bus, const QString &path, const QString &what, std::chrono::milliseconds limit, Then then)
    {
        auto *prompt = new SecretServicePrompt(bus, path, what, std::move(then));
        // Listening before the prompt starts: the answer cannot come before the match is in place.
        if (!bus.connect(secretservice::name, path, secretservice::promptInterface, QStringLiteral("Completed"), prompt,
                         SLOT(completed(bool,QDBusVariant)))) {
            prompt->finish(Failure{Code::otherError, QStringLiteral("%1 could not be watched").arg(what)});
            return;
        }
        QDBusMessage start = secretCall(path, secretservice::promptInterface, QStringLiteral("Prompt"));
        start << QString();   // no parent window
        const QDBusMessage reply = bus.call(start);
        // The reply only says that the prompt was started. The user's answer comes with the
        // Completed signal.
        if (reply.type() != QDBusMessage::ReplyMessage) {
            prompt->finish(failureOf(reply, what));
            return;
        }
        prompt->m_limit.setSingleShot(true);
        QObject::connect(&prompt->m_limit, &QTimer::timeout, prompt, [prompt, limit] {
            // Dismiss is sent without waiting for a reply, and finish() then stops listening, so a
            // late Completed is not acted on. The limit is shown in seconds: 120000 ms gives
            // "120", 1500 ms gives "1.5".
            prompt->m_bus.send(secretCall(prompt->m_path, secretservice::promptInterface, QStringLiteral("Dismiss")));
            prompt->finish(Failure{Code::deniedByUser, QStringLiteral("%1 got no answer in %2 s")
                                                           .arg(prompt->m_what, QString::number(double(limit.count()) / 1000.0))});
        });
        prompt->m_limit.start(limit);
    }

private Q_SLOTS:
    void completed(bool dismissed, const QDBusVariant &result)
    {
        // A dismissed prompt is reported as deniedByUser and its result is ignored. Otherwise the
        // result is unwrapped from its D-Bus variant; what it holds depends on the operation, such
        // as the path of a created item.
        if (dismissed)
            finish(Failure{Code::deniedByUser, QStringLiteral("%1 was dismissed").arg(m_what)});
        else
            finish(result.variant());
    }

private:
    SecretServicePrompt(QDBusConnection bus, QString path, QString what, Then then)
        : m_bus(std::move(bus)), m_path(std::move(path)), m_what(std::move(what)), m_then(std::move(then))
    {
    }

    void finish(std::variant<QVariant, Failure> outcome)
    {
        // An empty m_then marks a prompt that has already finished, so the answer and the time
        // limit cannot both report an outcome.
        if (!m_then)
            return;
        m_limit.stop();
        m_bus.disconnect(secretservice::name, m_path, secretservice::promptInterface, QStringLiteral("Completed"), this,
                         SLOT(completed(bool,QDBusVariant)));
        // The continuation is moved into a local before it runs, because it may start another
        // prompt or spin an event loop in which this object is deleted. Setting the member to
        // nullptr is needed too: a moved-from std::function is not guaranteed to be empty.
        Then then = std::move(m_then);
        m_then = nullptr;
        // Deletion is deferred because finish() may be running inside this object's own slot or
        // timer callback.
        deleteLater();
        then(std::move(outcome));
    }

    QDBusConnection m_bus;
    QString m_path;
    QString m_what;
    Then m_then;
    QTimer m_limit;
};

SecretServiceItemStore::SecretServiceItemStore(QDBusConnection bus, std::chrono::milliseconds promptLimit)
    : m_bus(std::move(bus)), m_promptLimit(promptLimit)
{
    // Qt can send a string map as "a{ss}" only once the type is registered. SearchItems and
    // CreateItem both pass one, so this comes before the first call; the static makes it happen
    // once per process.
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();   // "a{ss}"
    Q_UNUSED(attributesType);
}

// Defined here, where SecretServiceSession is complete. The header only declares that class, and
// unique_ptr needs the full type to delete it.
SecretServiceItemStore::~SecretServiceItemStore() = default;

// Makes sure m_session is set, and returns nullopt when it is. Steps that use m_session call this
// first; with a session already open it costs no D-Bus call.
std::optional<Failure> SecretServiceItemStore::openSession()
{
    if (m_session)
        return std::nullopt;
    // A refusal is remembered for the life of this store, so later reads and writes fail here
    // without asking the service.
    if (m_sessionRefused)
        return refusedInTheClear();
    QString error;
    m_session = SecretServiceSession::open(m_bus, &error);
    if (m_session)
        return std::nullopt;
    // A service without the encrypted algorithm keeps refusing it: ask no more.
    m_sessionRefused = error.startsWith(QLatin1String("org.freedesktop.DBus.Error.NotSupported"));
    if (m_sessionRefused)
        return refusedInTheClear();
    // The part before the first colon is the D-Bus error name:
    // "org.freedesktop.DBus.Error.ServiceUnknown: text" gives the name alone. A message without a
    // colon comes back whole, matches no name and ends as otherError below.
    if (isMissingService(error.section(QLatin1Char(':'), 0, 0)))
        return noKeyring(error);
    return Failure{Code::otherError, QStringLiteral("no encrypted session with the keyring (%1)").arg(error)};
}

std::variant<SecretServiceItemStore::Found, Failure> SecretServiceItemStore::search()
{
    // The search carries attributes and no secret, so it needs no session; remove() relies on
    // that.
    QDBusMessage call = secretCall(secretservice::path, secretservice::serviceInterface, QStringLiteral("SearchItems"));
    call << QVariant::fromValue(searchAttributes());
    const QDBusMessage reply = m_bus.call(call);
    if (!isReply(reply, 2))
        return failureOf(reply, QStringLiteral("SearchItems"));
    // SearchItems answers with the unlocked items first and the locked ones second.
    return Found{pathsOf(reply.arguments().at(0)), pathsOf(reply.arguments().at(1))};
}

// Needs an open session, since m_session is dereferenced without a test. It leaves m_item and
// m_session alone; what to forget after a failure is for the caller to decide.
std::variant<QByteArray, Failure> SecretServiceItemStore::fetch(const QString &item, bool *gone)
{
    QDBusMessage call = secretCall(item, secretservice::itemInterface, QStringLiteral("GetSecret"));
    call << QVariant::fromValue(QDBusObjectPath(m_session->path()));
    const QDBusMessage reply = m_bus.call(call);
    *gone = reply.type() == QDBusMessage::ErrorMessage && isNoSuchObject(reply.errorName());
    if (!isReply(reply, 1))
        return failureOf(reply, QStringLiteral("GetSecret"));
    const std::optional<TransferredSecret> secret = transferredSecretOf(reply.arguments().first());
    std::optional<QByteArray> plain;
    // The key belongs to this session alone, so a secret that names another session is not
    // decrypted.
    if (secret && secret->session == m_session->path())
        plain = m_session->decrypt(secret->parameters, secret->value);
    // Reached when the struct has another shape, names another session, or fails the decryption
    // and padding checks.
    if (!plain)
        return Failure{Code::otherError, QStringLiteral("the secret did not decrypt in the session")};
    return textOf(*plain);
}

void SecretServiceItemStore::read(Done done)
{
    if (const std::optional<Failure> failure = openSession())
        return done(failedWith(*failure));
    if (!m_item.isEmpty()) {
        // The item read before: one GetSecret, the read of every poll.
        bool gone = false;
        // `gone` is not looked at here: whatever the failure, the path is forgotten and the search
        // decides anew. An item locked since the last read thus turns up in the locked list and
        // gets unlocked.
        std::variant<QByteArray, Failure> secret = fetch(m_item, &gone);
        if (QByteArray *text = std::get_if<QByteArray>(&secret))
            return done(resultOf(KeychainItemResult::Status::ok, std::move(*text)));
        // It went, was locked, or the service (or its session) is not the one we knew: look again.
        m_item.clear();
        // The session is dropped along with the path because a restarted service knows neither.
        // openSession() must run again before readFound(), whose fetch needs a session.
        m_session.reset();
        if (const std::optional<Failure> failure = openSession())
            return done(failedWith(*failure));
    }
    readFound(std::move(done));
}

void SecretServiceItemStore::readFound(Done done)
{
    std::variant<Found, Failure> found = search();
    if (const Failure *failure = std::get_if<Failure>(&found))
        return done(failedWith(*failure));
    const Found &items = std::get<Found>(found);
    // Several items read as the first one; a locked one only when none is unlocked.
    const bool locked = items.unlocked.isEmpty();
    // value(0) gives an empty string for an empty list, so two empty lists end as notFound below.
    // With "/a" locked and "/b" unlocked, "/b" is read and no prompt appears; with only "/a"
    // locked, it is unlocked first.
    const QString item = locked ? items.locked.value(0) : items.unlocked.first();
    if (item.isEmpty())
        return done(resultOf(KeychainItemResult::Status::notFound));
    // Runs at once for an unlocked item, or after the unlock for a locked one. It holds copies of
    // the path and of `done`, because readFound() may have returned by then.
    auto fetchItem = [this, item, done](std::optional<Failure> unlockFailure) {
        if (unlockFailure)
            return done(failedWith(*unlockFailure));
        if (const std::optional<Failure> failure = openSession())
            return done(failedWith(*failure));
        bool gone = false;
        std::variant<QByteArray, Failure> secret = fetch(item, &gone);
        if (QByteArray *text = std::get_if<QByteArray>(&secret)) {
            // The path is remembered only after a successful fetch, so the direct read starts from
            // an item that was readable.
            m_item = item;
            return done(resultOf(KeychainItemResult::Status::ok, std::move(*text)));
        }
        // The item was deleted between the search and the fetch, which is an ordinary absence and
        // not a failure.
        if (gone)
            return done(resultOf(KeychainItemResult::Status::notFound));
        m_session.reset();   // a secret that does not decrypt: the next read starts a new session
        done(failedWith(std::get<Failure>(secret)));
    };
    if (locked)
        unlock({item}, std::move(fetchItem));
    else
        fetchItem(std::nullopt);
}

// Asks the service to unlock the objects and calls `then` once: with nullopt to go on, or with the
// failure. It may call back before returning, when no prompt is needed.
void SecretServiceItemStore::unlock(const QStringList &objects, Step then)
{
    QDBusMessage call = secretCall(secretservice::path, secretservice::serviceInterface, QStringLiteral("Unlock"));
    call << objectPathList(objects);
    const QDBusMessage reply = m_bus.call(call);
    // An unlock that fails counts as accessDenied, unless the service is missing altogether.
    if (!isReply(reply, 2))
        return then(failureOf(reply, QStringLiteral("Unlock"), Code::accessDenied));
    const QString prompt = pathOf(reply.arguments().at(1));
    if (prompt.isEmpty() || prompt == kNoObject)
        return then(std::nullopt);
    // The prompt's result value is not used; what matters here is whether it failed or was
    // dismissed.
    runPrompt(prompt, QStringLiteral("the keyring's unlock prompt"), [then = std::move(then)](std::variant<QVariant, Failure> outcome) {
        if (const Failure *failure = std::get_if<Failure>(&outcome))
            return then(*failure);
        then(std::nullopt);
    });
}

void SecretServiceItemStore::runPrompt(const QString &prompt, const QString &what, std::function<void(std::variant<QVariant, Failure>)> then)
{
    SecretServicePrompt::run(m_bus, prompt, what, m_promptLimit, std::move(then));
}

void SecretServiceItemStore::write(QByteArray data, Done done)
{
    // Forgotten before the attempt, so after a failed write the next read searches instead of
    // relying on the old path.
    m_item.clear();
    if (const std::optional<Failure> failure = openSession())
        return done(failedWith(*failure));
    createItem(kDefaultCollection, textOf(data), {}, std::move(done));
}

// One attempt to store the text, which calls itself again after a recovery. Each flag in `retries`
// allows its recovery once and travels by value into the next attempt, so one write makes at most
// four CreateItem calls: the first and one per flag.
void SecretServiceItemStore::createItem(const QString &collection, QByteArray text, Retries retries, Done done)
{
    if (const std::optional<Failure> failure = openSession())
        return done(failedWith(*failure));
    // The text is encrypted anew in each attempt, since the session and its key may have changed.
    // That is why the retries carry the plain text and not the sealed one.
    std::optional<SecretServiceSession::Sealed> sealed = m_session->encrypt(text);
    if (!sealed)
        return done(failedWith(Failure{Code::otherError, QStringLiteral("the secret could not be encrypted")}));
    QDBusMessage create = secretCall(collection, secretservice::collectionInterface, QStringLiteral("CreateItem"));
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QString::fromLatin1(service)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(storedAttributes())},
    };
    create << properties << secretArgument(m_session->path(), *sealed) << true;   // replaces the item filed alike
    const QDBusMessage reply = m_bus.call(create);
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kIsLocked && !retries.unlocked) {
        retries.unlocked = true;
        // The continuation owns copies of what it needs, because a prompt may answer after this
        // call has returned. It is mutable so that the text can be moved on.
        unlock({collection}, [this, collection, text = std::move(text), retries, done](std::optional<Failure> failure) mutable {
            if (failure)
                return done(failedWith(*failure));
            createItem(collection, std::move(text), retries, std::move(done));
        });
        return;
    }
    // Only the default alias may lead to a new collection. If a collection that was just made is
    // reported missing, the write fails instead of making another.
    if (reply.type() == QDBusMessage::ErrorMessage && isNoSuchObject(reply.errorName()) && collection == kDefaultCollection
        && !retries.madeCollection) {
        retries.madeCollection = true;
        makeDefaultCollection([this, text = std::move(text), retries, done](std::variant<QString, Failure> made) mutable {
            if (const Failure *failure = std::get_if<Failure>(&made))
                return done(failedWith(*failure));
            // Goes on with the path of the new collection instead of the alias.
            createItem(std::get<QString>(made), std::move(text), retries, std::move(done));
        });
        return;
    }
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kNoSession && !retries.newSession) {
        // The service no longer knows the session (it was restarted): once more in a new one.
        retries.newSession = true;
        // With the old session gone, openSession() at the top of the next attempt opens a fresh
        // one.
        m_session.reset();
        return createItem(collection, std::move(text), retries, std::move(done));
    }
    if (!isReply(reply, 2))
        return done(failedWith(failureOf(reply, QStringLiteral("CreateItem"))));
    // The reply holds the item and a prompt. A real item path means the item is stored; "/" means
    // that the prompt must run first.
    const QString item = pathOf(reply.arguments().at(0));
    if (!item.isEmpty() && item != kNoObject) {
        m_item = item;
        return done(resultOf(KeychainItemResult::Status::ok));
    }
    const QString prompt = pathOf(reply.arguments().at(1));
    if (prompt.isEmpty() || prompt == kNoObject)
        return done(failedWith(Failure{Code::otherError, QStringLiteral("CreateItem made no item")}));
    runPrompt(prompt, QStringLiteral("the keyring's prompt to store the item"), [this, done](std::variant<QVariant, Failure> outcome) {
        if (const Failure *failure = std::get_if<Failure>(&outcome))
            return done(failedWith(*failure));
        // After a prompt the new item's path is the prompt's result. If that is not an object
        // path, m_item stays empty and the next read searches.
        m_item = pathOf(std::get<QVariant>(outcome));
        done(resultOf(KeychainItemResult::Status::ok));
    });
}

// No collection under the "default" alias yet: it is made under that alias, as other clients of
// the service make it (the service may prompt for the new collection's password).
void SecretServiceItemStore::makeDefaultCollection(std::function<void(std::variant<QString, Failure>)> then)
{
    QDBusMessage create = secretCall(secretservice::path, secretservice::serviceInterface, QStringLiteral("CreateCollection"));
    create << QVariantMap{{QStringLiteral("org.freedesktop.Secret.Collection.Label"), kDefaultCollectionLabel}} << kDefaultAlias;
    const QDBusMessage made = m_bus.call(create);
    if (!isReply(made, 2))
        return then(failureOf(made, QStringLiteral("CreateCollection")));
    // As with CreateItem, a real path means the collection exists already, and "/" sends the work
    // through the prompt.
    const QString collection = pathOf(made.arguments().at(0));
    if (!collection.isEmpty() && collection != kNoObject)
        return then(collection);
    const QString prompt = pathOf(made.arguments().at(1));
    if (prompt.isEmpty() || prompt == kNoObject)
        return then(Failure{Code::otherError, QStringLiteral("CreateCollection made no collection")});
    runPrompt(prompt, QStringLiteral("the keyring's prompt to make its default collection"),
              [then = std::move(then)](std::variant<QVariant, Failure> outcome) {
                  if (const Failure *failure = std::get_if<Failure>(&outcome))
                      return then(*failure);
                  const QString made = pathOf(std::get<QVariant>(outcome));
                  // The path is checked because createItem() makes its next call on it.
                  if (made.isEmpty() || made == kNoObject)
                      return then(Failure{Code::otherError, QStringLiteral("the default collection was not made")});
                  then(made);
              });
}

void SecretServiceItemStore::remove(Done done)
{
    // Forgotten before the search, so no later read goes straight to an item that this call may
    // delete. No session is opened, since a removal carries no secret.
    m_item.clear();
    std::variant<Found, Failure> found = search();
    if (const Failure *failure = std::get_if<Failure>(&found))
        return done(failedWith(*failure));
    // A copy, because the unlock continuation below needs both lists after `found` is gone.
    const Found items = std::get<Found>(found);
    if (items.unlocked.isEmpty() && items.locked.isEmpty())
        return done(resultOf(KeychainItemResult::Status::notFound));
    if (items.locked.isEmpty())
        return deleteItems(items.unlocked, std::move(done));
    // The locked items are unlocked in a single call before anything is deleted, so a refused
    // unlock leaves the unlocked items in place too.
    unlock(items.locked, [this, items, done](std::optional<Failure> failure) {
        if (failure)
            return done(failedWith(*failure));
        deleteItems(items.unlocked + items.locked, done);
    });
}

// Deletes every item filed under the attributes, one after the other (each may ask for a prompt).
void SecretServiceItemStore::deleteItems(QStringList items, Done done)
{
    // The end of the recursion: each call takes one path off its own list, so three items take
    // four calls, the last one with an empty list. Success is reported only here.
    if (items.isEmpty())
        return done(resultOf(KeychainItemResult::Status::ok));
    const QString item = items.takeFirst();
    const QDBusMessage reply = m_bus.call(secretCall(item, secretservice::itemInterface, QStringLiteral("Delete")));
    if (reply.type() == QDBusMessage::ErrorMessage && isNoSuchObject(reply.errorName()))
        return deleteItems(std::move(items), std::move(done));   // gone already
    // The first failure ends the removal. Items deleted before it stay deleted, and those after it
    // are not tried.
    if (!isReply(reply, 1))
        return done(failedWith(failureOf(reply, QStringLiteral("Delete"), Code::couldNotDelete)));
    const QString prompt = pathOf(reply.arguments().first());
    if (prompt.isEmpty() || prompt == kNoObject)
        return deleteItems(std::move(items), std::move(done));
    // The rest of the list moves into the continuation, so the next item is deleted only after
    // this prompt is answered and two prompts never run at once.
    runPrompt(prompt, QStringLiteral("the keyring's prompt to delete the item"),
              [this, items = std::move(items), done](std::variant<QVariant, Failure> outcome) mutable {
                  if (const Failure *failure = std::get_if<Failure>(&outcome))
                      return done(failedWith(*failure));
                  deleteItems(std::move(items), std::move(done));
              });
}

} // namespace quellix

#include "SecretServiceItemStore.moc"
