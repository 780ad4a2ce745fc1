#pragma once

// Fixtures of the updater tests: an HTTPS server on the loopback with a throw-away certificate
// made by openssl, Ed25519 keys and signatures, tar archives with any entry (libarchive), and
// installation trees.

#include <QByteArray>
#include <QHttpServer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QSslCertificate>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

namespace quellix::test {

class LocalHttpsServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location; // for redirects
    };
    struct Request {
        QString host; // the Host header without the port
        QString path;
        QByteArray authorization;
    };

    LocalHttpsServer();
    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    const QSslCertificate &certificate() const { return m_certificate; }
    QString setupError() const { return m_setupError; }

    // https://<host>:<port><path>
    QUrl url(const QString &path, const QString &host = QStringLiteral("localhost")) const;
    void serve(const QString &path, Answer answer);
    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;

private:
    QTemporaryDir m_dir;
    QHttpServer m_server;
    QSslCertificate m_certificate;
    QString m_setupError;
    quint16 m_port = 0;
    mutable QMutex m_mutex;
    QMap<QString, Answer> m_answers;
    QList<Request> m_requests;
};

// An HTTPS server on the loopback (a throw-away certificate of its own) that never finishes an
// answer: it accepts every request and then stays silent, sends the headers of a long body and
// nothing more, or sends that body one byte per `interval` (a trickle that keeps a transfer
// alive). Main thread.
class StallingHttpsServer {
public:
    enum class Mode { silent, headersOnly, trickle };

    explicit StallingHttpsServer(Mode mode, std::chrono::milliseconds interval = std::chrono::milliseconds(50));
    ~StallingHttpsServer();
    bool isListening() const { return m_port != 0; }
    const QSslCertificate &certificate() const { return m_certificate; }
    QString setupError() const { return m_setupError; }
    QUrl url(const QString &path) const;
    // Requests read, and body bytes sent, over all connections.
    int requests() const { return m_requests; }
    qint64 bytesSent() const { return m_bytesSent; }

private:
    void answer(QSslSocket *socket);

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
    QString m_setupError;
    quint16 m_port = 0;
    Mode m_mode;
    std::chrono::milliseconds m_interval;
    int m_requests = 0;
    qint64 m_bytesSent = 0;
};

struct SigningKey {
    QByteArray publicKey; // 32 bytes
    QByteArray secretKey; // 64 bytes

    static SigningKey generate();
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey.toBase64()); }
    // base64 of the detached signature of `bytes`.
    QString sign(const QByteArray &bytes) const;
};

struct ArchiveEntry {
    enum class Type { file, folder, symlink, hardlink, fifo };
    QByteArray name;
    Type type = Type::file;
    QByteArray content; // a file's bytes, a link's target
    unsigned mode = 0644;
    // A file's zero bytes after its content (a large file whose archive stays small).
    qint64 zeroes = 0;
};

// A tar archive (gzip-compressed unless `compressed` is false) of the entries, in order.
QByteArray tarArchive(const QList<ArchiveEntry> &entries, bool compressed = true);

// The entries of an installation tree of the app at `version`, signed with `key`, whose
// executable holds `executable` (mode 0755).
QList<ArchiveEntry> installationEntries(const QString &version, const QString &publicKeyBase64,
                                        const QByteArray &executable = QByteArrayLiteral("#!/bin/sh\nexit 0\n"));

// Writes the entries below `root` (folders, files and links only).
void writeTree(const QString &root, const QList<ArchiveEntry> &entries);

// <releases> with one release per (version, archive path, signature, length) on the server.
struct FeedRelease {
    QString version;
    QString archivePath;
    QString signature;
    qint64 length = -1;
    QString architecture = QStringLiteral("x86_64");
};
QByteArray feedDocument(const QList<FeedRelease> &releases);

} // namespace quellix::test
