/*
 * Supplies what the updater tests run against: TLS servers on the loopback, signing keys, tar
 * archives, installation trees and release feeds. Both servers make their certificate with openssl
 * in the constructor and keep a failure as text instead of throwing, so a test checks
 * isListening() or setupError() before it uses a URL. LocalHttpsServer answers from a table that
 * serve() fills, and shares that table and its request log under one mutex; StallingHttpsServer
 * counts without a lock. A list from installationEntries() can be packed by tarArchive() or put on
 * disk by writeTree(), and the text from SigningKey::sign() fits the signature of a FeedRelease.
 */
#include "updater/UpdateFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quellix::test {

namespace {

// A throw-away certificate and key in `folder`, for both names the tests use for a server; the
// reason when openssl fails.
std::optional<QString> makeCertificate(const QTemporaryDir &folder, QSslCertificate *certificate, QSslKey *key)
{
    QProcess openssl;
    // The arguments go to openssl as a list, without a shell. "-nodes" leaves the key without a
    // passphrase, so it can be read back below, and the subjectAltName entries let a client's host
    // check accept both localhost and 127.0.0.1.
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
                                 u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                                 u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s,
                                 u"subjectAltName=DNS:localhost,IP:127.0.0.1"_s, u"-keyout"_s,
                                 folder.filePath(u"key.pem"_s), u"-out"_s, folder.filePath(u"cert.pem"_s)});
    // Waits up to two minutes. waitForFinished is also false when openssl could not be started;
    // the message then ends after its prefix, because there is no error output.
    if (!openssl.waitForFinished(120000) || openssl.exitCode() != 0)
        return u"openssl failed: "_s + QString::fromLocal8Bit(openssl.readAllStandardError());
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(folder.filePath(u"cert.pem"_s));
    QFile keyFile(folder.filePath(u"key.pem"_s));
    // Both outputs are assigned only after these checks, so a failure leaves the caller's
    // certificate and key untouched. The key is then parsed as EC because the command asked for an
    // EC key.
    if (certificates.isEmpty() || !keyFile.open(QIODevice::ReadOnly))
        return u"the certificate or key cannot be read"_s;
    *certificate = certificates.first();
    *key = QSslKey(keyFile.readAll(), QSsl::Ec);
    return std::nullopt;
}

} // namespace

LocalHttpsServer::LocalHttpsServer()
{
    QSslKey key;
    // On failure m_port stays 0, so isListening() is false and setupError() tells why.
    if (const std::optional<QString> failure = makeCertificate(m_dir, &m_certificate, &key)) {
        m_setupError = *failure;
        return;
    }
    m_server.sslSetup(m_certificate, key);
    // No route is registered, so requests end up here whatever their path. The request is logged
    // before its answer is looked up, so a path that gets a 404 still shows in requests().
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        Request seen;
        // "localhost:41234" becomes "localhost": the port differs from run to run, so tests
        // compare the host alone.
        seen.host = QString::fromLatin1(request.value("Host")).section(u':', 0, 0);
        seen.path = request.url().path();
        seen.authorization = request.value("Authorization");
        Answer answer;
        {
            // serve() and requests() may be called from another thread than the one that handles
            // requests. The scope ends before the answer is written, so the lock is not held
            // during output.
            QMutexLocker lock(&m_mutex);
            m_requests.append(seen);
            answer = m_answers.value(seen.path, Answer{404, "not here", {}});
        }
        const auto status = static_cast<QHttpServerResponder::StatusCode>(answer.status);
        // A non-empty location makes the answer a redirect, but the status is not derived from it:
        // the test has to set a 3xx status itself.
        if (!answer.location.isEmpty())
            responder.write(answer.body, {{"Location", answer.location}}, status);
        else
            responder.write(answer.body, {{"Content-Type", "application/octet-stream"}}, status);
    });
    // Port 0 lets the system pick a free port, so test runs side by side do not collide. listen
    // returns the port it got, or 0 on failure.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
    if (!m_port)
        m_setupError = u"the server does not listen"_s;
}

QUrl LocalHttpsServer::url(const QString &path, const QString &host) const
{
    // The path is filled in last, so percent escapes in it, as in "/a%20b", are not taken for
    // place markers by a later arg().
    return QUrl(u"https://%1:%2%3"_s.arg(host).arg(m_port).arg(path));
}

void LocalHttpsServer::serve(const QString &path, Answer answer)
{
    QMutexLocker lock(&m_mutex);
    // A second call for the same path replaces the answer, so a test can change what the server
    // says between two requests.
    m_answers.insert(path, std::move(answer));
}

