#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quellix {

// Which MCP server entries in an agent's file are the app's. A name the app looks for (the
// removals' list) is not enough: a user's own development entry ("quellix-dev" running their
// own build) or the sibling agent's entry may carry one; and a user may have added the app's
// tool under a name of their own ("incidents"). An entry is the app's when its command runs
// the app's tool, whatever its name. Every function may run on any thread.
namespace OwnServers {

// The commands that run the app's tool: its path in the tool's folder ("~/.quellix/quellix"),
// where that link points, and the tool that comes with the app. Paths compare once cleaned.
class Tool {
public:
    // Reads the link on the calling thread. `bundled` is the app's own tool, when it has one.
    static Tool current(const std::optional<QString> &bundled);
    explicit Tool(QStringList paths = {});

    bool runs(const QString &command) const;
    const QStringList &paths() const { return m_paths; }

private:
    QStringList m_paths;
};

// What a removal takes from one file and what it leaves.
struct Choice {
    QStringList removed; // the listed names in their order, then the file's others in its order
    QStringList kept;    // listed names present whose entries are not the app's
};

// Of the servers `present` in a file (every name, in the file's order), a removal takes the
// first listed one (in the order of `names`, as the factory reset always has) and every other
// one, listed or not, whose entry runs the app's tool (`runsOurTool`); the others stay.
Choice choose(const QStringList &names, const QStringList &present,
              const std::function<bool(const QString &)> &runsOurTool);

} // namespace OwnServers

} // namespace quellix
