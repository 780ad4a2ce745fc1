#include "base/HomeDirectory.h"

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace quellix {

namespace {
QMutex &homeOverrideMutex()
{
    static QMutex m;
    return m;
}
QString &homeOverridePath()
{
    static QString p;
    return p;
}
} // namespace

namespace testing {
void overrideHomeDirectory(const QString &path)
{
    QMutexLocker lock(&homeOverrideMutex());
    homeOverridePath() = path;
}
} // namespace testing

QString HomeDirectory::real()
{
    {
        QMutexLocker lock(&homeOverrideMutex());
        if (!homeOverridePath().isEmpty())
            return homeOverridePath();
    }

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (result && result->pw_dir && result->pw_dir[0] != '\0')
        return QString::fromLocal8Bit(result->pw_dir);

    static const OLogger log = LoggerFactory::logger(QStringLiteral("system"));
    log.error(QStringLiteral("[HomeDirectory] getpwuid failed, falling back to FileManager"));
    return QDir::homePath();
}

} // namespace quellix
