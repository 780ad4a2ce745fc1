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
    m_globalMonitor = m_source->addGlobalMonitor(m_mask, [this](const platform::PointerEvent &e) { m_handler(e); });
    m_localMonitor = m_source->addLocalMonitor(m_mask, [this](const platform::PointerEvent &e) { m_handler(e); });
}

void EventMonitor::stop()
{
    if (m_globalMonitor)
        m_source->removeMonitor(*m_globalMonitor);
    if (m_localMonitor)
        m_source->removeMonitor(*m_localMonitor);
    m_globalMonitor.reset();
    m_localMonitor.reset();
}

} // namespace quellix
