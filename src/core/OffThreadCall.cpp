/*
 * Starts a job either on Qt's shared pool or inline, before returning.
 */
#include "core/OffThreadCall.h"

#include <QThreadPool>

namespace quellix {

void dispatchToWorkerPool(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void dispatchInline(std::function<void()> work)
{
    work();
}

} // namespace quellix
