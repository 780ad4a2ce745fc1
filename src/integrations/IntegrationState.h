#pragma once

#include <QObject>
#include <QString>

namespace quellix {

// Which coding agents carry the service's integration, detected from their configuration
// files (and, for Claude Desktop, from the installed applications). Made once, refreshed on
// demand, never writes anything. Main thread only. Log category "integrations".
class IntegrationState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isClaudeCodeInstalled READ isClaudeCodeInstalled NOTIFY isClaudeCodeInstalledChanged)
    Q_PROPERTY(bool isClaudeDesktopInstalled READ isClaudeDesktopInstalled NOTIFY isClaudeDesktopInstalledChanged)
    Q_PROPERTY(bool isCursorInstalled READ isCursorInstalled NOTIFY isCursorInstalledChanged)
    Q_PROPERTY(bool isCodexInstalled READ isCodexInstalled NOTIFY isCodexInstalledChanged)

public:
    explicit IntegrationState(QObject *parent = nullptr);

    bool isClaudeCodeInstalled() const { return m_claudeCode; }
    bool isClaudeDesktopInstalled() const { return m_claudeDesktop; }
    bool isCursorInstalled() const { return m_cursor; }
    bool isCodexInstalled() const { return m_codex; }

    // The identifier Claude Desktop is looked up by.
    static QString claudeDesktopBundleIdentifier();

    // Detects again and publishes all four flags; each one notifies, changed or not.
    void refresh();

signals:
    void isClaudeCodeInstalledChanged();
    void isClaudeDesktopInstalledChanged();
    void isCursorInstalledChanged();
    void isCodexInstalledChanged();

private:
    static bool detectClaudeCode();
    static bool detectCursor();
    static bool detectCodex();
    static bool claudeDesktopAppExists();

    bool m_claudeCode = false;
    bool m_claudeDesktop = false;
    bool m_cursor = false;
    bool m_codex = false;
};

} // namespace quellix
