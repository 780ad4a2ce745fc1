#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace quellix::platform {

// Holds the process-wide implementation of one platform interface: a replacement set
// at launch or by a test double, else the Linux implementation, made on first use.
template <class Interface, class LinuxImplementation>
class ServiceSlot {
public:
    // The process's one slot of this interface; never destroyed, so that a test double
    // or late caller outlives static destruction order.
    static ServiceSlot &shared()
    {
        static auto *slot = new ServiceSlot();
        return *slot;
    }

    Interface &get()
    {
        if (Interface *replacement = m_replacement.load(std::memory_order_acquire))
            return *replacement;
        std::call_once(m_once, [this] { m_default = std::make_unique<LinuxImplementation>(); });
        return *m_default;
    }

    // nullptr restores the Linux implementation. The caller keeps ownership.
    void set(Interface *replacement) { m_replacement.store(replacement, std::memory_order_release); }

private:
    std::atomic<Interface *> m_replacement{nullptr};
    std::once_flag m_once;
    std::unique_ptr<Interface> m_default;
};

} // namespace quellix::platform
