/*
 * Runs a start function from the object's event loop, even when asked before the application
 * object exists. Early requests wait in a mutex-guarded list until the QCoreApplication
 * constructor calls runPendingStarts; later ones are posted directly.
 */
#include "base/EventLoopStart.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>

#include <vector>

namespace quellix {

namespace {

struct Pending {
    QPointer<QObject> object;
    std::function<void()> start;
};

QMutex &pendingMutex()
{
    static QMutex m;
    return m;
}

std::vector<Pending> &pendingStarts()
{
    static std::vector<Pending> list;
    return list;
}

void post(QObject *object, std::function<void()> start)
{
    QMetaObject::invokeMethod(object, std::move(start), Qt::QueuedConnection);
}

// Called by every QCoreApplication constructor (registered once).
void runPendingStarts()
{
    std::vector<Pending> list;
    {
        QMutexLocker lock(&pendingMutex());
        list.swap(pendingStarts());
    }
    for (Pending &p : list) {
        // The QPointer is null if the object was destroyed while waiting, and its start is then
        // dropped.
        if (p.object)
            post(p.object, std::move(p.start));
    }
}

} // namespace

void startWhenEventLoopRuns(QObject *object, std::function<void()> start)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Qt cannot move an object that has a parent, so such an object stays in its thread and is
        // started there.
        if (object->thread() != app->thread() && !object->parent())
            object->moveToThread(app->thread());
        post(object, std::move(start));
        return;
    }
    static const bool registered = [] {
        qAddPreRoutine(&runPendingStarts);
        return true;
    }();
    Q_UNUSED(registered);
    QMutexLocker lock(&pendingMutex());
    pendingStarts().push_back({object, std::move(start)});
}

} // namespace quellix
