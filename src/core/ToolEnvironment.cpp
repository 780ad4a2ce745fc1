/*
 * Builds the children's environment and hands out the kept copy while a digest of the inherited
 * variables, the home folder and the UI mode all match those of the last build.
 */
#include "core/ToolEnvironment.h"

#include "base/HomeDirectory.h"
#include "base/UIMode.h"

#include <QHashFunctions>
#include <QMutexLocker>
#include <cstring>

extern char **environ;

namespace quellix {

namespace {

// A digest of the process's environment, read straight from `environ`: a few kilobytes
// hashed, against parsing every variable into a new QProcessEnvironment.
size_t inheritedKey()
{
    size_t seed = 0;
    size_t count = 0;
    for (char **entry = environ; entry && *entry; ++entry, ++count)
        seed = qHashMulti(seed, qHashBits(*entry, std::strlen(*entry)));
    return qHashMulti(seed, count);
}

} // namespace

QProcessEnvironment ToolEnvironment::current()
{
    const size_t inherited = inheritedKey();
    const QString home = HomeDirectory::real();
    const QString uiMode = UIModes::rawValue(UIModes::current());
    QMutexLocker locker(&m_lock);
    // The build count covers the first call, when the stored values are only initial ones and
    // could match by chance.
    if (m_builds == 0 || inherited != m_inheritedKey || home != m_home || uiMode != m_uiMode) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // insert() replaces an inherited value, so these two win over whatever the app was started
        // with.
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("QUELLIX_UI_MODE"), uiMode);
        m_environment = std::move(environment);
        m_inheritedKey = inherited;
        m_home = home;
        m_uiMode = uiMode;
        ++m_builds;
    }
    return m_environment;
}

int ToolEnvironment::builds() const
{
    QMutexLocker locker(&m_lock);
    return m_builds;
}

} // namespace quellix
