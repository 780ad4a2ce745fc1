/*
 * Redirects the home folder, XDG folders and preferences file of a test process into temporary
 * folders, in two layers. ProcessSandbox sets the environment variables and both overrides, and
 * records its folder in g_root. ScopedTempHome replaces only the overrides, then points them back
 * at paths built from g_root, so it must live inside a ProcessSandbox. It restores the process
 * paths rather than the previous ones, so two overlapping instances would disturb each other.
 */
#include "support/TestEnvironment.h"

#include "base/testing/TestSeams.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace quellix::test {

namespace {
QString g_root;

void setFolder(const char *variable, const QString &path, QFile::Permissions perms = {})
{
    QDir().mkpath(path);
    if (perms)
        QFile::setPermissions(path, perms);
    qputenv(variable, QFile::encodeName(path));
}
} // namespace

ProcessSandbox::ProcessSandbox()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quellix-tests-XXXXXX")))
{
    g_root = m_dir->path();
    // Under the session-bus runner these are already private; otherwise make them so.
    if (qEnvironmentVariableIsEmpty("QUELLIX_TEST_SESSION")) {
        setFolder("HOME", g_root + QStringLiteral("/home"));
        setFolder("XDG_CONFIG_HOME", g_root + QStringLiteral("/config"));
        setFolder("XDG_DATA_HOME", g_root + QStringLiteral("/data"));
        setFolder("XDG_STATE_HOME", g_root + QStringLiteral("/state"));
        // The XDG rules want the runtime folder open to its owner alone, so mode 0700 is set
        // explicitly instead of being left to the umask.
        setFolder("XDG_RUNTIME_DIR", g_root + QStringLiteral("/run"),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The cache is each test process's own even under the session: cases run side by side, and
    // the updater's start sweeps the update downloads it finds there.
    setFolder("XDG_CACHE_HOME", g_root + QStringLiteral("/cache"));
    QDir().mkpath(g_root + QStringLiteral("/account-home"));
    quellix::testing::overrideHomeDirectory(g_root + QStringLiteral("/account-home"));
    quellix::testing::overrideSettingsFile(g_root + QStringLiteral("/settings/QuellixDesktop.conf"));
}

ProcessSandbox::~ProcessSandbox()
{
    // Members are destroyed after this body, so the overrides are dropped before m_dir deletes the
    // folder they point into.
    quellix::testing::overrideHomeDirectory({});
    quellix::testing::overrideSettingsFile({});
}

QString ProcessSandbox::root()
{
    return g_root;
}

ScopedTempHome::ScopedTempHome()
    : m_dir(QDir::tempPath() + QStringLiteral("/quellix-home-XXXXXX"))
{
    m_home = m_dir.path() + QStringLiteral("/home");
    m_settings = m_dir.path() + QStringLiteral("/settings/QuellixDesktop.conf");
    QDir().mkpath(m_home);
    quellix::testing::overrideHomeDirectory(m_home);
    quellix::testing::overrideSettingsFile(m_settings);
}

ScopedTempHome::~ScopedTempHome()
{
    // These paths must stay the same as those the ProcessSandbox constructor sets.
    quellix::testing::overrideHomeDirectory(ProcessSandbox::root() + QStringLiteral("/account-home"));
    quellix::testing::overrideSettingsFile(ProcessSandbox::root() + QStringLiteral("/settings/QuellixDesktop.conf"));
}

} // namespace quellix::test