QList<LocalHttpsServer::Request> LocalHttpsServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<LocalHttpsServer::Request> LocalHttpsServer::requests(const QString &path) const
{
    // Filters the copy that requests() takes under the lock. Locking m_mutex here as well would
    // deadlock, since QMutex is not recursive.
    QList<Request> matching;
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

StallingHttpsServer::StallingHttpsServer(Mode mode, std::chrono::milliseconds interval) : m_mode(mode), m_interval(interval)
{
    QSslKey key;
    if (const std::optional<QString> failure = makeCertificate(m_dir, &m_certificate, &key)) {
        m_setupError = *failure;
        return;
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    tls.setLocalCertificate(m_certificate);
    tls.setPrivateKey(key);
    m_server.setSslConfiguration(tls);
    // QSslServer offers a connection once its TLS handshake is done. One signal may stand for
    // several waiting connections, hence the loop until none is left.
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
        while (QTcpSocket *next = m_server.nextPendingConnection()) {
            auto *socket = qobject_cast<QSslSocket *>(next);
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            // A request may arrive in several pieces, so each connection has its own buffer. The
            // readyRead handler shares ownership of it, and it goes away with the socket's
            // connections.
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, received] {
                received->append(socket->readAll());
                // One request per connection: its headers end with an empty line.
                if (socket->property("answered").toBool() || !received->contains("\r\n\r\n"))
                    return;
                // Set before answering, so that later bytes on this connection neither count as a
                // request nor start a second timer.
                socket->setProperty("answered", true);
                ++m_requests;
                answer(socket);
            });
        }
    });
    if (m_server.listen(QHostAddress::LocalHost, 0))
        m_port = m_server.serverPort();
    else
        m_setupError = u"the server does not listen: "_s + m_server.errorString();
}

StallingHttpsServer::~StallingHttpsServer()
{
    // Stops listening. Sockets already handed out are children of the server and are deleted
    // together with it.
    m_server.close();
}

QUrl StallingHttpsServer::url(const QString &path) const
{
    return QUrl(u"https://localhost:%1%2"_s.arg(m_port).arg(path));
}

void StallingHttpsServer::answer(QSslSocket *socket)
{
    if (m_mode == Mode::silent)
        return;
    // Promises 1,000,000 bytes. At the default 50 ms per byte the trickle would need 50,000 s,
    // almost 14 hours, so a client's own time limit has to end the transfer.
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n");
    if (m_mode == Mode::headersOnly)
        return;
    // As a child of the socket, the timer is deleted with it and cannot write to a dead
    // connection.
    auto *drip = new QTimer(socket);
    QObject::connect(drip, &QTimer::timeout, socket, [this, socket] {
        // deleteLater runs on a later turn of the event loop, so the timer can still fire after
        // the connection has closed.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        socket->write("<");
        ++m_bytesSent;
    });
    drip->start(m_interval);
}

SigningKey SigningKey::generate()
{
    // sodium_init may be called repeatedly: it returns 1 when the library is already set up and a
    // negative value on failure. The caller then gets a key with both parts empty.
    if (sodium_init() < 0)
        return {};
    SigningKey key;
    key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<uchar *>(key.publicKey.data()), reinterpret_cast<uchar *>(key.secretKey.data()));
    return key;
}

QString SigningKey::sign(const QByteArray &bytes) const
{
    QByteArray signature(crypto_sign_BYTES, '\0');
    // The length output is not needed: a detached signature here fills all 64 bytes, which makes
    // 88 base64 characters. No length is passed for the secret key, so it must be a full one, as
    // generate() makes it.
    crypto_sign_detached(reinterpret_cast<uchar *>(signature.data()), nullptr,
                         reinterpret_cast<const uchar *>(bytes.constData()), static_cast<unsigned long long>(bytes.size()),
                         reinterpret_cast<const uchar *>(secretKey.constData()));
    return QString::fromLatin1(signature.toBase64());
}

namespace {
la_ssize_t appendBytes(struct archive *, void *data, const void *buffer, size_t length)
{
    // `data` is the QByteArray given to archive_write_open. The returned length tells libarchive
    // that the whole block was taken.
    static_cast<QByteArray *>(data)->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}
} // namespace

