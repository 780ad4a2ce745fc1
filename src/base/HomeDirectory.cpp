#include "base/HomeDirectory.h"

#include "base/LoggerFactory.h"
#include "base/testing/TestSeams.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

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
std::atomic<int> userDatabaseLookupCount{0};

void overrideHomeDirectory(const QString &path)
{
    QMutexLocker lock(&homeOverrideMutex());
    homeOverridePath() = path;
}
} // namespace testing

namespace {

// The account's entry in the user database, looked up once: a lookup goes through NSS (files,
// and whatever else the system names: LDAP, SSSD), and the account's home folder does not
// change while the app runs. A failed lookup is not kept, so a later read tries again.
QString accountHome()
{
    static QMutex mutex;
    static QString home;
    QMutexLocker lock(&mutex);
    if (!home.isEmpty())
        return home;
    ++testing::userDatabaseLookupCount;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *result = nullptr;
    getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
    if (result && result->pw_dir && result->pw_dir[0] != '\0')
        home = QString::fromLocal8Bit(result->pw_dir);
    return home;
}

} // namespace

QString HomeDirectory::real()
{
    {
        QMutexLocker lock(&homeOverrideMutex());
        if (!homeOverridePath().isEmpty())
            return homeOverridePath();
    }
    const QString home = accountHome();
    if (!home.isEmpty())
        return home;

    static const OLogger log = LoggerFactory::logger(QStringLiteral("system"));
    log.error(QStringLiteral("[HomeDirectory] getpwuid failed, falling back to FileManager"));
    return QDir::homePath();
}

} // namespace quellix
