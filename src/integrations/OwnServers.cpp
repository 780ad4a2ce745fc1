/*
 * Decides which server entries a removal takes out of an agent's file. Tool gathers the paths
 * under which the app's tool can be started and compares a command with them, while choose() sorts
 * the names found in a file, asking a callback whether an entry runs the tool.
 */
#include "integrations/OwnServers.h"

#include "base/Constants.h"

#include <QDir>
#include <QFileInfo>

namespace quellix::OwnServers {

Tool::Tool(QStringList paths)
{
    // Empty, relative and repeated paths are dropped; "/a//b" and "/a/./b" both become "/a/b" and
    // count once.
    for (const QString &path : paths) {
        const QString cleaned = QDir::cleanPath(path);
        if (!cleaned.isEmpty() && QDir::isAbsolutePath(cleaned) && !m_paths.contains(cleaned))
            m_paths.append(cleaned);
    }
}

Tool Tool::current(const std::optional<QString> &bundled)
{
    const QString installed = Constants::CLI::installPath();
    QStringList paths{installed};
    const QFileInfo link(installed);
    if (link.isSymLink()) {
        // The target as written (made absolute against the link's folder), then where it ends.
        const QString target = link.symLinkTarget();
        if (!target.isEmpty())
            paths.append(target);
        // Empty when the link's target does not exist, so a dangling link adds just the target as
        // written.
        const QString canonical = link.canonicalFilePath();
        if (!canonical.isEmpty())
            paths.append(canonical);
    }
    if (bundled)
        paths.append(*bundled);
    return Tool(paths);
}

bool Tool::runs(const QString &command) const
{
    return QDir::isAbsolutePath(command) && m_paths.contains(QDir::cleanPath(command));
}

Choice choose(const QStringList &names, const QStringList &present,
              const std::function<bool(const QString &)> &runsOurTool)
{
    Choice choice;
    bool first = true;
    for (const QString &name : names) {
        if (!present.contains(name))
            continue;
        // With names a, b, c and c, b present, b goes as the first listed match, and c goes only
        // if it runs the tool.
        if (first || runsOurTool(name))
            choice.removed.append(name);
        else
            choice.kept.append(name);
        first = false;
    }
    // A server of the user's naming is the app's by its command alone.
    for (const QString &name : present) {
        if (!names.contains(name) && !choice.removed.contains(name) && runsOurTool(name))
            choice.removed.append(name);
    }
    return choice;
}

} // namespace quellix::OwnServers
