#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

namespace quellix {

// Where a caller that hands work to another thread continues: the event loop of its own
// thread when it has one (always so for the main thread), otherwise a thread of the global
// pool. Captured on the calling thread.
class CallerContext {
public:
    static CallerContext current();

    // Runs `fn` in the captured context (queued, never inline). Dropped when the context's
    // thread has gone away.
    void post(std::function<void()> fn) const;

private:
    QPointer<QObject> m_target;
    bool m_pool = false;
};

} // namespace quellix
