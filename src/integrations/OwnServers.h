#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quellix {

// Which MCP server entries in an agent's file are the app's. A name the app looks for (the
// removals' list) is not enough: a user's own development entry ("quellix-dev" running their
// own build) or the sibling agent's entry may carry one. An entry is the app's when its name
// is listed and its command runs the app's tool. Every function may run on any thread.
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
    QStringList removed; // in the order of the listed names
    QStringList kept;    // listed names present whose entries are not the app's
};

// Of the listed `names` that `present` finds, a removal takes the first one (in the list's
// order, as the factory reset always has) and every other one whose entry runs the app's
// tool (`runsOurTool`); the others stay.
Choice choose(const QStringList &names, const std::function<bool(const QString &)> &present,
              const std::function<bool(const QString &)> &runsOurTool);

} // namespace OwnServers

} // namespace quellix
