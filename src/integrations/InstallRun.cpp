#include "integrations/InstallRun.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace quellix {

QCoro::Task<InstallOutcome> InstallRun::wait(std::shared_ptr<Flight> flight)
{
    FlightAwaiter awaiter{flight};
    const InstallOutcome outcome = co_await awaiter;
    co_return outcome;
}

QCoro::Task<InstallOutcome> InstallRun::lead(InstallRun *self, std::shared_ptr<Flight> flight, Operation operation)
{
    InstallOutcome outcome = InstallOutcome::failed;
    try {
        QCoro::Task<InstallOutcome> work = operation();
        outcome = co_await work;
    } catch (...) {
        // Installers report through their outcome; an escaped exception is a failed run.
        outcome = InstallOutcome::failed;
    }
    flight->outcome = outcome;
    self->m_inFlight.reset();
    // Waiters resume from the event loop, not inside this coroutine's frame.
    for (std::coroutine_handle<> waiter : flight->waiters)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    flight->waiters.clear();
    const InstallOutcome result = outcome;
    co_return result;
}

QCoro::Task<InstallOutcome> InstallRun::join(Operation operation)
{
    // The test and the start of the run happen without a suspension between them.
    if (m_inFlight)
        return wait(m_inFlight);
    m_inFlight = std::make_shared<Flight>();
    return lead(this, m_inFlight, std::move(operation));
}

} // namespace quellix
