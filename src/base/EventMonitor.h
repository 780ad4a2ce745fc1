#pragma once

#include "platform/PointerSource.h"

#include <optional>

namespace quellix {

// A pair of pointer monitors for one mask: a global one (events of other applications) and a
// local one (the app's own events, which reach their windows unchanged), both calling the
// handler. Destroying the monitor stops it. Main thread only.
class EventMonitor {
public:
    using Handler = platform::PointerHandler;

    EventMonitor(platform::PointerEventMask mask, Handler handler);
    ~EventMonitor();
    EventMonitor(const EventMonitor &) = delete;
    EventMonitor &operator=(const EventMonitor &) = delete;

    // Installs both monitors (replacing any this monitor has installed).
    void start();
    // Removes whichever monitors are installed.
    void stop();

    bool isRunning() const { return m_globalMonitor || m_localMonitor; }

private:
    platform::PointerSource *m_source = nullptr; // the source the monitors were installed on
    quint64 m_generation = 0;                    // and its generation (PointerSource::instanceGeneration)
    std::optional<platform::MonitorToken> m_globalMonitor;
    std::optional<platform::MonitorToken> m_localMonitor;
    const platform::PointerEventMask m_mask;
    const Handler m_handler;
};

} // namespace quellix
