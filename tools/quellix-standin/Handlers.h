#pragma once

#include "Behaviour.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quellix::standin {

// One run of the stand-in as a handler sees it.
struct Invocation {
    QString subcommand;
    QStringList arguments;   // after the subcommand
    QString scenarioDir;     // empty without a scenario
    QString stateDir;        // <scenario>/state, for subcommands that remember things; empty without a scenario
};

using Handler = Behaviour (*)(const Invocation &);

// A file of the scenario's state folder (the folder is made first); empty without a scenario.
QString statePath(const Invocation &call, const char *name);
// One JSON object as one line of output.
QByteArray jsonLine(const QJsonObject &object);

// The built-in subcommands: what the stand-in does for a subcommand that the scenario
// does not script. Adding a subcommand is one function and one row of this table.
const QHash<QString, Handler> &builtinHandlers();

} // namespace quellix::standin
