#include "base/EventMonitor.h"

namespace quellix {

EventMonitor::EventMonitor(platform::PointerEventMask mask, Handler handler)
    : m_mask(mask), m_handler(std::move(handler))
{
}

EventMonitor::~EventMonitor()
{
    stop();
}

void EventMonitor::start()
{
    stop();
    // The monitors call through `this`; stop() in the destructor removes them first, so a
    // gone EventMonitor is never called.
    m_source = &platform::PointerSource::instance();
    m_generation = platform::PointerSource::instanceGeneration();
    m_globalMonitor = m_source->addGlobalMonitor(m_mask, [this](const platform::PointerEvent &e) { m_handler(e); });
    m_localMonitor = m_source->addLocalMonitor(m_mask, [this](const platform::PointerEvent &e) { m_handler(e); });
}

void EventMonitor::stop()
{
    // A source replaced since start() took its monitors with it (the long-lived shared monitors
    // outlive a test's stand-in source).
    const bool sourceKept = m_generation == platform::PointerSource::instanceGeneration();
    if (m_globalMonitor && sourceKept)
        m_source->removeMonitor(*m_globalMonitor);
    if (m_localMonitor && sourceKept)
        m_source->removeMonitor(*m_localMonitor);
    m_globalMonitor.reset();
    m_localMonitor.reset();
}

} // namespace quellix
