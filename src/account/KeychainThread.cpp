/*
 * Runs keychain operations one after another on a dedicated thread. enqueue() appends to the queue
 * from any thread and posts pump(), which starts the front operation and marks the queue busy. The
 * operation may span several turns of the event loop; its finished callback clears the mark and
 * posts the next pump(). One that never calls it holds up all those behind it.
 */
#include "account/KeychainThread.h"

#include "account/SecretServiceItemStore.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <deque>

namespace quellix {

class KeychainThread::Private {
public:
    QThread thread;
    QObject *context = nullptr; // lives on `thread`

    // Guards `queue`, `running` and `store`.
    QMutex mutex;
    std::deque<Operation> queue;
    bool running = false;
    std::shared_ptr<KeychainItemStore> store;

    // On the keychain thread: starts the next operation unless one is running.
    void pump()
    {
        Operation next;
        std::shared_ptr<KeychainItemStore> current;
        {
            QMutexLocker lock(&mutex);
            if (running || queue.empty())
                return;
            running = true;
            next = std::move(queue.front());
            queue.pop_front();
            if (!store)
                store = std::make_shared<SecretServiceItemStore>();
            current = store;
        }
        // Makes a repeated finished call harmless: a second one would clear `running` while the
        // next operation is in progress and let two overlap.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Called with the mutex released, because an operation may finish right away and the
        // callback locks the same non-recursive mutex.
        next(*current, [this, current, done] {
            if (done->exchange(true))
                return;
            {
                QMutexLocker lock(&mutex);
                running = false;
            }
            // Queued, so that an operation finishing inside a keychain callback unwinds first.
            QMetaObject::invokeMethod(context, [this] { pump(); }, Qt::QueuedConnection);
        });
    }

    void stop()
    {
        if (!thread.isRunning())
            return;
        thread.quit();
        thread.wait();
    }
};

KeychainThread::KeychainThread()
    : d(new Private)
{
    d->thread.setObjectName(QStringLiteral("keychain"));
    d->context = new QObject;
    // Calls posted to `context` run on the thread it lives on, which is how pump() gets there.
    d->context->moveToThread(&d->thread);
    d->thread.start();
}

KeychainThread::~KeychainThread()
{
    // A QThread must not be destroyed while it is still running.
    d->stop();
    delete d;
}

KeychainThread &KeychainThread::shared()
{
    // Deliberately never destroyed by static destruction: the thread is stopped when the
    // application object goes, while Qt's event machinery still exists.
    static KeychainThread *instance = [] {
        auto *made = new KeychainThread;
        auto stopAtExit = [] { KeychainThread::shared().d->stop(); };
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (QThread::currentThread() == app->thread())
                qAddPostRoutine(stopAtExit);
            else
                QMetaObject::invokeMethod(app, [stopAtExit] { qAddPostRoutine(stopAtExit); }, Qt::QueuedConnection);
        }
        return made;
    }();
    return *instance;
}

void KeychainThread::enqueue(Operation operation)
{
    {
        QMutexLocker lock(&d->mutex);
        d->queue.push_back(std::move(operation));
    }
    // If an operation is running, this pump() returns at once and the one posted at its end picks
    // up the new entry.
    QMetaObject::invokeMethod(d->context, [p = d] { p->pump(); }, Qt::QueuedConnection);
}

bool KeychainThread::isCurrentThread() const
{
    return QThread::currentThread() == &d->thread;
}

// Applies from the next operation that pump() starts; null makes pump() create a
// SecretServiceItemStore.
void KeychainThread::setStore(std::shared_ptr<KeychainItemStore> store)
{
    QMutexLocker lock(&d->mutex);
    d->store = std::move(store);
}

// Bypasses the queue, so the work may run between the steps of an unfinished operation.
void KeychainThread::dispatch(std::function<void()> work)
{
    QMetaObject::invokeMethod(shared().d->context, std::move(work), Qt::QueuedConnection);
}

} // namespace quellix
