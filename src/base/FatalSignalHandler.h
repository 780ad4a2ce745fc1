#pragma once

#include <QJsonObject>
#include <QString>

namespace quellix {

// Leaves a crash report on disk when the process receives SIGSEGV, SIGABRT, SIGBUS, SIGFPE
// or SIGILL, then lets the signal take its default action (so the exit status and core
// dump stay what they would be without us).
//
// The handler uses async-signal-safe calls only: everything it writes is prepared ahead
// (file names, the report's fixed fields, the user and the latest breadcrumbs already
// encoded as JSON), and it only copies those bytes with open/write/fsync/close/rename.
// The report is one JSON object:
//   {<fixed fields>, "kind": "fatal_signal", "timestamp": <ms since the epoch>,
//    "signal": {"number": 11, "name": "SIGSEGV"}, "user": {"id": ...},
//    "breadcrumbs": [{"timestamp": <ms>, "level": ..., "category": ..., "message": ...}]}
// written as "<dir>/fatal-<pid>-<start ms>.json" (through a ".partial" name and a rename,
// so that a half-written file is never taken for a report).
//
// The handlers are process-wide: one owner at a time.
class FatalSignalHandler {
public:
    // Prepares the report and installs the handlers (replacing an earlier install).
    // Returns false when the report folder cannot be made.
    static bool install(const QString &reportDirectory, const QJsonObject &fixedFields);
    // Restores the handlers that were there before install().
    static void uninstall();
    static bool isInstalled();

    // Gives the calling thread an alternate signal stack, so that a stack overflow still
    // reaches the handler. Only for the main thread (one static stack).
    static void useAlternateStackOnMainThread();

    // Keep the prepared report current. Any thread; cheap (a small JSON encoding and a copy).
    static void setUser(const QString &userId);
    static void addBreadcrumb(qint64 msecsSinceEpoch, const QString &level, const QString &category,
                              const QString &message);

    // The number of breadcrumbs a fatal report carries (the most recent ones).
    static constexpr int breadcrumbCapacity = 16;
};

} // namespace quellix
