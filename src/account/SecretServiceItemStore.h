#pragma once

#include "account/KeychainItemStore.h"

#include <QDBusConnection>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace quellix {

class SecretServiceSession;

// The keychain item in the desktop's Secret Service: service "quellix.desktop", key "config",
// stored as text (the tool reads the same item). There is no plain-text fallback: a missing,
// locked or refusing keyring is a failed result. Every call is made on one thread that runs a Qt
// event loop (the keychain thread).
//
// Everything goes over the process's own D-Bus connection, in one encrypted Secret Service
// session kept open (SecretServiceSession); a keyring that refuses that session gets no secret
// and gives none (reads and writes fail with that reason; removals carry no secret and go on).
// A read is one GetSecret on the item found before; a write is one CreateItem that replaces the
// item in the keyring's default collection. The item carries the attributes, label and content
// type it has always been stored with, so items written before are found and replaced. A locked
// item or collection is unlocked through the service, running the prompt it asks for and
// waiting on this thread's event loop for the answer (at most `promptLimit`, then the prompt is
// dismissed); a missing default collection is made, as other Secret Service clients make it.
class SecretServiceItemStore final : public KeychainItemStore {
public:
    static constexpr const char *service = "quellix.desktop";
    static constexpr const char *key = "config";
    // The schema name filed with the item besides its attributes (never searched for).
    static constexpr const char *schema = "org.qt.keychain";

    static constexpr std::chrono::milliseconds defaultPromptLimit = std::chrono::minutes(2);

    explicit SecretServiceItemStore(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    std::chrono::milliseconds promptLimit = defaultPromptLimit);
    SecretServiceItemStore(const SecretServiceItemStore &) = delete;
    SecretServiceItemStore &operator=(const SecretServiceItemStore &) = delete;
    ~SecretServiceItemStore() override;

    void read(Done done) override;
    void write(QByteArray data, Done done) override;
    void remove(Done done) override;

    // For tests: the encrypted session in use, if one is open.
    const SecretServiceSession *session() const { return m_session.get(); }

    // What a step that went wrong comes to (a KeychainItemResult::Code and its reason).
    struct Failure {
        qint32 code = 0;
        QString reason;
    };

private:
    using Step = std::function<void(std::optional<Failure>)>;
    struct Found {
        QStringList unlocked, locked;
    };

    std::optional<Failure> openSession();
    std::variant<Found, Failure> search();
    // The item's secret in the session; a failure when the item cannot be read (`gone` when it is not there).
    std::variant<QByteArray, Failure> fetch(const QString &item, bool *gone);
    void unlock(const QStringList &objects, Step then);
    void readFound(Done done);
    struct Retries {
        bool unlocked = false;
        bool madeCollection = false;
        bool newSession = false;
    };
    void createItem(const QString &collection, QByteArray text, Retries retries, Done done);
    void makeDefaultCollection(std::function<void(std::variant<QString, Failure>)> then);
    void deleteItems(QStringList items, Done done);
    void runPrompt(const QString &prompt, const QString &what, std::function<void(std::variant<QVariant, Failure>)> then);

    QDBusConnection m_bus;
    std::chrono::milliseconds m_promptLimit;
    std::unique_ptr<SecretServiceSession> m_session;
    bool m_sessionRefused = false;
    QString m_item;   // the item found or written last, read directly until that fails
};

} // namespace quellix
