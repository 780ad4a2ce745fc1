#pragma once

#include <QObject>
#include <functional>

namespace quellix {

// Telemetry clients may be made before the QCoreApplication exists (the logging facade is
// made on first use) or on a worker thread. They live on the application's thread; this
// moves `object` there when possible and runs `start` on that thread once the event loop
// processes events: right away when the application exists, else from its constructor on.
void startWhenEventLoopRuns(QObject *object, std::function<void()> start);

} // namespace quellix
