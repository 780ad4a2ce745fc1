#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace quellix::test {

// Points HOME, the XDG folders, the home-folder provider and the preferences file at a
// temporary folder for the life of the test process. Made once, by the test main.
class ProcessSandbox {
public:
    ProcessSandbox();
    ~ProcessSandbox();
    static QString root();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A fresh home folder and preferences file for one test; restores the process sandbox after.
class ScopedTempHome {
public:
    ScopedTempHome();
    ~ScopedTempHome();
    QString home() const { return m_home; }
    QString settingsFile() const { return m_settings; }
    QString path(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }

private:
    QTemporaryDir m_dir;
    QString m_home;
    QString m_settings;
};

} // namespace quellix::test