QByteArray tarArchive(const QList<ArchiveEntry> &entries, bool compressed)
{
    QByteArray out;
    struct archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (compressed)
        archive_write_add_filter_gzip(writer);
    // Without this the last block would be padded to the full block size, and an archive of a few
    // bytes would grow by kilobytes.
    archive_write_set_bytes_in_last_block(writer, 1);
    archive_write_open(writer, &out, nullptr, &appendBytes, nullptr);
    for (const ArchiveEntry &e : entries) {
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, e.mode);
        switch (e.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            // The header states the size before any data is written, so it must count content and
            // zeroes together: 10 bytes of content and 1,048,576 zeroes give 1,048,586.
            archive_entry_set_size(entry, e.content.size() + e.zeroes);
            break;
        case ArchiveEntry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        case ArchiveEntry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            // A hard link is a regular entry with a link target and no size, so no data follows
            // its header.
            archive_entry_set_hardlink(entry, e.content.constData());
            break;
        case ArchiveEntry::Type::fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (e.type == ArchiveEntry::Type::file && !e.content.isEmpty())
            archive_write_data(writer, e.content.constData(), size_t(e.content.size()));
        if (e.type == ArchiveEntry::Type::file && e.zeroes > 0) {
            // Writes the zeroes in pieces of 1 MiB, so a huge file needs little memory here. For
            // 2.5 MiB the writes are 1, 1 and 0.5 MiB; the last step takes `left` below zero and
            // ends the loop.
            const QByteArray zeroes(1 << 20, '\0');
            for (qint64 left = e.zeroes; left > 0; left -= zeroes.size())
                archive_write_data(writer, zeroes.constData(), size_t(std::min<qint64>(left, zeroes.size())));
        }
        archive_entry_free(entry);
    }
    // Closing still writes the end of the archive and the gzip trailer into `out`, so it has to
    // come before the return.
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

QList<ArchiveEntry> installationEntries(const QString &version, const QString &publicKeyBase64, const QByteArray &executable)
{
    // The public key is only stored in info.json; nothing is signed here.
    const QByteArray info = QJsonDocument(QJsonObject{{u"app_version"_s, version},
                                                      {u"update_public_key"_s, publicKeyBase64}})
                                .toJson();
    using T = ArchiveEntry::Type;
    // Folders stand before what they contain. The tool's content names the version ("tool 2.0.0"),
    // so a test can tell which build's files are in place.
    return {
        {"bin", T::folder, {}, 0755},
        {"bin/quellix-desktop", T::file, executable, 0755},
        {"lib", T::folder, {}, 0755},
        {"lib/quellix-desktop", T::folder, {}, 0755},
        {"lib/quellix-desktop/quellix", T::file, "tool " + version.toUtf8(), 0755},
        {"share", T::folder, {}, 0755},
        {"share/quellix-desktop", T::folder, {}, 0755},
        {"share/quellix-desktop/info.json", T::file, info, 0644},
        {"share/applications", T::folder, {}, 0755},
        {"share/applications/quellix-desktop.desktop", T::file, "[Desktop Entry]\nName=Quellix\n", 0644},
    };
}

void writeTree(const QString &root, const QList<ArchiveEntry> &entries)
{
    QDir().mkpath(root);
    for (const ArchiveEntry &e : entries) {
        const QString path = root + u'/' + QString::fromUtf8(e.name);
        switch (e.type) {
        case ArchiveEntry::Type::folder:
            // mkpath accepts a folder that already exists. The chmod after it sets the exact mode,
            // which the umask would otherwise reduce.
            QDir().mkpath(path);
            ::chmod(QFile::encodeName(path).constData(), e.mode);
            break;
        case ArchiveEntry::Type::file: {
            // A list may name a file without an entry for its folder, so the parent is made here.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(e.content);
            // Writes only `content`; an entry's `zeroes` are left out on disk. Closing flushes the
            // bytes before the mode changes.
            file.close();
            ::chmod(QFile::encodeName(path).constData(), e.mode);
            break;
        }
        case ArchiveEntry::Type::symlink: {
            QDir().mkpath(QFileInfo(path).absolutePath());
            // symlink fails when the path already exists, and the existing entry then stays as it
            // was.
            [[maybe_unused]] const int linked = ::symlink(e.content.constData(), QFile::encodeName(path).constData());
            break;
        }
        default:
            break;
        }
    }
}

QByteArray feedDocument(const QList<FeedRelease> &releases)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<releases>\n";
    for (const FeedRelease &release : releases) {
        xml += "  <release version=\"" + release.version.toUtf8() + "\">\n    <archive architecture=\""
            + release.architecture.toUtf8() + "\" url=\"" + release.archivePath.toUtf8() + "\"";
        // The default of -1 leaves the attribute out, while 0 is written as a length.
        if (release.length >= 0)
            xml += " length=\"" + QByteArray::number(release.length) + "\"";
        // Tests for null, not empty: a default QString leaves the attribute out, while u""_s
        // writes signature="".
        if (!release.signature.isNull())
            xml += " signature=\"" + release.signature.toUtf8() + "\"";
        xml += "/>\n  </release>\n";
    }
    return xml + "</releases>\n";
}

} // namespace quellix::test
