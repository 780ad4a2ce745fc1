/*
 * Builds, on first use, the one-thread pool through which the agents' file jobs pass in order.
 */
#include "integrations/AgentFileWorker.h"

namespace quellix::AgentFileWorker {

QThreadPool &pool()
{
    static QThreadPool *const worker = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setObjectName(QStringLiteral("agent-files"));
        return p;
    }();
    return *worker;
}

} // namespace quellix::AgentFileWorker
