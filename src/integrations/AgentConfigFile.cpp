#include "integrations/AgentConfigFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace quellix::AgentConfigFile {

namespace {
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}
} // namespace

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(encoded(path).constData(), &st) == 0;
}

ReadResult read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    return {std::move(bytes), QString()};
}

QString writeTarget(const QString &path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // A bounded walk: a loop of links ends here and the write then fails at open.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return current;
        current = QDir::cleanPath(target);
    }
    return current;
}

std::optional<mode_t> permissionBits(const QString &path)
{
    struct stat st {};
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & 07777;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error, std::optional<mode_t> modeForNewFile)
{
    const QString target = writeTarget(path);
    const std::optional<mode_t> existingMode = permissionBits(target);
    const std::optional<mode_t> mode = existingMode ? existingMode : modeForNewFile;

    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The temporary file gets the final mode before any byte is in it, so the content is
    // never readable by more users than the file it replaces.
    if (mode && ::fchmod(file.handle(), *mode) != 0) {
        if (error)
            *error = QStringLiteral("Could not set the file mode: ") + QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

JsonObjectResult parseJsonObject(const QByteArray &bytes)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    JsonObjectResult result;
    if (parseError.error != QJsonParseError::NoError) {
        result.parseError = parseError.errorString() + QStringLiteral(" at offset ") + QString::number(parseError.offset);
        return result;
    }
    if (!document.isObject()) {
        result.notAnObject = true;
        return result;
    }
    result.object = document.object();
    return result;
}

QByteArray serialiseJson(const QJsonObject &document)
{
    // QJsonObject keeps its members sorted by name, so the indented form is sorted at every level.
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

} // namespace quellix::AgentConfigFile
