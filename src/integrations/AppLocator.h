#pragma once

#include <QHash>
#include <QString>

namespace quellix {

// Finds installed desktop applications by the identifier the agents' makers give them.
// Main thread only.
class AppLocator {
public:
    virtual ~AppLocator() = default;

    virtual bool applicationExists(const QString &bundleIdentifier) const = 0;

    // The process-wide locator: a replacement set by a test or at launch, else a
    // DesktopEntryAppLocator with no entries.
    static AppLocator &instance();
    // nullptr restores the default. The caller keeps ownership.
    static void setInstance(AppLocator *replacement);
};

// Looks an identifier up in a table of desktop entry ids (for example
// "com.example.app" -> "example-app.desktop") and reports whether that entry is installed in
// the freedesktop applications folders. An identifier without a row is not installed; the
// table starts empty, since the applications looked up here have no Linux build yet.
class DesktopEntryAppLocator : public AppLocator {
public:
    bool applicationExists(const QString &bundleIdentifier) const override;

    void setDesktopEntry(const QString &bundleIdentifier, const QString &desktopEntryId);

private:
    QHash<QString, QString> m_entries;
};

} // namespace quellix
