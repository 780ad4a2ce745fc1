/*
 * Picks where a thread's follow-up work runs: the application object on the main thread, a
 * per-thread object where an event loop is running, else the global pool; post() then queues the
 * work there.
 */
#include "core/CallerContext.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace quellix {

namespace {

// A context object for a secondary thread that runs an event loop; deleted when the thread ends.
QObject *threadContextObject()
{
    thread_local QPointer<QObject> object;
    // The QPointer turns null once the object is deleted, so a later call on the same thread makes
    // a new one instead of returning a dangling pointer.
    if (!object) {
        object = new QObject;
        QObject::connect(QThread::currentThread(), &QThread::finished, object.data(), &QObject::deleteLater,
                         Qt::DirectConnection);
    }
    return object;
}

} // namespace

CallerContext CallerContext::current()
{
    CallerContext context;
    QCoreApplication *app = QCoreApplication::instance();
    QThread *thread = QThread::currentThread();
    if (app && thread == app->thread())
        context.m_target = app;
    else if (thread->loopLevel() > 0)
        context.m_target = threadContextObject();
    else
        context.m_pool = true;
    return context;
}

void CallerContext::post(std::function<void()> fn) const
{
    if (m_pool) {
        QThreadPool::globalInstance()->start(std::move(fn));
        return;
    }
    if (QObject *target = m_target.data())
        QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

} // namespace quellix
