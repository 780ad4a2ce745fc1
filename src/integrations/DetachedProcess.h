#pragma once

#include "base/TimerSource.h"

#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quellix {

// Starts a program that is meant to outlive the app (a terminal window): directly from an
// argument list (no shell), in a session of its own, with the null device as its standard
// streams, and judges it by its first moments. The child is reaped whenever it ends, so it
// never lingers as a zombie; it is never signalled. Main thread only.
namespace DetachedProcess {

struct Start {
    enum class Kind { running, exited, failedToStart };
    Kind kind = Kind::failedToStart;
    int exitStatus = 0;  // exited: the exit status (128 + the signal for a child that died of one)
    QString error;       // failedToStart: why
    qint64 pid = 0;
};

// Starts `program` (an absolute path) with `arguments` and the environment `environment`
// ("NAME=value" entries), then waits until the child ends or `grace` has passed on `timers`,
// whichever comes first.
QCoro::Task<Start> start(QString program, QStringList arguments, QStringList environment,
                         std::chrono::milliseconds grace, std::shared_ptr<TimerSource> timers);

} // namespace DetachedProcess

} // namespace quellix
