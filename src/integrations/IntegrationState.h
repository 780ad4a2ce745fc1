#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace quellix {

class AgentFileCache;

// Which coding agents carry the service's integration, detected from their configuration
// files (and, for Claude Desktop, from the installed applications). Made once, refreshed on
// demand, never writes anything. Lives on the main thread; the files are read on the
// agent-file worker, and a file whose identity, size and modification time are unchanged is
// not read again. Log category "integrations".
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

    // Starts a detection on the worker and returns at once. When it ends, all four flags are
    // published on the main thread (each one notifies, changed or not), then refreshed().
    // A call while one runs is answered by one more detection after it.
    void refresh();

signals:
    void isClaudeCodeInstalledChanged();
    void isClaudeDesktopInstalledChanged();
    void isCursorInstalledChanged();
    void isCodexInstalledChanged();
    void refreshed();

private:
    // What the files say, read on the worker.
    struct Findings {
        bool claudeEntry = false;
        bool claudeSkill = false;
        bool cursorEntry = false;
        bool codexEntry = false;
        bool codexSkill = false;
    };

    void startDetection();
    void publish(const Findings &findings);
    static Findings detect(AgentFileCache &cache);
    static bool claudeDesktopAppExists();

    std::shared_ptr<AgentFileCache> m_cache;
    bool m_detecting = false;
    bool m_again = false;

    bool m_claudeCode = false;
    bool m_claudeDesktop = false;
    bool m_cursor = false;
    bool m_codex = false;
};

} // namespace quellix
