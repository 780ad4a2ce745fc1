#pragma once

#include <QMutex>
#include <QProcessEnvironment>
#include <QString>

namespace quellix {

// The environment the tool's children run with: the app's own, with "HOME" set to the account's
// home folder and "QUELLIX_UI_MODE" to the stored UI mode. It is built once and kept until one
// of those inputs changes (a variable of the app's environment, the home folder, the mode), so
// a poll does not copy and convert the whole environment for every run. Safe from any thread.
class ToolEnvironment {
public:
    QProcessEnvironment current();
    // How many times the environment was built (each change of an input builds it once more).
    int builds() const;

private:
    mutable QMutex m_lock;
    size_t m_inheritedKey = 0;
    QString m_home;
    QString m_uiMode;
    QProcessEnvironment m_environment;
    int m_builds = 0;
};

} // namespace quellix
